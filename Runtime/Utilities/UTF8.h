#pragma once
// Conversion between UTF-8, the engine's text encoding, and UTF-16 (native
// byte order, no byte order mark), which the platform's text input delivers
// and glyph lookup walks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ConversionResult
{
    kConversionOK = 0,
    kSourceExhausted = 1, // the source ends inside a multi-byte sequence or surrogate pair
    kTargetExhausted = 2,
    kSourceIllegal = 3,
};

enum ConversionMode
{
    kStrictConversion,  // an unpaired surrogate stops the conversion
    kLenientConversion, // an unpaired surrogate is encoded by itself
};

// Decodes UTF-8 that is well-formed as RFC 3629 defines it; code points above
// U+FFFF become a surrogate pair, high unit first. Both positions advance past
// what was converted and stop at the sequence that ends the conversion.
// Well-formed UTF-8 holds no surrogates and nothing above U+10FFFF, so
// decoding needs no mode.
ConversionResult DecodeUTF8ToUTF16(const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                                   std::uint16_t*& target, std::uint16_t* targetEnd);
ConversionResult EncodeUTF16ToUTF8(const std::uint16_t*& source, const std::uint16_t* sourceEnd,
                                   std::uint8_t*& target, std::uint8_t* targetEnd, ConversionMode mode);

// True when the whole text is well-formed UTF-8 (no incomplete tail either).
bool IsWellFormedUTF8(const char* text, std::size_t length);

// The target has room for byteCount units. An ill-formed input gives false
// and no units; an incomplete sequence at the end is dropped.
bool ConvertUTF8ToUTF16(const char* utf8, std::size_t byteCount, std::uint16_t* target,
                        std::size_t& unitCount);
// As above; the vector is replaced, and emptied when the input is ill-formed.
bool ConvertUTF8StringToUTF16(const std::string& utf8, std::vector<std::uint16_t>& utf16);
// Never fails: an unpaired surrogate is encoded by itself. The string is replaced.
bool ConvertUTF16ToUTF8String(const std::vector<std::uint16_t>& utf16, std::string& utf8);
// The target has room for 4 bytes per unit.
bool ConvertUTF16ToUTF8(const std::uint16_t* units, std::size_t unitCount, char* target,
                        std::size_t& byteCount);
