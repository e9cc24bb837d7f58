#pragma once
// Helpers on byte strings (UTF-8 text). Case handling is ASCII only: bytes
// outside 'A'-'Z' and 'a'-'z' are never changed. Variants named ...CString
// take NUL-terminated text.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

char LowerCaseChar(char c);
char UpperCaseChar(char c);
void LowerCaseInPlace(std::string& text);
void UpperCaseInPlace(std::string& text);
std::string LowerCaseCopy(const std::string& text);
std::string UpperCaseCopy(const std::string& text);

// 0 when equal, else the difference of the first unequal lowered characters
// taken as signed characters.
// '0' to '9' only, whatever the locale.
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int CompareStringsNoCase(const char* a, const char* b);
// The same over at most count characters.
int CompareStringsNoCaseN(const char* a, const char* b, std::size_t count);

// The prefix ends at its first NUL; an empty prefix always matches.
bool HasPrefix(const std::string& text, const char* prefix);
bool HasPrefix(const std::string& text, const std::string& prefix);
bool HasPrefixCString(const char* text, const char* prefix);
bool HasSuffix(const std::string& text, const std::string& suffix);

std::string ConcatStringAndCString(const std::string& first, const char* second);
std::string ConcatCStrings(const char* first, const char* second);
std::string ConcatCStringAndString(const char* first, const std::string& second);

// The non-empty parts between separators, in order.
std::vector<std::string> SplitString(const std::string& text, char separator);

// printf-style; output beyond 10239 characters is cut. Outside text (file
// names, script messages, arguments) must be an argument to "%s", never the
// format.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The format has exactly one conversion: for an int or a long ("%i", "%li")
// in FormatInt, for a double in FormatFloat. Results hold at most 255
// characters.
std::string FormatInt(int value, const char* format);
// NaN and the infinities print as "NaN", "-Infinity" and "Infinity".
std::string FormatFloat(float value, const char* format);
// Lowercase hex, two digits per byte in order.
std::string FormatHex16Bytes(const std::uint8_t* bytes);
std::string FormatHex20Bytes(const std::uint8_t* bytes);
// "Unknown" for a negative count; otherwise B, KB, MB or GB.
std::string FormatByteSize(std::int64_t count);

// The leading decimal integer (leading white space and a sign allowed), 0
// when there is none; values beyond the signed 32-bit range saturate.
int ParseInt(const std::string& text);
// The leading decimal number with optional fraction and exponent, 0 when
// there is none; independent of the locale. Values beyond the float range
// give an infinity.
float ParseFloat(const char* text);
// Only decimal digits, at most one '.' or ',' in all, and at least one digit.
bool LooksNumeric(const std::string& text);
bool LooksNumericCString(const char* text);

// The download cache's file-name form of a URL: letters, digits and blanks
// kept (lower-cased except in the last run), percent escapes decoded, runs of
// '/' become '-', the query is dropped and any other byte becomes "_%02x".
// The result holds only letters, digits, blanks, '-' and '_', so it is never
// "." or ".." and never holds '/' or NUL; but it is empty for an empty URL or
// one that begins with '?', and may be longer than a file name may be.
// Callers that make a path of it must refuse an empty or over-long result.
std::string MakeFileNameFromURL(const std::string& url);
