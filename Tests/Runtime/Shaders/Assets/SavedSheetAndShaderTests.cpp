/*
 * Checks the saved property sheet, the shader asset and the shader manager, from their stored
 * bytes to how they behave after loading. A shader parses its text into a runtime shader,
 * completes its default values from the declared properties, and uses the shared error shader when
 * the text is unusable. The manager maps names to shaders, which is how fallbacks and borrowed
 * passes are found, so the order in which shaders are registered matters in many tests. Unloading
 * and reparsing work as a pair: the first fills a list of shaders that the second takes.
 */
#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsFixture.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

using namespace serializetest;

namespace
{
// Declares a colour, a float and two textures, one restricted to 2D and one that takes any
// dimension. The colour channels differ so that a mixed-up order would show.
const char* kSpecularText = R"(Shader "Specular" {
    Properties {
        _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
        _Shininess ("Shininess", Float) = 0.5
        _MainTex ("Base", 2D) = "white" {}
        _AnyTex ("Any", Any) = "" {}
    }
    SubShader { Tags { "Queue" = "Transparent" } Pass { SetTexture [_MainTex] { combine texture } } }
})";

// One ordinary pass and two shadow passes. The collector's tag is written in another case on
// purpose, and it must still be recognised.
const char* kShadowText = R"(Shader "Shadowed" {
    SubShader {
        Pass { SetTexture [_MainTex] { combine texture } }
        Pass { Tags { "LightMode" = "ShadowCaster" } }
        Pass { Tags { "LIGHTMODE" = "shadowcollector" } }
    }
})";

// One saved entry of each kind, the colour "_Color" twice (red, then blue).
StreamBytes SheetBytes(bool swapped, SInt32 textureID)
{
    // Each list is a 32-bit count followed by its entries. A texture entry holds name, reference,
    // scale x and y, then offset x and y. The colour count is 2 because the repeated name is
    // stored as an entry of its own.
    StreamBytes bytes(swapped);
    bytes.S32(1).String("_MainTex").Reference(textureID).F32(2).F32(3).F32(0.5f).F32(0.25f);
    bytes.S32(1).String("_Shininess").F32(0.75f);
    bytes.S32(2).String("_Color").F32(1).F32(0).F32(0).F32(1);
    bytes.String("_Color").F32(0).F32(0).F32(1).F32(1);
    return bytes;
}

// Gives the bare sheet an outer object with a Transfer method, so the same code serves for both
// reading and writing it.
struct SheetHolder
{
    MivraPropertySheet sheet;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sheet, "sheet");
    }
};

template <class Reader> MivraPropertySheet ReadSheet(const std::vector<UInt8>& bytes)
{
    SheetHolder holder;
    EXPECT_TRUE(ReadFromMemoryBuffer<Reader>(bytes, 0, [&](Reader& reader) { holder.Transfer(reader); }));
    return holder.sheet;
}

// Returns nothing because ASSERT needs a void function. The size checks stop this helper before
// at() is asked for an entry that was not read.
void ExpectReadSheet(const MivraPropertySheet& sheet, int textureID)
{
    ASSERT_EQ(sheet.m_TexEnvs.size(), 1u);
    const MivraTexEnv& texEnv = sheet.m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(texEnv.m_Texture.GetInstanceID(), textureID);
    EXPECT_EQ(texEnv.m_Scale.x, 2.0f);
    EXPECT_EQ(texEnv.m_Offset.y, 0.25f);
    EXPECT_EQ(sheet.m_Floats.at(Name("_Shininess")), 0.75f);
    ASSERT_EQ(sheet.m_Colors.size(), 1u);
    // A name stored twice keeps its first value.
    EXPECT_EQ(sheet.m_Colors.at(Name("_Color")), ColorRGBAf(1, 0, 0, 1));
}
} // namespace

