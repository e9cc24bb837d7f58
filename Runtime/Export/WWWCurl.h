#pragma once
// A web request over libcurl: one GET or POST on a thread of its own, the
// whole body kept in memory.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Export/MappedBytes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

// HTTP header names compare without case.
struct HeaderNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

class WWWCurl final : public WWW
{
public:
    using Headers = std::map<std::string, std::string, HeaderNameLess>;

    // The most a response's Content-Length reserves ahead of its body, and
    // the largest body kept.
    static constexpr size_t kMaxContentLengthHint = 16 << 20;
    static constexpr size_t kMaxBodySize = size_t(1) << 31;
    // What the bodies of all transfers in progress may hold together, until
    // set otherwise.
    static constexpr size_t kDefaultMemoryLimit = size_t(1) << 30;
    static constexpr int kMaxRedirects = 10;

    static void SetMemoryLimit(size_t bytes);
    // A transfer that moves no byte for this long ends with an error, so that
    // a silent server cannot hold a request for ever.
    static constexpr long kDefaultStallSeconds = 60;
    static void SetStallSeconds(long seconds);

    // postLength is -1 for a GET. Created with no reference: the creator
    // retains it.
    WWWCurl(const char* url, const void* postData, int postLength, const Headers& headers, bool cacheToDisk,
            int cacheVersion);

    void Retain() override;
    void Release() override;
    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return m_Body->Data(); }
    size_t GetSize() override;
    size_t GetPartialSize() override { return m_Size.load(); }
    double GetETA() override;
    void LockPartialData() override { m_DataMutex.Lock(); }
    void UnlockPartialData() override { m_DataMutex.Unlock(); }
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override { return m_Progress.load(); }
    float GetUploadProgress() override { return m_UploadProgress.load(); }
    const char* GetError() override;
    const char* GetUrl() override { return m_URL.c_str(); }
    std::string GetResponseHeaders() override;
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    int GetType() override { return kWWWTypeDirect; }
    void SetThreadPriority(int priority) override;

    // The transfer's result: 0 success, -1 refused at creation, otherwise
    // libcurl's code.
    int GetResult() const { return m_Result.load(); }
    size_t GetCapacity();

private:
    ~WWWCurl() override;

    static void* DownloadThread(void* request);
    // Follows redirects itself, so that each request says what it sends.
    int PerformTransfer();
    // One request; the redirect's target, when the response is one.
    int PerformRequest(const std::string& url, bool post, bool callerHeaders, std::string& redirect);
    // Under the data mutex; false (with the reason kept) when the body may
    // not grow that far.
    bool Reserve(size_t capacity);

    static size_t ReceiveBody(char* bytes, size_t size, size_t count, void* request);
    static size_t SendBody(char* buffer, size_t size, size_t count, void* request);
    // The transfer library's own resend of the body; the offset is a curl_off_t.
    static int RewindBody(void* request, long offset, int origin);
    static size_t ReceiveHeader(char* bytes, size_t size, size_t count, void* request);
    // The counts are libcurl's curl_off_t.
    static int ReportProgress(void* request, long downloadTotal, long downloaded, long uploadTotal,
                              long uploaded);

    Mutex m_DataMutex;
    std::unique_ptr<MappedBytes> m_Body = std::make_unique<MappedBytes>();
    size_t m_Capacity = 2;
    std::atomic<size_t> m_Size{0};
    // Guarded by m_DataMutex: the text GetError hands out.
    char m_ErrorText[256] = {};
    char m_TransferError[256] = {};
    std::string m_AbortReason;
    std::atomic<bool> m_Cancelled{false};
    std::atomic<float> m_Progress{0};
    std::atomic<float> m_UploadProgress{0};
    std::atomic<double> m_ETA;
    double m_StartTime;
    bool m_HasPost = false;
    std::vector<uint8_t> m_PostData;
    int m_PostLength;
    size_t m_PostReadPos = 0;
    Headers m_RequestHeaders;
    // Download thread: the status of the response being received, and
    // whether its body is a redirect's, which is not kept.
    long m_ResponseStatus = 0;
    bool m_SkippingBody = false;
    // Bytes of the body counted in the total of all transfers in progress.
    size_t m_CountedBytes = 0;
    std::string m_URL;
    std::atomic<int> m_Result{0};

    Mutex m_RefMutex;
    int m_RefCount = 0;
    // Guarded by m_RefMutex: set while the download thread owns the transfer.
    bool m_Transferring = false;
    Thread m_DownloadThread;
    ThreadID m_DownloadThreadID{};
};
