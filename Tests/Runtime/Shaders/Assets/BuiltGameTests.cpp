#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdlib.h>

using nlohmann::json;

namespace
{
json ShaderObject(int id, const char* text)
{
    return {{"id", id}, {"class", "Shader"}, {"fields", {{"m_Script", text}}}};
}

json MaterialObject(int id, int shaderID, json savedColors)
{
    return {{"id", id},
            {"class", "Material"},
            {"fields",
             {{"m_Name", "material " + std::to_string(id)},
              {"m_Shader", {{"file", "sharedassets0.assets"}, {"id", shaderID}}},
              {"m_SavedProperties", {{"m_Colors", savedColors}}}}}};
}

json Color(const char* name, float r, float g, float b)
{
    return {{"first", {{"name", name}}}, {"second", {{"r", r}, {"g", g}, {"b", b}, {"a", 1}}}};
}

json Entry(int shaderID, const char* name)
{
    return {{"first", {{"file", "sharedassets0.assets"}, {"id", shaderID}}}, {"second", name}};
}

// The shaders in a big-endian file with type trees, the shader manager and
// the materials in a little-endian one without.
json GameDescription()
{
    json shaders = json::array({
        ShaderObject(10, R"(Shader "Diffuse" {
            Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
            SubShader { Pass { Name "BASE" SetTexture [_Dummy] { constantColor [_Color] combine constant } } }
        })"),
        ShaderObject(11, R"(Shader "Falling" {
            Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
            SubShader { GrabPass { } }
            Fallback "Diffuse"
        })"),
        ShaderObject(12, R"(Shader "Broken" { SubShader { Pass { Blend Nonsense } } })"),
        ShaderObject(13, R"(Shader "Borrowing" {
            Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
            SubShader { UsePass "Diffuse/BASE" }
        })"),
    });
    json main = json::array({
        {{"id", 1},
         {"class", "ScriptMapper"},
         {"fields",
          {{"m_Shaders",
            {{"m_ObjectToName", json::array({Entry(10, "Diffuse"), Entry(11, "Falling"), Entry(12, "Broken"),
                                             Entry(13, "Borrowing")})}}}}}},
        MaterialObject(20, 11, json::array({Color("_Color", 1, 0, 0)})),
        MaterialObject(21, 12, json::array({Color("_Color", 0, 0, 1)})),
        MaterialObject(22, 13, json::array({Color("_Color", 0, 1, 0)})),
    });
    // The built-in diffuse material stands in for a missing one.
    json builtin = json::array({
        ShaderObject(7, R"(Shader "Diffuse" { SubShader { Pass { Color (1, 1, 1, 1) } } })"),
        {{"id", 10302},
         {"class", "Material"},
         {"fields", {{"m_Name", "Default-Diffuse"}, {"m_Shader", {{"id", 7}}}}}},
    });
    return {{"files",
             {{{"path", "sharedassets0.assets"}, {"bigEndian", true}, {"objects", shaders}},
              {{"path", "mainData"}, {"typeTrees", false}, {"objects", main}},
              {{"path", "Resources/mivra default resources"},
               {"streamPath", "library/mivra default resources"},
               {"objects", builtin}}}}};
}

class BuiltShaderGameTest : public ShaderAssetsTest
{
protected:
    void SetUp() override
    {
        StartShaderAssets();
        char folderTemplate[] = "/tmp/mivra-shaders-XXXXXX";
        m_Folder = mkdtemp(folderTemplate);
        ASSERT_TRUE(BuildGameFolder(GameDescription(), m_Folder));
        SetBaseDirectory(m_Folder);
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
        m_Manager->SetPathRemap(kBuiltinResourcesPath, m_Folder + "/Resources/mivra default resources");
    }
    void TearDown() override
    {
        m_Manager.reset();
        for (int classID : {Material::kClassID, Shader::kClassID, ScriptMapper::kClassID})
        {
            std::vector<int> instanceIDs;
            Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
            for (int instanceID : instanceIDs)
            {
                Object* object = Object::LookupInstanceIDNoLock(instanceID);
                if (object->IsPersistent())
                    DestroyObjectLocked(object);
            }
        }
        FinishShaderAssets();
        SetBaseDirectory("");
        std::filesystem::remove_all(m_Folder);
    }
    template <class T> T* Load(const char* path, int localID)
    {
        return PPtr<T>(m_Manager->PathAndLocalIDToInstanceID(path, localID));
    }

    std::string m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

ColorRGBAf ConstantColorOfFirstPass(Material& material)
{
    ShaderLang::IntShader* shader = material.GetShader()->GetShaderLabShader();
    const ShaderLang::TextureStage& stage = shader->GetSubShaders()[0]->GetPasses()[0]->stages[0];
    const Vector4f color = stage.constantColor.Get(material.GetProperties());
    return ColorRGBAf(color.x, color.y, color.z, color.w);
}
} // namespace

TEST_F(BuiltShaderGameTest, LoadedShadersFallBackBorrowPassesAndFailToTheErrorShader)
{
    // The loaded manager stands in for the test's own.
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    ScriptMapper* loaded = Load<ScriptMapper>("mainData", 1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(SetManagerInSlot(kScriptMapperSlot, loaded));

    Material* falling = Load<Material>("mainData", 20);
    Material* broken = Load<Material>("mainData", 21);
    Material* borrowing = Load<Material>("mainData", 22);
    ASSERT_TRUE(falling != nullptr && broken != nullptr && borrowing != nullptr);

    Shader* diffuse = loaded->FindShader("Diffuse");
    ASSERT_NE(diffuse, nullptr);
    EXPECT_TRUE(diffuse->IsSupported());
    EXPECT_STREQ(falling->GetShader()->GetName(), "Falling");
    EXPECT_TRUE(falling->GetShader()->IsSupported());
    EXPECT_EQ(falling->GetPassCount(), 1);
    EXPECT_FALSE(broken->GetShader()->IsSupported());
    EXPECT_EQ(broken->GetShader()->GetShaderLabShader(), Shader::GetErrorShader());
    EXPECT_TRUE(borrowing->GetShader()->IsSupported());
    EXPECT_EQ(borrowing->GetShader()->GetShaderLabShader()->GetSubShaders()[0]->GetPasses()[0],
              diffuse->GetShaderLabShader()->GetSubShaders()[0]->GetPasses()[0]);

    // The colours each material's passes would draw with.
    EXPECT_EQ(ConstantColorOfFirstPass(*falling), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(ConstantColorOfFirstPass(*borrowing), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(ConstantColorOfFirstPass(*broken), ColorRGBAf(1, 0, 1, 1));
    SetManagerInSlot(kScriptMapperSlot, mapper);
}

TEST_F(BuiltShaderGameTest, AMissingMaterialIsReplacedByAnInstanceOfTheBuiltinDiffuseMaterial)
{
    InitializeBuiltinResources();
    TestTexture* owner = MakeTexture(kTexDim2D);
    Material* instance = Track(InstantiateMaterialForOwner(nullptr, owner, true));
    ASSERT_NE(instance, nullptr);
    EXPECT_STREQ(instance->GetName(), "Default-Diffuse (Instance)");
    EXPECT_EQ(instance->GetOwner(), owner->GetInstanceID());
    EXPECT_STREQ(instance->GetShader()->GetName(), "Diffuse");
    EXPECT_TRUE(instance->GetShader()->IsSupported());
}
