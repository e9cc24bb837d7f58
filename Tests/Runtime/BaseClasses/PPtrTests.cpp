/*
 * Checks how a PPtr turns the instance ID it holds into an object: a live one is found directly, a
 * stored one is read through the persistent manager, and anything else reads as null. The tests
 * watch the counters of m_Files to tell a plain lookup from a read. The last test sends a
 * reference through memory buffers, where it travels either as the bare ID or as a file and local
 * ID pair.
 */
#include "ObjectTestSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/SerializedReference.h"

#include <gtest/gtest.h>

using namespace objecttest;

namespace
{
struct TextureHolder
{
    PPtr<Texture2D> m_Texture;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
    }
};

class PPtrTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, and m_Files is constructed before SetUp runs,
    // so the object model starts with the fake manager already in place.
    void SetUp() override { StartObjectModel(); }
    FakePersistentManager m_Files;
};
} // namespace

TEST_F(PPtrTest, NullAndDestroyedRunTimeObjectsNeverAskTheFiles)
{
    PPtr<Transform> null;
    EXPECT_EQ(static_cast<Transform*>(null), nullptr);
    // The cast selects the constructor that takes an object pointer; a null pointer gives ID 0.
    EXPECT_EQ(PPtr<Transform>(static_cast<Transform*>(nullptr)).GetInstanceID(), 0);

    Transform* transform = NewObject<Transform>();
    PPtr<Transform> reference(transform);
    EXPECT_EQ(static_cast<Transform*>(reference), transform);
    EXPECT_EQ(reference->GetInstanceID(), transform->GetInstanceID());
    DestroyObjectLocked(transform);

    // The reference still holds the ID of the destroyed object. Looking it up finds nothing, and
    // the count of 0 below shows that the miss did not lead to a file read.
    EXPECT_EQ(static_cast<Transform*>(reference), nullptr);
    EXPECT_EQ(m_Files.readAndActivateCalls, 0);
}

TEST_F(PPtrTest, ObjectOfALoadedFileIsReadOnFirstUseAndThenFound)
{
    // Lets the fake provide a Transform for 10002. No entry is made for 10004, which the end of
    // the test relies on.
    m_Files.storedClassIDs[10002] = Transform::kClassID;
    PPtr<Transform> reference(10002);
    // The conversion to a pointer does the read. The second conversion below finds the loaded
    // object, so the count stays at 1.
    Transform* loaded = reference;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 10002);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(static_cast<Transform*>(reference), loaded);
    EXPECT_EQ(m_Files.readAndActivateCalls, 1);

    // Destroyed, it is read again while its file still provides it.
    DestroyObjectLocked(loaded);
    EXPECT_EQ(m_Files.transientCalls, (std::vector<std::pair<int, int>>{{10002, 1}}));
    Transform* reloaded = reference;
    EXPECT_NE(reloaded, nullptr);
    EXPECT_EQ(m_Files.readAndActivateCalls, 2);
    DestroyObjectLocked(reloaded);

    // The files are asked for 10004 too, which raises the count to 3, but they have nothing stored
    // for it and the result is null.
    EXPECT_EQ(static_cast<Transform*>(PPtr<Transform>(10004)), nullptr);
    EXPECT_EQ(m_Files.readAndActivateCalls, 3);
}

