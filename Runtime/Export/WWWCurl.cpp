/*
 * Runs a web request on a thread of its own with libcurl and collects the response in a growing
 * mapping. The constructor checks the request and starts DownloadThread, which follows redirects
 * itself, one PerformRequest per hop, while curl's callbacks store headers, body and progress.
 * Readers on other threads poll IsDone or wait in BlockUntilDone. m_DataMutex guards texts,
 * headers and capacity; m_RefMutex guards the reference count and the transferring mark. A
 * cancelled transfer holds one extra reference, so the object outlives its thread's last use of
 * it.
 */
#include "Runtime/Export/WWWCurl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

#include <curl/curl.h>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Export/MappedBytesPool.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Timing.h"

namespace
{
// The engine's product address in the user agent.
const char kUserAgent[] = "MivraPlayer/3.0.0f5 (https://mivra.example)";

// The match is case-sensitive, so a differently written scheme is treated as a web URL.
bool IsFileURL(const std::string& url)
{
    return url.compare(0, 7, "file://") == 0;
}

// A header name is an HTTP token; a value holds no line break or NUL, so
// that no caller can add lines to the request.
bool IsHeaderToken(const std::string& name)
{
    static const char kSeparators[] = "()<>@,;:\\\"/[]?={} \t";
    // The range test drops control characters, the space, DEL and non-ASCII bytes. It also keeps
    // NUL away from strchr, which would find it as the string's terminator.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return c > 32 && c < 127 && std::strchr(kSeparators, c) == nullptr; });
}

bool IsHeaderValue(const std::string& value)
{
    // The explicit length of 3 makes the NUL part of the set; without it the string would end
    // after the line feed.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The value of a "Content-Length:" line (any case), or -1.
long long ParseContentLength(const std::string& line)
{
    static const char kName[] = "content-length:";
    const size_t nameLength = sizeof(kName) - 1;
    // A line that ends at the colon has no value and counts as absent.
    if (line.size() <= nameLength || strncasecmp(line.c_str(), kName, nameLength) != 0)
        return -1;
    const char* text = line.c_str() + nameLength;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // No digits leaves end at text. "Content-Length: 1200" gives 1200, since strtoll skips the
    // space, while "Content-Length: abc" and negative numbers give -1.
    return end == text || value < 0 ? -1 : value;
}

bool ValidHeaders(const WWWCurl::Headers& headers)
{
    return std::all_of(headers.begin(), headers.end(),
                       [](const auto& header)
                       { return IsHeaderToken(header.first) && IsHeaderValue(header.second); });
}

// Why a request cannot be made, or null.
const char* RefusalFor(const void* postData, int postLength, const WWWCurl::Headers& headers)
{
    // A negative length stands for a GET. Null data with a length of 0 passes all the tests and
    // also becomes a GET, but one that may carry custom headers.
    if (postData == nullptr && postLength > 0)
        return "Internal error when creating request. Post data is NULL but length is larger than 0";
    if (postLength < 0 && !headers.empty())
        return "Error when creating request. GET request with custom headers is not supported.";
    if (postData != nullptr && postLength == 0)
        return "Error when creating request. POST request with a zero-sized post buffer is not supported.";
    if (!ValidHeaders(headers))
        return "Error when creating request. Custom header names must be tokens and values must not contain "
               "line breaks.";
    return nullptr;
}

void InitCurlOnce()
{
    static std::once_flag once;
    // Curl's global setup has to finish before the first handle is made; threads that arrive
    // together wait here for the one that runs it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port, as the transfer library reads them; empty for a
// URL it cannot parse.
std::string OriginOf(const std::string& url)
{
    std::string origin;
    CURLU* parsed = curl_url();
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        // The default port is filled in, so a URL that spells it out equals one that leaves it
        // off: https on host h gives "https|h|443|" either way.
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
        {
            char* text = nullptr;
            if (curl_url_get(parsed, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK)
                origin += std::string(text) + "|";
            curl_free(text);
        }
    }
    curl_url_cleanup(parsed);
    return origin;
}

// Sum of the body capacities reserved by running transfers, which Reserve holds against
// gMemoryLimit.
std::atomic<size_t> gBodyBytesInFlight{0};
std::atomic<size_t> gMemoryLimit{WWWCurl::kDefaultMemoryLimit};
std::atomic<long> gStallSeconds{WWWCurl::kDefaultStallSeconds};
} // namespace

// Names that differ only in case compare as equal, as HTTP treats them, so an ordered container
// keeps just one of them.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Read at each growth of a body, so a new limit also applies to transfers already running.
void WWWCurl::SetMemoryLimit(size_t bytes)
{
    gMemoryLimit = bytes;
}

// Read when a request is set up, so a running request keeps its old value, but the next hop of a
// redirect takes the new one.
void WWWCurl::SetStallSeconds(long seconds)
{
    gStallSeconds = seconds;
}

// Refused requests end here without a thread: a nonzero result makes IsDone true and GetError
// return the reason. The ETA stays infinite until progress is reported.
WWWCurl::WWWCurl(const char* url, const void* postData, int postLength, const Headers& headers,
                 bool cacheToDisk, int cacheVersion)
    : WWW(cacheToDisk, cacheVersion), m_ETA(std::numeric_limits<double>::infinity()),
      m_StartTime(GetTimeSinceStartup()), m_PostLength(postLength), m_URL(url)
{
    if (const char* refusal = RefusalFor(postData, postLength, headers))
    {
        m_Result = -1;
        std::snprintf(m_ErrorText, sizeof(m_ErrorText), "%s", refusal);
        m_Progress = 1;
        return;
    }

    m_RequestHeaders = headers;
    // The body is copied, so the caller may free its buffer once the constructor returns. Data
    // with a negative length is ignored and the request is a GET.
    if (postData != nullptr && postLength >= 0)
    {
        m_HasPost = true;
        const auto* bytes = static_cast<const uint8_t*>(postData);
        m_PostData.assign(bytes, bytes + postLength);
    }
    InitCurlOnce();
    if (!BeginTransfer())
    {
        m_Result = -1;
        std::snprintf(m_ErrorText, sizeof(m_ErrorText), "%s", "WWW request was cancelled");
        m_Progress = 1;
        return;
    }
    // Set before the thread starts. Set afterwards, it could overwrite the thread's own clearing
    // of the mark, and the request would never look finished.
    m_Transferring = true;
    m_DownloadThread.Start(DownloadThread, this);
}

WWWCurl::~WWWCurl()
{
    // The last reference may be dropped by the download thread itself, which cannot join itself.
    if (!Thread::IsCurrentThread(m_DownloadThreadID))
        m_DownloadThread.Join();
    MappedBytesPool::Give(std::move(m_Body));
}

void WWWCurl::Retain()
{
    Mutex::AutoLock lock(m_RefMutex);
    ++m_RefCount;
}

// Deletes the object at the last reference, unless the transfer still runs. In that case the
// request is cancelled, the count goes from 0 back to 1, and the thread's own Release at its end
// does the deleting.
void WWWCurl::Release()
{
    {
        Mutex::AutoLock lock(m_RefMutex);
        if (--m_RefCount > 0)
            return;
        if (m_Transferring)
        {
            // The download thread drops this reference once the transfer has
            // stopped.
            if (!m_Cancelled.exchange(true))
                ++m_RefCount;
            return;
        }
    }
    // Outside the locked block, because the mutex is a member and must be unlocked before it is
    // destroyed.
    delete this;
}

// Does not wait: the transfer stops when one of curl's callbacks next sees the flag.
void WWWCurl::Cancel()
{
    {
        Mutex::AutoLock lock(m_DataMutex);
        // Written before the flag is raised, since DownloadThread leaves the text alone once it
        // sees the flag.
        std::snprintf(m_ErrorText, sizeof(m_ErrorText), "%s", "WWW request was cancelled");
    }
    Mutex::AutoLock lock(m_RefMutex);
    // The added reference belongs to the thread, which releases it at its end. The exchange makes
    // repeated cancels add it just once.
    if (m_Transferring && !m_Cancelled.exchange(true))
        ++m_RefCount;
}

// Waits for the whole transfer, because the mapping may move while it grows and a pointer taken
// earlier could go stale.
const uint8_t* WWWCurl::GetData()
{
    BlockUntilDone();
    return m_Body->Data();
}

size_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return m_Size.load();
}

// Does not wait, unlike GetSize, so it needs the lock that ReceiveBody holds while the capacity
// changes.
size_t WWWCurl::GetCapacity()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Capacity;
}

