#pragma once
// Game managers: engine objects of which at most one exists at a time, each
// reached through its slot of the manager table. Global managers live from
// start-up to shut-down; level managers come and go with the loaded scene.

#include "Runtime/BaseClasses/BaseObject.h"

struct Ray;

class GameManager : public Object
{
    MIVRA_DECLARE_OBJECT_CLASS(GameManager, Object, 9)

    GameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Empties every slot that holds this manager.
    ~GameManager() override;

    // Every manager is a level or a global one, and both answer their class name.
    const char* GetName() const override { return GetClassName().c_str(); }

    // Frame-loop hooks, called on the managers that override them.
    virtual void AfterUpdate() {}
    virtual void BeforeFixedSteps() {}
    virtual void SyncAtFrameEnd() {}
    virtual void FixedStep() {}
    virtual void AfterFixedSteps() {}
    virtual void RecreateWorld() {}
    virtual bool RaycastAny(const Ray& /*ray*/, float /*distance*/, int /*layerMask*/) { return false; }
    // Instead of fixed steps while the time scale is about 0.
    virtual void StepWithoutTime() {}
    virtual void NetworkReset() {}
    virtual void NetworkUpdate() {}
};

class LevelGameManager : public GameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, 3)

    LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode);
};

class GlobalGameManager : public GameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, 6)

    GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode);
};

enum ManagerSlot
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot,
    kTagManagerSlot,
    kAudioManagerSlot,
    kScriptMapperSlot,
    kMonoManagerSlot,
    kRenderManagerSlot,
    kTimeManagerSlot,
    kAnimationManagerSlot,
    kDelayedCallManagerSlot,
    kPhysicsManagerSlot,
    kBuildSettingsSlot,
    kNotificationManagerSlot,
    kQualitySettingsSlot,
    kResourceManagerSlot,
    kNetworkManagerSlot,
    kMasterServerInterfaceSlot,
    kSceneSlot,
    kBehaviourManagerSlot,
    kFixedBehaviourManagerSlot,
    kLateBehaviourManagerSlot,
    kUpdateManagerSlot,
    kPipelineManagerSlot,
    kRenderSettingsSlot,
    kHaloManagerSlot,
    kLightmapSettingsSlot,
    kManagerCount,
};

struct ManagerTable
{
    GameManager* managers[kManagerCount];
    // The class each slot holds; -1 while unknown.
    int classIDs[kManagerCount];
};

ManagerTable& GetManagerTable();
// Run once the class registry is built: each slot's class ID by its class name.
void FillManagerClassIDs(ManagerTable& table);

// Null for an empty slot or one outside the table.
GameManager* GetManagerByIndex(int slot);
// Null also when the slot's manager is not a T.
template <class T> T* GetManagerOfClass(int slot)
{
    return CastWithClassTest<T>(GetManagerByIndex(slot));
}
// Stores a manager, or null to empty the slot. A manager that does not derive
// from the slot's class is refused with a report, so that a damaged file
// cannot make a getter hand out an object of the wrong class.
bool SetManagerInSlot(int slot, GameManager* manager);

// The process-wide flag that the game world plays. It starts set and the
// player never clears it; a frame run while it is clear consumes time
// without fixed-step work or input.
bool IsWorldPlaying();
void SetWorldPlaying(bool playing);
