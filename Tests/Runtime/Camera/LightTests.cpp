// Lights, the light manager's per-object choice and the light shader values,
// with the graphics device on the batch-mode context for the device's
// built-in vectors and fixed-function lights.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/GrowableBuffer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightHaloFlare.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightShaderParameters.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Cookies and light lookups: textures of some size, 2D or (with the class
// ID of cube maps) cubes.
#define LIGHT_TEST_TEXTURE(ClassName, ID, Dimension)                                                         \
    class ClassName : public Texture                                                                         \
    {                                                                                                        \
        MIVRA_DECLARE_OBJECT_CLASS(ClassName, Texture, ID)                                                   \
        ClassName(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode) {}           \
        int GetDimension() const override { return Dimension; }                                              \
        bool ExtractImage(ImageReference*, int) const override { return false; }                             \
        int GetDataWidth() const override { return width; }                                                  \
        int GetDataHeight() const override { return height; }                                                \
        void ReloadToGfxDevice() override {}                                                                 \
        int width = 64;                                                                                      \
        int height = 64;                                                                                     \
    };
// The size is plain data with a default of 64 by 64, so a test can change width or height directly
// to reach a size check. There are no pixels behind it: ExtractImage reports failure and
// ReloadToGfxDevice does nothing.
LIGHT_TEST_TEXTURE(TestTexture2D, 190, kTexDim2D)
LIGHT_TEST_TEXTURE(TestCubemap, 89, kTexDimCube)
#undef LIGHT_TEST_TEXTURE

class TestFlare : public NamedObject
{
    // A named object is enough to stand for a flare here, since RecordingFlares stores the pointer
    // it is given and does not look inside.
    MIVRA_DECLARE_OBJECT_CLASS(TestFlare, NamedObject, 121)
    TestFlare(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

// The same three classes are also listed in the StartObjectModel call of SetUpTestSuite, which
// runs before a test creates one. A new test class belongs in both places.
MIVRA_IMPLEMENT_OBJECT_CLASS(TestTexture2D, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(TestCubemap, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(TestFlare, kConcreteClass)

struct HaloCall
{
    // The arguments of one UpdateHalo call, kept by value. RecordingHalos fills them by position,
    // so reordering these fields means reordering the braces in its push_back too.
    int handle;
    Vector3f position;
    ColorRGBA32 color;
    float size;
    std::uint32_t layerMask;
};

// Stands in for the halo renderer. It hands out handles and logs updates and removals in call
// order, which lets a test check both what a light sent and that it sent nothing.
class RecordingHalos : public LightHaloManager
{
public:
    // The counter is raised before it is returned, so the first handle is 1 and 0 stays free to
    // mean "no halo". A refused call leaves the counter alone, so the next accepted one gets the
    // next number in line.
    int AddHalo() override { return refuse ? 0 : ++lastHandle; }
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                    std::uint32_t layerMask) override
    {
        updates.push_back({handle, position, color, size, layerMask});
    }
    void RemoveHalo(int handle) override { removed.push_back(handle); }

    // Set by a test to play a manager that has no entry to give.
    bool refuse = false;
    int lastHandle = 0;
    std::vector<HaloCall> updates;
    std::vector<int> removed;
};

// Unlike RecordingHalos, this keeps a count and the latest update instead of a list, which is
// enough to tell that a repeated SetFlare sent nothing.
class RecordingFlares : public LightFlareManager
{
public:
    int AddFlare() override { return ++lastHandle; }
    void UpdateFlare(int handle, Object* flare, const Vector3f&, bool directional, float brightness,
                     const ColorRGBAf& color, std::uint32_t layerBit, std::uint32_t ignoreMask) override
    {
        ++updates;
        // Filled by position in the order of the Call fields. The position argument is unnamed and
        // is not recorded, so no test can check where a flare was placed.
        last = {handle, flare, directional, brightness, color, layerBit, ignoreMask};
    }
    void RemoveFlare(int handle) override { removed.push_back(handle); }

    struct Call
    {
        int handle;
        // A borrowed pointer: the test that made the flare keeps it alive through Make.
        Object* flare;
        bool directional;
        float brightness;
        ColorRGBAf color;
        std::uint32_t layerBit, ignoreMask;
    };
    int lastHandle = 0;
    int updates = 0;
    Call last{};
    std::vector<int> removed;
};

// An object of the scene as the light queries see it: a renderer in a layer
// with world and local bounds.
struct TestObject
{
    // The box is given as a centre and half sizes, so the default extent of 0.5 makes a unit cube
    // around the centre.
    explicit TestObject(const Vector3f& center, const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f),
                        int layer = 0)
        : renderer(AABB(center, extent), layer)
    {
        SceneNode& node = renderer.GetSceneNode();
        node.worldAABB = AABB(center, extent);
        // The local box sits at the origin and the matrix moves it by the centre, so local bounds
        // times matrix gives the world box set above. A test that changes one of them has to
        // change the other.
        visible.worldMatrix.SetTranslate(center);
        visible.localAABB = AABB(Vector3f::zero, extent);
        visible.sceneNode = &node;
        // The links run both ways. The light queries are handed just the scene node, and this
        // pointer is how the matrix and the local bounds can be found from it.
        node.visibleNode = &visible;
    }
    // A copy would carry a node still pointing at the visible node of the original, so copying is
    // ruled out.
    TestObject(const TestObject&) = delete;
    // Members die in reverse order, so the visible node goes before the renderer. Clearing the
    // link first keeps the renderer's destructor from seeing a node that points at a dead object.
    ~TestObject() { renderer.GetSceneNode().visibleNode = nullptr; }
    const SceneNode& Node() { return renderer.GetSceneNode(); }

    StubRenderer renderer;
    VisibleNode visible;
};

// The fixture shares one object model and one graphics device across the suite, while settings,
// recorders and lights are new for each test. Device state such as enabled lights and shader
// keywords therefore carries over, and tests that depend on it put it into a known state
// themselves.
class LightTest : public ::testing::Test
{
protected:
    // The order matters: classes are registered before objects are made, the global property sheet
    // exists before shader values are written, and the offscreen context is requested before the
    // device that uses it is created.
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, Light, RenderSettings, Texture2D, TestTexture2D, TestCubemap,
                         TestFlare>();
        ShaderLang::InitializeGlobalPropertySheet();
        SetUseOffscreenMasterContext(true);
        // Holds back what the device prints while it starts. Finish ends the capture, so output of
        // the tests themselves shows again.
        ConsoleCapture quiet;
        ASSERT_TRUE(InitializeGfxDevice());
        quiet.Finish();
    }
    static void TearDownTestSuite() { DestroyGfxDevice(); }

    void SetUp() override
    {
        // Kept out of m_Objects on purpose. The settings own the light manager that lights
        // register with, so they have to outlive the lights and are destroyed by hand at the end
        // of TearDown.
        settings = NewObject<RenderSettings>();
        ASSERT_TRUE(SetManagerInSlot(kRenderSettingsSlot, settings));
        // Set before a test makes its first light, because a light derives its textures from this
        // lookup. Being made with Make, it is destroyed along with the other test objects.
        attenuation = Make<TestTexture2D>();
        attenuation->width = 1024;
        attenuation->height = 1;
        SetLightAttenuationTexture(attenuation);
        SetLightHaloManager(&halos);
        SetLightFlareManager(&flares);
    }
    // Lights go first, while the halo and flare recorders and the settings are still registered,
    // so that a light leaving the scene can still release its entries. Textures and flares follow,
    // once no light is left to refer to them.
    void TearDown() override
    {
        // Destroying the game object takes its Transform and Light along, so lights need no entry
        // of their own in a list.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectLocked(gameObject);
        for (Object* object : m_Objects)
            DestroyObjectLocked(object);
        SetLightHaloManager(nullptr);
        SetLightFlareManager(nullptr);
        SetLightAttenuationTexture(nullptr);
        // The slot is emptied before the object goes, so it does not point at destroyed settings
        // between tests.
        SetManagerInSlot(kRenderSettingsSlot, nullptr);
        DestroyObjectLocked(settings);
    }

    // Creates an object and notes it for TearDown. The test gets a plain pointer and must not
    // destroy the object itself, or it would be destroyed twice.
    template <class T> T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    // An active light in the scene, at a position.
    Light& MakeLight(int type, const Vector3f& position = Vector3f::zero, float intensity = 1.0f)
    {
        // The component names are looked up as strings, and both are needed: the light takes its
        // place from the Transform. The game object owns the light, so the returned reference is
        // good until TearDown or until the object is destroyed.
        GameObject* gameObject = CreateGameObjectWithComponents("Light", {"Transform", "Light"});
        m_GameObjects.push_back(gameObject);
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        light.SetIntensity(intensity);
        return light;
    }
    Transform& TransformOf(Light& light) { return *light.GetGameObject()->QueryComponent<Transform>(); }
    // The manager lives inside the current settings object, so the reference must not be kept
    // beyond the test.
    LightManager& Manager() { return settings->GetLightManager(); }

    RenderSettings* settings = nullptr;
    TestTexture2D* attenuation = nullptr;
    // Held by value in the fixture. Since GoogleTest builds a new fixture for each test, handles
    // start again at 1 and the logs start empty.
    RecordingHalos halos;
    RecordingFlares flares;

private:
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

// Compares element by element with an absolute tolerance of 1e-5. That suits the small numbers
// used here; matrices with entries in the thousands would need a looser bound.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.Get(r, c) - b.Get(r, c)) > 1e-5f)
                return false;
    return true;
}

// Returns a pointer to four floats, not a copy. Read the values before the next set-up call, which
// may change them.
const float* BuiltinVector(int builtin)
{
    return GetGfxDevice().GetBuiltinVectors()[builtin];
}

// Goes through the global property sheet by name, the way a shader finds the value, so a misspelt
// property in the code under test shows up here.
Vector4f GlobalVector(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return ShaderLang::GetGlobalProperties()->GetVector(property);
}

// The keywords are bits of one global mask. The keyword's index is the bit's position, so the mask
// is shifted down by it and the lowest bit is tested.
bool KeywordOn(const char* name)
{
    return (gShaderKeywords >> GetShaderKeywordIndex(name)) & 1;
}
} // namespace

