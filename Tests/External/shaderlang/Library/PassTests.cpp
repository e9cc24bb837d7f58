/*
 * Tests the way from shader text to device state: choosing program variants by keyword, passes and
 * their vertex channels, sub-shaders, shaders with fallbacks and borrowed passes, compilation, and
 * applying a pass. Fakes take the place of the graphics device: they answer whether something is
 * supported, record the calls a pass makes or hand out textures for a screen grab. Programs and
 * passes are reference counted and start with one reference, which the holder structs give back at
 * the end of their scope. The shader lookup and the screen grabber are installed globally, so the
 * tests that set them also take them out again.
 */
#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/GrabPass.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PassSupport.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderLookup.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/UsePass.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>

using namespace ShaderLang;

namespace
{
// Stands in for the device's GPU program; counts the live ones.
class FakeDeviceProgram : public VariantDeviceProgram
{
public:
    // The constructor and destructor keep the static count, which the tests read to see when a
    // variant is deleted. It is shared by the tests of this process, so a program leaked by one
    // would break the exact counts expected by another.
    explicit FakeDeviceProgram(bool supported = true) : supported(supported) { ++alive; }
    ~FakeDeviceProgram() override { --alive; }
    bool IsSupported() const override { return supported; }
    // nullptr means that the program brings no table of its own. A test fills the optional to play
    // a device program that knows its bindings itself; the same holds for GetParams.
    const ChannelAssigns* GetChannelAssigns() const override { return ownChannels ? &*ownChannels : nullptr; }
    const GpuProgramParameters* GetParams() const override { return ownParams ? &*ownParams : nullptr; }

    static inline int alive = 0;
    bool supported;
    std::optional<ChannelAssigns> ownChannels;
    std::optional<GpuProgramParameters> ownParams;
};

// The variant owns its fake device program. With supported false, the program that gets the
// variant refuses it and becomes invalid.
std::unique_ptr<SubProgram> Variant(std::uint32_t mask, bool supported = true)
{
    auto variant = std::make_unique<SubProgram>(std::make_unique<FakeDeviceProgram>(supported));
    variant->keywordMask = mask;
    return variant;
}

// Owns a program's first reference for a test.
struct ProgramHolder
{
    // A new Program already counts one reference, so there is no Retain here. The holder must not
    // be copied, since both copies would release that same reference.
    ProgramHolder() : program(new Program) {}
    ~ProgramHolder() { program->Release(); }
    Program* operator->() const { return program; }
    Program* program;
};

// One bit per keyword index: index 5 gives 0x20. Masks of several keywords are made by joining
// these with |.
std::uint32_t Bit(const char* keyword)
{
    return 1u << GetShaderKeywordIndex(keyword);
}

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}
} // namespace

TEST(ProgramVariantTests, SelectsTheBestScoringVariantFirstOnTies)
{
    const std::uint32_t k1 = Bit("VARIANT_K1"), k2 = Bit("VARIANT_K2"), k3 = Bit("VARIANT_K3");
    ProgramHolder program;
    program->AddSubProgram(Variant(k1));
    program->AddSubProgram(Variant(k1 | k2));
    program->AddSubProgram(Variant(k3));
    // The expected values below are indexes into this list, which keeps the order in which the
    // variants were added.
    const auto& variants = program->GetSubPrograms();

    struct Case
    {
        std::uint32_t keywords;
        int expected;
    };
    // Scores: {K1,K2} 2; only K3: 1 against -16 and -32; nothing: -16, -32, -16.
    const Case cases[] = {{k1 | k2, 1}, {k3, 2}, {0, 0}, {k1 | k2, 1}, {k1 | k3, 0}};
    // The last case asks for K1 and K3: the first and the third variant match one keyword each and
    // score 1, the second scores 1 - 16 = -15, and the tie goes to the first. K1 with K2 is asked
    // for again after other sets, so its variant has to win a second time.
    for (const Case& c : cases)
        EXPECT_EQ(program->SelectSubProgram(c.keywords), variants[c.expected].get()) << c.keywords;
}

TEST(ProgramVariantTests, CachedChoiceIsKeptUntilTheKeywordsChange)
{
    const std::uint32_t k1 = Bit("VARIANT_K1");
    ProgramHolder program;
    program->AddSubProgram(Variant(0));
    // The plain variant is the only one so far, so it wins, and the choice is remembered for this
    // keyword set.
    SubProgram* plain = program->SelectSubProgram(k1);
    // A variant added later is only seen once the keyword set differs.
    program->AddSubProgram(Variant(k1));
    // The same set as in the last call returns the remembered variant, although the new one would
    // now score higher.
    EXPECT_EQ(program->SelectSubProgram(k1), plain);
    // A different set forces a new choice: the plain variant scores 0 and the K1 variant -16. This
    // also replaces the remembered set, so the next line chooses afresh and finds the K1 variant.
    EXPECT_EQ(program->SelectSubProgram(0), plain);
    EXPECT_EQ(program->SelectSubProgram(k1), program->GetSubPrograms()[1].get());
}

TEST(ProgramVariantTests, ValidityNeedsAVariantAndNoRefusedOne)
{
    {
        // Adding a null variant must leave the program with nothing to select, so it counts as
        // invalid and selection gives nullptr.
        ProgramHolder empty;
        empty->AddSubProgram(nullptr);
        EXPECT_FALSE(empty->IsValid());
        EXPECT_EQ(empty->SelectSubProgram(0), nullptr);
    }
    {
        // One refused variant makes the whole program invalid, even though the supported one added
        // before it stays in the list.
        ProgramHolder lastUnsupported;
        lastUnsupported->AddSubProgram(Variant(0));
        lastUnsupported->AddSubProgram(Variant(0, false));
        EXPECT_FALSE(lastUnsupported->IsValid());
        EXPECT_EQ(lastUnsupported->GetSubPrograms().size(), 1u);
    }
    {
        // A variant that has no device program at all does not make the program valid either.
        ProgramHolder noDeviceProgram;
        noDeviceProgram->AddSubProgram(std::make_unique<SubProgram>(nullptr));
        EXPECT_FALSE(noDeviceProgram->IsValid());
    }
    // The holders of the blocks above are gone by now, so the count at the end covers this
    // program's variant alone.
    ProgramHolder fine;
    fine->AddSubProgram(Variant(0));
    EXPECT_TRUE(fine->IsValid());
    // The refused variant was deleted at once: only the kept ones live on.
    EXPECT_EQ(FakeDeviceProgram::alive, 1);
}

TEST(ProgramVariantTests, LastReleaseDeletesTheVariants)
{
    Program* program = new Program;
    program->AddSubProgram(Variant(0));
    program->AddSubProgram(Variant(0));
    // The count goes from 1 to 2 here and back to 1 with the first Release, so the variants must
    // still live. The second Release deletes the program, and the pointer must not be used after
    // it.
    program->Retain();
    program->Release();
    EXPECT_EQ(FakeDeviceProgram::alive, 2);
    program->Release();
    EXPECT_EQ(FakeDeviceProgram::alive, 0);
}

TEST(ProgramVariantTests, MergeChannelsTakesDeviceBindingsAndSetsTheShadowFlag)
{
    ProgramHolder program;
    // Plays a device program that reports its own bindings, here source 5 on slot 13. The variant
    // around it adds source 0 on slot 1 in its own table.
    auto glslLike = std::make_unique<FakeDeviceProgram>();
    glslLike->ownChannels.emplace();
    glslLike->ownChannels->Bind(5, 13);
    auto withAttributes = std::make_unique<SubProgram>(std::move(glslLike));
    withAttributes->keywordMask = Bit("SHADOWS_CUBE");
    withAttributes->channels.Bind(0, 1);
    program->AddSubProgram(std::move(withAttributes));
    auto plain = Variant(Bit("LIGHTMAP_ON"));
    plain->channels.Bind(1, 3);
    program->AddSubProgram(std::move(plain));

    ChannelAssigns pass;
    // Merging gathers the bindings of both variants and of the device program in one table: slot 1
    // from source 0, slot 3 from source 1 and slot 13 from source 5.
    program->MergeChannels(pass);
    EXPECT_TRUE(program->HasShadowVariant());
    EXPECT_EQ(pass.sources[1], 0);
    EXPECT_EQ(pass.sources[3], 1);
    EXPECT_EQ(pass.sources[13], 5);
    // The merge also writes the device program's bindings into the variant that owns it; the other
    // variant's table does not get them.
    EXPECT_EQ(program->GetSubPrograms()[0]->channels.sources[13], 5);
    EXPECT_EQ(program->GetSubPrograms()[1]->channels.sources[13], -1);

    // The flag depends on which shadow keywords a variant has: SHADOWS_CUBE set it above, while
    // SHADOWS_OFF with SHADOWS_SOFT does not. The pass table is reused because only the flag
    // matters here.
    ProgramHolder noShadows;
    noShadows->AddSubProgram(Variant(Bit("SHADOWS_OFF") | Bit("SHADOWS_SOFT")));
    noShadows->MergeChannels(pass);
    EXPECT_FALSE(noShadows->HasShadowVariant());
}

