#pragma once
// The pooled container allocator: a container's nodes come one at a time from
// the shared pool of the node's size. The shared pools take no lock, so
// containers using this allocator stay on one thread (the main thread).

#include "Runtime/Utilities/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <new>

constexpr size_t kSharedMemoryPoolBubbleSize = 32 * 1024;

// Built on first use, once, whichever file asks first.
template <size_t kBlockSize> MemoryPool& GetSharedMemoryPool()
{
    static MemoryPool pool(true, "mempoolalloc", kBlockSize, kSharedMemoryPoolBubbleSize);
    return pool;
}

template <class T> class MemoryPoolAllocator
{
public:
    using value_type = T;
    static_assert(alignof(T) <= alignof(std::max_align_t), "pool blocks are at most 16-byte aligned");

    // Building the pool here, while the container is built, makes the pool
    // outlive every static container that draws from it.
    MemoryPoolAllocator() noexcept { GetSharedMemoryPool<sizeof(T)>(); }
    template <class U> MemoryPoolAllocator(const MemoryPoolAllocator<U>&) noexcept : MemoryPoolAllocator() {}

    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        // Arrays (bucket tables, vectors) are not nodes: they come from the heap.
        void* memory =
            count == 1 ? GetSharedMemoryPool<sizeof(T)>().Allocate() : ::operator new(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* pointer, size_t count) noexcept
    {
        if (count == 1)
            GetSharedMemoryPool<sizeof(T)>().Deallocate(pointer);
        else
            ::operator delete(pointer);
    }

    template <class U> bool operator==(const MemoryPoolAllocator<U>&) const noexcept { return true; }
};