// MakeLight passes the type and an intensity of 1 itself, so those two checks cover its setters.
// The remaining values are what a light has before it is touched.
TEST_F(LightTest, ANewLightIsAWhitePointLightWithTheAttenuationLookup)
{
    Light& light = MakeLight(kLightPoint);
    EXPECT_EQ(light.GetType(), kLightPoint);
    EXPECT_EQ(light.GetColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(light.GetIntensity(), 1.0f);
    EXPECT_EQ(light.GetRange(), 10.0f);
    EXPECT_EQ(light.GetSpotAngle(), 30.0f);
    EXPECT_EQ(light.GetCookieSize(), 10.0f);
    EXPECT_EQ(light.GetShadows(), 0);
    EXPECT_EQ(light.GetShadowSettings().m_Bias, 0.05f);
    EXPECT_EQ(light.GetShadowSettings().m_Strength, 1.0f);
    EXPECT_EQ(light.GetCullingMask(), 0xFFFFFFFFu);
    // Lightmapping only takes effect for a light that was lightmapped.
    EXPECT_EQ(light.GetLightmappingMode(), kLightmappingRealtimeOnly);
    EXPECT_EQ(light.GetKeyword(), kLightKeywordPoint);
    // Without a cookie the attenuation lookup takes the first texture slot and the second stays 0.
    // With a cookie the lookup moves to the second slot, as the table in the derived textures test
    // shows.
    EXPECT_EQ(light.GetTextureInstanceID(), attenuation->GetInstanceID());
    EXPECT_EQ(light.GetTextureBInstanceID(), 0);
    // Half of the default 30 degrees is 15, and 1 / tan(15°) is about 3.732. The light keeps this
    // derived number, so it has to be right without SetSpotAngle having been called.
    EXPECT_NEAR(light.GetCotanHalfSpotAngle(), 1.0f / std::tan(15.0f * kPI / 180.0f), 1e-4);
    EXPECT_EQ(Manager().GetLights().size(), 1u);
}

// Intensity is held to 0 to 8 and the spot angle to 1 to 179, while range has a lower bound of 0.
// NaN falls to the lower bound in each of the three setters, so it does not spread into the
// lighting.
TEST_F(LightTest, SettersRepairOutOfRangeValues)
{
    Light& light = MakeLight(kLightSpot);
    const struct
    {
        // Pointers to member functions let one loop drive three setter and getter pairs. The rows
        // share one light, so each row starts from what the row before it stored.
        void (Light::*set)(float);
        float (Light::*get)() const;
        float value, stored;
    } cases[] = {
        {&Light::SetIntensity, &Light::GetIntensity, 12.0f, 8.0f},
        {&Light::SetIntensity, &Light::GetIntensity, -1.0f, 0.0f},
        {&Light::SetIntensity, &Light::GetIntensity, NAN, 0.0f},
        {&Light::SetRange, &Light::GetRange, -5.0f, 0.0f},
        {&Light::SetRange, &Light::GetRange, NAN, 0.0f},
        {&Light::SetSpotAngle, &Light::GetSpotAngle, 200.0f, 179.0f},
        {&Light::SetSpotAngle, &Light::GetSpotAngle, 0.0f, 1.0f},
        {&Light::SetSpotAngle, &Light::GetSpotAngle, NAN, 1.0f},
    };
    for (const auto& c : cases)
    {
        // The count rises by one per call even when the stored value stays the same. For example,
        // intensity -1 stores 0 and the NaN after it stores 0 again, yet both are counted.
        const int changes = light.GetChangeCount();
        (light.*c.set)(c.value);
        EXPECT_EQ((light.*c.get)(), c.stored) << c.value;
        EXPECT_EQ(light.GetChangeCount(), changes + 1);
    }
}

// A cookie has to suit the type: point lights take cube maps, spot and directional lights take
// flat textures. One that does not suit is passed over, and the light falls back to what it would
// use without a cookie.
TEST_F(LightTest, DerivedTexturesModeAndKeywordFollowTypeAndCookie)
{
    // Installed before the first spot light is made, since a spot light without a usable cookie of
    // its own takes the scene's.
    Texture2D* sceneCookie = Make<Texture2D>();
    settings->m_SpotCookie = sceneCookie;
    TestTexture2D* flat = Make<TestTexture2D>();
    TestCubemap* cube = Make<TestCubemap>();
    const int att = attenuation->GetInstanceID();
    // Directional lights do not fade with distance, so no row of theirs uses the attenuation
    // lookup. A point light keeps its texture mode with or without a cookie and changes just the
    // keyword; a spot light changes neither, because it has a cookie in every case.
    const struct
    {
        const char* what;
        int type;
        Texture* cookie;
        int texture0, textureB0, mode, keyword;
    } cases[] = {
        {"directional with cookie", kLightDirectional, flat, flat->GetInstanceID(), 0,
         kLightTextureDirectionalCookie, kLightKeywordDirectionalCookie},
        {"directional", kLightDirectional, nullptr, 0, 0, kLightTextureDirectional, kLightKeywordDirectional},
        {"point with cube map", kLightPoint, cube, cube->GetInstanceID(), att, kLightTexturePoint,
         kLightKeywordPointCookie},
        {"point loses a 2D cookie", kLightPoint, flat, att, 0, kLightTexturePoint, kLightKeywordPoint},
        {"spot with cookie", kLightSpot, flat, flat->GetInstanceID(), att, kLightTextureSpot,
         kLightKeywordSpot},
        {"spot loses a cube map for the scene's cookie", kLightSpot, cube, sceneCookie->GetInstanceID(), att,
         kLightTextureSpot, kLightKeywordSpot},
        {"spot", kLightSpot, nullptr, sceneCookie->GetInstanceID(), att, kLightTextureSpot,
         kLightKeywordSpot},
    };
    for (const auto& c : cases)
    {
        // A new light per row, so no derived value can be left over from the row before.
        Light& light = MakeLight(c.type);
        light.SetCookie(c.cookie);
        EXPECT_EQ(light.GetTextureInstanceID(), c.texture0) << c.what;
        EXPECT_EQ(light.GetTextureBInstanceID(), c.textureB0) << c.what;
        EXPECT_EQ(light.GetTextureMode(), c.mode) << c.what;
        EXPECT_EQ(light.GetKeyword(), c.keyword) << c.what;
    }

    // The light textures reach the global sheet, a cube map and a 2D texture
    // one after the other under the same names.
    Light& cubeLight = MakeLight(kLightPoint);
    cubeLight.SetCookie(cube);
    Light& spotLight = MakeLight(kLightSpot);
    {
        // Guards against a complaint when a texture of another dimension is assigned to a name
        // that held a cube map a moment earlier.
        LogCapture quiet;
        cubeLight.SetLightTextureParams(1.0f);
        spotLight.SetLightTextureParams(1.0f);
        EXPECT_EQ(quiet.Entries().size(), 0u);
    }
    // If the two textures shared an ID, the checks below could not tell a swapped pair of slots
    // from a correct one.
    ASSERT_NE(sceneCookie->GetTextureID(), attenuation->GetTextureID());
    FastPropertyName texture0, textureB0;
    texture0.Init("_LightTexture0");
    textureB0.Init("_LightTextureB0");
    // The spot light was sent last, so its scene cookie and the attenuation lookup must have
    // replaced the cube light's textures.
    EXPECT_EQ(ShaderLang::GetGlobalProperties()->GetTexEnv(texture0)->GetAssignedTextureID(),
              sceneCookie->GetTextureID());
    EXPECT_EQ(ShaderLang::GetGlobalProperties()->GetTexEnv(textureB0)->GetAssignedTextureID(),
              attenuation->GetTextureID());

    // A spot cookie must be square.
    flat->width = 32;
    // The cookie is now 32 by 64. The size is checked when the cookie is set, so this light
    // refuses the same texture the earlier rows accepted.
    Light& spot = MakeLight(kLightSpot);
    LogCapture log;
    spot.SetCookie(flat);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Spotlight cookies must be square (width and height must be equal)");
    // The message carries the light's ID rather than the texture's, so whoever reads the log is
    // led to the light to be changed.
    EXPECT_EQ(log.Entries()[0].instanceID, spot.GetInstanceID());
    EXPECT_EQ(spot.GetCookie(), nullptr);
    // A refused cookie still leaves a complete light: the textures are derived as if no cookie had
    // been given.
    EXPECT_EQ(spot.GetTextureInstanceID(), sceneCookie->GetInstanceID());
}

// The light stands at (1, 2, 3) without rotation, so it looks along +Z and light space is world
// space moved by (-1, -2, -3).
TEST_F(LightTest, LightMatricesByTextureMode)
{
    Light& light = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    light.SetRange(4);
    const Matrix4x4f& w = light.GetWorldToLightMatrix();
    // A point 2 in front of the light.
    const Vector3f ahead(1, 2, 5);
    Matrix4x4f m;
    light.CalculateLightMatrix(kLightTexturePoint, w, m);
    // Point lights look their falloff up by distance over range. With a range of 4 the scale is
    // 0.25, and it has to be applied after the move into light space; the other order would scale
    // the world position first.
    EXPECT_TRUE(SameMatrix(m,
                           [&]
                           {
                               Matrix4x4f s;
                               s.SetScale(Vector3f(0.25f, 0.25f, 0.25f));
                               return s * w;
                           }()));
    light.CalculateLightMatrix(kLightTextureSpot, w, m);
    // w' = z x 2 / cotangent, the rest scaled by 1 / range.
    const float p[4] = {ahead.x, ahead.y, ahead.z, 1};
    // Multiplied out by hand because the test needs the fourth component, which the
    // three-component result of MultiplyPoint3 does not give.
    float out[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r] += m.Get(r, c) * p[c];
    // The point is 2 in front of the light, and 2 / 4 = 0.5.
    EXPECT_NEAR(out[2], 0.5f, 1e-5);
    // With the default cotangent of 3.732 this is 0.5 x 2 / 3.732, about 0.268. On the edge of the
    // cone at that depth x is 2 / 3.732 / 4, about 0.134, so after the divide by w it lands at
    // 0.5, the border of a cookie centred on 0.
    EXPECT_NEAR(out[3], 0.5f * 2.0f / light.GetCotanHalfSpotAngle(), 1e-5);

    Matrix4x4f untouched;
    // An odd translation serves as a marker: writing an identity or a zero matrix would show as
    // well as writing a light matrix.
    untouched.SetTranslate(Vector3f(7, 8, 9));
    const Matrix4x4f before = untouched;
    light.CalculateLightMatrix(kLightTextureDirectional, w, untouched);
    EXPECT_TRUE(SameMatrix(untouched, before));
    light.CalculateLightMatrix(kLightTextureDirectionalCookie, w, m);
    // The light's own position maps to 0.5 in x, the middle of the cookie, so a directional
    // light's place matters once it has a cookie.
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(1, 2, 3)).x, 0.5f, 1e-5);
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(1, 2, 3)).z, 0.0f, 1e-5);
}

