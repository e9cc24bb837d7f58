// Flare assets and their quads, the flare manager's fades and drawing, lens
// flare and flare layer components, and the scene's halos, with stand-ins
// for the device's vertex stream, the material pass and the physics scene.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraSpaceDevice.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace cameratest;

namespace
{
// "name:type" of each stored field, in order.
template <class T> std::vector<std::string> StoredFields(T& object)
{
    std::vector<std::string> fields;
    for (const TypeTree& child : ObjectTypeTree(object).m_Children)
        fields.push_back(child.m_Name + ":" + child.m_Type);
    return fields;
}

class FlareTestTexture : public Texture
{
    MIVRA_DECLARE_OBJECT_CLASS(FlareTestTexture, Texture, 190)
    FlareTestTexture(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode) {}
    int GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return 64; }
    int GetDataHeight() const override { return 32; }
    void ReloadToGfxDevice() override {}
    using Texture::SetTexelSize;
};

// Answers every ray with the hit it is told, and keeps the last ray.
class TestPhysics : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(TestPhysics, GlobalGameManager, 55)
    TestPhysics(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
    bool RaycastAny(const Ray& ray, float distance, int layerMask) override
    {
        lastRay = ray;
        lastDistance = distance;
        lastMask = layerMask;
        return hit;
    }
    bool hit = false;
    Ray lastRay;
    float lastDistance = 0;
    int lastMask = 0;
};

MIVRA_IMPLEMENT_OBJECT_CLASS(FlareTestTexture, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(TestPhysics, kConcreteClass)

// Hands out chunks of any size (except when refusing) and keeps each
// released chunk with the view matrix the device had when it was drawn.
class RecordingVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        std::uint32_t channels;
        int primitive;
        int maxVertices;
        std::vector<CameraSpaceVertex> vertices;
        bool drawn = false;
    };

    bool GetChunk(std::uint32_t channelMask, int maxVertices, int maxIndices, int primitiveType,
                  void** outVertices, void** outIndices) override
    {
        EXPECT_EQ(maxIndices, 0);
        if (refuse)
            return false;
        m_Buffer.assign(std::size_t(maxVertices), CameraSpaceVertex{});
        chunks.push_back({channelMask, primitiveType, maxVertices, {}});
        *outVertices = m_Buffer.data();
        *outIndices = nullptr;
        return true;
    }
    void ReleaseChunk(int vertices, int indices) override
    {
        EXPECT_EQ(indices, 0);
        chunks.back().vertices.assign(m_Buffer.begin(), m_Buffer.begin() + vertices);
    }
    void DrawChunk(const ChannelAssigns&) override { chunks.back().drawn = true; }

    bool refuse = false;
    std::vector<Chunk> chunks;

private:
    std::vector<CameraSpaceVertex> m_Buffer;
};

class RecordingDevice : public CameraSpaceDevice
{
public:
    RecordingDevice()
    {
        view.SetTranslate(Vector3f(1, 2, 3));
        world.SetScale(Vector3f(2, 2, 2));
    }
    Matrix4x4f GetViewMatrix() const override { return view; }
    Matrix4x4f GetWorldMatrix() const override { return world; }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        world.SetIdentity();
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { world = matrix; }
    void SetTexture(int unit, int textureID, int) override
    {
        log.push_back("texture " + std::to_string(unit) + " " + std::to_string(textureID));
    }
    const ChannelAssigns* ApplyPass(Material&, Shader&) override
    {
        log.push_back(view.IsIdentity(1e-6f) ? "pass in camera space" : "pass");
        return &channels;
    }
    DynamicVBO& GetDynamicVBO() override { return vbo; }

    Matrix4x4f view;
    Matrix4x4f world;
    ChannelAssigns channels;
    RecordingVBO vbo;
    std::vector<std::string> log;
};

void ExpectVertex(const CameraSpaceVertex& vertex, float x, float y, float z, float u, float v)
{
    EXPECT_NEAR(vertex.x, x, 1e-5f);
    EXPECT_NEAR(vertex.y, y, 1e-5f);
    EXPECT_NEAR(vertex.z, z, 1e-5f);
    EXPECT_NEAR(vertex.u, u, 1e-5f);
    EXPECT_NEAR(vertex.v, v, 1e-5f);
}

std::vector<std::uint8_t> Bytes(const CameraSpaceVertex& vertex)
{
    return {vertex.r, vertex.g, vertex.b, vertex.a};
}

