// Shadow maps drawn on the offscreen device for a camera over a ground box
// with a box on it, through the built-in diffuse shader's caster pass: the
// map's size, layout and viewport, what comes back null, and what each
// light type's map holds where a caster stands.

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

using namespace cameratest;

namespace
{
ShadowQuality s_Quality;

Quaternionf AboutAxis(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    const Vector3f v = axis * std::sin(half);
    return Quaternionf(v.x, v.y, v.z, std::cos(half));
}

bool IsZero(const Matrix4x4f& m)
{
    for (float value : m.m_Data)
        if (value != 0.0f)
            return false;
    return true;
}

class ShadowMapRendering : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUseOffscreenMasterContext(true); }

    void SetUp() override
    {
        StartObjectModel<GameObject, Transform, Camera, Light, Shader, Material, RenderTexture, Mivra::Scene,
                         ScriptMapper>();
        ASSERT_NE(m_Device.Start(), nullptr);
        ShaderLang::InitializeGlobalPropertySheet();
        InitializeRenderBufferManager();
        manager.window = manager.windowViewport = Rectf(0, 0, 1024, 768);
        SetCameraManager(&manager);
        m_Scene = NewObject<Mivra::Scene>();
        ASSERT_TRUE(SetManagerInSlot(kSceneSlot, m_Scene));
        gGraphicsCaps.videoMemoryMB = 512.0f;
        s_Quality = ShadowQuality{1, 2, 1, 150.0f};
        SetShadowQualityFunction([] { return s_Quality; });

        std::ifstream file(std::string(MIVRA_BUILTIN_SHADERS_FOLDER) + "/Normal-Diffuse.shader");
        std::stringstream text;
        text << file.rdbuf();
        m_Shader = NewObject<Shader>();
        m_Shader->SetScriptText(text.str());
        ASSERT_NE(m_Shader->GetShadowCasterPass(), nullptr);
        m_Material = Material::CreateMaterialObject(0);
        m_Material->SetShader(m_Shader);

        m_CameraObject = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        m_CameraObject->QueryComponent<Transform>()->SetWorldPositionAndRotation(
            Vector3f(0, 7, -11), AboutAxis(Vector3f(1, 0, 0), 30));
        camera = m_CameraObject->QueryComponent<Camera>();
        camera->SetFarClipPlane(100);
    }
    void TearDown() override
    {
        SetShadowQualityFunction(nullptr);
        for (BoxRenderer* box : m_Boxes)
        {
            m_Scene->RemoveRenderer(box->GetSceneNode());
            delete box;
        }
        for (GameObject* light : m_Lights)
            DestroyObjectLocked(light);
        DestroyObjectLocked(m_CameraObject);
        DestroyObjectLocked(m_Material);
        DestroyObjectLocked(m_Shader);
        SetManagerInSlot(kSceneSlot, nullptr);
        DestroyObjectLocked(m_Scene);
        SetCameraManager(nullptr);
        GetRenderBufferManager().ReleaseAllTempBuffers();
        CleanupRenderBufferManager();
        m_Device.Stop();
    }

    BoxRenderer& AddBox(const AABB& box)
    {
        m_Boxes.push_back(new BoxRenderer(m_Material, box, 0));
        m_Scene->AddRenderer(*m_Boxes.back());
        return *m_Boxes.back();
    }
    // A ground of 16 by 16 and a box of 2 on it at the origin.
    void AddGroundAndBox()
    {
        AddBox(AABB(Vector3f(0, -0.05f, 0), Vector3f(8, 0.05f, 8)));
        AddBox(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
    }
    Light& AddLight(int type, const Vector3f& position, const Quaternionf& rotation)
    {
        m_Lights.push_back(CreateGameObjectWithComponents("Light", {"Transform", "Light"}));
        m_Lights.back()->QueryComponent<Transform>()->SetWorldPositionAndRotation(position, rotation);
        Light& light = *m_Lights.back()->QueryComponent<Light>();
        light.SetType(type);
        light.SetShadows(1);
        return light;
    }
    Light& AddSun()
    {
        return AddLight(kLightDirectional, Vector3f(0, 10, 0), AboutAxis(Vector3f(1, 0, 0), 60));
    }

    // With the keywords the loops set for the casters.
    RenderTexture* Render(Light& light, const MinMaxBox& receivers)
    {
        SetupShadowCullData(*camera, Vector3f(0, 7, -11), data, true);
        SetShadowKeywords(light.GetType(), 1, false, false);
        return RenderShadowMap(data, receivers, light, matrices);
    }
    // As the loops do, once the receivers are drawn on their own target.
    static void Release(RenderTexture* map)
    {
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(map);
    }
    static MinMaxBox Ground() { return MinMaxBox(Vector3f(-8, -0.1f, -8), Vector3f(8, 0, 8)); }

    static Vector4f Global(const char* name)
    {
        return ShaderLang::GetGlobalProperties()->GetVector(MakePropertyName(name));
    }
    const float* Builtin(int index) const { return GetGfxDevice().GetBuiltinVectors()[index]; }

    RecordingCameraManager manager;
    Camera* camera = nullptr;
    ShadowCullData data;
    Matrix4x4f matrices[4];

private:
    TestGfxDevice m_Device;
    Mivra::Scene* m_Scene = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    GameObject* m_CameraObject = nullptr;
    std::vector<BoxRenderer*> m_Boxes;
    std::vector<GameObject*> m_Lights;
};

