#pragma once
// Text across the script boundary. The engine's text is UTF-8; the
// runtime's strings are UTF-16 and refuse text that is not UTF-8.

#include <cstddef>
#include <mono/metadata/object.h>
#include <string>

// Empty for null, and for a string the runtime cannot convert (one holding
// a lone surrogate).
std::string ManagedStringToString(MonoString* text);
// Never null: text that is not UTF-8 gives an empty string.
MonoString* StringToManagedString(const std::string& text);
MonoString* CStringToManagedString(const char* text);

// Turns every byte that does not begin a well-formed UTF-8 sequence into '?',
// in place.
void ReplaceIllFormedUTF8(char* text, std::size_t length);