class FlareHaloTest : public CameraTest
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, Camera, Skybox, RenderSettings, Shader, Material,
                         RenderTexture, RenderManager, Mivra::Scene, CameraMessageLog, ScriptMapper, Flare,
                         LensFlare, FlareLayer, Halo, HaloLayer, HaloManager, Light, FlareTestTexture,
                         TestPhysics>();
    }

    void SetUp() override
    {
        CameraTest::SetUp();
        shader = NewObject<Shader>();
        material = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
        FlareManager::Get().SetMaterial(material);
        halos = NewObject<HaloManager>();
        ASSERT_TRUE(SetManagerInSlot(kHaloManagerSlot, halos));
        HaloManager::SetHaloMaterial(material);
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        for (const FlareEntry& entry : std::vector<FlareEntry>(FlareManager::Get().GetEntries()))
            FlareManager::Get().RemoveFlare(entry.handle);
        FlareManager::Get().SetMaterial(nullptr);
        HaloManager::SetHaloMaterial(nullptr);
        SetManagerInSlot(kHaloManagerSlot, nullptr);
        GetManagerTable().managers[kPhysicsManagerSlot] = nullptr;
        for (Object* object : std::initializer_list<Object*>{halos, material, shader})
            DestroyObjectLocked(object);
        for (Object* object : m_Assets)
            DestroyObjectLocked(object);
    }

    template <class T> T* MakeAsset()
    {
        T* object = NewObject<T>();
        object->ResetToDefaults();
        m_Assets.push_back(object);
        return object;
    }

    // A flare of the given elements, drawn through Render once so that its
    // half texels are known.
    Flare& MakeFlare(std::vector<FlareElement> elements, int layout = 0, Texture* texture = nullptr)
    {
        Flare& flare = *MakeAsset<Flare>();
        flare.GetElements() = std::move(elements);
        flare.SetTextureLayout(layout);
        flare.SetTexture(texture);
        flare.SetUseFog(false);
        return flare;
    }

    Shader* shader = nullptr;
    Material* material = nullptr;
    HaloManager* halos = nullptr;
    RecordingDevice device;

private:
    std::vector<Object*> m_Assets;
};

// ---------------------------------------------------------------------------
// Flare asset

TEST_F(FlareHaloTest, ImageRectanglesOfEveryLayout)
{
    // 64 x 32 texels: half texels 1/128 and 1/64.
    FlareTestTexture* texture = MakeAsset<FlareTestTexture>();
    texture->SetTexelSize(Vector2f(1.0f / 64, 1.0f / 32));
    const float hu = 1.0f / 128;
    const float hv = 1.0f / 64;
    struct Case
    {
        int layout, image;
        FlareImageRect rect;
    };
    const Case cases[] = {
        {0, 0, {hu, hv, 1 - hu, 0.5f - hv}},
        {0, 1, {hu, 0.5f + hv, 0.5f - hu, 0.75f - hv}},
        {0, 3, {hu, 0.75f + hv, 0.5f - hu, 1 - hv}},
        {0, 4, {0.5f + hu, 0.75f + hv, 1 - hu, 1 - hv}},
        {1, 0, {0, 0, 1 - hu, 0.5f - hv}},
        {1, 1, {0, 0.5f, 0.5f - hu, 0.75f - hv}},
        {1, 2, {0, 0.75f, 0.5f - hu, 1 - hv}},
        {1, 3, {0.5f + hu, 0.5f + hv, 0.75f - hu, 0.625f - hv}},
        {1, 6, {0.75f + hu, 0.625f + hv, 1 - hu, 0.75f - hv}},
        {2, 0, {hu, hv, 1 - hu, 1 - hv}},
        {3, 3, {0.5f + hu, 0.5f + hv, 1 - hu, 1 - hv}},
        {4, 5, {2.0f / 3 + hu, 1.0f / 3 + hv, 1 - hu, 2.0f / 3 - hv}},
        {5, 6, {0.5f + hu, 0.25f + hv, 0.75f - hu, 0.5f - hv}},
        // Past the layout's images the pattern goes on beyond the edge.
        {3, 4, {hu, 1 + hv, 0.5f - hu, 1.5f - hv}},
        // No grid below 0: the whole texture, as layout 2.
        {-3, 0, {hu, hv, 1 - hu, 1 - hv}},
    };
    for (const Case& c : cases)
    {
        Flare& flare = MakeFlare({FlareElement()}, c.layout, texture);
        flare.Render(Vector3f(0, 0, -10), 1, ColorRGBAf(1, 1, 1, 1), device.channels, device.vbo);
        const FlareImageRect rect = flare.GetImageRect(c.image);
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " image " << c.image);
        EXPECT_NEAR(rect.uA, c.rect.uA, 1e-6f);
        EXPECT_NEAR(rect.vA, c.rect.vA, 1e-6f);
        EXPECT_NEAR(rect.uB, c.rect.uB, 1e-6f);
        EXPECT_NEAR(rect.vB, c.rect.vB, 1e-6f);
    }
}

