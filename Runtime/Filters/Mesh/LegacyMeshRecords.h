#pragma once
// Records of older mesh layouts. Only the tolerant reader meets them, in
// files written by earlier versions, and the mesh converts what it read;
// current data never holds them.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

// The three vertex indices of one triangle.
struct Face
{
    UInt16 v1 = 0, v2 = 0, v3 = 0;

    static const char* GetTypeString() { return "Face"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v1, "v1");
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
    }

    friend bool operator==(const Face&, const Face&) = default;
};

// The triangles of one submesh, as a list and as strips.
struct MeshData
{
    std::vector<Face> faces;
    std::vector<UInt16> strips;
    SInt32 triangleCount = 0;

    static const char* GetTypeString() { return "MeshData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(faces, "faces");
        transfer.Transfer(strips, "strips");
        transfer.TransferWithTypeString(triangleCount, "triangleCount", "int");
    }

    friend bool operator==(const MeshData&, const MeshData&) = default;
};

// One level of detail: a MeshData per submesh.
struct LOD
{
    std::vector<MeshData> m_MeshData;

    static const char* GetTypeString() { return "LOD"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MeshData, "m_MeshData");
    }

    friend bool operator==(const LOD&, const LOD&) = default;
};

// The tangent frame of one vertex.
struct Tangent
{
    Vector3f normal = Vector3f::zero;
    Vector3f tangent = Vector3f::zero;
    float handedness = 0.0f;

    static const char* GetTypeString() { return "Tangent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(handedness, "handedness");
    }

    friend bool operator==(const Tangent&, const Tangent&) = default;
};
static_assert(sizeof(Tangent) == 28);
