/*
 * Does the cursor's out-of-line work: binding to a cache, changing the pinned block, copying
 * across block borders and checking ranges. The cursor pins one block at a time, and its stream
 * position is the block's start plus an offset. Copies that leave the pinned data go through
 * SetPosition, which swaps the pin as needed, while large reads fetch whole blocks directly from
 * the cache. The first failed check sets an error flag that only Reset clears.
 */
#include "Runtime/Serialize/BlockCacheCursor.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
const UInt8 kZeros[4] = {};
} // namespace

// Forgets a pinned block without unlocking it, so CompleteWriting must have released it first.
void BlockCacheCursor::Reset()
{
    m_Block = nullptr;
    m_Offset = 0;
    m_ReadEnd = 0;
    m_WriteEnd = 0;
    m_BlockStart = 0;
    m_BlockIndex = -1;
    m_BlockSize = 0;
    m_Cache = nullptr;
    m_Reading = true;
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_Error = false;
}

// Needs m_Cache, m_BlockSize and m_Reading to be set, and the previous block to be released, since
// its index is overwritten here.
void BlockCacheCursor::LockBlock(SInt32 block)
{
    const CacheBlock pinned = m_Cache->LockCacheBlock(block, m_Reading);
    m_Block = pinned.begin;
    m_ReadEnd = pinned.validBytes;
    m_WriteEnd = pinned.writableBytes;
    m_BlockIndex = block;
    // Widened before the multiplication, because a 32-bit product would overflow in streams beyond
    // 2 GB.
    m_BlockStart = static_cast<SInt64>(block) * m_BlockSize;
}

// With both ends at 0, the next inline read or write of any bytes fails its comparison and goes
// out of line. Start and offset are kept, so GetPosition still answers correctly.
void BlockCacheCursor::UnlockBlock()
{
    if (m_BlockIndex == -1)
        return;
    m_Cache->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Block = nullptr;
    m_ReadEnd = 0;
    m_WriteEnd = 0;
}

void BlockCacheCursor::InitRead(CacheBase& cache, SInt64 position, SInt64 size)
{
    m_Cache = &cache;
    m_Reading = true;
    m_BlockSize = cache.GetCacheSize();
    m_RangeStart = position;
    m_RangeEnd = position + size;
    UnlockBlock();
    // Lets GetPosition return even a negative position, for which no block is pinned and which
    // CheckRange then reports.
    m_BlockStart = position;
    m_Offset = 0;
    if (position >= 0)
    {
        LockBlock(static_cast<SInt32>(position / m_BlockSize));
        // With blocks of 1024 bytes, position 2500 pins block 2, which starts at 2048, and the
        // offset becomes 452.
        m_Offset = static_cast<size_t>(position - m_BlockStart);
        // Within the first block, inline reads stop at the range end.
        const SInt64 rangeInBlock = std::max<SInt64>(m_RangeEnd - m_BlockStart, 0);
        m_ReadEnd = static_cast<size_t>(std::min<SInt64>(static_cast<SInt64>(m_ReadEnd), rangeInBlock));
    }
    CheckRange(position, 0);
}

void BlockCacheCursor::InitWrite(CacheBase& cache, SInt64 position)
{
    m_Cache = &cache;
    m_Reading = false;
    m_BlockSize = cache.GetCacheSize();
    // The range stays empty because CheckRange does not look at it when writing.
    m_RangeStart = 0;
    m_RangeEnd = 0;
    UnlockBlock();
    m_BlockStart = position;
    m_Offset = 0;
    if (position >= 0)
    {
        LockBlock(static_cast<SInt32>(position / m_BlockSize));
        m_Offset = static_cast<size_t>(position - m_BlockStart);
    }
    CheckRange(position, 0);
}

