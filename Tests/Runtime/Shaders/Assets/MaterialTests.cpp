/*
 * Checks how a material combines its shader's declared defaults, its own saved values and a
 * runtime property sheet built from both. Setters, property blocks and passes work on the runtime
 * sheet, and setters also update the saved value when the shader declares the property, so a
 * rebuild drops whatever lives in the runtime sheet alone. The tests follow that split through
 * render queues, per-owner instances, serialization and drawing. They build shaders from text
 * through the fixture, and those that change global state, such as the LOD limit or the pass
 * device, put it back before they end.
 */
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

using namespace serializetest;

namespace
{
// Declares one property of each saved kind (colour, float, texture), plus a queue, a second tag
// and a dependency. The tests rely on its defaults: white, 0.5 and queue 3000.
const char* kTransparentText = R"(Shader "Glass" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _Shininess ("Shininess", Float) = 0.5
        _MainTex ("Base", 2D) = "white" {}
    }
    SubShader { Tags { "Queue" = "Transparent" "RenderType" = "Clear" } Pass { SetTexture [_MainTex] { combine texture } } }
    Dependency "BillboardShader" = "Hidden/Billboard"
})";
// Has no Queue tag, so its materials get the default queue of 2000.
const char* kOpaqueText = R"(Shader "Plain" {
    Properties { _Color ("Main Color", Color) = (0, 1, 0, 1) }
    SubShader { Pass { } }
})";
} // namespace

TEST_F(ShaderAssetsTest, RenderQueueFollowsTheShaderUntilAScriptSetsIt)
{
    Material* material = MakeMaterial(nullptr);
    EXPECT_EQ(material->GetRenderQueue(), 2000);
    Shader* glass = MakeShader(kTransparentText);
    Shader* plain = MakeShader(kOpaqueText);
    material->SetShader(glass);
    EXPECT_EQ(material->GetRenderQueue(), 3000);
    material->SetShader(plain);
    EXPECT_EQ(material->GetRenderQueue(), 2000);

    // From here on the custom queue wins over whatever shader is assigned, including none at all.
    material->SetCustomRenderQueue(2500);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
    material->SetShader(glass);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
    material->SetShader(nullptr);
    EXPECT_EQ(material->GetRenderQueue(), 2500);

    // A LOD change hands the shader's queue to the users without a custom
    // one; the queue comes from a new text that no rebuild has seen yet.
    Shader* levels = MakeShader(R"(Shader "Levels" { SubShader { LOD 300 Pass { } } })");
    Material* follower = MakeMaterial(levels);
    material->SetShader(levels);
    levels->SetScriptText(
        R"(Shader "Levels" { SubShader { LOD 300 Tags { "Queue" = "Overlay" } Pass { } } })");
    // Setting the limit to the value it already has is not a change, so nothing is handed out and
    // the follower keeps 2000 although the text now says Overlay.
    levels->SetMaximumLOD(levels->GetMaximumLOD());
    EXPECT_EQ(follower->GetRenderQueue(), 2000);
    // A real change of the limit passes the queue on: Overlay is 4000. The material with the
    // custom queue is left at 2500.
    levels->SetMaximumLOD(200);
    EXPECT_EQ(follower->GetRenderQueue(), 4000);
    EXPECT_EQ(material->GetRenderQueue(), 2500);
    levels->SetScriptText(
        R"(Shader "Levels" { SubShader { LOD 300 Tags { "Queue" = "Background" } Pass { } } })");
    // The global limit has the same effect as the shader's own one, so the follower moves to
    // Background, 1000.
    Shader::SetGlobalMaximumLOD(150);
    EXPECT_EQ(follower->GetRenderQueue(), 1000);
    // The limit is static and would outlive this test, so it goes back to the largest int, which
    // shuts out no LOD.
    Shader::SetGlobalMaximumLOD(2147483647);
}

