// The persistent manager: stream naming and remapping, instance IDs, the
// file references of open streams, loading through the object model's seam,
// and the paths it refuses to open.
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <sys/stat.h>

using nlohmann::json;

namespace
{
// Describes a file with a single object at local ID 1, which is why the tests below load ID 1 from
// such files. The references become the object's m_References, in the order given.
json AssetFile(const std::string& path, const std::string& name, const json& references = json::array())
{
    return {{"path", path},
            {"objects",
             {{{"id", 1},
               {"class", "SerializeTestAsset"},
               {"fields", {{"m_Name", name}, {"m_References", references}}}}}}};
}

// Names a target by path and local ID, the form that AssetFile takes for its references.
json ReferenceTo(const std::string& file, SInt32 localID)
{
    return {{"file", file}, {"id", localID}};
}

using PersistentManagerTest = PersistentTest;
} // namespace

TEST_F(PersistentManagerTest, PathsDifferingInLetterCaseNameOneStream)
{
    StartManager();
    // With true, an unknown path is added and gets the next index. With false the call is a pure
    // lookup that returns -1 for an unknown path.
    const int level = m_Manager->InsertPathName("Level0", true);
    EXPECT_EQ(m_Manager->InsertPathName("LEVEL0", false), level);
    EXPECT_EQ(m_Manager->InsertPathName("level0", true), level);
    // The spelling that came first is kept, whatever case later callers use.
    EXPECT_EQ(m_Manager->StreamIndexToPathName(level), "Level0");
    EXPECT_EQ(m_Manager->InsertPathName("other", false), -1);
    EXPECT_EQ(m_Manager->InsertPathName("other", true), level + 1);
    EXPECT_EQ(m_Manager->StreamIndexToReference(level).pathName, "Level0");
    // Asking whether a stream is loaded must not name it as a side effect, which the lookup after
    // it confirms.
    EXPECT_FALSE(m_Manager->IsStreamLoaded("never named"));
    EXPECT_EQ(m_Manager->InsertPathName("never named", false), -1);
}

TEST_F(PersistentManagerTest, ThePathRemapKeepsItsFirstMappingUntilRemoved)
{
    StartManager();
    m_Manager->SetPathRemap("Library/Thing", "/first");
    // The key differs only in case from the one above, so this second target is ignored while the
    // first mapping stands.
    m_Manager->SetPathRemap("library/THING", "/second");
    m_Manager->SetPathRemap("a", "/a");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("LIBRARY/thing"), "/first");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("A"), "/a");
    // Without a mapping, a relative path is placed under the data folder and an absolute one is
    // returned unchanged.
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("level0"), DataPath("level0"));
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("/elsewhere/level0"), "/elsewhere/level0");
    // This drops the mapping, so the path falls back to the data folder and a new target can then
    // be set.
    m_Manager->SetPathRemap("LIBRARY/Thing", "");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("library/thing"), DataPath("library/thing"));
    m_Manager->SetPathRemap("library/thing", "/second");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("library/thing"), "/second");
}

TEST_F(PersistentManagerTest, InstanceIDsStartAt2GrowBy2AndAreNeverReused)
{
    StartManager();
    // The first pair gets 2 and the next gets 4. Asking again for a known pair, in any letter
    // case, returns the ID it already has.
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("mainData", 1), 2);
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("mainData", 2), 4);
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("MAINDATA", 1), 2);
    EXPECT_EQ(m_Manager->InstanceIDToPathName(4), "mainData");
    // 6 would be the next ID but has not been allotted, so it has no path.
    EXPECT_EQ(m_Manager->InstanceIDToPathName(6), "");

    // The highest ID is 4 here. Clamping lifts the counter to 10000, so the next new pair gets
    // 10002, while pairs that already have an ID keep it.
    m_Manager->ClampInstanceIDCounters();
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("level0", 1), 10002);
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("mainData", 1), 2);

    EXPECT_TRUE(m_Manager->RemoveStreamFromRemapper("mainData"));
    EXPECT_EQ(m_Manager->InstanceIDToPathName(2), "");
    // Removing the stream forgot ID 2, yet the same pair now gets 10004. An old ID still held
    // somewhere therefore cannot come to mean another object.
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("mainData", 1), 10004);
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("level0", 1), 10002);
    EXPECT_FALSE(m_Manager->RemoveStreamFromRemapper("never named"));

    // Above the clamp nothing changes.
    for (SInt32 localID = 2; m_Manager->GetHighestInstanceID() < 12000; localID++)
        m_Manager->PathAndLocalIDToInstanceID("level0", localID);
    // The loop ends with the highest ID at exactly 12000, reached at local ID 999. Clamping must
    // not pull the counter back, so the next ID is 12002.
    m_Manager->ClampInstanceIDCounters();
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("level1", 1), 12002);
}

