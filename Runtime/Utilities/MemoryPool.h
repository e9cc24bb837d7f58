#pragma once
// A fixed-size block allocator: blocks come from large heap "bubbles" and
// return to a free list, never to the heap one by one. Takes no lock: a pool
// must not be used from two threads at once.

#include <cstddef>
#include <vector>

class MemoryPool
{
public:
    // Blocks hold at least a pointer and are rounded up to whole pointers, so
    // each block is aligned for any object of the block's size. The first
    // bubble is added at once. The flag and the name are not kept.
    MemoryPool(bool threadCheck, const char* name, size_t blockSize, size_t bubbleSize);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // Null when the free list is empty and no bubble can be added.
    void* Allocate();
    // Null, with a report, when size is above the block size.
    void* AllocateSized(size_t size);
    // The block is the next one handed out; null is ignored.
    void Deallocate(void* block);

    // Adds one bubble, when growing is allowed.
    void AddBubble();
    // Adds bytes / (bytes per bubble) + 1 bubbles, even when growing is off.
    void PreallocateBytes(size_t bytes);
    void FreeAllBubbles();
    // Whether Allocate may add a bubble when the free list is empty.
    void SetAllowGrowing(bool allow) { m_AllowGrowing = allow; }

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    size_t m_BlockSize;
    size_t m_BubbleSize;
    size_t m_BlocksPerBubble;
    std::vector<void*> m_Bubbles;
    void* m_FreeList = nullptr;
    bool m_AllowGrowing = true;
};
