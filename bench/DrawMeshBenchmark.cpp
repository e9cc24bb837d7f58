// A frame of 10,000 quads: queued by Graphics.DrawMesh (a pooled
// intermediate renderer each, into the scene, deleted after the frame)
// against the same mesh and material shown by 10,000 mesh renderers, each
// frame culled and drawn by the forward render loop on the offscreen GL
// device. The passes go to a pass device that sets no GL state.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/LegacyFilterClasses.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/RenderLoops/OneWindowCameraManager.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kSide = 100;
constexpr int kQuads = kSide * kSide;

// A grid of small quads in front of a camera at the origin looking along +z.
Vector3f GridPosition(int i)
{
    // The column is i % 100 and the row i / 100 in whole numbers. Quad 0 lands at (-20, -20, 50),
    // quad 250 (column 50, row 2) at (0, -19.2, 50) and quad 9999 at (19.6, 19.6, 50).
    return Vector3f(-20.0f + 0.4f * float(i % kSide), -20.0f + 0.4f * float(i / kSide), 50.0f);
}

// The setup both benchmarks share. The constructor hands out the addresses of its own members
// window and passDevice, so the object has to stay where it was built for as long as anything
// renders.
struct QuadScene
{
    QuadScene()
    {
        // The offscreen choice comes before the device is initialised, and the device before any
        // mesh or material is made.
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
        StartObjectModel<GameObject, Transform, Camera, Light, RenderSettings, Shader, Material, Mesh,
                         MeshFilter, MeshRenderer, Mivra::Scene, Texture2D, LightmapSettings, BuildSettings,
                         Filter, Pipeline, PipelineManager>();
        FillManagerClassIDs(GetManagerTable());
        SetCameraManager(&window);
        SetShaderPassDevice(&passDevice);
        SetManagerInSlot(kRenderSettingsSlot, NewObject<RenderSettings>());
        scene = NewObject<Mivra::Scene>();
        SetManagerInSlot(kSceneSlot, scene);
        SetPixelLightCountFunction([] { return 0; });

        mesh = NewObject<Mesh>();
        // Each quad is 0.2 wide and the grid step is 0.4, so neighbours are 0.2 apart and never
        // overlap.
        const Vector3f corners[] = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}};
        const UInt16 indices[] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(corners, 4);
        mesh->SetIndicesUInt16(indices, 6, 0, false);
        material = Material::CreateMaterialFromShaderText(
            "Shader \"Unlit\" { SubShader { Pass { Color (1,1,1,1) } } }", 0);

        // All the quads share one mesh and one material, the same two that DrawMeshFrame passes to
        // its intermediate renderers, so the two frames differ only in how the renderers come
        // about.
        for (int i = 0; i < kQuads; ++i)
        {
            GameObject* object =
                CreateGameObjectWithComponents("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
            object->QueryComponent<Transform>()->SetLocalPosition(GridPosition(i));
            object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
            MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(material, 0);
            quads.push_back(object);
        }
        // Applied here, as in SetQuadsActive, so that the pending renderer updates of the setup
        // are not left to the first timed frame.
        UpdateQueuedRenderers();
        camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"})->QueryComponent<Camera>();
        loop = CreateRenderLoop();
    }

    // The cull has to come first: the render loop draws the visible nodes that the cull leaves in
    // the camera.
    void Frame()
    {
        camera->Cull(false);
        DoRenderLoop(*camera, *loop, kRenderPathForward, camera->GetVisibleNodes());
    }

    // Takes the 10,000 mesh renderers out of the frame or puts them back. With them still active,
    // DrawMeshFrame would have 20,000 quads in the scene instead of 10,000.
    void SetQuadsActive(bool active)
    {
        for (GameObject* object : quads)
        {
            if (active)
                object->Activate();
            else
                object->Deactivate(0);
        }
        UpdateQueuedRenderers();
    }

    OneWindowCameraManager window;
    ColorPassDevice passDevice;
    Mivra::Scene* scene = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> quads;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
};

// Built on the first call, by whichever benchmark runs first, and before its timed loop, so the
// setup is never part of a measured frame. Later calls and repeated runs get the same scene.
QuadScene& GetQuadScene()
{
    static QuadScene scene;
    return scene;
}

void MeshRenderersFrame(benchmark::State& state)
{
    QuadScene& scene = GetQuadScene();
    for (auto _ : state)
        scene.Frame();
    // The size of the last frame's visible list. The two benchmarks are comparable only if both
    // report the same number.
    state.counters["visible"] = double(scene.camera->GetVisibleNodes().size());
}

void DrawMeshFrame(benchmark::State& state)
{
    QuadScene& scene = GetQuadScene();
    scene.SetQuadsActive(false);
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
        {
            // The same position that the quad's Transform has, given here as a matrix, so both
            // benchmarks show the same grid.
            Matrix4x4f matrix;
            matrix.SetTranslate(GridPosition(i));
            scene.scene->AddIntermediateRenderer(
                new IntermediateRenderer(matrix, scene.mesh, scene.material, 0, true, true, 0));
        }
        scene.Frame();
        // Inside the timed loop, because the removal is part of what a queued draw costs. Without
        // it the renderers would pile up: 20,000 in the second frame, 30,000 in the third.
        scene.scene->ClearIntermediateRenderers();
    }
    state.counters["visible"] = double(scene.camera->GetVisibleNodes().size());
    // The scene outlives this run, so the mesh renderers go back for whatever runs next, be it
    // MeshRenderersFrame or another run of this function.
    scene.SetQuadsActive(true);
}
} // namespace

BENCHMARK(MeshRenderersFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawMeshFrame)->Unit(benchmark::kMillisecond);
