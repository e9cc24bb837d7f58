/*
 * Converts text between UTF-8 and UTF-16 in two loops that can be resumed, with wrappers for whole
 * buffers and strings on top. Both loops move the caller's source and target positions past
 * complete characters only, so after a stop the caller sees how far the conversion came.
 * Multi-byte UTF-8 is judged in one place, shared by decoding and the well-formedness check, so
 * both accept the same text. The wrappers rely on a target sized for the worst case and take the
 * output length from the distance the target position moved.
 */
#include "Runtime/Utilities/UTF8.h"

#include <cstring>

namespace
{
inline bool IsContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// One sequence starting with a byte of 0x80 or above, by the table of
// well-formed byte sequences: no overlong forms, no surrogates, nothing above
// U+10FFFF, no five- or six-byte forms. A lead byte whose sequence would run
// past the end, ill-formed leads included, makes an incomplete tail.
inline ConversionResult DecodeSequence(const std::uint8_t* source, const std::uint8_t* sourceEnd,
                                       std::uint32_t& codePoint, int& length)
{
    const std::uint8_t lead = source[0];
    const std::ptrdiff_t available = sourceEnd - source;
    // A continuation byte cannot start a sequence.
    if (lead < 0xC0)
        return kSourceIllegal;
    if (lead < 0xE0)
    {
        // In each branch the length is tested before any byte after the lead is read.
        if (available < 2)
            return kSourceExhausted;
        // C0 and C1 could only encode values below 0x80, which have a one-byte form.
        if (lead < 0xC2 || !IsContinuation(source[1]))
            return kSourceIllegal;
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        codePoint = ((lead & 0x1Fu) << 6) | (source[1] & 0x3Fu);
        length = 2;
        return kConversionOK;
    }
    if (lead < 0xF0)
    {
        if (available < 3)
            return kSourceExhausted;
        const std::uint8_t second = source[1];
        // After E0 a second byte below A0 would encode a value under 0x800, an overlong form;
        // after ED one from A0 up would encode a surrogate.
        if (!IsContinuation(second) || !IsContinuation(source[2]) || (lead == 0xE0 && second < 0xA0) ||
            (lead == 0xED && second >= 0xA0))
            return kSourceIllegal;
        codePoint = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (source[2] & 0x3Fu);
        length = 3;
        return kConversionOK;
    }
    // The five- and six-byte lengths serve only to tell an incomplete tail from an illegal one;
    // with enough bytes present, the next test refuses those leads.
    if (available < (lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6))
        return kSourceExhausted;
    const std::uint8_t second = source[1];
    // F0 followed by less than 90 would be overlong (below 0x10000), and F4 followed by 90 or more
    // would pass U+10FFFF.
    if (lead > 0xF4 || !IsContinuation(second) || !IsContinuation(source[2]) || !IsContinuation(source[3]) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return kSourceIllegal;
    codePoint =
        ((lead & 0x07u) << 18) | ((second & 0x3Fu) << 12) | ((source[2] & 0x3Fu) << 6) | (source[3] & 0x3Fu);
    length = 4;
    return kConversionOK;
}

// The top bit of each byte in a word; when none is set, all eight bytes are ASCII, whatever the
// byte order.
const std::uint64_t kHighBits = 0x8080808080808080ull;

inline bool IsHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

ConversionResult DecodeUTF8ToUTF16(const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                                   std::uint16_t*& target, std::uint16_t* targetEnd)
{
    while (source < sourceEnd)
    {
        if (*source < 0x80)
        {
            // Text is mostly ASCII: take such runs eight bytes at a time.
            while (sourceEnd - source >= 8 && targetEnd - target >= 8)
            {
                std::uint64_t word;
                // Copied because source may have any alignment.
                std::memcpy(&word, source, sizeof(word));
                if (word & kHighBits)
                    break;
                for (int i = 0; i < 8; ++i)
                    target[i] = source[i];
                source += 8;
                target += 8;
            }
            // Takes what the fast loop left: fewer than eight bytes, the ASCII ahead of a
            // multi-byte sequence, or a nearly full target. The source advances only after its
            // unit is stored, so a full target leaves it at the first unwritten character.
            for (; source < sourceEnd && *source < 0x80; ++source)
            {
                if (target == targetEnd)
                    return kTargetExhausted;
                *target++ = *source;
            }
            continue;
        }

        std::uint32_t codePoint;
        int length;
        ConversionResult result = DecodeSequence(source, sourceEnd, codePoint, length);
        if (result != kConversionOK)
            return result;
        if (codePoint > 0xFFFF)
        {
            // A pair is written whole or not at all.
            if (targetEnd - target < 2)
                return kTargetExhausted;
            // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give D83D and the lower ten,
            // 0x200, give DE00.
            codePoint -= 0x10000;
            *target++ = static_cast<std::uint16_t>(0xD800 + (codePoint >> 10));
            *target++ = static_cast<std::uint16_t>(0xDC00 + (codePoint & 0x3FF));
        }
        else
        {
            if (target == targetEnd)
                return kTargetExhausted;
            *target++ = static_cast<std::uint16_t>(codePoint);
        }
        source += length;
    }
    return kConversionOK;
}

ConversionResult EncodeUTF16ToUTF8(const std::uint16_t*& source, const std::uint16_t* sourceEnd,
                                   std::uint8_t*& target, std::uint8_t* targetEnd, ConversionMode mode)
{
    // Indexed by sequence length; the mark for length 1 is zero, so ASCII passes unchanged.
    static const std::uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    while (source < sourceEnd)
    {
        // Remembered so that each failure can put source back on the character's first unit, even
        // when a pair was already consumed.
        const std::uint16_t* start = source;
        std::uint32_t codePoint = *source++;
        if (IsHighSurrogate(codePoint))
        {
            if (source < sourceEnd && IsLowSurrogate(*source))
            {
                // D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
                codePoint = ((codePoint - 0xD800) << 10) + (*source - 0xDC00) + 0x10000;
                ++source;
            }
            else if (mode == kStrictConversion)
            {
                // A high surrogate at the very end may have its partner in the next chunk, so it
                // counts as incomplete, not illegal. This must be worked out before source is put
                // back.
                bool atEnd = source == sourceEnd;
                source = start;
                return atEnd ? kSourceExhausted : kSourceIllegal;
            }
        }
        else if (IsLowSurrogate(codePoint) && mode == kStrictConversion)
        {
            source = start;
            return kSourceIllegal;
        }

        // In lenient mode an unpaired surrogate arrives here as a three-byte value: D800 becomes
        // ED A0 80, which IsWellFormedUTF8 refuses.
        int length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        if (targetEnd - target < length)
        {
            source = start;
            return kTargetExhausted;
        }
        // Fills from the last byte backwards, six bits at a time; what remains fits beside the
        // mark of the first byte. For 0xE9 the last byte is A9 and the remaining 3 makes C3.
        for (int i = length - 1; i > 0; --i)
        {
            target[i] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
            codePoint >>= 6;
        }
        target[0] = static_cast<std::uint8_t>(codePoint | kFirstByteMark[length]);
        target += length;
    }
    return kConversionOK;
}

bool IsWellFormedUTF8(const char* text, std::size_t length)
{
    const std::uint8_t* position = reinterpret_cast<const std::uint8_t*>(text);
    const std::uint8_t* end = position + length;
    while (position < end)
    {
        if (*position < 0x80)
        {
            ++position;
            continue;
        }
        std::uint32_t codePoint;
        int sequenceLength;
        if (DecodeSequence(position, end, codePoint, sequenceLength) != kConversionOK)
            return false;
        position += sequenceLength;
    }
    return true;
}

bool ConvertUTF8ToUTF16(const char* utf8, std::size_t byteCount, std::uint16_t* target,
                        std::size_t& unitCount)
{
    const std::uint8_t* source = reinterpret_cast<const std::uint8_t*>(utf8);
    std::uint16_t* written = target;
    // One unit per byte always suffices, so the target never runs out.
    if (DecodeUTF8ToUTF16(source, source + byteCount, written, target + byteCount) == kSourceIllegal)
    {
        // Units decoded ahead of the fault may already be in the target; the zero count tells the
        // caller to ignore them.
        unitCount = 0;
        return false;
    }
    unitCount = static_cast<std::size_t>(written - target);
    return true;
}

bool ConvertUTF8StringToUTF16(const std::string& utf8, std::vector<std::uint16_t>& utf16)
{
    // Sized for one unit per byte, the most decoding can produce, then cut to the units written.
    utf16.resize(utf8.size());
    std::size_t unitCount;
    bool converted = ConvertUTF8ToUTF16(utf8.data(), utf8.size(), utf16.data(), unitCount);
    utf16.resize(unitCount);
    return converted;
}

bool ConvertUTF16ToUTF8(const std::uint16_t* units, std::size_t unitCount, char* target,
                        std::size_t& byteCount)
{
    std::uint8_t* begin = reinterpret_cast<std::uint8_t*>(target);
    std::uint8_t* written = begin;
    // The result can be ignored: lenient mode accepts every unit, and a unit needs at most three
    // bytes (a pair four), so this target cannot run out.
    EncodeUTF16ToUTF8(units, units + unitCount, written, begin + unitCount * 4, kLenientConversion);
    byteCount = static_cast<std::size_t>(written - begin);
    return true;
}

bool ConvertUTF16ToUTF8String(const std::vector<std::uint16_t>& utf16, std::string& utf8)
{
    utf8.resize(utf16.size() * 4);
    std::size_t byteCount;
    ConvertUTF16ToUTF8(utf16.data(), utf16.size(), utf8.data(), byteCount);
    utf8.resize(byteCount);
    return true;
}
