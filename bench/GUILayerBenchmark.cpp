// 500 GUI textures drawn by their camera's GUI layer (the registry, the sort
// by depth and the culling mask, then each element's own rectangle and draw)
// against 500 direct DrawGUITexture calls of the same texture (the
// baseline), on the offscreen GL device with a pass device that sets no GL
// state. Allocations are counted per frame.
#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUITextureDrawing.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/RenderLoops/OneWindowCameraManager.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kElements = 500;

Material* g_TextureMaterial = nullptr;

Object* FindBuiltin(int classID, const std::string& name)
{
    if (classID == Shader::kClassID && name == "Internal-GUITexture.shader")
        return g_TextureMaterial->GetShader();
    return nullptr;
}

struct GUIScene
{
    GUIScene()
    {
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
        StartObjectModel<GameObject, Transform, Camera, Shader, Material, Texture2D, GUILayer, GUITexture>();
        SetCameraManager(&window);
        SetShaderPassDevice(&passDevice);
        g_TextureMaterial = Material::CreateMaterialFromShaderText(
            "Shader \"GUITexture\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { "
            "Pass { "
            "SetTexture [_MainTex] { combine primary * texture } } } }",
            0);
        SetBuiltinResourceLookup(&FindBuiltin);
        texture = NewObject<Texture2D>();
        texture->InitTexture(100, 50, kTexFormatRGBA32);
        camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera", "GUILayer"})
                     ->QueryComponent<Camera>();
        for (int i = 0; i < kElements; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("Element", {"Transform", "GUITexture"});
            object->QueryComponent<Transform>()->SetLocalPosition(
                Vector3f(float(i % 25) / 25.0f, float(i / 25) / 20.0f, float((i * 7) % 11)));
            object->QueryComponent<Transform>()->SetLocalScale(Vector3f(0.04f, 0.05f, 1));
            object->QueryComponent<GUITexture>()->SetTexture(texture);
        }
    }

    OneWindowCameraManager window;
    ColorPassDevice passDevice;
    Texture2D* texture = nullptr;
    Camera* camera = nullptr;
};

GUIScene& GetGUIScene()
{
    static GUIScene scene;
    return scene;
}

// Runs the frame once per iteration, counting its heap allocations.
template <class Frame> void RunFrames(benchmark::State& state, Frame&& frame)
{
    long allocations = 0;
    for (auto _ : state)
        allocations += benchalloc::CountAllocationsOf(frame);
    state.counters["allocations/frame"] = double(allocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_DirectDrawGUITexture(benchmark::State& state)
{
    GUIScene& scene = GetGUIScene();
    RunFrames(state,
              [&]
              {
                  for (int i = 0; i < kElements; ++i)
                      DrawGUITexture(Rectf(float(i % 25) * 2.5f, float(i / 25) * 3.2f, 2.5f, 3.2f),
                                     scene.texture, Rectf(0, 0, 1, 1), {0, 0, 0, 0},
                                     ColorRGBA32(128, 128, 128, 128), nullptr);
              });
}
BENCHMARK(BM_DirectDrawGUITexture);

void BM_GUILayerFrame(benchmark::State& state)
{
    GUIScene& scene = GetGUIScene();
    GUILayer& layer = *scene.camera->QueryComponent<GUILayer>();
    RunFrames(state,
              [&]
              {
                  layer.RenderForCamera(*scene.camera);
                  // As the player loop does at the end of every frame.
                  GetGlobalTemporaryBlockList().Reset();
              });
}
BENCHMARK(BM_GUILayerFrame);
} // namespace
