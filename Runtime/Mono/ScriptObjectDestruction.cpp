/*
 * Destroys objects that scripts name by instance ID, either through the delayed calls or at once.
 * Both ways switch behaviours off or detach components first, and that runs OnDisable, in which a
 * script may destroy more objects. The code therefore collects instance IDs before it calls out
 * and looks objects up again afterwards, instead of holding pointers across the call. Components
 * go through DestroyComponentFromScript on both ways, so that one another component requires is
 * kept and reported.
 */
#include "Runtime/Mono/ScriptObjectDestruction.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>
#include <vector>

namespace
{
constexpr int kDestroyCallModes = kDelayedCallFixedStep | kDelayedCallFrame;

// An object that is not in memory is loaded by its ID, so a request to destroy can first bring the
// object in. 0 stands for no object and is answered without a lookup.
Object* FindObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::LookupInstanceIDNoLock(instanceID);
    return object != nullptr ? object : LoadObjectFromPersistentManager(instanceID);
}

// The cast is unchecked: DestroyObjectFromScript queues this call only for objects whose class
// derives from Component.
void DestroyComponentCall(Object* object, void*)
{
    DestroyComponentFromScript(*static_cast<Component*>(object));
}

// Scripts that run on the way (OnDisable) may change the list, so callers
// walk these IDs and look each one up again.
std::vector<int> ComponentIDsOfClass(GameObject& gameObject, int classID)
{
    std::vector<int> instanceIDs;
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        // The class ID comes from the list itself, so components of other classes are skipped
        // without being fetched.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(index), classID))
            continue;
        if (const Component* component = gameObject.GetComponentAtIndex(index))
            instanceIDs.push_back(component->GetInstanceID());
    }
    return instanceIDs;
}

// The game object, then those of its transform's direct children.
std::vector<int> GameObjectAndChildrenIDs(GameObject& gameObject)
{
    // For a game object A with child B, which has a child C, the list is A, B; C is not in it.
    // Without a transform the loop does not run and the list holds A alone.
    std::vector<int> instanceIDs{gameObject.GetInstanceID()};
    const Transform* transform = gameObject.QueryComponent<Transform>();
    for (int index = 0; transform != nullptr && index < transform->GetChildCount(); ++index)
    {
        const Transform* child = transform->GetChild(index);
        if (const GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr)
            instanceIDs.push_back(childObject->GetInstanceID());
    }
    return instanceIDs;
}

// Destroying it now would pull it out from under the destruction that is
// already running.
bool IsAlreadyBeingDestroyed(Object& object)
{
    if (const GameObject* gameObject = CastWithClassTest<GameObject>(&object))
        return gameObject->IsBeingDestroyed();
    const Component* component = CastWithClassTest<Component>(&object);
    // Neither a game object nor a component: such an object has no owner whose destruction could
    // be under way.
    if (component == nullptr)
        return false;
    const MonoBehaviour* behaviour = CastWithClassTest<MonoBehaviour>(&object);
    // A behaviour can be busy while its game object is not, for instance when only the component
    // is being removed and its OnDisable calls DestroyImmediate on it.
    if (behaviour != nullptr && (behaviour->IsBeingDestroyed() || behaviour->IsRunningDisableCallbacks()))
        return true;
    const GameObject* owner = component->GetGameObject();
    return owner != nullptr && owner->IsBeingDestroyed();
}
} // namespace

void DisableBehavioursDestroyedWith(Object& object)
{
    // The collected pointers are read only in the first loop, where no script code runs. The
    // second loop works from the IDs and passes over those that no longer lead to a loaded
    // behaviour.
    std::vector<int> instanceIDs;
    for (const Object* along : CollectDestroyedWith(object))
    {
        if (Object::IsDerivedFromClassID(along->GetClassID(), Behaviour::kClassID))
            instanceIDs.push_back(along->GetInstanceID());
    }
    // Their OnDisable may destroy others of them.
    for (const int behaviourID : instanceIDs)
    {
        if (Behaviour* behaviour = FindLoadedObject<Behaviour>(behaviourID))
            behaviour->SetEnabled(false);
    }
}