double WWWCurl::GetETA()
{
    return IsDone() ? 0.0 : m_ETA.load();
}

// A failed result ends the request at once. With a web stream, done means that the stream is ready
// or has failed, which can be later than the end of the transfer.
bool WWWCurl::IsDone()
{
    if (m_Result.load() != 0)
        return true;
    if (MivraWebStream* stream = GetWebStream())
        return stream->IsReady() || stream->GetError() != nullptr;
    Mutex::AutoLock lock(m_RefMutex);
    return !m_Transferring;
}

// The transfer's own error comes before one from the web stream. The returned text lives in the
// request and does not outlast it.
const char* WWWCurl::GetError()
{
    if (m_Result.load() != 0)
        return m_ErrorText;
    MivraWebStream* stream = GetWebStream();
    const char* streamError = stream ? stream->GetError() : nullptr;
    if (streamError == nullptr)
        return nullptr;
    Mutex::AutoLock lock(m_DataMutex);
    std::snprintf(m_ErrorText, sizeof(m_ErrorText), "%s URL: %s", streamError, RedactURL(m_URL).c_str());
    return m_ErrorText;
}

std::string WWWCurl::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_ResponseHeaders;
}

// Logs the reason whenever it returns false. A file URL passes even while loading, so the caller
// may then block until the file has been read.
bool WWWCurl::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        ErrorString(
            std::string("You are trying to load data from a www stream which had the following error when "
                        "downloading.\n") +
            error);
        return false;
    }
    if (IsDone() || IsFileURL(m_URL))
        return true;
    ErrorString(kDownloadNotCompleteMessage);
    return false;
}