TEST_F(FlareHaloTest, ElementsLieOnTheLineThroughTheViewAxis)
{
    FlareElement element;
    element.m_Size = 10;
    element.m_Zoom = false;
    std::vector<FlareElement> elements(3, element);
    elements[1].m_Position = 1;
    elements[2].m_Position = 2;
    // Layout 2 without texture: one image from (0, 0) to (1, 1).
    Flare& flare = MakeFlare(elements, 2);
    flare.Render(Vector3f(2, 1, -10), 1, ColorRGBAf(1, 1, 1, 1), device.channels, device.vbo);

    ASSERT_EQ(device.vbo.chunks.size(), 1u);
    const RecordingVBO::Chunk& chunk = device.vbo.chunks[0];
    EXPECT_EQ(chunk.channels, 13u);
    EXPECT_EQ(chunk.primitive, DynamicVBO::kQuads);
    EXPECT_TRUE(chunk.drawn);
    ASSERT_EQ(chunk.vertices.size(), 12u);
    // Half size 0.01 x -10 x 10 = -1, at the flare's depth.
    const float centres[3][2] = {{2, 1}, {0, 0}, {-2, -1}};
    for (int i = 0; i < 3; ++i)
    {
        const float cx = centres[i][0];
        const float cy = centres[i][1];
        ExpectVertex(chunk.vertices[i * 4 + 0], cx + 1, cy + 1, -10, 1, 1);
        ExpectVertex(chunk.vertices[i * 4 + 1], cx - 1, cy + 1, -10, 0, 1);
        ExpectVertex(chunk.vertices[i * 4 + 2], cx - 1, cy - 1, -10, 0, 0);
        ExpectVertex(chunk.vertices[i * 4 + 3], cx + 1, cy - 1, -10, 1, 0);
    }
}

TEST_F(FlareHaloTest, ElementColoursSizesAndRotation)
{
    struct Case
    {
        const char* name;
        bool useLightColor, fade, zoom, rotate;
        Vector3f position;
        float brightness;
        std::vector<std::uint8_t> bytes;
        float a, b; // the first corner's offset from the centre
    };
    // Element colour (1, 0.5, 0.25, 1), tint (0.5, 1, 1, 0.5); half size
    // 0.01 x z x 50 (x brightness with zoom).
    const Case cases[] = {
        {"plain fades anyway", false, false, false, false, {0, 0, -4}, 0.5f, {128, 64, 32, 128}, 2, 2},
        {"light colour without fade", true, false, false, false, {0, 0, -4}, 0.5f, {128, 128, 64, 128}, 2, 2},
        {"light colour with fade", true, true, false, false, {0, 0, -4}, 0.5f, {64, 64, 32, 64}, 2, 2},
        {"zoom of brightness 0", false, false, true, false, {0, 0, -4}, 0, {0, 0, 0, 0}, 0, 0},
        {"rotate on the axis", false, false, false, true, {0, 0, -4}, 1, {255, 128, 64, 255}, 2.8f, 0},
        {"rotate along the line", false, false, false, true, {0, 3, -4}, 1, {255, 128, 64, 255}, 0, 2.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlareElement element;
        element.m_Size = 50;
        element.m_Color = ColorRGBAf(1, 0.5f, 0.25f, 1);
        element.m_UseLightColor = c.useLightColor;
        element.m_Fade = c.fade;
        element.m_Zoom = c.zoom;
        element.m_Rotate = c.rotate;
        element.m_Position = 1;
        Flare& flare = MakeFlare({element}, 2);
        device.vbo.chunks.clear();
        flare.Render(c.position, c.brightness, ColorRGBAf(0.5f, 1, 1, 0.5f), device.channels, device.vbo);
        ASSERT_EQ(device.vbo.chunks.size(), 1u);
        const CameraSpaceVertex& first = device.vbo.chunks[0].vertices[0];
        EXPECT_EQ(Bytes(first), c.bytes);
        // The first corner is (c.x - A, c.y - B) with A, B negative in front.
        EXPECT_NEAR(first.x, c.a, 1e-5f);
        EXPECT_NEAR(first.y, c.b, 1e-5f);
    }
}

TEST_F(FlareHaloTest, FogDimsOnlyFlaresThatUseIt)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->ResetToDefaults();
    ASSERT_TRUE(SetManagerInSlot(kRenderSettingsSlot, settings));
    FlareElement element;
    element.m_UseLightColor = false;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);
    Flare& flare = MakeFlare({element}, 2);
    const auto drawnRed = [&]
    {
        device.vbo.chunks.clear();
        flare.Render(Vector3f(0, 0, -100), 1, ColorRGBAf(1, 1, 1, 1), device.channels, device.vbo);
        return int(device.vbo.chunks.at(0).vertices.at(0).r);
    };
    flare.SetUseFog(true);
    settings->SetFogNoDirty(false);
    EXPECT_EQ(drawnRed(), 255);
    settings->SetFogNoDirty(true);
    settings->SetFogDensity(0.01f);
    // 1 - (1 - e^-1) = e^-1 of the brightness.
    EXPECT_EQ(drawnRed(), int(std::exp(-1.0f) * 255 + 0.5f));
    flare.SetUseFog(false);
    EXPECT_EQ(drawnRed(), 255);
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DestroyObjectLocked(settings);
}

