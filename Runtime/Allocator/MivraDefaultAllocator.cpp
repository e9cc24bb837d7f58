/*
 * Hands requests straight to the C heap, so memory from either allocating method goes back through
 * free.
 */
#include "Runtime/Allocator/MivraDefaultAllocator.h"

#include <algorithm>
#include <cstdlib>

static_assert(alignof(std::max_align_t) >= kAllocatorAlignment, "the heap must align as allocators promise");

void* MivraDefaultAllocator::Allocate(size_t size)
{
    return malloc(size);
}

void* MivraDefaultAllocator::AllocateAligned(size_t size, size_t alignment)
{
    // The heap takes no alignment below a pointer's; free releases the result.
    void* memory = nullptr;
    // An alignment of 4 is raised to 8 where pointers have 8 bytes. The returned status, not the
    // pointer, tells of failure.
    return posix_memalign(&memory, std::max(alignment, sizeof(void*)), size) == 0 ? memory : nullptr;
}

void MivraDefaultAllocator::Deallocate(void* pointer)
{
    free(pointer);
}

MivraDefaultAllocator& GetMivraDefaultAllocator()
{
    static MivraDefaultAllocator* const instance = new MivraDefaultAllocator;
    return *instance;
}
