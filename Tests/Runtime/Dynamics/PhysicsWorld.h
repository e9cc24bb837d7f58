/*
 * Registers the physics component classes once per suite, then gives each test its own
 * PhysicsManager with default settings. The constructor fills the manager slot before a test body
 * can make colliders or bodies, and the destructor goes in reverse: game objects first, while the
 * manager is still in its slot, then the manager. Make records each object in made, the list the
 * destructor works from.
 */
#pragma once
// A physics world for component tests: the manager in its slot, and game
// objects made with components that go with the fixture.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <vector>

class PhysicsWorld : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, RaycastCollider, Mesh,
                         MeshFilter, ConstantForce>();
    }

    PhysicsWorld()
    {
        manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
    }

    ~PhysicsWorld() override
    {
        // Roots take their children with them.
        std::vector<GameObject*> roots;
        // Roots are picked out in a pass of their own: destroying one also frees its children,
        // whose pointers are still in made and could no longer be asked for a parent.
        for (GameObject* gameObject : made)
            if (gameObject->QueryComponent<Transform>()->GetParent() == nullptr)
                roots.push_back(gameObject);
        for (GameObject* root : roots)
            DestroyObjectLocked(root);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components,
                     const Vector3f& position)
    {
        // Only the Transform exists when the position is set, so colliders and bodies are added to
        // an object that already stands in place.
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        made.push_back(gameObject);
        return *gameObject;
    }

    template <class T> static T& Get(GameObject& gameObject) { return *gameObject.QueryComponent<T>(); }

    PhysicsManager* manager = nullptr;
    // In order of creation, so made.back() is the newest. A test must not destroy an entry itself,
    // since the destructor still reads it.
    std::vector<GameObject*> made;
};
