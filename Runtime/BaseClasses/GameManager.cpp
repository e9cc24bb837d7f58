/*
 * Keeps one process-wide table of manager slots, each with a manager pointer and the class ID it
 * accepts. The IDs start as -1 and are looked up by class name in FillManagerClassIDs, which has
 * to run before SetManagerInSlot can test a manager against them. The table does not own the
 * managers, but a manager that is destroyed empties its slots.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Indexed by ManagerSlot, so the order must follow the enum: entry 7, TimeManager, belongs to
// kTimeManagerSlot. A name too few would leave a null pointer at the end.
constexpr const char* kManagerClassNames[kManagerCount] = {
    "PlayerSettings",      "InputManager",          "TagManager",
    "AudioManager",        "ScriptMapper",          "MonoManager",
    "RenderManager",       "TimeManager",           "AnimationManager",
    "DelayedCallManager",  "PhysicsManager",        "BuildSettings",
    "NotificationManager", "QualitySettings",       "ResourceManager",
    "NetworkManager",      "MasterServerInterface", "Scene",
    "BehaviourManager",    "FixedBehaviourManager", "LateBehaviourManager",
    "UpdateManager",       "PipelineManager",       "RenderSettings",
    "HaloManager",         "LightmapSettings",
};

ManagerTable MakeEmptyManagerTable()
{
    // The braces make every manager null. The class IDs need -1 on top, because 0 is the ID of
    // Object and could not mean unknown.
    ManagerTable table{};
    for (int& classID : table.classIDs)
        classID = -1;
    return table;
}

ManagerTable g_ManagerTable = MakeEmptyManagerTable();
bool g_WorldPlaying = true;

bool IsSlot(int slot)
{
    return slot >= 0 && slot < kManagerCount;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(GameManager, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LevelGameManager, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(GlobalGameManager, kAbstractClass)

GameManager::GameManager(BaseAllocator* allocator, ObjectCreationMode) : Object(allocator) {}

GameManager::~GameManager()
{
    // All slots are searched, since nothing keeps one manager from being stored in two.
    for (GameManager*& manager : g_ManagerTable.managers)
    {
        if (manager == this)
            manager = nullptr;
    }
}

LevelGameManager::LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GameManager(allocator, mode)
{
}

GlobalGameManager::GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GameManager(allocator, mode)
{
}

ManagerTable& GetManagerTable()
{
    return g_ManagerTable;
}

void FillManagerClassIDs(ManagerTable& table)
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        table.classIDs[slot] = Object::GetClassIDByName(kManagerClassNames[slot]);
}

GameManager* GetManagerByIndex(int slot)
{
    return IsSlot(slot) ? g_ManagerTable.managers[slot] : nullptr;
}

bool SetManagerInSlot(int slot, GameManager* manager)
{
    if (!IsSlot(slot))
    {
        ErrorString(FormatString("%d is not a manager slot", slot));
        return false;
    }
    const int slotClassID = g_ManagerTable.classIDs[slot];
    // Null skips the class test, so a slot can be emptied even while its class ID is unknown.
    if (manager != nullptr && !Object::IsDerivedFromClassID(manager->GetClassID(), slotClassID))
    {
        ErrorString(FormatString("A %s cannot be the manager of slot %d, which holds a %s",
                                 manager->GetClassName().c_str(), slot, kManagerClassNames[slot]));
        return false;
    }
    // The manager held before is only dropped from the table, not destroyed.
    g_ManagerTable.managers[slot] = manager;
    return true;
}

bool IsWorldPlaying()
{
    return g_WorldPlaying;
}

void SetWorldPlaying(bool playing)
{
    g_WorldPlaying = playing;
}
