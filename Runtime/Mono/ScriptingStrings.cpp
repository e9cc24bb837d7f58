/*
 * Converts text between the runtime's UTF-16 strings and the engine's byte strings. Short ASCII
 * text is copied unit by unit on the stack, and what does not qualify goes through the runtime's
 * converter, whose result is freed with mono_free. The stored-string pair uses the engine's own
 * UTF-8 converter with explicit lengths instead, so that embedded NULs survive. Where the runtime
 * refuses a text, most conversions give an empty string, while FormatManagedString passes the null
 * on.
 */
#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Utilities/UTF8.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

namespace
{
// Strings of up to this many ASCII units convert without the runtime.
constexpr int kShortStringLength = 256;
constexpr std::size_t kFormatBufferSize = 5120;

// Reads the sequence length from the lead byte's top bits: 0xE2 >> 4 is 0xE, so 3 bytes.
// Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up give 0, as they cannot begin a
// sequence.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 0;
}

bool IsString(MonoObject* object)
{
    return object != nullptr && mono_object_get_class(object) == mono_get_string_class();
}
} // namespace

std::string ManagedStringToString(MonoString* text)
{
    if (text == nullptr)
        return std::string();
    const int length = mono_string_length(text);
    if (length <= kShortStringLength)
    {
        // Needs no room for a terminator, because the string is built from the buffer with an
        // explicit length; exactly 256 units still fit.
        char buffer[kShortStringLength];
        if (CopyAsciiFromUtf16(buffer, mono_string_chars(text), length))
            return std::string(buffer, length);
    }
    char* converted = mono_string_to_utf8(text);
    if (converted == nullptr)
        return std::string();
    std::string result(converted);
    mono_free(converted);
    return result;
}

MonoString* StringToManagedString(const std::string& text)
{
    return CStringToManagedString(text.c_str());
}

std::string ManagedStringToStoredString(MonoString* text)
{
    std::string utf8;
    if (text == nullptr)
        return utf8;
    const auto* units = reinterpret_cast<const std::uint16_t*>(mono_string_chars(text));
    ConvertUTF16ToUTF8String(std::vector<std::uint16_t>(units, units + mono_string_length(text)), utf8);
    return utf8;
}

MonoString* StoredStringToManagedString(const std::string& text)
{
    std::vector<std::uint16_t> utf16;
    // Has to be tested before the result is used: ill-formed text takes the runtime's route, which
    // ends in an empty string.
    if (!ConvertUTF8StringToUTF16(text, utf16))
        return StringToManagedString(text);
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(utf16.data()),
                                 static_cast<int>(utf16.size()));
}

MonoString* Latin1ToManagedString(const std::string& text)
{
    // The unsigned pointers keep bytes from 128 up positive: 0xE9 becomes unit 0x00E9, where a
    // signed char would widen to 0xFFE9.
    const std::vector<mono_unichar2> units(reinterpret_cast<const unsigned char*>(text.data()),
                                           reinterpret_cast<const unsigned char*>(text.data()) + text.size());
    return mono_string_new_utf16(mono_domain_get(), units.data(), static_cast<int>(units.size()));
}

MonoString* CStringToManagedString(const char* text)
{
    if (text == nullptr)
        text = "";
    // Short ASCII text is widened here, without the runtime's decoder and its buffer.
    mono_unichar2 units[kShortStringLength];
    int length = 0;
    while (length < kShortStringLength && text[length] != 0 && static_cast<unsigned char>(text[length]) < 128)
    {
        units[length] = static_cast<mono_unichar2>(text[length]);
        ++length;
    }
    // True only when the loop stopped at the terminator, not at a byte outside ASCII or at the
    // length limit. With 256 ASCII characters the loop ends at 256 and text[256] may still be the
    // terminator; reading it is within the text, since the 256 bytes before it were not NUL.
    if (text[length] == 0)
        return mono_string_new_utf16(mono_domain_get(), units, length);
    MonoString* result = mono_string_new_wrapper(text);
    // A null result means the runtime refused the bytes; the second call turns that into an empty
    // string, so callers get an object.
    return result != nullptr ? result : mono_string_new_wrapper("");
}