// The argument is squared distance over squared range. The curve is 1 / (1 + 25x) up to 0.64, then
// the same value faded linearly to 0 at 1. At 0.82, halfway through the fade, that is 1 / 21.5 x
// 0.5, about 0.023.
TEST_F(LightTest, FalloffCurve)
{
    const struct
    {
        float x, expected;
    } cases[] = {
        {0.0f, 1.0f},
        {0.6399f, 1.0f / (1.0f + 25.0f * 0.6399f)},
        {0.82f, (1.0f / 21.5f) * 0.5f},
        {1.0f, 0.0f},
        {1.0001f, 0.0f},
        {5.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ComputeLightFalloff(c.x), c.expected, 1e-4) << c.x;
    // No step where the fade starts, and none after it.
    EXPECT_NEAR(ComputeLightFalloff(0.64f), ComputeLightFalloff(0.6401f), 1e-3);
    // Neighbouring samples must not rise. The last steps may reach past 1, where the curve is 0,
    // so the end of the fade is covered as well.
    for (float x = 0.64f; x < 1.0f; x += 0.01f)
        EXPECT_GE(ComputeLightFalloff(x), ComputeLightFalloff(x + 0.01f));
    Light& light = MakeLight(kLightPoint);
    light.SetRange(5);
    // GetAttenuation takes the squared distance. With a range of 5 that is 1 / 25 = 0.04, and 1 /
    // (1 + 25 x 0.04) = 0.5. Passing a plain distance of 1 would look the same, so other tests use
    // distances whose square differs.
    EXPECT_NEAR(light.GetAttenuation(1.0f), 0.5f, 1e-6);
}

// Follows one light through its whole life with both managers: entry taken, updated, refused,
// taken again and released. The steps build on each other, so the handles and counts below depend
// on their order.
TEST_F(LightTest, HaloAndFlareEntriesFollowTheLight)
{
    settings->SetHaloStrength(1.0f);
    Light& light = MakeLight(kLightPoint, Vector3f(1, 2, 3), 2.0f);
    light.GetGameObject()->SetLayer(4);
    light.SetDrawHalo(true);
    light.SetColor(ColorRGBAf(1, 0.5f, 0, 0.5f));
    // An ASSERT and not an EXPECT, because back() on an empty vector is undefined.
    ASSERT_FALSE(halos.updates.empty());
    // A reference into the recorder's vector. The strength change further down adds an entry and
    // may move the storage, so this must not be read after it.
    const HaloCall& halo = halos.updates.back();
    EXPECT_EQ(halo.handle, 1);
    // Half of 255 plus 0.5 gives 128. The light's intensity of 2 is not part of the halo colour:
    // with it, green would reach 255.
    EXPECT_EQ(halo.color, ColorRGBA32(255, 128, 0, 128));
    // Range times strength, 10 x 1. Halving the strength below therefore gives 5.
    EXPECT_EQ(halo.size, 10.0f);
    EXPECT_EQ(halo.layerMask, 1u << 4);
    EXPECT_EQ(halo.position, Vector3f(1, 2, 3));
    // The strength reaches every light.
    settings->SetHaloStrength(0.5f);
    EXPECT_EQ(halos.updates.back().size, 5.0f);
    light.SetDrawHalo(false);
    // The entry is certain to be gone after this explicit update, so the check does not depend on
    // whether SetDrawHalo releases it already.
    light.UpdateHalo();
    EXPECT_EQ(halos.removed, std::vector<int>{1});
    EXPECT_EQ(light.GetHaloHandle(), 0);
    // Without a handle nothing is updated; the next call tries again.
    halos.refuse = true;
    light.SetDrawHalo(true);
    // Counted after SetDrawHalo, so the comparison covers just the explicit update that follows
    // while the manager refuses.
    const std::size_t updates = halos.updates.size();
    light.UpdateHalo();
    EXPECT_EQ(halos.updates.size(), updates);
    halos.refuse = false;
    light.UpdateHalo();
    EXPECT_EQ(halos.updates.size(), updates + 1);

    TestFlare* flare = Make<TestFlare>();
    // Set before the flare, so the light has no flare to update yet and the single update below
    // comes from SetFlare.
    light.SetIntensity(0.7f);
    light.SetFlare(flare);
    ASSERT_EQ(flares.updates, 1);
    EXPECT_EQ(flares.last.flare, flare);
    EXPECT_FALSE(flares.last.directional);
    EXPECT_EQ(flares.last.layerBit, 1u << 4);
    EXPECT_EQ(flares.last.ignoreMask, 6u);
    // Each channel must be a whole number of 255ths, which shows that the colour is rounded to
    // bytes before it is handed on as floats.
    for (float channel : {flares.last.color.r, flares.last.color.g, flares.last.color.b, flares.last.color.a})
        EXPECT_FLOAT_EQ(channel * 255.0f, std::round(channel * 255.0f));
    // 0.7 x 0.5 x 255 + 0.5, truncated.
    EXPECT_FLOAT_EQ(flares.last.color.g * 255.0f, 89.0f);
    // The same flare again changes nothing.
    const int changes = light.GetChangeCount();
    light.SetFlare(flare);
    // Neither an update nor a change count, so assigning the same flare each frame costs no
    // resend.
    EXPECT_EQ(flares.updates, 1);
    EXPECT_EQ(light.GetChangeCount(), changes);
    // Leaving the scene drops both entries.
    light.SetEnabled(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_EQ(light.GetFlareHandle(), 0);
    // The flare was the first entry of its own manager, so its handle is 1 although the halo has
    // gone through two handles by now.
    EXPECT_EQ(flares.removed, std::vector<int>{1});
    EXPECT_TRUE(Manager().GetLights().empty());
}

// One keyword of the group is on at a time: turning POINT on takes SPOT off. Starting with the
// spot light and then a point light makes sure there is at least one real change, whatever keyword
// an earlier test left.
TEST_F(LightTest, KeywordSwitchTouchesTheSetOnlyOnAChange)
{
    Light& spot = MakeLight(kLightSpot);
    Light& point = MakeLight(kLightPoint);
    Light& otherPoint = MakeLight(kLightPoint);
    spot.SetLightKeyword();
    EXPECT_TRUE(KeywordOn("SPOT"));
    point.SetLightKeyword();
    EXPECT_FALSE(KeywordOn("SPOT"));
    EXPECT_TRUE(KeywordOn("POINT"));
    // The set is left alone for the same keyword: a bit set behind its back stays.
    gShaderKeywords |= 1u << GetShaderKeywordIndex("SPOT");
    // A different light with the same keyword. If the set were rewritten here, the planted SPOT
    // bit would be cleared and the check below would fail.
    otherPoint.SetLightKeyword();
    EXPECT_TRUE(KeywordOn("SPOT"));
    // The mask is global and the light code does not know about this bit, so the test removes it
    // before the next one runs.
    gShaderKeywords &= ~(1u << GetShaderKeywordIndex("SPOT"));
}

// The device remembers what it last sent to each GL light. The test writes to GL directly, past
// that memory, and then sees whether a bind overwrites the value or leaves it.
TEST_F(LightTest, AnUnchangedLightIsNotSentToTheSameDeviceLightAgain)
{
    GfxDevice& device = GetGfxDevice();
    // Other tests share the device, so the lights are switched off first. That also makes the
    // device send the light again, as the later steps show.
    device.DisableLights(0);
    Light& light = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    light.SetColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    light.SetupFixedFunctionLight(2);
    GLfloat diffuse[4] = {};
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    // Changed behind the device's back: a second bind only enables it.
    const GLfloat marker[4] = {0.125f, 0, 0, 1};
    // 0.125 is exact in binary and is not a value this light produces, so finding it again proves
    // nothing was sent.
    glLightfv(GL_LIGHT2, GL_DIFFUSE, marker);
    light.SetupFixedFunctionLight(2);
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.125f);
    // A change of the light, or a device light switched off, sends it again.
    light.SetIntensity(0.5f);
    // Red is colour 0.5 times intensity 0.5, so 0.25 replaces the marker. The resend hangs on the
    // light's change count or the like, not on what GL holds.
    light.SetupFixedFunctionLight(2);
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.25f);
    device.DisableLights(0);
    // Planted after the switch-off. The light itself has not changed since, so only the
    // switched-off device light can cause the value to be sent again.
    glLightfv(GL_LIGHT2, GL_DIFFUSE, marker);
    light.SetupFixedFunctionLight(2);
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.25f);
    device.DisableLights(0);

    // A script's list binds its lights from index 0, skipping null entries,
    // with the scene's ambient at half strength.
    settings->SetAmbientLight(ColorRGBAf(0.5f, 0.25f, 1, 1));
    Light* const scriptLights[] = {nullptr, &light};
    // The null entry takes no index: the real light, second in the list, must end up in GL_LIGHT0
    // and leave GL_LIGHT1 off.
    SetupScriptVertexLights(scriptLights);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    GLfloat ambient[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Green of the scene's ambient is 0.25, and half of it is 0.125.
    EXPECT_FLOAT_EQ(ambient[1], 0.125f);
    DisableVertexLights();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));

    GfxVertexLight record;
    light.SetType(7);
    LogCapture log;
    // Type 7 matches no light type. The call logs once but still fills the record's range, here
    // the default of 10, so a caller does not read an unset value from that field.
    light.CalculateFixedFunctionLight(record);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Unsupported light type");
    EXPECT_EQ(record.range, 10.0f);
}

