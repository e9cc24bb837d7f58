#pragma once
// Converters that read a stored basic value of one type into a field of
// another: between the integer types (sign- or zero-extended by the stored
// type, then cut to the wanted width) and between float and double. There
// are none between floating-point and integer types.

class SafeBinaryRead;

// Fills the field at `data`, storage of the wanted type, from the value of
// the reader's open field. False when the stored value could not be read;
// the field is then unchanged.
using ConversionFunction = bool (*)(void* data, SafeBinaryRead& reader);

// Replaces an earlier converter for the same pair.
void RegisterBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName,
                                ConversionFunction converter);
// Null when none is registered for the pair.
ConversionFunction FindBasicTypeConverter(const char* storedTypeName, const char* wantedTypeName);

// Registers the engine-wide type renames and every basic-type converter.
// The persistent manager's constructor calls it once, before any file is
// opened and before the classes register their field renames.
void InitSafeBinaryReadConversions();
