/*
 * Turns the bytes of an archive download into files in memory or in a download cache entry, with
 * three threads at work. The download thread queues bytes and sets the complete flag last; the
 * stream's own thread drains the queue into the reader and then checks the result; the main thread
 * polls in Update, which alone raises the count of available levels. Atomic flags carry state
 * between them, m_ChunkMutex guards the queue, and one lock common to all streams guards the lists
 * and reference counts. A thread may take that common lock while already holding it, so Mutex has
 * to be recursive.
 */
#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kHeaderError[] = "Invalid Mivra Web File (Can't parse header).";
const char kLengthError[] = "Bad file length.";

// Guards every stream's reference count and the active list.
Mutex& WebStreamLock()
{
    static Mutex lock;
    return lock;
}

// The streams whose levels are not all available yet.
IntrusiveList& ActiveStreams()
{
    static IntrusiveList streams;
    return streams;
}

// Every stream that exists, for the quit path.
IntrusiveList& AllStreams()
{
    static IntrusiveList streams;
    return streams;
}

// Free chunk buffers, so that a long download allocates few of them.
class DownloadChunkPool
{
public:
    ~DownloadChunkPool()
    {
        for (uint8_t* buffer : m_Buffers)
            std::free(buffer);
    }

    uint8_t* Take()
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Buffers.empty())
            return static_cast<uint8_t*>(std::malloc(MivraWebStream::kChunkSize));
        uint8_t* buffer = m_Buffers.front();
        m_Buffers.pop_front();
        return buffer;
    }

    void Return(uint8_t* buffer)
    {
        Mutex::AutoLock lock(m_Mutex);
        // At most four buffers are kept, 512 KB in all: with three stored this one is added, with
        // four it is freed.
        if (m_Buffers.size() <= 3)
            m_Buffers.push_back(buffer);
        else
            std::free(buffer);
    }

private:
    Mutex m_Mutex;
    std::deque<uint8_t*> m_Buffers;
};

DownloadChunkPool& ChunkPool()
{
    static DownloadChunkPool pool;
    return pool;
}

std::atomic<DownloadCache*> gDownloadCache{nullptr};

// The decompressed size the level table announces.
uint32_t AnnouncedBodySize(const WebArchiveHeader& header)
{
    // Takes the largest end instead of the last, because the header parser does not check that the
    // ends rise: 100, 300 and 200 give 300. An empty table gives 0.
    uint32_t size = 0;
    for (const auto& level : header.levels)
        size = std::max(size, level.second);
    return size;
}
} // namespace

void MivraWebStream::SetDownloadCache(DownloadCache* cache)
{
    gDownloadCache = cache;
}

MivraWebStream::MivraWebStream(const std::string& cacheURL, int cacheVersion)
{
    // Loaded once, so that the null check and the use see the same pointer. The disk reader keeps
    // a reference to the cache, which must therefore outlive the stream.
    DownloadCache* cache = gDownloadCache.load();
    if (!cacheURL.empty() && cache != nullptr)
        m_Reader = std::make_unique<CompressedFileStreamDiskCache>(cacheURL, cacheVersion, *cache);
    else
    {
        auto memory = std::make_unique<CompressedFileStreamMemory>();
        m_MemoryReader = memory.get();
        m_Reader = std::move(memory);
    }
    // The thread works through m_Reader, so the reader has to be in place before it starts.
    m_Thread.Start(DecompressionThreadMain, this);
    Mutex::AutoLock lock(WebStreamLock());
    ActiveStreams().PushBack(m_ActiveListNode);
    AllStreams().PushBack(m_AllStreamsNode);
}

MivraWebStream::~MivraWebStream()
{
    // The thread uses the reader and the queue, so it must end before either is torn down. It
    // looks at the flag between chunks and after each sleep, so the join can last as long as
    // decoding one chunk.
    m_Aborted = true;
    m_Thread.Join();
    m_Reader.reset();
    for (auto& chunk : m_PendingChunks)
        ChunkPool().Return(chunk->buffer);
    Mutex::AutoLock lock(WebStreamLock());
    m_ActiveListNode.Unlink();
    m_AllStreamsNode.Unlink();
}

void MivraWebStream::StopAllDecompression()
{
    // Decompression threads never take the lock, so joining under it is safe.
    Mutex::AutoLock lock(WebStreamLock());
    // Walks all streams, not just the active ones: a stream leaves the active list once its levels
    // are available, while its thread may still be waiting for the end of the download.
    for (auto& node : AllStreams())
    {
        MivraWebStream* stream = static_cast<ListNode<MivraWebStream>&>(node).GetData();
        stream->m_Aborted = true;
        stream->m_Thread.Join();
    }
}

