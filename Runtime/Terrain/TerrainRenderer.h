#pragma once
// Draws one terrain's height map as a quad tree of 17 x 17 vertex patches
// with camera-dependent detail, in three steps per camera: choose which
// patches split, draw or hide; split more so that drawn neighbours differ
// by one level at most, also across neighbouring terrains; then keep the
// drawn patches' meshes and queue them for the camera, once per splat
// material near the camera and once with the base map beyond. Not an
// engine object: the managed terrain code owns it.

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/SplatMaterials.h"

#include <cstdint>
#include <vector>

class Camera;
class Heightmap;
class Material;
class Mesh;
class TerrainData;
namespace Mivra
{
class Scene;
}

struct TerrainPatch
{
    enum State
    {
        kHidden = 0,
        kSplit = 1,
        kDrawn = 2,
    };

    Mesh* mesh = nullptr;
    int edgeMask = -1;
    float error = 1.0f;
    int state = kHidden;
    int stateAtLastDraw = kHidden;
    int x = 0;
    int y = 0;
    int level = 0;
    AABB bounds{Vector3f::zero, Vector3f::zero};
    bool near = false;
};

class TerrainRenderer
{
public:
    enum Side
    {
        kLeft = 0,
        kRight = 1,
        kTop = 2,
        kBottom = 3,
    };

    TerrainRenderer(int terrainDataInstanceID, const Vector3f& position, int lightmapIndex);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void Dispose();
    void ReloadAll();
    void ReloadPrecomputedError();
    void ReloadBounds();
    // Null for none. A renderer that goes away unlinks itself from the
    // renderers that name it.
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                      TerrainRenderer* bottom);
    TerrainRenderer* GetNeighbor(Side side) const { return m_Neighbors[side]; }

    // What step 1 needs of a camera.
    struct View
    {
        Vector3f position;
        float fieldOfView;
        float nearPlane;
        float pixelHeight;
    };
    // Without a camera nothing changes.
    void RenderStep1(Camera* camera, int maxLodLevel, float pixelError, float baseMapDistance);
    void RenderStep1(const View& view, int maxLodLevel, float pixelError, float baseMapDistance);
    void RenderStep2();
    // Without a camera the patches go to the scene's renderers of the frame.
    void RenderStep3(Camera* camera, int layer, bool castShadows);

    TerrainData* GetTerrainData() const;
    int GetTerrainDataInstanceID() const { return m_TerrainData; }
    void SetTerrainData(int instanceID) { m_TerrainData = instanceID; }
    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    int GetLevelCount() const { return m_LevelCount; }
    const std::vector<TerrainPatch>& GetPatches() const { return m_Patches; }
    // Null for a level out of range or a place outside the terrain and its
    // neighbours.
    TerrainPatch* FindPatch(int x, int y, int level);

private:
    int PatchIndex(int x, int y, int level) const;
    TerrainPatch* FindPatchAndRenderer(int x, int y, int level, TerrainRenderer*& renderer);
    TerrainPatch* GetChildPatch(const TerrainPatch& patch, int child);
    TerrainPatch* GetParentPatch(const TerrainPatch& patch);
    TerrainPatch* GetNeighborPatchAndRenderer(const TerrainPatch& patch, int direction,
                                              TerrainRenderer*& renderer);
    TerrainPatch& Root() { return m_Patches.back(); }

    void BuildPatches();
    void ReleasePatchMeshes();
    void DestroyMesh(TerrainPatch& patch);
    float DistanceSquared(const TerrainPatch& patch) const;
    void SelectLOD(TerrainPatch& patch);
    // Notes step 1's choice for the next patch it visits.
    void Decide(int state);
    void ForgetDecisions();
    void SetSubtreeState(TerrainPatch& patch, int state);
    void HideChildren(TerrainPatch& patch);
    void EnforceNeighbors(TerrainPatch& patch);
    void ForceSplit(TerrainPatch& patch);
    void DrawPatch(TerrainPatch& patch, Heightmap& heightmap);
    void ReleaseChildren(TerrainPatch& patch);
    void ReleasePreviousMeshes(TerrainPatch& patch);
    void CreatePatchMesh(TerrainPatch& patch, Heightmap& heightmap, int mask);
    void AddPatchRenderers(TerrainPatch& patch);
    void Unlink();

    TerrainRenderer* m_Neighbors[4] = {};
    // Step 1's choices in visiting order, and whether this frame's differ.
    std::vector<std::uint8_t> m_Decisions;
    std::size_t m_DecisionCount = 0;
    bool m_DecisionsChanged = true;
    // What the last full step 2 forced, in order, for the view it saw.
    struct ForcedState
    {
        int index;
        int state;
        bool near;
    };
    std::vector<ForcedState> m_ForcedSplits;
    bool m_ForcedSplitsValid = false;
    Vector3f m_ForcedSplitsCamera = Vector3f::zero;
    float m_ForcedSplitsBaseMapDistanceSquared = 0.0f;
    // This frame's states are the last frame's.
    bool m_SplitsRepeated = false;
    // The renderers that have this one as a neighbour.
    std::vector<TerrainRenderer*> m_LinkedFrom;
    std::vector<TerrainPatch> m_Patches;
    // Where each level's patches begin in the array.
    std::vector<int> m_LevelOffsets;
    int m_LevelCount = 0;
    SplatMaterials* m_SplatMaterials = nullptr;
    Vector3f m_Position;
    // The patches' matrix, a translation by the position.
    Matrix4x4f m_Matrix;
    bool m_CastShadows = false;
    Vector3f m_CameraPosition = Vector3f::zero;
    int m_MaxLodLevel = 0;
    float m_LodFactor = 0.0f;
    float m_BaseMapDistanceSquared = 0.0f;
    int m_Layer = 0;
    Camera* m_Camera = nullptr;
    // The patches' renderers, set up again every frame.
    KeptIntermediateRenderers m_Renderers;
    // Takes the frame's renderers when there is no camera.
    Mivra::Scene* m_Scene = nullptr;
    Material* m_BaseMapMaterial = nullptr;
    Material* const* m_SplatMaterialList = nullptr;
    int m_SplatMaterialCount = 0;
    int m_TerrainData = 0;
    int m_LightmapIndex = -1;
};
