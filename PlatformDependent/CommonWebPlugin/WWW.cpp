#include "PlatformDependent/CommonWebPlugin/WWW.h"

#include <cstdio>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"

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
    if (!m_StreamChecked)
    {
        LockPartialData();
        WebArchiveHeader header;
        const uint8_t* data = GetPartialData();
        int result = ParseWebArchiveHeader(header, data, data + GetPartialSize());
        UnlockPartialData();
        if (result == kWebArchiveHeaderNeedsMoreData)
            return;
        m_StreamChecked = true;
        if (result == kWebArchiveHeaderComplete)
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
