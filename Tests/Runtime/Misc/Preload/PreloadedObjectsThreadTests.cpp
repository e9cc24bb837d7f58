// Objects read from a serialized file on the loading thread by a queued
// operation are woken by the manager's frame updates on the main thread,
// within one frame when the operation blocks.
#include "Runtime/Misc/Preload/PreloadManager.h"

#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdlib.h>

using nlohmann::json;

namespace
{
const int kAssetCount = 30;
// Bounds the frame loop so that a stuck operation fails instead of hanging. With the sleep of 1 ms
// between frames, the limit is reached after 20 seconds or more.
const int kMaxFrames = 20000;

// Reads the whole file, then waits until the main thread has woken it.
class ReadFileOperation : public PreloadManagerOperation
{
public:
    ReadFileOperation(std::string path, bool blocking) : m_Path(std::move(path)), m_Blocking(blocking) {}

    // Runs on the loading thread. The operation is marked done only after the wait for
    // integration, so a main thread that sees it done also finds the objects woken and the list of
    // IDs complete.
    void Perform() override
    {
        PersistentManager& manager = *GetPersistentManager();
        manager.LoadFileCompletelyThreaded(m_Path, nullptr, &m_InstanceIDs, false, nullptr);
        manager.WaitForThreadedIntegration();
        SetProgress(1.0f);
        MarkDone();
    }
    // Decides whether one FrameUpdate has to see the whole read through or whether the work may
    // spread over several frames.
    bool IsBlocking() const override { return m_Blocking; }

    // Read once the operation is done.
    std::vector<SInt32> m_InstanceIDs;

private:
    const std::string m_Path;
    const bool m_Blocking;
};

// Each object stores its own file ID in m_Int, from 1 to 30, so the test can check both the
// content and the order of what was read.
json AssetFile(const std::string& path)
{
    json objects = json::array();
    for (int id = 1; id <= kAssetCount; ++id)
        objects.push_back({{"id", id}, {"class", "SerializeTestAsset"}, {"fields", {{"m_Int", id}}}});
    return {{"path", path}, {"objects", objects}};
}

class PreloadedObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A static local is initialized once per process, so the classes are registered a single
        // time however many tests use the fixture.
        static const bool registered = (RegisterGameBuilderClasses(), true);
        (void)registered;
        // mkdtemp overwrites the X characters in place, which is why the template is a writable
        // array and not a pointer to a literal.
        char folderTemplate[] = "/tmp/mivra-preload-XXXXXX";
        m_DataFolder = mkdtemp(folderTemplate);
        json description = {{"files", {AssetFile("blocking.assets"), AssetFile("frames.assets")}}};
        ASSERT_TRUE(BuildGameFolder(description, m_DataFolder));
        SetBaseDirectory(m_DataFolder);
        m_PersistentManager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        m_PersistentManager.reset();
        // The IDs are gathered first and the objects looked up one at a time afterwards, so
        // destroying them does not disturb the collection.
        std::vector<int> instanceIDs;
        Object::CollectLoadedObjectsOfClass(SerializeTestAsset::kClassID, &instanceIDs);
        for (int instanceID : instanceIDs)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
        SetBaseDirectory("");
        std::filesystem::remove_all(m_DataFolder);
    }

    std::string m_DataFolder;
    std::unique_ptr<PathNamePersistentManager> m_PersistentManager;
};
} // namespace

TEST_F(PreloadedObjectsTest, FrameUpdatesWakeTheObjectsReadOnTheLoadingThread)
{
    struct Case
    {
        const char* path;
        bool blocking;
    };
    PreloadManager preloadManager;
    for (const Case& c : {Case{"blocking.assets", true}, Case{"frames.assets", false}})
    {
        SCOPED_TRACE(c.path);
        // The test keeps the creator's reference until Release at the end of the case, so the
        // operation and its ID list stay readable after the manager has finished with them.
        auto* operation = new ReadFileOperation(c.path, c.blocking);
        preloadManager.AddToQueue(operation);
        int frames = 0;
        // The main thread must keep calling FrameUpdate, because Perform blocks until those
        // updates have woken the objects. The short sleep leaves the loading thread time to read.
        while (!operation->IsDone() && frames < kMaxFrames)
        {
            preloadManager.FrameUpdate();
            ++frames;
            if (!operation->IsDone())
                Thread::SleepSeconds(0.001);
        }
        ASSERT_TRUE(operation->IsDone());
        // The number of frames is checked only for the blocking read; without blocking it depends
        // on how the two threads are scheduled.
        if (c.blocking)
        {
            EXPECT_EQ(frames, 1);
        }

        ASSERT_EQ(operation->m_InstanceIDs.size(), static_cast<size_t>(kAssetCount));
        for (std::size_t i = 0; i < operation->m_InstanceIDs.size(); ++i)
        {
            auto* asset =
                static_cast<SerializeTestAsset*>(Object::LookupInstanceIDNoLock(operation->m_InstanceIDs[i]));
            ASSERT_NE(asset, nullptr);
            // The IDs come in file order, so index 0 must hold the object with value 1 and index
            // 29 the one with value 30.
            EXPECT_EQ(asset->m_Int, static_cast<SInt32>(i + 1));
            // Exactly one call: the object was woken, and not a second time by a later frame.
            EXPECT_EQ(asset->afterLoadCalls, 1);
        }
        operation->Release();
    }
}
