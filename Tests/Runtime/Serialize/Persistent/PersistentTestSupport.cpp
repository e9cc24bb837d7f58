/*
 * Supplies the material of the persistent-manager tests and cleans up after them. JSON
 * descriptions go through the game builder to become file bytes, and the reader can take such
 * bytes apart again so that a test can alter the pieces. The builder needs a process without a
 * persistent manager, so a fixture test builds its files first and calls StartManager afterwards.
 * The base directory and the live objects belong to the whole process, which is why TearDown
 * resets both before the next test.
 */
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/File.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

using nlohmann::json;

MIVRA_IMPLEMENT_OBJECT_CLASS(SerializeTestScript, kConcreteClass)

void RegisterPersistentTestClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    SerializeTestScript::AddClassCallbacks();
    AddLoadingTestClasses();
    RegisterGameBuilderClasses();
}

SerializedFileContents ContentsOf(const std::vector<UInt8>& bytes)
{
    SerializedFile file;
    // ASSERT macros need a void function, so a refused file is only recorded as a failure here and
    // the code runs on.
    EXPECT_TRUE(file.InitializeMemory(bytes.data(), static_cast<SInt64>(bytes.size()), 0));
    SerializedFileContents contents;
    contents.format.formatVersion = file.GetFormatVersion();
    contents.format.bigEndian = file.IsBigEndian();
    contents.format.engineVersion = file.GetEngineVersion();
    contents.format.targetPlatform = file.GetTargetPlatform();
    contents.format.userString = file.GetUserString();
    for (const ObjectInfo& info : file.GetObjects())
    {
        StoredObject object;
        object.info = info;
        // byteStart counts from the first byte of the whole image, so it indexes bytes directly;
        // the copy lets a test resize the data.
        object.data.assign(bytes.begin() + info.byteStart, bytes.begin() + info.byteStart + info.byteSize);
        contents.objects.push_back(object);
        // Objects of one type share a tree: emplace keeps the first copy, and a file without trees
        // leaves the map empty.
        if (const TypeTree* tree = file.GetStoredTypeTree(info.typeID))
            contents.typeTrees.emplace(info.typeID, *tree);
    }
    contents.externals = file.GetExternals();
    return contents;
}

json RichAssetFields()
{
    // The values are picked to expose misreads: 200 and 4000000000 turn negative if read as
    // signed, the bytes of m_Wide all differ so a wrong byte order shows, m_Position leaves out y,
    // and m_Table lists its keys unsorted.
    return {{"m_Name", "rich"},
            {"m_Flag", true},
            {"m_Byte", 200},
            {"m_Short", -5},
            {"m_Int", -123456},
            {"m_Unsigned", 4000000000u},
            {"m_Float", 1.5},
            {"m_Double", -2.25},
            {"m_Wide", 0x0102030405060708ull},
            {"m_Text", "hello"},
            {"m_Position", {{"x", 1.0}, {"z", -3.0}}},
            {"m_Values", {1, -2, 3}},
            {"m_Words", {"a", "", "bcdef"}},
            {"m_Bytes", {0, 7, 255}},
            {"m_Table", {{{"first", "k"}, {"second", 9}}, {{"first", "a"}, {"second", -1}}}},
            {"m_Reference", {{"id", 2}}},
            {"m_References", {{{"file", "sharedassets0.assets"}, {"id", 1}}, nullptr, {{"id", 1}}}}};
}