void MivraWebStream::Retain()
{
    Mutex::AutoLock lock(WebStreamLock());
    ++m_RefCount;
}

void MivraWebStream::Release()
{
    Mutex::AutoLock lock(WebStreamLock());
    // Deleting under the lock keeps UpdateAllWebStreams and StopAllDecompression from meeting a
    // half-destroyed stream. The lock is a static, not a member, so it can still be released after
    // the delete.
    if (--m_RefCount <= 0)
        delete this;
}

bool MivraWebStream::IsInActiveList() const
{
    Mutex::AutoLock lock(WebStreamLock());
    return m_ActiveListNode.IsInList();
}

void MivraWebStream::SetError(const char* error)
{
    // Only the pointer is stored, so the text must outlive everyone who may still call GetError.
    m_Error.store(error);
}

void MivraWebStream::FeedDownloadData(const uint8_t* bytes, size_t count, bool isFinal)
{
    // Fills the last chunk before starting another: 300000 bytes into an empty queue become chunks
    // of 131072, 131072 and 37856. A call with no bytes only passes on the final flag.
    while (count > 0)
    {
        Chunk* chunk;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            if (m_PendingChunks.empty() || m_PendingChunks.back()->fill.load() == kChunkSize)
            {
                auto fresh = std::make_unique<Chunk>();
                fresh->buffer = ChunkPool().Take();
                m_PendingChunks.push_back(std::move(fresh));
            }
            chunk = m_PendingChunks.back().get();
        }
        // Outside the lock: the consumer takes a chunk only once it is full
        // or the download is complete.
        int fill = chunk->fill.load(std::memory_order_relaxed);
        size_t piece = std::min(static_cast<size_t>(kChunkSize - fill), count);
        std::memcpy(chunk->buffer + fill, bytes, piece);
        // The release store publishes the copied bytes to the consumer, which loads fill with
        // acquire before it reads the buffer.
        chunk->fill.store(fill + static_cast<int>(piece), std::memory_order_release);
        bytes += piece;
        count -= piece;
    }
    if (isFinal)
        m_DownloadComplete.store(true, std::memory_order_release);
}

void* MivraWebStream::DecompressionThreadMain(void* stream)
{
    auto* self = static_cast<MivraWebStream*>(stream);
    while (!self->m_Aborted.load())
    {
        // Read before the queue is drained: if it is true here, every byte is already queued, so
        // the loop below also takes the last, partly filled chunk.
        bool downloadComplete = self->m_DownloadComplete.load(std::memory_order_acquire);
        while (self->TakeChunk(downloadComplete))
            ;
        if (downloadComplete && !self->m_Aborted.load())
        {
            bool empty;
            {
                Mutex::AutoLock lock(self->m_ChunkMutex);
                empty = self->m_PendingChunks.empty();
            }
            // With the download complete, chunks remain only if the stream was aborted during the
            // drain; such a stream must not be finished.
            if (empty)
            {
                self->FinishDecompression();
                return nullptr;
            }
        }
        Thread::SleepSeconds(0.05);
    }
    return nullptr;
}

bool MivraWebStream::TakeChunk(bool downloadComplete)
{
    if (m_Aborted.load())
        return false;
    std::unique_ptr<Chunk> chunk;
    {
        Mutex::AutoLock lock(m_ChunkMutex);
        if (m_PendingChunks.empty())
            return false;
        if (m_PendingChunks.front()->fill.load(std::memory_order_acquire) != kChunkSize && !downloadComplete)
            return false;
        chunk = std::move(m_PendingChunks.front());
        m_PendingChunks.pop_front();
    }
    const uint8_t* bytes = chunk->buffer;
    size_t count = static_cast<size_t>(chunk->fill.load(std::memory_order_acquire));
    if (!m_HeaderParsed.load())
    {
        // Only the first chunk is parsed, so a header that does not fit in 131072 bytes, or in a
        // shorter download, is an error. Aborting then ends the thread without
        // FinishDecompression.
        if (ParseWebArchiveHeader(m_Header, bytes, bytes + count) != kWebArchiveHeaderComplete)
        {
            SetError(kHeaderError);
            m_Aborted = true;
            count = 0;
        }
        else
        {
            if (!m_Header.levels.empty())
                m_Reader->SetAnnouncedSize(AnnouncedBodySize(m_Header));
            // Set after m_Header is filled, because the main thread takes this flag as leave to
            // read the header.
            m_HeaderParsed = true;
            bytes += m_Header.headerSize;
            // Cannot wrap, since the parser accepts no headerSize above the bytes given: a 60-byte
            // header in a full chunk leaves 131012 body bytes.
            count -= m_Header.headerSize;
        }
    }
    if (count > 0)
        m_Reader->Feed(bytes, count);
    if (const char* error = m_Reader->GetError())
        SetError(error);
    // Counts body bytes without the header, the figure that GetProgressForLevel sets against the
    // level's compressed end.
    m_BytesFed.fetch_add(static_cast<uint32_t>(count));
    ChunkPool().Return(chunk->buffer);
    return true;
}

