// Shaders and materials as a game has them: read from files the game builder
// wrote, and drawn through the GL devices that graphics start-up installs
// into the batch master's pbuffer (Mesa llvmpipe).
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player/ShaderDeviceStartUp.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdlib.h>

using nlohmann::json;

namespace
{
// The id is the object's local ID within its file, the number that references and Load use. The
// shader travels as source text in m_Script.
json ShaderObject(int id, const char* text)
{
    return {{"id", id}, {"class", "Shader"}, {"fields", {{"m_Script", text}}}};
}

// The shader reference names its file because the materials are placed in mainData and the shaders
// in sharedassets0.assets. savedColors is an array of Color entries.
json MaterialObject(int id, int shaderID, json savedColors)
{
    return {{"id", id},
            {"class", "Material"},
            {"fields",
             {{"m_Name", "material " + std::to_string(id)},
              {"m_Shader", {{"file", "sharedassets0.assets"}, {"id", shaderID}}},
              {"m_SavedProperties", {{"m_Colors", savedColors}}}}}};
}

// One entry of a map, written as a pair: first is the property name, second its value. Alpha is
// fixed at 1.
json Color(const char* name, float r, float g, float b)
{
    return {{"first", {{"name", name}}}, {"second", {{"r", r}, {"g", g}, {"b", b}, {"a", 1}}}};
}

// A map entry the other way round from Color: the key is the reference to the shader and the value
// is the name it is listed under.
json Entry(int shaderID, const char* name)
{
    return {{"first", {{"file", "sharedassets0.assets"}, {"id", shaderID}}}, {"second", name}};
}

// The shaders in a big-endian file with type trees, the shader manager and
// the materials in a little-endian one without.
json GameDescription()
{
    // Four ways for a shader to end up with passes: its own, a fallback's, none because its text
    // is wrong, and one borrowed by name. Falling's own sub-shader has just a grab pass, so a
    // textured pass can only come from "Diffuse".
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
    // The materials 20, 21 and 22 use the shaders 11, 12 and 13. Broken's saved colour is blue, so
    // the magenta expected for it later cannot come from the material.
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
    // The order of the files matters: a later test changes this description by position, with
    // mainData at index 1 and the built-in resources at index 2. The streamPath is the name the
    // resources are loaded under, while path is their place in the game folder.
    return {{"files",
             {{{"path", "sharedassets0.assets"}, {"bigEndian", true}, {"objects", shaders}},
              {{"path", "mainData"}, {"typeTrees", false}, {"objects", main}},
              {{"path", "Resources/mivra default resources"},
               {"streamPath", "library/mivra default resources"},
               {"objects", builtin}}}}};
}

// Builds the described game into a temporary folder and reads it back through a persistent manager
// of its own. Tests fetch objects with Load and may rebuild the folder, but then need a new
// manager. A test that puts a loaded ScriptMapper into the manager slot has to put the fixture's
// mapper back before it ends, because TearDown destroys the loaded objects.
class BuiltShaderGameTest : public ShaderAssetsTest
{
protected:
    void SetUp() override
    {
        StartShaderAssets();
        // A writable array, because mkdtemp replaces the X characters in place.
        char folderTemplate[] = "/tmp/mivra-shaders-XXXXXX";
        m_Folder = mkdtemp(folderTemplate);
        // The build comes before the manager is created, because building takes away the
        // file-reference conversion that the manager needs for reading.
        ASSERT_TRUE(BuildGameFolder(GameDescription(), m_Folder));
        SetBaseDirectory(m_Folder);
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
        // Points the engine's path for built-in resources at the copy inside this game folder.
        m_Manager->SetPathRemap(kBuiltinResourcesPath, m_Folder + "/Resources/mivra default resources");
    }
    void TearDown() override
    {
        m_Manager.reset();
        // Materials go before the shaders they refer to.
        for (int classID : {Material::kClassID, Shader::kClassID, ScriptMapper::kClassID, Mesh::kClassID})
        {
            // The IDs are collected first, so that no object is destroyed while the loaded objects
            // are being walked.
            std::vector<int> instanceIDs;
            Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
            for (int instanceID : instanceIDs)
            {
                Object* object = Object::LookupInstanceIDNoLock(instanceID);
                // Objects that came from files are persistent and are destroyed here. Those a test
                // or the fixture made in memory are left alone.
                if (object->IsPersistent())
                    DestroyObjectLocked(object);
            }
        }
        FinishShaderAssets();
        SetBaseDirectory("");
        // The folder goes last, after the manager that reads from it is gone.
        std::filesystem::remove_all(m_Folder);
    }
    // Turns path and local ID into an instance ID, and the conversion from PPtr to a plain pointer
    // then yields the object. Tests check the result for null before they rely on it.
    template <class T> T* Load(const char* path, int localID)
    {
        return PPtr<T>(m_Manager->PathAndLocalIDToInstanceID(path, localID));
    }