// Exercises the mapping without a manager. The ID of pair i is 2 + 2 * i, which lets every check
// compute the ID it expects.
TEST(Remapper, PairsKeepTheirIDsUntilRemovedWhateverTheirLocalIDs)
{
    Remapper remapper;
    // Small, far and negative local IDs, the same ones in two streams, and
    // a long ascending run.
    std::vector<SerializedObjectIdentifier> pairs = {{0, 1}, {1, 1},  {0, 3000},
                                                     {0, 2}, {0, -5}, {1, 5000000}};
    for (SInt32 localID = 1; localID <= 5000; localID++)
        pairs.push_back({2, localID});
    for (size_t i = 0; i < pairs.size(); i++)
        ASSERT_EQ(remapper.AllocateInstanceID(pairs[i]), static_cast<SInt32>(2 + 2 * i));
    // The second pass starts once all pairs are in, so it shows that later insertions disturbed no
    // earlier mapping, in either direction.
    for (size_t i = 0; i < pairs.size(); i++)
    {
        EXPECT_EQ(remapper.AllocateInstanceID(pairs[i]), static_cast<SInt32>(2 + 2 * i));
        SerializedObjectIdentifier stored;
        ASSERT_TRUE(remapper.FindStoredObject(static_cast<SInt32>(2 + 2 * i), stored));
        EXPECT_EQ(stored, pairs[i]);
    }

    // A removed pair, or one of a removed stream, gets a new ID; the others
    // keep theirs.
    const SInt32 next = remapper.GetHighestID() + 2;
    remapper.RemoveInstanceID(2);
    // Pair 6 is {2, 1}, the first of the ascending run, and its ID is 14. Its neighbour {2, 2} has
    // 16 and must keep it.
    remapper.RemoveInstanceID(2 + 2 * 6);
    // With 5006 pairs the highest ID was 10012, so next is 10014. The two removed pairs get 10014
    // and 10016, in the order they are asked for.
    EXPECT_EQ(remapper.AllocateInstanceID({0, 1}), next);
    EXPECT_EQ(remapper.AllocateInstanceID({2, 1}), next + 2);
    EXPECT_EQ(remapper.AllocateInstanceID({2, 2}), 2 + 2 * 7);
    EXPECT_EQ(remapper.AllocateInstanceID({1, 1}), 4);
    // This removes the pairs of stream 0 only, including {0, 1} with its new ID. Two of them are
    // asked for again and get 10018 and 10020, while {1, 5000000}, pair 5, keeps 12.
    remapper.RemoveStream(0);
    EXPECT_EQ(remapper.AllocateInstanceID({0, 2}), next + 4);
    EXPECT_EQ(remapper.AllocateInstanceID({0, 3000}), next + 6);
    EXPECT_EQ(remapper.AllocateInstanceID({1, 5000000}), 12);
}

