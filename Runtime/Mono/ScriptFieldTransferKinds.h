#pragma once
// For the script field transfers' own files: which transfer kind a routine
// runs under, the instantiation of a routine for all six, and the int that
// script fields store under the type name "int".

#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

#include <type_traits>

enum class ScriptInt : SInt32
{
};
template <> struct BasicTypeName<ScriptInt>
{
    static constexpr const char* kName = "int";
};

template <class T> constexpr bool kIsTypeTreeTransfer = std::is_same_v<T, TypeTreeTransfer>;
template <class T> constexpr bool kIsRemapTransfer = std::is_same_v<T, IDRemapTransfer>;
template <class T> constexpr bool kIsTolerantRead = std::is_same_v<T, SafeBinaryRead>;
template <class T>
constexpr bool kIsStreamRead =
    std::is_same_v<T, StreamReadTransfer> || std::is_same_v<T, StreamReadSwappedTransfer>;

// MIVRA_FOR_EACH_TRANSFER_KIND(INSTANTIATE) expands INSTANTIATE(kind) once per kind.
#define MIVRA_FOR_EACH_TRANSFER_KIND(INSTANTIATE)                                                            \
    INSTANTIATE(StreamWriteTransfer)                                                                         \
    INSTANTIATE(StreamReadTransfer)                                                                          \
    INSTANTIATE(StreamReadSwappedTransfer)                                                                   \
    INSTANTIATE(SafeBinaryRead)                                                                              \
    INSTANTIATE(TypeTreeTransfer)                                                                            \
    INSTANTIATE(IDRemapTransfer)
