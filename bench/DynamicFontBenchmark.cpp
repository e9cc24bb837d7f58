// A dynamic font caching 300 new characters at 24 pixels (drawn by FreeType,
// packed into the texture, entered into the lookup) against the bare
// FreeType loop that draws the same characters (the baseline): the font's
// own work should stay within half as much again. Uploads go to the inert
// texture device and are left out. And the same text again once every
// character is cached: a lookup per character, well under a microsecond.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace
{
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSize = 24;

// Printable ASCII, then Latin-1 and Latin Extended-A: 300 characters the font has.
std::vector<UInt16> MakeText()
{
    std::vector<UInt16> text;
    for (int code = 33; text.size() < 300; ++code)
    {
        if (code < 127 || code >= 160)
            text.push_back(UInt16(code));
    }
    return text;
}

Font* MakeDynamicFont()
{
    StartObjectModel<Font, Texture2D>();
    Font* font = NewObject<Font>();
    font->SetGridFont(false);
    font->SetConvertCase(Font::kDynamicFontConvertCase);
    font->SetFontSize(16);
    font->SetAscent(15);
    font->SetTexture(NewObject<Texture2D>());
    font->SetFontNames({"DejaVu Sans"});
    return font;
}

void BM_FreeTypeRenderLoop(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFontFile, 0, &face) != 0)
    {
        state.SkipWithError("no font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kSize);
    const std::vector<UInt16> text = MakeText();
    for (auto _ : state)
    {
        for (UInt16 code : text)
        {
            FT_Load_Char(face, code, FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderLoop);

void BM_CacheNewCharacters(benchmark::State& state)
{
    Font* font = MakeDynamicFont();
    const std::vector<UInt16> text = MakeText();
    // Once untimed, so that the texture has grown to hold them all.
    font->CacheCharactersForText(text.data(), int(text.size()), kSize, 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        font->ResetCachedTexture();
        state.ResumeTiming();
        benchmark::DoNotOptimize(font->CacheCharactersForText(text.data(), int(text.size()), kSize, 0));
    }
    state.counters["texture width"] = font->GetTextureWidth();
    state.counters["texture height"] = font->GetTextureHeight();
    state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_CacheNewCharacters);

void BM_CacheCachedCharacters(benchmark::State& state)
{
    Font* font = MakeDynamicFont();
    const std::vector<UInt16> text = MakeText();
    font->CacheCharactersForText(text.data(), int(text.size()), kSize, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(font->CacheCharactersForText(text.data(), int(text.size()), kSize, 0));
    state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_CacheCachedCharacters);
} // namespace