namespace
{
// Directional lights keep to the scene's order: the one with the smaller
// instance ID comes first.
Light* FirstInSetOrder(Light* a, Light* b)
{
    return a->GetInstanceID() < b->GetInstanceID() ? a : b;
}

// Runs the forward choice and returns the block at the start of output. The reference points into
// that buffer, so the next call with the same output makes it stale. The flags are in a different
// order here than in the manager's call, which takes vertexOnly before the limit.
const ForwardLightsBlock& FindForward(const LightManager& manager, TestObject& object, GrowableBuffer& output,
                                      GrowableBuffer& scratch, int pixelLightLimit, bool lightmapped = false,
                                      bool noPixelLights = false, bool vertexOnly = false,
                                      const ColorRGBAf& ambient = ColorRGBAf(0, 0, 0, 0))
{
    output.ShrinkTo(0);
    manager.FindForwardLightsForObject(object.Node(), lightmapped, vertexOnly, pixelLightLimit, noPixelLights,
                                       ambient, output, scratch);
    // Scratch is borrowed for the length of the call: whatever the manager appends there has to be
    // taken off again, since callers may keep their own data below it.
    EXPECT_EQ(scratch.GetSize(), 0u);
    return *output.At<ForwardLightsBlock>(0);
}

// Copies the pointers out, pixel lights first and vertex lights after them. A light drawn both
// ways appears twice.
std::vector<Light*> LightsOf(const ForwardLightsBlock& block)
{
    return std::vector<Light*>(block.GetLights(), block.GetLights() + block.GetLightCount());
}

// The expected fade of the last light of a group: near 1 when it is far above the first light left
// out, 0 when it equals that one, so a swap of the two does not pop. The 0.001 keeps the divisor
// above 0 for equal lights. With 0.8, 0.5 and 0.3077 the result is about 0.39.
float F(float above, float at, float below)
{
    return std::clamp((at - below) / (above - below + 0.001f), 0.0f, 1.0f);
}
} // namespace

// GL places a light by the view current when it is sent: a second camera's
// view, or the object being drawn, must not move it.
TEST_F(LightTest, ALightIsSentAgainForEachViewAndPlacedByTheViewAlone)
{
    // GL multiplies a light's position by the model-view matrix current at the time of the call.
    // The device therefore has to have the view alone loaded while it sends the light, and the
    // object's matrix back afterwards.
    GfxDevice& device = GetGfxDevice();
    device.DisableLights(0);
    Light& light = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    const auto eyePosition = [&](const Vector3f& viewOffset)
    {
        Matrix4x4f view;
        view.SetTranslate(viewOffset);
        device.SetViewMatrix(view);
        Matrix4x4f world;
        // A world matrix that has nothing to do with the light. If it leaked into the position,
        // the result would be off by (10, 20, 30).
        device.SetWorldMatrix(world.SetTranslate(Vector3f(10, 20, 30)));
        light.SetupFixedFunctionLight(0);
        GLfloat position[4] = {};
        // GL returns the position as it stored it, in eye space, so this reads the effect of the
        // view directly.
        glGetLightfv(GL_LIGHT0, GL_POSITION, position);
        return Vector3f(position[0], position[1], position[2]);
    };
    EXPECT_EQ(eyePosition(Vector3f(0, 0, -5)), Vector3f(1, 0, -5));
    // The light has not changed since the first call, just the view. Skipping it as unchanged
    // would leave the old (1, 0, -5) in place.
    EXPECT_EQ(eyePosition(Vector3f(0, 2, 0)), Vector3f(1, 2, 0));
    // The object's matrix is current again for its draw.
    GLfloat modelView[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // Elements 12 to 14 of GL's column-major array hold the translation. The object's y of 20 plus
    // the view's 2 gives 22, so both matrices must be back in.
    EXPECT_EQ(modelView[12], 10.0f);
    EXPECT_EQ(modelView[13], 22.0f);
    device.DisableLights(0);
}

// Walks one manager through a tie, a change of intensity, shadows, render mode and disabling. Some
// steps ask for the main light without calling FindMainLight, so these changes have to renew the
// choice by themselves.
TEST_F(LightTest, TheMainLightIsTheBrightestDirectionalLightFirstInSetOrder)
{
    Light& dim = MakeLight(kLightDirectional, Vector3f::zero, 0.5f);
    Light& a = MakeLight(kLightDirectional, Vector3f::zero, 0.9f);
    Light& b = MakeLight(kLightDirectional, Vector3f::zero, 0.9f);
    Manager().FindMainLight();
    // Which of the two equal lights has the smaller instance ID is not fixed by the order of
    // creation, so the test works it out and names them afterwards.
    Light* first = FirstInSetOrder(&a, &b);
    Light* second = first == &a ? &b : &a;
    EXPECT_EQ(Manager().GetMainLight(), first);
    first->SetIntensity(0.2f);
    EXPECT_EQ(Manager().GetMainLight(), second);
    // Shadows count sixteen times.
    dim.SetShadows(1);
    EXPECT_EQ(Manager().GetMainLight(), &dim);
    // White at intensity 0.5 weighs 0.5, and with shadows 0.5 x 16 = 8, well above the 0.9 of its
    // rival.
    EXPECT_NEAR(Manager().GetMainLightBrightness(), 8.0f, 1e-5);
    // A light that is not important never is the main light.
    dim.SetRenderMode(kLightRenderNotImportant);
    Manager().FindMainLight();
    EXPECT_EQ(Manager().GetMainLight(), second);
    second->SetEnabled(false);
    // At 0.2 this light is dimmer than the 0.5 of dim, so it wins here because dim is still marked
    // as not important.
    EXPECT_EQ(Manager().GetMainLight(), first);
    // Point lights never are.
    MakeLight(kLightPoint, Vector3f::zero, 8.0f);
    EXPECT_EQ(Manager().GetMainLight(), first);
}

namespace
{
// Lightmapping takes effect only for a light loaded as lightmapped: the
// light written out and read back with that flag and the mode set.
void LoadAsLightmapped(Light& light, int lightmapping)
{
    // There is no setter for the flag, so it is patched in the serialized bytes. Two streams that
    // differ in the halo flag alone are compared, and the first differing byte gives the flag's
    // place without a hard-coded offset. The ASSERTs leave this helper but do not stop the calling
    // test.
    std::vector<UInt8> plain, halo;
    light.SetDrawHalo(false);
    ASSERT_TRUE(WriteToMemoryBuffer(plain, 0, [&](auto& write) { light.DoStreamWriteTransfer(write); }));
    light.SetDrawHalo(true);
    ASSERT_TRUE(WriteToMemoryBuffer(halo, 0, [&](auto& write) { light.DoStreamWriteTransfer(write); }));
    // Equal lengths make the byte-by-byte search valid, with no field moved between the two
    // streams.
    ASSERT_EQ(plain.size(), halo.size());
    std::size_t drawHalo = 0;
    while (drawHalo < plain.size() && plain[drawHalo] == halo[drawHalo])
        ++drawHalo;
    // Fails if the streams do not differ at all, and also makes sure the byte after the halo flag
    // exists before it is written.
    ASSERT_LT(drawHalo + 1, plain.size());
    // The lightmapped flag follows the halo flag; the mode is the last field.
    plain[drawHalo + 1] = 1;
    const SInt32 mode = lightmapping;
    std::memcpy(&plain[plain.size() - 4], &mode, 4);
    // Read back into the same light. The plain stream was written with the halo off, so the light
    // ends up with its halo off too.
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(
        plain, 0, [&](auto& read) { light.DoStreamReadTransfer(read); }));
    // Without the lightmapped flag the getter would report the real-time mode whatever was stored,
    // so this proves that both patches landed.
    ASSERT_EQ(light.GetLightmappingMode(), lightmapping);
}
} // namespace

TEST_F(LightTest, LightmappedLightsLeaveRunTimeLighting)
{
    // Eighty times brighter than the automatic light, so if the mode were ignored this one would
    // win the choice below.
    Light& baked = MakeLight(kLightDirectional, Vector3f::zero, 8.0f);
    LoadAsLightmapped(baked, kLightmappingBakedOnly);
    Light& automatic = MakeLight(kLightDirectional, Vector3f::zero, 0.1f);
    LoadAsLightmapped(automatic, kLightmappingAuto);
    Manager().FindMainLight();
    // A baked-only light is never the main light nor a candidate.
    EXPECT_EQ(Manager().GetMainLight(), &automatic);
    TestObject object(Vector3f::zero);
    GrowableBuffer output, scratch;
    Manager().FindVertexLightsForObject(object.Node(), false, output, scratch);
    const VertexLightsBlock& plain = *output.At<VertexLightsBlock>(0);
    ASSERT_EQ(plain.lightCount, 1);
    EXPECT_EQ(plain.GetLights()[0], &automatic);
    // An automatic one does not light lightmapped objects.
    output.ShrinkTo(0);
    // The block is read at offset 0, so the buffer has to be emptied before each search. A search
    // that finds no light still writes a block, with a count of 0.
    Manager().FindVertexLightsForObject(object.Node(), true, output, scratch);
    EXPECT_EQ(output.At<VertexLightsBlock>(0)->lightCount, 0);
}