void BlockCacheCursor::MoveTo(SInt64 position)
{
    // A refused position leaves the cursor where it was. When reading, the exact end of the range
    // is accepted, as the size checked is 0.
    CheckRange(position, 0);
    if (m_Error)
        return;
    // Within the pinned block, without a division.
    if (m_BlockIndex != -1 && position >= m_BlockStart && position - m_BlockStart < m_BlockSize)
    {
        m_Offset = static_cast<size_t>(position - m_BlockStart);
        return;
    }
    const SInt32 block = static_cast<SInt32>(position / m_BlockSize);
    if (block != m_BlockIndex)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Offset = static_cast<size_t>(position - m_BlockStart);
}

SInt64 BlockCacheCursor::CompleteWriting()
{
    const SInt64 position = GetPosition();
    if (m_Cache == nullptr)
        return position;
    CheckRange(position, 0);
    // Writing inside existing data keeps the file's length, and writing past its end extends it.
    // Ending at position 0 sets the length to 0.
    if (!m_Reading && (position > m_Cache->GetFileLength() || position == 0))
        m_Cache->SetFileLength(position);
    UnlockBlock();
    return position;
}

void BlockCacheCursor::CheckRange(SInt64 position, SInt64 size)
{
    if (m_Error)
        return;
    if (m_Cache == nullptr)
    {
        AssertString("The stream cursor is used before it was bound to a cache");
        m_Error = true;
        return;
    }
    auto fail = [this](const char* reason)
    {
        std::string message = "The file '" + m_Cache->GetPathName() +
                              "' is corrupted! Remove it and launch mivra again!\n" + reason;
        ReportLogMessageString(message, 0, __FILE__, __LINE__, kCorruptedFileLogMode, 0, 0);
        m_Error = true;
    };
    if (position < 0)
        fail("[Position smaller than 0]");
    if (size < 0)
        fail("[Size smaller than 0]");
    // Writing may go past the current end of the file, so the upper bounds apply to reads only.
    if (!m_Reading)
        return;
    if (position + size > m_Cache->GetFileLength())
        fail("[Position out of bounds!]");
    if (position + size > m_RangeEnd)
        fail("[Position out of bounds!]");
    if (position < m_RangeStart)
        fail("[Position out of bounds!]");
}

bool BlockCacheCursor::CheckReadCount(SInt64 count, size_t elementSize)
{
    if (m_Error)
        return false;
    // With 10 bytes left, 3 elements of 4 bytes need 12 and fail. A negative count gives a
    // negative size, which CheckRange reports as well.
    CheckRange(GetPosition(), count * static_cast<SInt64>(elementSize));
    return !m_Error;
}

void BlockCacheCursor::ReadAcrossBlocks(void* destination, size_t size)
{
    UInt8* out = static_cast<UInt8*>(destination);
    const SInt64 position = GetPosition();
    // Checked for the full size up front, so a read that runs out of range yields zeros throughout
    // and never a partly filled value.
    CheckRange(position, static_cast<SInt64>(size));
    if (m_Error)
    {
        std::memset(out, 0, size);
        return;
    }
    size_t done = 0;
    while (done < size)
    {
        SetPosition(position + static_cast<SInt64>(done));
        // With blocks of 1024 bytes, a 4-byte value at offset 1022 takes 2 bytes from this block
        // and 2 from the next.
        const size_t inBlock = std::min(size - done, static_cast<size_t>(m_BlockSize) - m_Offset);
        const size_t available = m_ReadEnd > m_Offset ? m_ReadEnd - m_Offset : 0;
        const size_t copied = std::min(inBlock, available);
        if (copied > 0)
            std::memcpy(out + done, m_Block + m_Offset, copied);
        // Bytes the block does not hold become zeros, so the destination is always completely
        // filled.
        std::memset(out + done + copied, 0, inBlock - copied);
        done += inBlock;
    }
    // A value that ends on the block's last byte leaves the block pinned.
    m_Offset = static_cast<size_t>(position + static_cast<SInt64>(size) - m_BlockStart);
}

