/*
 * Exercises the fog, ambient, halo, cookie and lightmap settings of a scene through their setters,
 * through serialization and through a level loaded from disk. Results are read back from the
 * settings objects, from the global property sheet and default fog mode, and in one test from the
 * state of the graphics device. One fixture starts just the object model and the global sheet,
 * while the other also brings up a device and texture uploads. The sheet and the fog mode are
 * reached through static functions and outlive a test, so a test should set the values it checks.
 * Objects are destroyed by hand at the end of a test.
 */
#include "External/shaderlang/Library/DefaultFogMode.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Both fixtures call this once for their suite, so a full run goes through it twice in one process
// and each of the three steps has to stand being repeated.
void StartSceneSettings()
{
    StartObjectModel<RenderSettings, LightmapSettings, Texture2D, Texture3D, Cubemap>();
    RenderSettings::InitializeClass();
    ShaderLang::InitializeGlobalPropertySheet();
}

// Yields 0 when the global sheet has no texture under the name, so a missing property shows up as
// a failed ID comparison and not as a null access.
int GlobalTextureID(const char* name)
{
    const ShaderLang::TexEnv* texEnv = ShaderLang::GetGlobalProperties()->GetTexEnv(MakePropertyName(name));
    return texEnv != nullptr ? texEnv->GetAssignedTextureID() : 0;
}

class SceneSettingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartSceneSettings(); }
};

// The graphics device with textures uploaded to it.
class SceneSettingsOnDevice : public GfxDeviceGL
{
protected:
    static void SetUpTestSuite()
    {
        // The static function here hides the one of the base class, so the base set-up runs only
        // because it is called explicitly.
        GfxDeviceGL::SetUpTestSuite();
        StartSceneSettings();
    }
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        // Follows the base set-up, and TearDown undoes the two steps in reverse, so texture
        // uploads are removed before the base fixture takes its device down.
        InstallGfxTextureDevice();
    }
    void TearDown() override
    {
        RemoveGfxTextureDevice();
        GfxDeviceGL::TearDown();
    }
};

TEST_F(SceneSettingsOnDevice, TheDeviceGetsHalfTheAmbientNoLightsAfterALoadAndTheHaloOrItsFallback)
{
    RenderSettings::InitializeClassGraphics();
    ASSERT_NE(GetWhiteTexture(), nullptr);
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->SetAmbientLight(ColorRGBAf(1, 0.5f, 0, 1));
    // Pushes the halved colour to the device. All four components are halved, alpha included: (1,
    // 0.5, 0, 1) arrives as (0.5, 0.25, 0, 0.5).
    settings->SetupAmbient();
    const float* ambient = device->GetStateGL().ambient.data();
    EXPECT_EQ(std::vector<float>(ambient, ambient + 4), (std::vector<float>{0.5f, 0.25f, 0, 0.5f}));

    Texture2D* halo = NewObject<Texture2D>();
    settings->m_HaloTexture = halo;
    // Both lights are switched on by hand first, so the zeros read after OnAfterLoad show that the
    // load turned them off and not that they were never on.
    device->EnableLight(0);
    device->EnableLight(1);
    settings->OnAfterLoad(0);
    EXPECT_EQ(GlobalTextureID("_HaloFalloff"), halo->GetTextureID());
    EXPECT_EQ(device->GetStateGL().lights[0].enabled, 0);
    EXPECT_EQ(device->GetStateGL().lights[1].enabled, 0);

    // The settings still refer to the halo texture after it is destroyed. ApplyHaloTexture has to
    // notice that the reference no longer leads to an object and put the built-in radial falloff
    // under the same property name.
    DestroyObjectNoLock(halo);
    settings->ApplyHaloTexture();
    ASSERT_NE(GetBuiltinRadialFalloffTexture(), nullptr);
    EXPECT_EQ(GlobalTextureID("_HaloFalloff"), GetBuiltinRadialFalloffTexture()->GetTextureID());
    DestroyObjectNoLock(settings);

    // The built-in ones go while their device is still there.
    std::vector<Object*> textures;
    Object::FindLoadedObjectsOfClass(Texture::kClassID, &textures);
    for (Object* texture : textures)
        DestroyObjectNoLock(texture);
}

