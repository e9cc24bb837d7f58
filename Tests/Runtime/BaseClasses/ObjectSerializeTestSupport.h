#pragma once
// Running an object's transfer entry points in tests: writing it into bytes,
// reading bytes back with each reader and with the tolerant reader, and
// building its type tree.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/BasicTypeConverters.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Tests/Runtime/BaseClasses/SerializedBytes.h"

#include <mutex>
#include <vector>

namespace serializetest
{
inline std::vector<UInt8> WriteObject(Object& object, TransferInstructionFlags flags = 0)
{
    std::vector<UInt8> bytes;
    WriteToMemoryBuffer(bytes, flags,
                        [&](StreamWriteTransfer& transfer) { object.DoStreamWriteTransfer(transfer); });
    return bytes;
}

inline void RunRead(Object& object, StreamReadTransfer& reader)
{
    object.DoStreamReadTransfer(reader);
}
inline void RunRead(Object& object, StreamReadSwappedTransfer& reader)
{
    object.DoStreamReadSwappedTransfer(reader);
}

// StreamReadTransfer or StreamReadSwappedTransfer.
template <class Reader>
bool ReadObject(Object& object, const std::vector<UInt8>& bytes, TransferInstructionFlags flags = 0)
{
    return ReadFromMemoryBuffer<Reader>(bytes, flags, [&](Reader& reader) { RunRead(object, reader); });
}

inline TypeTree GenerateTypeTree(Object& object)
{
    TypeTree tree;
    const ClassRecord* record = Object::FindClassRecord(object.GetClassID());
    TypeTreeTransfer transfer(tree, 0, &object, record != nullptr ? record->size : 0);
    object.DoTypeTreeTransfer(transfer);
    return tree;
}

// What the persistent manager's construction registers, once per process.
inline void EnsureConversionsRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] { InitSafeBinaryReadConversions(); });
}

// As a serialized file reads an object whose stored layout is `tree`. False
// when the reader found the data or the tree bad.
inline bool ReadObjectTolerantly(Object& object, const TypeTree& tree, const std::vector<UInt8>& bytes,
                                 TransferInstructionFlags flags = 0)
{
    EnsureConversionsRegistered();
    const SInt64 size = static_cast<SInt64>(bytes.size());
    MemoryCacherRead cache(bytes.data(), size);
    SafeBinaryRead reader;
    reader.Init(&tree, 0, size, flags);
    reader.GetCursor().InitRead(cache, 0, size);
    object.DoSafeBinaryRead(reader);
    const bool failed = reader.HasFailed();
    reader.GetCursor().CompleteWriting();
    return !failed;
}

// Every reference the object holds, in the order its transfer visits them.
inline std::vector<SInt32> ReferencesOf(Object& object)
{
    class Collect : public GenerateIDFunctor
    {
    public:
        SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags) override
        {
            ids.push_back(instanceID);
            return instanceID;
        }
        std::vector<SInt32> ids;
    };
    Collect collector;
    IDRemapTransfer transfer(false);
    transfer.SetGenerateIDFunctor(&collector);
    object.DoIDRemapTransfer(transfer);
    return collector.ids;
}

} // namespace serializetest
