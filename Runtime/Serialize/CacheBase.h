#pragma once
// The provider of fixed-size blocks behind every serialized byte: files,
// memory buffers, block lists and growing memory streams all look alike to
// the stream cursor.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <string>

// The log mode of a provider's errors: shown as a corrupted-file report.
constexpr int kCorruptedFileLogMode = 0x8011;

// One pinned block. `validBytes` may be less than the block size for the last
// block of the data (and 0 past its end); `writableBytes` is the room a
// writer may fill, 0 for read-only providers.
struct CacheBlock
{
    UInt8* begin = nullptr;
    size_t validBytes = 0;
    size_t writableBytes = 0;
};

class CacheBase
{
public:
    virtual ~CacheBase() = default;

    // Makes the block available and pins it until the matching unlock.
    virtual CacheBlock LockCacheBlock(SInt32 block, bool reading) = 0;
    virtual void UnlockCacheBlock(SInt32 block) = 0;
    // Sets the data length after writing.
    virtual void SetFileLength(SInt64 length) = 0;
    virtual SInt64 GetFileLength() const = 0;
    // The bytes a direct read may reach.
    virtual SInt64 GetAvailableLength() const { return GetFileLength(); }
    // Copies bytes without going through the blocks; the range lies within
    // the data.
    virtual void DirectRead(void* destination, SInt64 position, size_t size) = 0;
    virtual void DirectWrite(const void* source, SInt64 position, size_t size) = 0;
    virtual SInt32 GetCacheSize() const = 0;
    // A name for messages.
    virtual std::string GetPathName() const = 0;
};

// Copies [position, position + size) out of any provider, pinning each block
// it touches in turn. The range must lie within the data.
void ReadFromCache(CacheBase& cache, void* destination, SInt64 position, size_t size);