void WWWCurl::BlockUntilDone()
{
    // The thread is joined first, because until it ends the stream may still be fed and
    // decompression could not finish.
    m_DownloadThread.Join();
    if (MivraWebStream* stream = GetWebStream())
        stream->WaitForDecompression();
}

void WWWCurl::SetThreadPriority(int priority)
{
    WWW::SetThreadPriority(priority);
    m_DownloadThread.SetPriority(priority);
}

// The order of the steps at the end matters: error text, result, end of the stream's input, then
// the cleared mark, and last the release that may delete the object.
void* WWWCurl::DownloadThread(void* request)
{
    auto* self = static_cast<WWWCurl*>(request);
    // Lets the destructor tell whether it runs on this thread.
    self->m_DownloadThreadID = Thread::GetCurrentThreadID();
    int result = self->PerformTransfer();
    {
        Mutex::AutoLock lock(self->m_DataMutex);
        // Picks the most precise message: this class's own reason, then curl's error buffer, then
        // curl's general text for the code. A cancelled request keeps the message it already has.
        if (result != 0 && !self->m_Cancelled.load())
            std::snprintf(self->m_ErrorText, sizeof(self->m_ErrorText), "%s",
                          !self->m_AbortReason.empty() ? self->m_AbortReason.c_str()
                          : self->m_TransferError[0]   ? self->m_TransferError
                                                       : curl_easy_strerror(static_cast<CURLcode>(result)));
    }
    // Published after the text, since GetError returns the text as soon as the result is nonzero.
    self->m_Result = result;
    // The body stays, but no longer counts against new transfers.
    gBodyBytesInFlight.fetch_sub(self->m_CountedBytes);
    self->m_CountedBytes = 0;
    if (result == 0 && !self->m_Cancelled.load())
        self->FeedWebStream(true);
    else if (MivraWebStream* stream = self->GetWebStream())
        stream->FeedDownloadData(nullptr, 0, true); // ends its decompression thread, which waits for more

    self->EndTransfer();
    // Clearing the mark and reading the cancel flag in one step: a last
    // release in between would otherwise never be dropped.
    bool cancelled;
    {
        Mutex::AutoLock lock(self->m_RefMutex);
        self->m_Transferring = false;
        cancelled = self->m_Cancelled.load();
    }
    // The release can delete the object, so nothing after it uses self.
    if (cancelled)
        self->Release();
    TransferThreadEnded();
    return nullptr;
}

