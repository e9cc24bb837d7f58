#pragma once
// A bump allocator over a caller-owned TemporaryBlockList: releases do
// nothing; the memory lives until the list is reset.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/TemporaryBlockList.h"

class TemporaryAllocator : public BaseAllocator
{
public:
    explicit TemporaryAllocator(TemporaryBlockList& blocks) : m_Blocks(blocks) {}

    void* Allocate(size_t size) override { return m_Blocks.Allocate(size); }
    void* AllocateAligned(size_t size, size_t alignment) override
    {
        return m_Blocks.Allocate(size, alignment);
    }
    void Deallocate(void*) override {}
    bool GetFlag() const override { return false; }
    bool Owns(const void*) const override { return true; }

private:
    TemporaryBlockList& m_Blocks;
};