    std::string m_Folder;
    // Held by pointer so that a test can drop it before a second build and create another one
    // afterwards.
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Works out the colour without drawing: it takes the first texture stage of the first pass of the
// first sub-shader and resolves its constant colour against the material's properties. The shader
// must therefore have at least one sub-shader, pass and texture stage, which holds for the three
// materials it is used on, the error shader's included.
ColorRGBAf ConstantColorOfFirstPass(Material& material)
{
    ShaderLang::IntShader* shader = material.GetShader()->GetRuntimeShader();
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
    // The single pass is the one from "Diffuse", reached through the fallback, while the shader
    // keeps its own name.
    EXPECT_EQ(falling->GetPassCount(), 1);
    EXPECT_FALSE(broken->GetShader()->IsSupported());
    // A shader that does not parse still has a runtime shader, the shared error shader, so its
    // material can be drawn.
    EXPECT_EQ(broken->GetShader()->GetRuntimeShader(), Shader::GetErrorShader());
    EXPECT_TRUE(borrowing->GetShader()->IsSupported());
    // Compares pointers: UsePass shares the pass object of "Diffuse" and does not copy it.
    EXPECT_EQ(borrowing->GetShader()->GetRuntimeShader()->GetSubShaders()[0]->GetPasses()[0],
              diffuse->GetRuntimeShader()->GetSubShaders()[0]->GetPasses()[0]);

    // The colours each material's passes would draw with.
    EXPECT_EQ(ConstantColorOfFirstPass(*falling), ColorRGBAf(1, 0, 0, 1));
    // The pass is shared with "Diffuse", yet the colour is this material's own, because the stage
    // looks up _Color in the properties it is given.
    EXPECT_EQ(ConstantColorOfFirstPass(*borrowing), ColorRGBAf(0, 1, 0, 1));
    // Magenta comes from the error shader; the material's saved blue has no effect.
    EXPECT_EQ(ConstantColorOfFirstPass(*broken), ColorRGBAf(1, 0, 1, 1));
    // The fixture's own mapper returns to the slot before TearDown destroys the loaded one, which
    // would otherwise leave the slot pointing at a destroyed object.
    SetManagerInSlot(kScriptMapperSlot, mapper);
}

TEST_F(BuiltShaderGameTest, TheBuilderAddsTheBuiltInShadersForTheShaderManager)
{
    json description = GameDescription();
    description["builtinShaders"] = true;
    // The engine brings its own diffuse shader and material.
    description["files"][2]["objects"] = json::array();
    // Building takes the file-reference conversion away: a new manager reads.
    m_Manager.reset();
    ASSERT_TRUE(BuildGameFolder(description, m_Folder));
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
    m_Manager->SetPathRemap(kBuiltinResourcesPath, m_Folder + "/Resources/mivra default resources");
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    ScriptMapper* loaded = Load<ScriptMapper>("mainData", 1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(SetManagerInSlot(kScriptMapperSlot, loaded));
    // Every shader source of the engine, under its file ID in the table.
    const std::pair<const char*, int> builtins[] = {{"Hidden/Camera-DepthTexture", 61},
                                                    {"Hidden/Camera-DepthNormalTexture", 62},
                                                    {"Hidden/BlitCopy", 66},
                                                    {"Hidden/Internal-Flare", 102},
                                                    {"Hidden/Internal-Halo", 105},
                                                    {"Hidden/Internal-GUITexture", 9002}};
    for (const auto& [name, localID] : builtins)
    {
        Shader* shader = loaded->FindShader(name);
        ASSERT_NE(shader, nullptr) << name;
        // The name lookup and the local ID must lead to the same object, which shows that the
        // mapper's entries refer into the resources file.
        EXPECT_EQ(shader, Load<Shader>("library/mivra default resources", localID)) << name;
        EXPECT_STREQ(shader->GetName(), name);
    }
    // The described ones come first: the game's "Diffuse" over the engine's.
    EXPECT_EQ(loaded->FindShader("Diffuse"), Load<Shader>("sharedassets0.assets", 10));
    // The default material over the engine's diffuse shader.
    Material* diffuse = Load<Material>("library/mivra default resources", 10302);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_STREQ(diffuse->GetName(), "Default-Diffuse");
    // The material keeps its reference to the engine's shader in its own file, although a lookup
    // by name now gives the game's.
    ASSERT_EQ(diffuse->GetShader(), Load<Shader>("library/mivra default resources", 7));
    EXPECT_STREQ(diffuse->GetShader()->GetName(), "Diffuse");
    EXPECT_TRUE(diffuse->GetShader()->IsSupported());
    SetManagerInSlot(kScriptMapperSlot, mapper);
    // The primitive meshes, the old names with the shapes of the new ones.
    struct Primitive
    {
        int localID;
        const char* name;
        size_t vertices;
    };
    // Old and new IDs give the same name and vertex count, for example 10200 and 10207 are both
    // "Sphere" with 425 vertices.
    const Primitive primitives[] = {
        {10202, "Cube", 24},      {10207, "Sphere", 425},  {10200, "Sphere", 425},
        {10208, "Capsule", 450},  {10205, "Capsule", 450}, {10206, "Cylinder", 100},
        {10203, "Cylinder", 100}, {10209, "Plane", 121},   {10204, "Plane", 121}};
    for (const Primitive& primitive : primitives)
    {
        Mesh* mesh = Load<Mesh>("library/mivra default resources", primitive.localID);
        ASSERT_NE(mesh, nullptr) << primitive.localID;
        EXPECT_STREQ(mesh->GetName(), primitive.name);
        EXPECT_EQ(mesh->GetVertexCount(), primitive.vertices) << primitive.name;
        // An exact comparison, so a mesh with a further channel fails just as one that lacks a
        // channel does.
        EXPECT_EQ(mesh->GetAvailableChannels(),
                  kMeshChannelVertex | kMeshChannelNormal | kMeshChannelUV | kMeshChannelTangent)
            << primitive.name;
    }

    // Refused: a game without a shader manager, and a resources file whose
    // object has a built-in shader's local ID.
    json noManager = description;
    // Object 0 of mainData is the ScriptMapper. The materials stay, so the missing mapper is the
    // one difference.
    noManager["files"][1]["objects"].erase(0);
    json taken = description;
    // The object list at index 2 was emptied above, so this shader is the single described object
    // there, and its ID 61 is the one found above under "Hidden/Camera-DepthTexture".
    taken["files"][2]["objects"].push_back(ShaderObject(61, R"(Shader "Mine" { SubShader { Pass { } } })"));
    const std::pair<json, const char*> refused[] = {
        {noManager, "the built-in shaders need a ScriptMapper to list them"},
        {taken, "the local ID 61 of the built-in resources belongs to 'Camera-DepthTexture.shader'"},
    };
    // These builds come after the last Load, since building can take away the file-reference
    // conversion that loading needs.
    for (const auto& [game, reason] : refused)
    {
        // A new capture for each game, so that the count of one covers that build alone.
        LogCapture log;
        // The target lies inside m_Folder, so TearDown removes whatever a refused build may have
        // left.
        EXPECT_FALSE(BuildGameFolder(game, m_Folder + "/refused"));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].message, std::string("The game folder cannot be built: ") + reason + ".");
    }
}

TEST_F(BuiltShaderGameTest, AMissingMaterialIsReplacedByAnInstanceOfTheBuiltinDiffuseMaterial)
{
    // Has to come after SetUp has set the path remap, so that the built-in material is found in
    // the built game folder.
    InitializeBuiltinResources();
    // The texture serves merely as an owner; its instance ID is all that is compared.
    TestTexture* owner = MakeTexture(kTexDim2D);
    Material* instance = Track(InstantiateMaterialForOwner(nullptr, owner, true));
    ASSERT_NE(instance, nullptr);
    EXPECT_STREQ(instance->GetName(), "Default-Diffuse (Instance)");
    EXPECT_EQ(instance->GetOwner(), owner->GetInstanceID());
    EXPECT_STREQ(instance->GetShader()->GetName(), "Diffuse");
    EXPECT_TRUE(instance->GetShader()->IsSupported());
}

namespace
{
// The side of the square view in pixels. Draw reads all of it back, 8 * 8 * 4 = 256 bytes.
constexpr int kSize = 8;

// What the built-in textures give an unassigned texture property: white.
int g_WhiteTexture = 0;
// The provider is installed as a plain function pointer, which is why the texture ID has to live
// in a global. The argument is ignored: each request gets the same texture.
int WhiteTexture(int)
{
    return g_WhiteTexture;
}

// Draws materials through the GL device and reads the pixels back. The device has to exist before
// the texture and shader devices are installed and before the white texture is created, and it is
// torn down after them.
class MaterialsOnDevice : public GfxDeviceGL, protected ShaderAssets
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        StartShaderAssets();
        InstallGfxTextureDevice();
        InstallShaderDevices();
        g_WhiteTexture = device->CreateTextureID();
        // One opaque white pixel is enough, as it gives the same colour at all texture
        // coordinates.
        const std::uint8_t white[4] = {255, 255, 255, 255};
        device->UploadTexture2D(g_WhiteTexture, ::kTexDim2D, white, 1, 1, kTexFormatRGBA32, 1, true, 0, 0);
        SetBuiltinDefaultTextureProvider(&WhiteTexture);
        device->SetViewport(0, 0, kSize, kSize);
        // With all three matrices at identity, the vertices that Draw sends are already in clip
        // space.
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        device->SetProjectionMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        FinishShaderAssets();
        // The provider is removed before its texture is deleted, so that it cannot hand out the ID
        // of a deleted texture.
        SetBuiltinDefaultTextureProvider(nullptr);
        device->DeleteTexture(g_WhiteTexture);
        RemoveShaderDevices();
        RemoveGfxTextureDevice();
        GfxDeviceGL::TearDown();
    }