TEST_F(ShaderAssetsTest, RunTimeValuesLastUntilTheNextRebuildAndSavedOnesStay)
{
    Shader* glass = MakeShader(kTransparentText);
    Material* material = MakeMaterial(glass);
    EXPECT_EQ(material->GetFloat(Name("_Shininess")), 0.5f);

    material->SetFloat(Name("_Shininess"), 0.8f);
    // The shader does not declare this name, so the value goes to the runtime sheet and gets no
    // saved entry.
    material->SetFloat(Name("_RunTimeOnly"), 3.0f);
    EXPECT_EQ(material->GetFloat(Name("_RunTimeOnly")), 3.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(Name("_RunTimeOnly")), 0u);
    // Components run from 0 to 3, so 3 is alpha. Index 7 is out of range and changes nothing, as
    // the colour (1, 1, 1, 0.5) read further down shows.
    material->SetColorComponent(Name("_Color"), 3, 0.5f);
    material->SetColorComponent(Name("_Color"), 7, 0.5f);
    // Assigning the same shader still rebuilds the runtime sheet. That drops the undeclared float,
    // which then reads as 0, while the declared values come back from the saved ones.
    material->SetShader(glass);
    EXPECT_EQ(material->GetFloat(Name("_RunTimeOnly")), 0.0f);
    EXPECT_FALSE(material->HasProperty(Name("_RunTimeOnly")));
    EXPECT_EQ(material->GetFloat(Name("_Shininess")), 0.8f);
    EXPECT_EQ(material->GetColor(Name("_Color")), ColorRGBAf(1, 1, 1, 0.5f));

    // A texture set only at run time draws but is not the saved texture.
    TestTexture* texture = MakeTexture(kTexDim2D);
    material->SetTexture(Name("_Detail"), texture);
    // GetTexture answers from the saved textures, so an undeclared name gives null even though the
    // runtime sheet holds the texture's ID.
    EXPECT_EQ(material->GetTexture(Name("_Detail")), nullptr);
    EXPECT_EQ(material->GetProperties().GetTexEnv(Name("_Detail"))->GetAssignedTextureID(),
              texture->GetTextureID());
    material->SetTexture(Name("_MainTex"), texture);
    EXPECT_EQ(material->GetTexture(Name("_MainTex")), texture);
    // The four components are scale x, scale y, offset x and offset y, so index 3 is the y offset.
    material->SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 0.25f);
    EXPECT_EQ(material->GetTextureOffset(Name("_MainTex")).y, 0.25f);

    // Saved-only reads leave the runtime sheet unbuilt.
    material->UnloadPropertySheet();
    EXPECT_EQ(material->GetTextureScale(Name("_Unknown")).x, 1.0f);
    EXPECT_FALSE(material->HasPropertySheet());
    // Matrices have no saved form, so this read needs the runtime sheet and builds it. An unknown
    // matrix reads as identity, hence the 1 in its first element.
    EXPECT_EQ(material->GetMatrix(Name("_Unknown")).m_Data[0], 1.0f);
    EXPECT_TRUE(material->HasPropertySheet());

    // Tag names match without regard to case, while the value comes back as it was written in the
    // shader.
    EXPECT_EQ(material->GetTag("RENDERTYPE", true, "none"), "Clear");
    // Replacement rendering picks sub-shaders by tag value.
    const ShaderLang::IntShader& runtime = *glass->GetRuntimeShader();
    const int renderType = ShaderLang::GetShaderTagID("RenderType");
    // Tag values ignore case as well: "clear" finds the sub-shader tagged "Clear". The answer is a
    // sub-shader index, or -1 when none matches.
    EXPECT_EQ(runtime.FindSubShaderWithTag(renderType, ShaderLang::GetShaderTagID("clear")), 0);
    EXPECT_EQ(runtime.FindSubShaderWithTag(renderType, ShaderLang::GetShaderTagID("Opaque")), -1);
    EXPECT_EQ(material->GetTag("Missing", false, "none"), "none");
    EXPECT_EQ(material->GetShaderDependency("BillboardShader"), "Hidden/Billboard");
    // Dependency names, unlike tags, are case-sensitive, and an unknown one gives an empty
    // optional.
    EXPECT_FALSE(material->GetShaderDependency("billboardshader").has_value());
}