TEST_F(SceneSettingsTest, DefaultsAndConsistencyLimits)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    EXPECT_EQ(settings->GetAmbientLight(), ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(settings->GetFogColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(settings->GetHaloStrength(), 0.5f);
    EXPECT_EQ(settings->GetFlareStrength(), 1.0f);
    EXPECT_FALSE(settings->GetFog());
    EXPECT_EQ(settings->GetFogMode(), 0);
    EXPECT_EQ(settings->GetFogStart(), 0.0f);
    EXPECT_EQ(settings->GetFogEnd(), 1000.0f);

    // The setter stores the value unchecked, so a density of 2 is readable until CheckConsistency
    // limits it to 1.
    settings->SetFogDensity(2);
    EXPECT_EQ(settings->GetFogDensity(), 2.0f);
    // Both strengths get the same value to show that the limits differ: the halo comes back as 1,
    // while the flare keeps its 3.
    settings->SetHaloStrength(3);
    settings->SetFlareStrength(3);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetFogDensity(), 1.0f);
    EXPECT_EQ(settings->GetHaloStrength(), 1.0f);
    EXPECT_EQ(settings->GetFlareStrength(), 3.0f);
    settings->SetFogDensity(-0.5f);
    // NaN compares false with any limit, so a clamp built from plain comparisons can let it
    // through. The test asks only that the result is a number, without fixing which one. The
    // density gets the same check on its own below.
    settings->SetHaloStrength(NAN);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetFogDensity(), 0.0f);
    EXPECT_FALSE(std::isnan(settings->GetHaloStrength()));
    settings->SetFogDensity(NAN);
    settings->CheckConsistency();
    EXPECT_FALSE(std::isnan(settings->GetFogDensity()));
    EXPECT_TRUE(settings->IsDirty());

    // The halving is also available without a device, and gives the same numbers that SetupAmbient
    // hands over in the device test.
    settings->SetAmbientLight(ColorRGBAf(1, 0.5f, 0, 1));
    EXPECT_EQ(settings->GetDeviceAmbient(), ColorRGBAf(0.5f, 0.25f, 0, 0.5f));
    DestroyObjectNoLock(settings);
}

TEST_F(SceneSettingsTest, FogReachesTheGlobalPropertiesAndTheDefaultFogMode)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    settings->SetFogDensity(0.25f);
    // Fog start and end are not set in this test, yet the sheet must hold them too, with their
    // defaults 0 and 1000.
    settings->SetFog(true);
    const ShaderLang::PropertySheet& sheet = *ShaderLang::GetGlobalProperties();
    EXPECT_EQ(sheet.GetVector(MakePropertyName("mivra_FogColor")), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(sheet.GetFloat(MakePropertyName("mivra_FogDensity")), 0.25f);
    EXPECT_EQ(sheet.GetFloat(MakePropertyName("mivra_FogStart")), 0.0f);
    EXPECT_EQ(sheet.GetFloat(MakePropertyName("mivra_FogEnd")), 1000.0f);
    // The mode follows from the fog switch and is not set directly: 3 with fog on, 0 with fog off.
    // The settings object and the global default have to agree.
    EXPECT_EQ(settings->GetFogMode(), 3);
    EXPECT_EQ(ShaderLang::GetDefaultFogMode(), 3);
    // This variant must update the global mode at once as well, with no further call to apply it.
    settings->SetFogNoDirty(false);
    EXPECT_EQ(ShaderLang::GetDefaultFogMode(), 0);
    DestroyObjectNoLock(settings);
}

TEST_F(SceneSettingsTest, FogFactorIsExponentialSquared)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->SetFogDensity(0.01f);
    // With fog off the factor is 0 whatever the density and distance are.
    EXPECT_EQ(settings->CalculateFogFactor(100), 0.0f);
    settings->SetFog(true);
    // Density 0.01 times distance 100 is 1, and squaring leaves it at 1, so the expected factor is
    // 1 - exp(-1), about 0.632. The tolerance allows for float rounding.
    EXPECT_NEAR(settings->CalculateFogFactor(100), 1 - std::exp(-1.0f), 1e-6);
    EXPECT_EQ(settings->CalculateFogFactor(0), 0.0f);
    DestroyObjectNoLock(settings);
}

