/*
 * Plain records that make up a terrain's stored data, each with defaults for a new entry and a
 * Transfer that names its stored fields. Trees refer to their kind by index into the prototype
 * list, not by pointer, so changing that list means validating the trees again. Fields left out of
 * a Transfer exist only at run time and start from their defaults.
 */
#pragma once
// The stored records of a terrain: splat layers, detail patches and
// prototypes, placed trees and tree kinds.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};

    static const char* GetTypeString() { return "SplatPrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(tileOffset, "tileOffset");
    }
};

struct DetailPatch
{
    AABB bounds{Vector3f::zero, Vector3f::zero};
    std::vector<UInt8> layerIndices;
    std::vector<UInt8> numberOfObjects;
    // Run-time only: Transfer leaves it out, so a freshly read patch starts out clean.
    bool dirty = false;

    static const char* GetTypeString() { return "DetailPatch"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Transfer(numberOfObjects, "numberOfObjects");
    }
};

// Its Transfer is defined at the end of the header, as it also has to read an older layout.
struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    // The colours are 8-bit values brought into the range 0 to 1; 67 of 255 is about 0.26.
    ColorRGBAf healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int renderMode = 2;
    int usePrototypeMesh = 0;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TreeInstance
{
    // Normalized terrain space: x and z are shares of the terrain's width and length, y of its
    // height. TreeDatabase::ValidateTrees holds all three within 0 to 1.
    Vector3f position = Vector3f::zero;
    // For the tree's collider this multiplies the radius and the sideways centre of the prefab's
    // capsule, and heightScale its height and vertical centre.
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    ColorRGBA32 color{255, 255, 255, 255};
    ColorRGBA32 lightmapColor{255, 255, 255, 255};
    // Position in the list of tree prototypes, or -1 once validated against an empty list.
    int index = 0;
    // Run-time only: the renderers' squared distance from the camera in the
    // horizontal plane, for sorting.
    float sqrViewDistance = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    // TerrainCollider looks on this object for a CapsuleCollider; a kind without one gets no tree
    // colliders.
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

template <class TransferFunction> void DetailPrototype::Transfer(TransferFunction& transfer)
{
    // Version 2 added usePrototypeMesh. For version 1 data the flag is worked out at the end from
    // the prototype reference, so that field has to be read before the check.
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // The first layout had no mesh flag: a prototype object meant a mesh.
    if (transfer.IsOldVersion(1))
        usePrototypeMesh = LoadObjectFromPersistentManager(prototype.GetInstanceID()) != nullptr ? 1 : 0;
}
