#pragma once
// The reader that writes each archived file into a fresh folder of the
// download cache and, once the whole archive is decoded, moves that folder
// into place as the archive's cache entry.

#include <cstdint>
#include <string>
#include <vector>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "Runtime/Utilities/File.h"

// A name that stays one plain file or folder directly below its parent, and
// one line of an index.
bool IsCacheFileName(const std::string& name);
// The cache's own files in an entry and in a download being written.
constexpr const char* kIndexFileName = "__info";
constexpr const char* kLockFileName = "__lock";
// A cache file name that is none of the cache's own, so that an archived
// file can neither replace the index nor go with the lock.
bool IsArchivedFileName(const std::string& name);

// What the reader needs of the download cache; the caching manager
// implements it.
class DownloadCache
{
public:
    virtual ~DownloadCache() = default;
    // The entry folder of a URL (not created); empty when there is none.
    virtual std::string GetCachePath(const std::string& url) = 0;
    // The folder of entries being written; created. Empty when there is none.
    virtual std::string GetTemporaryFolder() = 0;
    // Creates the current cache folder; true when it exists.
    virtual bool CreateCacheFolder() = 0;
    // False when there was no entry or it could not be deleted.
    virtual bool DeleteFromCache(const std::string& url) = 0;
    virtual int64_t GetFreeSpace() = 0;
    virtual void AddSpaceUsed(int64_t bytes) = 0;
};

class CompressedFileStreamDiskCache final : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, int version, DownloadCache& cache);
    ~CompressedFileStreamDiskCache() override;

    bool IsDiskCache() const override { return true; }
    // Commits the entry; never after an error.
    void Finish() override;
    const std::string& GetTemporaryFolder() const { return m_TempFolder; }

private:
    void OnDecompressed(size_t count) override;
    void AddFile(const std::string& name, uint32_t begin, uint32_t end) override;
    // Writes the files' parts of the piece [start, end), whose bytes begin at
    // piece.
    void WritePiece(const uint8_t* piece, uint32_t start, uint32_t end);
    // Writes the entry's part of the piece; false when another file is open
    // and the entry must wait.
    bool WritePart(const std::string& name, const ArchiveFileEntry& entry, const uint8_t* piece,
                   uint32_t start, uint32_t end);

    DownloadCache& m_Cache;
    File m_OutputFile;
    File m_TempLockFile;
    std::string m_CurrentFileName;
    std::string m_TempFolder;
    std::string m_URL;
    int m_Version;
    int64_t m_BytesWritten = 0;
    // The decoded bytes from the body's start until the directory is read.
    std::vector<uint8_t> m_HeldBytes;
    bool m_DirectoryRead = false;
    bool m_Committed = false;
};
