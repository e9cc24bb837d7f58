// Parent and children, re-parenting, change notification through the
// hierarchy, path lookups and destruction, also of very deep and very wide
// hierarchies.

#include "Tests/Runtime/Graphics/TransformTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/TestSupport/ObjectModel/DestroyLikeAScript.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

using namespace transformtest;

namespace
{
// The separator goes only between the copies: Repeat("n", 3, "/") gives "n/n/n". A count of 0
// gives an empty string.
std::string Repeat(const std::string& text, int count, const std::string& separator)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += (i == 0 ? "" : separator) + text;
    return result;
}

// Other transforms may be loaded as well, so callers compare two counts instead of expecting a
// fixed number.
int LiveTransforms()
{
    return Object::FindLoadedObjectsOfClass(Transform::kClassID, nullptr);
}
} // namespace

class TransformHierarchyTest : public TransformTest
{
};

TEST_F(TransformHierarchyTest, EverySetterNotifiesTheSubtreeParentFirst)
{
    struct Case
    {
        const char* name;
        std::function<void(Transform&)> call;
        // The bits the root itself must hear: 1 for a position, 2 for a rotation, 3 for both.
        // Whatever touches the scale sends 11, which is 8 + 2 + 1.
        int flags;
        bool marksDirty;
    };
    // A unit quaternion with short decimals: 0.6 * 0.6 + 0.8 * 0.8 = 1. Other tests here use the
    // same rotation.
    const Quaternionf turn(0, 0.6f, 0, 0.8f);
    Matrix3x3f twice;
    twice.SetScale(Vector3f(2, 2, 2));
    const Case cases[] = {
        {"SetLocalPosition", [](Transform& t) { t.SetLocalPosition(Vector3f(1, 2, 3)); }, 1, true},
        {"SetLocalRotation", [&](Transform& t) { t.SetLocalRotation(turn); }, 2, true},
        {"SetLocalRotationRaw", [&](Transform& t) { t.SetLocalRotationRaw(turn); }, 2, true},
        {"SetLocalEulerAngles", [](Transform& t) { t.SetLocalEulerAngles(Vector3f(0, 30, 0)); }, 2, true},
        {"SetLocalPositionAndRotation",
         [&](Transform& t) { t.SetLocalPositionAndRotation(Vector3f(1, 0, 0), turn); }, 3, true},
        {"SetLocalScale", [](Transform& t) { t.SetLocalScale(Vector3f(1, 2, 3)); }, 11, true},
        {"SetLocalTRS", [&](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), turn, Vector3f(2, 2, 2)); }, 11,
         false},
        {"SetLocalScaleForWorldMatrix", [&](Transform& t) { t.SetLocalScaleForWorldMatrix(twice); }, 11,
         true},
        {"SetWorldPosition", [](Transform& t) { t.SetWorldPosition(Vector3f(4, 5, 6)); }, 1, true},
        {"SetWorldRotation", [&](Transform& t) { t.SetWorldRotation(turn); }, 2, true},
        {"SetWorldRotationRaw", [&](Transform& t) { t.SetWorldRotationRaw(turn); }, 2, true},
        {"SetWorldPositionAndRotation",
         [&](Transform& t) { t.SetWorldPositionAndRotation(Vector3f(1, 1, 1), turn); }, 3, true},
        {"SetWorldPositionAndRotationRaw",
         [&](Transform& t) { t.SetWorldPositionAndRotationRaw(Vector3f(1, 1, 1), turn); }, 3, true},
        {"RotateAroundLocal", [](Transform& t) { t.RotateAroundLocal(Vector3f(0, 3, 0), 0.5f); }, 2, true},
        {"RotateAroundLocalUnitAxis",
         [](Transform& t) { t.RotateAroundLocalUnitAxis(Vector3f(0, 1, 0), 0.5f); }, 2, true},
        {"RotateAround", [](Transform& t) { t.RotateAround(Vector3f(1, 0, 0), 0.5f); }, 2, true},
        {"RotateAroundUnchecked", [](Transform& t) { t.RotateAroundUnchecked(Vector3f(1, 0, 0), 0.5f); }, 2,
         true},
        // What animation sends, with a bit of its own.
        {"NotifyTransformChanged", [](Transform& t) { t.NotifyTransformChanged(16 | 2); }, 18, false},
    };
    // The parent of the transform under test; it must neither hear of a change nor become dirty.
    Transform* top = Make("top");
    Transform* root = Make("root", top);
    Transform* first = Make("first", root);
    Transform* grandchild = Make("grandchild", first);
    Transform* second = Make("second", root);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Creating the transforms and running the previous case may have left dirty flags, which
        // would hide a setter that marks nothing or marks too much.
        for (Transform* t : {top, root, first, grandchild, second})
            t->ClearDirty();
        c.call(*root);
        // Turning or scaling a parent also moves what is below it, so descendants get the position
        // bit on top: a rotation is 2 for the root and 3 below, and the animation case is 18 for
        // the root and 19 below.
        const int below = c.flags | kPositionChanged;
        EXPECT_EQ(TakeChanges(),
                  (std::vector<Change>{
                      {"root", c.flags}, {"first", below}, {"grandchild", below}, {"second", below}}));
        // Dirty is about stored values, so only the transform whose local values were set can be
        // marked; descendants just hear of it.
        EXPECT_EQ(root->IsDirty(), c.marksDirty);
        for (Transform* t : {top, first, grandchild, second})
            EXPECT_FALSE(t->IsDirty());
    }
}