// Seven lights are offered and three remain. One is out of range at 20 against a range of 10, one
// masks out layer 3, and one is a spot light turned away from the object.
TEST_F(LightTest, CandidatesReachTheObjectAndItsLayer)
{
    TestObject object(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), 3);
    Light& near = MakeLight(kLightPoint, Vector3f(2, 0, 0));
    Light& far = MakeLight(kLightPoint, Vector3f(20, 0, 0));
    Light& masked = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    masked.SetCullingMask(~(1u << 3));
    Light& spotAway = MakeLight(kLightSpot, Vector3f(0, 0, -3));
    // Half a turn about Y points the spot light along -Z, away from the object. Its twin below
    // stands in the same place without the turn, so direction alone separates them.
    TransformOf(spotAway).SetWorldRotation(QuaternionFromEuler(Vector3f(0, kPI, 0)));
    Light& spotAt = MakeLight(kLightSpot, Vector3f(0, 0, -3));
    Light& directional = MakeLight(kLightDirectional);
    directional.SetShadows(1);

    GrowableBuffer scratch;
    // Sixteen bytes already in the buffer stand for another user's data. The candidates must be
    // appended after them, which is why they are read at offset 16.
    scratch.Append(16);
    const int count =
        Manager().CollectLightsForObject(object.Node().worldAABB, object.visible.localAABB,
                                         object.visible.worldMatrix, 1.0f, 1u << 3, scratch, false);
    ASSERT_EQ(count, 3);
    const LightCandidate* candidates = scratch.At<LightCandidate>(16);
    // The directional light with shadows first, then by attenuation.
    EXPECT_EQ(candidates[0].light, &directional);
    EXPECT_FLOAT_EQ(candidates[0].importance, 16.0f);
    EXPECT_EQ(candidates[1].light, &near);
    // The squared distance from the light to the object's centre is 4, which with a range of 10
    // gives 0.5. The spot light at squared distance 9 gets about 0.31 and so comes after it.
    EXPECT_FLOAT_EQ(candidates[1].importance, near.GetAttenuation(4.0f));
    EXPECT_EQ(candidates[2].light, &spotAt);

    // The script's list: lights of a type reaching a layer, in the set's order.
    std::vector<Light*> points;
    // The layer is given as an index here and as a bit above. No object is involved, so the
    // out-of-range light is listed, while the masked one is left out.
    Manager().GetLightsOfType(kLightPoint, 3, points);
    // far comes first although near was made earlier, so the list is not in order of creation.
    EXPECT_EQ(points, (std::vector<Light*>{&far, &near}));
}

// The lights stand at distances 1 to 5 from the object with a range of 10, so their importances
// fall steadily: about 0.8, 0.5, 0.31, 0.2 and 0.14.
TEST_F(LightTest, ForwardBlockOfFivePointLightsWithTwoPixelLights)
{
    TestObject object(Vector3f::zero);
    std::vector<Light*> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(&MakeLight(kLightPoint, Vector3f(1.0f + i, 0, 0)));
    GrowableBuffer output, scratch;
    const ForwardLightsBlock& block = FindForward(Manager(), object, output, scratch, 2);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 2);
    // The fading second pixel light is drawn per vertex too.
    EXPECT_EQ(block.vertexLightCount, 4);
    // The first two entries are the pixel lights, the other four the vertex lights. The second
    // light is in both groups because what it loses per pixel is made up per vertex.
    EXPECT_EQ(LightsOf(block),
              (std::vector<Light*>{lights[0], lights[1], lights[1], lights[2], lights[3], lights[4]}));
    const auto imp = [&](int i) { return lights[i]->GetAttenuation(float((1 + i) * (1 + i))); };
    EXPECT_NEAR(block.pixelLightFade, F(imp(0), imp(1), imp(2)), 1e-5);
    // Exactly four lights want a vertex slot, so none is left out that the last one would have to
    // fade towards.
    EXPECT_EQ(block.vertexLightFade, 1.0f);
    // With a black ambient and no light left over, nothing goes to SH.
    for (int k = 1; k < 9; ++k)
        EXPECT_EQ(block.sh[k][0], 0.0f);

    // A lightmapped object drops what is neither main nor pixel light.
    const ForwardLightsBlock& lightmapped = FindForward(Manager(), object, output, scratch, 2, true);
    // The second light is no longer repeated, since the vertex part is dropped. The earlier block
    // shares this buffer and can no longer be read.
    EXPECT_EQ(LightsOf(lightmapped), (std::vector<Light*>{lights[0], lights[1]}));
    // The third light is dropped from the list but still sets the fade, so the choice is made
    // before the list is cut.
    EXPECT_NEAR(lightmapped.pixelLightFade, F(imp(0), imp(1), imp(2)), 1e-5);
}

// By distance alone the order would be bright at 1, plain at 2, important at 4. The modes turn it
// round, which is why the brightest light ends up last.
TEST_F(LightTest, RenderModesBiasThePixelLights)
{
    TestObject object(Vector3f::zero);
    Light& important = MakeLight(kLightPoint, Vector3f(4, 0, 0));
    important.SetRenderMode(kLightRenderImportant);
    Light& bright = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    bright.SetRenderMode(kLightRenderNotImportant);
    Light& plain = MakeLight(kLightPoint, Vector3f(2, 0, 0));
    GrowableBuffer output, scratch;
    // The important light takes a pixel slot even beyond the limit; the
    // not-important one never does. Importances 1000 apart keep the fades at 1.
    const ForwardLightsBlock& none = FindForward(Manager(), object, output, scratch, 0);
    EXPECT_EQ(none.pixelLightCount, 1);
    EXPECT_EQ(LightsOf(none), (std::vector<Light*>{&important, &plain, &bright}));
    EXPECT_EQ(none.pixelLightFade, 1.0f);
    const ForwardLightsBlock& two = FindForward(Manager(), object, output, scratch, 2);
    // The same list as with a limit of 0, but the second entry has moved from the vertex group to
    // the pixel group. The counts tell the two results apart, not the order.
    EXPECT_EQ(LightsOf(two), (std::vector<Light*>{&important, &plain, &bright}));
    EXPECT_EQ(two.pixelLightCount, 2);
    EXPECT_EQ(two.pixelLightFade, 1.0f);
    // Without pixel lights: four vertex lights, the rest in SH.
    for (int i = 0; i < 3; ++i)
        MakeLight(kLightPoint, Vector3f(0, 5.0f + i, 0));
    const ForwardLightsBlock& vertex = FindForward(Manager(), object, output, scratch, 4, false, true);
    // Even the important light gives up its pixel slot when pixel lights are ruled out, whatever
    // the limit says. Six lights are in reach now, so two of them are left for SH.
    EXPECT_EQ(vertex.pixelLightCount, 0);
    EXPECT_EQ(vertex.vertexLightCount, 4);
    EXPECT_GT(vertex.sh[0][0], 0.0f);
}

// A forward pass has one place for a directional light. The others are not put in the vertex list
// but are added to the SH coefficients along with the ambient.
TEST_F(LightTest, DirectionalLightsBecomeTheMainLightOrGoToSH)
{
    TestObject object(Vector3f::zero);
    Light& main = MakeLight(kLightDirectional, Vector3f::zero, 1.0f);
    Light& other = MakeLight(kLightDirectional, Vector3f::zero, 0.5f);
    GrowableBuffer output, scratch;
    const ColorRGBAf ambient(0.2f, 0.4f, 0.6f, 1);
    const ForwardLightsBlock& block =
        FindForward(Manager(), object, output, scratch, 0, false, false, false, ambient);
    EXPECT_EQ(block.mainLight, &main);
    // The main light has its own field and is not counted in the list.
    EXPECT_EQ(block.GetLightCount(), 0);
    // The light shines along its +Z, so SH sees it from -Z.
    EXPECT_NEAR(block.sh[2][0], 0.48860252f * -1.0f * 0.5f * 2 * 2.956793f, 1e-4);
    // The ambient's factor 3.5449078 is the inverse of the 0.2820948 used when the constant term
    // is evaluated, so ambient alone comes back unchanged. For green this is 0.4 x 3.5449 +
    // 0.8341, about 2.252.
    EXPECT_NEAR(block.sh[0][1], 0.4f * 3.5449078f + 0.2820948f * 0.5f * 2 * 2.956793f, 1e-4);
    // A main light with a cookie is not taken; the first cookieless one is.
    TestTexture2D* cookie = Make<TestTexture2D>();
    main.SetCookie(cookie);
    EXPECT_EQ(FindForward(Manager(), object, output, scratch, 0).mainLight, &other);
    (void)other;

    // The vertex-only path lists up to the device's lights and no SH.
    const ForwardLightsBlock& vertexOnly =
        FindForward(Manager(), object, output, scratch, 0, false, false, true, ambient);
    // Both directional lights become plain entries here, so there is no main light to set apart.
    // The ambient is passed in but does not reach the coefficients on this path.
    EXPECT_EQ(vertexOnly.vertexLightCount, 2);
    EXPECT_EQ(vertexOnly.mainLight, nullptr);
    EXPECT_EQ(vertexOnly.sh[0][0], 0.0f);
}

TEST_F(LightTest, PointLightsInSH)
{
    GrowableBuffer output, scratch;
    Light& light = MakeLight(kLightPoint, Vector3f::zero);
    // At the object's centre the direction is zero: only the constant terms
    // of bands 0 and 2 get light.
    TestObject small(Vector3f::zero, Vector3f(0.1f, 0.1f, 0.1f));
    // AddLightToSH adds to what is there, so the array has to start at zero.
    float sh[9][3] = {};
    AddLightToSH(small.Node(), light, sh, 1.0f);
    // The light sits at the object's centre, yet the squared distance used is 0.03, the squared
    // length of the box extent (3 x 0.1 x 0.1).
    const float c = light.GetAttenuation(0.03f) * 2 * 2.956793f;
    EXPECT_NEAR(sh[0][0], 0.2820948f * c, 1e-5);
    EXPECT_NEAR(sh[6][0], 0.9461747f * -0.33333334f * c, 1e-5);
    // These terms depend on the direction, and a zero direction must give exact zeros, not NaN
    // from normalizing a zero vector.
    for (int k : {1, 2, 3, 4, 5, 7, 8})
        EXPECT_EQ(sh[k][0], 0.0f) << k;
    // An object larger than the range is lit as if the light had its size.
    light.SetRange(1);
    TestObject big(Vector3f::zero, Vector3f(2, 2, 2));
    float bigSH[9][3] = {};
    AddLightToSH(big.Node(), light, bigSH, 1.0f);
    EXPECT_NEAR(bigSH[0][0], 0.2820948f * (1.0f / 12.0f) * light.GetAttenuation(12.0f) * 2 * 2.956793f, 1e-6);
}

