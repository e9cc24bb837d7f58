// Laying out a 1000-character paragraph of 16 lines with the uncached text
// layout, and wrapped at 300 pixels with the GUI's cached layout, against
// the bare loop of the two font queries per character they make (the
// baseline): measuring lines and writing four vertices per character should
// stay within a few times the font's own work. And a GUI frame of 200
// distinct labels that are all in the cache, against laying the same 200
// out (all misses): a hit frame should cost a small part and allocate
// nothing.
#include "AllocationCounter.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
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

void BM_GenerateWrappedGUIParagraph(benchmark::State& state)
{
    Font* font = MakeFont();
    const std::string paragraph = MakeParagraph();
    const std::vector<UInt16> text(paragraph.begin(), paragraph.end());
    for (auto _ : state)
    {
        TextMeshGenerator2 generator(UTF16Text(text.data(), int(text.size())), font, 0, 300, 16, 0, 0);
        benchmark::DoNotOptimize(generator.GetRect());
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_GenerateWrappedGUIParagraph);

constexpr int kLabels = 200;

std::vector<std::vector<UInt16>> MakeLabels()
{
    std::vector<std::vector<UInt16>> labels;
    for (int i = 0; i < kLabels; ++i)
    {
        const std::string label = "Label number " + std::to_string(i);
        labels.emplace_back(label.begin(), label.end());
    }
    return labels;
}

void LookUpLabels(Font* font, const std::vector<std::vector<UInt16>>& labels)
{
    for (const std::vector<UInt16>& label : labels)
        benchmark::DoNotOptimize(
            TextMeshGenerator2::Get(UTF16Text(label.data(), int(label.size())), font, 0, 0, 16, 0, 0));
}

void BM_GUILabelsAllMisses(benchmark::State& state)
{
    Font* font = MakeFont();
    const std::vector<std::vector<UInt16>> labels = MakeLabels();
    for (auto _ : state)
    {
        TextMeshGenerator2::ClearAll();
        LookUpLabels(font, labels);
    }
    TextMeshGenerator2::ClearAll();
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_GUILabelsAllMisses);

void BM_GUILabelsAllHits(benchmark::State& state)
{
    Font* font = MakeFont();
    const std::vector<std::vector<UInt16>> labels = MakeLabels();
    LookUpLabels(font, labels);
    for (auto _ : state)
        LookUpLabels(font, labels);
    state.counters["allocations per frame"] =
        double(benchalloc::CountAllocationsOf([&] { LookUpLabels(font, labels); }));
    TextMeshGenerator2::ClearAll();
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_GUILabelsAllHits);
} // namespace
