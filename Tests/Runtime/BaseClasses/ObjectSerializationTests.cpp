// The stored form of named objects, components, game objects, behaviours
// and the tag manager in every transfer kind.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "Tools/GameBuilder/SerializedFileImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace serializetest;

namespace
{
// Classes without fields of their own, stored under their base's root type.
class TextAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

// Tests below write this class ID as the literal 33 in stored component lists, so changing it
// means changing their expected bytes too.
class MeshFilter : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshFilter, Component, 33)
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class AudioListener : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioListener, Behaviour, 81)
    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

protected:
    // Neither hook does anything, so the enabled flag is the one effect of SetEnabled that the
    // tests look at.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Concrete, because Make creates each of them by class ID.
MIVRA_IMPLEMENT_OBJECT_CLASS(TextAsset, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MeshFilter, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioListener, kConcreteClass)

// The objects a test made, destroyed at its end.
class ObjectSerializationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject, Component, MeshFilter, TextAsset, AudioListener, TagManager>();
        // Tags and layers are static state of TagManager, so names registered by one test would
        // otherwise show up in the next. TearDown resets them again for whatever runs afterwards.
        ResetTagsAndLayers();
    }
    // Game objects first: they destroy the components they list.
    void TearDown() override
    {
        // The first pass takes the game objects, the second everything else.
        for (bool gameObjects : {true, false})
        {
            for (int id : m_Made)
            {
                // Looked up by ID because the object may be gone already: a component that a game
                // object listed was destroyed with it in the first pass, and the lookup then gives
                // null instead of a dangling pointer.
                Object* object = Object::LookupInstanceIDNoLock(id);
                if (object != nullptr && (object->GetClassID() == GameObject::kClassID) == gameObjects)
                    DestroyObjectLocked(object);
            }
        }
        ResetTagsAndLayers();
    }

    // Creates an object of a class that SetUp registered. The instance ID is passed as 0 and read
    // back from the new object, and that ID is what TearDown uses to find it again. Fields keep
    // whatever the constructor gave them.
    template <class T> T* Make()
    {
        T* object =
            static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    // For tests that go on to use the object directly and so need its fields in a defined state.
    // Tests that fill every field by a read can call Make alone.
    GameObject* MakeGameObject(const char* name)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->ResetToDefaults();
        gameObject->SetName(name);
        return gameObject;
    }

private:
    // Holds IDs, not pointers, so an entry may outlive its object. An ID is added once per Make
    // call, in order of creation.
    std::vector<int> m_Made;
};

// Records the references it is shown and answers from a table.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // An ID missing from the table is returned unchanged, which leaves that reference as it was.
    // The call is recorded either way, so a test sees references it did not mean to replace.
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        auto found = replacements.find(instanceID);
        return found != replacements.end() ? found->second : instanceID;
    }

    // Old instance ID to new instance ID.
    std::map<SInt32, SInt32> replacements;
    // In visiting order and with repeats kept, so comparing the whole vector checks the order, the
    // number and the flags of the visits at once.
    std::vector<std::pair<SInt32, TransferMetaFlags>> seen;
};

// Sends each reference the object transfers through the functor and stores the returned ID in the
// object. The functor is passed by address and is needed only during the call.
void Remap(Object& object, RecordingFunctor& functor)
{
    IDRemapTransfer transfer(true);
    transfer.SetGenerateIDFunctor(&functor);
    object.DoIDRemapTransfer(transfer);
}

// Drops the lines that start with the prefix. Searching backwards from position 0 can match at
// position 0 alone, so rfind works here as a starts-with test. The vector is taken by value, which
// leaves the caller's lines untouched.
std::vector<std::string> RemovedFrom(std::vector<std::string> lines, const std::string& prefix)
{
    std::erase_if(lines, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return lines;
}
} // namespace

// m_Name

TEST_F(ObjectSerializationTest, NamesAreStoredAsLengthCharactersAndPaddingInEitherByteOrder)
{
    // The lengths cover no characters at all, an exact multiple of four and two names that need
    // padding.
    for (const char* name : {"", "Cube", "Cubes", "a longer name"})
    {
        SCOPED_TRACE(name);
        TextAsset* asset = Make<TextAsset>();
        asset->SetName(name);
        const std::vector<UInt8> written = WriteObject(*asset);
        // The expected bytes are built by the helper and not by the writer, so a mistake shared by
        // writer and reader would still show.
        EXPECT_EQ(written, StreamBytes().String(name).Bytes());

        // A new object for each reader, so that a name left by an earlier step cannot make the
        // comparison pass.
        TextAsset* native = Make<TextAsset>();
        ASSERT_TRUE(ReadObject<StreamReadTransfer>(*native, written));
        EXPECT_STREQ(native->GetName(), name);
        TextAsset* swapped = Make<TextAsset>();
        ASSERT_TRUE(ReadObject<StreamReadSwappedTransfer>(*swapped, StreamBytes(true).String(name).Bytes()));
        EXPECT_STREQ(swapped->GetName(), name);
    }
    // A four-byte length, the characters, then filling up to a multiple of four: 4 + 4 = 8 for
    // "Cube" and 4 + 5 + 3 = 12 for "Cubes".
    EXPECT_EQ(StreamBytes().String("Cube").Bytes().size(), 8u);
    EXPECT_EQ(StreamBytes().String("Cubes").Bytes().size(), 12u);
}

