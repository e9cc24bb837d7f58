// Transfers outside serialized files: byte buffers, copies, type trees and
// paths into them, collecting dependencies and remapping references.
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"

using nlohmann::json;

namespace
{
// Writes nothing at all.
class FieldlessObject : public EditorExtension
{
    // No MIVRA_DECLARE_SERIALIZE here, so the class has no Transfer of its own; the buffer test
    // counts on its written data being empty.
    MIVRA_DECLARE_OBJECT_CLASS(FieldlessObject, EditorExtension, 193)

    FieldlessObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

// One reference per meta flag the reference visitors look at.
class ReferenceFieldsObject : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(ReferenceFieldsObject, EditorExtension, 194)
    MIVRA_DECLARE_SERIALIZE()

    ReferenceFieldsObject(BaseAllocator* allocator, ObjectCreationMode mode)
        : EditorExtension(allocator, mode)
    {
    }

    // The one reference that CollectPPtrs goes through. An object reached only by m_Plain or
    // m_Strong is not collected.
    PPtr<Object> m_Followed;
    PPtr<Object> m_Plain;
    // Remapping leaves this field alone, even when the table maps its ID or unstored references
    // are to be cleared.
    PPtr<Object> m_Strong;
    // Set to 0 only under kClearMarkedReferences, and then even if the table has an entry for the
    // ID. Without that option it is remapped like m_Plain.
    PPtr<Object> m_Cleared;
    // Becomes 0 whenever the table has no entry for its ID, with no option needed and even if the
    // target is stored in a file.
    PPtr<Object> m_ClearedUnmapped;
};
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(FieldlessObject, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(ReferenceFieldsObject, kConcreteClass)

template <class TransferFunction> void ReferenceFieldsObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The five fields share one type, so the meta flags passed here are what sets them apart.
    // Changing a flag changes what the collecting and remapping tests must expect.
    transfer.Transfer(m_Followed, "m_Followed", kFollowReferenceMask);
    transfer.Transfer(m_Plain, "m_Plain");
    transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
    transfer.Transfer(m_Cleared, "m_Cleared", kClearReferenceMask);
    transfer.Transfer(m_ClearedUnmapped, "m_ClearedUnmapped", kClearUnmappedReferenceMask);
}

MIVRA_IMPLEMENT_SERIALIZE(ReferenceFieldsObject)

namespace
{
class TransferUtilityTest : public PersistentTest
{
protected:
    void SetUp() override
    {
        // Other tests of the process may have set up the registry already:
        // it is set up again with these classes in it.
        static const bool added =
            (RegisterPersistentTestClasses(), FieldlessObject::AddClassCallbacks(),
             ReferenceFieldsObject::AddClassCallbacks(), Object::InitializeClassRegistry(), true);
        static_cast<void>(added);
        PersistentTest::SetUp();
    }

    template <class T> T& Make()
    {
        // The object is created from the class ID of T, which is what makes the static_cast below
        // valid.
        Object* object = Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault);
        EXPECT_NE(object, nullptr);
        return *static_cast<T*>(object);
    }
    // A run-time asset with a value of every kind of field.
    SerializeTestAsset& MakeRichAsset()
    {
        SerializeTestAsset& asset = Make<SerializeTestAsset>();
        asset.SetName("rich");
        asset.m_Int = -7;
        asset.m_Text = "text";
        asset.m_Values = {1, 2, 3};
        asset.m_Table = {{"k", 4}};
        // The references cover three situations: the asset itself, an ID that no object was made
        // for here, and null. They are compared as references, so 1234 need not lead anywhere.
        asset.m_Reference = &asset;
        asset.m_References = {PPtr<Object>(1234), PPtr<Object>()};
        return asset;
    }
};

void ExpectSameFields(const SerializeTestAsset& copy, const SerializeTestAsset& source)
{
    EXPECT_STREQ(copy.GetName(), source.GetName());
    EXPECT_EQ(copy.m_Int, source.m_Int);
    EXPECT_EQ(copy.m_Text, source.m_Text);
    EXPECT_EQ(copy.m_Values, source.m_Values);
    EXPECT_EQ(copy.m_Table, source.m_Table);
    // A copy is expected to refer to what the source refers to. For the rich asset that is the
    // source itself, not the copy.
    EXPECT_EQ(copy.m_Reference, source.m_Reference);
    EXPECT_EQ(copy.m_References, source.m_References);
}
} // namespace

