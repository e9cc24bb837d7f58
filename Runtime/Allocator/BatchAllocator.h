#pragma once
// A bump allocator with its own blocks that deletes itself once every
// allocation it made has been released. Create it with new; nothing may use
// it after the release that balances its allocations.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/TemporaryBlockList.h"

#include <cstdint>

class BatchAllocator : public BaseAllocator
{
public:
    explicit BatchAllocator(size_t blockSize);
    ~BatchAllocator() override = default;

    void* Allocate(size_t size) override;
    void* AllocateAligned(size_t size, size_t alignment) override;
    // The pointer is not used: only the number of releases counts.
    void Deallocate(void* pointer) override;
    bool GetFlag() const override { return m_Flag; }
    bool Owns(const void* pointer) const override { return m_Blocks.Contains(pointer); }

private:
    TemporaryBlockList m_Blocks;
    uint32_t m_AllocationCount = 0;
    uint32_t m_ReleaseCount = 0;
    size_t m_TotalBytes = 0;
    bool m_Flag = false;
};
