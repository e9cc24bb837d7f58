#pragma once
// The per-scene update managers: each calls one operation of its
// behaviours once per pass, in ascending queue index and, within a queue,
// in the order the behaviours joined. A pass stays correct while the
// behaviours it calls join, leave and are destroyed: whoever joins waits in
// a pending list for the next pass, whoever leaves before its turn is not
// called, and nobody is called twice.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"

#include <memory>
#include <vector>

// After a merge the pending list is empty, which correct list operations
// always leave; anything else is reported as a failed assertion and the
// pass goes on. True when the list is empty.
bool CheckPendingListMerged(const IntrusiveList& pending);

class BaseBehaviourManager : public LevelGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(BaseBehaviourManager, LevelGameManager, 34)

    BaseBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Moves the node, out of any list it is in, to the end of the queue's
    // pending list; it takes part from the next pass on.
    void AddBehaviour(UpdateListNode& node, int queueIndex);
    void RemoveBehaviour(UpdateListNode& node) { node.Unlink(); }

    // One pass.
    virtual void Update() = 0;

protected:
    template <void (Behaviour::*Operation)()> void RunUpdatePass();

private:
    struct QueueLists
    {
        IntrusiveList main;
        IntrusiveList pending;
    };
    struct UpdateQueue
    {
        int queueIndex;
        // On the heap, so the heads stay put while the table grows.
        std::unique_ptr<QueueLists> lists;
    };

    void MergePendingLists();

    // Sorted by ascending queue index, one record per index; records are
    // kept, empty or not, for the manager's life, and their nodes are left
    // unlinked when it ends.
    std::vector<UpdateQueue> m_Queues;
};

class BehaviourManager : public BaseBehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(BehaviourManager, BaseBehaviourManager, 7)
    BehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(FixedBehaviourManager, BaseBehaviourManager, 46)
    FixedBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(LateBehaviourManager, BaseBehaviourManager, 35)
    LateBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode);
    void Update() override;
};

// A further Update pass near the end of the frame.
class UpdateManager : public BaseBehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(UpdateManager, BaseBehaviourManager, 63)
    UpdateManager(BaseAllocator* allocator, ObjectCreationMode mode);
    void Update() override;
};

// Null while the scene has no manager in the slot.
BehaviourManager* GetBehaviourManager();
FixedBehaviourManager* GetFixedBehaviourManager();
LateBehaviourManager* GetLateBehaviourManager();
UpdateManager* GetUpdateManager();