TEST(ProgramVariantTests, TextureChannelsFollowTheTextureCoordinateGeneration)
{
    PropertySheet sheet;
    // Two textures generate their coordinates and the third does not. The variant further down
    // also names a fourth texture, which this sheet has no entry for.
    sheet.GetOrCreateTexEnv(Name("_VariantSphere")).texEnv->SetTexGen(1);
    sheet.GetOrCreateTexEnv(Name("_VariantObject")).texEnv->SetTexGen(2);
    sheet.GetOrCreateTexEnv(Name("_VariantPlain"));

    ProgramHolder program;
    auto variant = Variant(0);
    variant->params.textures = {{0, Name("_VariantSphere").index, 2},
                                {1, Name("_VariantObject").index, 2},
                                {2, Name("_VariantPlain").index, 2},
                                {3, Name("_VariantUnknown").index, 2}};
    program->AddSubProgram(std::move(variant));
    ChannelAssigns channels;
    program->BindTextureChannels(channels, sheet);
    // Texture unit n belongs to slot 5 + n. Units 0 and 1 have generated coordinates, so slots 5
    // and 6 stay empty and slot 3 gets source 1 instead. Unit 2 is plain and unit 3 is not in the
    // sheet; both take source 3, on slots 7 and 8.
    EXPECT_EQ(channels.sources[3], 1);
    EXPECT_EQ(channels.sources[5], -1);
    EXPECT_EQ(channels.sources[6], -1);
    EXPECT_EQ(channels.sources[7], 3);
    EXPECT_EQ(channels.sources[8], 3);

    // The device program's own list wins, and a list longer than the eight
    // texture coordinate sets leaves the generic attributes alone.
    auto device = std::make_unique<FakeDeviceProgram>();
    device->ownParams.emplace();
    // Forty entries are far more than the eight slots from 5 to 12, so the binding has to stop by
    // itself.
    device->ownParams->textures.assign(40, {0, Name("_VariantPlain").index, 2});
    SubProgram own(std::move(device));
    own.params.textures = {{0, Name("_VariantSphere").index, 2}};
    ChannelAssigns many;
    own.BindTextureChannels(many, sheet);
    // The variant's own list names the sphere texture, which would have bound slot 3. Finding it
    // empty shows that the device program's list was used instead.
    EXPECT_EQ(many.sources[3], -1);
    EXPECT_EQ(many.sources[5], 3);
    EXPECT_EQ(many.sources[12], 3);
    // The first term sets bits 0 to 12 and the second clears bits 0 to 4, which leaves bits 5 to
    // 12: the eight texture coordinate slots and nothing above them.
    EXPECT_EQ(many.boundSlots, ((1u << 13) - 1) & ~((1u << 5) - 1));
}

TEST(ProgramVariantTests, UnbindKeepsTheChannelMarkedAsUsed)
{
    ChannelAssigns channels;
    channels.Bind(3, 4);
    channels.Unbind(4);
    EXPECT_EQ(channels.sources[4], -1);
    EXPECT_EQ(channels.boundSlots, 0u);
    // The used mask has one bit per source and not a count per slot, so emptying one slot does not
    // clear the source's bit.
    EXPECT_EQ(channels.usedChannels, 1u << 3);
}

namespace
{
// Owns a pass's first reference for a test.
struct PassHolder
{
    // As with ProgramHolder, a new Pass starts with the one reference that the destructor gives
    // back, and the holder must not be copied.
    explicit PassHolder(int kind = 0) : pass(new Pass(kind)) {}
    ~PassHolder() { pass->Release(); }
    Pass* operator->() const { return pass; }
    Pass* pass;
};

TextureStage StageOn(const char* texture)
{
    TextureStage stage;
    stage.texture = Name(texture).index;
    return stage;
}

// Tag names and values are stored as IDs. Spellings that differ only in case get the same ID,
// which is why the tests can write "LightMode" here and "LIGHTMODE" there.
void SetTag(Pass& pass, const char* tag, const char* value)
{
    pass.tags[GetShaderTagID(tag)] = GetShaderTagID(value);
}
} // namespace

TEST(PassTests, LightModeComesFromTheTagOrTheLighting)
{
    struct Case
    {
        const char* lightMode;
        bool lighting;
        int expected;
    };
    // Without a tag the lighting flag decides between vertex and always. With a tag the flag has
    // no say: "VertexLMRGBM" gives 3 with lighting on, as "forwardbase" gives 4 with it off.
    const Case cases[] = {
        {nullptr, true, kLightModeVertex}, {nullptr, false, kLightModeAlways}, {"forwardbase", false, 4},
        {"VertexLMRGBM", true, 3},         {"SHADOWCOLLECTOR", false, 9},      {"PrePassFinal", true, 7},
    };
    for (const Case& c : cases)
    {
        PassHolder pass;
        pass->lighting = c.lighting;
        if (c.lightMode != nullptr)
            SetTag(*pass.pass, "LightMode", c.lightMode);
        EXPECT_EQ(pass->EvalLightMode(), c.expected) << (c.lightMode ? c.lightMode : "none");
        // The light mode sits in the upper 16 bits and the options in the lower ones: mode 4
        // without options is 0x40000.
        EXPECT_EQ(pass->GetLightModeAndOptions(), static_cast<std::uint32_t>(c.expected) << 16);
    }
}

TEST(PassTests, InvalidLightModeIsReportedOnEveryEvaluation)
{
    LogCapture log;
    PassHolder pass;
    pass->lighting = true;
    SetTag(*pass.pass, "LIGHTMODE", "ForwardBase2");
    // An unknown mode falls back to always, although the lighting is on and an untagged pass would
    // have given vertex.
    EXPECT_EQ(pass->EvalLightMode(), kLightModeAlways);
    EXPECT_EQ(pass->EvalLightMode(), kLightModeAlways);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Invalid lightMode: ForwardBase2");
}

TEST(PassTests, RequiredSoftVegetationOption)
{
    PassHolder pass;
    SetTag(*pass.pass, "LightMode", "FORWARDADD");
    SetTag(*pass.pass, "RequireOptions", "SoftVegetation");
    pass->EvalLightMode();
    // 0x50001 is light mode 5 for the forward add pass in the upper half, with the bit for soft
    // vegetation in the lower half.
    EXPECT_EQ(pass->GetLightModeAndOptions(), 0x50001u);
}