TEST_F(ObjectSerializationTest, NamedObjectTypeTreeIsTheNameUnderTheNamedObjectRoot)
{
    TextAsset* asset = Make<TextAsset>();
    // Each line gives name, type, byte size and flags, indented by depth. A size of -1 marks a
    // variable length, and it spreads from the character array up through the string to the root.
    EXPECT_EQ(DescribeTypeTree(GenerateTypeTree(*asset)), (std::vector<std::string>{
                                                              "Base NamedObject -1 0x8000",
                                                              "  m_Name string -1 0x8001",
                                                              "    Array Array -1 0x4001 array",
                                                              "      size SInt32 4 0x1",
                                                              "      data char 1 0x1",
                                                          }));
}

TEST_F(ObjectSerializationTest, TolerantReadOfDataWithoutTheNameKeepsIt)
{
    TextAsset* source = Make<TextAsset>();
    source->SetName("Stored");
    TypeTree tree = GenerateTypeTree(*source);
    TextAsset* target = Make<TextAsset>();
    target->SetName("Kept");

    // With the name present in the tree, the read has to replace "Kept". This shows that the
    // second read below keeps the name because the field is missing, not because the reader does
    // nothing. The data is in swapped order, hence the flag.
    ASSERT_TRUE(
        ReadObjectTolerantly(*target, tree, StreamBytes(true).String("Stored").Bytes(), kSwapEndianess));
    EXPECT_STREQ(target->GetName(), "Stored");

    // The name was the object's one stored field, so without it the matching data is empty. Such a
    // read still has to succeed.
    ASSERT_TRUE(RemoveChildNode(tree, "m_Name"));
    target->SetName("Kept");
    ASSERT_TRUE(ReadObjectTolerantly(*target, tree, {}));
    EXPECT_STREQ(target->GetName(), "Kept");
}

// Component references

TEST_F(ObjectSerializationTest, MemoryStreamReferencesCarryTheInstanceIDAndReadBackUnresolved)
{
    // No object has the ID -10000. The reference therefore cannot resolve and has to hold on to
    // the bare ID, which the write then returns.
    Component* component = Make<Component>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*component, StreamBytes().Reference(-10000).Bytes()));
    EXPECT_EQ(WriteObject(*component), StreamBytes().Reference(-10000).Bytes());

    Component* swapped = Make<MeshFilter>();
    // The first number is the instance ID and the second the path ID, set to 77 here so that a
    // reader which used or kept it would change the bytes written below.
    ASSERT_TRUE(
        ReadObject<StreamReadSwappedTransfer>(*swapped, StreamBytes(true).S32(-10000).S32(77).Bytes()));
    // The path ID of a memory stream is ignored.
    EXPECT_EQ(WriteObject(*swapped), StreamBytes().Reference(-10000).Bytes());
    // Both members have a fixed size, so the reference is 4 + 4 = 8 bytes, and so is the root that
    // holds nothing else.
    EXPECT_EQ(DescribeTypeTree(GenerateTypeTree(*swapped)), (std::vector<std::string>{
                                                                "Base Component 8 0",
                                                                "  m_GameObject PPtr<GameObject> 8 0x10061",
                                                                "    m_FileID SInt32 4 0x10061",
                                                                "    m_PathID SInt32 4 0x10061",
                                                            }));
}

