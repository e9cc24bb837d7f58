/*
 * Implements the block interface over three kinds of caller-owned memory: one buffer, a list of
 * blocks and a growable array. All of them hand out pointers straight into that memory, so locking
 * copies nothing. The growable one enlarges its array when a block is locked for writing, which
 * may move the storage, so a pointer from an earlier lock must not be used after a later writing
 * lock. Its data length changes only through SetFileLength.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
void CheckBlockSize(SInt32 blockSize)
{
    // Alignment relies on block boundaries being multiples of 4.
    AssertIf(blockSize <= 0 || blockSize % 4 != 0);
}

// The bytes of block `block` that lie within `length`: its offset and count.
size_t BlockOffset(SInt32 block, SInt32 blockSize, SInt64 length)
{
    // With a length of 5000 and blocks of 4096, block 1 has offset 4096 and 904 valid bytes. Block
    // 2 is clamped to offset 5000 with 0 bytes, so no pointer beyond the end is formed.
    return static_cast<size_t>(std::clamp<SInt64>(static_cast<SInt64>(block) * blockSize, 0, length));
}

size_t BlockValidBytes(SInt32 block, SInt32 blockSize, SInt64 length)
{
    const SInt64 start = static_cast<SInt64>(block) * blockSize;
    return static_cast<size_t>(std::clamp<SInt64>(length - start, 0, blockSize));
}
} // namespace

MemoryCacherRead::MemoryCacherRead(const void* data, SInt64 length, SInt32 blockSize)
    : m_Data(static_cast<const UInt8*>(data)), m_Length(length), m_BlockSize(blockSize)
{
    CheckBlockSize(blockSize);
}

CacheBlock MemoryCacherRead::LockCacheBlock(SInt32 block, bool)
{
    CacheBlock result;
    if (m_Data == nullptr)
        return result;
    // The buffer is read-only: the block offers no room for writing.
    result.begin = const_cast<UInt8*>(m_Data) + BlockOffset(block, m_BlockSize, m_Length);
    result.validBytes = BlockValidBytes(block, m_BlockSize, m_Length);
    return result;
}

void MemoryCacherRead::DirectRead(void* destination, SInt64 position, size_t size)
{
    // An empty buffer may have a null pointer, which memcpy must not be given even for zero bytes.
    if (size > 0)
        std::memcpy(destination, m_Data + position, size);
}

MemoryCacherReadBlocks::MemoryCacherReadBlocks(UInt8* const* blocks, SInt64 length, SInt32 blockSize)
    : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
{
    CheckBlockSize(blockSize);
}

CacheBlock MemoryCacherReadBlocks::LockCacheBlock(SInt32 block, bool)
{
    CacheBlock result;
    const size_t valid = BlockValidBytes(block, m_BlockSize, m_Length);
    // Blocks past the data are never dereferenced: there is no pointer for them.
    if (valid == 0)
        return result;
    result.begin = m_Blocks[block];
    result.validBytes = valid;
    return result;
}

void MemoryCacherReadBlocks::DirectRead(void* destination, SInt64 position, size_t size)
{
    // The range may span several blocks, which need not be adjacent in memory, so the copy goes
    // block by block.
    ReadFromCache(*this, destination, position, size);
}

MemoryCacher::MemoryCacher(std::vector<UInt8>& array, SInt64 length, SInt32 blockSize)
    : m_Array(array), m_Length(length), m_BlockSize(blockSize)
{
    CheckBlockSize(blockSize);
}

CacheBlock MemoryCacher::LockCacheBlock(SInt32 block, bool reading)
{
    CacheBlock result;
    // Counted before the early return, so that the unlock of an empty block still balances.
    m_LockCount++;
    if (block < 0)
        return result;
    const size_t start = static_cast<size_t>(block) * static_cast<size_t>(m_BlockSize);
    // Grows to the end of the whole block: writing block 2 with blocks of 256 makes the array 768
    // bytes long.
    if (!reading && m_Array.size() < start + m_BlockSize)
        m_Array.resize(start + m_BlockSize, 0);
    // The array may be longer than the data, as it grows in whole blocks, so the shorter of the
    // two lengths decides what is valid.
    const SInt64 held = std::min<SInt64>(m_Length, static_cast<SInt64>(m_Array.size()));
    result.begin = m_Array.data() + std::min(start, m_Array.size());
    result.validBytes = BlockValidBytes(block, m_BlockSize, held);
    result.writableBytes = reading ? 0 : static_cast<size_t>(m_BlockSize);
    return result;
}

void MemoryCacher::UnlockCacheBlock(SInt32)
{
    m_LockCount--;
}

void MemoryCacher::SetFileLength(SInt64 length)
{
    m_Length = length;
    m_Array.resize(static_cast<size_t>(length), 0);
}

void MemoryCacher::DirectRead(void* destination, SInt64 position, size_t size)
{
    if (size > 0)
        std::memcpy(destination, m_Array.data() + position, size);
}

void MemoryCacher::DirectWrite(const void* source, SInt64 position, size_t size)
{
    if (size == 0)
        return;
    const size_t end = static_cast<size_t>(position) + size;
    // m_Length stays as it is, so GetFileLength does not count these bytes until SetFileLength is
    // called.
    if (m_Array.size() < end)
        m_Array.resize(end, 0);
    std::memcpy(m_Array.data() + position, source, size);
}
