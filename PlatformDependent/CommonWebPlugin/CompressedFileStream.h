#pragma once
// Readers of a streamed web archive's compressed body: they decode the LZMA
// stream piece by piece as it arrives and read the directory of archived
// files at its start.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct ArchiveFileEntry
{
    // One past the file's last byte in the decompressed data.
    uint32_t end;
    // The memory reader's block table; null for other readers.
    uint8_t* const* blocks;
    uint32_t begin;
};

class CompressedFileStream
{
public:
    static constexpr size_t kOutputBufferSize = 262144;
    // The largest decompressed body accepted: the size comes from the
    // download, and a few compressed bytes can claim gigabytes.
    static constexpr uint32_t kMaxTotalSize = 1u << 30;

    CompressedFileStream();
    virtual ~CompressedFileStream();
    CompressedFileStream(const CompressedFileStream&) = delete;
    CompressedFileStream& operator=(const CompressedFileStream&) = delete;

    // The compressed body from its first byte, in arrival order. Does nothing
    // once an error is set.
    void Feed(const uint8_t* bytes, size_t count);
    // The most the body may decode to, as the archive's header announces it;
    // a larger LZMA size is refused before anything is decoded.
    void SetAnnouncedSize(uint32_t size) { m_AnnouncedSize = size; }
    // The compressed body has ended: one that never held its LZMA header
    // gets the properties error.
    void EndBody();
    // The directory must end within the body's first bytes, this many at
    // most: every reader reads it from the same bytes, however they arrive.
    static constexpr uint32_t kDirectoryWindow = kOutputBufferSize;
    uint32_t GetDirectoryWindow() const { return std::min(GetTotalSize(), kDirectoryWindow); }

    enum class DirectoryStatus
    {
        kComplete,
        // The bytes given end inside the directory, and more of the window may come.
        kIncomplete,
        // The error is set.
        kMalformed,
    };
    // Reads the directory from the first count bytes of the decompressed
    // data; bytes beyond the window are not looked at.
    DirectoryStatus ReadDirectory(const uint8_t* bytes, size_t count);
    void ReleaseDecoder();
    virtual void Finish() { ReleaseDecoder(); }
    virtual bool IsDiskCache() const = 0;

    const ArchiveFileEntry* FindFile(const std::string& name) const;
    const std::map<std::string, ArchiveFileEntry>& GetDirectory() const { return m_Directory; }
    uint32_t GetTotalSize() const { return m_TotalSize.load(); }
    uint32_t GetDecompressedSize() const { return m_DecompressedSize.load(); }
    const char* GetError() const { return m_Error.load(); }

protected:
    // The newest n decoded bytes are at the start of OutputBuffer(); they
    // belong at GetDecompressedSize().
    virtual void OnDecompressed(size_t count) = 0;
    virtual void AddFile(const std::string& name, uint32_t begin, uint32_t end) = 0;

    const uint8_t* OutputBuffer() const { return m_OutputBuffer.get(); }
    void SetError(const char* error) { m_Error.store(error); }

    std::map<std::string, ArchiveFileEntry> m_Directory;

private:
    bool SetUpDecoder(const uint8_t* bytes, uint32_t totalSize);

    struct Decoder;
    std::unique_ptr<Decoder> m_Decoder;
    std::unique_ptr<uint8_t[]> m_OutputBuffer;
    std::atomic<uint32_t> m_TotalSize{0};
    uint32_t m_AnnouncedSize = kMaxTotalSize;
    std::atomic<uint32_t> m_DecompressedSize{0};
    std::atomic<const char*> m_Error{nullptr};
};

// Keeps the whole decompressed body in blocks of 102,400 bytes; files are
// listed once their last byte is decoded.
class CompressedFileStreamMemory final : public CompressedFileStream
{
public:
    static constexpr uint32_t kBlockSize = 102400;

    ~CompressedFileStreamMemory() override;
    bool IsDiskCache() const override { return false; }

    // Main thread: the directory from the blocks decoded so far; complete
    // while no block exists yet.
    DirectoryStatus ReadDirectoryFromMemory();
    uint8_t* const* GetBlocks() const { return m_Blocks.get(); }
    size_t GetBlockCount() const { return m_BlockCount; }

private:
    void OnDecompressed(size_t count) override;
    void AddFile(const std::string& name, uint32_t begin, uint32_t end) override;

    // Allocated at the first output from the decompressed size; each block
    // when the output reaches it, so memory follows the bytes really decoded.
    std::unique_ptr<uint8_t*[]> m_Blocks;
    size_t m_BlockCount = 0;
};

// Copies [begin, end) of the decompressed data out of a memory reader's
// blocks.
void CopyFromBlocks(uint8_t* const* blocks, uint32_t begin, uint32_t end, uint8_t* destination);