TEST_F(ShaderAssetsTest, InstancesPerOwnerAreMadeOnceAndCarryRunTimeValues)
{
    Shader* glass = MakeShader(kTransparentText);
    Material* shared = MakeMaterial(glass);
    shared->SetName("Shared");
    shared->SetFloat(Name("_RunTimeOnly"), 2.0f);
    shared->SetCustomRenderQueue(2100);
    // Without an owner there is nobody to make an instance for, so the shared material itself
    // comes back.
    EXPECT_EQ(InstantiateMaterialForOwner(shared, nullptr, false), shared);

    // Two distinct objects are all the ownership check needs; that they are textures plays no
    // part.
    Object* owner = Track(NewTestTexture());
    Object* other = Track(NewTestTexture());
    Material* instance = Track(InstantiateMaterialForOwner(shared, owner, false));
    ASSERT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Shared (Instance)");
    EXPECT_EQ(instance->GetFloat(Name("_RunTimeOnly")), 2.0f);
    EXPECT_EQ(instance->GetRenderQueue(), 2100);
    EXPECT_EQ(instance->GetShaderPPtr(), shared->GetShaderPPtr());
    // An instance that already belongs to this owner is returned unchanged, so repeated calls
    // neither pile up copies nor lengthen the name.
    EXPECT_EQ(InstantiateMaterialForOwner(instance, owner, false), instance);
    // Another owner may not share the instance, so it is copied again, and the name gains a second
    // suffix.
    Material* again = Track(InstantiateMaterialForOwner(instance, other, true));
    EXPECT_STREQ(again->GetName(), "Shared (Instance) (Instance)");

    // A new copy has the saved values only.
    Material* copy = Track(Material::CreateMaterialCopy(*shared, 0));
    EXPECT_FALSE(copy->HasProperty(Name("_RunTimeOnly")));
    // This copy, unlike CreateMaterialCopy, also carries over the values that exist in the runtime
    // sheet alone.
    Material::CopyPropertiesFromMaterial(*copy, *shared);
    EXPECT_EQ(copy->GetFloat(Name("_RunTimeOnly")), 2.0f);
}

TEST_F(ShaderAssetsTest, ASavedTextureOfTheWrongDimensionIsClearedAndReportedOnce)
{
    Shader* glass = MakeShader(kTransparentText);
    Material* material = MakeMaterial(glass);
    TestTexture* cube = MakeTexture(kTexDimCube);
    // Written straight into the saved map, past SetTexture, so the cube in a 2D slot is noticed
    // when the sheet is rebuilt.
    material->GetSavedProperties().m_TexEnvs[Name("_MainTex")].m_Texture = cube;
    LogCapture log;
    material->RebuildPropertySheet();
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(
        log.Contains("The material had textures of the wrong type assigned. Texture bindings cleared"));
    EXPECT_EQ(material->GetTexture(Name("_MainTex")), nullptr);
    EXPECT_EQ(material->GetProperties().GetTexEnv(Name("_MainTex"))->GetAssignedTextureID(), 0);
    // The first rebuild cleared the saved reference itself, so the second finds nothing wrong and
    // the count stays at one.
    material->RebuildPropertySheet();
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(ShaderAssetsTest, MaterialRoundTripsAndAnOlderLayoutKeepsOnlyItsShader)
{
    Shader* glass = MakeShader(kTransparentText);
    Material* material = MakeMaterial(glass);
    material->SetName("Stored");
    material->SetFloat(Name("_Shininess"), 0.125f);
    const std::vector<UInt8> bytes = WriteObject(*material);

    // The same material laid out by hand in the other byte order: name, shader reference, then
    // textures, floats and colours, each list led by its count. The loops walk the saved maps, so
    // the entries come in the maps' own order. No texture is assigned, hence the zero references.
    StreamBytes swapped(true);
    swapped.String("Stored").Reference(glass->GetInstanceID());
    const MivraPropertySheet& saved = material->GetSavedProperties();
    swapped.S32(static_cast<SInt32>(saved.m_TexEnvs.size()));
    for (const auto& [name, texEnv] : saved.m_TexEnvs)
        swapped.String(name.GetName()).Reference(0).F32(texEnv.m_Scale.x).F32(texEnv.m_Scale.y).F32(0).F32(0);
    swapped.S32(static_cast<SInt32>(saved.m_Floats.size()));
    for (const auto& [name, value] : saved.m_Floats)
        swapped.String(name.GetName()).F32(value);
    swapped.S32(static_cast<SInt32>(saved.m_Colors.size()));
    for (const auto& [name, c] : saved.m_Colors)
        swapped.String(name.GetName()).F32(c.r).F32(c.g).F32(c.b).F32(c.a);

    TypeTree tree = GenerateTypeTree(*material);
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        Material* copy = Track(NewObject<Material>());
        // Reader 0 takes the bytes as written, reader 1 the byte-swapped ones, and reader 2
        // matches the written bytes against the type tree.
        if (reader == 0)
            ASSERT_TRUE(ReadObject<StreamReadTransfer>(*copy, bytes));
        else if (reader == 1)
            ASSERT_TRUE(ReadObject<StreamReadSwappedTransfer>(*copy, swapped.Bytes()));
        else
            ASSERT_TRUE(ReadObjectTolerantly(*copy, tree, bytes));
        copy->OnAfterLoad(1);
        EXPECT_STREQ(copy->GetName(), "Stored");
        EXPECT_EQ(copy->GetShader(), glass);
        EXPECT_EQ(copy->GetFloat(Name("_Shininess")), 0.125f);
        // The stream laid out above has no queue in it; 3000 is taken from the shader again after
        // loading.
        EXPECT_EQ(copy->GetRenderQueue(), 3000);
    }

    // The bytes stay the same; lowering the tree's version alone makes the reader treat them as
    // the older layout. The shader reference is kept and the saved values are not, so _Shininess
    // falls back to the shader's 0.5 instead of the stored 0.125.
    tree.m_Version = 2;
    Material* old = Track(NewObject<Material>());
    ASSERT_TRUE(ReadObjectTolerantly(*old, tree, bytes));
    old->OnAfterLoad(1);
    EXPECT_EQ(old->GetShader(), glass);
    EXPECT_TRUE(old->GetSavedProperties().m_Floats.empty());
    EXPECT_EQ(old->GetFloat(Name("_Shininess")), 0.5f);
}

