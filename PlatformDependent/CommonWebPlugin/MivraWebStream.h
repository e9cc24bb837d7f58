#pragma once
// One streamed web archive being downloaded: the downloaded bytes queue in
// 128 KB chunks, a thread of its own decompresses them, and the main thread
// hands out the archive's levels as they complete.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"
#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/IntrusiveList.h"

class MivraWebStream
{
public:
    static constexpr int kChunkSize = 131072;

    // Without a cache URL (or with no download cache registered) it
    // decompresses into memory, else into the download cache entry of that
    // URL. Created with no reference: the creator retains it.
    explicit MivraWebStream(const std::string& cacheURL = std::string(), int cacheVersion = 0);
    // The download cache that disk cache streams write into; set by the
    // caching manager at start-up, null for none.
    static void SetDownloadCache(DownloadCache* cache);
    MivraWebStream(const MivraWebStream&) = delete;
    MivraWebStream& operator=(const MivraWebStream&) = delete;

    void Retain();
    void Release();

    // Download thread: the bytes that arrived since the last call; the final
    // flag once the transfer has ended.
    void FeedDownloadData(const uint8_t* bytes, size_t count, bool isFinal);
    // Main thread, once per frame.
    void Update();
    static void UpdateAllWebStreams();
    // Blocks until the decompression thread has ended, then updates once.
    void WaitForDecompression();
    // The quit path, once no download feeds a stream any more: ends every
    // decompression thread, finished or not.
    static void StopAllDecompression();

    float GetProgressForLevel(int level) const;
    float GetProgress() const;
    bool IsLevelAvailable(int level) const { return level != -1 && level < m_LevelsAvailable; }

    bool IsReady() const { return m_Ready; }
    const char* GetError() const { return m_Error.load(); }
    int GetLevelsAvailable() const { return m_LevelsAvailable; }
    const WebArchiveHeader& GetHeader() const { return m_Header; }
    CompressedFileStream& GetReader() { return *m_Reader; }
    // The reader's blocks hold the files; null for a disk cache stream.
    CompressedFileStreamMemory* GetMemoryReader() { return m_MemoryReader; }
    Thread& GetThread() { return m_Thread; }
    int GetBundleInstanceID() const { return m_BundleInstanceID; }
    void SetBundleInstanceID(int instanceID) { m_BundleInstanceID = instanceID; }
    bool IsInActiveList() const;

private:
    struct Chunk
    {
        std::atomic<int> fill{0};
        uint8_t* buffer;
    };

    ~MivraWebStream();
    static void* DecompressionThreadMain(void* stream);
    // False when nothing more can be taken now.
    bool TakeChunk(bool downloadComplete);
    void FinishDecompression();
    void SetError(const char* error);

    int m_LevelsAvailable = 0;
    int m_RefCount = 0;
    std::atomic<uint32_t> m_BytesFed{0};
    int m_BundleInstanceID = 0;
    bool m_Ready = false;
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Aborted{false};
    std::atomic<bool> m_DownloadComplete{false};
    std::atomic<bool> m_DecompressionDone{false};
    std::atomic<const char*> m_Error{nullptr};
    WebArchiveHeader m_Header;
    std::unique_ptr<CompressedFileStream> m_Reader;
    CompressedFileStreamMemory* m_MemoryReader = nullptr;
    Mutex m_ChunkMutex;
    std::deque<std::unique_ptr<Chunk>> m_PendingChunks;
    ListNode<MivraWebStream> m_ActiveListNode{this};
    ListNode<MivraWebStream> m_AllStreamsNode{this};
    Thread m_Thread;
};
