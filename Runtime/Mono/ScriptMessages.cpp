/*
 * Delivers messages to scripts by instance ID instead of by pointer, because each script call may
 * destroy or move the objects still waiting. SendScriptMessageToGameObject does the actual calling
 * for one game object. The upward and broadcast sends collect game object IDs and pass each
 * through SendToLoadedGameObject, which looks the object up again just before its turn.
 */
#include "Runtime/Mono/ScriptMessages.h"

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <vector>

namespace
{
std::vector<int> ScriptBehaviourIDs(GameObject& gameObject)
{
    std::vector<int> instanceIDs;
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        if (gameObject.GetComponentClassIDAtIndex(index) != MonoBehaviour::kClassID)
            continue;
        if (const Component* component = gameObject.GetComponentAtIndex(index))
            instanceIDs.push_back(component->GetInstanceID());
    }
    return instanceIDs;
}

// Still on the game object: a receiver before it may have removed it.
bool IsComponentOf(const Component& component, int gameObjectID)
{
    const GameObject* owner = component.GetGameObject();
    return owner != nullptr && owner->GetInstanceID() == gameObjectID;
}

void AppendGameObjectOf(const Transform* transform, std::vector<int>& instanceIDs)
{
    if (const GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr)
        instanceIDs.push_back(gameObject->GetInstanceID());
}

bool SendToLoadedGameObject(int instanceID, const char* methodName, MonoObject* argument)
{
    GameObject* gameObject = FindLoadedObject<GameObject>(instanceID);
    return gameObject != nullptr && SendScriptMessageToGameObject(*gameObject, methodName, argument);
}
} // namespace

bool SendScriptMessageToGameObject(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    // Tested for each receiver by itself: a broadcast that passes an inactive game object still
    // goes on to its children.
    if (!gameObject.IsActive())
        return false;
    const int gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    for (const int instanceID : ScriptBehaviourIDs(gameObject))
    {
        MonoBehaviour* behaviour = FindLoadedObject<MonoBehaviour>(instanceID);
        if (behaviour == nullptr || !IsComponentOf(*behaviour, gameObjectID))
            continue;
        // A behaviour without the method is passed over silently and does not count as called.
        if (MonoMethod* method = behaviour->FindScriptMethod(methodName))
        {
            behaviour->CallMethodWithArgument(method, argument);
            called = true;
        }
    }
    return called;
}

bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    std::vector<int> chain{gameObject.GetInstanceID()};
    const Transform* transform = gameObject.QueryComponent<Transform>();
    // The whole chain is collected before the first call, running from the object itself to the
    // root.
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        AppendGameObjectOf(parent, chain);
    bool called = false;
    // The |= evaluates the call each time, so an early receiver does not keep the message from the
    // later ones.
    for (const int instanceID : chain)
        called |= SendToLoadedGameObject(instanceID, methodName, argument);
    return called;
}

bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    // Game objects still to visit, the next one last.
    std::vector<int> pending{gameObject.GetInstanceID()};
    bool called = false;
    while (!pending.empty())
    {
        const int instanceID = pending.back();
        pending.pop_back();
        called |= SendToLoadedGameObject(instanceID, methodName, argument);
        // Looked up again after the message, since a receiver may have destroyed the object; its
        // children are then not visited.
        GameObject* visited = FindLoadedObject<GameObject>(instanceID);
        const Transform* transform = visited != nullptr ? visited->QueryComponent<Transform>() : nullptr;
        // Pushed last to first so that the first child is popped next. For A with children B and
        // C, and D under B, the order is A, B, D, C. Without a transform the index starts at -1
        // and nothing is pushed.
        for (int index = transform != nullptr ? transform->GetChildCount() - 1 : -1; index >= 0; --index)
            AppendGameObjectOf(transform->GetChild(index), pending);
    }
    return called;
}