// Ten lights stand within a distance of 2 and a range of 10, so reach leaves none out and the cap
// alone decides the count.
TEST_F(LightTest, VertexLightListIsCappedByTheDevice)
{
    TestObject object(Vector3f::zero);
    for (int i = 0; i < 10; ++i)
        MakeLight(kLightPoint, Vector3f(1.0f + i * 0.1f, 0, 0));
    GrowableBuffer output, scratch;
    Manager().FindVertexLightsForObject(object.Node(), false, output, scratch);
    EXPECT_EQ(output.At<VertexLightsBlock>(0)->lightCount, std::min(gGraphicsCaps.maxLights, 8));
    EXPECT_EQ(scratch.GetSize(), 0u);
}

// Every coefficient distinct, so a value landing in another channel's or
// band's place shows.
TEST_F(LightTest, SHCoefficientsBecomeTheSevenShaderVectors)
{
    // The values run from 1 to about 10.6 in steps of 0.37, coefficient by coefficient and channel
    // by channel within it.
    float sh[9][3];
    for (int k = 0; k < 9; ++k)
        for (int c = 0; c < 3; ++c)
            sh[k][c] = 1.0f + static_cast<float>(k * 3 + c) * 0.37f;
    ConvertSHToShaderParams(sh);
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        // Vectors 0 to 2 hold the linear and constant terms of red, green and blue, vectors 3 to 5
        // four quadratic terms. Coefficient 6 appears in both: 0.2365 is three times 0.0788, the
        // two halves of a 3z² - 1 term split between a z² lane and the constant.
        const float expectedA[4] = {-0.32573497f * sh[3][c], -0.32573497f * sh[1][c], 0.32573497f * sh[2][c],
                                    0.28209478f * sh[0][c] - 0.078847893f * sh[6][c]};
        const float expectedB[4] = {0.27313709f * sh[4][c], -0.27313709f * sh[5][c], 0.23654369f * sh[6][c],
                                    -0.27313709f * sh[7][c]};
        for (int i = 0; i < 4; ++i)
        {
            // Compared exactly, so the constants and the order of the arithmetic have to match the
            // conversion to the last bit.
            EXPECT_EQ(BuiltinVector(kBuiltinVectorSHAr + c)[i], expectedA[i]) << "lane " << i;
            EXPECT_EQ(BuiltinVector(kBuiltinVectorSHAr + 3 + c)[i], expectedB[i]) << "lane " << i;
        }
    }
    // The last coefficient needs one number per channel, so the three channels share a single
    // vector with 1 in the unused lane.
    const float* last = BuiltinVector(kBuiltinVectorSHAr + 6);
    EXPECT_EQ(last[0], 0.13656855f * sh[8][0]);
    EXPECT_EQ(last[1], 0.13656855f * sh[8][1]);
    EXPECT_EQ(last[2], 0.13656855f * sh[8][2]);
    EXPECT_EQ(last[3], 1.0f);
}

TEST_F(LightTest, SHAndVertexLightShaderValues)
{
    GrowableBuffer output, scratch;
    TestObject object(Vector3f::zero);
    const ColorRGBAf ambient(0.25f, 0.5f, 0.75f, 1);
    // A buffer of its own, because this block is used again at the end of the test, after output
    // has been refilled several times.
    GrowableBuffer ambientOutput;
    const ForwardLightsBlock& ambientOnly =
        FindForward(Manager(), object, ambientOutput, scratch, 4, false, false, false, ambient);
    SetupForwardVertexLightParams(ambientOnly);
    for (int c = 0; c < 3; ++c)
    {
        const float* a = BuiltinVector(kBuiltinVectorSHAr + c);
        const float* b = BuiltinVector(kBuiltinVectorSHAr + 3 + c);
        // Steps through r, g and b as if they were an array. With no lights about, the constant
        // lane has to give back the ambient colour itself.
        EXPECT_NEAR(a[3], (&ambient.r)[c], 1e-6);
        EXPECT_EQ(a[0] + a[1] + a[2] + b[0] + b[1] + b[2] + b[3], 0.0f);
    }
    EXPECT_EQ(BuiltinVector(kBuiltinVectorSHAr + 6)[3], 1.0f);
    EXPECT_FALSE(KeywordOn("VERTEXLIGHT_ON"));
    // No main light: the base pass gets no light colour.
    EXPECT_EQ(BuiltinVector(kBuiltinVectorLightColor0)[0], 0.0f);

    // Two vertex lights: the other slots are black and unattenuated.
    Light& a = MakeLight(kLightPoint, Vector3f(1, 2, 3), 0.5f);
    Light& b = MakeLight(kLightPoint, Vector3f(2, 3, 4), 0.25f);
    a.SetRange(5);
    // With pixel lights ruled out, both lights go to the vertex list. The checks below expect
    // light a in the first lane and light b in the second.
    const ForwardLightsBlock& two = FindForward(Manager(), object, output, scratch, 0, false, true);
    ASSERT_EQ(two.vertexLightCount, 2);
    SetupForwardVertexLightParams(two);
    EXPECT_TRUE(KeywordOn("VERTEXLIGHT_ON"));
    const Vector4f atten = GlobalVector("mivra_4LightAtten0");
    // The factor is 25 / range², the same 25 as in the falloff curve: 25 / 25 = 1 for a with its
    // range of 5, and 25 / 100 = 0.25 for b with the default 10.
    EXPECT_FLOAT_EQ(atten.x, 1.0f);
    EXPECT_FLOAT_EQ(atten.y, 0.25f);
    EXPECT_EQ(atten.z, 1.0f);
    EXPECT_EQ(atten.w, 1.0f);
    // Positions are stored by axis, one vector for the x of four lights, one for y and one for z.
    // So the first lane of X is a's 1, the second of Z is b's 4, and the third lane of Y belongs
    // to an empty slot.
    EXPECT_EQ(GlobalVector("mivra_4LightPosX0").x, 1.0f);
    EXPECT_EQ(GlobalVector("mivra_4LightPosZ0").y, 4.0f);
    EXPECT_EQ(GlobalVector("mivra_4LightPosY0").z, 0.0f);
    // Vertex light colours carry a factor of 2: intensity 0.5 gives 1, and 0.25 gives 0.5.
    EXPECT_FLOAT_EQ(GlobalVector("mivra_LightColor0").x, 1.0f);
    EXPECT_FLOAT_EQ(GlobalVector("mivra_LightColor1").x, 0.5f);
    EXPECT_EQ(GlobalVector("mivra_LightColor2").x, 0.0f);
    EXPECT_EQ(GlobalVector("mivra_LightColor3").w, 0.0f);
    (void)b;

    // A faded pixel light drawn per vertex too: 2 x intensity x (1 - f) there, f per pixel.
    ForwardLightsBlock& faded = *output.At<ForwardLightsBlock>(0);
    // The fades are written straight into the block in the buffer, which gives numbers that are
    // easy to check without having to place lights for them.
    faded.pixelLightFade = 0.25f;
    faded.vertexLightFade = 0.5f;
    SetupForwardVertexLightParams(faded);
    // The first vertex light takes what the pixel pass leaves, 2 x 0.5 x (1 - 0.25) = 0.75. The
    // last one takes the vertex fade as it is, 2 x 0.25 x 0.5 = 0.25.
    EXPECT_FLOAT_EQ(GlobalVector("mivra_LightColor0").x, 0.75f);
    EXPECT_FLOAT_EQ(GlobalVector("mivra_LightColor1").x, 0.25f);
    SetupForwardPixelLight(a, 0.25f);
    // The pixel pass has no factor of 2: 0.5 x 0.25 = 0.125.
    EXPECT_FLOAT_EQ(BuiltinVector(kBuiltinVectorLightColor0)[0], 0.125f);
    // A w of 1 marks a position. The directional light of the next test has 0 there, which marks a
    // direction.
    EXPECT_EQ(BuiltinVector(kBuiltinVectorWorldSpaceLightPos0)[3], 1.0f);
    // A single vertex light gets the pixel light fade only.
    b.SetEnabled(false);
    // The result is picked up from the buffer instead, since the returned reference is const and
    // the fades have to be changed. The blocks read from this buffer before are stale from here
    // on.
    FindForward(Manager(), object, output, scratch, 0, false, true);
    ForwardLightsBlock& single = *output.At<ForwardLightsBlock>(0);
    ASSERT_EQ(single.vertexLightCount, 1);
    single.pixelLightFade = 0.25f;
    single.vertexLightFade = 0.5f;
    SetupForwardVertexLightParams(single);
    // The only light is first and last at once. Applying both fades would give 0.375 instead of
    // 0.75.
    EXPECT_FLOAT_EQ(GlobalVector("mivra_LightColor0").x, 0.75f);

    // No vertex lights: the keyword goes and the vectors stay.
    SetupForwardVertexLightParams(ambientOnly);
    EXPECT_FALSE(KeywordOn("VERTEXLIGHT_ON"));
    EXPECT_FLOAT_EQ(GlobalVector("mivra_LightColor0").x, 0.75f);
}