TEST_F(ObjectSerializationTest, FileReferencesGoThroughThePersistentManagersConversion)
{
    // A level that names one other file: file ID 1 stands for it, 0 for the
    // level itself.
    SerializedFileContents contents;
    // One entry is enough to give file ID 1 a meaning. Its path has to equal the one used in the
    // loop below, since the expected instance ID is asked for by that path.
    contents.externals.resize(1);
    contents.externals[0].pathName = "sharedassets0.assets";
    const std::vector<UInt8> image = BuildSerializedFileImage(contents);
    // The level is handed over as a single memory block. The image has to fit into that block, as
    // the copy does not check it. Memory and block table are declared before the manager and so
    // are destroyed after it.
    std::vector<UInt8> memory(MemoryCacherReadBlocks::kDefaultBlockSize);
    std::copy(image.begin(), image.end(), memory.begin());
    UInt8* blocks[] = {memory.data()};
    PathNamePersistentManager manager(2);
    // The length passed is that of the image, not of the block, so the zeros that fill the rest of
    // the block do not count as file content.
    ASSERT_TRUE(manager.LoadStreamFromMemory("level0", blocks, static_cast<SInt64>(image.size()), 0));

    // Each turn pairs a stored file ID with the path it has to stand for while level0 is the
    // active stream.
    for (const auto& [fileID, path] :
         {std::pair<SInt32, const char*>{0, "level0"}, {1, "sharedassets0.assets"}})
    {
        SCOPED_TRACE(path);
        // The manager's own instance ID for local ID 21 in that file. It is the value that the
        // stored pair has to turn into.
        const SInt32 owner = manager.PathAndLocalIDToInstanceID(path, 21);
        // As while an object of the level is read or written.
        manager.PushActiveStream(manager.InsertPathName("level0", false));
        // A new component per turn, so the second file's reference is not compared with one left
        // over from the first.
        Component* component = Make<Component>();
        // The flag makes the reader treat the two numbers as file ID and local ID and convert
        // them, where a plain memory read takes the first as an instance ID.
        ASSERT_TRUE(ReadObject<StreamReadTransfer>(*component, StreamBytes().S32(fileID).S32(21).Bytes(),
                                                   kReadWriteFromSerializedFile));
        // Without the flag the converted instance ID is written, which shows what the read stored
        // in the component.
        EXPECT_EQ(WriteObject(*component), StreamBytes().Reference(owner).Bytes());
        // With the flag the conversion runs the other way and gives back the same pair, for
        // example 1 and 21 for the shared assets file.
        EXPECT_EQ(WriteObject(*component, kReadWriteFromSerializedFile),
                  StreamBytes().S32(fileID).S32(21).Bytes());
        // Balances the push in this turn, so the next turn starts with the same stack of active
        // streams.
        manager.PopActiveStream();
    }
}

TEST_F(ObjectSerializationTest, RemappingMakesAResolvedGameObjectReferenceAnUnresolvedNewOne)
{
    GameObject* gameObject = MakeGameObject("Owner");
    MeshFilter* component = Make<MeshFilter>();
    gameObject->AddComponentInternal(component);
    // The reference has to be resolved before the remap, or the test would not show that a
    // resolved pointer is given up.
    ASSERT_EQ(component->GetGameObject(), gameObject);

    RecordingFunctor functor;
    // No object has this ID, so the new reference cannot resolve.
    functor.replacements[gameObject->GetInstanceID()] = -424242;
    Remap(*component, functor);
    // One visit: the link to the game object is the only reference the component transfers. The
    // functor is shown the instance ID although the reference held a resolved pointer.
    EXPECT_EQ(functor.seen, (std::vector<std::pair<SInt32, TransferMetaFlags>>{
                                {gameObject->GetInstanceID(), kHierarchyReferenceMetaFlags}}));
    EXPECT_EQ(WriteObject(*component), StreamBytes().Reference(-424242).Bytes());
    // A pointer kept from before the remap would still lead to the old game object here.
    EXPECT_EQ(component->GetGameObject(), nullptr);
}

// GameObject

namespace
{
// Builds the stored form by hand, in the order count, component entries, layer, name, tag, active
// flag. It has to stay in step with the type tree checked further down. Each entry is a class ID
// and a reference, 12 bytes together. Nothing is padded after the flag.
std::vector<UInt8> GameObjectBytes(bool swapped, std::vector<std::pair<SInt32, SInt32>> components,
                                   UInt32 layer, const char* name, UInt16 tag, UInt8 active)
{
    StreamBytes bytes(swapped);
    bytes.S32(static_cast<SInt32>(components.size()));
    for (const auto& [classID, instanceID] : components)
        bytes.S32(classID).Reference(instanceID);
    bytes.U32(layer).String(name).U16(tag).U8(active);
    return bytes.Bytes();
}
} // namespace