TEST_F(FlareHaloTest, FlareWithoutElementsOrChunkDrawsNothing)
{
    MakeFlare({}, 0).Render(Vector3f(0, 0, -4), 1, ColorRGBAf(1, 1, 1, 1), device.channels, device.vbo);
    EXPECT_TRUE(device.vbo.chunks.empty());
    device.vbo.refuse = true;
    MakeFlare({FlareElement()}, 0)
        .Render(Vector3f(0, 0, -4), 1, ColorRGBAf(1, 1, 1, 1), device.channels, device.vbo);
    EXPECT_TRUE(device.vbo.chunks.empty());
}

TEST_F(FlareHaloTest, FlareStoresItsElementsAndResets)
{
    Flare& source = MakeFlare({FlareElement(), FlareElement()}, 3);
    source.GetElements()[1].m_ImageIndex = 7;
    source.GetElements()[1].m_Rotate = true;
    source.SetUseFog(true);
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](auto& write) { source.DoStreamWriteTransfer(write); }));
    Flare& target = *MakeAsset<Flare>();
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(
        data, 0, [&](auto& read) { target.DoStreamReadTransfer(read); }));
    ASSERT_EQ(target.GetElements().size(), 2u);
    EXPECT_EQ(target.GetElements()[1].m_ImageIndex, 7u);
    EXPECT_TRUE(target.GetElements()[1].m_Rotate);
    EXPECT_EQ(target.GetTextureLayout(), 3);

    // A stored count far beyond the data reads no elements, with a report.
    const UInt8 two[] = {2, 0, 0, 0};
    const auto count = std::search(data.begin(), data.end(), std::begin(two), std::end(two));
    ASSERT_NE(count, data.end());
    const UInt8 huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
    std::copy(std::begin(huge), std::end(huge), count);
    ConsoleCapture console;
    ReadFromMemoryBuffer<StreamReadTransfer>(data, 0, [&](auto& read) { target.DoStreamReadTransfer(read); });
    EXPECT_FALSE(console.Finish().empty());
    EXPECT_TRUE(target.GetElements().empty());

    EXPECT_EQ(StoredFields(source),
              (std::vector<std::string>{"m_Name:string", "m_FlareTexture:PPtr<Texture>",
                                        "m_TextureLayout:int", "m_Elements:vector", "m_UseFog:bool"}));

    target.ResetToDefaults();
    ASSERT_EQ(target.GetElements().size(), 1u);
    EXPECT_EQ(target.GetElements()[0].m_Size, 0.5f);
    EXPECT_TRUE(target.GetElements()[0].m_UseLightColor);
}

// ---------------------------------------------------------------------------
// Flare manager

TEST_F(FlareHaloTest, FlareHandlesAndFadeListsStayAligned)
{
    FlareManager& manager = FlareManager::Get();
    Camera& camera = MakeCamera();
    manager.AddCamera(camera);
    EXPECT_EQ(manager.AddFlare(), 1);
    EXPECT_EQ(manager.AddFlare(), 2);
    EXPECT_EQ(manager.AddFlare(), 3);
    manager.RemoveFlare(3);
    EXPECT_EQ(manager.AddFlare(), 3);
    manager.RemoveFlare(1);
    EXPECT_EQ(manager.AddFlare(), 4);
    manager.RemoveFlare(99);
    manager.UpdateFlare(99, nullptr, Vector3f(1, 2, 3), false, 1, ColorRGBAf(1, 1, 1, 1), 1, 0);
    ASSERT_EQ(manager.GetEntries().size(), 3u);
    EXPECT_EQ(manager.GetFades(camera)->size(), 3u);

    // Entry 2 visible in front of the camera; removing 3 keeps its fade.
    manager.UpdateFlare(2, nullptr, Vector3f(0, 0, 10), false, 1, ColorRGBAf(1, 1, 1, 1), 1, 0);
    manager.ComputeVisibility(camera, 0.1f);
    EXPECT_NEAR((*manager.GetFades(camera))[0], 0.3f, 1e-6f);
    manager.RemoveFlare(3);
    EXPECT_EQ(*manager.GetFades(camera), (std::vector<float>{(*manager.GetFades(camera))[0], 0.0f}));
    EXPECT_NEAR((*manager.GetFades(camera))[0], 0.3f, 1e-6f);
    // Adding the camera again starts over.
    manager.AddCamera(camera);
    EXPECT_EQ(*manager.GetFades(camera), (std::vector<float>{0.0f, 0.0f}));
    manager.RemoveCamera(camera);
    EXPECT_EQ(manager.GetFades(camera), nullptr);
    manager.RemoveCamera(camera);
}