TEST_F(TransformHierarchyTest, ObjectsThatDoNotListenHearNothingButLoseTheirCache)
{
    Transform* root = Make("root");
    // The last argument false leaves out the listener, so this game object does not support the
    // message, while its child does.
    Transform* quiet = Make("quiet", root, false);
    Transform* below = Make("below", quiet);
    EXPECT_EQ(quiet->GetGameObject()->GetSupportedMessageMask() & kSupportsTransformChanged, 0u);
    EXPECT_EQ(below->GetGameObject()->GetSupportedMessageMask() & kSupportsTransformChanged,
              kSupportsTransformChanged);
    // Reading the matrix here fills the cache. Without this read the check after the move could
    // pass even if the cache were never dropped.
    EXPECT_TRUE(Vector3Near(quiet->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 0, 0), 0));

    root->SetLocalPosition(Vector3f(0, 3, 0));
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"root", 1}, {"below", 1}}));
    EXPECT_TRUE(Vector3Near(quiet->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 3, 0), 0));
}

// A copy woken alone tells its subtree; in a hierarchy woken whole each
// copy tells only itself, so every listener hears once, with every change.
TEST_F(TransformHierarchyTest, AWakeTellsTheSubtreeUnlessTheWholeHierarchyWakes)
{
    Transform* root = Make("root");
    Transform* middle = Make("middle", root);
    Transform* leaf = Make("leaf", middle);
    root->SetLocalPosition(Vector3f(0, 2, 0));
    middle->SetLocalPosition(Vector3f(0, 3, 0));
    // 2 + 3 = 5, and the read also caches the leaf's matrix, which the last check of this test
    // needs to be stale.
    ASSERT_TRUE(Vector3Near(leaf->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 5, 0), 0));
    TakeChanges();

    constexpr int kCloned = 4, kWholeHierarchy = 8, kAll = kAllTransformChanges;
    // Only the root is woken, without the flag for a whole hierarchy, so this single call has to
    // reach all three.
    root->OnAfterLoad(kCloned);
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"root", kAll}, {"middle", kAll}, {"leaf", kAll}}));

    // The local values change underneath, as a copy's read does.
    root->SetWorldPositionAndRotationRawSilently(Vector3f(0, 4, 0), Quaternionf::identity);
    // Each of the three calls must account for one notification. If each told its subtree instead,
    // there would be 3 + 2 + 1 = 6.
    for (Transform* transform : {root, middle, leaf})
        transform->OnAfterLoad(kCloned | kWholeHierarchy);
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"root", kAll}, {"middle", kAll}, {"leaf", kAll}}));
    // The root now sits at 4 and the middle is still 3 above it. A matrix cached before the silent
    // change would still answer 5.
    EXPECT_TRUE(Vector3Near(leaf->GetLocalToWorldMatrix().GetPosition(), Vector3f(0, 7, 0), 0));
}

TEST_F(TransformHierarchyTest, AnInactiveGameObjectIsAskedAgainWhatItHandles)
{
    Transform* root = Make("root");
    Transform* child = Make("child", root);
    child->GetGameObject()->Deactivate(kDeactivateNormally);
    child->GetGameObject()->SupportedMessagesDidChange();
    // All bits set stands for a mask that has yet to be worked out. The notification below makes
    // the game object work it out, after which only the bit for transform changes is left.
    ASSERT_EQ(child->GetGameObject()->GetSupportedMessageMask(), ~0u);
    root->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"root", 1}, {"child", 1}}));
    EXPECT_EQ(child->GetGameObject()->GetSupportedMessageMask(), kSupportsTransformChanged);
}