// Curl is not told to follow redirects; the loop does it, so that scheme, method and headers can
// be decided anew at each hop.
int WWWCurl::PerformTransfer()
{
    std::string url = m_URL;
    // Can only turn from true to false, so a 307 after a 303 repeats the GET and not the original
    // POST.
    bool post = m_HasPost;
    // Once false it stays false: a chain that leaves the first origin and comes back does not send
    // the caller's headers again.
    bool callerHeaders = true;
    int result = CURLE_OK;
    for (int redirects = 0;; ++redirects)
    {
        std::string redirect;
        result = PerformRequest(url, post, callerHeaders, redirect);
        if (result != CURLE_OK || redirect.empty())
            break;
        // Tested after the request, so up to kMaxRedirects redirects are followed and the next one
        // fails.
        if (redirects == kMaxRedirects)
        {
            m_AbortReason = "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
            result = CURLE_TOO_MANY_REDIRECTS;
            break;
        }
        // Only the web's own schemes, whatever the first URL was.
        if (!StartsWithNoCase(redirect, "http://") && !StartsWithNoCase(redirect, "https://"))
        {
            m_AbortReason = "Redirect to a scheme other than http or https";
            result = CURLE_UNSUPPORTED_PROTOCOL;
            break;
        }
        // 301 to 303 ask for a GET; 307 and 308 for the same request again.
        if (m_ResponseStatus != 307 && m_ResponseStatus != 308)
            post = false;
        // The caller's headers were meant for the host it named.
        callerHeaders = callerHeaders && OriginOf(redirect) == OriginOf(m_URL);
        url = redirect;
    }
    // Set on failure too, so that progress displays come to an end.
    m_Progress = 1;
    m_UploadProgress = 1;
    m_ETA = 0;
    return result;
}

// Performs one hop on a fresh curl handle. The redirect stays empty unless the response asked for
// one that is to be followed.
int WWWCurl::PerformRequest(const std::string& url, bool post, bool callerHeaders, std::string& redirect)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return CURLE_FAILED_INIT;
    m_ResponseStatus = 0;
    m_SkippingBody = false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveBody);
    // Without this curl may use signals for timeouts, which does not work with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Together these two end a transfer that stays below one byte per second for the configured
    // time; a slow but moving one goes on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, gStallSeconds.load());
    // Only the web's own schemes; a local file only when asked for by name.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, IsFileURL(url) ? "file" : "http,https");
    // The read position is reset as well, so a POST repeated after a 307 or 308 sends its body
    // from the start.
    if (post)
    {
        // The transfer library sends the body's own Content-Length.
        m_PostReadPos = 0;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_PostLength));
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, SendBody);
        // Curl rewinds through this when it must send the body again, for instance on a new
        // connection.
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, RewindBody);
    }
    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : m_RequestHeaders)
    {
        // A request without a body sends none of the body's headers.
        bool bodyHeader = StartsWithNoCase(name, "Content-");
        // The caller's Content-Length is dropped because curl sends its own. A Content-Type header
        // goes out with a POST, but not with the GET that follows a 303.
        if (callerHeaders && strcasecmp(name.c_str(), "Content-Length") != 0 && (post || !bodyHeader))
            headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    }
    if (headerList != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_TransferError);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    if (const char* proxy = std::getenv("MIVRA_PROXYSERVER"))
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
    int result = curl_easy_perform(curl);
    char* target = nullptr;
    // Curl gives the target as an absolute URL, resolved against the current one. The string
    // belongs to the handle, so it is copied before the cleanup.
    if (result == CURLE_OK && m_SkippingBody &&
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr)
        redirect = target;
    curl_easy_cleanup(curl);
    // Freed after the handle, which refers to the list without copying it.
    curl_slist_free_all(headerList);
    return result;
}