TEST_F(ObjectSerializationTest, GameObjectLayoutMatchesTheStoredTable)
{
    struct Case
    {
        const char* name;
        size_t size;
    };
    // With one component: 4 for the count, 4 + 8 for the entry, 4 for the layer, 8 for the name, 2
    // for the tag and 1 for the flag make 31. The fifth letter of "Cubes" adds four bytes to the
    // name, which gives 35.
    for (const Case& c : {Case{"Cube", 31}, Case{"Cubes", 35}})
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = MakeGameObject(c.name);
        MeshFilter* component = Make<MeshFilter>();
        // Adding the component also records its class ID in the list. That is the 33 expected in
        // front of the reference.
        gameObject->AddComponentInternal(component);
        gameObject->SetLayer(4);
        gameObject->SetTag(5);
        gameObject->Activate();

        const std::vector<UInt8> written = WriteObject(*gameObject);
        EXPECT_EQ(written.size(), c.size);
        EXPECT_EQ(written, GameObjectBytes(false, {{33, component->GetInstanceID()}}, 4, c.name, 5, 1));
    }
}

TEST_F(ObjectSerializationTest, GameObjectReadsBackFromNativeAndSwappedStreams)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        GameObject* gameObject = Make<GameObject>();
        // No objects exist under -20 and -22, so both entries have to stay unresolved. Tag 20003
        // has no registered name, and the number still has to survive the read.
        const std::vector<UInt8> bytes =
            GameObjectBytes(swapped, {{4, -20}, {33, -22}}, 9, "Player", 20003, 1);
        // A list read anew is a changed list to whatever cached the old one.
        const std::uint64_t stamp = gameObject->GetComponentListStamp();
        // The reader has to match the byte order in which the data was built.
        ASSERT_TRUE(swapped ? ReadObject<StreamReadSwappedTransfer>(*gameObject, bytes)
                            : ReadObject<StreamReadTransfer>(*gameObject, bytes));
        EXPECT_NE(gameObject->GetComponentListStamp(), stamp);
        EXPECT_STREQ(gameObject->GetName(), "Player");
        EXPECT_EQ(gameObject->GetLayer(), 9u);
        EXPECT_EQ(gameObject->GetTag(), 20003);
        EXPECT_TRUE(gameObject->IsActive());
        ASSERT_EQ(gameObject->GetComponentCount(), 2);
        EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(1), 33);
        // The entry is inspected through the container to see its state without asking for the
        // component itself.
        EXPECT_FALSE(gameObject->GetComponentContainerInternal()[1].component.IsResolved());
        EXPECT_EQ(gameObject->GetComponentContainerInternal()[1].component.GetInstanceID(), -22);
        // Writing uses native order whichever order was read, so both turns expect the same
        // unswapped bytes.
        EXPECT_EQ(WriteObject(*gameObject),
                  GameObjectBytes(false, {{4, -20}, {33, -22}}, 9, "Player", 20003, 1));
    }

    // An empty list and an empty name are valid data, and the layer between them shows that the
    // reader stayed in step.
    GameObject* empty = Make<GameObject>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*empty, GameObjectBytes(false, {}, 3, "", 0, 0)));
    EXPECT_EQ(empty->GetComponentCount(), 0);
    EXPECT_EQ(empty->GetLayer(), 3u);
}

TEST_F(ObjectSerializationTest, GameObjectTypeTreeHasVersionThreeAndTheStoredFields)
{
    GameObject* gameObject = MakeGameObject("Cube");
    // The pair's 12 bytes are the class ID's 4 and the reference's 8. The fields follow the order
    // in which GameObjectBytes writes them, and the version is printed on the root line.
    EXPECT_EQ(DescribeTypeTree(GenerateTypeTree(*gameObject)), (std::vector<std::string>{
                                                                   "Base GameObject -1 0x8000 v3",
                                                                   "  m_Component vector -1 0x10061",
                                                                   "    Array Array -1 0x10061 array",
                                                                   "      size SInt32 4 0x10061",
                                                                   "      data pair 12 0x10061",
                                                                   "        first SInt32 4 0x10061",
                                                                   "        second PPtr<Component> 8 0x10061",
                                                                   "          m_FileID SInt32 4 0x10061",
                                                                   "          m_PathID SInt32 4 0x10061",
                                                                   "  m_Layer UInt32 4 0",
                                                                   "  m_Name string -1 0x8000",
                                                                   "    Array Array -1 0x4001 array",
                                                                   "      size SInt32 4 0x1",
                                                                   "      data char 1 0x1",
                                                                   "  m_Tag UInt16 2 0",
                                                                   "  m_IsActive UInt8 1 0x1",
                                                               }));
}