// Covers a main light without a cookie, then the values a shadow receiver reads. The numbers are
// chosen so that a swapped width and height, split or matrix shows.
TEST_F(LightTest, MainLightAndShadowReceiverValues)
{
    Light& main = MakeLight(kLightDirectional, Vector3f::zero, 0.5f);
    TransformOf(main).SetWorldRotation(QuaternionFromEuler(Vector3f(0, kPI / 2, 0)));
    GrowableBuffer output, scratch;
    TestObject object(Vector3f::zero);
    // A reference to the live matrix in the global sheet. The translation written next is a marker
    // that shows whether the set-up writes to it.
    Matrix4x4f& slot = *ShaderLang::GetGlobalProperties()->GetDirectMatrixSlot(ShaderLang::kLightMatrixSlot);
    slot.SetTranslate(Vector3f(1, 2, 3));
    const Matrix4x4f before = slot;
    SetupForwardVertexLightParams(FindForward(Manager(), object, output, scratch, 0));
    const float* position = BuiltinVector(kBuiltinVectorWorldSpaceLightPos0);
    // The light shines along +X; the vector points back at it.
    EXPECT_NEAR(position[0], -1.0f, 1e-5);
    EXPECT_EQ(position[3], 0.0f);
    EXPECT_FLOAT_EQ(BuiltinVector(kBuiltinVectorLightColor0)[1], 0.5f);
    EXPECT_TRUE(KeywordOn("DIRECTIONAL"));
    // No cookie: the light matrix is left as it was.
    EXPECT_TRUE(SameMatrix(slot, before));

    main.SetShadowStrength(0.75f);
    TestTexture2D* shadowMap = Make<TestTexture2D>();
    // Width and height differ so that the two halves of the offset cannot be mixed up unnoticed.
    shadowMap->width = 1024;
    shadowMap->height = 512;
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
        matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
    // Five distances bound four splits: split i runs from splits[i] to splits[i + 1]. The near
    // vector thus starts at 1 and the far vector ends at 5.
    const float splits[5] = {1, 2, 3, 4, 5};
    SetupShadowReceiverParams(main, *shadowMap, matrices, splits, 50.0f);
    const Vector4f offset = GlobalVector("_ShadowOffsets1");
    // Half a texel on each axis: 0.5 / 1024 and 0.5 / 512. The offsets put the samples around the
    // texel's centre, so x changes sign between the two vectors.
    EXPECT_FLOAT_EQ(offset.x, 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(offset.y, -1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(GlobalVector("_ShadowOffsets2").x, -1.0f / 2048.0f);
    FastPropertyName world2Shadow3;
    world2Shadow3.Init("_World2Shadow3");
    // Matrix i moves x by i, so the entry at row 0, column 3 tells which of the four arrived under
    // this name.
    EXPECT_EQ(ShaderLang::GetGlobalProperties()->GetMatrix(world2Shadow3)->Get(0, 3), 3.0f);
    const float* shadowData = BuiltinVector(kBuiltinVectorLightShadowData);
    // What is stored is the light left in full shadow, 1 - 0.75, and not the strength.
    EXPECT_FLOAT_EQ(shadowData[0], 0.25f);
    EXPECT_FLOAT_EQ(shadowData[1], 1.0f / 50.0f);
    // A view distance of 40 (80 %) fades to 0, 50 to 1.
    EXPECT_NEAR(40.0f * shadowData[2] + shadowData[3], 0.0f, 1e-5);
    // The two conditions fix the line: a scale of 0.1 and an offset of -4, so 45 would give 0.5.
    EXPECT_NEAR(50.0f * shadowData[2] + shadowData[3], 1.0f, 1e-5);
    EXPECT_EQ(BuiltinVector(kBuiltinVectorLightSplitsNear)[0], 1.0f);
    EXPECT_EQ(BuiltinVector(kBuiltinVectorLightSplitsFar)[3], 5.0f);
}

// Fixes names, types, order and version of the stored fields. Existing data is read against this
// layout, so a failure here means a change of format that needs a new version and a way to read
// the old one.
TEST_F(LightTest, TheSerializedLayout)
{
    Light& light = MakeLight(kLightPoint);
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &light, sizeof(Light));
    light.DoTypeTreeTransfer(transfer);
    // The order of the rows is part of the check. A new field goes in at the place where the light
    // transfers it.
    const struct
    {
        const char* name;
        const char* type;
        bool settingFlag;
    } fields[] = {
        {"m_Enabled", "UInt8", false},
        {"m_Type", "int", true},
        {"m_Color", "ColorRGBA", true},
        {"m_Intensity", "float", false},
        {"m_Range", "float", true},
        {"m_SpotAngle", "float", true},
        {"m_CookieSize", "float", false},
        {"m_Shadows", "ShadowSettings", false},
        {"m_Cookie", "PPtr<Texture>", false},
        {"m_DrawHalo", "bool", true},
        {"m_ActuallyLightmapped", "bool", false},
        {"m_Flare", "PPtr<Flare>", false},
        {"m_RenderMode", "int", false},
        {"m_CullingMask", "BitField", false},
        {"m_Lightmapping", "int", false},
    };
    std::vector<const TypeTree*> children;
    // The link to the game object is left out, as the table lists the fields from m_Enabled on.
    // The pointers lead into the tree, which must not change while they are in use.
    for (const TypeTree& child : tree.m_Children)
        if (child.m_Name != "m_GameObject")
            children.push_back(&child);
    // Stops the test when the counts differ, so the loop cannot run past the end of the table.
    ASSERT_EQ(children.size(), std::size(fields));
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        EXPECT_EQ(children[i]->m_Name, fields[i].name);
        EXPECT_EQ(children[i]->m_Type, fields[i].type) << fields[i].name;
        // The flag is not compared for the first field, so its false in the table is a
        // placeholder.
        if (i > 0)
        {
            EXPECT_EQ((children[i]->m_MetaFlag & 0x800) != 0, fields[i].settingFlag) << fields[i].name;
        }
    }
    EXPECT_EQ(tree.m_Version, 3);
    EXPECT_EQ(tree.m_Type, "Light");
    const char* const shadowFields[] = {"m_Type", "m_Resolution", "m_Strength", "m_Projection", "m_Bias"};
    const char* const shadowTypes[] = {"int", "int", "float", "int", "float"};
    // Row 7 of the table above is m_Shadows. A field added before it moves this index.
    const TypeTree& shadows = *children[7];
    ASSERT_EQ(shadows.m_Children.size(), 5u);
    std::size_t index = 0;
    for (const TypeTree& child : shadows.m_Children)
    {
        EXPECT_EQ(child.m_Name, shadowFields[index]);
        EXPECT_EQ(child.m_Type, shadowTypes[index]);
        ++index;
    }
}

// Builds a version 2 light out of a current one: the cookie size is cut from the bytes and from
// the type tree, and the version is lowered. Bytes and tree have to be changed together, since the
// reader walks the data by the tree.
TEST_F(LightTest, OldLightsTakeTheirCookieSizeFromTheSpotAngle)
{
    Light& light = MakeLight(kLightSpot);
    // An angle that is neither the default nor another field's value, so its bytes can be searched
    // for.
    light.SetSpotAngle(40);
    TypeTree tree;
    TypeTreeTransfer treeTransfer(tree, 0, &light, sizeof(Light));
    light.DoTypeTreeTransfer(treeTransfer);
    ASSERT_EQ(tree.m_Version, 3);
    std::vector<UInt8> first;
    ASSERT_TRUE(
        WriteToMemoryBuffer(first, 0, [&](auto& transfer) { light.DoStreamWriteTransfer(transfer); }));
    // The cookie size follows the spot angle.
    std::size_t offset = 0;
    // Tries every byte position, not just aligned ones, and stops at the first match. An offset of
    // 0 can mean "not found" because a match gives at least 4.
    for (std::size_t i = 0; i + 4 <= first.size() && offset == 0; ++i)
    {
        float value;
        // Copied out because the position may not be aligned for a float.
        std::memcpy(&value, &first[i], 4);
        if (value == 40.0f)
            offset = i + 4;
    }
    ASSERT_NE(offset, 0u);
    float stored;
    std::memcpy(&stored, &first[offset], 4);
    // The default cookie size of 10 right behind the angle confirms that the search hit the real
    // field before its four bytes are removed.
    ASSERT_EQ(stored, 10.0f);
    first.erase(first.begin() + std::ptrdiff_t(offset), first.begin() + std::ptrdiff_t(offset) + 4);
    tree.m_Version = 2;
    bool removed = false;
    for (auto child = tree.m_Children.begin(); child != tree.m_Children.end(); ++child)
    {
        // Erasing invalidates the iterator, so the loop is left at once.
        if (child->m_Name == "m_CookieSize")
        {
            tree.m_Children.erase(child);
            removed = true;
            break;
        }
    }
    ASSERT_TRUE(removed);

    // A fresh light has an angle of 30 and a cookie size of 10, so the 40 and 80 below cannot be
    // leftovers.
    Light& read = MakeLight(kLightSpot);
    const SInt64 size = SInt64(first.size());
    // The cache is set up over the vector's own memory, so the vector must stay unchanged until
    // the read is done.
    MemoryCacherRead cache(first.data(), size);
    SafeBinaryRead reader;
    reader.Init(&tree, 0, size, 0);
    reader.GetCursor().InitRead(cache, 0, size);
    read.DoSafeBinaryRead(reader);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(read.GetSpotAngle(), 40.0f);
    // Twice the stored angle, 2 x 40. A reader that ignored the version would leave the default of
    // 10.
    EXPECT_EQ(read.GetCookieSize(), 80.0f);
}