void ExpectRichAssetValues(const SerializeTestAsset& asset)
{
    EXPECT_STREQ(asset.GetName(), "rich");
    EXPECT_TRUE(asset.m_Flag);
    EXPECT_EQ(asset.m_Byte, 200);
    EXPECT_EQ(asset.m_Short, -5);
    EXPECT_EQ(asset.m_Int, -123456);
    EXPECT_EQ(asset.m_Unsigned, 4000000000u);
    EXPECT_EQ(asset.m_Float, 1.5f);
    EXPECT_EQ(asset.m_Double, -2.25);
    EXPECT_EQ(asset.m_Wide, 0x0102030405060708ull);
    EXPECT_EQ(asset.m_Text, "hello");
    EXPECT_EQ(asset.m_Position, (SerializeTestPoint{1, 0, -3}));
    EXPECT_EQ(asset.m_Values, (std::vector<SInt32>{1, -2, 3}));
    EXPECT_EQ(asset.m_Words, (std::vector<std::string>{"a", "", "bcdef"}));
    EXPECT_EQ(asset.m_Bytes, (std::vector<UInt8>{0, 7, 255}));
    EXPECT_EQ(asset.m_Table, (std::map<std::string, SInt32>{{"a", -1}, {"k", 9}}));
    // Indexing below needs three entries. A failed ASSERT leaves only this function, so the caller
    // still goes on.
    ASSERT_EQ(asset.m_References.size(), 3u);
    EXPECT_EQ(asset.m_References[1].GetInstanceID(), 0);
}

json RichAssetFile(const std::string& path)
{
    return {{"path", path},
            {"objects",
             {{{"id", 1}, {"class", "SerializeTestAsset"}, {"fields", RichAssetFields()}},
              {{"id", 2}, {"class", "SerializeTestAsset"}, {"fields", {{"m_Name", "second"}}}}}}};
}

std::vector<UInt8> BuildFileBytes(const json& fileDescription)
{
    char folderTemplate[] = "/tmp/mivra-persistent-bytes-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array.
    const std::string folder = mkdtemp(folderTemplate);
    EXPECT_EQ(GetPersistentManager(), nullptr) << "the builder converts references itself";
    json file = fileDescription;
    // The caller's path is replaced in the copy, so the bytes can be read back from a fixed name.
    file["path"] = "file";
    json description = json::object();
    description["files"] = json::array({file});
    EXPECT_TRUE(BuildGameFolder(description, folder));
    std::ifstream in(folder + "/file", std::ios::binary);
    // Without the extra parentheses this line would declare a function instead of a vector.
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return bytes;
}

void DestroyAllObjects()
{
    // Game objects first, by ID: one that is not persistent destroys its
    // components.
    for (int classID : {GameObject::kClassID, Object::kClassID})
    {
        // IDs are gathered first and looked up one by one, since destroying one object may already
        // have taken others on the list.
        std::vector<int> instanceIDs;
        Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
        for (int instanceID : instanceIDs)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    }
}

void PersistentTest::SetUp()
{
    RegisterPersistentTestClasses();
    char folderTemplate[] = "/tmp/mivra-persistent-XXXXXX";
    m_Root = mkdtemp(folderTemplate);
    m_DataFolder = m_Root + "/Data";
    std::filesystem::create_directories(m_DataFolder);
    SetBaseDirectory(m_DataFolder);
}

void PersistentTest::TearDown()
{
    // The manager goes first, as with the loading test game.
    m_Manager.reset();
    DestroyAllObjects();
    SetBaseDirectory("");
    std::filesystem::remove_all(m_Root);
}

void PersistentTest::Build(const std::vector<json>& files)
{
    ASSERT_EQ(m_Manager, nullptr);
    json description = json::object();
    description["files"] = files;
    ASSERT_TRUE(BuildGameFolder(description, m_DataFolder));
}

void PersistentTest::StartManager()
{
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}

void PersistentTest::WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) const
{
    const std::string full = path[0] == '/' ? path : DataPath(path);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    // Truncating lets a test replace a file written earlier by a shorter or longer one.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SerializeTestAsset* PersistentTest::Load(const std::string& path, SInt32 localID)
{
    // Converting the PPtr to a pointer is what loads the object; StartManager must have run, and
    // null comes back when no object can be made.
    return PPtr<SerializeTestAsset>(m_Manager->PathAndLocalIDToInstanceID(path, localID));
}