TEST(PassTests, ShadowPassesByTag)
{
    struct Case
    {
        const char* lightMode;
        bool shadow;
    };
    const Case cases[] = {
        {"ShadowCaster", true}, {"shadowcollector", true}, {"ForwardBase", false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        PassHolder pass;
        if (c.lightMode != nullptr)
            SetTag(*pass.pass, "LIGHTMODE", c.lightMode);
        // EvalLightMode has not run here, so the answer must come from the tag itself and not from
        // an evaluated light mode.
        EXPECT_EQ(pass->IsShadowPass(), c.shadow) << (c.lightMode ? c.lightMode : "none");
    }
}

TEST(PassTests, SetProgramKeepsValidProgramsAndMarksInvalidOnes)
{
    PassHolder pass;
    Program* vertex = new Program;
    auto variant = Variant(Bit("SHADOWS_DEPTH"));
    variant->channels.Bind(5, 14);
    vertex->AddSubProgram(std::move(variant));
    pass->SetProgram(1, vertex);
    // The conversion drops its own reference; the pass keeps the program.
    vertex->Release();
    EXPECT_EQ(pass->GetProgram(1), vertex);
    // SetProgram merges the program's channels into the pass. The shadow flag on the next line
    // likewise comes from the variant's SHADOWS_DEPTH keyword.
    EXPECT_EQ(pass->channels.sources[14], 5);
    EXPECT_TRUE(pass->UsesShadowKeywords());
    EXPECT_FALSE(pass->HasUnsupportedProgram());

    // A block with only other devices' variants offers none.
    Program* fragment = new Program;
    pass->SetProgram(2, fragment);
    // The pass took no reference to the invalid program, so this Release deletes it and the
    // pointer must not be used any more.
    fragment->Release();
    EXPECT_EQ(pass->GetProgram(2), nullptr);
    EXPECT_TRUE(pass->HasUnsupportedProgram());
    EXPECT_EQ(FakeDeviceProgram::alive, 1);
}

TEST(PassTests, DefaultChannelsFollowLightingColourAndTextureGeneration)
{
    PropertySheet sheet;
    sheet.GetOrCreateTexEnv(Name("_PassSphere")).texEnv->SetTexGen(1);
    sheet.GetOrCreateTexEnv(Name("_PassPlain"));

    PassHolder pass;
    pass->stages = {StageOn("_PassSphere"), StageOn("_PassPlain")};
    ChannelAssigns sub;
    pass->ComputeChannels(sub, sheet);
    // The pass binds nothing itself, so it gets the defaults: source 0 on slot 1, source 1 on slot
    // 3 for the generated coordinates, and source 3 on slot 6 for the plain second stage. Slot 5
    // of the first stage stays empty.
    ChannelAssigns expected;
    expected.Bind(0, 1);
    expected.Bind(1, 3);
    expected.Bind(3, 6);
    EXPECT_EQ(pass->channels, expected);
    EXPECT_EQ(sub, expected);

    PassHolder lit;
    lit->lighting = true;
    lit->colorMaterial = 2;
    ChannelAssigns litChannels;
    lit->ComputeChannels(litChannels, sheet);
    // Bit 1 is bound for the unlit pass above as well; lighting and the colour material account
    // for bits 2 and 3. Without stages no texture slot is bound.
    EXPECT_EQ(litChannels.boundSlots, (1u << 1) | (1u << 2) | (1u << 3));
}

TEST(PassTests, AllTexCoordBindingSpreadsOverPlainStagesOfTheSheet)
{
    PropertySheet sheet;
    sheet.GetOrCreateTexEnv(Name("_PassPlain"));
    sheet.GetOrCreateTexEnv(Name("_PassSphere")).texEnv->SetTexGen(1);

    PassHolder pass;
    // Slot 4 stands for the texture coordinates of all stages. Its source is copied to slots 5 and
    // 7 for the two plain stages, slot 6 stays empty because that stage generates its coordinates,
    // and slot 4 itself is cleared.
    pass->channels.Bind(4, 4);
    pass->stages = {StageOn("_PassPlain"), StageOn("_PassSphere"), StageOn("_PassPlain")};
    ChannelAssigns out;
    pass->ComputeChannels(out, sheet);
    EXPECT_EQ(out.sources[5], 4);
    EXPECT_EQ(out.sources[6], -1);
    EXPECT_EQ(out.sources[7], 4);
    EXPECT_EQ(pass->channels.sources[4], -1);
    // A second computation finds the table done and leaves it.
    ChannelAssigns again;
    pass->ComputeChannels(again, sheet);
    EXPECT_EQ(again, out);
}

namespace
{
// Answers support per pass by its name: names starting with '!' are refused.
class FakeValidator : public PassValidator
{
public:
    explicit FakeValidator(bool fixedFunction) : fixedFunction(fixedFunction) {}
    bool IsSupported(Pass& pass, const PropertySheet&) override
    {
        return pass.name.empty() || pass.name[0] != '!';
    }
    bool HasFixedFunction() const override { return fixedFunction; }
    bool fixedFunction;
};

// The pass is returned with its first reference. MakeSubShader passes it to AppendPass without
// releasing it, so the sub-shader takes that reference over; SetProgram differs, as its callers
// release their own.
Pass* MakePass(const char* name, const char* lightMode)
{
    Pass* pass = new Pass(0);
    pass->name = name;
    if (lightMode != nullptr)
        SetTag(*pass, "LightMode", lightMode);
    return pass;
}

std::unique_ptr<SubShader> MakeSubShader(std::initializer_list<std::pair<const char*, const char*>> passes)
{
    auto subShader = std::make_unique<SubShader>();
    for (const auto& [name, lightMode] : passes)
        subShader->AppendPass(MakePass(name, lightMode));
    return subShader;
}

// Lists what GetPasses holds, which can be more than GetPassCount says: an unsupported shadow
// caster is listed but not counted.
std::vector<std::string> PassNames(const SubShader& subShader)
{
    std::vector<std::string> names;
    for (const Pass* pass : subShader.GetPasses())
        names.push_back(pass->name);
    return names;
}

// A borrowed pass that stands for copies of the given passes.
class FakeUsePass : public Pass
{
public:
    explicit FakeUsePass(std::vector<Pass*> targets) : Pass(1), targets(std::move(targets)) {}
    bool Resolve(std::vector<Pass*>& passes, std::vector<int>& dependencyShaders, ShaderErrors&) override
    {
        // The caller receives a reference to each pass it is handed, so the targets are retained
        // before the list is given out. The ID 42 is just a mark to find again in the caller's
        // dependency list.
        for (Pass* target : targets)
            target->Retain();
        passes = targets;
        dependencyShaders.push_back(42);
        return true;
    }
    std::vector<Pass*> targets;
};
} // namespace

TEST(SubShaderTests, ValidationWithFixedFunction)
{
    PropertySheet sheet;
    FakeValidator validator(true);
    // An unsupported shadow caster stays listed beyond the pass count, an
    // unsupported RGBM lightmap pass is dropped.
    auto kept =
        MakeSubShader({{"BASE", "ForwardBase"}, {"!CASTER", "ShadowCaster"}, {"!RGBM", "vertexlmrgbm"}});
    EXPECT_TRUE(kept->ValidatePasses(sheet, validator));
    EXPECT_EQ(PassNames(*kept), (std::vector<std::string>{"BASE", "!CASTER"}));
    EXPECT_EQ(kept->GetPassCount(), 1);
    EXPECT_FALSE(kept->OnlyShadowPassesLeft());

    // With fixed function, a refused pass that is neither a shadow caster nor an RGBM lightmap
    // pass fails the whole sub-shader, even if another pass is supported.
    auto failing = MakeSubShader({{"BASE", "ShadowCaster"}, {"!FORWARD", "ForwardBase"}});
    EXPECT_FALSE(failing->ValidatePasses(sheet, validator));
    auto untagged = MakeSubShader({{"!PLAIN", nullptr}});
    EXPECT_FALSE(untagged->ValidatePasses(sheet, validator));
}

TEST(SubShaderTests, ValidationWithoutFixedFunctionRemovesUnsupportedPasses)
{
    PropertySheet sheet;
    FakeValidator validator(false);
    struct Case
    {
        std::unique_ptr<SubShader> subShader;
        bool expected;
        bool onlyShadows;
    };
    // The refused passes go first, and what is left decides. A shadow caster alone is enough, an
    // empty list is not, and neither is a vertex pass left over from two. Losing only the shadow
    // caster does no harm to the vertex pass.
    Case cases[] = {
        {MakeSubShader({{"!A", "Vertex"}, {"CASTER", "ShadowCaster"}}), true, true},
        {MakeSubShader({{"!A", "Vertex"}, {"B", "Vertex"}}), false, false},
        {MakeSubShader({{"!A", "Vertex"}}), false, false},
        {MakeSubShader({{"A", "Vertex"}, {"!CASTER", "ShadowCaster"}}), true, false},
    };
    for (Case& c : cases)
    {
        EXPECT_EQ(c.subShader->ValidatePasses(sheet, validator), c.expected)
            << PassNames(*c.subShader).size();
        EXPECT_EQ(c.subShader->OnlyShadowPassesLeft(), c.onlyShadows);
    }
}

TEST(SubShaderTests, RenderPathFlagsByLightMode)
{
    struct Case
    {
        std::unique_ptr<SubShader> subShader;
        std::uint32_t flags;
        bool forwardAdd;
    };
    // An untagged pass alone gives 5, which is bits 1 and 4. Forward base gives 4, vertex
    // lightmaps 2 and deferred base 8, so the third case is 2 + 8 = 10 and its untagged pass adds
    // nothing. Forward add shows in its own flag, and a shadow caster sets no bit.
    Case cases[] = {
        {MakeSubShader({{"A", nullptr}}), 5, false},
        {MakeSubShader({{"A", "ForwardBase"}, {"B", "ForwardAdd"}}), 4, true},
        {MakeSubShader({{"A", "VertexLM"}, {"B", "PrePassBase"}, {"C", nullptr}}), 10, false},
        {MakeSubShader({{"A", "ShadowCaster"}}), 0, false},
    };
    for (Case& c : cases)
    {
        c.subShader->UpdateRenderPathFlags();
        EXPECT_EQ(c.subShader->GetRenderPathFlags(), c.flags);
        EXPECT_EQ(c.subShader->HasForwardAddPass(), c.forwardAdd);
    }
}

TEST(SubShaderTests, BorrowedPassesAreReplacedAndShared)
{
    auto source = MakeSubShader({{"BASE", nullptr}, {"ADD", nullptr}, {"BASE", nullptr}});
    std::vector<Pass*> bases;
    // Collects both passes of that name and gives the test a reference to each, which the loop
    // near the end releases. The name must match in case, so "base" finds nothing.
    source->CollectPassesNamed("BASE", bases);
    std::vector<Pass*> none;
    source->CollectPassesNamed("base", none);
    EXPECT_TRUE(none.empty());

    auto borrowing = MakeSubShader({{"FIRST", nullptr}});
    borrowing->AppendPass(new FakeUsePass(bases));
    borrowing->AppendPass(MakePass("LAST", nullptr));
    std::vector<int> dependencies;
    ShaderErrors errors;
    // The borrowed pass is replaced where it stands, so its two targets land between FIRST and
    // LAST and the count grows from 3 to 4.
    borrowing->ResolveUsePasses(dependencies, errors);
    EXPECT_EQ(PassNames(*borrowing), (std::vector<std::string>{"FIRST", "BASE", "BASE", "LAST"}));
    EXPECT_EQ(borrowing->GetPassCount(), 4);
    EXPECT_EQ(dependencies, std::vector<int>{42});
    // The pointers are equal: the borrowing sub-shader refers to the source's pass and does not
    // clone it.
    EXPECT_EQ(borrowing->GetPasses()[1], source->GetPasses()[0]);

    // Copies share the passes; the source outlives the borrowing shader.
    auto copy = SubShader::CopyConstruct(*source);
    // Dropping the borrower, the copy and then the test's own references must leave the passes
    // alive, because the source still holds its references.
    borrowing.reset();
    copy.reset();
    for (Pass* base : bases)
        base->Release();
    EXPECT_EQ(source->GetPasses()[0]->name, "BASE");
    // The second pass, ADD, is put in front and keeps its old place, so one pass is now listed
    // twice and the count is 4.
    source->InsertPassFirst(source->GetPasses()[1]);
    EXPECT_EQ(PassNames(*source), (std::vector<std::string>{"ADD", "BASE", "ADD", "BASE"}));
    EXPECT_EQ(source->GetPassCount(), 4);
}

namespace
{
// Shaders found by name for a test, uninstalled at its end.
struct ShaderDirectory
{
    ShaderDirectory()
    {
        // The lookup keeps a pointer to this object, so the directory must not be copied or moved
        // while installed, and the destructor has to take the lookup out.
        SetShaderLookup(
            [this](const std::string& name)
            {
                const auto found = shaders.find(name);
                // A name that is not in the map gives a default FoundShader, which the callers
                // take as not found.
                return found != shaders.end() ? found->second : FoundShader();
            });
    }
    ~ShaderDirectory() { SetShaderLookup(nullptr); }
    std::map<std::string, FoundShader> shaders;
};

std::unique_ptr<SubShader> SubShaderWithLOD(int lod,
                                            std::initializer_list<std::pair<const char*, const char*>> passes)
{
    auto subShader = MakeSubShader(passes);
    subShader->lod = lod;
    return subShader;
}
} // namespace

TEST(UsePassTests, ResolvesByTheLastSlash)
{
    ShaderDirectory directory;
    IntShader nested;
    nested.GetSubShaders().push_back(MakeSubShader({{"BASE", nullptr}, {"ADD", nullptr}}));
    // The number is the ID that Resolve has to add to the dependencies when it uses this shader.
    directory.shaders["Nested/Group/Shader"] = {&nested, 17};

    std::vector<int> dependencies;
    ShaderErrors errors;
    // The last slash splits this into the shader "Nested/Group/Shader" and the pass "BASE", so
    // slashes within the shader's name do no harm.
    UsePass* use = new UsePass("Nested/Group/Shader/BASE");
    std::vector<Pass*> found;
    EXPECT_TRUE(use->Resolve(found, dependencies, errors));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], nested.GetSubShaders()[0]->GetPasses()[0]);
    EXPECT_EQ(dependencies, std::vector<int>{17});
    // Resolve handed out its own reference to the pass, so the test has to give it back.
    found[0]->Release();

    // The pass name compares with its case; nothing found leaves the pass.
    UsePass* otherCase = new UsePass("Nested/Group/Shader/base");
    EXPECT_TRUE(otherCase->Resolve(found, dependencies, errors));
    // The shader exists, so Resolve succeeds without a match. The list still held the pass of the
    // first call, so this also shows that Resolve replaces the old content.
    EXPECT_TRUE(found.empty());
    UsePass* missing = new UsePass("No/Such/BASE");
    // A shader that cannot be found makes Resolve return false, but adds no error.
    EXPECT_FALSE(missing->Resolve(found, dependencies, errors));
    EXPECT_FALSE(errors.HasErrors());

    // The first reference has no slash, and in the second the slash is the first character, which
    // leaves no shader name before it. Both are reported with line -1.
    for (const char* reference : {"BASE", "/BASE"})
    {
        UsePass* bad = new UsePass(reference);
        EXPECT_FALSE(bad->Resolve(found, dependencies, errors));
        const std::string message =
            std::string("UsePass: unable to separate shader/passname part in '") + reference + "'";
        EXPECT_EQ(errors.GetEntries().count({message, -1}), 1u) << reference;
        bad->Release();
    }
    use->Release();
    otherCase->Release();
    missing->Release();
}

