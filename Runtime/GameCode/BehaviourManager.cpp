#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(BaseBehaviourManager, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(BehaviourManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(FixedBehaviourManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LateBehaviourManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(UpdateManager, kConcreteClass)

BaseBehaviourManager::BaseBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : LevelGameManager(allocator, mode)
{
}

void BaseBehaviourManager::AddBehaviour(UpdateListNode& node, int queueIndex)
{
    std::vector<UpdateQueue>::iterator queue =
        std::lower_bound(m_Queues.begin(), m_Queues.end(), queueIndex,
                         [](const UpdateQueue& record, int index) { return record.queueIndex < index; });
    if (queue == m_Queues.end() || queue->queueIndex != queueIndex)
        queue = m_Queues.insert(queue, {queueIndex, std::make_unique<QueueLists>()});
    queue->lists->pending.PushBack(node);
}

bool CheckPendingListMerged(const IntrusiveList& pending)
{
    if (pending.IsEmpty())
        return true;
    ReportLogMessage("Assertion failed: listPair.second->empty()", 0, "Runtime/GameCode/Behaviour", 108,
                     kLogModeAssert, 0, 0);
    return false;
}

void BaseBehaviourManager::MergePendingLists()
{
    for (UpdateQueue& queue : m_Queues)
    {
        queue.lists->main.AppendList(queue.lists->pending);
        CheckPendingListMerged(queue.lists->pending);
    }
}

template <void (Behaviour::*Operation)()> void BaseBehaviourManager::RunUpdatePass()
{
    MergePendingLists();
    // A behaviour may join with a new queue index, which inserts into the
    // table: the walk goes by index, not by position, so no record is walked
    // twice. A record created meanwhile holds only pending nodes.
    std::vector<UpdateQueue>::iterator queue = m_Queues.begin();
    while (queue != m_Queues.end())
    {
        const int queueIndex = queue->queueIndex;
        IntrusiveList& main = queue->lists->main;
        // The nodes not called yet wait in the temporary list: one that
        // leaves before its turn is unlinked from it, one that rejoins goes
        // to the pending list, and each node called is back in the main list.
        IntrusiveList waiting;
        waiting.Swap(main);
        while (!waiting.IsEmpty())
        {
            UpdateListNode& node = static_cast<UpdateListNode&>(*waiting.begin());
            main.PushBack(node);
            (node.GetData()->*Operation)();
        }
        queue =
            std::upper_bound(m_Queues.begin(), m_Queues.end(), queueIndex,
                             [](int index, const UpdateQueue& record) { return index < record.queueIndex; });
    }
}

BehaviourManager::BehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

void BehaviourManager::Update()
{
    RunUpdatePass<&Behaviour::Update>();
}

FixedBehaviourManager::FixedBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

void FixedBehaviourManager::Update()
{
    RunUpdatePass<&Behaviour::FixedUpdate>();
}

LateBehaviourManager::LateBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

void LateBehaviourManager::Update()
{
    RunUpdatePass<&Behaviour::LateUpdate>();
}

UpdateManager::UpdateManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseBehaviourManager(allocator, mode)
{
}

void UpdateManager::Update()
{
    RunUpdatePass<&Behaviour::Update>();
}

BehaviourManager* GetBehaviourManager()
{
    return GetManagerOfClass<BehaviourManager>(kBehaviourManagerSlot);
}

FixedBehaviourManager* GetFixedBehaviourManager()
{
    return GetManagerOfClass<FixedBehaviourManager>(kFixedBehaviourManagerSlot);
}

LateBehaviourManager* GetLateBehaviourManager()
{
    return GetManagerOfClass<LateBehaviourManager>(kLateBehaviourManagerSlot);
}

UpdateManager* GetUpdateManager()
{
    return GetManagerOfClass<UpdateManager>(kUpdateManagerSlot);
}
