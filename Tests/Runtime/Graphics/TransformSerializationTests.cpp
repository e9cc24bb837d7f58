// The stored form of transforms, the repair after loading and the
// after-load hook.
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Graphics/TransformTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>

using namespace serializetest;
using namespace transformtest;

namespace
{
// Checks the bytes that a transform is stored as, the type tree and ID remapping that go with
// them, and what CheckConsistency and OnAfterLoad do once an object has been read. The repair
// tests write damaged data with TransformBytes, turn it into an object with ReadTransform, and
// then call CheckConsistency themselves, because reading leaves the damage in place. LogCapture
// shows which repairs were reported. Objects made for reading are remembered in m_Loaded and
// destroyed in TearDown, before the base class clears up.
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<UInt8> TransformBytes(bool swapped, SInt32 gameObject, const Quaternionf& rotation,
                                  const Vector3f& position, const Vector3f& scale,
                                  const std::vector<SInt32>& children, SInt32 father)
{
    // The order of these writes is the stored layout: game object, rotation, position, scale,
    // child count, children, father. A reference takes 8 bytes, so the fixed part is 8 + 16 + 12 +
    // 12 + 4 + 8 = 60.
    StreamBytes bytes(swapped);
    bytes.Reference(gameObject);
    bytes.F32(rotation.x).F32(rotation.y).F32(rotation.z).F32(rotation.w);
    bytes.F32(position.x).F32(position.y).F32(position.z);
    bytes.F32(scale.x).F32(scale.y).F32(scale.z);
    bytes.S32(static_cast<SInt32>(children.size()));
    for (SInt32 child : children)
        bytes.Reference(child);
    bytes.Reference(father);
    return bytes.Bytes();
}

class TransformSerializationTest : public TransformTest
{
protected:
    void TearDown() override
    {
        // Game objects go first because they take their components with them. IDs are kept and not
        // pointers, so an object that went with another is looked up anew and not reached through
        // a stale pointer.
        for (int id : m_Loaded)
        {
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::LookupInstanceIDNoLock(id)))
                DestroyObjectLocked(gameObject);
        }
        for (int id : m_Loaded)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(id));
        m_Loaded.clear();
        TransformTest::TearDown();
    }

    // An empty object of the class, as loading creates it.
    template <class T> T* Create(int instanceID = 0)
    {
        T* object = static_cast<T*>(
            Object::CreateObjectByClassID(T::kClassID, instanceID, nullptr, kCreateObjectDefault));
        m_Loaded.push_back(object->GetInstanceID());
        return object;
    }
    // Reads bytes in native order and stops there: no repair runs, so a reference to a missing
    // object or a NaN is still in place for the test to check.
    Transform* ReadTransform(const std::vector<UInt8>& bytes, int instanceID = 0)
    {
        Transform* transform = Create<Transform>(instanceID);
        EXPECT_TRUE(ReadObject<StreamReadTransfer>(*transform, bytes));
        return transform;
    }

private:
    std::vector<int> m_Loaded;
};
} // namespace

TEST_F(TransformSerializationTest, TransformLayoutIsSixtyBytesAndEightPerChild)
{
    Transform* parent = Make("Parent");
    parent->SetLocalPosition(Vector3f(1, 2, 3));
    parent->SetLocalScale(Vector3f(2, 2, 2));
    std::vector<SInt32> children;
    for (const char* name : {"A", "B", "C"})
        children.push_back(Make(name, parent)->GetInstanceID());

    const std::vector<UInt8> written = WriteObject(*parent);
    EXPECT_EQ(written.size(), 84u);
    EXPECT_EQ(written, TransformBytes(false, parent->GetGameObject()->GetInstanceID(), Quaternionf::identity,
                                      Vector3f(1, 2, 3), Vector3f(2, 2, 2), children, 0));
    EXPECT_EQ(WriteObject(*Make("Leaf")).size(), 60u);

    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        Transform* read = Create<Transform>();
        const std::vector<UInt8> bytes = TransformBytes(swapped, -2, Quaternionf::identity, Vector3f(1, 2, 3),
                                                        Vector3f(2, 2, 2), children, 0);
        ASSERT_TRUE(swapped ? ReadObject<StreamReadSwappedTransfer>(*read, bytes)
                            : ReadObject<StreamReadTransfer>(*read, bytes));
        EXPECT_EQ(read->GetLocalPosition(), Vector3f(1, 2, 3));
        // The kind is not stored; reading has to work it out from the scale (2, 2, 2), without
        // help from CheckConsistency.
        EXPECT_EQ(read->GetLocalScaleKind(), kUniformScale);
        // Writing gives native order, also for an object read from swapped bytes.
        EXPECT_EQ(WriteObject(*read), TransformBytes(false, -2, Quaternionf::identity, Vector3f(1, 2, 3),
                                                     Vector3f(2, 2, 2), children, 0));
    }
}

