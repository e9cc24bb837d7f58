#pragma once
// Building and walking game-object hierarchies, shared by the cloning tests
// and benchmarks.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <vector>

// A reset transform on a new named game object, not active yet.
inline Transform* NewTransformOnGameObject(const char* name)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    Transform* transform = NewObject<Transform>();
    transform->ResetToDefaults();
    gameObject->AddComponentInternal(transform);
    return transform;
}

// Every object of a hierarchy: game objects and components, parents first.
inline std::vector<Object*> HierarchyObjects(GameObject& root)
{
    std::vector<Object*> objects;
    std::vector<GameObject*> pending{&root};
    while (!pending.empty())
    {
        GameObject* gameObject = pending.back();
        pending.pop_back();
        objects.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            objects.push_back(gameObject->GetComponentAtIndex(i));
        Transform* transform = gameObject->QueryComponent<Transform>();
        for (int i = 0; i < transform->GetChildCount(); ++i)
            pending.push_back(transform->GetChild(i)->GetGameObject());
    }
    return objects;
}