TEST_F(SceneSettingsTest, TheOldAmbientNameIsReadIntoTheAmbientLight)
{
    RenderSettings* written = NewObject<RenderSettings>();
    written->SetAmbientLight(ColorRGBAf(0.9f, 0.8f, 0.7f, 0.6f));
    written->SetFogNoDirty(true);
    TypeTree tree;
    // Imitates data saved under the former field name. The type tree and the bytes both come from
    // the current code, then only the name in the tree is changed, so the bytes still match the
    // tree's layout.
    TypeTreeTransfer treeTransfer(tree, 0, written, sizeof(RenderSettings));
    written->DoTypeTreeTransfer(treeTransfer);
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](auto& write) { written->DoStreamWriteTransfer(write); }));
    bool renamed = false;
    for (TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == "m_AmbientLight")
        {
            child.m_Name = "m_Ambient";
            renamed = true;
        }
    }
    // Guards the test itself: if the field got another name in the code, the loop would change
    // nothing and the read below would no longer exercise the old name.
    ASSERT_TRUE(renamed);

    RenderSettings* read = NewObject<RenderSettings>();
    EXPECT_TRUE(serializetest::ReadObjectTolerantly(*read, tree, data));
    EXPECT_EQ(read->GetAmbientLight(), ColorRGBAf(0.9f, 0.8f, 0.7f, 0.6f));
    // Every reader derives the fog mode.
    EXPECT_EQ(read->GetFogMode(), 3);
    DestroyObjectNoLock(written);
    DestroyObjectNoLock(read);
}

TEST_F(SceneSettingsTest, TheSerializedLayout)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, settings, sizeof(RenderSettings));
    settings->DoTypeTreeTransfer(transfer);
    // Names and types are listed in serialization order, and the two arrays run in parallel. A
    // field that is added, moved or retyped has to be changed in both.
    const char* const names[] = {"m_Fog",           "m_FogColor",       "m_FogDensity",
                                 "m_AmbientLight",  "m_SkyboxMaterial", "m_HaloStrength",
                                 "m_FlareStrength", "m_HaloTexture",    "m_SpotCookie"};
    const char* const types[] = {"bool",  "ColorRGBA", "float",           "ColorRGBA",      "PPtr<Material>",
                                 "float", "float",     "PPtr<Texture2D>", "PPtr<Texture2D>"};
    // Stops the test on a different count, because the loop indexes both nine-element arrays by
    // child and would read past their end on a tenth.
    ASSERT_EQ(tree.m_Children.size(), 9u);
    int index = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_Name, names[index]);
        EXPECT_EQ(child.m_Type, types[index]);
        // The first five fields must carry this flag and the last four must not: m_SkyboxMaterial
        // at index 4 has it, m_HaloStrength at index 5 does not.
        EXPECT_EQ(child.m_MetaFlag & 0x800, index < 5 ? 0x800u : 0u) << names[index];
        ++index;
    }
    EXPECT_TRUE(tree.m_Children.front().m_MetaFlag & 0x4000);
    DestroyObjectNoLock(settings);
}

TEST_F(SceneSettingsTest, ADeletedSpotCookieFallsBackToTheBuiltinOne)
{
    RenderSettings* settings = NewObject<RenderSettings>();
    Texture2D* cookie = NewObject<Texture2D>();
    settings->m_SpotCookie = cookie;
    EXPECT_EQ(settings->GetSpotCookie(), cookie);
    // The test does not reset m_SpotCookie, so the getter itself has to treat a reference to a
    // destroyed texture like one that was never set.
    DestroyObjectNoLock(cookie);
    // No built-in resources file here: no cookie at all.
    EXPECT_EQ(settings->GetSpotCookie(), nullptr);
    DestroyObjectNoLock(settings);
}

// Every entry shares the one texture and its indirect lightmap is left unset, so a test can tell
// by instance ID which batch an entry came from.
std::vector<LightmapData> MakeLightmaps(int count, Texture2D* texture)
{
    std::vector<LightmapData> lightmaps(count);
    for (LightmapData& data : lightmaps)
        data.m_Lightmap = texture;
    return lightmaps;
}