TEST_F(ShaderAssetsTest, SavedSheetStreamsInBothByteOrdersAndKeepsTheFirstOfARepeatedName)
{
    // Native and swapped bytes must give the same values, so both are held against the same
    // expectations.
    ExpectReadSheet(ReadSheet<StreamReadTransfer>(SheetBytes(false, 77).Bytes()), 77);
    ExpectReadSheet(ReadSheet<StreamReadSwappedTransfer>(SheetBytes(true, 77).Bytes()), 77);

    MivraPropertySheet sheet = ReadSheet<StreamReadTransfer>(SheetBytes(false, 77).Bytes());
    SheetHolder holder{sheet};
    std::vector<UInt8> written;
    WriteToMemoryBuffer(written, 0, [&](StreamWriteTransfer& writer) { holder.Transfer(writer); });
    // One colour is expected here, not two: the repeated entry was dropped on reading, so writing
    // the sheet again does not give the input bytes back.
    StreamBytes expected;
    expected.S32(1).String("_MainTex").Reference(77).F32(2).F32(3).F32(0.5f).F32(0.25f);
    expected.S32(1).String("_Shininess").F32(0.75f);
    expected.S32(1).String("_Color").F32(1).F32(0).F32(0).F32(1);
    EXPECT_EQ(written, expected.Bytes());
}

