#pragma once
// The stream cursor: keeps one cache block pinned so that almost every read
// or write is one bounds comparison and a copy. Block changes, bulk copies
// and range checks go out of line.
//
// Calling order: Reset, InitRead or InitWrite, reads or writes,
// CompleteWriting. Reads outside the bound range report the data as
// corrupted, set the error flag and yield zeros.

#include "Runtime/Serialize/CacheBase.h"

#include <cstring>

class BlockCacheCursor
{
public:
    BlockCacheCursor() { Reset(); }

    void Reset();
    // Binds for reading [position, position + size) of the cache.
    void InitRead(CacheBase& cache, SInt64 position, SInt64 size);
    void InitWrite(CacheBase& cache, SInt64 position);
    void SetPosition(SInt64 position)
    {
        // Inside the pinned block's data and the bound range, nothing can fail.
        const SInt64 offset = position - m_BlockStart;
        if (m_Reading && !m_Error && m_BlockIndex != -1 && position >= m_RangeStart &&
            position <= m_RangeEnd && offset >= 0 && offset < m_BlockSize &&
            offset <= static_cast<SInt64>(m_ReadEnd))
            m_Offset = static_cast<size_t>(offset);
        else
            MoveTo(position);
    }
    SInt64 GetPosition() const { return m_BlockStart + static_cast<SInt64>(m_Offset); }
    // Ends reading or writing, unpins the block and returns the final position.
    SInt64 CompleteWriting();

    void Read(void* destination, size_t size)
    {
        if (m_Offset + size <= m_ReadEnd)
        {
            std::memcpy(destination, m_Block + m_Offset, size);
            m_Offset += size;
        }
        else
            ReadAcrossBlocks(destination, size);
    }
    void Write(const void* source, size_t size)
    {
        if (m_Offset + size < m_WriteEnd)
        {
            std::memcpy(m_Block + m_Offset, source, size);
            m_Offset += size;
        }
        else
            WriteAcrossBlocks(source, size);
    }
    // Stored through a T rather than as bytes, so that the compiler may keep
    // the cursor in registers across a run of reads.
    template <class T> void Read(T& value)
    {
        if (m_Offset + sizeof(T) <= m_ReadEnd)
        {
            T read;
            std::memcpy(&read, m_Block + m_Offset, sizeof(T));
            m_Offset += sizeof(T);
            value = read;
        }
        else
            ReadAcrossBlocks(&value, sizeof(T));
    }
    template <class T> void Write(const T& value) { Write(&value, sizeof(T)); }

    void ReadBulk(void* destination, size_t size);
    void WriteBulk(const void* source, size_t size);
    void AlignRead() { m_Offset = (m_Offset + 3) & ~static_cast<size_t>(3); }
    void AlignWrite();

    // Whether `count` elements of at least `elementSize` bytes each can lie in
    // what remains of the range. A negative or oversized count is reported as
    // corrupted data; after any earlier error no count passes.
    bool CheckReadCount(SInt64 count, size_t elementSize);

    // Reports and sets the error flag for reads outside the data or the range.
    void CheckRange(SInt64 position, SInt64 size);
    bool HasError() const { return m_Error; }
    CacheBase* GetCache() const { return m_Cache; }
    bool IsReading() const { return m_Reading; }

    void ReadAcrossBlocks(void* destination, size_t size);
    void WriteAcrossBlocks(const void* source, size_t size);

private:
    void MoveTo(SInt64 position);
    void LockBlock(SInt32 block);
    void UnlockBlock();

    // Position, read end and write end are offsets from the block's first
    // byte, which lies at stream position m_BlockStart.
    UInt8* m_Block;
    size_t m_Offset;
    size_t m_ReadEnd;
    size_t m_WriteEnd;
    SInt64 m_BlockStart;
    // The pinned block; -1 when none.
    SInt32 m_BlockIndex;
    SInt32 m_BlockSize;
    CacheBase* m_Cache;
    bool m_Reading;
    SInt64 m_RangeStart;
    SInt64 m_RangeEnd;
    bool m_Error;
};
