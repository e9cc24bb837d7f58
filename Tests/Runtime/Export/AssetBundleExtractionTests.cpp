// Unloading a bundle waits for the loading thread, and the main-thread step
// of the operation it performs runs meanwhile: a script there may destroy
// the bundle.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Runtime/Misc/Preload/PreloadTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace preloadtest;

TEST(UnloadAssetBundle, ABundleDestroyedWhileTheLoadingThreadIsAwaitedIsLookedUpAgain)
{
    StartObjectModelWith(
        []
        {
            AttachBaseClassesClasses();
            AttachAssetBundleClasses();
            RegisterAllClasses();
        });
    PathNamePersistentManager files(2);
    AssetBundle* bundle = CreateEmptyBundle();
    bundle->SetCachedFiles(
        std::make_unique<CachedBundleFiles>(CachedBundleFiles{1, {"CustomAssetBundle-Unloaded"}}));
    const int bundleID = bundle->GetInstanceID();

    Journal journal;
    Gate gate;
    PreloadManager& preload = GetPreloadManager();
    OperationHandle level = QueueOperation(
        preload, journal, "level",
        {.needsMainThreadStep = true, .performGate = &gate, .duringMainThreadStep = [bundleID] {
             DestroyObjectLocked(Object::LookupInstanceIDNoLock(bundleID));
         }});
    preload.UpdatePreloading();
    // The thread holds its operation until the step has run.
    journal.WaitFor("level perform on loading");
    gate.Open();
    LogCapture log;
    UnloadAssetBundle(*bundle, false);
    EXPECT_TRUE(log.Contains("Resource file has already been unloaded."));
    EXPECT_EQ(Object::LookupInstanceIDNoLock(bundleID), nullptr);
    level.reset();
    DeletePreloadManager();
}