TEST_F(ObjectSerializationTest, TolerantReadKeepsFieldsTheStoredTreeLacks)
{
    GameObject* source = MakeGameObject("Stored");
    source->SetLayer(6);
    source->SetTag(7);
    const TypeTree fullTree = GenerateTypeTree(*source);

    // The field taken out of the tree, data that lacks it as well, and the name and tag expected
    // after the read.
    struct Case
    {
        const char* missing;
        std::vector<UInt8> bytes;
        const char* name;
        int tag;
    };
    // Both byte runs start with an empty component list and layer 6. They have to leave out
    // exactly the field that is removed from the tree, because the tree tells the reader what
    // comes next.
    StreamBytes withoutTag;
    withoutTag.S32(0).U32(6).String("Stored").U8(1);
    StreamBytes withoutName;
    withoutName.S32(0).U32(6).U16(7).U8(1);
    // The missing field keeps the target's value, tag 3 or name "Kept", while the other one comes
    // from the data as "Stored" or 7.
    for (const Case& c :
         {Case{"m_Tag", withoutTag.Bytes(), "Stored", 3}, Case{"m_Name", withoutName.Bytes(), "Kept", 7}})
    {
        SCOPED_TRACE(c.missing);
        // A copy, since removing a node changes the tree and the next case needs the full one.
        TypeTree tree = fullTree;
        ASSERT_TRUE(RemoveChildNode(tree, c.missing));
        GameObject* target = MakeGameObject("Kept");
        target->SetTag(3);
        ASSERT_TRUE(ReadObjectTolerantly(*target, tree, c.bytes));
        EXPECT_STREQ(target->GetName(), c.name);
        EXPECT_EQ(target->GetTag(), c.tag);
        // The layer is stored before the missing field and the active flag after it, so together
        // they show that the reader kept its place on both sides of the gap.
        EXPECT_EQ(target->GetLayer(), 6u);
        EXPECT_TRUE(target->IsActive());
    }
}

TEST_F(ObjectSerializationTest, StoredLayersOutsideTheRangeAreRefusedWithAReport)
{
    // Layers run from 0 to 31, which makes 32 the first value out of range.
    const std::vector<UInt8> native = GameObjectBytes(false, {}, 32, "Bad", 0, 0);
    GameObject* streamed = MakeGameObject("Bad");
    streamed->SetLayer(2);
    {
        // The scope ends this capture before the one for the second read starts.
        LogCapture capture;
        // The read as a whole succeeds. The refusal concerns the layer alone, and the object keeps
        // layer 2.
        ASSERT_TRUE(ReadObject<StreamReadTransfer>(*streamed, native));
        EXPECT_TRUE(capture.Contains("Game object \"Bad\" is stored on layer 32"));
    }
    EXPECT_EQ(streamed->GetLayer(), 2u);

    GameObject* tolerant = MakeGameObject("Bad");
    tolerant->SetLayer(5);
    LogCapture capture;
    // The largest unsigned value would be -1 as a signed number and would pass a check that only
    // compares against the upper limit. It has to be refused by the tolerant reader too, with a
    // single report.
    ASSERT_TRUE(ReadObjectTolerantly(*tolerant, GenerateTypeTree(*tolerant),
                                     GameObjectBytes(true, {}, 0xFFFFFFFFu, "Bad", 0, 0), kSwapEndianess));
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(tolerant->GetLayer(), 5u);
}

TEST_F(ObjectSerializationTest, RemappingVisitsOnlyTheComponentList)
{
    GameObject* gameObject = MakeGameObject("Remapped");
    MeshFilter* first = Make<MeshFilter>();
    Component* second = Make<Component>();
    gameObject->AddComponentInternal(first);
    gameObject->AddComponentInternal(second);

    RecordingFunctor functor;
    functor.replacements[first->GetInstanceID()] = -900;
    Remap(*gameObject, functor);
    // Two visits in list order. Name, layer, tag and active flag hold no references and do not
    // appear.
    EXPECT_EQ(functor.seen, (std::vector<std::pair<SInt32, TransferMetaFlags>>{
                                {first->GetInstanceID(), kHierarchyReferenceMetaFlags},
                                {second->GetInstanceID(), kHierarchyReferenceMetaFlags}}));
    // The replaced entry loses its pointer and holds the bare ID -900. The second component was
    // not in the table, so its entry still leads to the same object.
    EXPECT_EQ(gameObject->GetComponentContainerInternal()[0].component.GetInstanceID(), -900);
    EXPECT_FALSE(gameObject->GetComponentContainerInternal()[0].component.IsResolved());
    EXPECT_EQ(gameObject->GetComponentAtIndex(1), second);
}

