// UTF-8 to UTF-16 conversion of 64 KiB texts, against a naive decoder that
// validates and appends one code point at a time, in the same run.
#include "Runtime/Utilities/UTF8.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Units = std::vector<std::uint16_t>;

// Appends whole pieces until the text holds at least 64 KiB, so it can't end inside a multi-byte
// sequence. The 45-byte ASCII sentence is copied 1457 times, giving 65565 bytes. With an empty
// piece the loop would not end.
std::string Repeat(const std::string& piece)
{
    std::string text;
    while (text.size() < 64 * 1024)
        text += piece;
    return text;
}

const std::string kASCII = Repeat("The quick brown fox jumps over the lazy dog. ");
// The literal is split after \xA9 because a hex escape takes in every hex digit that follows it,
// and the next letter, e, is one.
const std::string kLatin = Repeat("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                  "e, d\xC3\xA9j\xC3\xA0 vu, na\xC3\xAFve caf\xC3\xA9. ");
const std::string kCJK =
    Repeat("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9"
           "\xE3\x83\x88\xE3\x80\x82");
const std::string kEmoji = Repeat("\xF0\x9F\x98\x80 ok \xF0\x9F\x8E\xAE ");

// The straightforward decoder: same well-formedness rules, an incomplete
// tail dropped, units appended one by one.
bool NaiveUTF8ToUTF16(const std::string& text, Units& units)
{
    units.clear();
    std::size_t i = 0;
    while (i < text.size())
    {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::uint32_t codePoint;
        std::size_t trailing;
        // Bytes 0x80 to 0xC1 are refused as leads: they are continuation bytes or would start
        // overlong two-byte forms. Leads above 0xF4 would exceed 0x10FFFF.
        if (lead < 0x80)
            codePoint = lead, trailing = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            codePoint = lead & 0x1F, trailing = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            codePoint = lead & 0x0F, trailing = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            codePoint = lead & 0x07, trailing = 3;
        else
            return units.clear(), false;
        // The last byte needed is at i + trailing. A tail cut short ends the loop with success and
        // keeps the units decoded so far; its remaining bytes are not checked.
        if (i + trailing >= text.size())
            break;
        for (std::size_t k = 1; k <= trailing; ++k)
        {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return units.clear(), false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Two-byte forms need no minimum check, as the lowest lead, 0xC2, already gives 0x80. E0
        // 80 80 fails here as 0, and ED A0 80 as the surrogate 0xD800.
        if ((trailing == 2 && codePoint < 0x800) || (trailing == 3 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return units.clear(), false;
        if (codePoint > 0xFFFF)
        {
            // F0 9F 98 80 decodes to 0x1F600. Less 0x10000 that is 0xF600, whose upper bits 0x3D
            // and low ten bits 0x200 give the pair D83D DE00.
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
        else
            units.push_back(static_cast<std::uint16_t>(codePoint));
        i += trailing + 1;
    }
    return true;
}

// The decoder is a template argument, so each one gets its own instance of the timed loop.
template <bool (*Convert)(const std::string&, Units&)>
void Decode(benchmark::State& state, const std::string* text)
{
    Units units;
    // Both decoders must agree before either is timed.
    Units reference;
    if (!Convert(*text, units) || !NaiveUTF8ToUTF16(*text, reference) || units != reference)
    {
        state.SkipWithError("the decoders disagree");
        return;
    }
    for (auto _ : state)
    {
        Convert(*text, units);
        benchmark::DoNotOptimize(units.data());
        benchmark::ClobberMemory();
    }
    // Counts UTF-8 input bytes, not units written, so both decoders are rated on the same figure.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void BM_Naive(benchmark::State& state, const std::string* text)
{
    Decode<NaiveUTF8ToUTF16>(state, text);
}

void BM_Convert(benchmark::State& state, const std::string* text)
{
    Decode<ConvertUTF8StringToUTF16>(state, text);
}

#define MIVRA_UTF8_BENCHMARKS(name, text)                                                                    \
    BENCHMARK_CAPTURE(BM_Naive, name, &text);                                                                \
    BENCHMARK_CAPTURE(BM_Convert, name, &text);

MIVRA_UTF8_BENCHMARKS(ASCII, kASCII)
MIVRA_UTF8_BENCHMARKS(Latin, kLatin)
MIVRA_UTF8_BENCHMARKS(CJK, kCJK)
MIVRA_UTF8_BENCHMARKS(Emoji, kEmoji)
} // namespace