TEST_F(FlareHaloTest, FlaresFadeInAThirdAndOutTwoThirdsOfASecond)
{
    FlareManager& manager = FlareManager::Get();
    Camera& camera = MakeCamera();
    manager.AddCamera(camera);
    const int handle = manager.AddFlare();
    const auto fade = [&] { return (*manager.GetFades(camera))[0]; };
    // Not updated yet: every layer ignored, so nothing moves.
    manager.ComputeVisibility(camera, 0.1f);
    EXPECT_EQ(fade(), 0.0f);

    manager.UpdateFlare(handle, nullptr, Vector3f(1, 1, 20), false, 1, ColorRGBAf(1, 1, 1, 1), 1, 0);
    // 24 frames a second: in within 8 frames, out within 16.
    const float dt = 1.0f / 24;
    for (int frame = 0; frame < 7; ++frame)
        manager.ComputeVisibility(camera, dt);
    EXPECT_LT(fade(), 1.0f);
    manager.ComputeVisibility(camera, dt);
    EXPECT_EQ(fade(), 1.0f);

    // Off screen.
    manager.UpdateFlare(handle, nullptr, Vector3f(100, 0, 20), false, 1, ColorRGBAf(1, 1, 1, 1), 1, 0);
    for (int frame = 0; frame < 15; ++frame)
        manager.ComputeVisibility(camera, dt);
    EXPECT_GT(fade(), 0.0f);
    manager.ComputeVisibility(camera, dt);
    EXPECT_EQ(fade(), 0.0f);
}