// A transform keeps a copy of whether its game object listens; each step
// notifies once before its change, so that a stale copy would answer.
TEST_F(TransformHierarchyTest, WhoHearsFollowsEveryChangeOfComponentsAndMask)
{
    Transform* moved = Make("moved", nullptr, false);
    GameObject* quiet = moved->GetGameObject();
    // Creates a listener that belongs to no game object yet; the steps below attach it and, where
    // it is no longer wanted, destroy it.
    const auto newListener = [](const char* label)
    {
        auto* listener = static_cast<TransformListener*>(
            Object::CreateObjectByClassID(TransformListener::kClassID, 0, nullptr, kCreateObjectDefault));
        listener->label = label;
        return listener;
    };
    // This game object gets a listener but no transform of its own, so that the moved transform
    // can be attached to it later.
    GameObject* loud = static_cast<GameObject*>(
        Object::CreateObjectByClassID(GameObject::kClassID, 0, nullptr, kCreateObjectDefault));
    loud->ResetToDefaults();
    loud->Activate();
    loud->AddComponentInternal(newListener("loud"));
    TransformListener* listener = nullptr;

    struct Step
    {
        const char* change;
        std::function<void()> apply;
        // What is heard from the step itself and from the position change that follows it, in that
        // order.
        std::vector<Change> heard;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}, {}},
        {"a listener added",
         [&]
         {
             listener = newListener("moved");
             quiet->AddComponentInternal(listener);
         },
         {{"moved", 1}}},
        {"the listener removed", [&] { quiet->RemoveComponent(listener, kDeactivateNormally); }, {}},
        {"added again", [&] { quiet->AddComponentInternal(listener); }, {{"moved", 1}}},
        {"deactivated, the mask asked again",
         [&]
         {
             // While inactive the game object supports every message until it is asked, so the
             // transform must pass the next change on and the listener still hears it.
             quiet->Deactivate(kDeactivateNormally);
             quiet->SupportedMessagesDidChange();
         },
         {{"moved", 1}}},
        // Activation announces the whole pose.
        {"activated", [&] { quiet->Activate(); }, {{"moved", 11}, {"moved", 1}}},
        {"removed and destroyed",
         [&]
         {
             quiet->RemoveComponent(listener, kDeactivateNormally);
             // RemoveComponent only detaches: the same listener was added again two steps earlier.
             // Once detached for good it has to be destroyed by hand.
             DestroyObjectLocked(listener);
         },
         {}},
        {"moved to a listening game object",
         [&]
         {
             // The transform now has to follow the new game object, whose listener carries the
             // label "loud". Its old one has no listener left, which is why the last step hears
             // nothing.
             quiet->RemoveComponent(moved, kDeactivateNormally);
             loud->AddComponentInternal(moved);
         },
         {{"loud", 1}}},
        {"detached", [&] { loud->RemoveComponent(moved, kDeactivateNormally); }, {}},
        {"back where it was", [&] { quiet->AddComponentInternal(moved); }, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.change);
        // This change makes the transform take its copy of the listening state before the step;
        // what it sends is thrown away.
        moved->SetLocalPosition(Vector3f(1, 0, 0));
        TakeChanges();
        step.apply();
        moved->SetLocalPosition(Vector3f(2, 0, 0));
        EXPECT_EQ(TakeChanges(), step.heard);
    }
    // By now the transform is back on its first game object, so only the bare game object and its
    // listener go here.
    DestroyObjectLocked(loud);
}

TEST_F(TransformHierarchyTest, SetParentRefusesCycles)
{
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    Transform* d = Make("D", b);
    a->SetLocalPosition(Vector3f(1, 2, 3));
    TakeChanges();
    // D is two levels below A, so this would close a loop. A refusal has to come before anything
    // is touched: no notification, no change to either child list and no new local position, as
    // checked below.
    EXPECT_FALSE(a->SetParent(d, true));
    EXPECT_FALSE(a->SetParent(d, false));
    EXPECT_FALSE(a->SetParent(a, false));
    EXPECT_FALSE(b->SetParent(d, true));
    EXPECT_TRUE(TakeChanges().empty());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(Children(*a), std::vector<Transform*>{b});
    EXPECT_EQ(Children(*b), std::vector<Transform*>{d});
    EXPECT_EQ(Children(*d), std::vector<Transform*>{});
    EXPECT_EQ(a->GetLocalPosition(), Vector3f(1, 2, 3));
    // A leaf may go anywhere but below itself.
    EXPECT_FALSE(d->SetParent(d, false));
    EXPECT_TRUE(d->SetParent(a, false));
}

