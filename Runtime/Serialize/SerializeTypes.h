#pragma once
// Fixed-width value types of serialized data and the flag words that travel
// with every transfer.

#include <cstdint>

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;

// Per-field flags, passed with every field and stored in type trees.
using TransferMetaFlags = UInt32;
enum : TransferMetaFlags
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1 << 0,
    // Reference functors leave the reference as it is.
    kStrongPPtrMask = 1 << 1,
    kClearReferenceMask = 1 << 2,
    // Shown but not editable in an inspector.
    kNotEditableMask = 1 << 4,
    kFollowReferenceMask = 1 << 6,
    kClearUnmappedReferenceMask = 1 << 7,
    kTransferUsingFlowMappingStyle = 1 << 13,
    // On a node: its data is followed by padding to a multiple of 4.
    kAlignBytesFlag = 1 << 14,
    // On a node: something inside it is aligned.
    kAnyChildUsesAlignBytesFlag = 1 << 15,
};

// The flags word of the stream kinds and the tolerant reader.
using TransferInstructionFlags = UInt32;
enum : TransferInstructionFlags
{
    kNoTransferInstructionFlags = 0,
    // Object references are stored as (file, local ID) pairs, not instance IDs.
    kReadWriteFromSerializedFile = 1 << 0,
    kSerializedFileOption = 1 << 8,
    // The data has the other byte order.
    kSwapEndianess = 1 << 9,
    kSerializedFileOptionHigh = 1 << 27,
};

// The build target a writer passes when it writes for none in particular.
constexpr SInt32 kNoTargetPlatform = -2;
