/*
 * Offers text helpers: case mapping and comparison, prefix and suffix tests, splitting,
 * printf-style formatting, number parsing, and file names made from URLs. Letters are recognised
 * by ASCII ranges, so the locale does not affect case and UTF-8 bytes pass through unchanged. Many
 * public functions are thin shells around a shared routine, so that their variants for strings and
 * C strings behave alike. Formatting goes through fixed stack buffers and cuts longer output, and
 * no state is kept between calls.
 */
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
const std::size_t kFormatBufferSize = 10240;
const std::size_t kSmallFormatBufferSize = 256;
// Number parsing keeps the mantissa and the fraction's divisor below this
// (further digits cannot change a float), so neither becomes infinite ...
const double kMaxMantissa = 1e200;
// ... and saturates exponents here, where the power of ten is infinite
// anyway, so an exponent never overflows and the power loop stays short.
const int kMaxExponent = 400;
const char kHexDigits[] = "0123456789abcdef";

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsPlainURLChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == ' ';
}

int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any other character counts as 0, so in a URL "%zz" decodes to a NUL byte.
    return 0;
}

void AppendEscapedByte(std::string& result, unsigned value)
{
    char buffer[16];
    // Two digits are the minimum, not the limit: 0x2e gives "_2e", and a full 32-bit value gives
    // eight digits, which the buffer still holds.
    int length = snprintf(buffer, sizeof(buffer), "_%02x", value);
    result.append(buffer, length);
}

std::string Concat(std::string_view first, std::string_view second)
{
    std::string result;
    result.reserve(first.size() + second.size());
    result.append(first).append(second);
    return result;
}

std::string FormatHexBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::string result;
    result.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        result += kHexDigits[bytes[i] >> 4];
        result += kHexDigits[bytes[i] & 0xF];
    }
    return result;
}

bool LooksNumericView(std::string_view text)
{
    int separators = 0;
    bool hasDigit = false;
    for (char c : text)
    {
        if (IsDigit(c))
            hasDigit = true;
        else if (c == '.' || c == ',')
            ++separators;
        else
            return false;
    }
    // One separator of either kind is allowed: "1,5" and ".5" pass, while "1,000.5", "." and the
    // empty text do not. A sign or an exponent was already refused above.
    return hasDigit && separators <= 1;
}

// Whether the format's conversion is for a long ("%li"). Formats written
// where int and long had the same size use both forms for an int; here the
// argument must match the conversion's size.
bool ConversionTakesLong(const char* format)
{
    for (const char* p = format; (p = strchr(p, '%')) != nullptr;)
    {
        // "%%" prints a percent sign and takes no argument.
        if (p[1] == '%')
        {
            p += 2;
            continue;
        }
        // Skips flags, width and precision to reach the length modifier or the conversion letter:
        // in "%05li" it stops at the 'l'. Only the first conversion decides.
        p += 1 + strspn(p + 1, "-+ #0123456789.");
        return *p == 'l';
    }
    return false;
}

double PowerOfTen(int exponent)
{
    // Steps of 64, 16, 4 and 1 keep the multiplications few: 38 is 16 + 16 + 4 + 1 + 1. Exponents
    // above a double's range end in infinity, and 0 gives 1.
    double power = 1.0;
    for (; exponent > 63; exponent -= 64)
        power *= 1e64;
    for (; exponent > 15; exponent -= 16)
        power *= 1e16;
    for (; exponent > 3; exponent -= 4)
        power *= 1e4;
    for (; exponent > 0; --exponent)
        power *= 10.0;
    return power;
}
} // namespace

char LowerCaseChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperCaseChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void LowerCaseInPlace(std::string& text)
{
    std::transform(text.begin(), text.end(), text.begin(), LowerCaseChar);
}

void UpperCaseInPlace(std::string& text)
{
    std::transform(text.begin(), text.end(), text.begin(), UpperCaseChar);
}