    // The colour of a quad over the view drawn with the material's passes.
    ColorRGBAf Draw(Material& material)
    {
        // Grey is a colour that no test expects, so a material that draws nothing cannot pass by
        // accident.
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
        for (int pass = 0; pass < material.GetPassCount(); ++pass)
        {
            material.SetPass(pass);
            // Scaled from 0..1 to -1..1, so (0, 1) becomes (-1, 1) and the quad covers the whole
            // view.
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            device->ImmediateBegin(kPrimitiveQuads);
            for (const auto& corner : corners)
                device->ImmediateVertex(corner[0] * 2 - 1, corner[1] * 2 - 1, 0);
            device->ImmediateEnd();
        }
        std::vector<std::uint8_t> image(kSize * kSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kSize, kSize, image.data()));
        // The pixel at (4, 4): (4 * 8 + 4) * 4 = 144 bytes into the image, well away from the
        // quad's edges.
        const std::uint8_t* centre = &image[(kSize / 2 * kSize + kSize / 2) * 4];
        // Rounds to two decimals so that 8-bit results can be compared exactly: 255 gives 1, and
        // 128 gives 0.5 instead of 0.50196. Alpha is set to 1 and not read back, so these
        // comparisons say nothing about it.
        return ColorRGBAf(std::round(centre[0] / 255.0f * 100) / 100,
                          std::round(centre[1] / 255.0f * 100) / 100,
                          std::round(centre[2] / 255.0f * 100) / 100, 1);
    }
};
} // namespace