TEST_F(TransferUtilityTest, ObjectsGoThroughBuffersAndReportShortData)
{
    LogCapture capture;
    SerializeTestAsset& source = MakeRichAsset();
    // The three bytes already in the buffer must be replaced. If the object were appended behind
    // them, the read below would start at the wrong place.
    std::vector<UInt8> buffer = {1, 2, 3};
    WriteObjectToBuffer(source, buffer, kNoTransferInstructionFlags);
    ASSERT_FALSE(buffer.empty());
    SerializeTestAsset& copy = Make<SerializeTestAsset>();
    ReadObjectFromBuffer(copy, buffer, kNoTransferInstructionFlags);
    ExpectSameFields(copy, source);

    // Left over bytes are not an error; missing ones are.
    std::vector<UInt8> longer = buffer;
    longer.insert(longer.end(), 8, 0xEE);
    ReadObjectFromBuffer(Make<SerializeTestAsset>(), longer, kNoTransferInstructionFlags);
    EXPECT_EQ(capture.Count(), 0u);
    // One byte less than was written is enough to be reported.
    std::vector<UInt8> shorter(buffer.begin(), buffer.end() - 1);
    ReadObjectFromBuffer(Make<SerializeTestAsset>(), shorter, kNoTransferInstructionFlags);
    EXPECT_TRUE(capture.Contains("Error while reading serialized data."));

    capture.Clear();
    // The buffer still holds the rich asset, so finding it empty afterwards shows that old
    // contents go away even when the object writes nothing.
    WriteObjectToBuffer(Make<FieldlessObject>(), buffer, kNoTransferInstructionFlags);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(TransferUtilityTest, ACopyTakesTheSourcesStateAndWakesAsACopy)
{
    LogCapture capture;
    SerializeTestAsset& source = MakeRichAsset();
    SerializeTestAsset& target = Make<SerializeTestAsset>();
    // The target starts with flags the source lacks and with a clean dirty state. The 0 and the
    // dirty mark checked below can then only come from the copy.
    target.SetHideFlags(Object::kHideAndDontSave);
    target.ClearDirty();
    CopyObjectViaSerialization(source, target);
    ExpectSameFields(target, source);
    EXPECT_EQ(target.afterLoadCalls, 1);
    EXPECT_EQ(target.lastAfterLoadMode, 4);
    EXPECT_TRUE(target.IsDirty());
    EXPECT_EQ(target.GetHideFlags(), 0);
    EXPECT_EQ(capture.Count(), 0u);

    ReferenceFieldsObject& other = Make<ReferenceFieldsObject>();
    // A known value in the target makes a partial copy visible: on a type mismatch the message is
    // logged and this reference must still point at source.
    other.m_Plain = &source;
    CopyObjectViaSerialization(source, other);
    EXPECT_TRUE(capture.Contains("Cannot copy a SerializeTestAsset into a ReferenceFieldsObject"));
    EXPECT_EQ(other.m_Plain.GetInstanceID(), source.GetInstanceID());
}

TEST_F(TransferUtilityTest, TypeTreesAreFoundByDottedPaths)
{
    TypeTree tree;
    // A leftover child shows whether GenerateTypeTree replaces the old tree or adds to it.
    tree.AddChild().m_Name = "stale";
    GenerateTypeTree(MakeRichAsset(), tree, kNoTransferInstructionFlags);
    EXPECT_EQ(tree.m_Type, "SerializeTestAsset");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "stale"), nullptr);

    struct Case
    {
        const char* path;
        const char* type;
    };
    // A null type means that the path must find nothing. Containers are reached through their
    // inner nodes, as in m_Values.Array.size. Empty parts, whether from a leading, doubled or
    // trailing dot, match no node, and m_Int.x fails because there is no such child below a plain
    // integer.
    const std::vector<Case> cases = {
        {"m_Name", "string"},
        {"m_Position", "SerializeTestPoint"},
        {"m_Position.y", "float"},
        {"m_Values.Array.size", "SInt32"},
        {"m_Position.w", nullptr},
        {"m_Missing", nullptr},
        {"", nullptr},
        {".m_Name", nullptr},
        {"m_Position..y", nullptr},
        {"m_Position.", nullptr},
        {"m_Int.x", nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        const TypeTree* node = FindTypeTreeNodeByPath(tree, test.path);
        // This ends the test on a mismatch, so a node found below implies a non-null test.type to
        // compare with.
        ASSERT_EQ(node != nullptr, test.type != nullptr);
        if (node != nullptr)
        {
            EXPECT_EQ(node->m_Type, test.type);
        }
    }
}

TEST_F(TransferUtilityTest, DependenciesAreCollectedOnceThroughFollowedReferences)
{
    ReferenceFieldsObject& a = Make<ReferenceFieldsObject>();
    ReferenceFieldsObject& b = Make<ReferenceFieldsObject>();
    ReferenceFieldsObject& notFollowed = Make<ReferenceFieldsObject>();
    // The two objects form a cycle, so collecting ends only if objects already visited are
    // skipped. notFollowed is offered through both a plain and a strong reference and must stay
    // out; the starting object itself is part of the result.
    a.m_Followed = &b;
    b.m_Followed = &a;
    a.m_Plain = &notFollowed;
    b.m_Strong = &notFollowed;
    std::set<SInt32> collected;
    CollectPPtrs(a, collected);
    EXPECT_EQ(collected, (std::set<SInt32>{a.GetInstanceID(), b.GetInstanceID()}));
    // A reference to nothing is not collected.
    notFollowed.m_Followed = PPtr<Object>(-123456);
    collected.clear();
    CollectPPtrs(notFollowed, collected);
    EXPECT_EQ(collected, (std::set<SInt32>{notFollowed.GetInstanceID()}));

    // A chain far longer than recursion could follow.
    const int kChainLength = 30000;
    std::vector<ReferenceFieldsObject*> chain = {&Make<ReferenceFieldsObject>()};
    for (int i = 1; i < kChainLength; i++)
    {
        chain.push_back(&Make<ReferenceFieldsObject>());
        chain[i - 1]->m_Followed = chain[i];
    }
    collected.clear();
    CollectPPtrs(*chain.front(), collected);
    EXPECT_EQ(collected.size(), static_cast<size_t>(kChainLength));
}