bool ManagedStringEqualsText(MonoString* managed, const char* text)
{
    if (managed == nullptr)
        return false;
    const mono_unichar2* units = mono_string_chars(managed);
    const int length = mono_string_length(managed);
    for (int i = 0; i < length; ++i)
    {
        // The NUL test comes first and stops the scan at the end of text when managed is longer.
        // It also makes a managed string with an embedded NUL unequal, as text cannot hold one.
        if (text[i] == 0 || units[i] >= 128 || units[i] != static_cast<unsigned char>(text[i]))
            return false;
    }
    return text[length] == 0;
}

MonoString* BufferToManagedString(const char* bytes, std::size_t length)
{
    // The copy supplies the terminator that the next call scans for; the bytes themselves need not
    // have one within length.
    const std::string copy(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    return CStringToManagedString(copy.c_str());
}

MonoString* FormatManagedString(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length < 0)
        return nullptr;
    // vsnprintf returns the length the full text would have had, so 5120 or more means that 5119
    // bytes were kept and the last character may be split. Text that fitted is not repaired, and
    // the runtime may refuse it.
    if (static_cast<std::size_t>(length) >= sizeof(buffer))
        ReplaceIllFormedUTF8(buffer, sizeof(buffer) - 1);
    return mono_string_new_wrapper(buffer);
}

std::string ManagedObjectAsString(MonoObject* object)
{
    return IsString(object) ? ManagedStringToString(reinterpret_cast<MonoString*>(object)) : std::string();
}

MonoArray* StringVectorToManagedArray(const std::vector<std::string>& strings)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i)
        mono_array_setref(array, i, StringToManagedString(strings[i]));
    return array;
}

int ManagedStringArrayToVector(MonoArray* array, std::vector<std::string>& strings)
{
    const std::size_t count = array != nullptr ? mono_array_length(array) : 0;
    strings.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        strings[i] = ManagedStringToString(mono_array_get(array, MonoString*, i));
    return static_cast<int>(count);
}

bool IsAsciiUtf16(const mono_unichar2* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
    }
    return true;
}

bool CopyAsciiFromUtf16(char* destination, const mono_unichar2* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}

void NarrowUtf16(char* destination, const mono_unichar2* units, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<char>(units[i]);
}

ManagedStringUTF8::ManagedStringUTF8(MonoString* text)
{
    if (text == nullptr)
        return;
    const int length = mono_string_length(text);
    // Strictly less, unlike the test in ManagedStringToString, because the terminator needs a
    // place: 255 units fit, 256 go to the runtime.
    if (length < kBufferSize && CopyAsciiFromUtf16(m_Buffer, mono_string_chars(text), length))
    {
        m_Buffer[length] = '\0';
        m_Text = m_Buffer;
        return;
    }
    m_Converted = mono_string_to_utf8(text);
    // When the conversion fails, m_Text keeps pointing at its empty literal, so c_str() is never
    // null.
    if (m_Converted != nullptr)
        m_Text = m_Converted;
}

ManagedStringUTF8::~ManagedStringUTF8()
{
    if (m_Converted != nullptr)
        mono_free(m_Converted);
}

void ReplaceIllFormedUTF8(char* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length)
    {
        const std::size_t sequence = SequenceLength(static_cast<unsigned char>(text[i]));
        // The length test comes before the check of the bytes, so nothing past the range is read.
        // A failure replaces one byte and tries again at the next: a trailing 0xE2 0x82 becomes
        // two question marks, and the length of the text never changes.
        if (sequence != 0 && sequence <= length - i && IsWellFormedUTF8(text + i, sequence))
            i += sequence;
        else
            text[i++] = '?';
    }
}
