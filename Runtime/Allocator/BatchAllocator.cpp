/*
 * Serves requests from its own block list while counting them against releases; the release that
 * evens the counts frees the blocks and the object.
 */
#include "Runtime/Allocator/BatchAllocator.h"

#include "Runtime/Utilities/PlayerLog.h"

BatchAllocator::BatchAllocator(size_t blockSize) : m_Blocks(blockSize)
{
    ConsolePrintf("BatchAllocator::BatchAllocator: creating %p\n", static_cast<void*>(this));
}

void* BatchAllocator::Allocate(size_t size)
{
    return AllocateAligned(size, kAllocatorAlignment);
}

void* BatchAllocator::AllocateAligned(size_t size, size_t alignment)
{
    ++m_AllocationCount;
    m_TotalBytes += size;
    return m_Blocks.Allocate(size, alignment);
}

void BatchAllocator::Deallocate(void*)
{
    ++m_ReleaseCount;
    // Equal counts midway end it too: allocate, release, and it is gone.
    if (m_ReleaseCount != m_AllocationCount)
        return;
    ConsolePrintf("BatchAllocator::Deallocate: destroying %p\n", static_cast<void*>(this));
    m_Blocks.Reset();
    delete this;
}
