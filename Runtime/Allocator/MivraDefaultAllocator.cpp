#include "Runtime/Allocator/MivraDefaultAllocator.h"

#include <cstdlib>

static_assert(alignof(std::max_align_t) >= kAllocatorAlignment, "the heap must align as allocators promise");

void* MivraDefaultAllocator::Allocate(size_t size)
{
    return malloc(size);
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