TEST(IntShaderTests, ResolveAppendsTheFallbackAndDropsWhatCannotRun)
{
    ShaderDirectory directory;
    IntShader fallback;
    fallback.GetSubShaders().push_back(MakeSubShader({{"FALLBACK", "Vertex"}}));
    directory.shaders["Fallback"] = {&fallback, 5};
    IntShader used;
    used.GetSubShaders().push_back(MakeSubShader({{"BASE", "ForwardBase"}}));
    directory.shaders["Used"] = {&used, 6};

    LogCapture log;
    IntShader shader;
    shader.fallbackName = "Fallback";
    shader.dependencies = {{"BillboardShader", "Missing"}};
    // The validator refuses this pass, so the sub-shader must be gone after ResolveAndValidate.
    shader.GetSubShaders().push_back(MakeSubShader({{"!FORWARD", "ForwardBase"}}));
    auto borrowing = std::make_unique<SubShader>();
    borrowing->AppendPass(new UsePass("Used/BASE"));
    shader.GetSubShaders().push_back(std::move(borrowing));
    FakeValidator validator(true);
    ShaderErrors errors;
    shader.ResolveAndValidate(errors, validator);

    // Of the shader's own two sub-shaders the refused one is dropped, and the fallback's is
    // appended, which makes two again. The passes compared below are the same objects as in the
    // shaders they come from.
    ASSERT_EQ(shader.GetSubShaders().size(), 2u);
    EXPECT_EQ(shader.GetSubShaders()[0]->GetPasses()[0], used.GetSubShaders()[0]->GetPasses()[0]);
    EXPECT_EQ(shader.GetSubShaders()[1]->GetPasses()[0], fallback.GetSubShaders()[0]->GetPasses()[0]);
    // The IDs belong to the fallback and to the shader of the borrowed pass. The missing
    // dependency adds none and is only logged.
    EXPECT_EQ(shader.GetDependencyShaders(), (std::vector<int>{5, 6}));
    EXPECT_TRUE(log.Contains("dependency 'BillboardShader' shader 'Missing' not found"));
    // The dependency keeps its shader name although no such shader was found, and it is looked up
    // with its exact case.
    EXPECT_EQ(shader.FindDependency("BillboardShader"), std::optional<std::string>("Missing"));
    EXPECT_EQ(shader.FindDependency("billboardshader"), std::nullopt);

    IntShader lost;
    lost.fallbackName = "Nowhere";
    lost.ResolveAndValidate(errors, validator);
    EXPECT_TRUE(log.Contains("fallback shader 'Nowhere' not found"));
}

TEST(IntShaderTests, ActiveSubShaderPerRenderPathUnderTheLOD)
{
    IntShader shader;
    shader.GetSubShaders().push_back(SubShaderWithLOD(400, {{"A", "PrePassBase"}, {"B", "ForwardBase"}}));
    shader.GetSubShaders().push_back(SubShaderWithLOD(200, {{"C", "Vertex"}, {"D", "VertexLM"}}));
    shader.GetSubShaders().push_back(SubShaderWithLOD(100, {{"E", nullptr}}));
    // Without a limit the first sub-shader that serves a path wins: index 0 for the forward and
    // deferred paths, index 1 for vertex and its lightmaps. The untagged third could serve vertex
    // and forward too, but comes too late.
    shader.SelectActiveSubShader();
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathVertex), 1);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathVertexLightmaps), 1);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathForward), 0);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathPrePass), 0);

    // Under LOD 300 the vertex-lit sub-shader is the best, and the forward
    // and deferred paths draw vertex-lit too; lightmaps keep theirs.
    shader.SetMaximumLOD(300);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathVertex), 1);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathVertexLightmaps), 1);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathForward), -1);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathPrePass), -1);
    // Only the sub-shader of LOD 100 is left. Its untagged pass serves the vertex and forward
    // paths but not the lightmaps.
    shader.SetMaximumLOD(150);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathVertex), 2);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathVertexLightmaps), -1);
    EXPECT_EQ(shader.GetActiveSubShader(kRenderPathForward), 2);
}

TEST(IntShaderTests, QueueAndProjectorTagsOfTheFirstSubShader)
{
    struct Case
    {
        const char* queue;
        int expected;
        bool reported;
    };
    // A name may carry an offset: 3000 - 1 = 2999 and 4000 + 10 = 4010, in any case of letters. An
    // unknown name falls back to 2000 and is logged.
    const Case cases[] = {
        {"Transparent-1", 2999, false}, {"overlay+10", 4010, false}, {"Opaque", 2000, true}};
    for (const Case& c : cases)
    {
        LogCapture log;
        IntShader shader;
        shader.GetSubShaders().push_back(MakeSubShader({{"A", nullptr}}));
        shader.GetSubShaders()[0]->tags[GetShaderTagID("Queue")] = GetShaderTagID(c.queue);
        shader.GetSubShaders()[0]->tags[GetShaderTagID("IgnoreProjector")] = GetShaderTagID("TRUE");
        shader.SelectActiveSubShader();
        EXPECT_EQ(shader.GetRenderQueue(), c.expected) << c.queue;
        EXPECT_EQ(log.Contains(std::string("Undefined Queue: '") + c.queue + "'"), c.reported);
        EXPECT_TRUE(shader.IgnoresProjector());
        // The same tag is asked for in capitals here, and its value comes back as the ID of the
        // text set above.
        EXPECT_EQ(shader.GetTag(GetShaderTagID("QUEUE"), true), GetShaderTagID(c.queue));
    }
}

