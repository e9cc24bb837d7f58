#pragma once
// Block provider over a file on disk, read on demand. Each cacher keeps a few
// blocks (least recently used ones are freed first), and all cachers share a
// table of at most five open files, so that many open serialized files do not
// exhaust file handles.

#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Utilities/File.h"

#include <map>
#include <memory>

class FileCacherRead : public CacheBase
{
public:
    static constexpr int kMaxOpenFiles = 5;

    // The path is made absolute against the base directory.
    FileCacherRead(const std::string& path, SInt32 blockSize, int maxCachedBlocks);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    CacheBlock LockCacheBlock(SInt32 block, bool reading) override;
    void UnlockCacheBlock(SInt32 block) override;
    // Files are read only: reported and ignored.
    void SetFileLength(SInt64 length) override;
    SInt64 GetFileLength() const override { return m_FileSize; }
    void DirectRead(void* destination, SInt64 position, size_t size) override;
    void DirectWrite(const void*, SInt64, size_t) override {}
    SInt32 GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }

    size_t GetCachedBlockCount() const { return m_Blocks.size(); }
    bool IsBlockCached(SInt32 block) const { return m_Blocks.count(block) != 0; }
    // Whether the file holds a slot of the open-file table.
    bool IsFileOpen() const;

private:
    struct CachedBlock
    {
        std::unique_ptr<UInt8[]> data;
        int lockCount = 0;
        UInt64 lastUse = 0;
    };

    size_t ValidBytes(SInt32 block) const;
    void FreeLeastRecentlyUsedBlock();
    void ReadFromFile(void* destination, SInt64 position, size_t size);

    std::map<SInt32, CachedBlock> m_Blocks;
    SInt32 m_BlockSize;
    size_t m_MaxCachedBlocks;
    SInt64 m_FileSize;
    UInt64 m_UseCounter = 0;
    std::string m_Path;
    File m_File;
};
