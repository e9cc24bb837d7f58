// Reference counting and completion callbacks of asynchronous operations, as
// a coroutine uses them through the script host's interface.
#include "Tests/Runtime/Misc/Preload/PreloadTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

using namespace preloadtest;

namespace
{
class AsyncOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject>();
        m_Object = NewObject<GameObject>();
    }
    void TearDown() override
    {
        // A test that destroys the object itself sets the pointer to null, which keeps it from
        // being destroyed twice.
        if (m_Object != nullptr)
            DestroyObjectLocked(m_Object);
    }

    OperationHandle NewOperation() { return OperationHandle(new TestOperation(m_Journal, "op", {})); }

    Journal m_Journal;
    GameObject* m_Object = nullptr;
    CompletionLog m_Log;
};

// What a waiting coroutine does in its cleanup: it clears the callback and
// drops its own reference.
struct CoroutineHold
{
    // A plain pointer that stands for one counted reference: the test takes it with Retain, and
    // ReleaseCoroutineHold gives it back.
    ScriptAsyncOperation* operation;
    CompletionLog log;
};
void ResumeCoroutineHold(Object*, void* data)
{
    static_cast<CoroutineHold*>(data)->log.events.push_back("callback");
}
// This runs while the operation is still inside InvokeCompletionCallback. Clearing the callback
// with nulls must not start the cleanup again, and Release comes last because the operation may be
// gone after it.
void ReleaseCoroutineHold(void* data)
{
    CoroutineHold& hold = *static_cast<CoroutineHold*>(data);
    hold.log.events.push_back("cleanup");
    hold.operation->SetCompletionCallback(nullptr, nullptr, nullptr, 0);
    hold.operation->Release();
}
} // namespace

TEST_F(AsyncOperationTest, TheLastReleaseDeletesTheOperationWhetherOrNotItFinished)
{
    bool deleted = false;
    // A new operation starts with one reference. Two calls to Retain make three, so the first two
    // releases leave it alive and the third deletes it, although it never finished.
    auto* operation = new TestOperation(m_Journal, "op", {.deleted = &deleted});
    operation->Retain();
    operation->Retain();
    operation->Release();
    operation->Release();
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(operation->IsDone());
    operation->Release();
    EXPECT_TRUE(deleted);
}

TEST_F(AsyncOperationTest, TheCompletionCallsTheCallbackWithItsObjectThenTheCleanupOnce)
{
    OperationHandle operation = NewOperation();
    ScriptAsyncOperation& forScripts = *operation;
    forScripts.SetCompletionCallback(&RecordCompletion, &RecordCleanup, &m_Log, m_Object->GetInstanceID());
    EXPECT_TRUE(forScripts.HasCompletionCallback());

    operation->InvokeCompletionCallback();
    // The first call used up the callback, so this call and the cancel after it find nothing to
    // run. A cleanup that ran twice would release a coroutine's reference twice.
    operation->InvokeCompletionCallback();
    operation->CancelCompletionCallback();

    // The recorded text carries the instance ID of the object passed to the callback and the
    // thread it ran on.
    const std::string callback = "callback " + std::to_string(m_Object->GetInstanceID()) + " on main";
    EXPECT_EQ(m_Log.events, (std::vector<std::string>{callback, "cleanup"}));
    EXPECT_FALSE(forScripts.HasCompletionCallback());
}

TEST_F(AsyncOperationTest, WithoutItsObjectOnlyTheCleanupRuns)
{
    struct Case
    {
        const char* name;
        bool destroyObject;
        bool nameNoObject;
    };
    for (const Case& c : {Case{"object destroyed", true, false}, Case{"no object named", false, true}})
    {
        SCOPED_TRACE(c.name);
        m_Log.events.clear();
        // The first case destroys the object, so the next one needs a new one.
        if (m_Object == nullptr)
            m_Object = NewObject<GameObject>();
        OperationHandle operation = NewOperation();
        operation->SetCompletionCallback(&RecordCompletion, &RecordCleanup, &m_Log,
                                         c.nameNoObject ? 0 : m_Object->GetInstanceID());
        if (c.destroyObject)
        {
            // The object goes after the callback was registered with its ID, so the ID is valid
            // when stored and no longer leads to an object when the operation completes.
            DestroyObjectLocked(m_Object);
            m_Object = nullptr;
        }
        operation->InvokeCompletionCallback();
        EXPECT_EQ(m_Log.events, std::vector<std::string>{"cleanup"});
    }
}

TEST_F(AsyncOperationTest, CancellingRunsOnlyTheCleanupAndClearingWithNullsRunsNothing)
{
    OperationHandle cancelled = NewOperation();
    cancelled->SetCompletionCallback(&RecordCompletion, &RecordCleanup, &m_Log, m_Object->GetInstanceID());
    // Cancelling still runs the cleanup, because whoever registered the callback has to get its
    // data released. The later invoke then finds nothing left.
    cancelled->CancelCompletionCallback();
    cancelled->InvokeCompletionCallback();
    EXPECT_EQ(m_Log.events, std::vector<std::string>{"cleanup"});

    m_Log.events.clear();
    OperationHandle cleared = NewOperation();
    cleared->SetCompletionCallback(&RecordCompletion, &RecordCleanup, &m_Log, m_Object->GetInstanceID());
    // Setting nulls drops the callback and its cleanup without running either, so the caller stays
    // responsible for its own data. ReleaseCoroutineHold depends on this.
    cleared->SetCompletionCallback(nullptr, nullptr, nullptr, 0);
    cleared->InvokeCompletionCallback();
    cleared->CancelCompletionCallback();
    EXPECT_TRUE(m_Log.events.empty());
}

TEST_F(AsyncOperationTest, ACleanupThatClearsTheCallbackAndReleasesItsReferenceIsSafe)
{
    bool deleted = false;
    auto* operation = new TestOperation(m_Journal, "op", {.deleted = &deleted});
    CoroutineHold hold{operation, {}};
    // The count is now two: the one from creation, which the test keeps, and the one that belongs
    // to the hold.
    operation->Retain();
    operation->SetCompletionCallback(&ResumeCoroutineHold, &ReleaseCoroutineHold, &hold,
                                     m_Object->GetInstanceID());

    operation->InvokeCompletionCallback();
    EXPECT_EQ(hold.log.events, (std::vector<std::string>{"callback", "cleanup"}));
    // The cleanup has brought the count from two to one, so the operation outlives its own
    // callback. The test's release below takes it to zero and deletes it.
    EXPECT_FALSE(deleted);
    operation->Release();
    EXPECT_TRUE(deleted);
}