std::string LowerCaseCopy(const std::string& text)
{
    std::string result = text;
    LowerCaseInPlace(result);
    return result;
}

std::string UpperCaseCopy(const std::string& text)
{
    std::string result = text;
    UpperCaseInPlace(result);
    return result;
}

int CompareStringsNoCase(const char* a, const char* b)
{
    // The count never limits this comparison; it ends at a difference or at the terminators.
    return CompareStringsNoCaseN(a, b, SIZE_MAX);
}

int CompareStringsNoCaseN(const char* a, const char* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // Compared as signed values, so bytes of 0x80 and above sort before ASCII on every
        // platform, whether or not plain char is signed.
        signed char lowerA = LowerCaseChar(a[i]);
        signed char lowerB = LowerCaseChar(b[i]);
        if (lowerA != lowerB)
            return lowerA - lowerB;
        // Both strings end here, and reading on would leave them. If only one had ended, the
        // difference would have returned above.
        if (lowerA == 0)
            break;
    }
    return 0;
}

bool HasPrefix(const std::string& text, const char* prefix)
{
    std::size_t length = strlen(prefix);
    // The compared range is clamped to the text's size, so a text shorter than the prefix simply
    // compares unequal.
    return text.compare(0, length, prefix, length) == 0;
}

bool HasPrefix(const std::string& text, const std::string& prefix)
{
    return HasPrefix(text, prefix.c_str());
}

