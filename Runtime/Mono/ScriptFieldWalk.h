#pragma once
// The serialized fields of a script object through a transfer, from the
// layouts of its class and its script base classes (ScriptClassLayout.h),
// bases first. Nested serializable classes of the script
// assemblies, and arrays and lists of them, are walked in place up to eight
// levels deep; every kind cuts the nesting at the same field, so what is
// written is what is read.
//
// Every kind, writing and type trees included, fills null nested objects,
// lists and elements of nested-class arrays with new objects.
//
// Instantiated for StreamWriteTransfer, StreamReadTransfer,
// StreamReadSwappedTransfer, SafeBinaryRead, TypeTreeTransfer and
// IDRemapTransfer.

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

// The instance may be null only while a type tree is built.
template <class TransferFunction>
void TransferScriptInstance(MonoObject* instance, MonoClass* scriptClass, TransferFunction& transfer);