namespace
{
// A device that knows ARB and GLSL texts; a text naming UNSUPPORTED compiles
// to a program it cannot run.
class FakeShaderDevice : public ShaderDevice
{
public:
    bool IsSupported(Pass& pass, const PropertySheet& sheet) override
    {
        return validator.IsSupported(pass, sheet);
    }
    bool HasFixedFunction() const override { return validator.HasFixedFunction(); }
    bool IsProgramTextSupported(const std::string& text) const override
    {
        // The start of the text alone decides, so "!!vs_2_0" is not supported and no device
        // program is made for it.
        return text.starts_with("!!ARB") || text.starts_with("!!GLSL");
    }
    std::unique_ptr<VariantDeviceProgram> CreateDeviceProgram(const std::string& text, ShaderErrors&) override
    {
        // Each text that reaches the device is kept, so a test can count the compilations.
        texts.push_back(text);
        return std::make_unique<FakeDeviceProgram>(text.find("UNSUPPORTED") == std::string::npos);
    }
    std::vector<std::string> texts;
    // Without blend-square, constant and separate-alpha blending; combiners
    // fail for a stage on "_NoCombiner".
    CapsPassValidator validator{PassSupportCaps{true, true, {}}, [](Pass& pass, const PropertySheet&) {
                                    return pass.stages.empty() ||
                                           pass.stages[0].texture != Name("_NoCombiner").index;
                                }};
};

// Keeps what CompileShader returns beside what it writes through its parameters, so a test can
// still read the parsed record and the errors when the shader is null.
struct Compiled
{
    std::unique_ptr<IntShader> shader;
    std::unique_ptr<ParserShader> parsed;
    ShaderErrors errors;
};

std::unique_ptr<Compiled> Compile(const std::string& text, FakeShaderDevice& device)
{
    auto compiled = std::make_unique<Compiled>();
    compiled->shader = CompileShader(text.data(), text.size(), compiled->parsed, compiled->errors, device);
    return compiled;
}

// Compares the whole text and ignores line and severity, so a warning of the same text is a match
// as well.
bool HasMessage(const ShaderErrors& errors, const std::string& message)
{
    for (const ShaderErrors::Entry& entry : errors.GetEntries())
    {
        if (entry.message == message)
            return true;
    }
    return false;
}
} // namespace

TEST(CompileShaderTests, ErrorShaderGivesOneSubShaderWithOnePass)
{
    FakeShaderDevice device;
    const auto compiled =
        Compile("Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ "
                "SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}",
                device);
    ASSERT_NE(compiled->shader, nullptr);
    auto& subShaders = compiled->shader->GetSubShaders();
    ASSERT_EQ(subShaders.size(), 1u);
    EXPECT_EQ(subShaders[0]->GetPassCount(), 1);
    // The tag was written as "ForceSupported" and "True"; finding it with other letter case shows
    // that both parts are matched without regard to case.
    EXPECT_EQ(subShaders[0]->tags.at(GetShaderTagID("FORCESUPPORTED")), GetShaderTagID("true"));
    const Pass& pass = *subShaders[0]->GetPasses()[0];
    ASSERT_EQ(pass.stages.size(), 1u);
    EXPECT_EQ(pass.stages[0].texture, Name("_Dummy").index);
    EXPECT_EQ(pass.stages[0].colorCombiner, 0x01020000u);
    EXPECT_EQ(pass.stages[0].alphaCombiner, 0x01020000u);
    EXPECT_TRUE(compiled->errors.GetEntries().empty());
}

