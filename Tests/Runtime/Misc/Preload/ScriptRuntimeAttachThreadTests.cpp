// With the script runtime running, the loading thread performs its
// operations attached to the runtime's domain, also after a restart, and an
// assembly reload waits for queued loading first.
#include "Tests/Runtime/Misc/Preload/PreloadTestSupport.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mono/metadata/appdomain.h>
#include <stdlib.h>
#include <thread>

namespace
{
// mono_domain_get answers for the calling thread, so asking inside Perform records the domain that
// the loading thread is attached to.
class DomainRecordingOperation : public PreloadManagerOperation
{
public:
    void Perform() override
    {
        domain = mono_domain_get();
        MarkDone();
    }
    // Read once the operation is done.
    MonoDomain* domain = nullptr;
};

// The runtime is started before the first test and shut down after the last, so both tests share
// it. The static initializer below registers the environment before main runs, and googletest then
// owns and deletes it.
class ScriptRuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char folderTemplate[] = "/tmp/mivra-preload-mono-XXXXXX";
        m_Folder = mkdtemp(folderTemplate);
        ASSERT_TRUE(InitializeMonoFromMain({m_Folder}, kMonoSystemConfigFolder, 0, nullptr));
    }
    void TearDown() override
    {
        CleanupMono();
        std::filesystem::remove_all(m_Folder);
    }

private:
    std::string m_Folder;
};
::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment);
} // namespace

TEST(PreloadManagerScriptRuntime, TheLoadingThreadRunsAttachedToTheRuntimesDomain)
{
    PreloadManager manager;
    // Stop at the end of the first round ends the loading thread. The second round therefore runs
    // on a newly started thread, which has to be attached again.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        auto* operation = new DomainRecordingOperation();
        manager.AddToQueue(operation);
        manager.WaitForAllOperations();
        ASSERT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->domain, mono_get_root_domain());
        operation->Release();
        manager.Stop();
    }
}

TEST(PreloadManagerScriptRuntime, AnAssemblyReloadLetsQueuedLoadingFinishAndStopsTheThread)
{
    StartObjectModel<MonoManager>();
    preloadtest::Journal journal;
    preloadtest::Gate gate;
    preloadtest::TestOperationSettings settings;
    // Holds the operation in Perform, so that the reload really begins while loading is under way.
    settings.performGate = &gate;
    // The reload waits for the global manager's work, so the operation has to be queued there and
    // not in a local manager.
    preloadtest::OperationHandle operation =
        preloadtest::QueueOperation(GetPreloadManager(), journal, "load", settings);
    GetPreloadManager().UpdatePreloading();
    journal.WaitFor("load perform on loading");
    // The reload must not go on while the operation still reads objects.
    std::thread opener(
        [&gate]
        {
            // The delay only makes it likely that the reload is already waiting when the gate
            // opens; the expected result is the same either way.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.Open();
        });
    auto* manager = static_cast<MonoManager*>(
        Object::CreateObjectByClassID(MonoManager::kClassID, 0, nullptr, kCreateObjectDefault));
    // Called on the main thread, this has to block until the gate opens and the operation ends. A
    // reload that did not wait would probably return with the operation still unfinished.
    manager->ReloadAssemblies(manager->GetAvailableAssemblyMask());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoading());
    // The thread refers to the local gate, so it is joined before the gate is destroyed.
    opener.join();
    DestroyObjectLocked(manager);
    DeletePreloadManager();
}