TEST_F(MaterialsOnDevice, BrokenShadersDrawMagentaAndMaterialsTheirColoursThroughFallbacksAndBorrowedPasses)
{
    LogCapture log;
    // Made before the shaders that refer to it by name, one through Fallback and one through
    // UsePass.
    MakeShader(R"(Shader "Diffuse" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Name "BASE" SetTexture [_Dummy] { constantColor [_Color] combine constant } } }
    })");
    // Its own sub-shader has only a program for another device kind.
    Shader* falling = MakeShader(R"(Shader "Falling" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Program "vp" { SubProgram "d3d9 " { "vs_2_0" } } } }
        Fallback "Diffuse"
    })");
    Shader* broken = MakeShader(R"(Shader "Broken" { SubShader { Pass { Blend Nonsense } } })");
    Shader* borrowing = MakeShader(R"(Shader "Borrowing" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { UsePass "Diffuse/BASE" }
    })");
    // Messages about Broken itself may be in the log; just this text must be absent.
    EXPECT_FALSE(log.Contains("Default Shader has errors"));

    Material* red = MakeMaterial(falling);
    red->SetColor(Name("_Color"), ColorRGBAf(1, 0, 0, 1));
    Material* green = MakeMaterial(borrowing);
    green->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    Material* magenta = MakeMaterial(broken);
    // Green, so that a quad drawn with the material's own colour would not pass for the error
    // shader's magenta.
    magenta->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    Material* noShader = MakeMaterial(nullptr);

    EXPECT_TRUE(falling->IsSupported());
    EXPECT_EQ(Draw(*red), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(Draw(*green), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(Draw(*magenta), ColorRGBAf(1, 0, 1, 1));
    // A material without any shader is drawn just like one whose shader is broken.
    EXPECT_EQ(Draw(*noShader), ColorRGBAf(1, 0, 1, 1));

    // A property block changes one draw's colour without touching the material's saved value.
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    block->AddVector(Name("_Color"), Vector4f(0, 0, 1, 1));
    // Writes blue over the material's current property values. It stays in effect for later draws
    // until the property sheet is rebuilt.
    block->ApplyTo(*green);
    EXPECT_EQ(Draw(*green), ColorRGBAf(0, 0, 1, 1));
    block->Release();
    // Builds the current values anew from the saved ones. The green that follows shows that the
    // block never reached the saved colour.
    green->RebuildPropertySheet();
    EXPECT_EQ(Draw(*green), ColorRGBAf(0, 1, 0, 1));
}