TEST_F(FlareHaloTest, FlareVisibilityCases)
{
    FlareManager& manager = FlareManager::Get();
    Camera& camera = MakeCamera();
    camera.SetFarClipPlane(50);
    TestPhysics& physics = *MakeAsset<TestPhysics>();
    GetManagerTable().managers[kPhysicsManagerSlot] = &physics;
    manager.AddCamera(camera);
    const int handle = manager.AddFlare();
    struct Case
    {
        const char* name;
        Vector3f position;
        bool directional;
        std::uint32_t layerBit, ignoreMask;
        bool hit;
        float fade; // after one step of 0.1 s
    };
    const Case cases[] = {
        {"in view", {0, 0, 10}, false, 1, 6, false, 0.3f},
        {"occluded", {0, 0, 10}, false, 1, 6, true, 0.0f},
        {"beyond the far plane", {0, 0, 50}, false, 1, 6, false, 0.0f},
        {"off screen", {100, 0, 10}, false, 1, 6, false, 0.0f},
        {"own layer ignored", {0, 0, 10}, false, 2, 6, false, 0.0f},
        // Directional: the source lies opposite to where the light points.
        {"directional in view", {0, 0, -1}, true, 1, 6, false, 0.3f},
        {"directional off screen", {1, 0, -0.01f}, true, 1, 6, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager.AddCamera(camera);
        physics.hit = c.hit;
        physics.lastDistance = -1;
        manager.UpdateFlare(handle, nullptr, c.position, c.directional, 1, ColorRGBAf(1, 1, 1, 1), c.layerBit,
                            c.ignoreMask);
        manager.ComputeVisibility(camera, 0.1f);
        EXPECT_NEAR((*manager.GetFades(camera))[0], c.fade, 1e-6f);
    }
    // The last ray cast: a directional one, 10000 long whatever the far plane.
    manager.UpdateFlare(handle, nullptr, Vector3f(0, 0, -1), true, 1, ColorRGBAf(1, 1, 1, 1), 1, 6);
    manager.ComputeVisibility(camera, 0.1f);
    EXPECT_EQ(physics.lastDistance, 10000.0f);
    EXPECT_EQ(physics.lastMask, int(~6u));
    EXPECT_EQ(physics.lastRay.direction.z, 1.0f);
    manager.UpdateFlare(handle, nullptr, Vector3f(0, 0, 10), false, 1, ColorRGBAf(1, 1, 1, 1), 1, 6);
    manager.ComputeVisibility(camera, 0.1f);
    EXPECT_NEAR(physics.lastDistance, 10.0f, 1e-5f);
}

TEST_F(FlareHaloTest, RenderFlaresAppliesOnePassAndBindsEachTextureOnce)
{
    FlareManager& manager = FlareManager::Get();
    Camera& camera = MakeCamera();
    manager.AddCamera(camera);
    FlareTestTexture* texture = MakeAsset<FlareTestTexture>();
    FlareElement element;
    element.m_Zoom = false;
    element.m_Size = 10;
    Flare& flare = MakeFlare({element}, 2, texture);
    for (const Vector3f& position : {Vector3f(0, 0, 10), Vector3f(1, 0, 10), Vector3f(0, 0, -1)})
    {
        const bool directional = position.z < 0;
        manager.UpdateFlare(manager.AddFlare(), &flare, position, directional, 1, ColorRGBAf(1, 1, 1, 1), 1,
                            6);
    }
    // A hidden flare and one without a flare asset draw nothing.
    manager.UpdateFlare(manager.AddFlare(), &flare, Vector3f(0, 0, 2000), false, 1, ColorRGBAf(1, 1, 1, 1), 1,
                        6);
    manager.UpdateFlare(manager.AddFlare(), nullptr, Vector3f(0, 0, 10), false, 1, ColorRGBAf(1, 1, 1, 1), 1,
                        6);
    const Matrix4x4f view = device.view;
    const Matrix4x4f world = device.world;

    manager.RenderFlares(camera, 0.1f, device);

    EXPECT_EQ(device.log, (std::vector<std::string>{"pass in camera space",
                                                    "texture 0 " + std::to_string(texture->GetTextureID())}));
    ASSERT_EQ(device.vbo.chunks.size(), 3u);
    // Positional flares at their view position (the camera looks along +z
    // of the world), the directional one twice the near plane away.
    EXPECT_NEAR(device.vbo.chunks[0].vertices[0].z, -10, 1e-5f);
    EXPECT_NEAR(device.vbo.chunks[1].vertices[0].z, -10, 1e-5f);
    EXPECT_NEAR(device.vbo.chunks[2].vertices[0].z, -2 * camera.GetNear(), 1e-5f);
    // Fade 0.3 of brightness 1 for every colour byte.
    EXPECT_EQ(device.vbo.chunks[0].vertices[0].r, std::uint8_t(0.3f * 255 + 0.5f));
    EXPECT_EQ(std::memcmp(&device.view, &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&device.world, &world, sizeof(world)), 0);

    // Without a shader nothing is drawn and no fade moves.
    const std::vector<float> fades = *manager.GetFades(camera);
    manager.SetMaterial(nullptr);
    device.vbo.chunks.clear();
    manager.RenderFlares(camera, 0.1f, device);
    EXPECT_TRUE(device.vbo.chunks.empty());
    EXPECT_EQ(*manager.GetFades(camera), fades);
}

// ---------------------------------------------------------------------------
// Lens flare and flare layer components

TEST_F(FlareHaloTest, LensFlareKeepsItsEntryUpToDate)
{
    FlareManager& manager = FlareManager::Get();
    Flare& flare = MakeFlare({FlareElement()}, 0);
    GameObject& gameObject = MakeGameObject({"LensFlare"});
    gameObject.SetLayer(3);
    LensFlare& lens = *gameObject.QueryComponent<LensFlare>();
    ASSERT_NE(lens.GetHandle(), 0);
    ASSERT_EQ(manager.GetEntries().size(), 1u);
    const FlareEntry& entry = manager.GetEntries()[0];
    EXPECT_EQ(entry.handle, lens.GetHandle());
    EXPECT_EQ(entry.ignoreMask, 6u);
    EXPECT_EQ(entry.brightness, 1.0f);
    EXPECT_EQ(entry.flare, 0);

    gameObject.QueryComponent<Transform>()->SetWorldPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(manager.GetEntries()[0].position, Vector3f(4, 5, 6));
    lens.SetFlare(&flare);
    EXPECT_EQ(manager.GetEntries()[0].flare, flare.GetInstanceID());
    EXPECT_EQ(manager.GetEntries()[0].layerBit, 1u << 3);
    // The colour waits for the next update.
    lens.SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(manager.GetEntries()[0].color.g, 1.0f);
    lens.SetBrightness(2);
    EXPECT_EQ(manager.GetEntries()[0].color.g, 0.0f);
    EXPECT_EQ(manager.GetEntries()[0].brightness, 2.0f);

    lens.SetEnabled(false);
    EXPECT_EQ(lens.GetHandle(), 0);
    EXPECT_TRUE(manager.GetEntries().empty());
    lens.SetEnabled(true);
    EXPECT_EQ(manager.GetEntries().size(), 1u);
}

TEST_F(FlareHaloTest, LightsWithAFlareKeepAnEntryToo)
{
    FlareManager& manager = FlareManager::Get();
    Flare& flare = MakeFlare({FlareElement()}, 0);
    GameObject& gameObject = MakeGameObject({"Light"});
    Light& light = *gameObject.QueryComponent<Light>();
    light.SetType(kLightDirectional);
    light.SetFlare(&flare);
    ASSERT_EQ(manager.GetEntries().size(), 1u);
    EXPECT_EQ(manager.GetEntries()[0].flare, flare.GetInstanceID());
    EXPECT_TRUE(manager.GetEntries()[0].directional);
    EXPECT_EQ(manager.GetEntries()[0].position, Vector3f(0, 0, 1));
    light.SetFlare(nullptr);
    EXPECT_TRUE(manager.GetEntries().empty());
}

TEST_F(FlareHaloTest, FlareLayerGivesItsCameraFadesAndDrawing)
{
    FlareManager& manager = FlareManager::Get();
    GameObject& gameObject = MakeGameObject({"Camera", "FlareLayer"});
    Camera& camera = *gameObject.QueryComponent<Camera>();
    FlareLayer& layer = *gameObject.QueryComponent<FlareLayer>();
    ASSERT_NE(manager.GetFades(camera), nullptr);
    EXPECT_EQ(camera.GetRenderLayers(), (std::vector<CameraRenderable*>{&layer}));
    const int handle = manager.AddFlare();
    manager.UpdateFlare(handle, nullptr, Vector3f(0, 0, 10), false, 1, ColorRGBAf(1, 1, 1, 1), 1, 0);
    manager.ComputeVisibility(camera, 0.1f);
    EXPECT_GT((*manager.GetFades(camera))[0], 0.0f);

    layer.SetEnabled(false);
    EXPECT_EQ(manager.GetFades(camera), nullptr);
    EXPECT_TRUE(camera.GetRenderLayers().empty());
    layer.SetEnabled(true);
    EXPECT_EQ((*manager.GetFades(camera))[0], 0.0f);
}

TEST_F(FlareHaloTest, LensFlareStoredLayout)
{
    GameObject& gameObject = MakeGameObject({"LensFlare"});
    LensFlare& lens = *gameObject.QueryComponent<LensFlare>();
    EXPECT_EQ(StoredFields(lens),
              (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8",
                                        "m_Flare:PPtr<Flare>", "m_Color:ColorRGBA", "m_Brightness:float",
                                        "m_IgnoreLayers:BitField", "m_Directional:bool"}));
}