TEST_F(SceneSettingsTest, LightmapTextureIDsFollowTheList)
{
    LightmapSettings* settings = NewObject<LightmapSettings>();
    EXPECT_EQ(settings->m_LightmapsMode, 1);
    Texture2D* lightmap = NewObject<Texture2D>();
    Texture2D* indirect = NewObject<Texture2D>();
    std::vector<LightmapData> lightmaps(2);
    lightmaps[0].m_Lightmap = lightmap;
    lightmaps[0].m_IndirectLightmap = indirect;
    // The indirect lightmap of this entry stays unset on purpose; its texture ID must come out as
    // 0.
    lightmaps[1].m_Lightmap = lightmap;
    settings->SetLightmaps(lightmaps);
    ASSERT_EQ(settings->GetLightmapTextureIDs().size(), 2u);
    EXPECT_EQ(settings->GetLightmapTextureIDs()[0].lightmap, lightmap->GetTextureID());
    EXPECT_EQ(settings->GetLightmapTextureIDs()[0].indirect, indirect->GetTextureID());
    EXPECT_EQ(settings->GetLightmapTextureIDs()[1].indirect, 0);
    EXPECT_TRUE(settings->IsDirty());

    // The texture IDs are kept in a list beside the lightmaps. After a texture is destroyed,
    // UpdateLightmapTextures looks the references up again and a dead one turns into 0.
    // ClearLightmaps must empty the ID list too, without a separate update.
    DestroyObjectNoLock(lightmap);
    settings->UpdateLightmapTextures();
    EXPECT_EQ(settings->GetLightmapTextureIDs()[1].lightmap, 0);
    settings->ClearLightmaps();
    EXPECT_TRUE(settings->GetLightmapTextureIDs().empty());
    DestroyObjectNoLock(indirect);
    DestroyObjectNoLock(settings);
}

TEST_F(SceneSettingsTest, TheLightmapLayout)
{
    LightmapSettings* settings = NewObject<LightmapSettings>();
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, settings, sizeof(LightmapSettings));
    settings->DoTypeTreeTransfer(transfer);
    ASSERT_EQ(tree.m_Children.size(), 2u);
    const TypeTree& list = tree.m_Children.front();
    EXPECT_EQ(list.m_Name, "m_Lightmaps");
    EXPECT_EQ(list.m_Type, "vector");
    // The element description lies two levels down: it is the last child of the vector's first
    // child.
    const TypeTree& element = list.m_Children.front().m_Children.back();
    EXPECT_EQ(element.m_Type, "LightmapData");
    ASSERT_EQ(element.m_Children.size(), 2u);
    EXPECT_EQ(element.m_Children.front().m_Name, "m_Lightmap");
    EXPECT_EQ(element.m_Children.back().m_Type, "PPtr<Texture2D>");
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_LightmapsMode");
    EXPECT_EQ(tree.m_Children.back().m_Type, "int");
    DestroyObjectNoLock(settings);
}

