#pragma once
// Test operations for the preload manager: each writes what it did, and on
// which thread, into a journal shared with the test; a gate holds an
// operation's work until the test opens it.

#include "Runtime/Misc/Preload/PreloadManager.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace preloadtest
{
class Journal
{
public:
    void Add(const std::string& entry);
    std::vector<std::string> Entries() const;
    // Blocks until the entry has been added.
    void WaitFor(const std::string& entry) const;

private:
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Added;
    std::vector<std::string> m_Entries;
};

class Gate
{
public:
    void Open();
    void Wait();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Opened;
    bool m_Open = false;
};

struct TestOperationSettings
{
    int priority = 0;
    bool needsMainThreadStep = false;
    bool blocking = false;
    // Perform waits for it after its first entry.
    Gate* performGate = nullptr;
    // Runs inside the main-thread step.
    std::function<void()> duringMainThreadStep = {};
    // Set when the operation is deleted.
    bool* deleted = nullptr;
};

// Journal entries: "<name> perform on <thread>", "<name> step on <thread>",
// "<name> step end", where the thread is "main" or "loading".
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(Journal& journal, std::string name, TestOperationSettings settings = {});
    ~TestOperation() override;

    void Perform() override;
    void IntegrateMainThread() override;
    bool NeedsIntegrateMainThread() const override { return m_Settings.needsMainThreadStep; }
    bool IsBlocking() const override { return m_Settings.blocking; }

private:
    Journal& m_Journal;
    const std::string m_Name;
    const TestOperationSettings m_Settings;
};

// The creator's reference, released at the end of the scope.
struct ReleaseOperation
{
    void operator()(AsyncOperation* operation) const { operation->Release(); }
};
using OperationHandle = std::unique_ptr<TestOperation, ReleaseOperation>;

// A new operation, queued to the manager.
OperationHandle QueueOperation(PreloadManager& manager, Journal& journal, const std::string& name,
                               TestOperationSettings settings = {});

// What completion callbacks and cleanups did: "callback <instance ID> on
// <thread>" and "cleanup".
struct CompletionLog
{
    std::vector<std::string> events;
};
void RecordCompletion(Object* object, void* log);
void RecordCleanup(void* log);
} // namespace preloadtest
