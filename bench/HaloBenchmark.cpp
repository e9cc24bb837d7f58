// Writing the strip of 3,120 visible halos for a camera against copying the
// same 65,520 vertices (the baseline): the halo manager's own work per
// vertex should stay within a few copies.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraSpaceDevice.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// With 3,120 halos this comes to 21 vertices per halo. The copy baseline uses it as its size, so
// it follows any change to the halo manager's constants.
constexpr int kVertices = HaloManager::kMaxHalos * HaloManager::kVerticesPerHalo;

// A vertex stream that hands out one buffer and draws nothing.
class BufferVBO final : public DynamicVBO
{
public:
    bool GetChunk(std::uint32_t, int maxVertices, int, int, void** outVertices, void** outIndices) override
    {
        // The buffer grows on the first request. Later requests for the same count leave it in
        // place, so repeated renders do not time an allocation. The pointer handed out is valid
        // until a larger request moves the storage.
        buffer.resize(std::size_t(maxVertices));
        *outVertices = buffer.data();
        *outIndices = nullptr;
        return true;
    }
    // Keeps the count of vertices really written, which can be lower than the count requested.
    // HaloRenderRenderable reports it.
    void ReleaseChunk(int vertices, int) override { released = vertices; }
    void DrawChunk(const ChannelAssigns&) override {}

    std::vector<CameraSpaceVertex> buffer;
    int released = 0;
};

// Returns identity for both matrices and ignores what is set, so every Render call starts from the
// same state and no graphics context is needed.
class NullDevice final : public CameraSpaceDevice
{
public:
    Matrix4x4f GetViewMatrix() const override { return Matrix4x4f::identity; }
    Matrix4x4f GetWorldMatrix() const override { return Matrix4x4f::identity; }
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetWorldMatrix(const Matrix4x4f&) override {}
    void SetTexture(int, int, int) override {}
    // Hands back an address that is never null, so the caller gets channels to draw with and the
    // material and shader are not touched.
    const ChannelAssigns* ApplyPass(Material&, Shader&) override { return &channels; }
    DynamicVBO& GetDynamicVBO() override { return vbo; }

    ChannelAssigns channels;
    BufferVBO vbo;
};

// 3,120 halos in a grid in front of a camera at the origin looking along +z.
struct HaloScene
{
    HaloScene()
    {
        // The classes have to be started before any object is made. The shader then comes before
        // the material built from it, and the material is set before the halos are rendered.
        StartObjectModel<GameObject, Transform, Camera, HaloManager, Material, Shader>();
        ShaderLang::InitializeGlobalPropertySheet();
        Shader* shader = NewObject<Shader>();
        HaloManager::SetHaloMaterial(Material::CreateMaterial(*shader, Object::kHideAndDontSave));
        halos = NewObject<HaloManager>();
        for (int i = 0; i < HaloManager::kMaxHalos; ++i)
        {
            // With 60 halos to a row, 3,120 make 52 rows: x runs from -30 to 29, y from -26 to 25
            // and z from 50 to 56. Halo 61 sits at (-29, -25, 55).
            const Vector3f position(float(i % 60) - 30.0f, float(i / 60) - 26.0f, 50.0f + float(i % 7));
            halos->UpdateHalo(halos->AddHalo(), position, ColorRGBA32(200, 150, 100, 255),
                              1.0f + float(i % 3), 1);
        }
        camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"})->QueryComponent<Camera>();
    }

    HaloManager* halos;
    Camera* camera;
    NullDevice device;
};

HaloScene& GetHaloScene()
{
    // Built on first use, so the object model starts when the benchmark runs and not during static
    // initialization.
    static HaloScene scene;
    return scene;
}

void HaloRenderRenderable(benchmark::State& state)
{
    HaloScene& scene = GetHaloScene();
    for (auto _ : state)
    {
        scene.halos->Render(*scene.camera, scene.device);
        benchmark::DoNotOptimize(scene.device.vbo.buffer.data());
    }
    // The count from the last render. It has to equal the 65,520 vertices of the copy for the two
    // times to compare; a lower figure means that some halos were left out.
    state.counters["vertices"] = double(scene.device.vbo.released);
}

void MemcpyHaloVertices(benchmark::State& state)
{
    // Both buffers are made and filled before the loop, so only the copy is timed.
    std::vector<CameraSpaceVertex> source(kVertices, CameraSpaceVertex{1, 2, 3, 4, 5, 6, 7, 0.5f, 0.5f});
    std::vector<CameraSpaceVertex> target(kVertices);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), sizeof(CameraSpaceVertex) * kVertices);
        benchmark::DoNotOptimize(target.data());
        // The copy is never read by the program, so the compiler has to be told that its memory
        // may be, or it could drop the memcpy.
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(MemcpyHaloVertices);
BENCHMARK(HaloRenderRenderable);