TEST_F(ShaderAssetsTest, SavedSheetMovesValuesToAndFromRuntimeSheets)
{
    ShaderLang::PropertySheet runtime;
    runtime.SetFloat(Name("_Shininess"), 0.1f);
    runtime.SetVector(Name("_Color"), Vector4f(0, 0, 0, 0));
    ShaderLang::PropertySheet::TexEnvEntry& entry = runtime.GetOrCreateTexEnv(Name("_MainTex"));
    entry.texEnv->SetScale(2, 3);
    entry.texEnv->SetOffset(0.5f, 0.25f);
    // The saved sheet has lists for textures, floats and colours alone, so this matrix has nowhere
    // to go.
    runtime.SetMatrix(Name("_Rotation"), Matrix4x4f());

    MivraPropertySheet saved;
    saved.AddMissingFromPropertySheet(runtime);
    EXPECT_EQ(saved.m_Floats.at(Name("_Shininess")), 0.1f);
    const MivraTexEnv& texEnv = saved.m_TexEnvs.at(Name("_MainTex"));
    EXPECT_EQ(texEnv.m_Scale.x, 2.0f);
    EXPECT_EQ(texEnv.m_Scale.y, 3.0f);
    EXPECT_EQ(texEnv.m_Offset.x, 0.5f);
    EXPECT_EQ(texEnv.m_Offset.y, 0.25f);
    // Scale and offset are taken over from the runtime sheet, but no texture reference is made up
    // for the entry, so the ID stays 0.
    EXPECT_EQ(texEnv.m_Texture.GetInstanceID(), 0);
    // Just _Color became a colour; neither the texture entry nor the matrix added one.
    EXPECT_EQ(saved.m_Colors.size(), 1u);
    // Completing again adds nothing and keeps what is there.
    saved.m_Floats[Name("_Shininess")] = 0.9f;
    saved.AddMissingFromPropertySheet(runtime);
    EXPECT_EQ(saved.m_Floats.size(), 1u);
    EXPECT_EQ(saved.m_Floats.at(Name("_Shininess")), 0.9f);

    // A saved value whose name the runtime sheet lacks is skipped when applied, so stale entries
    // do not create properties.
    saved.m_Floats[Name("_NotInSheet")] = 4.0f;
    saved.m_Colors[Name("_Color")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    saved.ApplyToPropertySheet(runtime);
    EXPECT_FALSE(runtime.HasProperty(Name("_NotInSheet")));
    EXPECT_EQ(runtime.GetFloat(Name("_Shininess")), 0.9f);
    // Colours travel as vectors: r arrives in x and a in w.
    const Vector4f color = runtime.GetVector(Name("_Color"));
    EXPECT_EQ(color.w, 0.4f);
    EXPECT_EQ(color.x, 0.1f);
}

TEST_F(ShaderAssetsTest, TexturesOfTheWrongDimensionAreClearedUnlessThePropertyTakesAny)
{
    Shader* shader = MakeShader(kSpecularText);
    // The sheet made from the shader tells which dimension each texture property takes. That is
    // what the saved textures are compared with.
    const auto defaults = CreatePropertySheetForShader(*shader);
    TestTexture* cube = MakeTexture(kTexDimCube);
    MivraPropertySheet saved;
    saved.m_TexEnvs[Name("_MainTex")].m_Texture = cube;
    saved.m_TexEnvs[Name("_AnyTex")].m_Texture = cube;
    EXPECT_TRUE(saved.ClearTexturesOfWrongDimension(*defaults));
    EXPECT_EQ(saved.m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(saved.m_TexEnvs.at(Name("_AnyTex")).m_Texture.GetInstanceID(), cube->GetInstanceID());
    // The result says whether something was cleared. The wrong texture is already gone, so the
    // second call has nothing to do.
    EXPECT_FALSE(saved.ClearTexturesOfWrongDimension(*defaults));
}

TEST_F(ShaderAssetsTest, ShaderAnswersItsDeclaredNameAndCompletesItsDefaults)
{
    Shader* shader = MakeShader(kSpecularText);
    shader->SetName("stored name");
    // The name declared in the text wins over the one set on the object.
    EXPECT_STREQ(shader->GetName(), "Specular");
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetRuntimeShader()->GetRenderQueue(), 3000);
    const MivraPropertySheet& defaults = shader->GetDefaultProperties();
    EXPECT_EQ(defaults.m_Floats.at(Name("_Shininess")), 0.5f);
    EXPECT_EQ(defaults.m_Colors.at(Name("_Color")), ColorRGBAf(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(defaults.m_TexEnvs.count(Name("_MainTex")), 1u);
    // A texel size follows assigned textures and is never saved.
    EXPECT_EQ(defaults.m_Colors.count(Name("_MainTex_TexelSize")), 0u);

    // Empty or broken text: the error shader, magenta for every material.
    Shader* broken = MakeShader("Shader \"Broken\" { SubShader { Pass { Blend Nonsense } } }");
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(broken->GetRuntimeShader(), Shader::GetErrorShader());
    // Empty text is refused too, and since it declares no name the shader's name becomes empty.
    EXPECT_FALSE(broken->SetScriptText(""));
    EXPECT_STREQ(broken->GetName(), "");
    // The default shader has no runtime shader of its own but shares the error shader, so a
    // material without a shader draws the same magenta.
    EXPECT_EQ(Shader::GetDefault()->GetRuntimeShader(), Shader::GetErrorShader());
    EXPECT_EQ(Shader::GetDefault()->GetHideFlags(), Object::kHideAndDontSave);
}

TEST_F(ShaderAssetsTest, ShaderRoundTripsThroughEveryReaderAndKeepsTheFileDefaults)
{
    Shader* shader = MakeShader(kSpecularText);
    // Made different from the 0.5 in the text, so that after loading it is clear which of the two
    // values was kept.
    shader->GetDefaultProperties().m_Floats[Name("_Shininess")] = 0.25f;
    const std::vector<UInt8> bytes = WriteObject(*shader);
    const TypeTree tree = GenerateTypeTree(*shader);
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        Shader* copy = Track(NewObject<Shader>());
        if (reader == 0)
            ASSERT_TRUE(ReadObject<StreamReadTransfer>(*copy, bytes));
        else if (reader == 1)
        {
            // The swapped reader on bytes that a swapped writer would lay out.
            StreamBytes swapped(true);
            swapped.String("").String(kSpecularText).String("");
            // The property sheet is built separately and appended, because in the shader's layout
            // it follows the strings.
            StreamBytes sheet = StreamBytes(true);
            std::vector<UInt8> all = swapped.Bytes();
            MivraPropertySheet saved = shader->GetDefaultProperties();
            sheet.S32(static_cast<SInt32>(saved.m_TexEnvs.size()));
            for (const auto& [name, texEnv] : saved.m_TexEnvs)
                sheet.String(name.GetName())
                    .Reference(0)
                    .F32(texEnv.m_Scale.x)
                    .F32(texEnv.m_Scale.y)
                    .F32(0)
                    .F32(0);
            sheet.S32(static_cast<SInt32>(saved.m_Floats.size()));
            for (const auto& [name, value] : saved.m_Floats)
                sheet.String(name.GetName()).F32(value);
            sheet.S32(static_cast<SInt32>(saved.m_Colors.size()));
            for (const auto& [name, c] : saved.m_Colors)
                sheet.String(name.GetName()).F32(c.r).F32(c.g).F32(c.b).F32(c.a);
            all.insert(all.end(), sheet.Bytes().begin(), sheet.Bytes().end());
            ASSERT_TRUE(ReadObject<StreamReadSwappedTransfer>(*copy, all));
        }
        else
            ASSERT_TRUE(ReadObjectTolerantly(*copy, tree, bytes));
        // Loading restores the text and the stored defaults; this call parses the text. It may add
        // defaults the file lacks, but must not overwrite the stored 0.25 with the declared 0.5.
        copy->OnAfterLoad(1);
        EXPECT_EQ(copy->GetScript(), kSpecularText);
        EXPECT_STREQ(copy->GetName(), "Specular");
        EXPECT_TRUE(copy->IsSupported());
        // The file's value wins over the text's default.
        EXPECT_EQ(copy->GetDefaultProperties().m_Floats.at(Name("_Shininess")), 0.25f);
        EXPECT_EQ(copy->GetDefaultProperties().m_Colors.size(),
                  shader->GetDefaultProperties().m_Colors.size());
    }
}

TEST_F(ShaderAssetsTest, ShadowPassesAndSupportSurviveAContextSwitch)
{
    Shader* shadowed = MakeShader(kShadowText);
    Shader* broken = MakeShader("Shader \"Broken\" { SubShader { Pass { Blend Nonsense } } }");
    ASSERT_NE(shadowed->GetShadowCasterPass(), nullptr);
    ASSERT_NE(shadowed->GetShadowCollectorPass(), nullptr);
    EXPECT_NE(shadowed->GetShadowCasterPass(), shadowed->GetShadowCollectorPass());
    // The result is not needed here. The call makes sure the default shader exists across the
    // switch, so that it can be checked at the end.
    Shader::GetDefault();

    std::vector<Shader*> shaders;
    UnloadAllParsedShaders(shaders);
    // A shader waiting to be reparsed has no runtime shader, so GetRuntimeShader gives null
    // between the two calls. The broken one has no parsed form of its own to lose and is therefore
    // not pending.
    EXPECT_TRUE(shadowed->IsReparsePending());
    EXPECT_EQ(shadowed->GetRuntimeShader(), nullptr);
    EXPECT_FALSE(broken->IsReparsePending());
    ReparseShaders(shaders);
    EXPECT_TRUE(shadowed->IsSupported());
    EXPECT_FALSE(broken->IsSupported());
    // The shadow passes are asked for again, as pointers taken before the unload belong to the
    // runtime shader that was dropped.
    EXPECT_EQ(shadowed->GetShadowCasterPass()->tags.size(), 1u);
    ASSERT_NE(shadowed->GetShadowCollectorPass(), nullptr);
    EXPECT_EQ(Shader::GetDefault()->GetRuntimeShader(), Shader::GetErrorShader());
}

TEST_F(ShaderAssetsTest, ShaderManagerFindsByNameLegacyNameAndVisibility)
{
    Shader* specular = MakeShader(kSpecularText);
    // The legacy name includes the leading space; without it nothing matches.
    EXPECT_EQ(mapper->FindShader(" Glossy"), specular);
    EXPECT_EQ(mapper->FindShader("Glossy"), nullptr);
    EXPECT_EQ(mapper->FindShader("Specular"), specular);

    // The later one of a shared name wins, unless it is hidden.
    Shader* later = MakeShader(kSpecularText);
    EXPECT_EQ(mapper->FindShader("Specular"), later);
    later->SetHideFlags(Object::kHideAndDontSave);
    // Hiding the later shader takes effect at once, without registering it again: the lookup goes
    // back to the visible one.
    EXPECT_EQ(mapper->FindShader("Specular"), specular);

    mapper->RemoveShader(specular);
    // Hidden shaders are passed over, not excluded. With the visible one removed, the hidden one
    // is found.
    EXPECT_EQ(mapper->FindShader("Specular"), later);
    mapper->RemoveShader(later);
    EXPECT_EQ(mapper->FindShader(" Glossy"), nullptr);

    // A registered shader that is gone is skipped.
    Shader* kept = MakeShader(kSpecularText);
    Shader* gone = NewObject<Shader>();
    // Created and registered by hand because the test destroys this shader itself.
    gone->SetScriptText(kSpecularText);
    mapper->AddShader(*gone);
    // With the other shader hidden, the destroyed one would win the lookup if its entry still
    // counted.
    kept->SetHideFlags(Object::kHideAndDontSave);
    // Destroyed without RemoveShader, so the manager is left with an entry whose object no longer
    // exists.
    DestroyObjectLocked(gone);
    EXPECT_EQ(mapper->FindShader("Specular"), kept);
}

TEST_F(ShaderAssetsTest, ShaderManagerRoundTripsAndRebuildsItsNameMap)
{
    Shader* first = MakeShader(kSpecularText);
    Shader* second = MakeShader(kSpecularText);
    Shader* shadowed = MakeShader(kShadowText);
    const std::vector<UInt8> bytes = WriteObject(*mapper);
    // Stored by instance ID; run-time IDs count down.
    StreamBytes expected;
    StreamBytes swapped(true);
    expected.S32(3);
    swapped.S32(3);
    // The shaders were created first, second, shadowed, and each new ID is lower than the one
    // before. Sorted by ascending ID they therefore come out in reverse order of creation.
    for (Shader* shader : {shadowed, second, first})
    {
        expected.Reference(shader->GetInstanceID()).String(shader->GetName());
        swapped.Reference(shader->GetInstanceID()).String(shader->GetName());
    }
    EXPECT_EQ(bytes, expected.Bytes());
    // Read back, the shared name finds the last of its entries in stored order.
    ASSERT_GT(first->GetInstanceID(), second->GetInstanceID());
    const TypeTree tree = GenerateTypeTree(*mapper);
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        ScriptMapper* copy = Track(NewObject<ScriptMapper>());
        if (reader == 0)
            ASSERT_TRUE(ReadObject<StreamReadTransfer>(*copy, bytes));
        else if (reader == 1)
            ASSERT_TRUE(ReadObject<StreamReadSwappedTransfer>(*copy, swapped.Bytes()));
        else
            ASSERT_TRUE(ReadObjectTolerantly(*copy, tree, bytes));
        // While shaders are registered live, the later one wins a shared name. Loading rebuilds
        // the map in stored order, where the first one made has the highest ID and comes last, so
        // here it is the first that wins.
        EXPECT_EQ(copy->FindShader("Specular"), first);
        EXPECT_EQ(copy->FindShader("Shadowed"), shadowed);
        // Removing the winner must uncover the other shader of the same name, not leave the name
        // empty.
        copy->RemoveShader(first);
        EXPECT_EQ(copy->FindShader("Specular"), second);
    }
}

TEST_F(ShaderAssetsTest, FallbacksFoundByNameAndACycleOfFallbacksEnds)
{
    MakeShader(kSpecularText);
    Shader* falling = MakeShader(R"(Shader "Falling" { SubShader { GrabPass { } } Fallback "Specular" })");
    EXPECT_TRUE(falling->IsSupported());
    // Of the shader's own sub-shader and the one offered by the fallback, a single one is left in
    // the runtime shader.
    EXPECT_EQ(falling->GetRuntimeShader()->GetSubShaders().size(), 1u);

    // A and B fall back to each other: reparsing on demand must not loop.
    Shader* a = MakeShader(R"(Shader "A" { SubShader { Pass { } } Fallback "B" })");
    // A was parsed before B existed, so its fallback could not be found then. The full cycle is
    // met for the first time when both are parsed again below.
    Shader* b = MakeShader(R"(Shader "B" { SubShader { Pass { } } Fallback "A" })");
    std::vector<Shader*> shaders;
    UnloadAllParsedShaders(shaders);
    int instanceID = 0;
    // Asking by name parses a shader that is still pending and reports its instance ID through the
    // pointer.
    EXPECT_NE(mapper->GetParsedShader("A", &instanceID), nullptr);
    EXPECT_EQ(instanceID, a->GetInstanceID());
    EXPECT_TRUE(a->IsSupported());
    // Both shaders are usable before ReparseShaders has gone through the list.
    EXPECT_TRUE(b->IsSupported());
    ReparseShaders(shaders);
    EXPECT_TRUE(a->IsSupported());
    // An unknown name gives null and also resets the ID, so a caller does not go on with the one
    // from an earlier lookup.
    EXPECT_EQ(mapper->GetParsedShader("nothing", &instanceID), nullptr);
    EXPECT_EQ(instanceID, 0);
}

namespace
{
// The references that are set, in the order the transfer visits them.
std::vector<SInt32> SetReferencesOf(Object& object)
{
    // Empty references are reported as 0 and removed here. Order and repeats are kept, since the
    // tests compare both.
    std::vector<SInt32> ids = ReferencesOf(object);
    std::erase(ids, 0);
    return ids;
}
} // namespace

// The shader manager's shaders are visited, but what a remapping answers is
// not written back: the manager keeps the shaders it names.
TEST_F(ShaderAssetsTest, ShaderManagerReferencesAreVisitedAndNotRewritten)
{
    Shader* shader = MakeShader(kSpecularText);
    // Records each ID it is asked about and answers one that is 1000 higher. If the manager stored
    // that answer, the lookup by name and the reference list below would both change.
    struct Shift : GenerateIDFunctor
    {
        SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags) override
        {
            visited.push_back(instanceID);
            return instanceID + 1000;
        }
        std::vector<SInt32> visited;
    } shift;
    IDRemapTransfer transfer(true);
    transfer.SetGenerateIDFunctor(&shift);
    mapper->DoIDRemapTransfer(transfer);
    EXPECT_NE(std::find(shift.visited.begin(), shift.visited.end(), shader->GetInstanceID()),
              shift.visited.end());
    EXPECT_EQ(mapper->FindShader("Specular"), shader);
    EXPECT_EQ(SetReferencesOf(*mapper), std::vector<SInt32>{shader->GetInstanceID()});
}

