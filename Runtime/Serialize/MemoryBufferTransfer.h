#pragma once
// Running a transfer routine over a byte buffer in memory: the write fills
// the buffer, the read takes it back with the native or the byte-swapped
// stream reader. The routine is called with the transfer record, for example
//     WriteToMemoryBuffer(buffer, 0, [&](auto& transfer) { record.Transfer(transfer); });

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

// Replaces the buffer's content with what the routine writes. False, with a
// report, when the written length disagrees with the buffer.
template <class Routine>
bool WriteToMemoryBuffer(std::vector<UInt8>& buffer, TransferInstructionFlags flags, Routine&& routine)
{
    buffer.clear();
    MemoryCacher cache(buffer, 0);
    StreamWriteTransfer transfer;
    transfer.GetCursor().Reset();
    transfer.SetFlagsAndTargetPlatform(flags, kNoTargetPlatform);
    transfer.GetCursor().InitWrite(cache, 0);
    routine(transfer);
    const SInt64 end = transfer.GetCursor().CompleteWriting();
    if (end != static_cast<SInt64>(buffer.size()))
    {
        ReportLogMessage("Error while writing serialized data.", 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        return false;
    }
    return true;
}

// Reads the buffer with `Reader` (StreamReadTransfer or StreamReadSwappedTransfer).
// Reading fewer bytes than the buffer holds is not an error; reading past it,
// or any corrupted read, is reported and gives false.
template <class Reader, class Routine>
bool ReadFromMemoryBuffer(const std::vector<UInt8>& buffer, TransferInstructionFlags flags, Routine&& routine)
{
    MemoryCacherRead cache(buffer.data(), static_cast<SInt64>(buffer.size()));
    Reader transfer;
    transfer.SetFlags(flags);
    transfer.GetCursor().InitRead(cache, 0, static_cast<SInt64>(buffer.size()));
    routine(transfer);
    const bool failed = transfer.GetCursor().HasError();
    const SInt64 end = transfer.GetCursor().CompleteWriting();
    if (failed || end > static_cast<SInt64>(buffer.size()))
    {
        ReportLogMessage("Error while reading serialized data.", 0, __FILE__, __LINE__, kLogModeError, 0, 0);
        return false;
    }
    return true;
}
