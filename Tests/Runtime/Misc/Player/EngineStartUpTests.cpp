// The player's own start-up, without and then with graphics, on a
// builder-made "mainData": what it makes and registers before the first
// level loads.
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/Export/Generated/ScriptBindings.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/TextureDimension.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
struct FieldRename
{
    const char* className;
    const char* oldName;
    const char* currentName;
};

// The old field names the engine's classes accept.
const FieldRename kFieldRenames[] = {
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics"},
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"Camera", "is ortho graphic", "orthographic"},
    {"Projector", "m_IsOrthoGraphic", "m_Orthographic"},
    {"Projector", "m_OrthoGraphicSize", "m_OrthographicSize"},
    {"PhysicMaterial", "bouncyness", "bounciness"},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"},
    {"SkinnedMeshRenderer", "m_LodMesh", "m_Mesh"},
    {"SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"LineRenderer", "m_WorldSpace", "m_UseWorldSpace"},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"OcclusionArea", "m_Resolution", "m_TargetResolution"},
    // The first stored form of a text mesh.
    {"TextMesh", "m_Settings", "m_Font"},
};

// The stored type names read as others, the mesh filter's last.
const std::pair<const char*, const char*> kTypeRenames[] = {
    {"PPtr<TransformComponent>", "PPtr<Transform>"},
    {"PPtr<FileTexture>", "PPtr<Texture2D>"},
    {"PPtr<FileTexture>", "PPtr<Texture>"},
    {"PPtr<Animation>", "PPtr<AnimationClip>"},
    {"PPtr<GOComponent>", "PPtr<Component>"},
    {"PPtr<Script>", "PPtr<TextAsset>"},
    {"UniqueIdentifier", "GUID"},
    {"Vector3f", "Vector2f"},
    {"Vector3f", "Vector4f"},
    {"vector_set", "set"},
    {"vector_map", "map"},
    {"set", "vector"},
    {"list", "vector"},
    {"deque", "vector"},
    {"dynamic_array", "vector"},
    {"PPtr<LodMesh>", "PPtr<Mesh>"},
};

bool IsFieldRenameRegistered(const FieldRename& rename)
{
    const OldFieldNames* oldNames = FindOldFieldNames(rename.className, rename.currentName);
    return oldNames != nullptr && oldNames->count(rename.oldName) != 0;
}

TEST(EngineStartUp, ABatchModeStartPublishesTheBuiltinTexturesOnTheDevice)
{
    const std::string folder = std::string(MANAGER_GAME_FOLDER) + "/Data";
    // As the player's main starts it: the script runtime first.
    InstallScriptBindings();
    const std::string managed = std::filesystem::path(ENGINE_DLL).parent_path().string();
    ASSERT_TRUE(InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr));
    ConsoleCapture console;
    ASSERT_TRUE(PlayerInitEngineNoGraphics(folder, folder));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    console.Finish();
    for (const FieldRename& rename : kFieldRenames)
        EXPECT_TRUE(IsFieldRenameRegistered(rename)) << rename.className << " " << rename.oldName;
    EXPECT_EQ(GetFieldRenameCount(), std::size(kFieldRenames));
    for (const auto& [oldName, newName] : kTypeRenames)
        EXPECT_TRUE(IsTypeRenamedTo(oldName, newName)) << oldName << " " << newName;
    // One step only.
    EXPECT_FALSE(IsTypeRenamedTo("vector_set", "vector"));

    // A property whose default is named "white" or "bump" finds the
    // uploaded built-in texture.
    ShaderLang::PropertySheet sheet;
    for (const char* defaultName : {"white", "bump"})
    {
        SCOPED_TRACE(defaultName);
        const FastPropertyName property = MakePropertyName("_Unassigned");
        sheet.GetOrCreateTexEnv(property).texEnv = std::make_unique<ShaderLang::TexEnv>(
            kTexDim2D, MakePropertyName(defaultName), FastPropertyName(), 0);
        const ShaderLang::TexEnv* found = sheet.GetTexEnvWithGlobalFallback(property, kTexDim2D);
        ASSERT_NE(found, nullptr);
        EXPECT_NE(found->GetAssignedTextureID(), 0);
        EXPECT_TRUE(GetGfxDevice().IsTexture(found->GetAssignedTextureID()));
    }
    sheet.Clear();
    EXPECT_GE(GetShaderKeywordIndex("A_KEYWORD_OF_THE_FIRST_RUN"), 15);
    ASSERT_NE(Shader::GetErrorShader(), nullptr);
    EXPECT_NE(ShaderLang::GetShaderTagName(0), std::string("<unknown tag>"));
    EXPECT_TRUE(PlayerShutdown(true, false));
    // The clean-up forgot the keywords: a later start begins with the
    // fifteen built-in ones.
    EXPECT_EQ(GetShaderKeywordIndex("A_KEYWORD_OF_THE_SECOND_RUN"), 15);
    ReleaseShaderKeywordRegistry();
    // And the shader system is gone: its error shader, global sheet, tags
    // and property names.
    EXPECT_EQ(Shader::GetErrorShader(), nullptr);
    EXPECT_EQ(ShaderLang::GetGlobalProperties(), nullptr);
    EXPECT_EQ(ShaderLang::GetShaderTagName(0), std::string("<unknown tag>"));
    EXPECT_EQ(MakePropertyName("_Color").index, -1);
}

int g_PlatformInputShutdowns = 0;

// The quit stops the platform's input layer whether or not it cleans the
// engine up.
TEST(EngineShutDown, AShutDownWithoutTheFullCleanUpStillStopsThePlatformInput)
{
    g_PlatformInputShutdowns = 0;
    SetPlatformInputHooks({nullptr, [] { ++g_PlatformInputShutdowns; }, nullptr, nullptr});
    LogCapture log;
    EXPECT_TRUE(PlayerShutdown(false, true));
    EXPECT_EQ(g_PlatformInputShutdowns, 1);
    SetPlatformInputHooks({});
    SetPlayerStateDirectly(kPlayerRunning);
}
} // namespace