// Callers hold m_DataMutex. On failure m_AbortReason says why, and both the capacity and the
// global count are as before.
bool WWWCurl::Reserve(size_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    if (capacity > kMaxBodySize)
    {
        m_AbortReason = "WWW response is larger than " + std::to_string(kMaxBodySize) + " bytes";
        return false;
    }
    // Counted before it is allocated, so that transfers growing at once
    // cannot pass the limit together.
    size_t growth = capacity - m_Capacity;
    size_t limit = gMemoryLimit.load();
    // fetch_add returns the old sum, hence the second addition. With a limit of 100 and 70 in
    // flight, a growth of 40 makes 110, is taken back and refused.
    if (gBodyBytesInFlight.fetch_add(growth) + growth > limit)
    {
        gBodyBytesInFlight.fetch_sub(growth);
        m_AbortReason = "WWW downloads in progress would hold more than " + std::to_string(limit) + " bytes";
        return false;
    }
    // Before the first byte, a kept mapping of about this size spares
    // faulting fresh pages in.
    if (m_Size.load() == 0)
        if (std::unique_ptr<MappedBytes> kept = MappedBytesPool::Take(capacity))
            MappedBytesPool::Give(std::exchange(m_Body, std::move(kept)));
    // Does nothing when a mapping taken from the pool is already large enough.
    if (!m_Body->Grow(capacity))
    {
        gBodyBytesInFlight.fetch_sub(growth);
        m_AbortReason = "Out of memory for a WWW response of " + std::to_string(capacity) + " bytes";
        return false;
    }
    // Records what was asked for and counted; the mapping itself may be larger through page
    // rounding or reuse.
    m_Capacity = capacity;
    m_CountedBytes += growth;
    return true;
}

size_t WWWCurl::ReceiveBody(char* bytes, size_t size, size_t count, void* request)
{
    auto* self = static_cast<WWWCurl*>(request);
    if (self->m_Cancelled.load())
        return CURL_WRITEFUNC_ERROR;
    size_t n = size * count;
    // Claims the bytes as taken, because any other count would make curl abort the transfer.
    if (self->m_SkippingBody)
        return n;
    size_t used = self->m_Size.load();
    if (used + n > self->m_Capacity)
    {
        Mutex::AutoLock lock(self->m_DataMutex);
        // Growth by doubling, at least to what this piece needs, at most to
        // the body limit (which then refuses what does not fit).
        size_t grown = std::max(used + n, std::min(n + 2 * self->m_Capacity, kMaxBodySize));
        // With a full capacity of 1000 and a piece of 200, this asks for 2200, as long as the body
        // limit is higher.
        if (!self->Reserve(grown))
            return CURL_WRITEFUNC_ERROR;
    }
    std::memcpy(self->m_Body->Data() + used, bytes, n);
    // Raised once the bytes are in place, so the size does not cover bytes that are still missing.
    self->m_Size = used + n;
    self->FeedWebStream(false);
    return n;
}