TEST_F(TransformHierarchyTest, KeepingTheWorldPoseSendsThreeNotificationsInOrder)
{
    Transform* parent = Make("parent");
    parent->SetLocalTRS(Vector3f(5, 0, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    Transform* moved = Make("moved");
    Make("kid", moved);
    moved->SetLocalPosition(Vector3f(1, 2, 3));
    TakeChanges();
    parent->ClearDirty();
    moved->ClearDirty();

    ASSERT_TRUE(moved->SetParent(parent, true));
    // Rotation, position and scale are restored one after the other, and each step tells the whole
    // subtree before the next begins. The kid hears 3 for the rotation because turning its parent
    // also moves it, and then 1 and 11 like the parent.
    EXPECT_EQ(TakeChanges(),
              (std::vector<Change>{
                  {"moved", 2}, {"kid", 3}, {"moved", 1}, {"kid", 1}, {"moved", 11}, {"kid", 11}}));
    EXPECT_TRUE(Vector3Near(moved->GetWorldPosition(), Vector3f(1, 2, 3), 1e-5f));
    // The new parent scales by 2, so the local scale has to become 1 / 2 = 0.5 for the world scale
    // to stay 1.
    EXPECT_TRUE(Vector3Near(moved->GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f), 1e-6f));
    EXPECT_TRUE(parent->IsDirty());
    EXPECT_TRUE(moved->IsDirty());

    // Without keeping the world pose the local values stay and one notification goes out.
    Transform* other = Make("other");
    other->SetLocalPosition(Vector3f(0, 10, 0));
    TakeChanges();
    ASSERT_TRUE(moved->SetParent(other, false));
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"moved", 11}, {"kid", 11}}));
    EXPECT_TRUE(Vector3Near(moved->GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f), 1e-6f));
    // The new parent is neither turned nor scaled, so the world position is just the local one
    // plus the parent's offset of 10.
    EXPECT_TRUE(
        Vector3Near(moved->GetWorldPosition(), moved->GetLocalPosition() + Vector3f(0, 10, 0), 1e-5f));
    EXPECT_TRUE(Children(*parent).empty());
}

TEST_F(TransformHierarchyTest, ReparentingToTheSameParentMovesToTheEnd)
{
    Transform* parent = Make("parent");
    parent->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    Transform* x = Make("X", parent);
    Transform* y = Make("Y", parent);
    x->SetLocalPosition(Vector3f(1, 2, 3));
    const Vector3f world = x->GetWorldPosition();
    TakeChanges();
    ASSERT_TRUE(x->SetParent(parent, true));
    // The child is taken out and appended again, so X goes from the front to the back although its
    // parent does not change.
    EXPECT_EQ(Children(*parent), (std::vector<Transform*>{y, x}));
    EXPECT_TRUE(Vector3Near(x->GetWorldPosition(), world, 1e-5f));
    // The same three steps as for any move that keeps the world pose; X has no children, so there
    // is one entry for each.
    EXPECT_EQ(TakeChanges().size(), 3u);

    // A root detached from nothing keeps every list and still notifies.
    ASSERT_TRUE(parent->SetParent(nullptr, true));
    EXPECT_EQ(Children(*parent), (std::vector<Transform*>{y, x}));
    // Three notifications, each heard by the parent and both children: 3 * 3 = 9.
    EXPECT_EQ(TakeChanges().size(), 9u);
}

TEST_F(TransformHierarchyTest, ChildrenKeepTheOrderOfAttachment)
{
    Transform* p = Make("P");
    Transform* x = Make("X", p);
    Transform* y = Make("Y", p);
    Transform* z = Make("Z", p);
    EXPECT_EQ(Children(*p), (std::vector<Transform*>{x, y, z}));
    ASSERT_TRUE(y->SetParent(nullptr, true));
    EXPECT_EQ(Children(*p), (std::vector<Transform*>{x, z}));
    ASSERT_TRUE(y->SetParent(p, true));
    EXPECT_EQ(Children(*p), (std::vector<Transform*>{x, z, y}));
    EXPECT_EQ(p->FindChild(z), 1);
    // A transform that is not a child, and null as well, gives the number of children, here 3,
    // like an end position.
    EXPECT_EQ(p->FindChild(p), 3);
    EXPECT_EQ(p->FindChild(nullptr), 3);
}

