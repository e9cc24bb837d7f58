// Laying out a 1000-character paragraph of 16 lines with the uncached text
// layout against the bare loop of the two font queries per character it
// makes (the baseline): measuring each line first and writing four vertices
// per character should stay within a few times the font's own work.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kCharacters = 1000;

// An imported font of the printable ASCII characters.
Font* MakeFont()
{
    StartObjectModel<Font>();
    Font* font = NewObject<Font>();
    font->SetGridFont(false);
    font->SetLineSpacing(18);
    for (int code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = static_cast<UInt32>(code);
        info.width = 6.0f + float(code % 5);
        info.vert = Rectf(0, -2, info.width, -12);
        info.uv = Rectf(float(code % 16) / 16.0f, float(code / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        font->GetCharacterRects().push_back(info);
    }
    font->RebuildCharacterLookup();
    return font;
}

std::string MakeParagraph()
{
    const std::string words = "the quick brown fox jumps over a lazy dog ";
    std::string text;
    for (int i = 0; static_cast<int>(text.size()) < kCharacters; ++i)
        text += static_cast<int>(text.size()) % 64 == 63 ? '\n'
                                                         : words[static_cast<std::size_t>(i) % words.size()];
    return text;
}

void BM_FontQueries(benchmark::State& state)
{
    Font* font = MakeFont();
    const std::string text = MakeParagraph();
    for (auto _ : state)
    {
        float sum = 0;
        for (char c : text)
        {
            Rectf vert, uv;
            bool flipped;
            font->GetCharacterRenderInfo(c, 0, 0, vert, uv, flipped);
            sum += vert.x + uv.y + font->GetCharacterWidth(c, 0, 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_FontQueries);

void BM_GenerateParagraph(benchmark::State& state)
{
    TextMeshGenerator generator;
    generator.SetFont(MakeFont());
    generator.SetText(MakeParagraph());
    generator.m_LineSpacing = 1;
    generator.m_TabSize = 24;
    generator.m_Alignment = 1;
    generator.m_Anchor = 4;
    std::vector<TextVertex> vertices(4 * kCharacters);
    std::vector<UInt16> indices(6 * kCharacters);
    for (auto _ : state)
    {
        int vertexCount = 0;
        int indexCount = 0;
        AABB bounds;
        generator.Generate(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
        benchmark::DoNotOptimize(vertexCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_GenerateParagraph);
} // namespace