TEST(CompileShaderTests, VariantsByKeywordAndPassesWithoutUsablePrograms)
{
    FakeShaderDevice device;
    const auto compiled = Compile(R"(Shader "Variants" {
        SubShader { Pass {
            Program "vp" {
                SubProgram "opengl " { Keywords { "VARIANT_K1" } "!!ARBvp1.0 # one
END" }
                SubProgram "opengl " { Keywords { "VARIANT_K1" "VARIANT_K2" } "!!ARBvp1.0 # two
END" }
                SubProgram "opengl " { Keywords { "VARIANT_K3" } "!!GLSL three" }
            }
            Program "fp" { SubProgram "opengl " { Vector 2 [_Tint] Float 3 [_Cutoff] Matrix 4 [_Warp] 3
                SetTexture 0 [_MainTex] 2D "!!ARBfp1.0 END" } }
        } }
        SubShader { Pass { Program "vp" { SubProgram "d3d9 " { "!!vs_2_0" } } } }
        SubShader { Pass { Program "fp" { SubProgram "opengl " { "!!ARBfp1.0 # UNSUPPORTED
END" } } } }
        SubShader { Pass { Name "plain" } }
    })",
                                  device);
    ASSERT_NE(compiled->shader, nullptr);
    auto& subShaders = compiled->shader->GetSubShaders();
    // The d3d9-only and the unsupported programs remove their sub-shaders.
    ASSERT_EQ(subShaders.size(), 2u);
    // The pass was named "plain" in the text: compiled pass names are in capitals.
    EXPECT_EQ(subShaders[1]->GetPasses()[0]->name, "PLAIN");
    Pass& pass = *subShaders[0]->GetPasses()[0];
    Program& vertex = *pass.GetProgram(kProgramVertex);
    const auto& variants = vertex.GetSubPrograms();
    ASSERT_EQ(variants.size(), 3u);
    const std::uint32_t k1 = Bit("VARIANT_K1"), k2 = Bit("VARIANT_K2"), k3 = Bit("VARIANT_K3");
    EXPECT_EQ(vertex.SelectSubProgram(k1 | k2), variants[1].get());
    EXPECT_EQ(vertex.SelectSubProgram(k3), variants[2].get());
    // Without keywords the first and third variants both score -16 and the second -32, so the
    // first one wins the tie.
    EXPECT_EQ(vertex.SelectSubProgram(0), variants[0].get());
    const SubProgram& fragment = *pass.GetProgram(kProgramFragment)->GetSubPrograms()[0];
    ASSERT_EQ(fragment.params.textures.size(), 1u);
    EXPECT_EQ(fragment.params.textures[0].name, Name("_MainTex").index);
    EXPECT_EQ(fragment.params.textures[0].dimension, 2);
    const auto& values = fragment.params.values;
    // Vector and Float go into one list and differ by dimension, 4 and 1. The matrix has a list of
    // its own, where the count of 3 in the text gives three rows of four columns.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].index, 2);
    EXPECT_EQ(values[0].name, Name("_Tint").index);
    EXPECT_EQ(values[0].dimension, 4);
    EXPECT_EQ(values[1].dimension, 1);
    ASSERT_EQ(fragment.params.matrices.size(), 1u);
    EXPECT_EQ(fragment.params.matrices[0].index, 4);
    EXPECT_EQ(fragment.params.matrices[0].name, Name("_Warp").index);
    EXPECT_EQ(fragment.params.matrices[0].rowCount, 3);
    EXPECT_EQ(fragment.params.matrices[0].columnCount, 4);
    // Three vertex variants, the fragment program and the unsupported one reach the device. The
    // d3d9 text does not.
    EXPECT_EQ(device.texts.size(), 5u);
}

TEST(CompileShaderTests, FallbackAndNoRunnableSubShaderMessages)
{
    FakeShaderDevice device;
    const std::string unrunnable =
        "SubShader { Pass { Program \"vp\" { SubProgram \"d3d9 \" { \"!!vs_2_0\" } } } }";
    // A shader that names itself as fallback still compiles: the fallback is cleared and the
    // mistake reported.
    const auto self = Compile("Shader \"Self\" { SubShader { Pass { } } Fallback \"Self\" }", device);
    ASSERT_NE(self->shader, nullptr);
    EXPECT_TRUE(self->shader->fallbackName.empty());
    EXPECT_TRUE(HasMessage(self->errors, "can't fallback to the same shader name 'Self'"));

    const auto none = Compile("Shader \"None\" { " + unrunnable + " }", device);
    EXPECT_EQ(none->shader, nullptr);
    // The text parsed well, so the parsed record is there even though no shader came out of it.
    ASSERT_NE(none->parsed, nullptr);
    EXPECT_TRUE(HasMessage(none->errors, "No subshaders can run on this graphics card"));

    // "Fallback Off" makes the same failure a silent one: there is no shader, but no message
    // either.
    const auto off = Compile("Shader \"Off\" { " + unrunnable + " Fallback Off }", device);
    EXPECT_EQ(off->shader, nullptr);
    EXPECT_TRUE(off->errors.GetEntries().empty());

    // A warning of the same text at the same line hides nothing.
    for (const char* before : {"", "#LINE 0\n#warning Invalid channel binding (1 to 1)\n"})
    {
        SCOPED_TRACE(before);
        const auto broken = Compile(
            std::string(before) +
                "Shader \"Broken\" { SubShader { Pass { BindChannels { Bind \"Normal\", Vertex } } } }",
            device);
        EXPECT_EQ(broken->shader, nullptr);
        EXPECT_TRUE(HasMessage(broken->errors, "Invalid channel binding (1 to 1)"));
        EXPECT_TRUE(broken->errors.HasErrors());
    }
}

TEST(CompileShaderTests, RenderStateBecomesDeviceDescriptionsAndSheetValues)
{
    FakeShaderDevice device;
    const auto compiled = Compile(R"(Shader "States" { SubShader {
        Pass {
            Color (1, [_StateR], 0.5, 1)
            ZWrite Off ZTest Greater Cull Off ColorMask RB AlphaTest GEqual [_StateCutoff]
            Blend SrcAlpha OneMinusSrcAlpha
            Offset 1, 2.7
        }
        Pass { Color [_StateTint] Offset 0, -3.9 SetTexture [_MainTex] { constantColor (0.25, 0.5, 0.75, 1) combine constant } }
    } })",
                                  device);
    ASSERT_NE(compiled->shader, nullptr);
    const auto& passes = compiled->shader->GetSubShaders()[0]->GetPasses();
    const Pass& first = *passes[0];
    // Blend with two factors sets the alpha factors to the same pair, and the mask RB leaves only
    // the red and blue writes.
    EXPECT_EQ(first.blend,
              (BlendStateDesc{kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendSrcAlpha, kBlendOneMinusSrcAlpha,
                              kColorWriteR | kColorWriteB, kFuncGEqual, false}));
    EXPECT_EQ(first.depth, (DepthStateDesc{false, kFuncGreater}));
    // The offset's units are cut towards zero to a whole number, so 2.7 becomes 2 and the second
    // pass's -3.9 becomes -3. The factor stays a float.
    EXPECT_EQ(first.raster, (RasterStateDesc{kCullOff, 2, 1.0f}));
    EXPECT_EQ(passes[1]->raster, (RasterStateDesc{kCullBack, -3, 0.0f}));

    PropertySheet sheet;
    sheet.SetFloat(Name("_StateR"), 0.125f);
    sheet.SetFloat(Name("_StateCutoff"), 0.5f);
    sheet.SetVector(Name("_StateTint"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    // Each component is resolved by itself: only the green one is a property and comes from the
    // sheet, the others are the constants of the text.
    const Vector4f color = first.color.Get(sheet);
    EXPECT_EQ(color.x, 1.0f);
    EXPECT_EQ(color.y, 0.125f);
    EXPECT_EQ(color.z, 0.5f);
    EXPECT_EQ(first.alphaReference.Get(sheet), 0.5f);
    EXPECT_EQ(passes[1]->color.Get(sheet).w, 0.4f);
    const TextureStage& stage = passes[1]->stages[0];
    EXPECT_TRUE(stage.hasConstantColor);
    EXPECT_EQ(stage.constantColor.Get(sheet).z, 0.75f);
}

TEST(PassTests, BlendFactorsNeedTheirCapabilities)
{
    struct Case
    {
        std::array<int, 4> factors;
        BlendCaps caps;
        bool expected;
    };
    const BlendCaps none;
    // The three flags stand for constant factors, for a colour multiplied by itself and for
    // separate alpha factors. Source colour as the source factor needs the second, as does a
    // destination colour as the destination factor. The last two rows differ between colour and
    // alpha, so they need the third.
    const Case cases[] = {
        {{kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendSrcAlpha, kBlendOneMinusSrcAlpha}, none, true},
        {{kBlendSrcColor, kBlendZero, kBlendSrcColor, kBlendZero}, none, false},
        {{kBlendSrcColor, kBlendZero, kBlendSrcColor, kBlendZero}, {false, true, false}, true},
        {{kBlendOne, kBlendOneMinusDstColor, kBlendOne, kBlendOneMinusDstColor}, none, false},
        // Destination colour as a source factor is ordinary multiplicative blending.
        {{kBlendDstColor, kBlendZero, kBlendDstColor, kBlendZero}, none, true},
        {{kBlendConstantAlpha, kBlendOne, kBlendConstantAlpha, kBlendOne}, none, false},
        {{kBlendConstantAlpha, kBlendOne, kBlendConstantAlpha, kBlendOne}, {true, false, false}, true},
        {{kBlendOne, kBlendZero, kBlendDstColor, kBlendSrcColor}, none, false},
        {{kBlendOne, kBlendZero, kBlendDstColor, kBlendSrcColor}, {false, false, true}, true},
    };
    for (const Case& c : cases)
    {
        PassHolder pass;
        pass->blend.srcBlend = c.factors[0];
        pass->blend.dstBlend = c.factors[1];
        pass->blend.srcBlendAlpha = c.factors[2];
        pass->blend.dstBlendAlpha = c.factors[3];
        EXPECT_EQ(pass->AreStatesSupported(c.caps), c.expected) << c.factors[0] << " " << c.factors[1];
    }
    PassHolder unsupported;
    Program* empty = new Program;
    unsupported->SetProgram(1, empty);
    empty->Release();
    // All capabilities are there, so it is the program without variants that makes the pass
    // unsupported.
    EXPECT_FALSE(unsupported->AreStatesSupported({true, true, true}));
}

TEST(PassTests, StageMatrixPropertyGoesOntoTheBoundEnvironment)
{
    PropertySheet sheet;
    sheet.SetTextureWithTexelSize(Name("_StageTex"), 77, 4, 4, 0.25f, 0.25f, 1, 1);
    TexEnv& own = *sheet.GetTexEnv(Name("_StageTex"));
    // The count is taken after the texture is set, so that only changes made by GetTexEnv show up
    // below.
    const int changes = own.GetChangeCount();
    TextureStage stage = StageOn("_StageTex");
    EXPECT_EQ(stage.GetTexEnv(sheet), &own);
    EXPECT_TRUE(own.IsIdentity());
    EXPECT_EQ(own.GetChangeCount(), changes);

    stage.matrix = Name("_StageMatrix").index;
    // With a matrix property the sheet's own environment is written to and returned, not a copy.
    // The sheet has no value for this matrix, and still the environment is no longer marked as
    // identity and counts one change.
    EXPECT_EQ(stage.GetTexEnv(sheet), &own);
    EXPECT_FALSE(own.IsIdentity());
    EXPECT_EQ(own.GetChangeCount(), changes + 1);

    // A texture no sheet has binds the default environment.
    TextureStage missing = StageOn("_StageMissing");
    EXPECT_EQ(missing.GetTexEnv(sheet), &GetDefaultTexEnv(ShaderLang::kTexDimAny));
}

TEST(CompileShaderTests, ValidationUnderTheDeviceCapabilities)
{
    FakeShaderDevice device;
    // The first sub-shader fails on its separate alpha factors, the last on the combiners of
    // "_NoCombiner". In the second, the caster's SrcColor factor and the RGBM pass's combiners are
    // refused, but neither failure costs the sub-shader its place.
    const auto compiled = Compile(R"(Shader "Caps" {
        SubShader { Name "forward"
            Pass { Tags { "LightMode" = "ForwardBase" } Blend One Zero, DstColor SrcColor }
            Pass { Tags { "LightMode" = "ForwardAdd" } }
        }
        SubShader {
            Pass { Name "Base" Tags { "LightMode" = "Vertex" } }
            Pass { Name "Caster" Tags { "LightMode" = "ShadowCaster" } Blend SrcColor Zero }
            Pass { Name "Rgbm" Tags { "LightMode" = "VertexLMRGBM" } SetTexture [_NoCombiner] { combine texture } }
            GrabPass { Name "Grab" }
        }
        SubShader { Pass { Name "Combiner" SetTexture [_NoCombiner] { combine texture } } }
    })",
                                  device);
    ASSERT_NE(compiled->shader, nullptr);
    auto& subShaders = compiled->shader->GetSubShaders();
    // The forward sub-shader's separate alpha factors and the last one's
    // combiners are refused; the unsupported shadow caster stays listed
    // beyond the pass count and the RGBM lightmap pass is dropped.
    ASSERT_EQ(subShaders.size(), 1u);
    EXPECT_EQ(PassNames(*subShaders[0]), (std::vector<std::string>{"BASE", "CASTER", "GRAB"}));
    EXPECT_EQ(subShaders[0]->GetPassCount(), 2);
}

TEST(PassTests, SupportByKindAndProgramsWithoutFixedFunction)
{
    PropertySheet sheet;
    int combinerBuilds = 0;
    CapsPassValidator validator(PassSupportCaps{false, false, {}},
                                [&](Pass&, const PropertySheet&)
                                {
                                    ++combinerBuilds;
                                    return true;
                                });
    PassHolder grab(kPassGrab);
    EXPECT_FALSE(validator.IsSupported(*grab.pass, sheet));
    UsePass* borrowed = new UsePass("Some/BASE");
    EXPECT_FALSE(validator.IsSupported(*borrowed, sheet));
    borrowed->Release();

    PassHolder pass;
    // This pass has no programs, and the validator was built without fixed function, so nothing
    // could draw it. The loop below gives it both programs, which makes it supported.
    EXPECT_FALSE(validator.IsSupported(*pass.pass, sheet));
    for (int slot : {kProgramVertex, kProgramFragment})
    {
        Program* program = new Program;
        program->AddSubProgram(Variant(0));
        pass->SetProgram(slot, program);
        program->Release();
    }
    EXPECT_TRUE(validator.IsSupported(*pass.pass, sheet));
    // The callback ran once, for the pass that was accepted. The earlier refusals were decided
    // before the combiners were tried.
    EXPECT_EQ(combinerBuilds, 1);
}

TEST(CompileShaderTests, PropertiesBecomeTheDefaultSheet)
{
    FakeShaderDevice device;
    const auto compiled = Compile(R"(Shader "Props" {
        Properties {
            _DefColor ("Main Color", Color) = (1, 0.5, 0.25, 0.75)
            _DefCutoff ("Cutoff", Range (0.01, 1)) = 0.5
            _DefMain ("Base", 2D) = "white" { TexGen SphereMap Matrix [_DefRotation] }
            _DefCube ("Reflection", Cube) = "" {}
        }
        SubShader { Pass { } }
    })",
                                  device);
    ASSERT_NE(compiled->shader, nullptr);
    const ShaderPropertyDefList& defs = compiled->shader->properties;
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[1].description, "Cutoff");
    // A range stores its default first and then its limits: 0.5 within 0.01 to 1, with the fourth
    // value unused at 0.
    EXPECT_EQ(defs[1].values, (std::array<float, 4>{0.5f, 0.01f, 1.0f, 0.0f}));
    EXPECT_TRUE(defs[2].texture->hasMatrix);
    EXPECT_EQ(defs[2].texture->matrixName, Name("_DefRotation"));
    EXPECT_FALSE(defs[3].texture->hasMatrix);
    EXPECT_EQ(defs[3].texture->defaultTextureName, Name(""));

    PropertySheet& sheet = compiled->shader->GetDefaultSheet();
    EXPECT_EQ(sheet.GetVector(Name("_DefColor")).z, 0.25f);
    EXPECT_EQ(sheet.GetFloat(Name("_DefCutoff")), 0.5f);
    const TexEnv& main = *sheet.GetTexEnv(Name("_DefMain"));
    // SphereMap becomes generation mode 1. The declared dimension is 2 for a 2D texture and 4 for
    // the cube further down.
    EXPECT_EQ(main.GetTexGen(), 1);
    EXPECT_EQ(main.GetDeclaredDimension(), 2);
    EXPECT_EQ(main.GetDefaultTextureName(), Name("white"));
    // The property block names a matrix, and that alone takes the environment out of its identity
    // state.
    EXPECT_FALSE(main.IsIdentity());
    EXPECT_EQ(sheet.GetTexEnv(Name("_DefCube"))->GetDeclaredDimension(), 4);
    // A texel size exists only once a texture is assigned.
    EXPECT_FALSE(sheet.HasProperty(Name("_DefMain_TexelSize")));
}

