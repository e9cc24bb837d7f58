#pragma once
// Block providers over memory the caller owns; none of them frees its data.

#include "Runtime/Serialize/CacheBase.h"

#include <vector>

// One contiguous read-only buffer.
class MemoryCacherRead : public CacheBase
{
public:
    static constexpr SInt32 kDefaultBlockSize = 4096;

    MemoryCacherRead(const void* data, SInt64 length, SInt32 blockSize = kDefaultBlockSize);

    CacheBlock LockCacheBlock(SInt32 block, bool reading) override;
    void UnlockCacheBlock(SInt32) override {}
    void SetFileLength(SInt64) override {}
    SInt64 GetFileLength() const override { return m_Length; }
    void DirectRead(void* destination, SInt64 position, size_t size) override;
    void DirectWrite(const void*, SInt64, size_t) override {}
    SInt32 GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }

private:
    const UInt8* m_Data;
    SInt64 m_Length;
    SInt32 m_BlockSize;
};

// A list of read-only blocks of the block size each; the last may be short.
class MemoryCacherReadBlocks : public CacheBase
{
public:
    static constexpr SInt32 kDefaultBlockSize = 102400;

    MemoryCacherReadBlocks(UInt8* const* blocks, SInt64 length, SInt32 blockSize = kDefaultBlockSize);

    CacheBlock LockCacheBlock(SInt32 block, bool reading) override;
    void UnlockCacheBlock(SInt32) override {}
    void SetFileLength(SInt64) override {}
    SInt64 GetFileLength() const override { return m_Length; }
    void DirectRead(void* destination, SInt64 position, size_t size) override;
    void DirectWrite(const void*, SInt64, size_t) override {}
    SInt32 GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }

private:
    UInt8* const* m_Blocks;
    SInt64 m_Length;
    SInt32 m_BlockSize;
};

// A growable byte array: writing grows it block by block, and ending the
// write trims it to the written length.
class MemoryCacher : public CacheBase
{
public:
    static constexpr SInt32 kDefaultBlockSize = 256;

    MemoryCacher(std::vector<UInt8>& array, SInt64 length, SInt32 blockSize = kDefaultBlockSize);

    CacheBlock LockCacheBlock(SInt32 block, bool reading) override;
    void UnlockCacheBlock(SInt32 block) override;
    // Resizes the array to the length, truncating or filling with zeros.
    void SetFileLength(SInt64 length) override;
    SInt64 GetFileLength() const override { return m_Length; }
    void DirectRead(void* destination, SInt64 position, size_t size) override;
    void DirectWrite(const void* source, SInt64 position, size_t size) override;
    SInt32 GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

    int GetLockCount() const { return m_LockCount; }

private:
    std::vector<UInt8>& m_Array;
    SInt64 m_Length;
    SInt32 m_BlockSize;
    int m_LockCount = 0;
};
