/*
 * Checks how a Program picks a variant for a keyword mask, keeps that choice, judges its own
 * validity and merges channels, with a fake in place of the GPU side. Variant builds a SubProgram
 * around a FakeDeviceProgram, AddSubProgram takes it over, and the tests then question the
 * program. The fake's static count of live objects shows when variants are deleted, so tests that
 * compare it with exact numbers need earlier programs to have been released.
 */
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ShaderLang;

namespace
{
// Stands in for the device's GPU program; counts the live ones.
class FakeDeviceProgram : public VariantDeviceProgram
{
public:
    explicit FakeDeviceProgram(bool supported = true) : supported(supported) { ++alive; }
    ~FakeDeviceProgram() override { --alive; }
    bool IsSupported() const override { return supported; }
    // Null while the optional is empty; a test fills the optional to make the device's own list
    // take part.
    const ChannelAssigns* GetChannelAssigns() const override { return ownChannels ? &*ownChannels : nullptr; }
    const std::vector<VariantTexture>* GetTextures() const override
    {
        return ownTextures ? &*ownTextures : nullptr;
    }

    static inline int alive = 0;
    bool supported;
    std::optional<ChannelAssigns> ownChannels;
    std::optional<std::vector<VariantTexture>> ownTextures;
};

std::unique_ptr<SubProgram> Variant(std::uint32_t mask, bool supported = true)
{
    auto variant = std::make_unique<SubProgram>(std::make_unique<FakeDeviceProgram>(supported));
    variant->keywordMask = mask;
    return variant;
}

// Owns a program's first reference for a test.
struct ProgramHolder
{
    ProgramHolder() : program(new Program) {}
    ~ProgramHolder() { program->Release(); }
    Program* operator->() const { return program; }
    Program* program;
};

// Turns a keyword into its mask bit, so the index has to stay below 32 for the shift to be
// defined.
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

TEST(ProgramTests, SelectsTheBestScoringVariantFirstOnTies)
{
    const std::uint32_t k1 = Bit("VARIANT_K1"), k2 = Bit("VARIANT_K2"), k3 = Bit("VARIANT_K3");
    ProgramHolder program;
    program->AddSubProgram(Variant(k1));
    program->AddSubProgram(Variant(k1 | k2));
    program->AddSubProgram(Variant(k3));
    const auto& variants = program->GetSubPrograms();

    struct Case
    {
        std::uint32_t keywords;
        int expected;
    };
    // Scores: {K1,K2} 2; only K3: 1 against -16 and -32; nothing: -16, -32, -16.
    const Case cases[] = {{k1 | k2, 1}, {k3, 2}, {0, 0}, {k1 | k2, 1}, {k1 | k3, 0}};
    // The last case is a tie: with K1 and K3 set, the first and third variants each match one
    // keyword, and the lower index wins. Repeating {K1,K2} after other sets makes the program
    // choose afresh.
    for (const Case& c : cases)
        EXPECT_EQ(program->SelectSubProgram(c.keywords), variants[c.expected].get()) << c.keywords;
}

TEST(ProgramTests, CachedChoiceIsKeptUntilTheKeywordsChange)
{
    const std::uint32_t k1 = Bit("VARIANT_K1");
    ProgramHolder program;
    program->AddSubProgram(Variant(0));
    SubProgram* plain = program->SelectSubProgram(k1);
    // A variant added later is only seen once the keyword set differs.
    program->AddSubProgram(Variant(k1));
    EXPECT_EQ(program->SelectSubProgram(k1), plain);
    EXPECT_EQ(program->SelectSubProgram(0), plain);
    // Asking for no keywords in between replaced the cached choice, so K1 is scored again and the
    // exact match now beats the plain variant.
    EXPECT_EQ(program->SelectSubProgram(k1), program->GetSubPrograms()[1].get());
}

TEST(ProgramTests, ValidityNeedsAVariantAndNoRefusedOne)
{
    {
        ProgramHolder empty;
        empty->AddSubProgram(nullptr);
        EXPECT_FALSE(empty->IsValid());
        EXPECT_EQ(empty->SelectSubProgram(0), nullptr);
    }
    {
        ProgramHolder lastUnsupported;
        lastUnsupported->AddSubProgram(Variant(0));
        // The refused variant is not stored, which keeps the size at one, yet it still makes the
        // whole program invalid.
        lastUnsupported->AddSubProgram(Variant(0, false));
        EXPECT_FALSE(lastUnsupported->IsValid());
        EXPECT_EQ(lastUnsupported->GetSubPrograms().size(), 1u);
    }
    {
        ProgramHolder noDeviceProgram;
        noDeviceProgram->AddSubProgram(std::make_unique<SubProgram>(nullptr));
        EXPECT_FALSE(noDeviceProgram->IsValid());
    }
    // The blocks above have closed and released their programs, so the live count below covers
    // this program's variant alone.
    ProgramHolder fine;
    fine->AddSubProgram(Variant(0));
    EXPECT_TRUE(fine->IsValid());
    // The refused variant was deleted at once: only the kept ones live on.
    EXPECT_EQ(FakeDeviceProgram::alive, 1);
}

TEST(ProgramTests, LastReleaseDeletesTheVariants)
{
    Program* program = new Program;
    program->AddSubProgram(Variant(0));
    program->AddSubProgram(Variant(0));
    // Two references now exist: the first Release leaves both variants alive, and the second
    // deletes them with the program.
    program->Retain();
    program->Release();
    EXPECT_EQ(FakeDeviceProgram::alive, 2);
    program->Release();
    EXPECT_EQ(FakeDeviceProgram::alive, 0);
}

TEST(ProgramTests, MergeChannelsTakesDeviceBindingsAndSetsTheShadowFlag)
{
    ProgramHolder program;
    auto glslLike = std::make_unique<FakeDeviceProgram>();
    glslLike->ownChannels.emplace();
    // Bind takes the channel first and the slot second, so this puts channel 5 into slot 13.
    glslLike->ownChannels->Bind(5, 13);
    auto withAttributes = std::make_unique<SubProgram>(std::move(glslLike));
    withAttributes->keywordMask = Bit("SHADOWS_CUBE");
    withAttributes->channels.Bind(0, 1);
    program->AddSubProgram(std::move(withAttributes));
    auto plain = Variant(Bit("LIGHTMAP_ON"));
    plain->channels.Bind(1, 3);
    program->AddSubProgram(std::move(plain));

    ChannelAssigns pass;
    program->MergeChannels(pass);
    EXPECT_TRUE(program->HasShadowVariant());
    EXPECT_EQ(pass.sources[1], 0);
    EXPECT_EQ(pass.sources[3], 1);
    EXPECT_EQ(pass.sources[13], 5);
    // Merging also writes the device's binding back into the variant that owns it, while the other
    // variant's slot 13 stays unbound at -1.
    EXPECT_EQ(program->GetSubPrograms()[0]->channels.sources[13], 5);
    EXPECT_EQ(program->GetSubPrograms()[1]->channels.sources[13], -1);

    ProgramHolder noShadows;
    noShadows->AddSubProgram(Variant(Bit("SHADOWS_OFF") | Bit("SHADOWS_SOFT")));
    noShadows->MergeChannels(pass);
    EXPECT_FALSE(noShadows->HasShadowVariant());
}

TEST(ProgramTests, TextureChannelsFollowTheTextureCoordinateGeneration)
{
    PropertySheet sheet;
    sheet.GetOrCreateTexEnv(Name("_VariantSphere")).texEnv->SetTexGen(1);
    sheet.GetOrCreateTexEnv(Name("_VariantObject")).texEnv->SetTexGen(2);
    sheet.GetOrCreateTexEnv(Name("_VariantPlain"));

    ProgramHolder program;
    auto variant = Variant(0);
    variant->textures = {{0, Name("_VariantSphere").index, 2},
                         {1, Name("_VariantObject").index, 2},
                         {2, Name("_VariantPlain").index, 2},
                         {3, Name("_VariantUnknown").index, 2}};
    program->AddSubProgram(std::move(variant));
    ChannelAssigns channels;
    program->BindTextureChannels(channels, sheet);
    // A texture's slot is 5 plus its place in the list. Generation mode 1 leaves slot 5 empty and
    // binds channel 1 to slot 3, mode 2 leaves slot 6 empty, and the plain and unknown textures
    // take channel 3 in slots 7 and 8.
    EXPECT_EQ(channels.sources[3], 1);
    EXPECT_EQ(channels.sources[5], -1);
    EXPECT_EQ(channels.sources[6], -1);
    EXPECT_EQ(channels.sources[7], 3);
    EXPECT_EQ(channels.sources[8], 3);

    // The device program's own list wins, and a list longer than the texture
    // coordinate slots stops at the last input slot.
    auto device = std::make_unique<FakeDeviceProgram>();
    // Forty entries would reach slot 44; filling stops at 28, so bits 5 to 28 are set. The entries
    // share 0 as their first field, which shows that the slot comes from the position.
    device->ownTextures = std::vector<VariantTexture>(40, {0, Name("_VariantPlain").index, 2});
    SubProgram own(std::move(device));
    own.textures = {{0, Name("_VariantSphere").index, 2}};
    ChannelAssigns many;
    own.BindTextureChannels(many, sheet);
    EXPECT_EQ(many.sources[3], -1);
    EXPECT_EQ(many.sources[5], 3);
    EXPECT_EQ(many.sources[28], 3);
    EXPECT_EQ(many.boundSlots, ((1u << 29) - 1) & ~((1u << 5) - 1));
}

TEST(ProgramTests, UnbindKeepsTheChannelMarkedAsUsed)
{
    ChannelAssigns channels;
    channels.Bind(3, 4);
    channels.Unbind(4);
    EXPECT_EQ(channels.sources[4], -1);
    EXPECT_EQ(channels.boundSlots, 0u);
    EXPECT_EQ(channels.usedChannels, 1u << 3);
}