TEST_F(PersistentManagerTest, OpeningAStreamNamesItsReferencedFilesWithoutOpeningThem)
{
    json level = AssetFile("level0", "level");
    // The first two entries name one stream in different letter case, but each keeps its own slot.
    // The file IDs are therefore 1, 2 and 3.
    level["externals"] = {"sharedassets0.assets", "SharedAssets0.assets", "other.assets"};
    Build({level, AssetFile("sharedassets0.assets", "shared")});
    StartManager();

    const int index = m_Manager->InsertPathName("level0", true);
    // GetStream is the call that opens the file; inserting its name did not.
    ASSERT_NE(m_Manager->GetStream(index), nullptr);
    EXPECT_TRUE(m_Manager->IsStreamLoaded("level0"));
    // A pure lookup finds the path, so opening level0 must have named it.
    const int shared = m_Manager->InsertPathName("sharedassets0.assets", false);
    ASSERT_GE(shared, 0);
    EXPECT_FALSE(m_Manager->IsStreamLoaded("sharedassets0.assets"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("other.assets"));
    EXPECT_EQ(m_Manager->StreamIndexToPathName(shared), "sharedassets0.assets");

    // A file ID has meaning only within one file's list of references. The active stream says
    // whose list to use, so it must be pushed before any conversion.
    m_Manager->PushActiveStream(index);
    const SInt32 sharedObject = m_Manager->PathAndLocalIDToInstanceID("sharedassets0.assets", 5);
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({1, 5}), sharedObject);
    // Slot 2 is the other spelling, so it leads to the same object as slot 1.
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({2, 5}), sharedObject);
    // File ID 0 stands for the active stream itself.
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({0, 3}),
              m_Manager->PathAndLocalIDToInstanceID("level0", 3));
    // No other.assets was built, which shows that an ID can be allotted for a file that does not
    // exist.
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({3, 1}),
              m_Manager->PathAndLocalIDToInstanceID("other.assets", 1));
    // The list has three entries, so 4 lies past its end and -1 before its start. In the third
    // call the local ID 0 names no object. Each gives the null ID.
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({4, 1}), 0);
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({-1, 1}), 0);
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({1, 0}), 0);
    m_Manager->PopActiveStream();
    // With no active stream even a reference to the file itself cannot be resolved.
    EXPECT_EQ(m_Manager->LocalFileRefToInstanceID({0, 3}), 0);
}

TEST_F(PersistentManagerTest, WritingAReferenceToANewStreamAddsOneReferencedFile)
{
    json level = AssetFile("level0", "level");
    level["externals"] = {"sharedassets0.assets", "SharedAssets0.assets"};
    Build({level});
    StartManager();

    const int index = m_Manager->InsertPathName("level0", true);
    SerializedFile* file = m_Manager->GetStream(index);
    ASSERT_NE(file, nullptr);
    m_Manager->PushActiveStream(index);
    // This path is not among the level's references. Allotting the ID leaves the list alone;
    // converting the ID below is what extends it.
    const SInt32 elsewhere = m_Manager->PathAndLocalIDToInstanceID("elsewhere.assets", 4);
    const SerializedFileReference first = m_Manager->InstanceIDToLocalFileRef(elsewhere);
    // A file ID is the list index plus one: the new entry is at index 2, so its file ID is 3.
    EXPECT_EQ(first.fileID, 3);
    EXPECT_EQ(first.pathID, 4);
    ASSERT_EQ(file->GetExternals().size(), 3u);
    EXPECT_EQ(file->GetExternals()[2].pathName, "elsewhere.assets");
    const SerializedFileReference again =
        m_Manager->InstanceIDToLocalFileRef(m_Manager->PathAndLocalIDToInstanceID("Elsewhere.assets", 9));
    // Another object of the same stream, spelled in another case, reuses the entry, so the list
    // stays at three.
    EXPECT_EQ(again.fileID, 3);
    EXPECT_EQ(again.pathID, 9);
    EXPECT_EQ(file->GetExternals().size(), 3u);

    // The later of two entries naming one stream is the one written.
    const SerializedFileReference shared =
        m_Manager->InstanceIDToLocalFileRef(m_Manager->PathAndLocalIDToInstanceID("sharedassets0.assets", 1));
    EXPECT_EQ(shared.fileID, 2);
    const SerializedFileReference own =
        m_Manager->InstanceIDToLocalFileRef(m_Manager->PathAndLocalIDToInstanceID("level0", 7));
    // A reference to the active stream's own object needs no entry and is written with file ID 0.
    EXPECT_EQ(own.fileID, 0);
    EXPECT_EQ(own.pathID, 7);
    // The null ID is written as a null reference, and below so is an ID that was never mapped to a
    // file.
    const SerializedFileReference none = m_Manager->InstanceIDToLocalFileRef(0);
    EXPECT_EQ(none.fileID, 0);
    EXPECT_EQ(none.pathID, 0);
    const SerializedFileReference unmapped = m_Manager->InstanceIDToLocalFileRef(-40);
    EXPECT_EQ(unmapped.pathID, 0);
    m_Manager->PopActiveStream();
}

