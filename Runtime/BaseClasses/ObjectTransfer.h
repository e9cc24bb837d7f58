/*
 * Lets a serialized class describe its fields once, in a single Transfer template, and be used by
 * six kinds of transfer. The macro below writes one ordinary member function per kind, and each
 * hands its transfer object to that template, so a field added to Transfer takes part in type
 * trees, reads, writes and ID remapping alike. Four of the functions only forward the call; the
 * type tree and the tolerant read also supply the root. Because the macro names all the transfer
 * classes, the includes here belong to it and have to stay with it.
 */
#pragma once
// What the .cpp file of a serialized class includes: every transfer kind, and
// the definition of the transfer entry points that MIVRA_DECLARE_SERIALIZE
// declares. Put MIVRA_IMPLEMENT_SERIALIZE(ClassName) after the definition of
// ClassName::Transfer; it also instantiates Transfer for every kind, so that
// subclasses in other files can call it as their base part.
//
// In type trees and tolerant reads the object is the root field "Base" whose
// type is the name of the class that declares the entry points.

#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

// BeginTransfer and EndTransfer must stay paired around the fields, which makes them children of
// the root. The tolerant read passes the whole object to TransferRoot instead of calling Transfer
// itself. The explicit instantiations at the end need the body of Transfer to be visible, and
// without them a subclass in another source file would fail to link when it calls its base's
// Transfer. A new transfer kind therefore needs both a function and an instantiation line here.
// The last line ends with its own semicolon, so uses such as the one for NamedObject are written
// without one.
#define MIVRA_IMPLEMENT_SERIALIZE(ClassName)                                                                 \
    void ClassName::DoTypeTreeTransfer(TypeTreeTransfer& transfer)                                           \
    {                                                                                                        \
        transfer.BeginTransfer("Base", kClassName, this, kNoTransferFlags);                                  \
        Transfer(transfer);                                                                                  \
        transfer.EndTransfer();                                                                              \
    }                                                                                                        \
    void ClassName::DoSafeBinaryRead(SafeBinaryRead& transfer)                                               \
    {                                                                                                        \
        transfer.TransferRoot(*this, kClassName);                                                            \
    }                                                                                                        \
    void ClassName::DoStreamWriteTransfer(StreamWriteTransfer& transfer)                                     \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void ClassName::DoStreamReadSwappedTransfer(StreamReadSwappedTransfer& transfer)                         \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void ClassName::DoStreamReadTransfer(StreamReadTransfer& transfer)                                       \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void ClassName::DoIDRemapTransfer(IDRemapTransfer& transfer)                                             \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    template void ClassName::Transfer<TypeTreeTransfer>(TypeTreeTransfer&);                                  \
    template void ClassName::Transfer<SafeBinaryRead>(SafeBinaryRead&);                                      \
    template void ClassName::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);                            \
    template void ClassName::Transfer<StreamReadSwappedTransfer>(StreamReadSwappedTransfer&);                \
    template void ClassName::Transfer<StreamReadTransfer>(StreamReadTransfer&);                              \
    template void ClassName::Transfer<IDRemapTransfer>(IDRemapTransfer&);
