#include "PlatformDependent/CommonWebPlugin/WWW.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"

namespace
{
// The requests whose transfers run, and the count of transfer threads not
// yet ended (which outlive their requests' last steps).
struct TransferRegistry
{
    std::mutex mutex;
    std::condition_variable ended;
    std::set<WWW*> running;
    int threads = 0;
    bool shutDown = false;
};

TransferRegistry& Transfers()
{
    static TransferRegistry registry;
    return registry;
}
} // namespace

bool WWW::BeginTransfer()
{
    TransferRegistry& registry = Transfers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.shutDown)
        return false;
    registry.running.insert(this);
    ++registry.threads;
    return true;
}

void WWW::EndTransfer()
{
    TransferRegistry& registry = Transfers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.running.erase(this);
}

void WWW::TransferThreadEnded()
{
    TransferRegistry& registry = Transfers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    --registry.threads;
    registry.ended.notify_all();
}

void WWW::ShutDownDownloads()
{
    TransferRegistry& registry = Transfers();
    {
        std::unique_lock<std::mutex> lock(registry.mutex);
        registry.shutDown = true;
        // A request stays alive while it is listed: its thread unlists it
        // before the request may go.
        for (WWW* request : registry.running)
            request->Cancel();
        registry.ended.wait(lock, [&] { return registry.threads == 0; });
    }
    MivraWebStream::StopAllDecompression();
}

WWW::~WWW()
{
    if (MivraWebStream* stream = m_WebStream.load())
        stream->Release();
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (MivraWebStream* stream = m_WebStream.load())
        stream->GetThread().SetPriority(priority);
}

void WWW::FeedWebStream(bool isFinal)
{
    // The header is looked for in the first chunk as bytes arrive; one that
    // runs past it once more in the whole download at its end, so that no
    // byte is scanned again and again. The stream, which reads its header
    // from its first chunk, then refuses such a header with its error.
    if (!m_StreamChecked && (isFinal || !m_HeaderPastFirstChunk))
    {
        LockPartialData();
        WebArchiveHeader header;
        const uint8_t* data = GetPartialData();
        size_t size = GetPartialSize();
        size_t parsed = isFinal ? size : std::min<size_t>(size, MivraWebStream::kChunkSize);
        int result = ParseWebArchiveHeader(header, data, data + parsed);
        // An archive cut short inside its header gets a stream too, which
        // refuses the header with its error: the request reports it.
        const bool cutShortArchive =
            isFinal && result == kWebArchiveHeaderNeedsMoreData && HasWebArchiveSignature(data, data + size);
        UnlockPartialData();
        if (result == kWebArchiveHeaderNeedsMoreData && !cutShortArchive)
        {
            // A download that ends before a whole signature is plain data.
            m_HeaderPastFirstChunk = parsed >= size_t(MivraWebStream::kChunkSize);
            return;
        }
        m_StreamChecked = true;
        if (result != kWebArchiveHeaderInvalid)
        {
            auto* stream = new MivraWebStream(m_CacheToDisk ? GetUrl() : "", m_CacheVersion);
            stream->GetThread().SetPriority(m_ThreadPriority);
            stream->Retain();
            m_WebStream = stream;
        }
    }
    if (MivraWebStream* stream = m_WebStream.load())
    {
        LockPartialData();
        size_t size = GetPartialSize();
        stream->FeedDownloadData(GetPartialData() + m_StreamFedBytes, size - m_StreamFedBytes, isFinal);
        m_StreamFedBytes = size;
        UnlockPartialData();
    }
}

const char kDownloadNotCompleteMessage[] =
    "You are trying to load data from a www stream which has not completed the download yet.\nYou need to "
    "yield the download or wait until isDone returns true.";

std::string RedactURL(const std::string& url)
{
    std::string redacted = url.substr(0, url.find_first_of("?#"));
    size_t authority = redacted.find("://");
    authority = authority == std::string::npos ? 0 : authority + 3;
    size_t at = redacted.find('@', authority);
    if (at != std::string::npos && at < redacted.find('/', authority))
        redacted.erase(authority, at + 1 - authority);
    return redacted;
}