TEST_F(ObjectSerializationTest, StoredComponentClassIDsAreCheckedAgainstTheComponents)
{
    GameObject* owner = Make<GameObject>();
    MeshFilter* component = Make<MeshFilter>();
    TextAsset* asset = Make<TextAsset>();
    const int ownerID = owner->GetInstanceID();
    // The component names the owner and the owner's list names the component. The first entry is
    // therefore wrong in its class ID only.
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*component, StreamBytes().Reference(ownerID).Bytes()));
    // The first entry stores 999 for a MeshFilter, and the second stores MeshFilter's ID 33 for a
    // text asset, which is no component. The read accepts both.
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(
        *owner, GameObjectBytes(false, {{999, component->GetInstanceID()}, {33, asset->GetInstanceID()}}, 0,
                                "Mixed", 0, 0)));

    // Capturing starts after the reads, so both reports have to come from the consistency check.
    LogCapture capture;
    owner->CheckConsistency();
    // The entry with the wrong ID is corrected to the component's real class, and the entry that
    // leads to no component is removed.
    ASSERT_EQ(owner->GetComponentCount(), 1);
    EXPECT_EQ(owner->GetComponentClassIDAtIndex(0), MeshFilter::kClassID);
    EXPECT_EQ(owner->GetComponentAtIndex(0), component);
    EXPECT_TRUE(capture.Contains("under the class ID 999"));
    EXPECT_TRUE(capture.Contains("Failed to load component"));
}

TEST_F(ObjectSerializationTest, AComponentWhoseGameObjectDoesNotListItIsDetached)
{
    GameObject* owner = MakeGameObject("Owner");
    MeshFilter* listed = Make<MeshFilter>();
    owner->AddComponentInternal(listed);
    MeshFilter* stray = Make<MeshFilter>();
    // This sets one side of the link only: the stray component names the owner, but the owner's
    // list holds just the other one.
    ASSERT_TRUE(
        ReadObject<StreamReadTransfer>(*stray, StreamBytes().Reference(owner->GetInstanceID()).Bytes()));

    LogCapture capture;
    // The properly listed component goes first, while the capture is still empty, to show that it
    // causes no report.
    listed->CheckConsistency();
    EXPECT_EQ(capture.Count(), 0u);
    stray->CheckConsistency();
    EXPECT_TRUE(
        capture.Contains("The MeshFilter names game object \"Owner\" as its owner, which does not list it"));
    // The stray component lets go of its owner, and the listed one is not affected.
    EXPECT_EQ(stray->GetGameObject(), nullptr);
    EXPECT_EQ(listed->GetGameObject(), owner);
}

// Behaviour

TEST_F(ObjectSerializationTest, BehaviourStoresItsEnabledFlagAfterTheComponentPart)
{
    AudioListener* behaviour = Make<AudioListener>();
    behaviour->SetEnabled(false);
    // The reference takes 8 bytes, the flag 1 and the alignment 3, which makes 12.
    const std::vector<UInt8> expected = StreamBytes().Reference(0).U8(0).Align().Bytes();
    EXPECT_EQ(WriteObject(*behaviour), expected);
    EXPECT_EQ(expected.size(), 12u);

    AudioListener* swapped = Make<AudioListener>();
    ASSERT_TRUE(ReadObject<StreamReadSwappedTransfer>(
        *swapped, StreamBytes(true).Reference(-30).U8(0).Align().Bytes()));
    // A new behaviour starts out enabled, as the end of this test shows, so false can only have
    // come from the data.
    EXPECT_FALSE(swapped->GetEnabled());

    TypeTree tree = GenerateTypeTree(*behaviour);
    // The filter removes the two members inside the reference, whose lines are indented by four
    // spaces. The root's size is 8 + 1 = 9 because the tree does not count the alignment bytes
    // that the stream has.
    EXPECT_EQ(RemovedFrom(DescribeTypeTree(tree), "    m_"), (std::vector<std::string>{
                                                                 "Base Behaviour 9 0x8000",
                                                                 "  m_GameObject PPtr<GameObject> 8 0x10061",
                                                                 "  m_Enabled UInt8 1 0x4101",
                                                             }));

    ASSERT_TRUE(RemoveChildNode(tree, "m_Enabled"));
    AudioListener* tolerant = Make<AudioListener>();
    // The data ends after the reference, so the flag keeps the value the new object started with.
    ASSERT_TRUE(ReadObjectTolerantly(*tolerant, tree, StreamBytes().Reference(0).Bytes()));
    EXPECT_TRUE(tolerant->GetEnabled());
}

// TagManager