TEST_F(TransferUtilityTest, CollectingLoadsStoredDependencies)
{
    Build({{{"path", "deps.assets"},
            {"objects",
             {{{"id", 1}, {"class", "ReferenceFieldsObject"}, {"fields", {{"m_Followed", {{"id", 2}}}}}},
              {{"id", 2}, {"class", "ReferenceFieldsObject"}, {"fields", {{"m_Followed", {{"id", 1}}}}}}}}}});
    StartManager();
    // Turning the PPtr into a pointer loads object 1. Object 2 must not come with it, or the
    // lookup below would find it and the test could not show that collecting does the loading.
    Object* first = PPtr<Object>(m_Manager->PathAndLocalIDToInstanceID("deps.assets", 1));
    ASSERT_NE(first, nullptr);
    const SInt32 second = m_Manager->PathAndLocalIDToInstanceID("deps.assets", 2);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(second), nullptr);
    std::set<SInt32> collected;
    CollectPPtrs(*first, collected);
    EXPECT_EQ(collected, (std::set<SInt32>{first->GetInstanceID(), second}));
    EXPECT_NE(Object::LookupInstanceIDNoLock(second), nullptr);
}

TEST_F(TransferUtilityTest, ReferencesAreRemappedByTableOptionsAndFieldFlags)
{
    Build({RichAssetFile("stored.assets")});
    StartManager();
    const SInt32 mapped = -1000;
    const SInt32 replacement = -2000;
    const SInt32 runTime = Make<FieldlessObject>().GetInstanceID();
    const SInt32 stored = m_Manager->PathAndLocalIDToInstanceID("stored.assets", 1);
    // Neither runTime nor stored has an entry. The second key lies just past stored, so a lookup
    // that took the next key instead of an exact match would turn stored into -3000.
    const InstanceIDRemapTable table = {{mapped, replacement}, {stored + 2, -3000}};

    // The values index the fields array in the loop below, so both must keep the same order.
    enum Field
    {
        kFollowed,
        kPlain,
        kStrong,
        kCleared,
        kClearedUnmapped
    };
    struct Case
    {
        int options;
        Field field;
        SInt32 reference;
        SInt32 expected;
    };
    // The table goes before kClearUnstoredReferences: mapped becomes replacement, while runTime,
    // which is in no file, becomes 0. For a marked field under kClearMarkedReferences it is the
    // other way round, and mapped becomes 0.
    const std::vector<Case> cases = {
        {0, kPlain, mapped, replacement},
        {0, kPlain, runTime, runTime},
        {0, kPlain, 0, 0},
        {kClearUnstoredReferences, kPlain, runTime, 0},
        {kClearUnstoredReferences, kPlain, stored, stored},
        {kClearUnstoredReferences, kPlain, mapped, replacement},
        {kClearUnstoredReferences, kFollowed, runTime, 0},
        {0, kStrong, mapped, mapped},
        {kClearUnstoredReferences, kStrong, runTime, runTime},
        {0, kCleared, mapped, replacement},
        {kClearMarkedReferences, kCleared, mapped, 0},
        {kClearMarkedReferences, kCleared, stored, 0},
        {kClearMarkedReferences, kPlain, runTime, runTime},
        {0, kClearedUnmapped, runTime, 0},
        {0, kClearedUnmapped, stored, 0},
        {0, kClearedUnmapped, mapped, replacement},
        // What object cloning passes.
        {kClearMarkedReferences | 2, kPlain, stored, stored},
        {kClearMarkedReferences | 2, kCleared, runTime, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "options " << test.options << ", field " << test.field
                                        << ", reference " << test.reference);
        // Each case gets a new object with just one reference set, so no result carries over from
        // the case before.
        ReferenceFieldsObject& object = Make<ReferenceFieldsObject>();
        PPtr<Object>* fields[] = {&object.m_Followed, &object.m_Plain, &object.m_Strong, &object.m_Cleared,
                                  &object.m_ClearedUnmapped};
        fields[test.field]->SetInstanceID(test.reference);
        RemapInstanceIDsInObject(object, table, test.options);
        EXPECT_EQ(fields[test.field]->GetInstanceID(), test.expected);
        DestroyObjectLocked(&object);
    }
}
