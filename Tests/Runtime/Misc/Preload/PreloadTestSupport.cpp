/*
 * Lets tests observe and steer work that is spread over two threads. QueueOperation gives the
 * manager an operation whose Perform journals its start, may stop at a gate, and then either marks
 * itself done or leaves that to IntegrateMainThread. The journal and the gate are guarded by
 * mutexes and can be used from both threads, while the completion log has no lock and relies on
 * callbacks running on the thread that reads it.
 */
#include "Tests/Runtime/Misc/Preload/PreloadTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/MainThread.h"

#include <algorithm>

namespace preloadtest
{
namespace
{
std::string CurrentThreadName()
{
    // Every thread other than the main one reads as "loading".
    return IsMainThread() ? "main" : "loading";
}
} // namespace

void Journal::Add(const std::string& entry)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    m_Added.notify_all();
}

// Returns a copy made under the lock, so a test can compare it while the loading thread goes on
// adding entries.
std::vector<std::string> Journal::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries;
}

void Journal::WaitFor(const std::string& entry) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // An entry added before the call returns at once. There is no timeout, so an entry that never
    // comes hangs the test.
    m_Added.wait(lock,
                 [&] { return std::find(m_Entries.begin(), m_Entries.end(), entry) != m_Entries.end(); });
}

void Gate::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
    }
    m_Opened.notify_all();
}

void Gate::Wait()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The gate never closes again: a Wait after Open passes straight through.
    m_Opened.wait(lock, [&] { return m_Open; });
}

TestOperation::TestOperation(Journal& journal, std::string name, TestOperationSettings settings)
    : m_Journal(journal), m_Name(std::move(name)), m_Settings(std::move(settings))
{
    SetPriority(m_Settings.priority);
}

TestOperation::~TestOperation()
{
    if (m_Settings.deleted != nullptr)
        *m_Settings.deleted = true;
}

void TestOperation::Perform()
{
    // Written before the gate, so that a test which has seen the entry knows the operation is
    // inside Perform.
    m_Journal.Add(m_Name + " perform on " + CurrentThreadName());
    if (m_Settings.performGate != nullptr)
        m_Settings.performGate->Wait();
    // With a step still to come the operation stays at 0.9 and not done; IntegrateMainThread
    // completes it.
    if (m_Settings.needsMainThreadStep)
        SetProgress(0.9f);
    else
    {
        SetProgress(1.0f);
        MarkDone();
    }
}

void TestOperation::IntegrateMainThread()
{
    m_Journal.Add(m_Name + " step on " + CurrentThreadName());
    if (m_Settings.duringMainThreadStep)
        m_Settings.duringMainThreadStep();
    m_Journal.Add(m_Name + " step end");
    SetProgress(1.0f);
    MarkDone();
}

OperationHandle QueueOperation(PreloadManager& manager, Journal& journal, const std::string& name,
                               TestOperationSettings settings)
{
    OperationHandle operation(new TestOperation(journal, name, std::move(settings)));
    manager.AddToQueue(operation.get());
    return operation;
}

void RecordCompletion(Object* object, void* log)
{
    static_cast<CompletionLog*>(log)->events.push_back("callback " + std::to_string(object->GetInstanceID()) +
                                                       " on " + CurrentThreadName());
}

void RecordCleanup(void* log)
{
    static_cast<CompletionLog*>(log)->events.push_back("cleanup");
}
} // namespace preloadtest
