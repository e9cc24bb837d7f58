#include "Tests/TestSupport/LogCapture.h"

#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cassert>

namespace
{
std::atomic<LogCapture*> g_ActiveCapture{nullptr};
}

LogCapture::LogCapture()
{
    LogCapture* expected = nullptr;
    bool installed = g_ActiveCapture.compare_exchange_strong(expected, this);
    assert(installed && "only one LogCapture at a time");
    (void)installed;
    SetLogEntryHandler(Handle, true);
}

LogCapture::~LogCapture()
{
    SetLogEntryHandler(nullptr, false);
    g_ActiveCapture.store(nullptr);
}

void LogCapture::Handle(const std::string& message, const std::string&, int logType)
{
    LogCapture* capture = g_ActiveCapture.load();
    if (capture == nullptr)
        return;
    std::lock_guard<std::mutex> lock(capture->m_Mutex);
    capture->m_Entries.push_back({message, logType});
}

std::vector<LogCapture::Entry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

size_t LogCapture::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries.size();
}

bool LogCapture::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Entry& entry : m_Entries)
        if (entry.message.find(text) != std::string::npos)
            return true;
    return false;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.clear();
}