TEST_F(ShaderAssetsTest, ReferencesKeepFallbacksBorrowedShadersAndTexturesReachable)
{
    Shader* specular = MakeShader(kSpecularText);
    Shader* falling = MakeShader(R"(Shader "Falling" { SubShader { GrabPass { } } Fallback "Specular" })");
    Shader* borrowing = MakeShader(R"(Shader "Borrowing" { SubShader { UsePass "Shadowed/X" } })");
    Shader* shadowed = MakeShader(R"(Shader "Shadowed" { SubShader { Pass { Name "X" } } })");
    // Parsed again once the borrowed shader is registered.
    borrowing->SetScriptText(borrowing->GetScript());
    EXPECT_TRUE(borrowing->IsSupported());
    // The fallback is a dependency as well as the fallback.
    EXPECT_EQ(SetReferencesOf(*falling),
              (std::vector<SInt32>{specular->GetInstanceID(), specular->GetInstanceID()}));
    EXPECT_EQ(SetReferencesOf(*borrowing), std::vector<SInt32>{shadowed->GetInstanceID()});

    TestTexture* texture = MakeTexture(kTexDim2D);
    Material* material = MakeMaterial(specular);
    material->SetTexture(Name("_MainTex"), texture);
    // The shader comes first, then the assigned texture. The order is part of the expectation.
    EXPECT_EQ(SetReferencesOf(*material),
              (std::vector<SInt32>{specular->GetInstanceID(), texture->GetInstanceID()}));
}

