// Adding a joint by class ID, which first adds the rigid body and transform
// it requires after checking each class, against creating the same three
// components and attaching them directly. Both make and destroy one game
// object per iteration.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

// Named, not anonymous: the class macros define callbacks these classes
// attach without.
namespace gameobjectutilitybench
{
// Rigidbody, Joint and HingeJoint add nothing to their bases but a constructor, so the timings
// hold the cost of making and attaching components and no work by the components themselves.
class Rigidbody : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Rigidbody, Component, 54)
    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class Joint : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Joint, Component, 57)
    Joint(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class HingeJoint : public Joint
{
    MIVRA_DECLARE_OBJECT_CLASS(HingeJoint, Joint, 59)
    HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode) {}
};

// Joint is registered as abstract and is there as the base of HingeJoint. The loops below create
// only the two concrete classes by ID.
MIVRA_IMPLEMENT_OBJECT_CLASS(Rigidbody, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Joint, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(HingeJoint, kConcreteClass)
} // namespace gameobjectutilitybench

namespace
{
using gameobjectutilitybench::HingeJoint;
using gameobjectutilitybench::Joint;
using gameobjectutilitybench::Rigidbody;

// Passed for both of Rigidbody's callback arguments in StartUp, so calling either one does no
// work.
void NoCallback() {}

void StartUp()
{
    // Every class is attached before RegisterAllClasses runs, and Joint comes before HingeJoint,
    // which derives from it. A class added to this benchmark belongs above that call too.
    StartObjectModelWith(
        []
        {
            AttachBaseClassesClasses();
            AttachClass<Transform>();
            AttachClass<Rigidbody>(&NoCallback, &NoCallback);
            AttachClass<Joint>();
            AttachClass<HingeJoint>();
            RegisterAllClasses();
        });
}

// Both benchmarks start each iteration here, so the cost of the empty game object is the same in
// both and cancels out when they are compared.
GameObject* NewActiveGameObject()
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateObjectByClassID(GameObject::kClassID, 0, nullptr, kCreateObjectDefault));
    gameObject->ResetToDefaults();
    gameObject->Activate();
    return gameObject;
}

void AttachDirectly(benchmark::State& state)
{
    StartUp();
    for (auto _ : state)
    {
        GameObject* gameObject = NewActiveGameObject();
        // The hinge joint comes last, after the transform and the rigid body it requires, because
        // nothing on this path adds a missing requirement.
        for (int classID : {Transform::kClassID, Rigidbody::kClassID, HingeJoint::kClassID})
        {
            Component* component = static_cast<Component*>(
                Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault));
            component->ResetToDefaults();
            gameObject->AddComponentInternal(component);
        }
        benchmark::DoNotOptimize(gameObject->GetComponentCount());
        // Destruction is timed in both benchmarks, and it keeps game objects from piling up over
        // the iterations.
        DestroyObjectLocked(gameObject);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}

void AddComponentWithRequirements(benchmark::State& state)
{
    StartUp();
    for (auto _ : state)
    {
        GameObject* gameObject = NewActiveGameObject();
        // Only the hinge joint is asked for. The call itself finds and adds the rigid body and the
        // transform.
        benchmark::DoNotOptimize(
            AddComponentToGameObject(*gameObject, HingeJoint::kClassID, nullptr, nullptr));
        DestroyObjectLocked(gameObject);
    }
    // One call counts as three items because three components end up on the object, which keeps
    // the rate comparable with AttachDirectly.
    state.SetItemsProcessed(state.iterations() * 3);
}
} // namespace

BENCHMARK(AttachDirectly);
BENCHMARK(AddComponentWithRequirements);