namespace
{
// Carries just the number of stages, so the log can show which combiners were set.
struct FakeCombiners : TextureCombiners
{
    explicit FakeCombiners(std::size_t stageCount) : stageCount(stageCount) {}
    std::size_t stageCount;
};

// Writes each call as a line; state blocks are the fake's own records.
class RecordingPassDevice : public PassDevice
{
public:
    void EnableFog(const GfxFogParams& fog) override
    {
        Log("fog %d (%g %g %g %g) %g %g %g", fog.mode, fog.color.r, fog.color.g, fog.color.b, fog.color.a,
            fog.start, fog.end, fog.density);
    }
    void DisableFog() override { calls.push_back("fog off"); }
    void SetShaders(SubProgram* vertex, SubProgram* fragment, const PropertySheet&) override
    {
        // A missing program is logged as -1 and a present one by its keyword mask, so "shaders 0
        // 0" means two programs whose variants have no keywords.
        Log("shaders %d %d", ProgramMask(vertex), ProgramMask(fragment));
        // Remembered for IsFragmentShaderActive, by which a pass finds out after SetShaders
        // whether its combiners are needed.
        fragmentActive = fragment != nullptr;
    }
    bool IsFragmentShaderActive() const override { return fragmentActive; }
    void SetFFLighting(bool lighting, bool separateSpecular, int colorMaterial) override
    {
        Log("lighting %d %d %d", lighting, separateSpecular, colorMaterial);
    }
    void SetMaterial(const MaterialParams& m) override
    {
        // Logs one component of each colour, a different one each time, so a mix-up of colours or
        // components would show in the line.
        Log("material %g %g %g %g %g", m.ambient.r, m.diffuse.g, m.specular.b, m.emission.a, m.shininess);
    }
    void SetColor(const ColorRGBAf& c) override { Log("color %g %g %g %g", c.r, c.g, c.b, c.a); }
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        ++blocksMade;
        blends.push_back(desc);
        // The state handed out is the address of the stored description. A deque keeps its
        // elements in place when more are pushed to the end, which a vector would not.
        return reinterpret_cast<const DeviceBlendState*>(&blends.back());
    }
    const DeviceDepthState* CreateDepthState(const DepthStateDesc&) override
    {
        // A null state still counts as made. After two applies the count must be 3, so the pass
        // may not take a null block as a sign that it has to be created again.
        ++blocksMade;
        return nullptr;
    }
    const DeviceRasterState* CreateRasterState(const RasterStateDesc&) override
    {
        ++blocksMade;
        return nullptr;
    }
    void SetBlendState(const DeviceBlendState* state, float alphaReference) override
    {
        // The pointer came from CreateBlendState, so casting it back gives the description that
        // was stored there.
        const auto* desc = reinterpret_cast<const BlendStateDesc*>(state);
        Log("blend %d %d ref %g", desc->srcBlend, desc->dstBlend, alphaReference);
    }
    void SetDepthState(const DeviceDepthState*) override { calls.push_back("depth"); }
    void SetRasterState(const DeviceRasterState*) override { calls.push_back("raster"); }
    std::unique_ptr<TextureCombiners> CreateTextureCombiners(const std::vector<TextureStage>& stages,
                                                             const PropertySheet&) override
    {
        // Plays a device with two texture units: three stages cannot be built, and null tells the
        // pass so.
        if (stages.size() > 2)
            return nullptr;
        return std::make_unique<FakeCombiners>(stages.size());
    }
    void SetTextureCombiners(const TextureCombiners& combiners, const PropertySheet&) override
    {
        Log("combiners %zu", static_cast<const FakeCombiners&>(combiners).stageCount);
    }

    std::vector<std::string> calls;
    std::deque<BlendStateDesc> blends;
    int blocksMade = 0;
    bool fragmentActive = false;

private:
    template <class... Args> void Log(const char* format, Args... args)
    {
        calls.push_back(FormatString(format, args...));
    }
    static int ProgramMask(const SubProgram* variant)
    {
        return variant != nullptr ? static_cast<int>(variant->keywordMask) : -1;
    }
};

// Returns the program with its first reference, which the caller has to release once the pass has
// taken its own.
Program* ProgramOf(std::initializer_list<std::uint32_t> masks)
{
    Program* program = new Program;
    for (std::uint32_t mask : masks)
        program->AddSubProgram(Variant(mask));
    return program;
}
} // namespace