void BlockCacheCursor::WriteAcrossBlocks(const void* source, size_t size)
{
    if (m_Error)
        return;
    const UInt8* in = static_cast<const UInt8*>(source);
    const SInt64 position = GetPosition();
    size_t done = 0;
    while (done < size)
    {
        SetPosition(position + static_cast<SInt64>(done));
        const size_t inBlock = std::min(size - done, static_cast<size_t>(m_BlockSize) - m_Offset);
        const size_t room = m_WriteEnd > m_Offset ? m_WriteEnd - m_Offset : 0;
        const size_t copied = std::min(inBlock, room);
        if (copied > 0)
            std::memcpy(m_Block + m_Offset, in + done, copied);
        done += inBlock;
    }
    // A write that ends on the block's last byte moves on to the next block, unlike a read. The
    // strict comparison in the inline writes sends that case here.
    SetPosition(position + static_cast<SInt64>(size));
}

void BlockCacheCursor::ReadBulk(void* destination, size_t size)
{
    if (m_Offset + size <= m_ReadEnd)
    {
        // An empty read may come with no block pinned, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (size > 0)
            std::memcpy(destination, m_Block + m_Offset, size);
        m_Offset += size;
        return;
    }
    UInt8* out = static_cast<UInt8*>(destination);
    SInt64 position = GetPosition();
    CheckRange(position, static_cast<SInt64>(size));
    if (m_Error)
    {
        std::memset(out, 0, size);
        return;
    }
    size_t remaining = size;
    // Keeps out, position and remaining in step, so that the direct read can take over between two
    // calls.
    auto readPieces = [&](size_t bytes)
    {
        while (bytes > 0)
        {
            const size_t piece = std::min(bytes, static_cast<size_t>(m_BlockSize));
            ReadAcrossBlocks(out, piece);
            out += piece;
            position += static_cast<SInt64>(piece);
            remaining -= piece;
            bytes -= piece;
        }
    };
    // With blocks of 1024 bytes, reading 3000 bytes from position 1000 takes 24 bytes up to the
    // border, then 2 whole blocks directly, then the last 928 through the block cache.
    const SInt64 intoBlock = position % m_BlockSize;
    if (intoBlock != 0)
        readPieces(std::min(remaining, static_cast<size_t>(m_BlockSize - intoBlock)));

    // Whole blocks bypass the block cache; the position runs past the pinned
    // block until the next read pins the right one.
    const SInt64 limit = std::min(m_Cache->GetAvailableLength(), position + static_cast<SInt64>(remaining));
    // Only blocks that lie wholly within the available length are read directly; the rest falls to
    // readPieces, which zeroes what a block lacks.
    const SInt64 wholeBlocks = limit > position ? (limit - position) / m_BlockSize : 0;
    if (wholeBlocks > 0)
    {
        const size_t bytes = static_cast<size_t>(wholeBlocks * m_BlockSize);
        m_Cache->DirectRead(out, position, bytes);
        m_Offset += bytes;
        out += bytes;
        position += static_cast<SInt64>(bytes);
        remaining -= bytes;
    }
    readPieces(remaining);
}

void BlockCacheCursor::WriteBulk(const void* source, size_t size)
{
    if (size == 0)
        return;
    // Unlike ReadBulk, large writes have no direct path and pass through the pinned blocks one
    // after another.
    if (m_Offset + size < m_WriteEnd)
    {
        std::memcpy(m_Block + m_Offset, source, size);
        m_Offset += size;
    }
    else
        WriteAcrossBlocks(source, size);
}

void BlockCacheCursor::AlignWrite()
{
    // The outer mask turns a padding of 4 into 0: offset 13 gets 3 zero bytes, offset 12 none.
    // Using the offset for the stream position relies on block sizes being multiples of 4.
    const size_t padding = (4 - (m_Offset & 3)) & 3;
    if (padding > 0)
        Write(kZeros, padding);
}
