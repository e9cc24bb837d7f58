#pragma once
// A list of large bump blocks for short-lived memory. Requests are served from
// the last block and released all together by Reset. Takes no lock.

#include "Runtime/Allocator/BaseAllocator.h"

#include <cstddef>
#include <vector>

class TemporaryBlockList
{
public:
    explicit TemporaryBlockList(size_t blockSize);
    ~TemporaryBlockList();
    TemporaryBlockList(const TemporaryBlockList&) = delete;
    TemporaryBlockList& operator=(const TemporaryBlockList&) = delete;

    // Aligned to the given power of two, at least kAllocatorAlignment. A
    // request larger than the block size gets a block of exactly its size;
    // null when the heap has no block.
    void* Allocate(size_t size, size_t alignment = kAllocatorAlignment);
    // Frees every block but the first and empties the first.
    void Reset();
    // True when the pointer lies inside one of the blocks.
    bool Contains(const void* pointer) const;
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        char* start;
        char* cursor;
        size_t size;
    };

    void* AppendBlock(size_t size, size_t alignment);

    std::vector<Block> m_Blocks;
    size_t m_BlockSize;
};

// The engine's list for memory that lives until the end of the frame
// (2 MiB blocks); the frame loop resets it as the last step of every frame.
TemporaryBlockList& GetGlobalTemporaryBlockList();
