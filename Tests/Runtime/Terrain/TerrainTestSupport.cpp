/*
 * Sets up terrain tests by building terrain assets from a height function and game objects that
 * the caller's list keeps for clean-up. The object model has to be started first, because both
 * makers create objects of its classes. A listener component on such a game object records the
 * flags of each terrain change it receives, and can run a callback or unregister an asset's users
 * while the message is still being handled.
 */
#include "Tests/Runtime/Terrain/TerrainTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TerrainListener, kConcreteClass,
                                            &TerrainListener::InitializeClass, &TerrainListener::CleanupClass)

void TerrainListener::InitializeClass()
{
    RegisterMessageHandler<&TerrainListener::OnTerrainChanged>(kTerrainChanged);
}

void TerrainListener::OnTerrainChanged(int flags)
{
    heard.push_back(flags);
    if (onChanged)
        onChanged(flags);
    if (clearUsersOf == nullptr)
        return;
    // The loop walks a copy of the user IDs, because RemoveUser changes the list that GetUsers
    // reads from.
    for (int user : std::vector<int>(clearUsersOf->GetUsers().begin(), clearUsersOf->GetUsers().end()))
        clearUsersOf->RemoveUser(CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(user)));
}

void StartTerrainModel()
{
    StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                     SphereCollider, CapsuleCollider, TerrainCollider, TerrainData, TerrainListener>();
}

TerrainData* MakeTerrain(int resolution, const Vector3f& size,
                         const std::function<float(int x, int z)>& height)
{
    TerrainData* terrain = NewObject<TerrainData>();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(resolution);
    heightmap.SetSize(size);
    if (height)
    {
        const int w = heightmap.GetWidth();
        const int h = heightmap.GetHeight();
        // Heights are stored row by row along x, so with w = 33 the sample at x = 2, z = 1 is
        // entry 35. The size_t casts keep the products out of int range limits.
        std::vector<float> heights(std::size_t(w) * h);
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
                heights[x + std::size_t(z) * w] = height(x, z);
        heightmap.SetHeights(0, 0, w, h, heights.data(), false);
    }
    return terrain;
}

GameObject& MakeGameObject(std::vector<GameObject*>& made, const char* name,
                           std::initializer_list<const char*> components, const Vector3f& position)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    // The position is set before the other components are added, so they start out where the
    // object will stand.
    gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
    AddComponentsByClassName(*gameObject, components);
    made.push_back(gameObject);
    return *gameObject;
}