namespace
{
// The tags have a count in front. The layers have none, because there are always 32 of them, and a
// layer missing from the map is written as an empty string.
StreamBytes TagManagerBytes(const std::vector<std::string>& tags, const std::map<int, std::string>& layers)
{
    StreamBytes bytes;
    bytes.S32(static_cast<SInt32>(tags.size()));
    for (const std::string& tag : tags)
        bytes.String(tag);
    for (int layer = 0; layer < 32; ++layer)
    {
        auto found = layers.find(layer);
        bytes.String(found != layers.end() ? found->second : "");
    }
    return bytes;
}

// The layer names present after a reset. Layer 3 has no entry, so it is stored empty.
const std::map<int, std::string> kBuiltinLayers{
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}};
} // namespace

TEST_F(ObjectSerializationTest, TagManagerWithoutUserTagsWritesOneEmptyTag)
{
    TagManager* manager = Make<TagManager>();
    // With no user tags the list is written with a count of 1 and one empty string, not with a
    // count of 0.
    EXPECT_EQ(WriteObject(*manager), TagManagerBytes({""}, kBuiltinLayers).Bytes());

    const std::vector<std::string> lines = DescribeTypeTree(GenerateTypeTree(*manager));
    // The root and the tag list take 8 lines. Each of the 32 layers takes 4, for the string, its
    // array, the size and the characters, which makes 136 in all.
    ASSERT_EQ(lines.size(), 8u + 32u * 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10),
              (std::vector<std::string>{
                  "Base TagManager -1 0x8000",
                  "  tags vector -1 0x8800",
                  "    Array Array -1 0x8800 array",
                  "      size SInt32 4 0x800",
                  "      data string -1 0x8800",
                  "        Array Array -1 0x4801 array",
                  "          size SInt32 4 0x801",
                  "          data char 1 0x801",
                  "  Builtin Layer 0 string -1 0x8810",
                  "    Array Array -1 0x4811 array",
              }));
    EXPECT_EQ(lines[8 + 4 * 8], "  User Layer 8 string -1 0x8800");
    EXPECT_EQ(lines.back(), "      data char 1 0x801");
}