TEST_F(PersistentManagerTest, ObjectsLoadOnTheirFirstDereference)
{
    Build({RichAssetFile("rich.assets")});
    StartManager();

    const SInt32 instanceID = m_Manager->PathAndLocalIDToInstanceID("rich.assets", 1);
    // Allotting an ID loads nothing. This lookup sees live objects alone, whereas
    // IsObjectAvailable also accepts one that is still only stored.
    EXPECT_EQ(Object::LookupInstanceIDNoLock(instanceID), nullptr);
    EXPECT_TRUE(Object::IsObjectAvailable(instanceID));
    // Local ID 99 gets an instance ID like any other, but the file holds no such object.
    EXPECT_FALSE(Object::IsObjectAvailable(m_Manager->PathAndLocalIDToInstanceID("rich.assets", 99)));

    PPtr<SerializeTestAsset> reference(instanceID);
    // The conversion to a plain pointer is what triggers the load.
    SerializeTestAsset* rich = reference;
    ASSERT_NE(rich, nullptr);
    ExpectRichAssetValues(*rich);
    EXPECT_EQ(rich->afterLoadCalls, 1);
    EXPECT_EQ(rich->lastAfterLoadMode, 1);
    EXPECT_TRUE(rich->IsPersistent());
    EXPECT_FALSE(rich->IsDirty());
    EXPECT_EQ(static_cast<SerializeTestAsset*>(reference), rich);
    // Asking for an object that is already alive returns it as it is. The after-load count
    // therefore stays at 1.
    EXPECT_EQ(m_Manager->ReadAndActivateObject(instanceID), rich);
    EXPECT_EQ(rich->afterLoadCalls, 1);

    // References inside a loaded object are resolved in the same lazy way, so this line loads the
    // second object.
    auto* second = CastWithClassTest<SerializeTestAsset>(rich->m_Reference);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "second");
    // The first reference names a file that does not exist.
    EXPECT_EQ(static_cast<Object*>(rich->m_References[0]), nullptr);
    EXPECT_EQ(static_cast<Object*>(rich->m_References[2]), rich);

    std::set<SInt32> loaded;
    m_Manager->GetLoadedInstanceIDsOfStream("rich.assets", loaded);
    // The set holds just the two live objects, not every ID allotted for the path: local ID 99 is
    // left out.
    EXPECT_EQ(loaded, (std::set<SInt32>{instanceID, second->GetInstanceID()}));
    EXPECT_EQ(m_Manager->GetClassIDInStream("rich.assets", 2), SerializeTestAsset::kClassID);
    // -1 covers both an ID that the file does not store and a file that does not exist.
    EXPECT_EQ(m_Manager->GetClassIDInStream("rich.assets", 3), -1);
    EXPECT_EQ(m_Manager->GetClassIDInStream("missing.assets", 1), -1);
}

TEST_F(PersistentManagerTest, AMissingFileStaysClosedSilentlyUntilItExists)
{
    const std::vector<UInt8> late = BuildFileBytes(AssetFile("late.assets", "late"));
    StartManager();
    LogCapture capture;
    // The failed attempt must not be remembered, because the same path has to open once the file
    // is written below.
    EXPECT_EQ(Load("late.assets", 1), nullptr);
    EXPECT_EQ(m_Manager->GetSerializedFile("late.assets"), nullptr);
    EXPECT_EQ(capture.Count(), 0u);

    WriteBytes("late.assets", late);
    SerializeTestAsset* asset = Load("late.assets", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "late");
}

