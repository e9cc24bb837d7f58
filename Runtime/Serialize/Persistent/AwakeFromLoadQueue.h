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
    // With kAfterLoadCloned: every object of the copied hierarchy wakes in
    // the same pass, so none needs to tell the copies below it.
    kAfterLoadWholeHierarchy = 8,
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

    struct Queued
    {
        SInt32 instanceID;
        // The table's count of erasures when the object was seen in it.
        unsigned erasures;
        // What the table held for the ID then; null when not the object.
        Object* object;
    };
    // Whether the table still holds the queued object, known without a lookup.
    static bool IsStillHeld(const Queued& queued);
    // Calls visit(object, held) for each object of the group found at its
    // turn, held when the table is known to hold it. Asks ahead for the
    // memory of those that follow: a batch's objects are long out of the
    // cache when they wake.
    template <class Visit> static void VisitGroup(const std::vector<Queued>& group, Visit visit);

    std::array<std::vector<Queued>, kGroupCount> m_Groups;
};