TEST_F(ObjectSerializationTest, LoadingTheTagManagerRebuildsTheTables)
{
    TagManager* manager = Make<TagManager>();
    std::map<int, std::string> layers = kBuiltinLayers;
    // Layers 0 and 3 lie in the builtin range, where stored names are not taken over. Layer 9
    // repeats the name of builtin layer 4 to provoke the duplicate report.
    layers[3] = "Ignored";
    layers[8] = "Ground";
    layers[9] = "Water";
    layers[0] = "Renamed";
    LogCapture capture;
    ASSERT_TRUE(
        ReadObject<StreamReadTransfer>(*manager, TagManagerBytes({"Player", "Enemy", ""}, layers).Bytes()));

    // The list's first name gets number 20000 even though "Player" is already a builtin tag.
    // Looking up by number finds it, while looking up by name still gives the builtin number 6.
    EXPECT_EQ(TagManager::GetTagName(20000), "Player");
    EXPECT_EQ(TagManager::GetTagNumber("Player"), 6);
    EXPECT_EQ(TagManager::GetTagNumber("Enemy"), 20001);
    // The empty third name takes number 20002 like any other entry, but is left out of the defined
    // tags.
    EXPECT_EQ(TagManager::GetTagNumber(""), 20002);
    EXPECT_EQ(TagManager::GetDefinedTags().count(20002), 0u);
    EXPECT_TRUE(capture.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_EQ(TagManager::GetLayerName(0), "Default");
    EXPECT_EQ(TagManager::GetLayerName(3), "");
    EXPECT_EQ(TagManager::GetLayerName(8), "Ground");
    EXPECT_EQ(TagManager::GetLayerName(9), "Water");
    // Both layers carry the name, and the lookup by name gives the one registered first.
    EXPECT_EQ(TagManager::GetLayerNumber("Water"), 4);
    // Layers 8 and 9 have names, so 10 is the first user layer stored empty. The empty builtin
    // layer 3 is not the answer.
    EXPECT_EQ(TagManager::GetLayerNumber(""), 10);
    EXPECT_TRUE(capture.Contains("Default GameObject BitMask: Water already registered"));

    // Written back as loaded; the list already ends with an empty name.
    EXPECT_EQ(WriteObject(*manager), TagManagerBytes({"Player", "Enemy", ""}, {{0, "Default"},
                                                                               {1, "TransparentFX"},
                                                                               {2, "Ignore Raycast"},
                                                                               {4, "Water"},
                                                                               {8, "Ground"},
                                                                               {9, "Water"}})
                                         .Bytes());

    // The swapped reader reads the same.
    StreamBytes swapped(true);
    // Built by hand because TagManagerBytes writes native order only.
    swapped.S32(1).String("Swapped");
    for (int layer = 0; layer < 32; ++layer)
        swapped.String("");
    // Read into the same manager, so this also checks that a load replaces the old tables:
    // "Swapped" takes over number 20000, "Enemy" is gone and layer 8 is empty.
    ASSERT_TRUE(ReadObject<StreamReadSwappedTransfer>(*manager, swapped.Bytes()));
    EXPECT_EQ(TagManager::GetTagNumber("Swapped"), 20000);
    EXPECT_EQ(TagManager::GetTagNumber("Enemy"), -1);
    EXPECT_EQ(TagManager::GetLayerName(8), "");
}

// Tags are numbered from 20000 and kept in 16 bits: a list longer than that
// would alias later tags onto earlier ones, "Untagged" first.
TEST_F(ObjectSerializationTest, ATagManagerWithMoreTagsThanFitSixteenBitsIsRefused)
{
    TagManager* manager = Make<TagManager>();
    // The last count that fits and the first that does not. Tag 45535 gets 20000 + 45535 = 65535,
    // the largest 16-bit value, and one more would get 65536, which wraps to 0.
    for (const std::size_t count : {std::size_t{45536}, std::size_t{45537}})
    {
        SCOPED_TRACE(count);
        std::vector<std::string> tags;
        for (std::size_t i = 0; i < count; ++i)
            tags.push_back("tag" + std::to_string(i));
        LogCapture capture;
        // The read succeeds in both turns, because a list that is too long costs the tags and not
        // the whole object.
        ASSERT_TRUE(ReadObject<StreamReadTransfer>(*manager, TagManagerBytes(tags, kBuiltinLayers).Bytes()));
        const bool refused = count > 45536;
        EXPECT_EQ(
            capture.Contains("The tag manager lists 45537 tags, but a game object can carry only 45536 of "
                             "them; its tags are not used"),
            refused);
        // The manager still had the first turn's tags, so -1 in the second turn shows that a
        // refused list also clears the earlier ones.
        EXPECT_EQ(TagManager::GetTagNumber("tag0"), refused ? -1 : 20000);
        EXPECT_EQ(TagManager::GetTagNumber("tag45535"), refused ? -1 : 65535);
        // The builtin tag and the layers have to be intact even when the user tags are refused.
        EXPECT_EQ(TagManager::GetTagName(0), "Untagged");
        EXPECT_EQ(TagManager::GetLayerName(4), "Water");
    }
}

TEST_F(ObjectSerializationTest, TolerantTagManagerReadKeepsTheUserTagsWhenTheDataHasNone)
{
    TagManager* manager = Make<TagManager>();
    // Registered directly, so these names exist in the tables but not in the data read below.
    TagManager::RegisterTag(20000, "Kept");
    TagManager::RegisterLayer(12, "KeptLayer");
    TypeTree tree = GenerateTypeTree(*manager);
    ASSERT_TRUE(RemoveChildNode(tree, "tags"));
    ASSERT_TRUE(RemoveChildNode(tree, "User Layer 12"));
    StreamBytes bytes;
    for (int layer = 0; layer < 32; ++layer)
    {
        // Layer 12 is skipped altogether, to match the tree. An empty string in its place would
        // shift the layers after it by one.
        if (layer != 12)
            bytes.String(layer == 9 ? "Nine" : "");
    }
    ASSERT_TRUE(ReadObjectTolerantly(*manager, tree, bytes.Bytes()));
    EXPECT_EQ(TagManager::GetTagNumber("Kept"), 20000);
    EXPECT_EQ(TagManager::GetLayerName(12), "KeptLayer");
    EXPECT_EQ(TagManager::GetLayerName(9), "Nine");
    // The data holds an empty name for layer 0, and the builtin name stands nevertheless.
    EXPECT_EQ(TagManager::GetLayerName(0), "Default");
}

TEST_F(ObjectSerializationTest, OnlyTagNumbersUpTo30000AreWrittenBack)
{
    // These get the numbers 20000 to 30004, so the last four lie beyond the limit for writing.
    std::vector<std::string> tags;
    for (int i = 0; i < 10005; ++i)
        tags.push_back("t" + std::to_string(i));
    TagManager* manager = Make<TagManager>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*manager, TagManagerBytes(tags, kBuiltinLayers).Bytes()));
    // Loading does not apply that limit, and the last tag is registered as well.
    EXPECT_EQ(TagManager::GetTagNumber("t10004"), 30004);

    // Number 30000 belongs to index 10000, so the first 10001 names are written. The writer then
    // adds an empty name, as the list does not end with one.
    std::vector<std::string> written(tags.begin(), tags.begin() + 10001);
    written.push_back("");
    EXPECT_EQ(WriteObject(*manager), TagManagerBytes(written, kBuiltinLayers).Bytes());
}