TEST_F(PersistentManagerTest, OnlyStoredCreatableObjectsCanBeProduced)
{
    SerializedFileContents contents = ContentsOf(BuildFileBytes(RichAssetFile("rich.assets")));
    // The second object stays stored, but under a class that the manager cannot produce an object
    // of.
    contents.objects[1].info.classID = NamedObject::kClassID;
    // Copying a valid object means that only the local ID and the class differ, so class 77 is the
    // sole reason for refusing it.
    StoredObject unknown = contents.objects[0];
    unknown.info.localID = 3;
    unknown.info.classID = 77;
    contents.objects.push_back(unknown);
    WriteBytes("rich.assets", BuildSerializedFileImage(contents));
    StartManager();

    EXPECT_TRUE(m_Manager->CanProduceObject(m_Manager->PathAndLocalIDToInstanceID("rich.assets", 1)));
    EXPECT_FALSE(m_Manager->CanProduceObject(m_Manager->PathAndLocalIDToInstanceID("rich.assets", 2)));
    EXPECT_FALSE(m_Manager->CanProduceObject(m_Manager->PathAndLocalIDToInstanceID("rich.assets", 3)));
    // The remaining cases are an object that is not stored, a file that does not exist and an
    // instance ID that was never allotted.
    EXPECT_FALSE(m_Manager->CanProduceObject(m_Manager->PathAndLocalIDToInstanceID("rich.assets", 4)));
    EXPECT_FALSE(m_Manager->CanProduceObject(m_Manager->PathAndLocalIDToInstanceID("missing.assets", 1)));
    EXPECT_FALSE(m_Manager->CanProduceObject(12345));
}

TEST_F(PersistentManagerTest, TransientObjectsLoseTheirFileMapping)
{
    Build({RichAssetFile("rich.assets")});
    StartManager();
    SerializeTestAsset* rich = Load("rich.assets", 1);
    SerializeTestAsset* second = Load("rich.assets", 2);
    ASSERT_NE(rich, nullptr);
    ASSERT_NE(second, nullptr);
    const SerializedFile* file = m_Manager->GetSerializedFile("rich.assets");

    // Mode 0 forgets the mapping and leaves the file alone.
    m_Manager->MakeObjectTransient(rich->GetInstanceID(), 0);
    EXPECT_FALSE(rich->IsPersistent());
    EXPECT_EQ(m_Manager->InstanceIDToPathName(rich->GetInstanceID()), "");
    EXPECT_TRUE(file->IsAvailable(1));
    // A transient object has nothing more to detach.
    m_Manager->MakeObjectTransient(rich->GetInstanceID(), 1);
    EXPECT_TRUE(file->IsAvailable(1));

    // Destroying a persistent object marks it destroyed in its file.
    const SInt32 secondID = second->GetInstanceID();
    DestroyObjectLocked(second);
    EXPECT_FALSE(file->IsAvailable(2));
    EXPECT_TRUE(file->HasChanged());
    EXPECT_EQ(m_Manager->InstanceIDToPathName(secondID), "");
    // The old mapping is gone, so the pair gets a new and higher ID. Dereferencing it still gives
    // null, since the file's entry is marked destroyed.
    const SInt32 again = m_Manager->PathAndLocalIDToInstanceID("rich.assets", 2);
    EXPECT_GT(again, secondID);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(again)), nullptr);
}

