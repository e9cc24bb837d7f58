#pragma once
// Single-valued script fields through a transfer: the value is moved between
// the managed field's storage and the transfer in the form the engine stores
// the matching type (the engine value types in place, since their managed
// layout is the engine's). Reading stores new strings and resolved
// references into the field; the other value kinds are read in place.
//
// Instantiated for StreamWriteTransfer, StreamReadTransfer,
// StreamReadSwappedTransfer, SafeBinaryRead, TypeTreeTransfer and
// IDRemapTransfer.

#include "Runtime/Mono/ScriptFieldTypes.h"

// Transfers the field of the instance under the name, with the type from
// ClassifyScriptField; offset is the field's place in the instance. Bytes, booleans and enumerations over
// byte are followed by the transfer's Align. An unsupported enumeration is reported; kinds left to the walk
// (kClass, kArray) and kNotSerialized transfer nothing. Without an instance (a type tree of an element class)
// the form is transferred from a default value.
template <class TransferFunction>
void TransferScriptValue(const ScriptValueType& type, MonoObject* instance, MonoClassField* field,
                         UInt32 offset, const char* name, TransferFunction& transfer);