namespace
{
// Used for the viewport, the read-back and the mapping from pixels to the sphere, so these stay in
// step when it changes.
constexpr int kImageSize = 64;

// The front half of the unit sphere, facing the viewer, as triangles with
// their normals.
void DrawHemisphere(GfxDevice& device)
{
    // 32 rings by 64 segments make 4096 triangles. Lighting is computed at the corners, so a
    // coarser mesh would move further from the exact surface than the pixel test allows.
    constexpr int kRings = 32;
    constexpr int kSegments = 64;
    // Ring 0 is the pole facing the viewer, ring 32 the rim at 90 degrees. On a unit sphere the
    // position is also the normal, and it has to be set before the vertex, which takes the normal
    // current at that moment.
    const auto vertex = [&device](int ring, int segment)
    {
        const float theta = 0.5f * kPI * float(ring) / kRings;
        const float phi = 2.0f * kPI * float(segment) / kSegments;
        const Vector3f p(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        device.ImmediateNormal(p.x, p.y, p.z);
        device.ImmediateVertex(p.x, p.y, p.z);
    };
    device.ImmediateBegin(kPrimitiveTriangles);
    for (int ring = 0; ring < kRings; ++ring)
    {
        for (int segment = 0; segment < kSegments; ++segment)
        {
            // Two triangles per patch, both wound counter-clockwise as the viewer sees them. On
            // ring 0 the second one collapses to a line at the pole and draws nothing.
            vertex(ring, segment);
            vertex(ring + 1, segment);
            vertex(ring + 1, segment + 1);
            vertex(ring, segment);
            vertex(ring + 1, segment + 1);
            vertex(ring, segment + 1);
        }
    }
    device.ImmediateEnd();
}

// GL's diffuse lighting of a white material without ambient: each light's
// colour times its attenuation and the cosine of its angle to the normal.
float Diffuse(const Vector3f& normal, const Vector3f& towardsLight, float attenuation)
{
    // The normal must have unit length already; the direction to the light is normalized here. A
    // surface facing away gets 0 instead of a negative amount that would darken the other light.
    return attenuation * std::max(0.0f, Dot(normal, Normalize(towardsLight)));
}
} // namespace

// Takes the whole fixed-function path, from choosing the lights to the pixels, and compares it
// with the lighting formula. Red and blue lights keep the two contributions in separate channels,
// so each can be checked by itself.
TEST_F(LightTest, ASphereLitByARedPointLightAndABlueDirectionalLight)
{
    Light& red = MakeLight(kLightPoint, Vector3f(0.5f, 1.5f, 2.0f));
    red.SetColor(ColorRGBAf(1, 0, 0, 1));
    red.SetRange(6);
    Light& blue = MakeLight(kLightDirectional, Vector3f::zero, 0.8f);
    blue.SetColor(ColorRGBAf(0, 0, 1, 1));
    // Shining along (-1, 0, -1): lit from +X and the viewer's side.
    TransformOf(blue).SetWorldRotation(QuaternionFromEuler(Vector3f(0, 1.25f * kPI, 0)));

    TestObject sphere(Vector3f::zero, Vector3f(1, 1, 1));
    GrowableBuffer output, scratch;
    Manager().FindVertexLightsForObject(sphere.Node(), false, output, scratch);
    const VertexLightsBlock& list = *output.At<VertexLightsBlock>(0);
    ASSERT_EQ(list.lightCount, 2);

    GfxDevice& device = GetGfxDevice();
    device.SetViewport(0, 0, kImageSize, kImageSize);
    // Cleared to black, which is what the pixels outside the sphere are compared with.
    device.Clear(kClearColor | kClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    Matrix4x4f projection;
    // The unit sphere fills the image exactly, so a pixel's place gives x and y of the surface
    // point with no perspective to undo.
    projection.SetOrtho(-1, 1, -1, 1, -10, 10);
    device.SetProjectionMatrix(projection);
    const ColorRGBAf black(0, 0, 0, 1);
    device.SetFFLighting(true, false, kColorMatDisabled);
    // One of the material colours is white and the rest are black, which leaves the diffuse term
    // alone in the result.
    device.SetMaterial(black, ColorRGBAf(1, 1, 1, 1), black, black, 0.0f);
    device.SetAmbient(ColorRGBAf(0, 0, 0, 0));
    // Sent after the view matrix is set, because GL places a light by the view current at that
    // moment.
    SetupVertexLights(list.lightCount, list.GetLights());
    DrawHemisphere(device);
    // The device is shared by the suite, so lighting is switched off again for the tests that
    // follow.
    device.SetFFLighting(false, false, kColorMatDisabled);
    DisableVertexLights();

    std::vector<unsigned char> pixels(kImageSize * kImageSize * 4);
    ASSERT_TRUE(device.ReadScreenPixels(0, 0, kImageSize, kImageSize, pixels.data()));
    const Vector3f redPosition(0.5f, 1.5f, 2.0f);
    // The fixed-function falloff is 1 / (1 + q x d²) with q = 25 / range², here 25 / 36 or about
    // 0.69.
    const float quadratic = 25.0f / 36.0f;
    int compared = 0;
    for (int y = 0; y < kImageSize; ++y)
    {
        for (int x = 0; x < kImageSize; ++x)
        {
            // Pixel centres mapped to -1 to 1: pixel 0 gives 0.5 / 32 - 1, about -0.984. Row 0 is
            // the bottom of the image.
            const float nx = (x + 0.5f) / (kImageSize / 2) - 1.0f;
            const float ny = (y + 0.5f) / (kImageSize / 2) - 1.0f;
            const unsigned char* actual = &pixels[(std::size_t(y) * kImageSize + x) * 4];
            // The radius is squared, and the band from 0.8 to 1.05 is skipped. There the outline
            // cuts through pixels and the surface turns away steeply, so one pixel covers a wide
            // span of normals.
            if (nx * nx + ny * ny > 1.05f)
            {
                ASSERT_EQ(actual[0] + actual[1] + actual[2], 0) << x << ", " << y;
                continue;
            }
            if (nx * nx + ny * ny > 0.8f)
                continue;
            // The square root is safe from negative input, as the check above leaves at least 0.2
            // under it.
            const Vector3f point(nx, ny, std::sqrt(1.0f - nx * nx - ny * ny));
            const float d2 = SqrMagnitude(redPosition - point);
            const float r = Diffuse(point, redPosition - point, 1.0f / (1.0f + quadratic * d2));
            // At the middle of the sphere the normal is (0, 0, 1) and the cosine 0.7071, so blue
            // is 0.8 x 0.7071 x 255, about 144.
            const float b = 0.8f * Diffuse(point, Vector3f(1, 0, 1), 1.0f);
            // Per-vertex lighting, interpolated, against the exact surface:
            // the most it differs is where a light's cosine reaches 0.
            ASSERT_NEAR(actual[0], r * 255.0f, 6.0f) << x << ", " << y;
            ASSERT_NEAR(actual[1], 0.0f, 1.0f) << x << ", " << y;
            ASSERT_NEAR(actual[2], b * 255.0f, 6.0f) << x << ", " << y;
            ++compared;
        }
    }
    // The disc up to a squared radius of 0.8 covers about 2570 pixels. The bound makes sure the
    // loop has compared a real surface and has not skipped its way through.
    EXPECT_GT(compared, 2000);
}

// Loads a sun and a lamp from two built levels and expects the same values from both files.
TEST_F(LightTest, LightsLoadFromBuiltLevelsInEitherByteOrder)
{
    SetBaseDirectory(std::string(MIVRA_LIGHT_LEVELS_FOLDER) + "/Data");
    for (const char* path : {"level0", "level1"})
    {
        SCOPED_TRACE(path);
        LogCapture capture;
        // A new manager for each level, so nothing loaded from the first file can answer for the
        // second.
        auto persistent = std::make_unique<PathNamePersistentManager>(2);
        // 1 and 4 are the objects' IDs inside the level file. Following the PPtr loads the object,
        // and a failed load gives null, which is why both are checked before use.
        GameObject* sunObject = PPtr<GameObject>(persistent->PathAndLocalIDToInstanceID(path, 1));
        GameObject* lampObject = PPtr<GameObject>(persistent->PathAndLocalIDToInstanceID(path, 4));
        ASSERT_NE(sunObject, nullptr);
        ASSERT_NE(lampObject, nullptr);
        Light* sun = sunObject->QueryComponent<Light>();
        Light* lamp = lampObject->QueryComponent<Light>();
        ASSERT_NE(sun, nullptr);
        ASSERT_NE(lamp, nullptr);

        EXPECT_EQ(sun->GetType(), kLightDirectional);
        EXPECT_EQ(sun->GetColor(), ColorRGBAf(1, 0.5f, 0.25f, 1));
        EXPECT_EQ(sun->GetIntensity(), 0.75f);
        EXPECT_EQ(sun->GetShadows(), 2);
        EXPECT_EQ(sun->GetShadowSettings().m_Strength, 0.5f);
        EXPECT_EQ(sun->GetShadowSettings().m_Bias, 10.0f);
        EXPECT_EQ(sun->GetKeyword(), kLightKeywordDirectional);
        EXPECT_EQ(lamp->GetRange(), 7.0f);
        // 179 is the upper limit SetSpotAngle allows, so the lamp sits at the edge of the valid
        // range.
        EXPECT_EQ(lamp->GetSpotAngle(), 179.0f);
        EXPECT_EQ(lamp->GetRenderMode(), kLightRenderImportant);
        EXPECT_EQ(lamp->GetCullingMask(), 255u);
        EXPECT_EQ(lamp->GetWorldPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(lamp->GetTextureInstanceID(), attenuation->GetInstanceID());
        // Woken on active game objects: both registered, the sun the main light.
        EXPECT_EQ(Manager().GetLights().size(), 2u);
        EXPECT_EQ(Manager().GetMainLight(), sun);
        // The colour weighs 0.3 + 0.295 + 0.0275 = 0.6225, times the intensity 0.75 and 16 for
        // shadows, about 7.47. The comparison is exact, so the order of the factors matters.
        EXPECT_EQ(Manager().GetMainLightBrightness(), (0.3f + 0.59f * 0.5f + 0.11f * 0.25f) * 0.75f * 16.0f);

        // These objects did not come from MakeLight, so TearDown does not know them. They have to
        // go before the next level loads, or its count of two lights would be wrong.
        DestroyObjectLocked(sunObject);
        DestroyObjectLocked(lampObject);
        EXPECT_TRUE(Manager().GetLights().empty());
        EXPECT_EQ(Manager().GetMainLight(), nullptr);
    }
    SetBaseDirectory("");
}

// NaN compares false with everything, which breaks the ordering a sort relies on. One such light
// could then upset the places of the healthy ones, so it has to be given a definite rank.
TEST_F(LightTest, ALightWhoseImportanceIsNotANumberRanksLast)
{
    TestObject object(Vector3f::zero);
    Light& broken = MakeLight(kLightPoint, Vector3f(0.5f, 0, 0));
    // The nearest light of the scene. With a valid colour it would be a strong candidate, so its
    // last place comes from the NaN alone.
    broken.SetColor(ColorRGBAf(NAN, 1, 1, 1));
    Light& dim = MakeLight(kLightPoint, Vector3f(3, 0, 0), 0.1f);
    Light& bright = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    // A range of 0 at the object's centre (25 / 0 x 0) must not break the choice either.
    MakeLight(kLightPoint, Vector3f::zero).SetRange(0);
    GrowableBuffer output, scratch;
    const ForwardLightsBlock& block = FindForward(Manager(), object, output, scratch, 1);
    const std::vector<Light*> lights = LightsOf(block);
    // At least three, not exactly: a fading pixel light may be listed twice, and the light with a
    // range of 0 is free to be listed or not.
    ASSERT_GE(lights.size(), 3u);
    EXPECT_EQ(lights[0], &bright);
    EXPECT_EQ(lights[1], &dim);
    EXPECT_EQ(lights.back(), &broken);
}
