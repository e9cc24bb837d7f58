#pragma once
// The process-heap allocator that almost everything uses.

#include "Runtime/Allocator/BaseAllocator.h"

class MivraDefaultAllocator : public BaseAllocator
{
public:
    void* Allocate(size_t size) override;
    void* AllocateAligned(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool GetFlag() const override { return false; }
    bool Owns(const void*) const override { return true; }
};

// The one instance; it is never destroyed, so objects released during the
// exit-time tear-down can still give their memory back.
MivraDefaultAllocator& GetMivraDefaultAllocator();