TEST_F(PersistentManagerTest, StreamsLoadFromMemoryBlocks)
{
    const std::vector<UInt8> bytes = BuildFileBytes(RichAssetFile("bundle.assets"));
    StartManager();
    // The file starts 8 bytes into its first block.
    const SInt64 start = 8;
    std::vector<UInt8> memory(MemoryCacherReadBlocks::kDefaultBlockSize);
    ASSERT_LT(bytes.size() + start, memory.size());
    std::copy(bytes.begin(), bytes.end(), memory.begin() + start);
    UInt8* blocks[] = {memory.data()};

    // This thread holds the manager's lock during both calls, so they have to work with the lock
    // already taken.
    m_Manager->Lock();
    EXPECT_FALSE(m_Manager->IsStreamLoaded("bundle.assets"));
    // The end is counted from the start of the first block and not from the start of the file,
    // hence start + bytes.size().
    EXPECT_TRUE(m_Manager->LoadStreamFromMemory("bundle.assets", blocks, start + bytes.size(), start));
    m_Manager->Unlock();
    EXPECT_TRUE(m_Manager->IsStreamLoaded("bundle.assets"));
    EXPECT_TRUE(m_Manager->IsMemoryStreamPath("bundle.assets"));
    // This query compares the exact spelling, unlike the naming of streams, which ignores case.
    EXPECT_FALSE(m_Manager->IsMemoryStreamPath("Bundle.assets"));
    EXPECT_TRUE(m_Manager->GetSerializedFile("bundle.assets")->IsInMemory());
    SerializeTestAsset* rich = Load("bundle.assets", 1);
    ASSERT_NE(rich, nullptr);
    ExpectRichAssetValues(*rich);
    // Opening from memory names the referenced files just as opening from disk does.
    EXPECT_GE(m_Manager->InsertPathName("sharedassets0.assets", false), 0);

    LogCapture capture;
    // This changes byte 8 of the file, which is index 16 of the block, and is enough for the load
    // to be refused.
    memory[start + 8] = 0x7F;
    EXPECT_FALSE(m_Manager->LoadStreamFromMemory("broken.assets", blocks, start + bytes.size(), start));
    // A refused load leaves nothing behind: the path is neither loaded nor listed as a memory
    // stream.
    EXPECT_FALSE(m_Manager->IsStreamLoaded("broken.assets"));
    EXPECT_FALSE(m_Manager->IsMemoryStreamPath("broken.assets"));
    EXPECT_TRUE(capture.Contains("is not supported"));
}

TEST_F(PersistentManagerTest, ExternalStreamsOpenTheFileTheirCallerNames)
{
    const std::string cached = m_Root + "/Cache/cached.assets";
    WriteBytes(cached, BuildFileBytes(AssetFile("cached", "cached")));
    StartManager();

    // The failed attempt does not use up the name, as the next call opens another file under it.
    EXPECT_FALSE(m_Manager->LoadExternalStream("cached", m_Root + "/Cache/missing.assets"));
    EXPECT_TRUE(m_Manager->LoadExternalStream("cached", cached));
    EXPECT_TRUE(m_Manager->GetSerializedFile("cached")->IsKeptResident());
    // A stream opened this way is reported as a memory stream although its bytes come from a file.
    EXPECT_TRUE(m_Manager->IsMemoryStreamPath("cached"));
    SerializeTestAsset* asset = Load("cached", 1);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), "cached");

    LogCapture capture;
    // The name is already open, so the call logs a message but still returns true, and the stream
    // stays loaded.
    EXPECT_TRUE(m_Manager->LoadExternalStream("cached", cached));
    EXPECT_TRUE(capture.Contains("Tryng to load a stream which is already loaded."));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("cached"));
}

