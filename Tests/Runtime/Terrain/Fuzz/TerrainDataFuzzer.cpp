// libFuzzer target over a TerrainData read from any bytes in its stored
// layout, met as a level's terrain asset meets it: woken on a loading
// thread, with a detail atlas to pack from textures of its own; the level
// switched to, which destroys every object of the closed scene; woken on the
// main thread; drawn by a TerrainRenderer from views the input picks; its
// detail patches built in every mode; its height map queried. Nothing may
// read outside its buffers, crash or hang.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Dynamics/DynamicsRegistration.h"
#include "Runtime/Filters/FiltersRegistration.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRegistration.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Levels/LevelLoading.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Shaders/Assets/ShaderAssetsRegistration.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRegistration.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    AttachGraphicsClasses();
    AttachMeshClasses();
    AttachShaderAssetClasses();
    AttachFilterClasses();
    AttachCameraClasses();
    AttachDynamicsClasses();
    AttachTerrainClasses();
    RegisterAllClasses();
}

void StartOnce()
{
    static const bool started = []
    {
        RecordMainThread();
        InitializeObjectModel(&RegisterClasses);
        FillManagerClassIDs(GetManagerTable());
        return true;
    }();
    (void)started;
}

// A stored asset outlives the level that uses it: it is kept as a level
// switch keeps what survives it.
template <class T> T* MakeKept(T* object)
{
    object->SetHideFlags(object->GetHideFlags() | kHideFlagKeepLoaded);
    return object;
}

Texture2D* MakeAtlasSource(int side, std::uint8_t shade)
{
    Texture2D* texture = MakeKept(NewObject<Texture2D>());
    texture->InitTexture(side, side, kTexFormatARGB32, 0, 1);
    std::memset(texture->GetRawImageData(), shade, std::size_t(side) * side * 4);
    return texture;
}

// What a level switch destroys as it closes the scene: every object
// neither stored, kept nor a manager.
void SwitchLevel()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(EditorExtension::kClassID, &objects);
    std::vector<int> scene;
    for (const Object* object : objects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagKeepLoaded) == 0 &&
            !Object::IsDerivedFromClassID(object->GetClassID(), GameManager::kClassID))
            scene.push_back(object->GetInstanceID());
    for (const int instanceID : scene)
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
}

// Everything left once the terrain, which owns its atlas and base map, is
// gone, as unloading the unused assets would.
void DestroyAll()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(EditorExtension::kClassID, &objects);
    std::vector<int> left;
    for (const Object* object : objects)
        if (!Object::IsDerivedFromClassID(object->GetClassID(), GameManager::kClassID))
            left.push_back(object->GetInstanceID());
    for (const int instanceID : left)
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
}

float UnitOf(std::uint8_t byte)
{
    return float(byte) / 255.0f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Byte 0 picks how many atlas sources there are and the level of detail,
    // bytes 1 to 6 two views over the terrain, byte 7 the detail density;
    // the rest is the asset.
    constexpr std::size_t kControlBytes = 8;
    if (size < kControlBytes)
        return 0;
    StartOnce();

    TerrainData* terrain = MakeKept(NewObject<TerrainData>());
    terrain->ResetToDefaults();
    const std::vector<UInt8> bytes(data + kControlBytes, data + size);
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, kReadWriteFromSerializedFile,
                                             [&](StreamReadTransfer& reader)
                                             { terrain->DoStreamReadTransfer(reader); });
    std::vector<PPtr<Texture2D>> atlasSources;
    for (int i = 0; i < (data[0] & 3); ++i)
        atlasSources.push_back(MakeAtlasSource(4 << i, data[1 + i]));
    terrain->GetDetailDatabase().SetPreloadTextureAtlasData(atlasSources);

    std::thread([terrain] { terrain->OnAfterLoadThreaded(); }).join();
    SwitchLevel();
    terrain->OnAfterLoad(kAfterLoadFromFile | kAfterLoadOnLoadingThread);

    const Vector3f& extent = terrain->GetHeightmap().GetSize();
    TerrainRenderer renderer(terrain->GetInstanceID(), Vector3f::zero, -1);
    for (int view = 0; view < 2; ++view)
    {
        const std::uint8_t* at = data + 1 + 3 * view;
        const Vector3f position(UnitOf(at[0]) * extent.x, UnitOf(at[1]) * extent.y * 2.0f,
                                UnitOf(at[2]) * extent.z);
        renderer.RenderStep1(TerrainRenderer::View{position, 60.0f, 0.3f, 480.0f}, data[0] >> 4,
                             1.0f + float(data[0] & 12), 1000.0f);
        renderer.RenderStep2();
        renderer.RenderStep3(nullptr, 0, false);
    }
    renderer.Dispose();

    // Detail patches of a few rows and columns in every mode.
    DetailDatabase& details = terrain->GetDetailDatabase();
    const int patches = std::min(details.GetPatchCount(), 4);
    for (int y = 0; y < patches; ++y)
        for (int x = 0; x < patches; ++x)
            for (int mode = 0; mode < DetailDatabase::kRenderModeCount; ++mode)
                if (Mesh* mesh = details.CreatePatchMesh(x, y, extent, -1, mode, UnitOf(data[7])))
                    DestroyObjectLocked(mesh);

    const Heightmap& heightmap = terrain->GetHeightmap();
    for (int i = 0; i < 4; ++i)
    {
        const float u = UnitOf(data[i]) * 1.2f - 0.1f;
        const float v = UnitOf(data[7 - i]) * 1.2f - 0.1f;
        heightmap.GetInterpolatedHeight(u, v);
        heightmap.GetInterpolatedNormal(u, v);
        heightmap.GetSteepness(u, v);
    }
    DestroyObjectLocked(terrain);
    DestroyAll();
    return 0;
}