// ---------------------------------------------------------------------------
// Halos

TEST_F(FlareHaloTest, HaloHandles)
{
    EXPECT_EQ(halos->AddHalo(), 1);
    EXPECT_EQ(halos->AddHalo(), 2);
    EXPECT_EQ(halos->AddHalo(), 3);
    halos->RemoveHalo(3);
    EXPECT_EQ(halos->AddHalo(), 3);
    halos->RemoveHalo(1);
    EXPECT_EQ(halos->AddHalo(), 4);
    halos->RemoveHalo(42);
    halos->UpdateHalo(42, Vector3f(1, 1, 1), ColorRGBA32(1, 2, 3, 4), 2, 1);
    ASSERT_EQ(halos->GetEntries().size(), 3u);
    EXPECT_EQ(halos->GetEntries()[0].handle, 2);
    EXPECT_EQ(halos->GetEntries()[0].size, 1.0f);
}

TEST_F(FlareHaloTest, HalosFadeInFrontOfTheCamera)
{
    Camera& camera = MakeCamera();
    struct Case
    {
        float depth;
        bool drawn;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {10, true, {200, 100, 50, 255}},
        {12, true, {200, 100, 50, 255}},
        {7.5f, true, {100, 50, 25, 127}},
        {5, true, {0, 0, 0, 0}},
        {4, false, {}},
        {-10, false, {}},
    };
    const int handle = halos->AddHalo();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        halos->UpdateHalo(handle, Vector3f(1, 2, c.depth), ColorRGBA32(200, 100, 50, 255), 5, 1);
        device.vbo.chunks.clear();
        halos->Render(camera, device);
        ASSERT_EQ(device.vbo.chunks.size(), 1u);
        const RecordingVBO::Chunk& chunk = device.vbo.chunks[0];
        EXPECT_EQ(chunk.channels, 13u);
        EXPECT_EQ(chunk.primitive, DynamicVBO::kTriangleStrip);
        EXPECT_EQ(chunk.maxVertices, 21);
        ASSERT_EQ(chunk.vertices.size(), c.drawn ? 21u : 0u);
        if (!c.drawn)
            continue;
        for (const CameraSpaceVertex& vertex : chunk.vertices)
            EXPECT_EQ(Bytes(vertex), c.bytes);
        // The camera looks along +z of the world, -z of its own space.
        const float z = -c.depth;
        ExpectVertex(chunk.vertices[0], 1, 2, z + 0.333f * 5, 0.5f, 0.5f);
        ExpectVertex(chunk.vertices[2], 1 - 5, 2, z, 0, 0.5f);
        ExpectVertex(chunk.vertices[4], 1 - 5, 2 - 5, z, 0, 0);
        ExpectVertex(chunk.vertices[10], 1 + 5, 2, z, 1, 0.5f);
        ExpectVertex(chunk.vertices[16], 1 - 5, 2 + 5, z, 0, 1);
        ExpectVertex(chunk.vertices[18], 1 - 5, 2, z, 0, 0.5f);
        ExpectVertex(chunk.vertices[20], 1, 2, z + 0.333f * 5, 0.5f, 0.5f);
    }
    EXPECT_EQ(device.log.back(), "pass in camera space");
}

