/*
 * Carves requests off the last block by moving its cursor, and appends a block when one does not
 * fit. Only the last block is tried, and single pieces are never given back.
 */
#include "Runtime/Allocator/TemporaryBlockList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

static const size_t kGlobalTemporaryBlockSize = 2 * 1024 * 1024;

TemporaryBlockList::TemporaryBlockList(size_t blockSize) : m_BlockSize(blockSize) {}

TemporaryBlockList::~TemporaryBlockList()
{
    for (Block& block : m_Blocks)
        free(block.start);
}

void* TemporaryBlockList::Allocate(size_t size, size_t alignment)
{
    alignment = std::max(alignment, kAllocatorAlignment);
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        // Bytes up to the next aligned address: a cursor ending in 0x08 with alignment 16 needs 8.
        size_t gap = -reinterpret_cast<uintptr_t>(block.cursor) & (alignment - 1);
        size_t used = block.cursor - block.start;
        // Testing the gap first keeps the unsigned subtraction from wrapping below zero.
        if (used + gap <= block.size && size <= block.size - used - gap)
        {
            char* result = block.cursor + gap;
            block.cursor = result + size;
            return result;
        }
    }
    // Space left at the end of the last block is not used again.
    return AppendBlock(size, alignment);
}

void* TemporaryBlockList::AppendBlock(size_t size, size_t alignment)
{
    size_t blockSize = std::max(m_BlockSize, size);
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, blockSize) != 0)
        return nullptr;
    char* start = static_cast<char*>(memory);
    // The cursor starts past the request that caused the block.
    m_Blocks.push_back({start, start + size, blockSize});
    return start;
}

void TemporaryBlockList::Reset()
{
    if (m_Blocks.empty())
        return;
    for (size_t i = 1; i < m_Blocks.size(); ++i)
        free(m_Blocks[i].start);
    m_Blocks.resize(1);
    m_Blocks[0].cursor = m_Blocks[0].start;
}

bool TemporaryBlockList::Contains(const void* pointer) const
{
    auto address = reinterpret_cast<uintptr_t>(pointer);
    // One comparison covers both ends: an address below the start wraps to a huge unsigned value
    // and fails.
    for (const Block& block : m_Blocks)
        if (address - reinterpret_cast<uintptr_t>(block.start) < block.size)
            return true;
    return false;
}

TemporaryBlockList& GetGlobalTemporaryBlockList()
{
    static TemporaryBlockList list(kGlobalTemporaryBlockSize);
    return list;
}
