#pragma once
// Array and list script fields through a transfer, stored exactly as the
// engine stores a vector of the element type: "vector" holding "Array" with
// its SInt32 "size" and one "data" per element. A list is stored like an
// array of its live elements.
//
// Reading stores an array into the field and sets a list's count: the stream
// readers always a new one; the tolerant read, and remapping that writes
// back, reuse the field's array when the element count fits (its length for
// value elements, the count it held for strings and references).
//
// Instantiated for StreamWriteTransfer, StreamReadTransfer,
// StreamReadSwappedTransfer, SafeBinaryRead, TypeTreeTransfer and
// IDRemapTransfer.

#include "Runtime/Mono/ScriptFieldTypes.h"

// Transfers the array that ClassifyArrayField found under the script field's
// name, with the element type from ClassifyScriptArrayElement, then stores a
// list it made into the field. An unsupported enumeration is reported;
// custom-class elements (kClass, left to the walk) and kNotSerialized
// transfer nothing.
template <class TransferFunction>
void TransferScriptArray(const ScriptArrayField& array, const ScriptValueType& element, const char* name,
                         TransferFunction& transfer);