// The cases follow from the entry sizes: 12 bytes for a float, 24 for a vector and 72 for a
// matrix. Ten floats and a vector make 120 + 24 = 144 and fit, while eleven floats and a vector
// would need 132 + 24 = 156. A tree's block takes a matrix, three vectors and two floats exactly:
// 72 + 72 + 24 = 168.
TEST_F(ShaderAssetsTest, PropertyBlockHolds144BytesOfEntriesAndATreesBlock168)
{
    struct Case
    {
        const char* what;
        int capacity;
        int floats, vectors, matrices;
        // What the last add of the case returns; the results of earlier adds are overwritten.
        bool lastAccepted;
    };
    constexpr int kBlock = MaterialPropertyBlock::kBufferSize;
    constexpr int kTree = MaterialPropertyBlock::kMeshTreeBufferSize;
    const Case cases[] = {
        {"twelve floats fill it", kBlock, 12, 0, 0, true},
        {"a thirteenth float is refused", kBlock, 13, 0, 0, false},
        {"six vectors fill it", kBlock, 0, 6, 0, true},
        {"a float after two matrices is refused", kBlock, 1, 0, 2, false},
        {"a vector after eleven floats (132 bytes) is refused", kBlock, 11, 1, 0, false},
        {"a vector after ten floats (120 bytes) fits", kBlock, 10, 1, 0, true},
        {"a matrix, three vectors and two floats fill a tree's block", kTree, 2, 3, 1, true},
        {"a fifteenth float is refused by a tree's block", kTree, 15, 0, 0, false},
        {"a vector after two matrices and two floats is refused by a tree's block", kTree, 2, 1, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MaterialPropertyBlock* block = MaterialPropertyBlock::Create(c.capacity);
        bool accepted = true;
        // The order matters: matrices, then floats, then vectors, so the last kind with a count
        // above zero decides the result that is compared.
        for (int i = 0; i < c.matrices; ++i)
            accepted = block->AddMatrix(Name("_M"), Matrix4x4f());
        for (int i = 0; i < c.floats; ++i)
            accepted = block->AddFloat(Name("_F"), 1.0f);
        for (int i = 0; i < c.vectors; ++i)
            accepted = block->AddVector(Name("_V"), Vector4f(0, 0, 0, 0));
        EXPECT_EQ(accepted, c.lastAccepted);
        EXPECT_LE(block->GetUsedSize(), c.capacity);
        // A copy has the same room.
        MaterialPropertyBlock* copy = MaterialPropertyBlock::CreateCopy(*block);
        EXPECT_EQ(copy->GetUsedSize(), block->GetUsedSize());
        // Both blocks must answer alike whether there is room or not. After twelve floats both
        // refuse; after eleven floats and a refused vector 132 bytes are used, so one more float
        // fits in both.
        EXPECT_EQ(copy->AddFloat(Name("_F"), 1.0f), block->AddFloat(Name("_F"), 1.0f));
        copy->Release();
        block->Release();
    }

    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    block->AddMatrix(Name("_M"), Matrix4x4f());
    block->AddMatrix(Name("_M"), Matrix4x4f());
    EXPECT_FALSE(block->AddFloat(Name("_F"), 1.0f));
    // A refused add leaves the size alone: two matrices still take 2 * 72 = 144.
    EXPECT_EQ(block->GetUsedSize(), 144);
    block->Clear();
    EXPECT_TRUE(block->AddFloat(Name("_F"), 1.0f));
    // Retain adds a reference, so the first Release leaves the block alive to be read, and the
    // second gives up the last reference.
    block->Retain();
    block->Release();
    EXPECT_EQ(block->GetUsedSize(), 12);
    block->Release();
}

TEST_F(ShaderAssetsTest, PropertyBlockAppliesInOrderToTheRuntimeSheetOnly)
{
    Shader* glass = MakeShader(kTransparentText);
    Material* material = MakeMaterial(glass);
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();

    // An empty block only builds the sheet.
    material->UnloadPropertySheet();
    block->ApplyTo(*material);
    EXPECT_TRUE(material->HasPropertySheet());
    EXPECT_EQ(material->GetColor(Name("_Color")), ColorRGBAf(1, 1, 1, 1));

    block->AddVector(Name("_Color"), Vector4f(1, 0, 0, 1));
    // Repeating a name is allowed. Entries are applied in the order they were added, so this blue
    // replaces the red before it.
    block->AddVector(Name("_Color"), Vector4f(0, 0, 1, 1));
    block->AddFloat(Name("_Extra"), 7.0f);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.m_Data[12] = 3.0f;
    block->AddMatrix(Name("_Placed"), matrix);
    block->ApplyTo(*material);
    EXPECT_EQ(material->GetColor(Name("_Color")), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(material->GetFloat(Name("_Extra")), 7.0f);
    EXPECT_EQ(material->GetMatrix(Name("_Placed")).m_Data[12], 3.0f);
    // The block reached the runtime sheet alone: the saved colour is still the shader's white.
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(Name("_Color")), ColorRGBAf(1, 1, 1, 1));
    block->Release();
}

TEST_F(ShaderAssetsTest, PassesReachTheDeviceWithTheMaterialsValuesAndBlocks)
{
    Shader* tinted = MakeShader(R"(Shader "Tinted" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Color [_Color] } Pass { Tags { "LightMode" = "ShadowCaster" } Color (0, 0, 0, 1) } }
    })");
    Material* material = MakeMaterial(tinted);
    material->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    // With no pass device installed there is nothing to set the pass on, and SetPass answers null.
    EXPECT_EQ(material->SetPass(0), nullptr);

    ColorPassDevice device;
    SetShaderPassDevice(&device);
    EXPECT_NE(material->SetPass(0), nullptr);
    EXPECT_EQ(device.color.g, 1.0f);
    EXPECT_EQ(device.color.r, 0.0f);

    // A block tints this draw and the material's later ones alike.
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    block->AddVector(Name("_Color"), Vector4f(1, 0, 0, 1));
    block->ApplyTo(*material);
    material->SetPass(0);
    EXPECT_EQ(device.color.r, 1.0f);
    block->Release();

    // Goes through the shader with the material's sheet, not through the material. The caster pass
    // has a fixed black colour, so the block's red no longer shows.
    EXPECT_NE(tinted->SetShadowCasterPass(material->GetProperties()), nullptr);
    EXPECT_EQ(device.color.r, 0.0f);

    // Without a shader: the default shader's magenta pass.
    Material* bare = MakeMaterial(nullptr);
    // Counted from zero here: one pass for the bare material, one for the orphan with its shader
    // and one after the shader is destroyed make the 3 checked below.
    device.passes = 0;
    bare->SetPass(0);
    EXPECT_EQ(device.passes, 1);

    // A material whose shader is destroyed draws with the default shader.
    Shader* gone = NewObject<Shader>();
    gone->SetScriptText(R"(Shader "Gone" { SubShader { Pass { Color (0, 0, 1, 1) } } })");
    Material* orphan = MakeMaterial(gone);
    orphan->SetPass(0);
    EXPECT_EQ(device.color.b, 1.0f);
    DestroyObjectLocked(gone);
    orphan->SetPass(0);
    EXPECT_EQ(device.passes, 3);
    EXPECT_EQ(orphan->GetShader(), Shader::GetDefault());
    // The device is a local, so it must be unregistered before it goes out of scope.
    SetShaderPassDevice(nullptr);
}
