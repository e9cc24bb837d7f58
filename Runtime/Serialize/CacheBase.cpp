/*
 * Copies a byte range out of a block cache without a cursor, holding one block at a time and
 * leaving range checks to the caller.
 */
#include "Runtime/Serialize/CacheBase.h"

#include <algorithm>
#include <cstring>

void ReadFromCache(CacheBase& cache, void* destination, SInt64 position, size_t size)
{
    const SInt64 blockSize = cache.GetCacheSize();
    UInt8* out = static_cast<UInt8*>(destination);
    while (size > 0)
    {
        const SInt32 block = static_cast<SInt32>(position / blockSize);
        const size_t offset = static_cast<size_t>(position - block * blockSize);
        CacheBlock pinned = cache.LockCacheBlock(block, true);
        const size_t available = pinned.validBytes > offset ? pinned.validBytes - offset : 0;
        // With blocks of 1024 bytes, position 1500 lies at offset 476 of block 1, so the first
        // piece is at most 548 bytes and later ones start at offset 0.
        const size_t piece = std::min(size, static_cast<size_t>(blockSize) - offset);
        const size_t copied = std::min(piece, available);
        if (copied > 0)
            std::memcpy(out, pinned.begin + offset, copied);
        // A provider that holds less than it claims yields zeros, never stale memory.
        std::memset(out + copied, 0, piece - copied);
        cache.UnlockCacheBlock(block);
        out += piece;
        position += static_cast<SInt64>(piece);
        size -= piece;
    }
}
