/*
 * Collects error reports from all threads into one mutex-guarded list. A report arrives in two
 * calls on its own thread: HandleEntry parks the message and trace in a thread-local, then Listen
 * joins them with the file, line and object and appends the entry to the active capture.
 */
#include "Tests/TestSupport/LogCapture.h"

#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cassert>

namespace
{
std::atomic<LogCapture*> g_ActiveCapture{nullptr};

// The reporter hands one entry to the entry handler (bare message and trace)
// and then, on the same thread, to the listener (file, line, mode, object);
// the first half waits here for the second.
struct HandledEntry
{
    std::string message;
    std::string trace;
    int logType = 0;
};
thread_local HandledEntry t_Handled;
} // namespace

LogCapture::LogCapture()
{
    LogCapture* expected = nullptr;
    // The exchange succeeds only from null, and the slot is filled before the callbacks are
    // installed, so the first report already finds its capture.
    bool installed = g_ActiveCapture.compare_exchange_strong(expected, this);
    assert(installed && "only one LogCapture at a time");
    (void)installed;
    SetLogEntryHandler(HandleEntry, true);
    SetLogListenerCallback(Listen);
}

LogCapture::~LogCapture()
{
    // The callbacks come out before the slot is emptied, the reverse of the constructor.
    SetLogListenerCallback(nullptr);
    SetLogEntryHandler(nullptr, false);
    g_ActiveCapture.store(nullptr);
}

void LogCapture::HandleEntry(const std::string& message, const std::string& cleanedTrace, int logType)
{
    t_Handled = {message, cleanedTrace, logType};
}

void LogCapture::Listen(const std::string&, int errorNum, const char* file, int line, int mode,
                        int instanceID, int)
{
    LogCapture* capture = g_ActiveCapture.load();
    if (capture == nullptr)
        return;
    Entry entry{std::move(t_Handled.message),
                t_Handled.logType,
                std::move(t_Handled.trace),
                errorNum,
                file != nullptr ? file : "",
                line,
                mode,
                instanceID};
    // Resets the log type and the moved-from strings, so a listener call without a handler call
    // before it records an empty message.
    t_Handled = {};
    std::lock_guard<std::mutex> lock(capture->m_Mutex);
    capture->m_Entries.push_back(std::move(entry));
}

std::vector<LogCapture::Entry> LogCapture::Entries() const
{
    // Returns a copy, so a test can walk it while other threads keep reporting.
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