TEST_F(TransformHierarchyTest, LowLevelLinkOperations)
{
    Transform* p = Make("P");
    Transform* x = Make("X", p);
    Transform* y = Make("Y", p);
    // Edits only the parent's list; the child's own parent link stays, as the next checks show.
    // Callers have to update the other side themselves.
    p->RemoveChild(x);
    EXPECT_EQ(Children(*p), std::vector<Transform*>{y});
    EXPECT_EQ(x->GetParent(), p);
    // Removing a child that is no longer listed does nothing.
    p->RemoveChild(x);
    EXPECT_EQ(Children(*p), std::vector<Transform*>{y});

    // The opposite half of the link: the listed children forget their parent, but the list itself
    // stays as it is.
    p->ClearChildrenParentLinks();
    EXPECT_EQ(y->GetParent(), nullptr);
    EXPECT_EQ(Children(*p), std::vector<Transform*>{y});
    // Not listed any more, so left alone.
    EXPECT_EQ(x->GetParent(), p);

    p->ClearDirty();
    // Not in the list: nothing is erased, but the parent is marked.
    x->RemoveFromParent();
    EXPECT_EQ(Children(*p), std::vector<Transform*>{y});
    EXPECT_TRUE(p->IsDirty());
    // The two sides disagree at this point: Y is listed without a parent link, and X has a parent
    // link without being listed. Both are put right before the hierarchy is used or destroyed.
    p->RemoveChild(y);
    ASSERT_TRUE(x->SetParent(nullptr, false));

    Transform* q = Make("Q");
    Transform* m = Make("M", q);
    Transform* n = Make("N", q);
    Transform* o = Make("O", q);
    // Taken from the middle first and then from the end, to cover both positions in the list.
    n->RemoveFromParent();
    EXPECT_EQ(Children(*q), (std::vector<Transform*>{m, o}));
    o->RemoveFromParent();
    EXPECT_EQ(Children(*q), std::vector<Transform*>{m});
    for (Transform* t : {n, o})
        ASSERT_TRUE(t->SetParent(nullptr, false));
}

TEST_F(TransformHierarchyTest, AncestryQueries)
{
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    Transform* d = Make("D", b);
    Transform* other = Make("other");
    // A transform counts as a child of itself, which is also what makes SetParent to itself a
    // cycle.
    EXPECT_TRUE(a->IsChildOf(a));
    EXPECT_TRUE(d->IsChildOf(a));
    EXPECT_FALSE(a->IsChildOf(d));
    EXPECT_FALSE(d->IsChildOf(other));
    EXPECT_FALSE(d->IsChildOf(nullptr));
    EXPECT_EQ(a->GetDepth(), 0);
    EXPECT_EQ(d->GetDepth(), 2);
    EXPECT_EQ(&a->GetRoot(), a);
    EXPECT_EQ(&d->GetRoot(), a);
    EXPECT_EQ(d->GetRelativePath(a), "B/D");
    EXPECT_EQ(d->GetRelativePath(b), "D");
    EXPECT_EQ(d->GetRelativePath(d), "");
    // When the given transform is not an ancestor, or is null, the path starts at the root and
    // includes the root's name.
    EXPECT_EQ(d->GetRelativePath(other), "A/B/D");
    EXPECT_EQ(d->GetRelativePath(nullptr), "A/B/D");
}

TEST_F(TransformHierarchyTest, SendMessageToHierarchyGoesParentFirstInChildOrder)
{
    Transform* root = Make("root");
    Transform* first = Make("first", root);
    Make("grandchild", first);
    Make("quiet", root, false);
    Make("second", root);
    root->SendMessageToHierarchy(kTransformChanged, MessageData(5));
    // The quiet object has no listener and does not appear, but the walk goes on past it to the
    // second child.
    EXPECT_EQ(TakeChanges(),
              (std::vector<Change>{{"root", 5}, {"first", 5}, {"grandchild", 5}, {"second", 5}}));
}

// Handlers that take transforms out of the walk or destroy them, the way a
// script does: the walk goes on over live transforms, and every transform
// still in the subtree hears once.
TEST_F(TransformHierarchyTest, ANotificationReachesEveryTransformThatStaysWhateverTheHandlersDestroy)
{
    // Returns null for a transform created without a listener, so it is used only on those that
    // have one.
    const auto listenerOf = [](Transform* transform)
    { return transform->GetGameObject()->QueryComponent<TransformListener>(); };
    const auto destroy = [](Transform* transform)
    { DestroyLikeAScript(transform->GetGameObject()->GetInstanceID()); };

    // A grandchild leaves its parent, then destroys it while the walk holds it.
    {
        Transform* root = Make("root");
        Transform* parent = Make("parent", root);
        Transform* leaving = Make("leaving", parent);
        Make("sibling", root);
        // Taken up front, because the pointer is dangling once the handler has destroyed the
        // parent.
        const int parentID = parent->GetGameObject()->GetInstanceID();
        bool left = false;
        listenerOf(leaving)->onChange = [leaving, parent, &destroy, &left]
        {
            // SetParent notifies the leaving transform again and so enters this handler a second
            // time, before the parent is destroyed. std::exchange sets the flag and returns its
            // old value, so only the first entry does the work.
            if (std::exchange(left, true))
                return;
            leaving->SetParent(nullptr, false);
            destroy(parent);
        };
        root->SetLocalPosition(Vector3f(1, 0, 0));
        // The handler refers to locals of this block, so it must be gone before the leaving
        // transform is notified or destroyed later.
        listenerOf(leaving)->onChange = nullptr;
        EXPECT_EQ(Object::LookupInstanceIDNoLock(parentID), nullptr);
        const std::vector<Change> heard = TakeChanges();
        // The sibling comes after the destroyed branch, so it hears only if the walk found its way
        // on, and exactly once if it did not start over.
        EXPECT_EQ(std::count(heard.begin(), heard.end(), Change{"sibling", 1}), 1);
        EXPECT_EQ(Children(*root).size(), 1u);
        Destroy(leaving);
    }
    // A child destroys the one before it, so the walk has reached more
    // transforms than are left.
    {
        Transform* root = Make("root");
        Transform* first = Make("first", root);
        Transform* before = Make("before", first);
        Transform* destroyer = Make("destroyer", first);
        Make("last", root);
        // The transform before this one has already heard when the handler runs, so its entry is
        // still expected in the list below.
        listenerOf(destroyer)->onChange = [before, &destroy] { destroy(before); };
        root->SetLocalPosition(Vector3f(2, 0, 0));
        // The captured transform is dead now, and another run of the handler would use it again.
        listenerOf(destroyer)->onChange = nullptr;
        EXPECT_EQ(
            TakeChanges(),
            (std::vector<Change>{{"root", 1}, {"first", 1}, {"before", 1}, {"destroyer", 1}, {"last", 1}}));
        EXPECT_EQ(Children(*first), (std::vector<Transform*>{destroyer}));
    }
}

