// When a behaviour is in its update managers: enabling, disabling,
// activating and deactivating its game object, and leaving it.
#include "GameCodeTestSupport.h"

using namespace gamecodetest;

namespace
{
using Log = std::vector<std::string>;

// Follows a behaviour's membership from three sides: the flag from IsAddedToManager(), the list
// nodes through IsInAnyList(), and the counts of joins and leaves in addCalls and removeCalls. A
// pass by hand then shows who is really called. A behaviour takes part only while it is enabled
// and its game object is active, so the tests change one of the two and watch the other.
class BehaviourTest : public SceneTest
{
};
} // namespace

TEST_F(BehaviourTest, RegisteredAbstractUnderComponent)
{
    const ClassRecord* record = Object::FindClassRecord(Behaviour::kClassID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, "Behaviour");
    EXPECT_TRUE(record->isAbstract);
    EXPECT_EQ(record->factory, nullptr);
    EXPECT_EQ(Object::GetBaseClassID(Behaviour::kClassID), Component::kClassID);
}

TEST_F(BehaviourTest, EnablingAnEnabledBehaviourDoesNothing)
{
    TestBehaviour* a = MakeBehaviour("a");
    EXPECT_TRUE(a->GetEnabled());
    EXPECT_TRUE(a->IsAddedToManager());
    // Clears any mark left from making the behaviour, so the check below sees only what
    // SetEnabled() does.
    a->ClearDirty();
    a->SetEnabled(true);
    EXPECT_FALSE(a->IsDirty());
    // The one join is from being made.
    EXPECT_EQ(a->addCalls, 1);
    EXPECT_EQ(a->removeCalls, 0);
}

TEST_F(BehaviourTest, DisabledAndEnabledAgainRunsFromTheNextPassAtTheEndOfItsQueue)
{
    TestBehaviour* a = MakeBehaviour("a");
    MakeBehaviour("b");
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "b.Update"}));

    a->ClearDirty();
    a->SetEnabled(false);
    EXPECT_TRUE(a->IsDirty());
    EXPECT_FALSE(a->IsAddedToManager());
    EXPECT_FALSE(a->IsInAnyList());
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"b.Update"}));

    a->SetEnabled(true);
    // One join when it was made and one now, with a single leave between them.
    EXPECT_EQ(a->addCalls, 2);
    EXPECT_EQ(a->removeCalls, 1);
    behaviours->Update();
    // The order has turned round: a was first, but rejoined behind b.
    EXPECT_EQ(TakeLog(), (Log{"b.Update", "a.Update"}));
}

TEST_F(BehaviourTest, EnabledOnAnInactiveGameObjectJoinsWhenItIsActivated)
{
    GameObject* inactive = MakeGameObject(false);
    TestBehaviour* a = MakeBehaviour("a", 0, kJoinsBehaviourManager, inactive);
    // Without this the later SetEnabled(true) would change nothing and would not mark the
    // behaviour dirty.
    a->SetEnabled(false);
    a->ClearDirty();
    a->SetEnabled(true);
    EXPECT_TRUE(a->GetEnabled());
    EXPECT_TRUE(a->IsDirty());
    EXPECT_FALSE(a->IsAddedToManager());
    behaviours->Update();
    EXPECT_TRUE(TakeLog().empty());

    inactive->Activate();
    EXPECT_TRUE(a->IsAddedToManager());
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update"}));
}

TEST_F(BehaviourTest, DeactivationKeepsEnabledAndReactivationRejoinsOnceAtTheEnd)
{
    MakeBehaviour("a");
    GameObject* gameObject = MakeGameObject();
    TestBehaviour* b = MakeBehaviour("b", 0, kJoinsBehaviourManager | kJoinsLateBehaviourManager, gameObject);
    MakeBehaviour("c");

    gameObject->Deactivate(kDeactivateNormally);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_FALSE(b->IsInAnyList());
    // A second deactivation of the behaviour has nothing to leave.
    b->Deactivate(kDeactivateNormally);
    // Still one, from the game object's deactivation; the direct call found the behaviour out
    // already.
    EXPECT_EQ(b->removeCalls, 1);

    gameObject->Activate();
    EXPECT_EQ(b->addCalls, 2);
    behaviours->Update();
    lateBehaviours->Update();
    // b was made before c but rejoined after it, so it now runs last in the update pass.
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "c.Update", "b.Update", "b.LateUpdate"}));
}

TEST_F(BehaviourTest, WithoutAnActiveGameObjectABehaviourStaysOut)
{
    // Never attached.
    TestBehaviour* detached = NewObject<TestBehaviour>();
    detached->OnAfterLoad(0);
    // The toggle makes the enabling a real change, so that only the missing game object can keep
    // the behaviour out.
    detached->SetEnabled(false);
    detached->SetEnabled(true);
    EXPECT_FALSE(detached->IsAddedToManager());
    EXPECT_EQ(detached->addCalls, 0);
    // No game object owns it, so the test destroys it itself.
    DestroyObjectLocked(detached);

    // Taken off its game object.
    GameObject* gameObject = MakeGameObject();
    TestBehaviour* removed = MakeBehaviour("removed", 0, kJoinsBehaviourManager, gameObject);
    gameObject->RemoveComponent(removed, kDeactivateNormally);
    EXPECT_FALSE(removed->IsAddedToManager());
    removed->SetEnabled(false);
    removed->SetEnabled(true);
    EXPECT_FALSE(removed->IsAddedToManager());
    behaviours->Update();
    EXPECT_TRUE(TakeLog().empty());
    // Once removed from its game object it is no longer destroyed along with it.
    DestroyObjectLocked(removed);
}

TEST_F(BehaviourTest, DestroyingTheGameObjectTakesItsBehavioursOut)
{
    GameObject* gameObject = MakeGameObject();
    MakeBehaviour("a", 0, kJoinsBehaviourManager | kJoinsFixedBehaviourManager, gameObject);
    MakeBehaviour("b", 0, kJoinsBehaviourManager, gameObject);
    MakeBehaviour("c");
    DestroyGameObject(gameObject);
    behaviours->Update();
    // a was in two managers; this pass shows that it left the second one too.
    fixedBehaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"c.Update"}));
}