size_t WWWCurl::SendBody(char* buffer, size_t size, size_t count, void* request)
{
    auto* self = static_cast<WWWCurl*>(request);
    if (self->m_Cancelled.load())
        return CURL_READFUNC_ABORT;
    // A body of 10000 bytes read into 4096-byte buffers goes out as 4096, 4096 and 1808; a further
    // call would return 0, which means the end.
    size_t n = std::min(self->m_PostData.size() - self->m_PostReadPos, size * count);
    std::memcpy(buffer, self->m_PostData.data() + self->m_PostReadPos, n);
    self->m_PostReadPos += n;
    return n;
}

int WWWCurl::RewindBody(void* request, long offset, int origin)
{
    auto* self = static_cast<WWWCurl*>(request);
    // Only absolute positions are supported. An offset equal to the size is valid and leaves
    // nothing to send.
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > self->m_PostData.size())
        return CURL_SEEKFUNC_CANTSEEK;
    self->m_PostReadPos = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

size_t WWWCurl::ReceiveHeader(char* bytes, size_t size, size_t count, void* request)
{
    auto* self = static_cast<WWWCurl*>(request);
    // Returning less than the line's length makes curl abort the transfer.
    if (self->m_Cancelled.load())
        return 0;
    size_t n = size * count;
    std::string line(bytes, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();

    // Each response of a redirect chain begins with its status line; the
    // body of one that is followed is not kept.
    if (line.rfind("HTTP/", 0) == 0)
    {
        // In "HTTP/1.1 302 Found" the first space is followed by the code, and strtol skips that
        // space and reads 302. A line without a space gives 0, which is no redirect.
        size_t space = line.find(' ');
        self->m_ResponseStatus =
            space == std::string::npos ? 0 : std::strtol(line.c_str() + space, nullptr, 10);
        self->m_SkippingBody = false;
    }
    else if (IsRedirectStatus(self->m_ResponseStatus) && StartsWithNoCase(line, "Location:"))
        self->m_SkippingBody = true;

    // Covers both the reservation and the header text, which other threads read under the same
    // lock.
    Mutex::AutoLock lock(self->m_DataMutex);
    // The announced length is only a hint: a server cannot reserve more than
    // the hint limit before sending the bytes.
    long long announced = ParseContentLength(line);
    if (announced > 0)
        self->Reserve(std::min(static_cast<size_t>(announced), kMaxContentLengthHint));
    // Headers of every response in a chain are appended in turn, and the blank line that ends each
    // of them separates the blocks.
    self->m_ResponseHeaders += line;
    self->m_ResponseHeaders += "\r\n";
    return n;
}

// Curl takes the progress callback through a variadic call that does not check its type, so the
// long parameters must really be curl's offset type.
static_assert(std::is_same_v<curl_off_t, long>);

int WWWCurl::ReportProgress(void* request, long downloadTotal, long downloaded, long uploadTotal,
                            long uploaded)
{
    auto* self = static_cast<WWWCurl*>(request);
    // A stalled transfer sends no bytes, so a cancel is seen here too.
    if (self->m_Cancelled.load())
        return 1;
    // The total is 0 until the length is known, so this test also guards the division.
    if (downloadTotal > 0)
    {
        self->m_Progress = static_cast<float>(downloaded) / static_cast<float>(downloadTotal);
        // Measured from the constructor, so uploading and redirects count too. The lower bound of
        // 0.1 seconds avoids a division by almost nothing.
        double elapsed = std::max(GetTimeSinceStartup() - self->m_StartTime, 0.1);
        float rate = static_cast<float>(downloaded / elapsed);
        self->m_UploadProgress = 1;
        // With 300 of 900 bytes after 3 seconds the rate is 100 and the ETA 6 seconds. Before the
        // first byte the rate is 0 and the ETA comes out infinite.
        self->m_ETA = static_cast<double>(std::max(downloadTotal - downloaded, 0L)) / rate;
    }
    else if (uploadTotal > 0)
        self->m_UploadProgress = static_cast<float>(uploaded) / static_cast<float>(uploadTotal);
    return 0;
}