TEST_F(TransformHierarchyTest, FindChildByPath)
{
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    Transform* d = Make("D", b);
    Transform* emptyBelowB = Make("", b);
    Transform* emptyBelowA = Make("", a);
    Transform* dots = Make("..x", a);
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    // Segments match whole names and respect case, so neither "b" nor "BB" finds B. An empty
    // segment is a name too: "" and the end of "B/" look for a child with an empty name. Only
    // exactly ".." goes up, so "..x" is an ordinary name, and going above a root finds nothing.
    const Case cases[] = {
        {a, "B/D", d},
        {a, "B", b},
        {b, "..", a},
        {b, "../B", b},
        {d, "../../B/D", d},
        {a, "B/D/..", b},
        {a, "..", nullptr},
        {a, "../B", nullptr},
        {a, "", emptyBelowA},
        {d, "", nullptr},
        {a, "B/", emptyBelowB},
        {a, "..x", dots},
        {a, "Q", nullptr},
        {a, "B/Q", nullptr},
        {a, "b", nullptr},
        {a, "BB", nullptr},
        // A leading "/" searches the active game objects from the roots.
        {d, "/A/B", b},
        {d, "/B", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from->GetName() << " \"" << c.path << "\"");
        EXPECT_EQ(c.from->FindChildByPath(c.path), c.expected);
    }
}

TEST_F(TransformHierarchyTest, OnlyTheFirstChildOfANameIsSearched)
{
    Transform* a = Make("A");
    Make("B", a);
    Transform* second = Make("B", a);
    Make("D", second);
    // The search settles on the first B, which has no children, and does not go back to try the
    // second one.
    EXPECT_EQ(a->FindChildByPath("B/D"), nullptr);
}

TEST_F(TransformHierarchyTest, FindChildByPathServesAtMost2000NestedCalls)
{
    Transform* root = Make("root", nullptr, false);
    // The chain hangs 2000 transforms below the root, so the one added next sits at depth 2001.
    // Both failing lookups name a transform that exists, which shows that the limit stops them.
    Transform* last = MakeChain(root, 2000, "n", false);
    Transform* beyond = Make("n", last, false);
    EXPECT_EQ(root->FindChildByPath(Repeat("n", 2000, "/")), last);
    EXPECT_EQ(root->FindChildByPath(Repeat("n", 2001, "/")), nullptr);
    EXPECT_EQ(last->FindChildByPath("n"), beyond);
    // Going up counts as well.
    EXPECT_EQ(beyond->FindChildByPath(Repeat("..", 2000, "/")), root->GetChild(0));
    EXPECT_EQ(beyond->FindChildByPath(Repeat("..", 2001, "/")), nullptr);
}

