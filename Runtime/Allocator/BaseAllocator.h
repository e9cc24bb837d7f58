#pragma once
// The interface through which engine objects are created and destroyed: each
// object remembers the allocator that made it and hands its memory back to it.

#include <cstddef>

// Every allocator's results are aligned to this.
constexpr size_t kAllocatorAlignment = 16;

class BaseAllocator
{
public:
    virtual ~BaseAllocator() = default;
    virtual void* Allocate(size_t size) = 0;
    // For types aligned beyond kAllocatorAlignment; the alignment is a power
    // of two. Deallocate releases this memory like any other.
    virtual void* AllocateAligned(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    virtual bool GetFlag() const = 0;
    virtual bool Owns(const void* pointer) const = 0;
};