TEST_F(TransformSerializationTest, TransformTypeTreeFollowsTheComponentPart)
{
    Transform* transform = Make("Node");
    // A size of -1 marks the nodes whose length depends on the number of children. The fixed
    // sizes, with the array's size field, add up to the 60 bytes of a childless transform. The
    // father's flags differ from those of the game object and the children, and the remapping test
    // below tells them apart by their flags.
    EXPECT_EQ(DescribeTypeTree(GenerateTypeTree(*transform)), (std::vector<std::string>{
                                                                  "Base Transform -1 0",
                                                                  "  m_GameObject PPtr<GameObject> 8 0x10061",
                                                                  "    m_FileID SInt32 4 0x10061",
                                                                  "    m_PathID SInt32 4 0x10061",
                                                                  "  m_LocalRotation Quaternionf 16 0x2000",
                                                                  "    x float 4 0x2000",
                                                                  "    y float 4 0x2000",
                                                                  "    z float 4 0x2000",
                                                                  "    w float 4 0x2000",
                                                                  "  m_LocalPosition Vector3f 12 0x2000",
                                                                  "    x float 4 0x2000",
                                                                  "    y float 4 0x2000",
                                                                  "    z float 4 0x2000",
                                                                  "  m_LocalScale Vector3f 12 0x2000",
                                                                  "    x float 4 0x2000",
                                                                  "    y float 4 0x2000",
                                                                  "    z float 4 0x2000",
                                                                  "  m_Children vector -1 0x10061",
                                                                  "    Array Array -1 0x10061 array",
                                                                  "      size SInt32 4 0x10061",
                                                                  "      data PPtr<Transform> 8 0x10061",
                                                                  "        m_FileID SInt32 4 0x10061",
                                                                  "        m_PathID SInt32 4 0x10061",
                                                                  "  m_Father PPtr<Transform> 8 0x10081",
                                                                  "    m_FileID SInt32 4 0x10081",
                                                                  "    m_PathID SInt32 4 0x10081",
                                                              }));
}