TEST_F(TransformHierarchyTest, FindActiveTransformByPath)
{
    Transform* a = Make("A");
    Transform* b = Make("B", a);
    Transform* d = Make("D", b);
    // A slash inside a name makes the path ambiguous, so names must be compared as a whole against
    // the path, not segment by segment.
    Transform* slashed = Make("x/y");
    Transform* z = Make("z", slashed);
    EXPECT_EQ(FindActiveTransformByPath("/A/B"), b);
    EXPECT_EQ(FindActiveTransformByPath("A/B/D"), d);
    EXPECT_EQ(FindActiveTransformByPath("A"), a);
    // Without the leading "/" a game object below a root matches too.
    EXPECT_EQ(FindActiveTransformByPath("B"), b);
    EXPECT_EQ(FindActiveTransformByPath("B/D"), d);
    EXPECT_EQ(FindActiveTransformByPath("/B"), nullptr);
    EXPECT_EQ(FindActiveTransformByPath("x/y/z"), z);
    EXPECT_EQ(FindActiveTransformByPath("/x/y"), slashed);
    // A longer name that only begins with a game object's name does not match it.
    EXPECT_EQ(FindActiveTransformByPath("AB"), nullptr);
    EXPECT_EQ(FindActiveTransformByPath(""), nullptr);
    EXPECT_EQ(FindActiveTransformByPath("/"), nullptr);

    // A root only while it is one.
    Transform* holder = Make("holder");
    ASSERT_TRUE(a->SetParent(holder, true));
    EXPECT_EQ(FindActiveTransformByPath("/A/B"), nullptr);
    EXPECT_EQ(FindActiveTransformByPath("A/B"), b);

    // A path that ends at an inactive game object finds nothing.
    d->GetGameObject()->Deactivate(kDeactivateNormally);
    EXPECT_EQ(FindActiveTransformByPath("A/B/D"), nullptr);
    // The lookup through a parent does not ask whether the game object is active.
    EXPECT_EQ(b->FindChildByPath("D"), d);
}

TEST_F(TransformHierarchyTest, NestedAbsolutePathsAreSearchedOncePerSearch)
{
    // Every root named A matches each segment: tried in every combination
    // this would take 30^12 steps.
    for (int i = 0; i < 30; ++i)
        Make("A", nullptr, false);
    // After a name and its slash, the rest of the path begins with another "/", which starts a new
    // search from the roots. Twelve such levels, each with 30 matching roots, are finished with
    // one search per level if a failed rest is not tried again.
    const std::string path = Repeat("A", 12, "//") + "//X";
    EXPECT_EQ(FindActiveTransformByPath(path), nullptr);
    Transform* x = Make("X", nullptr, false);
    EXPECT_EQ(FindActiveTransformByPath(path), x);
}

TEST_F(TransformHierarchyTest, DestroyingAParentDestroysItsSubtreeLastChildFirst)
{
    Transform* a = Make("A");
    for (const char* name : {"X", "Y", "Z"})
        Make((std::string(name) + "c").c_str(), Make(name, a));
    const int before = LiveTransforms();
    Destroy(a);
    // Each parent reports before its own child, while siblings go from last to first. The count
    // was taken with all seven transforms alive: A, its three children and one below each.
    EXPECT_EQ(TakeDestroyed(), (std::vector<std::string>{"A", "Z", "Zc", "Y", "Yc", "X", "Xc"}));
    EXPECT_EQ(LiveTransforms(), before - 7);
}

TEST_F(TransformHierarchyTest, DestroyingAChildLeavesTheOthersInOrder)
{
    Transform* p = Make("P");
    Transform* x = Make("X", p);
    Transform* y = Make("Y", p);
    Make("Yc", y);
    Transform* z = Make("Z", p);
    Destroy(y);
    EXPECT_EQ(TakeDestroyed(), (std::vector<std::string>{"Y", "Yc"}));
    EXPECT_EQ(Children(*p), (std::vector<Transform*>{x, z}));
}

TEST_F(TransformHierarchyTest, ATransformWithoutGameObjectGoesWithItsParent)
{
    Transform* p = Make("P");
    // No game object owns this transform, so nothing but the destruction of its parent can take it
    // along.
    Transform* loose = static_cast<Transform*>(
        Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectDefault));
    loose->ResetToDefaults();
    ASSERT_TRUE(loose->SetParent(p, false));
    const int looseID = loose->GetInstanceID();
    Destroy(p);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(looseID), nullptr);
}