TEST_F(ShaderAssetsTest, TruncatedDataIsReportedAndLeavesUsableObjects)
{
    Shader* shader = MakeShader(kSpecularText);
    Material* material = MakeMaterial(shader);
    const std::vector<UInt8> shaderBytes = WriteObject(*shader);
    const std::vector<UInt8> materialBytes = WriteObject(*material);
    const std::vector<UInt8> mapperBytes = WriteObject(*mapper);
    LogCapture log;
    // The cuts end at different depths: 3 bytes stop inside the manager's leading 32-bit count, 17
    // bytes lie a little further in, and the last two drop half of the shader's data and its final
    // byte.
    for (std::size_t cut : {std::size_t{3}, std::size_t{17}, shaderBytes.size() / 2, shaderBytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        Shader* shaderCopy = Track(NewObject<Shader>());
        // The bytes are in native order but go through the swapped reader, so lengths are wrong as
        // well as cut short: a 32-bit 1 is read as 16777216. The read must fail instead of
        // trusting such a length.
        EXPECT_FALSE(ReadObject<StreamReadSwappedTransfer>(
            *shaderCopy, std::vector<UInt8>(shaderBytes.begin(), shaderBytes.begin() + cut)));
        shaderCopy->OnAfterLoad(1);
        // Even after a failed read, finishing the load has to leave a runtime shader to draw with.
        EXPECT_NE(shaderCopy->GetRuntimeShader(), nullptr);

        Material* materialCopy = Track(NewObject<Material>());
        // The cuts are measured on the shader's bytes, which may be longer than the material's.
        // Limiting them to one byte less than the full size ensures that something is cut off.
        const std::size_t materialCut = std::min(cut, materialBytes.size() - 1);
        EXPECT_FALSE(ReadObject<StreamReadTransfer>(
            *materialCopy, std::vector<UInt8>(materialBytes.begin(), materialBytes.begin() + materialCut)));
        materialCopy->OnAfterLoad(1);
        EXPECT_GE(materialCopy->GetRenderQueue(), 2000);

        ScriptMapper* mapperCopy = Track(NewObject<ScriptMapper>());
        const std::size_t mapperCut = std::min(cut, mapperBytes.size() - 1);
        EXPECT_FALSE(ReadObject<StreamReadTransfer>(
            *mapperCopy, std::vector<UInt8>(mapperBytes.begin(), mapperBytes.begin() + mapperCut)));
        // The result is not checked, as it depends on how much was read. The lookup just has to
        // get through a partly filled manager.
        mapperCopy->FindShader("Specular");
    }
    EXPECT_GT(log.Count(), 0u);

    // Text that is no shader at all: the error shader.
    Shader* garbage = MakeShader(std::string("\xff\x00{{\"Shader", 10));
    // The explicit length keeps the zero byte inside the text; without it the string would end
    // there.
    EXPECT_FALSE(garbage->IsSupported());
}

namespace
{
// A device that runs only passes with both programs, and has no program kind.
class ProgramsOnlyDevice : public ShaderLang::ShaderDevice
{
public:
    // Refuses each pass it is asked about, so a shader compiled against this device is left
    // without an ordinary pass to draw.
    bool IsSupported(ShaderLang::Pass&, const ShaderLang::PropertySheet&) override { return false; }
    bool HasFixedFunction() const override { return false; }
    bool IsProgramTextSupported(const std::string&) const override { return false; }
    std::unique_ptr<ShaderLang::VariantDeviceProgram> CreateDeviceProgram(const std::string&,
                                                                          ShaderErrors&) override
    {
        return nullptr;
    }
};
} // namespace

TEST_F(ShaderAssetsTest, AShaderLeftWithShadowPassesOnlyDrawsTheErrorPassAndKeepsCastingShadows)
{
    // Made before the restrictive device is installed, so that the error shader is not parsed
    // against a device that supports nothing.
    Shader::CreateErrorShader();
    ProgramsOnlyDevice device;
    SetShaderCompileDevice(&device);
    ConsoleCapture console;
    Shader* shadowed = MakeShader(kShadowText);
    const std::string printed = console.Finish();
    // The device is a local and must be unregistered before the test ends. The capture was
    // finished first, so the printed text covers just the creation of the shader.
    SetShaderCompileDevice(nullptr);
    EXPECT_NE(printed.find("Unsupported: Shadowed\n"), std::string::npos) << printed;
    ShaderLang::SubShader& subShader = *shadowed->GetRuntimeShader()->GetSubShaders()[0];
    // The error shader's pass is shared, not copied: both sub-shaders point to the same object.
    EXPECT_EQ(subShader.GetPasses()[0], Shader::GetErrorShader()->GetSubShaders()[0]->GetPasses()[0]);
    // The shadow passes are not counted among the drawn ones. They are kept aside, which is how
    // the caster can still be found below.
    EXPECT_EQ(subShader.GetPassCount(), 1);
    ASSERT_NE(shadowed->GetShadowCasterPass(), nullptr);
    EXPECT_NE(shadowed->GetShadowCasterPass(), subShader.GetPasses()[0]);
    // Drawing the error pass does not make the shader unsupported, unlike a shader whose text is
    // broken.
    EXPECT_TRUE(shadowed->IsSupported());
}