TEST_F(FlareHaloTest, HaloLayersAndLimit)
{
    Camera& camera = MakeCamera();
    camera.SetCullingMask(1u << 2);
    halos->UpdateHalo(halos->AddHalo(), Vector3f(0, 0, 20), ColorRGBA32(9, 9, 9, 9), 1, 1u << 2);
    halos->UpdateHalo(halos->AddHalo(), Vector3f(0, 0, 20), ColorRGBA32(9, 9, 9, 9), 1, 1u << 3);
    halos->Render(camera, device);
    EXPECT_EQ(device.vbo.chunks.at(0).vertices.size(), 21u);

    // 3121 halos: a chunk for 3120, the last one never drawn.
    camera.SetCullingMask(1u << 3);
    halos->UpdateHalo(2, Vector3f(0, 0, -20), ColorRGBA32(9, 9, 9, 9), 1, 1u << 3);
    for (int i = 2; i < 3121; ++i)
        halos->UpdateHalo(halos->AddHalo(), Vector3f(0, 0, -20), ColorRGBA32(9, 9, 9, 9), 1, 1u << 3);
    halos->UpdateHalo(3121, Vector3f(0, 0, 20), ColorRGBA32(9, 9, 9, 9), 1, 1u << 3);
    device.vbo.chunks.clear();
    halos->Render(camera, device);
    EXPECT_EQ(device.vbo.chunks.at(0).maxVertices, 65520);
    EXPECT_TRUE(device.vbo.chunks.at(0).vertices.empty());
    // Without material, or once it is destroyed, nothing at all.
    HaloManager::SetHaloMaterial(nullptr);
    device.vbo.chunks.clear();
    halos->Render(camera, device);
    EXPECT_TRUE(device.vbo.chunks.empty());
    Material* destroyed = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
    HaloManager::SetHaloMaterial(destroyed);
    DestroyObjectLocked(destroyed);
    halos->Render(camera, device);
    EXPECT_TRUE(device.vbo.chunks.empty());
}

TEST_F(FlareHaloTest, HaloComponentFollowsItsGameObject)
{
    GameObject& gameObject = MakeGameObject({"Halo", "HaloLayer"});
    gameObject.SetLayer(4);
    Halo& halo = *gameObject.QueryComponent<Halo>();
    ASSERT_NE(halo.GetHandle(), 0);
    gameObject.QueryComponent<Transform>()->SetWorldPosition(Vector3f(1, 2, 3));
    ASSERT_EQ(halos->GetEntries().size(), 1u);
    const HaloEntry& entry = halos->GetEntries()[0];
    EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
    EXPECT_EQ(entry.size, 5.0f);
    EXPECT_EQ(entry.color.r, 128);
    EXPECT_EQ(entry.layerMask, 1u << 4);
    halo.SetEnabled(false);
    EXPECT_TRUE(halos->GetEntries().empty());

    // Lights reach the scene's manager too; without one they get no halo.
    GameObject& lit = MakeGameObject({"Light"});
    Light& light = *lit.QueryComponent<Light>();
    light.SetDrawHalo(true);
    light.UpdateHalo();
    EXPECT_EQ(halos->GetEntries().size(), 1u);
    light.SetEnabled(false);
    EXPECT_TRUE(halos->GetEntries().empty());
    SetManagerInSlot(kHaloManagerSlot, nullptr);
    light.SetEnabled(true);
    light.UpdateHalo();
    SetManagerInSlot(kHaloManagerSlot, halos);
    EXPECT_TRUE(halos->GetEntries().empty());
}

TEST_F(FlareHaloTest, HaloStoredLayout)
{
    GameObject& gameObject = MakeGameObject({"Halo"});
    Halo& source = *gameObject.QueryComponent<Halo>();
    const TypeTree tree = ObjectTypeTree(source);
    const TypeTree& color = *std::next(tree.m_Children.begin(), 2);
    EXPECT_EQ(color.m_Name, "m_Color");
    EXPECT_EQ(color.m_Type, "ColorRGBA");
    EXPECT_EQ(color.m_Version, 2);
    EXPECT_EQ(color.m_MetaFlag & 0x2800, 0x2800);
    EXPECT_EQ(std::next(tree.m_Children.begin(), 3)->m_Name, "m_Size");
}
} // namespace