TEST_F(PersistentManagerTest, PathsOutsideTheAllowedFoldersAreRefused)
{
    const std::vector<UInt8> target = BuildFileBytes(AssetFile("target", "target"));
    WriteBytes(m_Root + "/outside.assets", target);
    WriteBytes(m_Root + "/Cache/cached.assets", target);
    // Cache2 begins with the same letters as the allowed Cache folder, so a plain prefix
    // comparison without the separator would let it through.
    WriteBytes(m_Root + "/Cache2/near.assets", target);
    WriteBytes("inside.assets", target);
    WriteBytes("sub/inside.assets", target);
    // Opening a pipe for reading normally waits for a writer. The manager must check the file's
    // type before it opens it, or this test would hang.
    ASSERT_EQ(mkfifo(DataPath("pipe.assets").c_str(), 0600), 0);
    std::filesystem::create_directories(DataPath("folder.assets"));

    struct Case
    {
        std::string path;
        bool opens;
        const char* report;
    };
    const char* const kOutside = "lies outside the data folder; the file is not opened.";
    const char* const kNotRegular = "is not a regular file; it is not opened.";
    // A ".." part is refused even where the path would end up inside the data folder, as with
    // "sub/../inside.assets". A leading "./" is accepted, and so is an absolute path that lies in
    // the data folder.
    const std::vector<Case> cases = {
        {"inside.assets", true, nullptr},
        {"sub/inside.assets", true, nullptr},
        {"./inside.assets", true, nullptr},
        {DataPath("sub/inside.assets"), true, nullptr},
        {m_Root + "/Cache/cached.assets", true, nullptr},
        {"../outside.assets", false, kOutside},
        {"sub/../../outside.assets", false, kOutside},
        {"sub/../inside.assets", false, kOutside},
        {m_Root + "/outside.assets", false, kOutside},
        {m_Root + "/Data/../outside.assets", false, kOutside},
        {m_Root + "/Cache2/near.assets", false, kOutside},
        {"pipe.assets", false, kNotRegular},
        {"folder.assets", false, kNotRegular},
    };
    // Reference i belongs to case i, and the loop at the end relies on this order.
    json references = json::array();
    for (const Case& test : cases)
        references.push_back(ReferenceTo(test.path, 1));
    Build({AssetFile("level0", "level", references)});
    StartManager();
    // Without this call the Cache case would be refused like the other outside paths. It has to
    // come before the reference is dereferenced.
    m_Manager->AllowStreamFolder(m_Root + "/Cache/");

    // Loading the level opens none of the targets. Each is opened when its reference is
    // dereferenced, so its messages land in that case's own capture.
    SerializeTestAsset* level = Load("level0", 1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->m_References.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++)
    {
        SCOPED_TRACE(cases[i].path);
        LogCapture capture;
        auto* target = CastWithClassTest<SerializeTestAsset>(level->m_References[i]);
        EXPECT_EQ(target != nullptr, cases[i].opens);
        if (cases[i].report != nullptr)
            EXPECT_TRUE(capture.Contains(cases[i].path) && capture.Contains(cases[i].report));
        else
            EXPECT_EQ(capture.Count(), 0u);
        // Refusing is reported once per stream.
        capture.Clear();
        // The cast forces a second dereference. A refused path must fail quietly this time, and an
        // opened one returns its live object.
        static_cast<void>(static_cast<Object*>(level->m_References[i]));
        EXPECT_EQ(capture.Count(), 0u);
    }
}

TEST_F(PersistentManagerTest, TheBuiltinResourcesOpenThroughTheirRemappedPath)
{
    json builtin = AssetFile("builtin", "builtin");
    // Without type trees and with this engine version, the file loads only as the builtin
    // resources. The same bytes are stored under two paths to show the difference.
    builtin["typeTrees"] = false;
    builtin["engineVersion"] = "1.0.0";
    const std::vector<UInt8> builtinBytes = BuildFileBytes(builtin);
    const std::string bundled = m_Root + "/Resources/mivra default resources";
    WriteBytes(bundled, builtinBytes);
    WriteBytes("library/other resources", builtinBytes);
    Build({AssetFile(
        "mainData", "main",
        {ReferenceTo("Library/Mivra Default Resources", 1), ReferenceTo("library/other resources", 1)})});
    StartManager();
    // The mapping is set before the first dereference. It leads to a file outside the data folder,
    // with no AllowStreamFolder call in this test.
    m_Manager->SetPathRemap(kBuiltinResourcesPath, bundled);

    SerializeTestAsset* main = Load("mainData", 1);
    ASSERT_NE(main, nullptr);
    LogCapture capture;
    auto* resource = CastWithClassTest<SerializeTestAsset>(main->m_References[0]);
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->GetName(), "builtin");
    // The stored fields set no hide flags, so these come from loading through the builtin path.
    // The ordinary object that refers to it keeps 0.
    EXPECT_EQ(resource->GetHideFlags(), 0xF);
    EXPECT_EQ(main->GetHideFlags(), 0);
    EXPECT_EQ(capture.Count(), 0u);

    // Anywhere else the same file is from another engine version.
    EXPECT_EQ(static_cast<Object*>(main->m_References[1]), nullptr);
    EXPECT_TRUE(capture.Contains("Invalid serialized file version."));
}