float ReadDepth(int x, int y)
{
    float depth = -1.0f;
    gGL->ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}
} // namespace

TEST_F(ShadowMapRendering, DirectionalCascadesShareOneMapFromTheScreenSize)
{
    AddGroundAndBox();
    Light& sun = AddSun();
    struct Case
    {
        int cascades;
        int height;
        int lastViewport[4];
    };
    for (const Case& c : {Case{1, 2048, {1, 1, 2046, 2046}}, Case{2, 1024, {1024, 0, 1024, 1024}},
                          Case{4, 2048, {1024, 1024, 1024, 1024}}})
    {
        SCOPED_TRACE(c.cascades);
        s_Quality.cascades = c.cascades;
        // Receivers all along the shadow distance: every cascade is drawn.
        RenderTexture* map = Render(sun, MinMaxBox(Vector3f(-200, -1, -200), Vector3f(200, 1, 200)));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetWidth(), 2048);
        EXPECT_EQ(map->GetHeight(), c.height);
        EXPECT_EQ(map->GetColorFormat(), kRTFormatDepth);
        EXPECT_EQ(map->GetFilterMode(), 0);
        int viewport[4];
        GetGfxDevice().GetViewport(viewport);
        EXPECT_EQ(std::vector<int>(viewport, viewport + 4),
                  std::vector<int>(c.lastViewport, c.lastViewport + 4));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(IsZero(matrices[i]), i >= c.cascades) << i;
        Release(map);
    }
    // The box stands where the ground's centre is seen from the light,
    // nearer to it than the ground around.
    s_Quality.cascades = 1;
    RenderTexture* map = Render(sun, Ground());
    ASSERT_NE(map, nullptr);
    {
        const Vector3f top = matrices[0].MultiplyPoint3(Vector3f(0, 2, 0));
        const Vector3f ground = matrices[0].MultiplyPoint3(Vector3f(6, 0, 0));
        EXPECT_LT(ReadDepth(int(top.x * 2048), int(top.y * 2048)), top.z + 0.01f);
        EXPECT_GT(ReadDepth(int(top.x * 2048), int(top.y * 2048)), top.z - 0.01f);
        EXPECT_NEAR(ReadDepth(int(ground.x * 2048), int(ground.y * 2048)), ground.z, 0.01f);
    }
    // Beyond the last split the distances go on growing.
    EXPECT_FLOAT_EQ(data.splitDistances[1], 150.0f);
    EXPECT_FLOAT_EQ(data.splitDistances[2], 165.0f);
    Release(map);
}

TEST_F(ShadowMapRendering, ACascadeOutsideTheReceiversGetsTheIdentity)
{
    AddGroundAndBox();
    Light& sun = AddSun();
    s_Quality.cascades = 4;
    // Receivers only within the first split, 10.28 from the camera.
    RenderTexture* map = Render(sun, MinMaxBox(Vector3f(-1, 0, -8), Vector3f(1, 2, -6)));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(matrices[0].IsIdentity(1e-6f));
    EXPECT_TRUE(matrices[3].IsIdentity(1e-6f));
    Release(map);
}