void MivraWebStream::FinishDecompression()
{
    if (m_HeaderParsed.load())
        m_Reader->EndBody();
    if (const char* error = m_Reader->GetError())
        SetError(error);
    // A level that ends past the body would never become available.
    bool levelsFit = m_Header.levels.empty() || AnnouncedBodySize(m_Header) <= m_Reader->GetTotalSize();
    // Finish commits a disk cache entry, so it runs only for a whole body with a parsed header and
    // no error. The length error is set only when no earlier error explains the failure.
    if (m_Reader->GetDecompressedSize() == m_Reader->GetTotalSize() && m_HeaderParsed.load() && levelsFit &&
        !GetError())
    {
        m_Reader->Finish();
        if (const char* error = m_Reader->GetError())
            SetError(error);
    }
    else if (GetError() == nullptr)
        SetError(kLengthError);
    // Set after Finish, since Update hands out a disk cache entry on this flag. It is set after a
    // failure too, so it does not by itself mean success.
    m_DecompressionDone = true;
}

void MivraWebStream::Update()
{
    if (GetError() != nullptr || !m_HeaderParsed.load())
        return;
    const auto& levels = m_Header.levels;
    int levelCount = static_cast<int>(levels.size());
    int available = m_LevelsAvailable;
    if (available < levelCount)
    {
        uint32_t decompressed = m_Reader->GetDecompressedSize();
        if (levels[available].second > decompressed)
            return;
        // Counts on to the first unfinished level: with ends 100, 300 and 600 and 350 bytes
        // decompressed, a stream at 0 goes to 2.
        int next = available + 1;
        while (next < levelCount && levels[next].second <= decompressed)
            ++next;
        if (m_MemoryReader != nullptr)
        {
            // The files can be found only through the directory. Until it is complete the count
            // stays as it was, and a later Update tries again.
            const auto status = m_MemoryReader->ReadDirectoryFromMemory();
            if (status == CompressedFileStream::DirectoryStatus::kMalformed)
                SetError(m_MemoryReader->GetError());
            if (status != CompressedFileStream::DirectoryStatus::kComplete)
                return;
        }
        // A disk cache entry is usable only once committed.
        if (m_MemoryReader == nullptr && !m_DecompressionDone.load())
            return;
        m_LevelsAvailable = next;
    }
    // An archive without levels is ready once it is decompressed.
    else if (levelCount > 0 || !m_DecompressionDone.load())
        return;
    m_Ready = m_LevelsAvailable >= static_cast<int>(m_Header.levelsBeforeReady);
    if (m_LevelsAvailable >= levelCount)
    {
        Mutex::AutoLock lock(WebStreamLock());
        m_ActiveListNode.Unlink();
    }
}

void MivraWebStream::UpdateAllWebStreams()
{
    Mutex::AutoLock lock(WebStreamLock());
    IntrusiveList& streams = ActiveStreams();
    for (auto it = streams.begin(); it != streams.end();)
    {
        auto& node = static_cast<ListNode<MivraWebStream>&>(*it);
        // Steps on before the call, because Update may unlink this node from the list.
        ++it;
        node.GetData()->Update();
    }
}

void MivraWebStream::WaitForDecompression()
{
    // The thread ends only after the final flag or an abort, so calling this on the thread that
    // feeds the stream would block forever.
    m_Thread.Join();
    Update();
}

float MivraWebStream::GetProgressForLevel(int level) const
{
    if (level < 0 || level >= static_cast<int>(m_Header.levels.size()))
    {
        ErrorString("GetProgressForLevel level index is out of range");
        return 0;
    }
    if (level < m_LevelsAvailable)
        return 1;
    uint32_t compressedEnd = m_Header.levels[level].first;
    // A level that needs no bytes is complete, not 0/0.
    if (compressedEnd == 0)
        return 1;
    // Whole chunks are counted, so the ratio can pass 1 and is clamped. A result of 1 does not yet
    // mean that the level is available.
    return std::clamp(static_cast<float>(m_BytesFed.load()) / static_cast<float>(compressedEnd), 0.0f, 1.0f);
}

float MivraWebStream::GetProgress() const
{
    if (!m_HeaderParsed.load())
        return 0;
    return GetProgressForLevel(static_cast<int>(m_Header.levelsBeforeReady) - 1);
}
