#pragma once
// Text across the script boundary. The engine's text is UTF-8; the
// runtime's strings are UTF-16 and refuse text that is not UTF-8.

#include "Runtime/Utilities/PlayerLog.h"

#include <cstddef>
#include <mono/metadata/object.h>
#include <string>
#include <vector>

// Empty for null, and for a string the runtime cannot convert (one holding
// a lone surrogate).
std::string ManagedStringToString(MonoString* text);
// Never null: text that is not UTF-8 gives an empty string.
MonoString* StringToManagedString(const std::string& text);
// Every character, NULs included, for values that are stored (the other
// conversions stop at the first NUL). A lone surrogate is encoded by itself.
std::string ManagedStringToStoredString(MonoString* text);
// Ill-formed UTF-8 falls back to StringToManagedString.
MonoString* StoredStringToManagedString(const std::string& text);
MonoString* CStringToManagedString(const char* text);
// Text of one byte per character below 256 (the typed input string).
MonoString* Latin1ToManagedString(const std::string& text);
// Whether CStringToManagedString(text) would give a string equal to
// managed; false for null, and for any text outside ASCII.
bool ManagedStringEqualsText(MonoString* managed, const char* text);
// The bytes up to the first NUL, like CStringToManagedString.
MonoString* BufferToManagedString(const char* bytes, std::size_t length);
// Formatted into 5120 bytes: longer text is cut, and a character the cut
// splits becomes '?'. Null when the runtime refuses the text.
MonoString* FormatManagedString(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
// The text of a System.String; empty for null and for any other object.
std::string ManagedObjectAsString(MonoObject* object);

// A System.String array; an element the runtime refuses becomes empty.
MonoArray* StringVectorToManagedArray(const std::vector<std::string>& strings);
// Sizes the vector to the array (0 for null), converts every element and
// returns the count.
int ManagedStringArrayToVector(MonoArray* array, std::vector<std::string>& strings);

// Over a range of UTF-16 units; none of them writes a terminator.
bool IsAsciiUtf16(const mono_unichar2* units, int count);
// False at the first unit of 128 or more; the units before it are copied.
bool CopyAsciiFromUtf16(char* destination, const mono_unichar2* units, int count);
// The low byte of every unit, without a test.
void NarrowUtf16(char* destination, const mono_unichar2* units, int count);

// A NUL-terminated UTF-8 copy of a managed string for the length of a scope:
// a short ASCII string stays on the stack, others are converted by the
// runtime. Empty for null and for a string the runtime cannot convert.
class ManagedStringUTF8
{
public:
    explicit ManagedStringUTF8(MonoString* text);
    ~ManagedStringUTF8();
    ManagedStringUTF8(const ManagedStringUTF8&) = delete;
    ManagedStringUTF8& operator=(const ManagedStringUTF8&) = delete;

    const char* c_str() const { return m_Text; }

private:
    static constexpr int kBufferSize = 256;
    char m_Buffer[kBufferSize];
    char* m_Converted = nullptr;
    const char* m_Text = "";
};

// Turns every byte that does not begin a well-formed UTF-8 sequence into '?',
// in place.
void ReplaceIllFormedUTF8(char* text, std::size_t length);
