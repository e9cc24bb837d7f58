// 500 GUI textures drawn by their camera's GUI layer (the registry, the sort
// by depth and the culling mask, then each element's own rectangle and draw)
// against 500 direct DrawGUITexture calls of the same quads (the same pixel
// rectangles under the same pixel matrix, texture and colour: the
// baseline); and an immediate-mode repaint of 500 labels through a GUI style
// against 500 layouts looked up by their text in a hash map and drawn with
// DrawGUITexture (its baseline). On the offscreen GL device with a pass device that sets no GL
// state; allocations are counted per steady frame, the GL driver's inside
// its draw calls apart (llvmpipe allocates a block in every draw).
#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUITextureDrawing.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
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

#include <string_view>
#include <unordered_map>

namespace
{
constexpr int kElements = 500;
constexpr int kElementsPerRow = 25;
// Of the viewport: the elements' transform scale.
constexpr float kElementWidth = 0.04f;
constexpr float kElementHeight = 0.05f;

// The element's centre as fractions of the viewport, and its local z.
Vector3f ElementPosition(int i)
{
    return Vector3f(float(i % kElementsPerRow) / kElementsPerRow, float(i / kElementsPerRow) / 20.0f,
                    float((i * 7) % 11));
}

Material* g_TextureMaterial = nullptr;

// The GL table in place before the scene's own, whose draws count apart.
GLDispatch* g_DriverTable = nullptr;

struct CountedApart
{
    CountedApart() { benchalloc::t_CountApart = true; }
    ~CountedApart() { benchalloc::t_CountApart = false; }
};

void DrawElementsCountedApart(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    CountedApart apart;
    g_DriverTable->DrawElements(mode, count, type, indices);
}

void DrawArraysCountedApart(GLenum mode, GLint first, GLsizei count)
{
    CountedApart apart;
    g_DriverTable->DrawArrays(mode, first, count);
}

Object* FindBuiltin(int classID, const std::string& name)
{
    // The GUI's clipping and text shaders too.
    if (classID == Shader::kClassID && name.starts_with("Internal-GUITexture"))
        return g_TextureMaterial->GetShader();
    return nullptr;
}

struct GUIScene
{
    GUIScene()
    {
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
        g_DriverTable = gGL;
        glTable = *gGL;
        glTable.DrawElements = &DrawElementsCountedApart;
        glTable.DrawArrays = &DrawArraysCountedApart;
        gGL = &glTable;
        StartObjectModel<GameObject, Transform, Camera, Shader, Material, Texture2D, GUILayer, GUITexture,
                         Font>();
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
            object->QueryComponent<Transform>()->SetLocalPosition(ElementPosition(i));
            object->QueryComponent<Transform>()->SetLocalScale(Vector3f(kElementWidth, kElementHeight, 1));
            object->QueryComponent<GUITexture>()->SetTexture(texture);
        }
    }

    GLDispatch glTable;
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

// Runs the frame once per iteration after a first one that fills the
// caches, counting its heap allocations.
template <class Frame> void RunFrames(benchmark::State& state, Frame&& frame)
{
    frame();
    long allocations = 0;
    long driverAllocations = 0;
    for (auto _ : state)
    {
        allocations += benchalloc::CountAllocationsOf(frame);
        driverAllocations += benchalloc::g_AllocationsApart.load();
    }
    state.counters["allocations/frame"] = double(allocations) / double(state.iterations());
    state.counters["driver allocations/frame"] = double(driverAllocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kElements);
}

// The element's pixel rectangle in the area, as the GUI texture measures it.
Rectf ElementRect(int i, const Rectf& area)
{
    const Vector3f centre = ElementPosition(i);
    return Rectf((centre.x - kElementWidth * 0.5f) * area.width,
                 (centre.y - kElementHeight * 0.5f) * area.height, kElementWidth * area.width,
                 kElementHeight * area.height);
}

void BM_DirectDrawGUITexture(benchmark::State& state)
{
    GUIScene& scene = GetGUIScene();
    RunFrames(state,
              [&]
              {
                  // The layer's matrix, y upward: each quad covers the element's pixels (the
                  // texture upside down, which costs the same).
                  const Rectf area = GetCurrentCameraPixelRect();
                  ScreenGUIMatrices matrices;
                  matrices.LoadPixelMatrix(area);
                  for (int i = 0; i < kElements; ++i)
                      DrawGUITexture(ElementRect(i, area), scene.texture, Rectf(0, 0, 1, 1), {0, 0, 0, 0},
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

// An imported font of the printable ASCII characters, 7 pixels wide, and
// 500 distinct labels laid out once.
struct Labels
{
    Labels()
    {
        font = NewObject<Font>();
        font->SetGridFont(false);
        font->SetLineSpacing(16);
        font->SetTexture(GetGUIScene().texture);
        for (int code = 32; code < 127; ++code)
        {
            CharacterInfo info;
            info.index = static_cast<UInt32>(code);
            info.width = 7;
            info.vert = Rectf(0, 0, 7, -12);
            info.uv = Rectf(float(code % 16) / 16.0f, float(code / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
            font->GetCharacterRects().push_back(info);
        }
        font->RebuildCharacterLookup();
        style.font = font->GetInstanceID();
        for (int i = 0; i < kElements; ++i)
        {
            const std::string label = "Label " + std::to_string(i);
            texts.emplace_back(label.begin(), label.end());
        }
        for (int i = 0; i < kElements; ++i)
            layouts[Bytes(i)] = TextMeshGenerator2::Get(Text(i), font, 0, 0, 16, 0, 0);
    }
    UTF16Text Text(int i) const { return UTF16Text(texts[i].data(), int(texts[i].size())); }
    std::string_view Bytes(int i) const
    {
        return std::string_view(reinterpret_cast<const char*>(texts[i].data()),
                                texts[i].size() * sizeof(UInt16));
    }
    static Rectf RectOf(int i) { return Rectf(float(i % 10) * 64, float(i / 10) * 9.6f, 64, 16); }

    Font* font = nullptr;
    GUIStyle style;
    std::vector<std::vector<UInt16>> texts;
    // The baseline's plain cache, keyed by the characters' bytes.
    std::unordered_map<std::string_view, TextMeshGenerator2*> layouts;
};

Labels& GetLabels()
{
    static Labels labels;
    return labels;
}

void BM_LabelLookupsAndDraws(benchmark::State& state)
{
    GUIScene& scene = GetGUIScene();
    Labels& labels = GetLabels();
    RunFrames(state,
              [&]
              {
                  for (int i = 0; i < kElements; ++i)
                  {
                      benchmark::DoNotOptimize(labels.layouts.find(labels.Bytes(i))->second);
                      DrawGUITexture(Labels::RectOf(i), scene.texture, Rectf(0, 0, 1, 1), {0, 0, 0, 0},
                                     ColorRGBA32(255, 255, 255, 255), nullptr);
                  }
              });
}
BENCHMARK(BM_LabelLookupsAndDraws);

void BM_GUIRepaintOfLabels(benchmark::State& state)
{
    GetGUIScene();
    Labels& labels = GetLabels();
    GUIEvent repaint;
    repaint.type = GUIEvent::kRepaint;
    RunFrames(state,
              [&]
              {
                  GUIClip::Begin(repaint, repaint.type);
                  for (int i = 0; i < kElements; ++i)
                      labels.style.Draw(Labels::RectOf(i), labels.Text(i), nullptr, false, false, false,
                                        false);
                  GUIClip::End(repaint.type);
              });
}
BENCHMARK(BM_GUIRepaintOfLabels);
} // namespace
