#pragma once
// Records what the error reporter receives while a test runs.

#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        int logType;
        // The cleaned stack trace that came with the report, usually empty.
        std::string trace;
        int errorNum;
        std::string file;
        int line;
        int mode;
        int instanceID;
    };

    // Records the reports of every thread; only one capture is active at a
    // time.
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const;
    size_t Count() const;
    // Whether some entry's message contains the text.
    bool Contains(const std::string& text) const;
    void Clear();

private:
    static void HandleEntry(const std::string& message, const std::string& cleanedTrace, int logType);
    static void Listen(const std::string& text, int errorNum, const char* file, int line, int mode,
                       int instanceID, int identifier);

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
