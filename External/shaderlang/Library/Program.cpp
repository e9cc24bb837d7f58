/*
 * Keeps the keyword variants of one GPU program and picks among them. AddSubProgram fills the
 * list, MergeChannels collects bindings and the shadow flag when a pass takes the program, and
 * SelectSubProgram scores the variants and keeps its last answer. Variants belong in the list
 * before the first selection, because adding one does not drop that answer.
 */
#include "External/shaderlang/Library/Program.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"

#include <bit>
#include <limits>

namespace ShaderLang
{
namespace
{
// Channel and input numbers of ChannelAssigns.
enum
{
    kNormalChannel = 1,
    kTexCoordChannel = 3,
    kNormalInput = 3,
    kFirstTexCoordSetInput = 5,
    kTexCoordSetCount = 8,
};

enum
{
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
};

// A keyword the variant needs and that is off outweighs sixteen enabled
// keywords it uses.
int ScoreVariant(std::uint32_t keywords, std::uint32_t mask)
{
    // With keywords 0b011, mask 0b011 scores 2, mask 0 scores 0 and mask 0b101 scores 1 - 16 =
    // -15.
    return std::popcount(keywords & mask) - 16 * std::popcount(mask & ~keywords);
}
} // namespace

void BindTexCoordForTexGen(ChannelAssigns& channels, int texGen, int index)
{
    if (texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal)
        channels.Bind(kNormalChannel, kNormalInput);
    else if (texGen != kTexGenObject && index < kTexCoordSetCount)
        channels.Bind(kTexCoordChannel, kFirstTexCoordSetInput + index);
}

void SubProgram::BindTextureChannels(ChannelAssigns& channels, const PropertySheet& sheet) const
{
    const GpuProgramParameters* own = m_DeviceProgram ? m_DeviceProgram->GetParams() : nullptr;
    const std::vector<TextureParameter>& list = (own != nullptr ? *own : params).textures;
    // The coordinate set is the texture's place in the list, not its unit.
    for (int j = 0; j < static_cast<int>(list.size()); ++j)
    {
        FastPropertyName name;
        name.index = list[j].name;
        int dimension = 0;
        int texGen = 0;
        sheet.GetTextureInfo(name, &dimension, &texGen);
        BindTexCoordForTexGen(channels, texGen, j);
    }
}

void Program::Release()
{
    if (--m_ReferenceCount <= 0)
        delete this;
}

void Program::AddSubProgram(std::unique_ptr<SubProgram> variant)
{
    if (!variant)
        return;
    // Set for refused variants too; IsValid needs this and no refusal, so an empty program is not
    // valid.
    m_HasVariant = true;
    const VariantDeviceProgram* device = variant->GetDeviceProgram();
    // Listed variants therefore have a device program, which MergeChannels relies on when it uses
    // the pointer unchecked.
    if (device != nullptr && device->IsSupported())
        m_SubPrograms.push_back(std::move(variant));
    else
        m_Unsupported = true;
}

SubProgram* Program::SelectSubProgram(std::uint32_t keywords)
{
    // A null result is not treated as cached; the search over the empty list simply runs again.
    if (m_CachedVariant != nullptr && m_CachedKeywords == keywords)
        return m_CachedVariant;
    SubProgram* best = nullptr;
    int bestScore = std::numeric_limits<int>::min();
    for (const std::unique_ptr<SubProgram>& variant : m_SubPrograms)
    {
        const int score = ScoreVariant(keywords, variant->keywordMask);
        // Strictly greater, so the variant added first wins a tie. Starting from the lowest int
        // lets a variant with a negative score still be chosen.
        if (score > bestScore)
        {
            bestScore = score;
            best = variant.get();
        }
    }
    m_CachedKeywords = keywords;
    m_CachedVariant = best;
    return best;
}

void Program::UpdateShadowFlag()
{
    // Looked up once, on the first call, and shared by all programs.
    static const std::uint32_t kShadowKeywords = (1u << GetShaderKeywordIndex("SHADOWS_DEPTH")) |
                                                 (1u << GetShaderKeywordIndex("SHADOWS_CUBE")) |
                                                 (1u << GetShaderKeywordIndex("SHADOWS_SCREEN"));
    m_UsesShadowKeywords = false;
    for (const std::unique_ptr<SubProgram>& variant : m_SubPrograms)
    {
        if ((variant->keywordMask & kShadowKeywords) != 0)
            m_UsesShadowKeywords = true;
    }
}

void Program::MergeChannels(ChannelAssigns& channels)
{
    UpdateShadowFlag();
    for (const std::unique_ptr<SubProgram>& variant : m_SubPrograms)
    {
        if (const ChannelAssigns* own = variant->GetDeviceProgram()->GetChannelAssigns())
        {
            channels.Merge(*own);
            // Stored in the variant as well, so its own table includes what its device program
            // declares.
            variant->channels.Merge(*own);
        }
        channels.Merge(variant->channels);
    }
}

void Program::BindTextureChannels(ChannelAssigns& channels, const PropertySheet& sheet) const
{
    // Covers every variant, since the keywords that will pick one are not known here.
    for (const std::unique_ptr<SubProgram>& variant : m_SubPrograms)
        variant->BindTextureChannels(channels, sheet);
}
} // namespace ShaderLang