TEST_F(ShadowMapRendering, NoReceiversOrNoCastersGiveNoMap)
{
    Light& sun = AddSun();
    RenderBufferManager& pool = GetRenderBufferManager();
    // Nothing taken from the pool for an empty receiver box.
    EXPECT_EQ(Render(sun, MinMaxBox()), nullptr);
    EXPECT_EQ(pool.GetTakenCount() + pool.GetFreeCount(), 0);
    // No caster: the texture goes back.
    AddBox(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))).m_CastShadows = false;
    EXPECT_EQ(Render(sun, Ground()), nullptr);
    EXPECT_EQ(pool.GetTakenCount(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 1);
    // A budget that leaves no room.
    AddGroundAndBox();
    gGraphicsCaps.videoMemoryMB = 0.01f;
    EXPECT_EQ(Render(sun, Ground()), nullptr);
}

TEST_F(ShadowMapRendering, ASpotLightSeesItsCasterThroughItsCone)
{
    AddGroundAndBox();
    // Straight down onto the box from 6 above the ground.
    Light& spot = AddLight(kLightSpot, Vector3f(0, 6, 0), AboutAxis(Vector3f(1, 0, 0), 90));
    spot.SetRange(20);
    spot.SetSpotAngle(60);
    RenderTexture* map = Render(spot, Ground());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetColorFormat(), kRTFormatDepth);
    EXPECT_FALSE(map->IsCubemap());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(IsZero(matrices[i])) << i;
    const Vector4f projection = Global("_ShadowProjectionParams");
    EXPECT_FLOAT_EQ(projection.y, 0.8f);
    EXPECT_FLOAT_EQ(projection.z, 20.0f);
    EXPECT_FLOAT_EQ(Builtin(kBuiltinVectorLightShadowBias)[0], spot.GetShadowSettings().m_Bias);
    // The box top is nearer the light than the ground beside it.
    const int size = map->GetWidth();
    const float centre = ReadDepth(size / 2, size / 2);
    const float edge = ReadDepth(size / 2 + size * 3 / 8, size / 2);
    EXPECT_LT(centre, edge);
    EXPECT_LT(edge, 1.0f);
    Release(map);
}

TEST_F(ShadowMapRendering, APointLightStoresDistancesInItsCubeFaces)
{
    AddGroundAndBox();
    Light& point = AddLight(kLightPoint, Vector3f(0, 1, 5), Quaternionf::identity);
    point.SetRange(10);
    matrices[0] = Matrix4x4f::identity;
    RenderTexture* map = Render(point, Ground());
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsCubemap());
    EXPECT_EQ(map->GetColorFormat(), kRTFormatARGB32);
    EXPECT_TRUE(matrices[0].IsIdentity(1e-6f));
    EXPECT_TRUE(IsZero(matrices[1]));
    const float* positionRange = Builtin(kBuiltinVectorLightPositionRange);
    EXPECT_FLOAT_EQ(positionRange[2], 5.0f);
    EXPECT_FLOAT_EQ(positionRange[3], 0.1f);
    EXPECT_FLOAT_EQ(Global("_ShadowProjectionParams").y, 0.01f);
    EXPECT_FLOAT_EQ(Global("_ShadowProjectionParams").z, 10.1f);
    // The last face drawn looks along -z through the box: the distance of
    // its far side, 6 away, over the range in four bytes. (The face bases
    // do not mirror as the other views do, so casters show their back
    // faces here.)
    const int size = map->GetWidth();
    unsigned char bytes[4] = {};
    gGL->ReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    const float distance =
        bytes[0] / 255.0f + bytes[1] / (255.0f * 255.0f) + bytes[2] / (255.0f * 255.0f * 255.0f);
    EXPECT_NEAR(distance, 0.6f, 0.01f);
    // Past the box, the ground's far edge: 13 away, beyond the range.
    gGL->ReadPixels(size / 2, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    EXPECT_GT(bytes[0], 250);
    Release(map);

    // Small ranges bring the near plane in; the box is 0.3 away.
    Light& near = AddLight(kLightPoint, Vector3f(0, 1, 1.3f), Quaternionf::identity);
    near.SetRange(0.5f);
    map = Render(near, Ground());
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(Global("_ShadowProjectionParams").y, 0.005f);
    Release(map);
}
