#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Utilities/UTF8.h"

#include <mono/metadata/object.h>

namespace
{
constexpr int kShortStringLength = 256;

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
} // namespace

std::string ManagedStringToString(MonoString* text)
{
    if (text == nullptr)
        return std::string();
    const int length = mono_string_length(text);
    const mono_unichar2* units = mono_string_chars(text);
    if (length <= kShortStringLength)
    {
        char buffer[kShortStringLength];
        int i = 0;
        for (; i < length && units[i] < 128; ++i)
            buffer[i] = static_cast<char>(units[i]);
        if (i == length)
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

MonoString* CStringToManagedString(const char* text)
{
    MonoString* result = mono_string_new_wrapper(text != nullptr ? text : "");
    return result != nullptr ? result : mono_string_new_wrapper("");
}

void ReplaceIllFormedUTF8(char* text, std::size_t length)
{
    std::size_t i = 0;
    while (i < length)
    {
        const std::size_t sequence = SequenceLength(static_cast<unsigned char>(text[i]));
        if (sequence != 0 && sequence <= length - i && IsWellFormedUTF8(text + i, sequence))
            i += sequence;
        else
            text[i++] = '?';
    }
}
