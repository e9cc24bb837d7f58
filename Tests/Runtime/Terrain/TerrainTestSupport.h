#pragma once
// The object model with the terrain and physics classes, a component that
// records the terrain changes its game object hears, and terrain assets
// filled by a height function.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Terrain/TerrainData.h"

#include <functional>
#include <initializer_list>
#include <vector>

class TerrainListener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(TerrainListener, Component, 199)
    TerrainListener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    static void InitializeClass();
    static void CleanupClass() {}
    void OnTerrainChanged(int flags);

    std::vector<int> heard;
    // A receiver that unregisters every user of this asset when it hears.
    TerrainData* clearUsersOf = nullptr;
    // Run with the flags of every change heard.
    std::function<void(int flags)> onChanged;
};

void StartTerrainModel();

// A game object at the position with a transform and the named components,
// kept in the list for the test to destroy.
GameObject& MakeGameObject(std::vector<GameObject*>& made, const char* name,
                           std::initializer_list<const char*> components, const Vector3f& position);

// A fresh asset of the given side (rounded as the height map rounds), size,
// and normalized heights h(x, z).
TerrainData* MakeTerrain(int resolution, const Vector3f& size,
                         const std::function<float(int x, int z)>& height = nullptr);
