// Main-thread work on loaded objects and their streams: reading objects
// again from disk, detaching them from their files, closing streams, and the
// IDs a path names.
#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Tests/TestSupport/ConsoleCapture.h"

#include <filesystem>

using nlohmann::json;

namespace
{
using PersistentLoadingTest = PersistentTest;

// Describes a file whose objects are named after their local IDs, so {1, 2} gives "asset1" and
// "asset2". The class is a parameter so that a test can store the same path and ID under a
// different class.
json NamedAssets(const std::string& path, const std::string& className, const std::vector<SInt32>& localIDs)
{
    json objects = json::array();
    for (SInt32 localID : localIDs)
        objects.push_back({{"id", localID},
                           {"class", className},
                           {"fields", {{"m_Name", "asset" + std::to_string(localID)}}}});
    return {{"path", path}, {"objects", objects}};
}
} // namespace

TEST_F(PersistentLoadingTest, ReloadingReadsTheStoredStateAgain)
{
    Build({RichAssetFile("rich.assets")});
    const std::vector<UInt8> otherClass = BuildFileBytes(NamedAssets("rich.assets", "LoadingTestAsset", {1}));
    StartManager();
    SerializeTestAsset* rich = Load("rich.assets", 1);
    ASSERT_NE(rich, nullptr);
    // These changes exist in memory alone. The reload has to overwrite them in the same object, so
    // the pointer stays valid, and clear the dirty flag.
    rich->m_Int = 5;
    rich->m_Words.clear();
    rich->SetDirty();
    LogCapture capture;
    m_Manager->ReloadFromDisk(*rich);
    ExpectRichAssetValues(*rich);
    // The first Load made one call and the reload made the second.
    EXPECT_EQ(rich->afterLoadCalls, 2);
    EXPECT_EQ(rich->lastAfterLoadMode, 1);
    EXPECT_FALSE(rich->IsDirty());
    EXPECT_EQ(capture.Count(), 0u);

    // An object created directly was never mapped to a file, so a reload has nothing to read and
    // logs a message.
    Object* runTime =
        Object::CreateObjectByClassID(SerializeTestAsset::kClassID, 0, nullptr, kCreateObjectDefault);
    m_Manager->ReloadFromDisk(*runTime);
    EXPECT_TRUE(capture.Contains("Trying to reload asset from disk that is not stored on disk"));

    // Stored data of another class is not read into the object.
    capture.Clear();
    // The stream is closed before its file is replaced, so that the next reload opens the new
    // bytes.
    m_Manager->UnloadStream("rich.assets");
    WriteBytes("rich.assets", otherClass);
    m_Manager->ReloadFromDisk(*rich);
    EXPECT_TRUE(capture.Contains("Trying to reload asset but can't find object on disk"));
    // The refused reload leaves the object's earlier values in place.
    EXPECT_STREQ(rich->GetName(), "rich");

    capture.Clear();
    m_Manager->UnloadStream("rich.assets");
    std::filesystem::remove(DataPath("rich.assets"));
    m_Manager->ReloadFromDisk(*rich);
    EXPECT_TRUE(capture.Contains("Trying to reload asset but can't find object on disk"));
    // Still 2: neither failed reload ran the after-load step.
    EXPECT_EQ(rich->afterLoadCalls, 2);
}

TEST_F(PersistentLoadingTest, DetachingAnObjectThatIsNotLoadedStillMarksItsFile)
{
    // One object for each mode, because detaching uses up the mapping. Mode 0 takes local ID 1 and
    // mode 2 takes local ID 3.
    Build({NamedAssets("assets", "SerializeTestAsset", {1, 2, 3})});
    StartManager();
    SerializedFile* file = m_Manager->GetSerializedFile("assets");
    ASSERT_NE(file, nullptr);
    for (int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        const SInt32 localID = mode + 1;
        const SInt32 instanceID = m_Manager->PathAndLocalIDToInstanceID("assets", localID);
        // The object has an instance ID but was never dereferenced, so the manager must work from
        // the ID alone.
        m_Manager->MakeObjectTransient(instanceID, mode);
        EXPECT_EQ(m_Manager->InstanceIDToPathName(instanceID), "");
        // Mode 0 leaves the file's entry usable, while modes 1 and 2 mark it as gone.
        EXPECT_EQ(file->IsAvailable(localID), mode == 0);
        // This holds for mode 0 too: the file still stores the object, but the ID no longer leads
        // to it.
        EXPECT_EQ(static_cast<Object*>(PPtr<Object>(instanceID)), nullptr);
    }
}

