#include "Runtime/GameCode/GameObjectLookups.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace
{
constexpr int kMainCameraTag = 5;
constexpr int kCameraClassID = 20;

enum EntryLoading
{
    kSkipUnloadedEntries,
    kLoadUnloadedEntries,
};

// The caller holds the global object lock. The list is emptied before
// anything is freed, so the game object's destructor finds no component to
// destroy again and loads none.
void FreeComponentsAndGameObject(GameObject& gameObject, EntryLoading loading)
{
    GameObject::ComponentContainer entries = std::move(gameObject.GetComponentContainerInternal());
    gameObject.GetComponentContainerInternal().clear();
    std::vector<Component*> components;
    for (const ComponentPair& entry : entries)
    {
        const CachedPPtr<Component>& reference = entry.component;
        if (loading == kSkipUnloadedEntries && !reference.IsResolved() &&
            Object::LookupInstanceIDNoLock(reference.GetInstanceID()) == nullptr)
            continue;
        // A damaged list may name a component twice.
        Component* component = reference.Resolve();
        if (component != nullptr &&
            std::find(components.begin(), components.end(), component) == components.end())
            components.push_back(component);
    }
    for (Component* component : components)
        FreeObjectMemory(component);
    FreeObjectMemory(&gameObject);
}

// The game object of the first child that has one, after every entry of
// that child left the list; null when no child has one.
GameObject* DetachChildGameObject(Transform& transform)
{
    for (int index = 0; index < transform.GetChildCount(); ++index)
    {
        Transform* child = transform.GetChild(index);
        GameObject* gameObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        while (transform.FindChild(child) != transform.GetChildCount())
            transform.RemoveChild(child);
        return gameObject;
    }
    return nullptr;
}
} // namespace

GameObject* FindGameObjectWithTag(int tag)
{
    for (IntrusiveListNode& node : GetActiveGameObjectLists().taggedActiveGameObjects)
    {
        GameObject& gameObject = GameObject::OfActiveListNode(node);
        if (gameObject.GetTag() == tag)
            return &gameObject;
    }
    return nullptr;
}

void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& gameObjects)
{
    for (IntrusiveListNode& node : GetActiveGameObjectLists().taggedActiveGameObjects)
    {
        GameObject& gameObject = GameObject::OfActiveListNode(node);
        if (gameObject.GetTag() == tag)
            gameObjects.push_back(&gameObject);
    }
}

Behaviour* FindMainCamera()
{
    std::vector<GameObject*> candidates;
    FindGameObjectsWithTag(kMainCameraTag, candidates);
    for (GameObject* gameObject : candidates)
    {
        Behaviour* camera = CastWithClassTest<Behaviour>(gameObject->FindComponentOfClass(kCameraClassID));
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, const MessageData& data)
{
    std::vector<Object*> loaded;
    Object::FindLoadedObjectsOfClass(GameObject::kClassID, &loaded);
    std::vector<int> receivers;
    for (Object* object : loaded)
    {
        if (static_cast<GameObject*>(object)->IsActive())
            receivers.push_back(object->GetInstanceID());
    }
    std::sort(receivers.begin(), receivers.end());
    // Looked up again one by one: a handler may destroy or deactivate others.
    for (int instanceID : receivers)
    {
        GameObject* gameObject = CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessage(message, data);
    }
}

void FreeGameObjectMemory(GameObject& gameObject)
{
    LockObjectCreation();
    FreeComponentsAndGameObject(gameObject, kSkipUnloadedEntries);
    UnlockObjectCreation();
}

void FreeGameObjectHierarchyMemory(GameObject& root)
{
    LockObjectCreation();
    // Depth first on a stack of our own, so deep hierarchies do not exhaust
    // the call stack; each child leaves its parent's list before it is
    // freed, and a game object met twice (a damaged hierarchy) is freed once.
    std::vector<GameObject*> pending{&root};
    std::unordered_set<GameObject*> visited{&root};
    while (!pending.empty())
    {
        GameObject& gameObject = *pending.back();
        Transform* transform = gameObject.QueryComponent<Transform>();
        GameObject* child = transform != nullptr ? DetachChildGameObject(*transform) : nullptr;
        if (child != nullptr)
        {
            if (visited.insert(child).second)
                pending.push_back(child);
            continue;
        }
        pending.pop_back();
        FreeComponentsAndGameObject(gameObject, kLoadUnloadedEntries);
    }
    UnlockObjectCreation();
}