TEST_F(TransformSerializationTest, TolerantReadKeepsWhatTheStoredTreeLacks)
{
    Transform* source = Make("Source");
    TypeTree tree = GenerateTypeTree(*source);
    // The tree now describes data without a scale, so the stream below goes from the position
    // straight to the child count: 60 - 12 = 48 bytes.
    ASSERT_TRUE(RemoveChildNode(tree, "m_LocalScale"));
    StreamBytes bytes(true);
    bytes.Reference(0).F32(0).F32(0).F32(0).F32(1).F32(4).F32(5).F32(6).S32(0).Reference(0);

    Transform* target = Create<Transform>();
    // Gives the scale a known value of one before the read, which must leave it alone.
    target->ResetToDefaults();
    ASSERT_TRUE(ReadObjectTolerantly(*target, tree, bytes.Bytes(), kSwapEndianess));
    EXPECT_EQ(target->GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(target->GetLocalScale(), Vector3f::one);
}

TEST_F(TransformSerializationTest, RemappingShowsChildrenAndParentWithTheirMetaFlags)
{
    class Recorder : public GenerateIDFunctor
    {
    public:
        SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override
        {
            // Only the bits that the reference functors act on.
            metaFlags &= 0x100FF;
            seen.push_back({instanceID, metaFlags});
            // Keeps references down the hierarchy and answers 0 for the rest, so a remapped
            // transform holds on to its game object and children but loses its parent.
            return metaFlags == kHierarchyReferenceMetaFlags ? instanceID : 0;
        }
        std::vector<std::pair<SInt32, TransferMetaFlags>> seen;
    };
    Transform* root = Make("Root");
    Transform* middle = Make("Middle", root);
    Transform* leaf = Make("Leaf", middle);

    Recorder recorder;
    IDRemapTransfer transfer(true);
    transfer.SetGenerateIDFunctor(&recorder);
    middle->DoIDRemapTransfer(transfer);
    EXPECT_EQ(recorder.seen, (std::vector<std::pair<SInt32, TransferMetaFlags>>{
                                 {middle->GetGameObject()->GetInstanceID(), kHierarchyReferenceMetaFlags},
                                 {leaf->GetInstanceID(), kHierarchyReferenceMetaFlags},
                                 {root->GetInstanceID(), 0x10081}}));
    EXPECT_EQ(middle->GetParent(), nullptr);
    EXPECT_EQ(middle->GetChild(0), leaf);
    // Only middle was remapped, so root still lists it although middle no longer names root; the
    // stale entry is taken out by hand before TearDown.
    root->RemoveChild(middle);
}

// The repair after loading

TEST_F(TransformSerializationTest, ChildrenThatCannotBeLoadedOrNameAnotherParentAreDropped)
{
    Transform* parent = Make("Parent");
    Transform* other = Make("Other");
    Transform* child = Make("Child", other);
    Transform* kept = Make("Kept", parent);
    // The list holds a child of Parent, an ID with no object and a child of Other, while loaded is
    // the parent of none of them.
    Transform* loaded =
        ReadTransform(TransformBytes(false, 0, Quaternionf::identity, Vector3f::zero, Vector3f::one,
                                     {kept->GetInstanceID(), -999998, child->GetInstanceID()}, 0));
    LogCapture capture;
    loaded->CheckConsistency();
    const std::vector<LogCapture::Entry> reports = capture.Entries();
    // One report for each entry in list order, which also shows that removing an entry does not
    // skip the next.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "CheckConsistency: Transform child has another parent");
    EXPECT_EQ(reports[0].instanceID, kept->GetInstanceID());
    // File and line are compared with fixed values, so a repair that reports another position
    // fails here even if the text is right.
    EXPECT_EQ(reports[0].line, 1186);
    EXPECT_EQ(reports[1].message, "CheckConsistency: Transform child can't be loaded");
    EXPECT_EQ(reports[1].file, "Runtime/Graphics/Transform");
    EXPECT_EQ(reports[1].line, 1164);
    EXPECT_EQ(reports[1].instanceID, loaded->GetInstanceID());
    EXPECT_EQ(reports[2].instanceID, child->GetInstanceID());
    EXPECT_EQ(loaded->GetChildCount(), 0);
    EXPECT_EQ(Children(*parent), (std::vector<Transform*>{kept}));
}

TEST_F(TransformSerializationTest, TheParentIsMadeToListAChildThatNamesIt)
{
    Transform* parent = Make("Parent");
    Transform* first = Make("First", parent);
    Transform* child = ReadTransform(TransformBytes(false, 0, Quaternionf::identity, Vector3f::zero,
                                                    Vector3f::one, {}, parent->GetInstanceID()));
    // The parent's list lacks the child, so the child's own check appends it, behind the entries
    // that are there.
    child->CheckConsistency();
    EXPECT_EQ(Children(*parent), (std::vector<Transform*>{first, child}));
    // Checking again adds nothing.
    child->CheckConsistency();
    EXPECT_EQ(parent->GetChildCount(), 2);
}

TEST_F(TransformSerializationTest, ValuesThatAreNotFiniteBecomeZeroAndTheRotationUnitLength)
{
    struct Case
    {
        Quaternionf rotation;
        Vector3f position;
        Vector3f scale;
        Quaternionf expectedRotation;
        Vector3f expectedPosition;
        Vector3f expectedScale;
    };
    // A rotation is first rid of non-finite parts and then scaled to length one: (0, -inf, 0, 4)
    // becomes (0, 0, 0, 4) and then (0, 0, 0, 1), and (0, 0, 0, 2) also ends as (0, 0, 0, 1). If
    // nothing but zeros is left, the result is the identity.
    for (const Case& c : {
             Case{{0, 0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {0, 0, 0, 1}, {1, 2, 3}, {1, 1, 1}},
             Case{{0, 0, 0, 2}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
             Case{{kNotANumber, kNotANumber, kNotANumber, kNotANumber},
                  {kNotANumber, 2, 3},
                  {1, kInfinity, 1},
                  {0, 0, 0, 1},
                  {0, 2, 3},
                  {1, 0, 1}},
             Case{{0, -kInfinity, 0, 4},
                  {1, 1, -kInfinity},
                  {kNotANumber, 2, 2},
                  {0, 0, 0, 1},
                  {1, 1, 0},
                  {0, 2, 2}},
         })
    {
        Transform* transform =
            ReadTransform(TransformBytes(false, 0, c.rotation, c.position, c.scale, {}, 0));
        LogCapture capture;
        transform->CheckConsistency();
        // These repairs are silent, unlike those of the hierarchy.
        EXPECT_EQ(capture.Count(), 0u);
        EXPECT_EQ(transform->GetLocalRotation(), c.expectedRotation);
        EXPECT_EQ(transform->GetLocalPosition(), c.expectedPosition);
        EXPECT_EQ(transform->GetLocalScale(), c.expectedScale);
        // The kind must follow the repaired scale, such as (1, 0, 1), and not the stored one; a
        // transform that got the same scale through the setter gives the expected kind.
        Transform* reference = Make("Reference");
        reference->SetLocalScale(c.expectedScale);
        EXPECT_EQ(transform->GetLocalScaleKind(), reference->GetLocalScaleKind());
    }
}

TEST_F(TransformSerializationTest, AParentChainThatLoopsIsBrokenWithAReport)
{
    // A names itself; B and C name each other; D hangs below the loop.
    const int a = 100002, b = 100004, c = 100006, d = 100008;
    // The IDs are fixed in advance because the data names objects that are not read yet: B refers
    // to C before C exists.
    Transform* self = ReadTransform(
        TransformBytes(false, 0, Quaternionf::identity, Vector3f::zero, Vector3f::one, {a}, a), a);
    Transform* first = ReadTransform(
        TransformBytes(false, 0, Quaternionf::identity, Vector3f(1, 0, 0), Vector3f::one, {c}, c), b);
    Transform* second = ReadTransform(
        TransformBytes(false, 0, Quaternionf::identity, Vector3f(0, 1, 0), Vector3f::one, {b, d}, b), c);
    Transform* below = ReadTransform(
        TransformBytes(false, 0, Quaternionf::identity, Vector3f(0, 0, 1), Vector3f::one, {}, c), d);

    LogCapture capture;
    below->CheckConsistency();
    // D is below the loop but not on it, so its check must come to an end and leave the report to
    // the transforms on the loop.
    EXPECT_EQ(capture.Count(), 0u);
    for (Transform* transform : {self, first, second})
        transform->CheckConsistency();
    // Once for A and once for B, the first of the pair to be checked.
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_TRUE(capture.Contains("CheckConsistency: The parents of transform"));

    EXPECT_EQ(self->GetParent(), nullptr);
    EXPECT_EQ(self->GetChildCount(), 0);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(Children(*first), (std::vector<Transform*>{second}));
    // C's list was {B, D}. B has left it as the loop was broken, without a report of its own, as
    // the count of 2 shows.
    EXPECT_EQ(Children(*second), (std::vector<Transform*>{below}));
    EXPECT_EQ(below->GetWorldPosition(), Vector3f(1, 1, 1));
    EXPECT_EQ(&below->GetRoot(), first);
}

TEST_F(TransformSerializationTest, AChildListedTwiceIsKeptOnce)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    Transform* loaded =
        ReadTransform(TransformBytes(false, 0, Quaternionf::identity, Vector3f::zero, Vector3f::one,
                                     {child->GetInstanceID(), child->GetInstanceID()}, 0));
    // As if the child had been read naming the loaded transform.
    child->SetParent(loaded, false);
    // SetParent added a third entry to the list and this takes one off, so the child names loaded
    // and is listed twice. RemoveChild changes the list but not the child's parent.
    loaded->RemoveChild(child);
    LogCapture capture;
    loaded->CheckConsistency();
    EXPECT_TRUE(capture.Contains("CheckConsistency: Transform child is listed twice"));
    EXPECT_EQ(Children(*loaded), (std::vector<Transform*>{child}));
    child->SetParent(nullptr, false);
}

TEST_F(TransformSerializationTest, ASecondTransformOfAGameObjectIsDetachedFromIt)
{
    Transform* first = Make("Twice");
    GameObject* gameObject = first->GetGameObject();
    Transform* child = Make("Child", first);
    // Data that gives the game object a second transform, below the first.
    Transform* second =
        ReadTransform(TransformBytes(false, gameObject->GetInstanceID(), Quaternionf::identity,
                                     Vector3f::zero, Vector3f::one, {}, child->GetInstanceID()));
    // The pair is pushed straight into the container, as stored data would fill it, with no call
    // in between that could refuse a second transform.
    ComponentPair pair;
    pair.classID = Transform::kClassID;
    pair.component = second;
    gameObject->GetComponentContainerInternal().push_back(pair);

    LogCapture capture;
    first->CheckConsistency();
    // The first transform in the list is in its rightful place, so its check says nothing; the
    // later one is the one to go.
    EXPECT_EQ(capture.Count(), 0u);
    second->CheckConsistency();
    EXPECT_TRUE(capture.Contains("Game object \"Twice\" has more than one transform"));
    EXPECT_EQ(second->GetGameObject(), nullptr);
    EXPECT_EQ(gameObject->CountDerivedComponents(Transform::kClassID), 1);
    // Losing the game object does not take it out of the hierarchy: child lists it now, although
    // its list was empty before the check.
    EXPECT_EQ(Children(*child), (std::vector<Transform*>{second}));
}

TEST_F(TransformSerializationTest, AfterLoadNotifiesTheSubtreeUnlessTheObjectCameFromAFile)
{
    Transform* root = Make("Root");
    Make("Child", root);
    for (int mode : {1, 3})
    {
        root->OnAfterLoad(mode);
        EXPECT_TRUE(TakeChanges().empty()) << mode;
    }
    for (int mode : {0, 4})
    {
        // TakeChanges has to empty the record each time, or mode 4 would also show the two changes
        // of mode 0. The root comes before its child.
        root->OnAfterLoad(mode);
        EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"Root", 11}, {"Child", 11}})) << mode;
    }
}