TEST_F(PersistentLoadingTest, AClosedStreamReopensFromDiskAndItsObjectsKeepTheirIDs)
{
    Build({NamedAssets("assets", "SerializeTestAsset", {1, 2})});
    const std::vector<UInt8> bundleBytes = BuildFileBytes(NamedAssets("bundle", "SerializeTestAsset", {1}));
    StartManager();
    SerializeTestAsset* first = Load("assets", 1);
    ASSERT_NE(first, nullptr);
    m_Manager->UnloadStream("assets");
    EXPECT_FALSE(m_Manager->IsStreamLoaded("assets"));
    // Closing a stream keeps the mapping from instance IDs to paths, which is what lets a later
    // load find the file again.
    EXPECT_EQ(m_Manager->InstanceIDToPathName(first->GetInstanceID()), "assets");
    SerializeTestAsset* second = Load("assets", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(m_Manager->IsStreamLoaded("assets"));
    // The reopened stream must not produce a second copy; the object that stayed alive is
    // returned.
    EXPECT_EQ(Load("assets", 1), first);
    // Neither path was ever opened, and closing them must simply do nothing.
    m_Manager->UnloadStream("never named");
    m_Manager->UnloadStream("missing");

    // Closing a stream from memory forgets it; there is no file to reopen.
    std::vector<UInt8> memory(MemoryCacherReadBlocks::kDefaultBlockSize);
    // The file fills just the start of the block, so the load below is given the file's length and
    // not the block's size.
    std::copy(bundleBytes.begin(), bundleBytes.end(), memory.begin());
    UInt8* blocks[] = {memory.data()};
    ASSERT_TRUE(m_Manager->LoadStreamFromMemory("bundle", blocks, bundleBytes.size(), 0));
    // The ID is allotted while the stream is open, so the dereference after closing tests an ID
    // that was once valid.
    const SInt32 bundled = m_Manager->PathAndLocalIDToInstanceID("bundle", 1);
    m_Manager->UnloadStream("bundle");
    EXPECT_FALSE(m_Manager->IsMemoryStreamPath("bundle"));
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(bundled)), nullptr);
    EXPECT_FALSE(m_Manager->IsStreamLoaded("bundle"));
}

TEST_F(PersistentLoadingTest, UnloadingUnusedStreamsKeepsThoseFromMemoryAndTheCache)
{
    Build(
        {NamedAssets("level0", "SerializeTestAsset", {1}), NamedAssets("level1", "SerializeTestAsset", {1})});
    const std::vector<UInt8> bundleBytes = BuildFileBytes(NamedAssets("bundle", "SerializeTestAsset", {1}));
    // This file lies beside the data folder and is opened below by its full path.
    WriteBytes(m_Root + "/Cache/cached", bundleBytes);
    StartManager();
    ASSERT_NE(Load("level0", 1), nullptr);
    ASSERT_NE(Load("level1", 1), nullptr);
    std::vector<UInt8> memory(MemoryCacherReadBlocks::kDefaultBlockSize);
    std::copy(bundleBytes.begin(), bundleBytes.end(), memory.begin());
    UInt8* blocks[] = {memory.data()};
    ASSERT_TRUE(m_Manager->LoadStreamFromMemory("bundle", blocks, bundleBytes.size(), 0));
    ASSERT_TRUE(m_Manager->LoadExternalStream("cached", m_Root + "/Cache/cached"));

    ConsoleCapture console;
    m_Manager->UnloadUnusedStreams();
    const std::string printed = console.Finish();
    // Four streams are open at this point. The two opened from the data folder are closed, which
    // leaves the memory and cache streams as the 2 still loaded.
    EXPECT_NE(printed.find("Unloading 2 Unused Serialized files (Serialized files now loaded: 2 / Dirty "
                           "serialized files: 0)\n"),
              std::string::npos)
        << printed;
    EXPECT_FALSE(m_Manager->IsStreamLoaded("level0"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("level1"));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("bundle"));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("cached"));
    EXPECT_TRUE(m_Manager->IsMemoryStreamPath("bundle"));
    EXPECT_NE(Load("bundle", 1), nullptr);
}

TEST_F(PersistentLoadingTest, APathNamesItsLoadableObjectsAndItsLiveOnes)
{
    Build({NamedAssets("assets", "SerializeTestAsset", {1, 2, 4})});
    const std::vector<UInt8> fewer = BuildFileBytes(NamedAssets("assets", "SerializeTestAsset", {1}));
    StartManager();
    // IDs are allotted in ascending order, so the first element of this sorted set belongs to
    // local ID 1. The last check relies on that.
    const std::set<SInt32> all = {m_Manager->PathAndLocalIDToInstanceID("assets", 1),
                                  m_Manager->PathAndLocalIDToInstanceID("assets", 2),
                                  m_Manager->PathAndLocalIDToInstanceID("assets", 4)};
    std::set<SInt32> found;
    m_Manager->GetInstanceIDsAtPath("assets", found);
    EXPECT_EQ(found, all);
    // A path without a file counts as zero objects.
    EXPECT_EQ(m_Manager->CountInstanceIDsAtPath("missing"), 0);

    // A live object counts even once its file no longer holds it.
    SerializeTestAsset* second = Load("assets", 2);
    ASSERT_NE(second, nullptr);
    m_Manager->UnloadStream("assets");
    WriteBytes("assets", fewer);
    found.clear();
    m_Manager->GetInstanceIDsAtPath("assets", found);
    // Object 1 is found in the new file and object 2 because it is alive. Object 4 is neither
    // stored nor loaded, so its ID drops out although it was allotted earlier.
    EXPECT_EQ(found, (std::set<SInt32>{*all.begin(), second->GetInstanceID()}));
    EXPECT_EQ(m_Manager->CountInstanceIDsAtPath("assets"), 2);
}