TEST_F(TransformHierarchyTest, AHundredThousandDeepHierarchy)
{
    // At this depth a walk that used one stack frame per level could exhaust the stack, so each
    // operation below is run once over the full chain.
    constexpr int kDepth = 100000;
    const int before = LiveTransforms();
    Transform* root = Make("root");
    Transform* last = MakeChain(root, kDepth - 1, "n", false);
    Transform* leaf = Make("leaf", last);
    const int leafID = leaf->GetInstanceID();
    const int middleID = root->FindChildByPath(Repeat("n", 1000, "/"))->GetInstanceID();

    // The root is at depth 0, followed by 99999 transforms in the chain, which puts the leaf at
    // 100000.
    EXPECT_EQ(leaf->GetDepth(), kDepth);
    EXPECT_EQ(&leaf->GetRoot(), root);
    EXPECT_TRUE(leaf->IsChildOf(root));
    EXPECT_FALSE(root->SetParent(leaf, true));
    // Each of the 99999 chain links adds "n/", two characters, and "leaf" adds four.
    EXPECT_EQ(leaf->GetRelativePath(root).size(), 2u * (kDepth - 1) + 4);

    root->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    // The chain was made without listeners, so only the two ends report although the walk passes
    // through everything between them.
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"root", 11}, {"leaf", 11}}));
    // All local positions below the root are zero, so the leaf lies where the root is, and
    // rotation and scale do not shift it.
    EXPECT_TRUE(Vector3Near(leaf->GetWorldPosition(), Vector3f(1, 2, 3), 1e-5f));
    EXPECT_TRUE(Vector3Near(leaf->GetLocalToWorldMatrix().GetPosition(), Vector3f(1, 2, 3), 1e-5f));
    EXPECT_TRUE(Vector3Near(leaf->InverseTransformPoint(Vector3f(1, 2, 3)), Vector3f(0, 0, 0), 1e-5f));
    EXPECT_TRUE(Vector3Near(leaf->GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(1, 2, 3)),
                            Vector3f(0, 0, 0), 1e-5f));
    EXPECT_TRUE(Vector3Near(leaf->GetWorldScaleLossy(), Vector3f(2, 2, 2), 1e-5f));
    Matrix4x4f matrix;
    float uniformScale = 0;
    leaf->CalculateLocalToWorldAndScale(matrix, uniformScale);
    EXPECT_FLOAT_EQ(uniformScale, 2.0f);

    root->SendMessageToHierarchy(kTransformChanged, MessageData(7));
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"root", 7}, {"leaf", 7}}));
    root->InvalidateCachedMatrices();
    Transform* holder = Make("holder");
    ASSERT_TRUE(root->SetParent(holder, true));
    // Keeping the world pose sends three notifications, heard by the root and the leaf: 3 * 2 = 6.
    // The new parent hears none.
    EXPECT_EQ(TakeChanges().size(), 6u);
    // The transform exists, but the path has 100000 segments, far beyond the 2000 that are
    // followed.
    EXPECT_EQ(root->FindChildByPath(Repeat("n", kDepth - 1, "/") + "/leaf"), nullptr);

    Destroy(holder);
    // The first count was taken before the root was made, so the holder, the root and the whole
    // chain must be gone.
    EXPECT_EQ(LiveTransforms(), before);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(leafID), nullptr);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(middleID), nullptr);
    EXPECT_EQ(TakeDestroyed(), (std::vector<std::string>{"holder", "root", "leaf"}));
}

TEST_F(TransformHierarchyTest, TenThousandChildren)
{
    constexpr int kWidth = 10000;
    Transform* root = Make("root");
    std::vector<std::string> expected = {"root"};
    for (int i = 0; i < kWidth; ++i)
        Make(std::to_string(i).c_str(), root);
    // Destruction starts with the last child, so the expected names run from 9999 down to 0 after
    // the root.
    for (int i = kWidth; i-- > 0;)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(root->GetChildCount(), kWidth);
    EXPECT_EQ(root->FindChildByPath("9999"), root->GetChild(kWidth - 1));

    root->SetLocalPosition(Vector3f(0, 1, 0));
    const std::vector<Change> changes = TakeChanges();
    ASSERT_EQ(changes.size(), kWidth + 1u);
    // Notifications go the other way from destruction, in child order, so the last child hears
    // last.
    EXPECT_EQ(changes.back(), (Change{"9999", 1}));
    EXPECT_TRUE(Vector3Near(root->GetChild(5000)->GetWorldPosition(), Vector3f(0, 1, 0), 0));

    Destroy(root);
    EXPECT_EQ(TakeDestroyed(), expected);
}

TEST_F(TransformHierarchyTest, DestroyingAGameObjectWhoseListNamesAComponentOfItsSubtreeDestroysItOnce)
{
    // A list that was never repaired: the root's game object lists the
    // leaf's listener before its own components, so destroying the root's
    // transform (with the leaf) frees that listener before its entry is met.
    Transform* root = Make("Root");
    Transform* leaf = Make("Leaf", Make("Middle", root));
    auto* leafListener = leaf->GetGameObject()->QueryComponent<TransformListener>();
    ASSERT_NE(leafListener, nullptr);
    GameObject::ComponentContainer& components = root->GetGameObject()->GetComponentContainerInternal();
    components.insert(components.begin(), {TransformListener::kClassID, leafListener});
    TakeDestroyed();

    DestroyObjectLocked(root->GetGameObject());
    std::vector<std::string> destroyed = TakeDestroyed();
    // The order is not what matters here. Three names in all mean that the listener listed twice
    // was destroyed once; a second destruction would add another "Leaf" or touch freed memory.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Leaf", "Middle", "Root"}));
}
