#pragma once
// What every transfer kind offers a transfer routine, with the meaning the
// non-tolerant kinds give it.

#include "Runtime/Serialize/SerializeTypes.h"

class TransferBase
{
public:
    explicit TransferBase(TransferInstructionFlags flags = kNoTransferInstructionFlags) : m_Flags(flags) {}

    TransferInstructionFlags GetFlags() const { return m_Flags; }
    // Object references are (file, local ID) pairs in the data.
    bool IsSerializingFileReferences() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    // The data has the other byte order.
    static constexpr bool ConvertEndianess() { return false; }

    // Layout versions mean something only to the tolerant reader; every other
    // kind reads and writes the current layout.
    void SetVersion(SInt32) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(SInt32) const { return false; }
    bool IsOldVersion(SInt32) const { return false; }
    bool IsVersionAtMost(SInt32) const { return false; }

    void AddMetaFlag(TransferMetaFlags) {}

protected:
    TransferInstructionFlags m_Flags;
};