TEST_F(SceneSettingsTest, AppendingPastTheLimitKeepsNullEntries)
{
    LightmapSettings* settings = NewObject<LightmapSettings>();
    Texture2D* old = NewObject<Texture2D>();
    Texture2D* incoming = NewObject<Texture2D>();
    // The list starts 4 short of the limit of 254. Appending 10 therefore copies 4, to indices 250
    // to 253, but the list still grows by the full 10 to 260, with null entries from 254 to 259.
    settings->SetLightmaps(MakeLightmaps(250, old));
    LogCapture log;
    settings->AppendLightmaps(MakeLightmaps(10, incoming));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 "
              "lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.");
    const std::vector<LightmapData>& list = settings->GetLightmaps();
    ASSERT_EQ(list.size(), 260u);
    EXPECT_EQ(list[249].m_Lightmap.GetInstanceID(), old->GetInstanceID());
    for (int i = 250; i < 254; ++i)
        EXPECT_EQ(list[i].m_Lightmap.GetInstanceID(), incoming->GetInstanceID()) << i;
    for (int i = 254; i < 260; ++i)
        EXPECT_EQ(list[i].m_Lightmap.GetInstanceID(), 0) << i;
    // The texture IDs follow the same split: index 253 is the last one with a texture, and 255
    // lies in the null part.
    EXPECT_EQ(settings->GetLightmapTextureIDs()[253].lightmap, incoming->GetTextureID());
    EXPECT_EQ(settings->GetLightmapTextureIDs()[255].lightmap, 0);

    // Once over the limit, nothing more is copied.
    log.Clear();
    // The room left is now 254 - 260 = -6, and the message prints that number as it is. The list
    // still grows by 2 to 262, and the new entries stay null.
    settings->AppendLightmaps(MakeLightmaps(2, incoming));
    EXPECT_TRUE(log.Contains("Appending only -6 lightmaps"));
    EXPECT_EQ(settings->GetLightmaps().size(), 262u);
    EXPECT_EQ(settings->GetLightmaps()[261].m_Lightmap.GetInstanceID(), 0);

    // An append that stays within the limit, here onto an empty list, copies everything and logs
    // nothing.
    LightmapSettings* empty = NewObject<LightmapSettings>();
    log.Clear();
    empty->AppendLightmaps(MakeLightmaps(3, incoming));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(empty->GetLightmaps().size(), 3u);
    for (Object* object : std::initializer_list<Object*>{settings, empty, old, incoming})
        DestroyObjectNoLock(object);
}
// A builder-made level read through the persistent manager, as the level
// loader reads it: each manager takes its values and, woken, applies them.
TEST_F(SceneSettingsTest, ALevelsSettingsApplyTheirValuesWhenLoaded)
{
    SetBaseDirectory(std::string(SCENE_SETTINGS_GAME_FOLDER) + "/Data");
    {
        // The level is named relative to the base directory set above. The inner block ends the
        // manager and the log capture before the directory is changed again.
        PathNamePersistentManager manager(2);
        LogCapture log;
        // Converting the PPtr to a pointer is what brings the object in; no setter is called
        // afterwards, so the fog values found in the global sheet below come from the load alone.
        RenderSettings* render = PPtr<RenderSettings>(manager.PathAndLocalIDToInstanceID("level0", 1));
        ASSERT_NE(render, nullptr);
        EXPECT_TRUE(render->GetFog());
        EXPECT_EQ(render->GetFogMode(), 3);
        EXPECT_EQ(render->GetAmbientLight(), ColorRGBAf(0.4f, 0.3f, 0.2f, 1));
        EXPECT_EQ(render->GetHaloStrength(), 0.75f);
        EXPECT_EQ(render->GetFlareStrength(), 2.0f);
        EXPECT_EQ(ShaderLang::GetDefaultFogMode(), 3);
        const ShaderLang::PropertySheet& sheet = *ShaderLang::GetGlobalProperties();
        EXPECT_EQ(sheet.GetFloat(MakePropertyName("mivra_FogDensity")), 0.05f);
        EXPECT_EQ(sheet.GetVector(MakePropertyName("mivra_FogColor")), Vector4f(0.25f, 0.5f, 0.75f, 1));

        LightmapSettings* lightmaps = PPtr<LightmapSettings>(manager.PathAndLocalIDToInstanceID("level0", 2));
        ASSERT_NE(lightmaps, nullptr);
        EXPECT_EQ(lightmaps->m_LightmapsMode, 0);
        ASSERT_EQ(lightmaps->GetLightmapTextureIDs().size(), 1u);
        const Texture2D* lightmap = lightmaps->GetLightmaps()[0].m_Lightmap;
        ASSERT_NE(lightmap, nullptr);
        EXPECT_EQ(lightmaps->GetLightmapTextureIDs()[0].lightmap, lightmap->GetTextureID());
        EXPECT_EQ(lightmaps->GetLightmapTextureIDs()[0].indirect, 0);
        // Without a cookie of its own the scene takes the built-in one.
        manager.SetPathRemap(kBuiltinResourcesPath,
                             std::string(SCENE_SETTINGS_GAME_FOLDER) + "/Resources/mivra default resources");
        // Comes after the path remap, which tells the manager where the built-in resources file
        // lies.
        InitializeBuiltinResources();
        Texture2D* cookie = render->GetSpotCookie();
        ASSERT_NE(cookie, nullptr);
        EXPECT_EQ(cookie->GetName(), std::string("Soft.psd"));
        // A second request must return the same object and not load another copy.
        EXPECT_EQ(render->GetSpotCookie(), cookie);
        // Loading has to be silent: any captured message fails the test and is shown with its
        // text.
        for (const LogCapture::Entry& entry : log.Entries())
            ADD_FAILURE() << entry.message;
        // Loaded objects are not owned by this scope, so the cookie, both settings and the
        // lightmap are destroyed by hand while the manager still exists.
        DestroyObjectNoLock(cookie);
        for (Object* object : std::initializer_list<Object*>{render, lightmaps})
            DestroyObjectNoLock(object);
        DestroyObjectNoLock(const_cast<Texture2D*>(lightmap));
    }
    SetBaseDirectory("");
}
} // namespace