TEST(PassApplyTests, FixedFunctionPassSendsItsStateInOrderThroughTheSheet)
{
    PropertySheet sheet;
    sheet.SetVector(Name("_ApplyColor"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    sheet.SetFloat(Name("_ApplyCutoff"), 0.5f);
    PassHolder pass;
    pass->lighting = true;
    pass->color.SetProperty(Name("_ApplyColor").index);
    pass->alphaReference.SetProperty(Name("_ApplyCutoff").index);
    pass->materialDiffuse.Components()[1].SetConstant(0.5f);
    pass->shininess.SetConstant(0.7f);
    pass->blend.srcBlend = kBlendSrcAlpha;
    pass->blend.dstBlend = kBlendOneMinusSrcAlpha;
    // -1 leaves the fog mode to the global setting, which is 2 at the first apply and gives "fog
    // 2" in the log. The colour and range still come from the pass.
    pass->fogMode = -1;
    pass->fogColor.Components()[0].SetConstant(1.0f);
    pass->fogStart.SetConstant(2.0f);
    pass->fogEnd.SetConstant(8.0f);
    pass->stages = {StageOn("_MainTex"), StageOn("_Detail")};

    RecordingPassDevice device;
    ASSERT_TRUE(pass->CreateCombiners(device, sheet));
    SetGlobalFogMode(2);
    // Apply returns the address of the pass's own channel table, not a copy.
    EXPECT_EQ(pass->Apply(sheet, device, 0), &pass->channels);
    const std::vector<std::string> expected = {
        "fog 2 (1 0 0 0) 2 8 0", "shaders -1 -1",      "lighting 1 0 0", "material 0 0.5 0 1 0.7",
        "color 0.25 0.5 0.75 1", "blend 5 10 ref 0.5", "depth",          "raster",
        "combiners 2",
    };
    EXPECT_EQ(device.calls, expected);

    // The blocks are made once; a sheet change is read on the next apply.
    sheet.SetFloat(Name("_ApplyCutoff"), 0.25f);
    SetGlobalFogMode(0);
    pass->lighting = false;
    device.calls.clear();
    pass->Apply(sheet, device, 0);
    // One blend, one depth and one raster block for both applies. The new cutoff still gets
    // through, because it is passed along with the blend block and is not part of it.
    EXPECT_EQ(device.blocksMade, 3);
    EXPECT_EQ(device.calls[0], "fog off");
    // With lighting off and no vertex program the material line is missing, so the colour moves up
    // from index 4 to 3 and the blend line from 5 to 4.
    EXPECT_EQ(device.calls[3], "color 0.25 0.5 0.75 1");
    EXPECT_EQ(device.calls[4], "blend 5 10 ref 0.25");

    // Combiners the device cannot build leave the pass without any.
    PassHolder wide;
    wide->stages.assign(3, StageOn("_MainTex"));
    EXPECT_FALSE(wide->CreateCombiners(device, sheet));
    EXPECT_EQ(wide->GetCombiners(), nullptr);
}

TEST(PassApplyTests, ProgramsAreChosenByKeywordAndAFragmentProgramSkipsTheCombiners)
{
    const std::uint32_t k1 = Bit("VARIANT_K1");
    PropertySheet sheet;
    RecordingPassDevice device;
    PassHolder pass;
    pass->stages = {StageOn("_MainTex")};
    ASSERT_TRUE(pass->CreateCombiners(device, sheet));
    // The two programs list their variants in opposite order, so a choice by position instead of
    // by keyword would log different masks.
    for (auto [slot, program] :
         {std::pair{kProgramVertex, ProgramOf({0, k1})}, std::pair{kProgramFragment, ProgramOf({k1, 0})}})
    {
        pass->SetProgram(slot, program);
        program->Release();
    }
    // The pass has working combiners, but the fragment program takes their place, so the expected
    // list ends with the raster state.
    pass->Apply(sheet, device, k1);
    // Without lighting the material still goes to a vertex program.
    const std::vector<std::string> expected = {
        "fog off",        FormatString("shaders %d %d", k1, k1),
        "lighting 0 0 0", "material 0 0 0 1 0",
        "color 0 0 0 1",  "blend 1 0 ref 0",
        "depth",          "raster",
    };
    EXPECT_EQ(device.calls, expected);
    device.calls.clear();
    pass->Apply(sheet, device, 0);
    EXPECT_EQ(device.calls[1], "shaders 0 0");

    // Borrowed and grab passes send nothing and give no channels.
    for (int kind : {kPassUse, kPassGrab})
    {
        PassHolder other(kind);
        device.calls.clear();
        EXPECT_EQ(other->Apply(sheet, device, 0), nullptr);
        EXPECT_TRUE(device.calls.empty());
    }
}

TEST(PassTests, StageUsabilityByDimensionAndLightTextures)
{
    const TextureStage plain = StageOn("_MainTex");
    const TextureStage light = StageOn("_LightTexture0");
    const TextureStage lightB = StageOn("_LightTextureB0");
    const TextureStageCaps none{false, false, false};
    const TextureStageCaps all{true, true, true};
    // A plain 2D texture needs no capability, while the same texture as 3D or cube does. A light
    // texture is refused even as 2D when the capabilities are missing.
    EXPECT_TRUE(plain.IsUsable(::kTexDim2D, none));
    EXPECT_FALSE(plain.IsUsable(::kTexDim3D, none));
    EXPECT_FALSE(plain.IsUsable(::kTexDimCube, none));
    EXPECT_FALSE(light.IsUsable(::kTexDim2D, none));
    EXPECT_FALSE(lightB.IsUsable(::kTexDim2D, none));
    EXPECT_TRUE(plain.IsUsable(::kTexDim3D, all));
    EXPECT_TRUE(lightB.IsUsable(::kTexDimCube, all));
    // Only the first flag differs from the full set, so the light texture is refused for lack of
    // that one.
    EXPECT_FALSE(light.IsUsable(::kTexDim3D, {false, true, true}));
}

namespace
{
// Hands out test textures as the temporary render textures.
class FakeGrabber : public ScreenGrabber
{
public:
    bool GetCurrentCamera(GrabCamera& out) override
    {
        out = camera;
        return hasCamera;
    }
    bool GetActiveRenderTextureSize(int& width, int& height) override
    {
        width = targetWidth;
        height = targetHeight;
        // A width of 0 means that no render texture is active, and the grab then takes the size of
        // the camera's viewport.
        return targetWidth > 0;
    }
    Texture* GetTemporaryTexture(int width, int height) override
    {
        taken.push_back({width, height});
        live.push_back(NewTestTexture(::kTexDim2D, width, height));
        return live.back();
    }
    // Takes the texture off the live list before destroying it, so live holds just the textures
    // still handed out. Those left at the end are the test's to destroy.
    void ReleaseTemporaryTexture(Texture* texture) override
    {
        ++released;
        std::erase(live, texture);
        DestroyObjectLocked(texture);
    }
    void GrabPixels(Texture& texture, int x, int y, int width, int height) override
    {
        grabs.push_back({texture.GetInstanceID(), x, y, width, height});
    }

    GrabCamera camera;
    bool hasCamera = true;
    int targetWidth = 0;
    int targetHeight = 0;
    std::vector<std::pair<int, int>> taken;
    std::vector<std::vector<int>> grabs;
    std::vector<Texture*> live;
    int released = 0;
};
} // namespace

TEST(GrabPassTests, GrabsTheFrameIntoATemporaryTextureThatLaterPassesSample)
{
    StartTextureModel();
    InitializeGlobalPropertySheet();
    FakeGrabber grabber;
    // The numbers are chosen for rounding and limits: fractions below and above one half, a half,
    // a negative height and, further down, a viewport height that is not a number.
    grabber.camera.renderRect = Rectf(10.4f, 20.6f, 99.5f, -3.0f);
    grabber.camera.screenViewportWidth = 320.4f;
    grabber.camera.screenViewportHeight = std::nanf("");
    grabber.camera.projection.SetIdentity();
    grabber.camera.projection.Get(0, 0) = 2.0f;
    SetScreenGrabber(&grabber);
    RecordingPassDevice device;
    PropertySheet sheet;
    PassHolder grab(kPassGrab);

    EXPECT_EQ(grab->Apply(sheet, device, 0), nullptr);
    EXPECT_TRUE(device.calls.empty());
    // The viewport width of 320.4 rounds to 320, and the height that is not a number becomes 0.
    ASSERT_EQ(grabber.taken, (std::vector<std::pair<int, int>>{{320, 0}}));
    ASSERT_EQ(grabber.grabs.size(), 1u);
    // The rectangle is rounded to the nearest whole pixel: 10.4 to 10, 20.6 to 21 and 99.5 to 100.
    // The height of -3 is raised to 0.
    EXPECT_EQ(grabber.grabs[0], (std::vector<int>{grabber.live[0]->GetInstanceID(), 10, 21, 100, 0}));
    EXPECT_EQ(grabber.live[0]->GetFilterMode(), 1);
    TexEnv* texEnv = GetGlobalProperties()->GetTexEnv(Name("_GrabTexture"));
    ASSERT_NE(texEnv, nullptr);
    EXPECT_EQ(texEnv->GetAssignedTextureID(), grabber.live[0]->GetTextureID());
    EXPECT_EQ(texEnv->GetTexGen(), 3);
    const Matrix4x4f& m = texEnv->GetMatrix();
    // The matrix halves the projected position and adds one half, which moves the range -1 to 1
    // onto 0 to 1. The projection's 2 therefore becomes 2 * 0.5 = 1, and its 1 becomes 0.5.
    EXPECT_FLOAT_EQ(m.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(m.Get(0, 3), 0.5f);
    EXPECT_FLOAT_EQ(m.Get(2, 3), 0.5f);

    // Into a render texture, the second grab gives the first texture back first.
    grabber.targetWidth = 256;
    grabber.targetHeight = 128;
    grab->Apply(sheet, device, 0);
    EXPECT_EQ(grabber.released, 1);
    // With a render texture active, the size comes from that target and no longer from the
    // camera's viewport.
    EXPECT_EQ(grabber.taken.back(), (std::pair<int, int>{256, 128}));
    ASSERT_EQ(grabber.live.size(), 1u);

    // Without a camera nothing is grabbed and the texture is kept.
    grabber.hasCamera = false;
    grab->Apply(sheet, device, 0);
    EXPECT_EQ(grabber.taken.size(), 2u);
    EXPECT_EQ(grabber.released, 1);

    // The grabber is a local object, so it must be taken out before the test ends. The remembered
    // grab texture is forgotten before the loop destroys it, or a later grab would try to release
    // a texture that is gone.
    SetScreenGrabber(nullptr);
    ForgetGrabTexture();
    for (Texture* texture : grabber.live)
        DestroyObjectLocked(texture);
}
