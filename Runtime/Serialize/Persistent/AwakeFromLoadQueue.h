#pragma once
// Wakes the objects of one batch (a file integrated from the loading thread,
// the copies made by cloning) in a fixed order of kinds: other objects
// (assets, managers), rigid bodies, game objects and their components,
// terrain data, script behaviours. Main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

#include <array>
#include <cstddef>
#include <vector>

class Object;

// After-load modes handed to Object::OnAfterLoad.
enum AfterLoadMode
{
    kAfterLoadFromFile = 1,
    kAfterLoadOnLoadingThread = 2,
    kAfterLoadCloned = 4,
};

// Repairs the loaded object, then runs its after-load hook and clears its
// dirty mark: the hook may rely on consistent links. The object must be in
// the instance-ID table; null when its hook destroyed it.
Object* AwakeSingleObject(Object& object, int mode);

class AwakeFromLoadQueue
{
public:
    // Room for the count in every kind.
    void Reserve(std::size_t count);
    void Add(Object& object);

    // For objects the persistent manager loaded: every object is repaired
    // first; then each kind, by ascending instance ID, runs its after-load
    // hooks and has its dirty marks cleared.
    void PersistentManagerAwakeFromLoad(int mode);
    // For copies: each kind in the order its objects were added; neither
    // repaired nor marked.
    void AwakeFromLoad(int mode);

private:
    enum Group
    {
        kOtherGroup,
        kRigidbodyGroup,
        kHierarchyGroup,
        kTerrainDataGroup,
        kMonoBehaviourGroup,
        kGroupCount
    };
    static Group GroupOfClass(int classID);

    std::array<std::vector<SInt32>, kGroupCount> m_Groups;
};
