#pragma once
// The engine's web request: one reference-counted object per URL, filled in
// the background. Its first bytes decide whether the download is a streamed
// web archive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class MivraWebStream;

enum WWWType
{
    kWWWTypeDirect = 0,
    kWWWTypeCached = 2,
};

class WWW
{
public:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    virtual void Retain() = 0;
    virtual void Release() = 0;

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The error text, or null.
    virtual const char* GetError() = 0;
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders() { return m_ResponseHeaders; }
    // True when the data may be read now (or waited for); otherwise reports
    // why not and returns false.
    virtual bool HasDownloadedOrMayBlock() = 0;
    virtual void BlockUntilDone() = 0;
    // The access check before downloaded data reaches a script. A standalone
    // player allows every URL; this is no sandbox.
    virtual int GetSecurityPolicy() { return 1; }
    virtual int GetType() = 0;
    virtual void SetThreadPriority(int priority);
    int GetThreadPriority() const { return m_ThreadPriority; }

    // The stream decompressing this download once its first bytes turned out
    // to be a streamed web archive; null until then.
    MivraWebStream* GetWebStream() const { return m_WebStream.load(); }

    // The quit path, before the process ends: cancels every transfer and
    // waits for its thread, then stops every web stream's decompression
    // thread, so that no thread outlives the statics it uses.
    static void ShutDownDownloads();

protected:
    WWW(bool cacheToDisk, int cacheVersion) : m_CacheToDisk(cacheToDisk), m_CacheVersion(cacheVersion) {}
    virtual ~WWW();

    // A kind that transfers on a thread of its own brackets it: the first
    // before the thread starts (false once the downloads are shut down: the
    // transfer must not start); the second on that thread while the request
    // is still alive, the third as the thread's very last step.
    bool BeginTransfer();
    void EndTransfer();
    static void TransferThreadEnded();

    // Download thread: after each arrival of data, and once more with the
    // final flag after a successful transfer.
    void FeedWebStream(bool isFinal);

    bool m_CacheToDisk;
    int m_CacheVersion;
    int m_ThreadPriority = 2;
    std::string m_ResponseHeaders;

private:
    std::atomic<MivraWebStream*> m_WebStream{nullptr};
    bool m_StreamChecked = false;
    // The header runs past the first chunk: looked for again only at the end.
    bool m_HeaderPastFirstChunk = false;
    size_t m_StreamFedBytes = 0;
};

// What reading a request's data too early reports.
extern const char kDownloadNotCompleteMessage[];

// A URL fit for an error text or a log: without user information and query,
// which may carry secrets.
std::string RedactURL(const std::string& url);
