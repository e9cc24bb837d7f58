/*
 * Carves large heap allocations into equal blocks and chains the free ones through their own
 * memory. Allocate pops the head of that chain and Deallocate pushes onto it, so both take
 * constant time unless a bubble must be added.
 */
#include "Runtime/Utilities/MemoryPool.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>

namespace
{
const size_t kPointerSize = sizeof(void*);

// The link overwrites the first bytes of a free block.
void*& NextFreeBlock(void* block)
{
    return *static_cast<void**>(block);
}
} // namespace

// With 8-byte pointers, a block size of 20 becomes 24, and a bubble size of 100 then holds 4
// blocks in 96 bytes.
MemoryPool::MemoryPool(bool, const char*, size_t blockSize, size_t bubbleSize)
    : m_BlockSize((std::max(blockSize, kPointerSize) + kPointerSize - 1) / kPointerSize * kPointerSize),
      m_BlocksPerBubble(std::max<size_t>(bubbleSize / m_BlockSize, 1))
{
    m_BubbleSize = m_BlocksPerBubble * m_BlockSize;
    AddBubble();
}

MemoryPool::~MemoryPool()
{
    FreeAllBubbles();
}

void* MemoryPool::Allocate()
{
    if (m_FreeList == nullptr)
        AddBubble();
    void* block = m_FreeList;
    if (block != nullptr)
        m_FreeList = NextFreeBlock(block);
    return block;
}

void* MemoryPool::AllocateSized(size_t size)
{
    if (size > m_BlockSize)
    {
        ErrorString("requested larger amount than block size!");
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    NextFreeBlock(block) = m_FreeList;
    m_FreeList = block;
}

void MemoryPool::AddBubble()
{
    if (!m_AllowGrowing)
        return;
    char* bubble = static_cast<char*>(malloc(m_BubbleSize));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    // Chained in address order, so a new bubble hands out increasing addresses.
    char* last = bubble + (m_BlocksPerBubble - 1) * m_BlockSize;
    for (char* block = bubble; block < last; block += m_BlockSize)
        NextFreeBlock(block) = block + m_BlockSize;
    // Older free blocks follow the new ones.
    NextFreeBlock(last) = m_FreeList;
    m_FreeList = bubble;
}

// With 96-byte bubbles, 192 bytes adds 192 / 96 + 1 = 3.
void MemoryPool::PreallocateBytes(size_t bytes)
{
    bool allowGrowing = m_AllowGrowing;
    m_AllowGrowing = true;
    for (size_t count = bytes / m_BubbleSize + 1; count > 0; --count)
        AddBubble();
    m_AllowGrowing = allowGrowing;
}

// Invalidates every block handed out; a later Allocate starts again with a new bubble if growing
// is allowed.
void MemoryPool::FreeAllBubbles()
{
    for (void* bubble : m_Bubbles)
        free(bubble);
    m_Bubbles.clear();
    m_FreeList = nullptr;
}