TEST_F(PPtrTest, ReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    Mesh* mesh = NewObject<Mesh>();
    // As damaged data would hold it: a texture reference naming a mesh.
    PPtr<Texture2D> texture(mesh->GetInstanceID());
    // The ID does lead to a live object, but its class is checked before the pointer is handed
    // out. References to the base classes NamedObject and Object accept the same mesh.
    EXPECT_EQ(static_cast<Texture2D*>(texture), nullptr);
    EXPECT_EQ(static_cast<NamedObject*>(PPtr<NamedObject>(mesh->GetInstanceID())), mesh);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(mesh->GetInstanceID())), mesh);
    EXPECT_EQ(CastWithClassTest<Texture2D>(mesh), nullptr);
    EXPECT_EQ(CastWithClassTest<Mesh>(mesh), mesh);
    EXPECT_EQ(CastWithClassTest<Mesh>(nullptr), nullptr);

    // The same mismatch for an object that must be read first: the class is known only after
    // loading, so the mesh stays in memory although the reference gives null. It has to be looked
    // up by ID to be destroyed.
    m_Files.storedClassIDs[10006] = Mesh::kClassID;
    PPtr<Texture2D> stored(10006);
    EXPECT_EQ(static_cast<Texture2D*>(stored), nullptr);
    Object* loadedMesh = Object::LookupInstanceIDNoLock(10006);
    EXPECT_NE(loadedMesh, nullptr);
    DestroyObjectLocked(loadedMesh);
    DestroyObjectLocked(mesh);
}

TEST_F(PPtrTest, ReferencesCompareByIDAndNameTheirTypeForTransfers)
{
    EXPECT_EQ(PPtr<Mesh>(12), PPtr<Mesh>(12));
    EXPECT_FALSE(PPtr<Mesh>(12) == PPtr<Mesh>(14));
    EXPECT_STREQ(PPtr<Texture2D>::GetTypeString(), "PPtr<Texture2D>");
    EXPECT_STREQ(PPtr<Object>::GetTypeString(), "PPtr<Object>");

    PPtr<Mesh> reference;
    // Setting the ID from a transfer only stores it. Nothing is loaded, as the count at the end
    // shows.
    reference.SetInstanceIDFromTransfer(20);
    EXPECT_EQ(reference.GetInstanceIDForTransfer(), 20);
    EXPECT_EQ(reference.GetInstanceID(), 20);
    EXPECT_EQ(m_Files.readAndActivateCalls, 0);
}

TEST_F(PPtrTest, StreamsCarryTheIDOrTheFileReference)
{
    TextureHolder written{PPtr<Texture2D>(-24)};
    std::vector<UInt8> buffer;
    ASSERT_TRUE(WriteToMemoryBuffer(buffer, 0, [&](auto& transfer) { written.Transfer(transfer); }));
    // -24 is 0xFFFFFFE8, stored lowest byte first, followed by a 32-bit zero.
    EXPECT_EQ(buffer, (std::vector<UInt8>{0xE8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    TextureHolder read;
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(buffer, 0,
                                                         [&](auto& transfer) { read.Transfer(transfer); }));
    EXPECT_EQ(read.m_Texture, written.m_Texture);

    // Files hold (file, local ID) pairs, converted as the persistent manager says.
    SetSerializedReferenceFunctions(
        [](SInt32 id) {
            return SerializedFileReference{3, id / 2};
        },
        [](SerializedFileReference reference) { return reference.pathID * 2 + 100; });
    // Writing maps 40 to file 3 and local ID 40 / 2 = 20. Reading maps 20 back to 20 * 2 + 100 =
    // 140; the result differs from 40 on purpose of the two functions, which shows that both were
    // called.
    written.m_Texture.SetInstanceID(40);
    ASSERT_TRUE(WriteToMemoryBuffer(buffer, kReadWriteFromSerializedFile,
                                    [&](auto& transfer) { written.Transfer(transfer); }));
    EXPECT_EQ(buffer, (std::vector<UInt8>{3, 0, 0, 0, 20, 0, 0, 0}));
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(buffer, kReadWriteFromSerializedFile,
                                                         [&](auto& transfer) { read.Transfer(transfer); }));
    EXPECT_EQ(read.m_Texture.GetInstanceID(), 140);
    // The functions are set globally, so they are taken out again before other tests transfer
    // references.
    SetSerializedReferenceFunctions(nullptr, nullptr);
    EXPECT_EQ(m_Files.readAndActivateCalls, 0);
}