bool HasPrefixCString(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool HasSuffix(const std::string& text, const std::string& suffix)
{
    // The size test must come first: without it the subtraction would wrap around and compare
    // would throw.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ConcatStringAndCString(const std::string& first, const char* second)
{
    return Concat(first, second);
}

std::string ConcatCStrings(const char* first, const char* second)
{
    return Concat(first, second);
}

std::string ConcatCStringAndString(const char* first, const std::string& second)
{
    return Concat(first, second);
}

std::vector<std::string> SplitString(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        // Empty parts are dropped: "a,,b," split at ',' gives "a" and "b".
        if (end > start)
            parts.emplace_back(text, start, end - start);
        // After the last part this is one past the size, which ends the loop.
        start = end + 1;
    }
    return parts;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatStringV(format, args);
    va_end(args);
    return result;
}

// Uses up args: a caller that needs them again has to pass a va_copy.
std::string FormatStringV(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    if (length < 0)
        return std::string();
    // The returned length is that of the full text, even when it did not fit; a result of 20000
    // characters is cut to the 10239 that the buffer holds.
    return std::string(buffer, std::min<std::size_t>(length, sizeof(buffer) - 1));
}

std::string FormatInt(int value, const char* format)
{
    char buffer[kSmallFormatBufferSize];
    if (ConversionTakesLong(format))
        snprintf(buffer, sizeof(buffer), format, static_cast<long>(value));
    else
        snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

std::string FormatFloat(float value, const char* format)
{
    // Handled apart from the format, so these spellings do not depend on the C library.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[kSmallFormatBufferSize];
    snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
    return buffer;
}

std::string FormatHex16Bytes(const std::uint8_t* bytes)
{
    return FormatHexBytes(bytes, 16);
}

std::string FormatHex20Bytes(const std::uint8_t* bytes)
{
    return FormatHexBytes(bytes, 20);
}

std::string FormatByteSize(std::int64_t count)
{
    if (count < 0)
        return "Unknown";
    if (count <= 511)
        return FormatString("%d B", static_cast<int>(count));
    if (count <= 0x7FFFF)
        return FormatString("%01.1f KB", count / 1024.0);
    // Whole division drops the odd bytes, which are too small to matter at one or two decimals.
    std::int64_t kibibytes = count / 1024;
    if (kibibytes <= 0x7FFFF)
        return FormatString("%01.1f MB", kibibytes / 1024.0);
    std::int64_t mebibytes = kibibytes / 1024;
    return FormatString("%01.2f GB", mebibytes / 1024.0);
}

int ParseInt(const std::string& text)
{
    // Text without a leading number gives 0. strtol saturates at the limits of long, and the clamp
    // then brings the value into int's range: "3000000000" gives 2147483647.
    long value = strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The decimal point is '.' in every locale, and text after the number is ignored. "1.5e2" collects
// 15 with a divisor of 10, then scales 1.5 by 100 to 150.
float ParseFloat(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    double value = 0.0;
    int exponent = 0;
    for (; IsDigit(*p); ++p)
    {
        // Once the mantissa is full, each further integer digit only raises the exponent, which
        // keeps the magnitude.
        if (value < kMaxMantissa)
            value = value * 10.0 + (*p - '0');
        else
            exponent = std::min(exponent + 1, kMaxExponent);
    }
    if (*p == '.')
    {
        double divisor = 1.0;
        for (++p; IsDigit(*p); ++p)
        {
            // Further fraction digits are dropped. The divisor needs its own limit because the
            // value stays 0 through a long run of leading zeros.
            if (value < kMaxMantissa && divisor < kMaxMantissa)
            {
                value = value * 10.0 + (*p - '0');
                divisor *= 10.0;
            }
        }
        // One division at the end rounds less than adding up tenths and hundredths: "0.25" is 25 /
        // 100.
        value /= divisor;
    }
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        // An 'e' without digits leaves this at 0, so "2e" gives 2.
        int digits = 0;
        for (; IsDigit(*p); ++p)
            digits = std::min(digits * 10 + (*p - '0'), kMaxExponent);
        exponent += negativeExponent ? -digits : digits;
    }
    // Zero stays zero even when the power of ten is infinite.
    if (value != 0.0 && exponent != 0)
        value = exponent < 0 ? value / PowerOfTen(-exponent) : value * PowerOfTen(exponent);
    return static_cast<float>(negative ? -value : value);
}

bool LooksNumeric(const std::string& text)
{
    return LooksNumericView(text);
}

bool LooksNumericCString(const char* text)
{
    return LooksNumericView(text);
}

std::string MakeFileNameFromURL(const std::string& url)
{
    std::string result;
    std::size_t pos = 0;
    while (pos < url.size())
    {
        std::size_t special = pos;
        while (special < url.size() && IsPlainURLChar(url[special]))
            ++special;
        if (special == url.size())
        {
            // The last run keeps its case; existing cache folders are named so.
            result.append(url, pos, std::string::npos);
            break;
        }
        result += LowerCaseCopy(url.substr(pos, special - pos));

        char c = url[special];
        // The query is left out, so URLs that differ only there share a name.
        if (c == '?')
            break;
        // A '%' without two characters after it is treated like other special characters and
        // becomes "_25".
        if (c == '%' && special + 2 < url.size())
        {
            // Decoded letters are lower-cased too: "%41" gives "a". An encoded slash becomes a
            // dash of its own, so "%2F%2F" gives two.
            char decoded = LowerCaseChar(
                static_cast<char>(HexDigitValue(url[special + 1]) << 4 | HexDigitValue(url[special + 2])));
            if (IsPlainURLChar(decoded))
                result += decoded;
            else if (decoded == '/')
                result += '-';
            else
                AppendEscapedByte(result, static_cast<unsigned char>(decoded));
            pos = special + 3;
        }
        else if (c == '/')
        {
            // A run of slashes counts as one; when it ends the URL, pos moves to the end and the
            // loop stops after the dash.
            pos = url.find_first_not_of('/', special);
            if (pos == std::string::npos)
                pos = url.size();
            result += '-';
        }
        else
        {
            // Bytes of 0x80 and above are written sign-extended (eight digits),
            // as existing cache folder names have them.
            AppendEscapedByte(result, static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c))));
            pos = special + 1;
        }
    }
    return result;
}