void DisableBehavioursOfGameObject(GameObject& gameObject)
{
    // The list is built once, before the first behaviour is switched off, so components that an
    // OnDisable adds are not visited.
    for (const int instanceID : ComponentIDsOfClass(gameObject, Behaviour::kClassID))
    {
        if (Behaviour* behaviour = FindLoadedObject<Behaviour>(instanceID))
            behaviour->SetEnabled(false);
    }
}

void DestroyObjectFromScript(int instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString(
            "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if "
            "you really want to destroy something in edit mode. Since this will destroy objects "
            "permanently.");
        return;
    }
    Object* object = FindObject(instanceID);
    if (object == nullptr)
        return;
    // False for NaN: such a delay switches nothing off.
    if (delay <= 0.0f)
    {
        // Other components and plain assets match neither test and are only queued below. With a
        // delay of 2 a behaviour stays enabled until its call comes due; with 0 it is switched off
        // here and then queued.
        if (Behaviour* behaviour = CastWithClassTest<Behaviour>(object))
            behaviour->SetEnabled(false);
        else if (GameObject* gameObject = CastWithClassTest<GameObject>(object))
        {
            for (const int gameObjectID : GameObjectAndChildrenIDs(*gameObject))
            {
                if (GameObject* each = FindLoadedObject<GameObject>(gameObjectID))
                    DisableBehavioursOfGameObject(*each);
            }
        }
        // OnDisable may have destroyed it already.
        object = Object::LookupInstanceIDNoLock(instanceID);
        if (object == nullptr)
            return;
    }
    // A component is queued with its own callback, so the test whether another component requires
    // it is made when the call comes due and not now.
    if (Object::IsDerivedFromClassID(object->GetClassID(), Component::kClassID))
        AddDelayedCall(&DestroyComponentCall, object, delay, nullptr, 0.0f, nullptr, kDestroyCallModes);
    else
        DestroyObjectDelayed(object, delay);
}

void DestroyComponentFromScript(Component& component)
{
    // Read before the removal, since the reference may be invalid once OnDisable has run. The
    // report below uses the ID for the same reason.
    const int instanceID = component.GetInstanceID();
    std::string error;
    // Leaving the game object runs OnDisable, which may destroy the component itself.
    if (RemoveComponentChecked(component, kDeactivateForDestruction, &error))
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    if (!error.empty())
        ReportLogMessageString("Can't remove component.\n" + error, 0, __FILE__, __LINE__, kLogModeLog,
                               instanceID, 0);
}

void DestroyObjectImmediateFromScript(int instanceID)
{
    // Tested before the lookup, so a refused call does not load anything.
    if (IsImmediateDestructionDisabled())
    {
        ErrorStringWithInstanceID(
            "Destroying object immediately is not permitted during physics trigger and contact "
            "callbacks. You must use Destroy instead.",
            instanceID);
        return;
    }
    Object* object = FindObject(instanceID);
    if (object == nullptr)
        return;
    if (IsAlreadyBeingDestroyed(*object))
    {
        ErrorString("Destroying object multiple times. Don't use DestroyImmediate in OnDisable.");
        return;
    }
    // The engine is walking or calling into what would go: it goes once the
    // engine lets go, and its behaviours are switched off meanwhile.
    if (WouldDestroyObjectInUse(*object))
    {
        // Queued by ID with this same function as the callback, so the lookup and all tests are
        // made afresh when the destruction is tried again. It is queued before the behaviours are
        // switched off, because their OnDisable may already destroy the object.
        DeferDestructionWhileInUse(instanceID, &DestroyObjectImmediateFromScript);
        DisableBehavioursDestroyedWith(*object);
        return;
    }
    if (Component* component = CastWithClassTest<Component>(object))
        DestroyComponentFromScript(*component);
    else
        DestroyObjectLocked(object);
}
