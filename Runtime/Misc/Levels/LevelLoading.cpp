/*
 * Moves the running game from one set of loaded objects to the next: a full switch, an additive
 * load, the first level and the final teardown. A switch flags the kept objects and what they
 * refer to, closes the scene, installs the new managers, then wakes the kept objects and tells
 * them of the level. An additive load closes nothing; it merges lightmaps and releases the level's
 * stream. The keep flag links the steps: CloseScene and DestroyAllObjects read it, and a switch
 * removes it from the objects it flagged itself. Much depends on the order of the calls, so move
 * none without checking what the later ones expect.
 */
#include "Runtime/Misc/Levels/LevelLoading.h"

#include "External/shaderlang/Library/GrabPass.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Levels/UnloadUnusedAssets.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/mono-gc.h>
#include <set>

namespace
{
constexpr const char* kFirstLevelFile = "mainData";
ApplyQualityAfterLoad g_ApplyQuality = nullptr;

// Everything the kept objects refer to, whatever the field's flags.
class ReferencedObjectsCollector : public IDCollectorFunctor
{
public:
    using IDCollectorFunctor::IDCollectorFunctor;
    // Returns the ID unchanged, so the walk only records references and replaces none.
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        Collect(instanceID);
        return instanceID;
    }
};

bool IsSceneObject(const Object& object)
{
    // Three kinds of object are not the scene's: persistent ones, flagged ones and game managers.
    // Managers that belong to a level are destroyed separately, by DestroyLevelManagers.
    return !object.IsPersistent() && !CarriesKeepFlag(object) &&
           !Object::IsDerivedFromClassID(object.GetClassID(), GameManager::kClassID);
}

void SetKeepFlag(Object& object, bool keep)
{
    const int flags = object.GetHideFlags();
    // Changes only the keep bit; the other hide flags stay as they were.
    object.SetHideFlags(keep ? flags | kHideFlagKeepLoaded : flags & ~kHideFlagKeepLoaded);
}

void DestroyLevelManagers()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        GameManager* manager = GetManagerByIndex(slot);
        // Only managers derived from LevelGameManager go with a level. The others stay in their
        // slots for the next one.
        if (manager != nullptr &&
            Object::IsDerivedFromClassID(manager->GetClassID(), LevelGameManager::kClassID))
            DestroyObjectLocked(manager);
    }
}

void UnloadLevelStream(const std::string& path)
{
    PersistentManager& manager = *GetPersistentManager();
    // A path served from memory keeps its stream; only other paths are unloaded.
    if (!manager.IsMemoryStreamPath(path))
        manager.UnloadStream(path);
}

// The steps a level switch and the first level end with.
void FinishLevelManagers()
{
    // Physics comes first, then the calls waiting for the level, and quality last. Each step is
    // skipped when its manager or callback is absent.
    if (GameManager* physics = GetManagerByIndex(kPhysicsManagerSlot))
        physics->OnAfterLoad(0);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(kDelayedCallAfterLevelLoad);
    if (g_ApplyQuality != nullptr)
        g_ApplyQuality();
}

void LoadLevelFinish(const std::string& path, const std::vector<int>& managers)
{
    ResetPlatformInput();
    FillManagerTable(managers);
    GetPersistentManager()->IntegrateAllThreadedObjects();
    UnloadLevelStream(path);
    VerifyManagerTable();
    // Runs once the new level's objects are integrated, so that assets they share with the closed
    // scene still count as used.
    UnloadUnusedAssets();
    // The GUI's layouts name fonts of the closed scene.
    TextMeshGenerator2::ClearAll();
    RenderTexture::ReleaseAll();
    // The new scene's first draw must not trust state the old one left.
    if (IsGfxDeviceCreated())
        GetGfxDevice().InvalidateState();
    CollectAllManagedGarbage();
    ParticleEmitter::UpdateAll();
    UpdateQueuedRenderers();
    FinishLevelManagers();
}

// Frees, under the global object lock, the loaded objects of the class that
// the filter accepts, listed afresh.
template <class Filter> void FreeLoadedObjects(int classID, Filter filter)
{
    // Holds IDs and not pointers, because freeing one object may free others in the list. The
    // lookup before each use then finds null instead of a dangling pointer. It takes no lock
    // itself, so the caller must hold it.
    std::vector<int> instanceIDs;
    Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
    for (const int instanceID : instanceIDs)
    {
        Object* object = Object::LookupInstanceIDNoLock(instanceID);
        if (object != nullptr && filter(*object))
            FreeObjectMemory(object);
    }
}

bool IsManager(const Object& object)
{
    return Object::IsDerivedFromClassID(object.GetClassID(), GameManager::kClassID);
}
} // namespace

void SetApplyQualityAfterLoad(ApplyQualityAfterLoad apply)
{
    g_ApplyQuality = apply;
}

bool CarriesKeepFlag(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagKeepLoaded) != 0;
}

// Appends to the list without clearing it, so the caller passes an empty one to get this scene
// alone.
void CollectSceneObjects(std::vector<int>& instanceIDs)
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(EditorExtension::kClassID, &objects);
    for (const Object* object : objects)
    {
        if (IsSceneObject(*object))
            instanceIDs.push_back(object->GetInstanceID());
    }
}

void CloseScene()
{
    // Renderers hear that they are invisible while they still exist.
    Culler::FlushAll();
    std::vector<int> scene;
    CollectSceneObjects(scene);
    // Game objects go first and take their components with them. The second loop destroys what is
    // left, looking each ID up again because many are gone by then.
    for (const int instanceID : scene)
    {
        Object* object = Object::LookupInstanceIDNoLock(instanceID);
        if (object != nullptr && object->GetClassID() == GameObject::kClassID)
            DestroyObjectLocked(object);
    }
    for (const int instanceID : scene)
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    DestroyLevelManagers();
    // The physics world is rebuilt only after the scene's objects were destroyed, so that none of
    // them still has a part in the old one.
    if (GameManager* physics = GetManagerByIndex(kPhysicsManagerSlot))
        physics->RecreateWorld();

    // Collects a second time purely as a check. Leftovers are reported, and the load goes on.
    std::vector<int> left;
    CollectSceneObjects(left);
    if (!left.empty())
        ErrorString("Some objects were not cleaned up when closing the scene");
}

void LoadLevelSwitch(int index, const std::string& path, const std::vector<int>& managers)
{
    // Kept objects carry the keep flag and are inactive while the scene
    // closes, so that it neither destroys nor wakes them.
    std::set<SInt32> kept;
    ReferencedObjectsCollector collector(kept);
    for (const int instanceID : GetKeptAcrossLoads())
        collector.Collect(instanceID);
    // Follows references from the kept objects onward, so that if A is kept and refers to B, both
    // end up in the set. Without this, closing the scene would destroy B under A.
    collector.VisitCollected();

    std::vector<int> flagged;
    std::vector<int> deactivated;
    for (const SInt32 instanceID : kept)
    {
        Object* object = Object::LookupInstanceIDNoLock(instanceID);
        // A reference may name an object that is not loaded; there is nothing to protect then.
        if (object == nullptr)
            continue;
        // Only objects flagged here are remembered. One that carried the flag before must still
        // carry it after the switch, and clearing all of them would lose that.
        if (!CarriesKeepFlag(*object))
        {
            SetKeepFlag(*object, true);
            flagged.push_back(instanceID);
        }
        // Records only game objects that are active now, so that one the game had switched off is
        // not switched on after the load.
        if (object->GetClassID() == GameObject::kClassID && static_cast<GameObject*>(object)->IsActive())
        {
            deactivated.push_back(instanceID);
            static_cast<GameObject*>(object)->Deactivate(kDeactivateForLevelLoad);
        }
    }

    // Only a switch pauses the movies: an additive load keeps them playing.
    BaseVideoTexture::PauseVideoTextures();
    CloseScene();
    // The borrowed flags come off as soon as the scene is closed; left on, they would shield these
    // objects from later scene closings too.
    for (const int instanceID : flagged)
    {
        if (Object* object = Object::GetOrLoadObjectByInstanceID(instanceID))
            SetKeepFlag(*object, false);
    }
    // Set before the finishing steps, so that delayed calls run there already see the new level's
    // index.
    SetLoadedLevel(index);
    LoadLevelFinish(path, managers);

    for (const int instanceID : deactivated)
    {
        auto* gameObject = CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(instanceID));
        // The object may have been destroyed or activated by the steps in between, so both are
        // checked again.
        if (gameObject != nullptr && !gameObject->IsActive())
            gameObject->Activate();
    }
    // Sent after the kept objects are active again, so that they hear of the new level as well.
    SendMessageToAllGameObjects(kLevelWasLoaded, MessageData(index));
    // After the scripts heard of the level: its effects start as at a fresh
    // start, whatever they drew.
    ReseedParticleRandomGenerators();
    ResetClothRandom();
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidFinishLoadingLevel();
}

namespace
{
// The engine's terrain component, whichever script asset names its class:
// games carry their own, and the built-in resources hold none.
bool IsTerrainScript(const MonoScript* script)
{
    return script != nullptr && script->GetScriptClassName() == "Terrain" &&
           script->GetNamespace() == "MivraEngine" && script->GetAssemblyName() == "MivraEngine.dll";
}

// The new level's renderers index the running scene's list past its own
// lightmaps; a terrain shifts its own index and its renderers'.
void ShiftLightmapIndices(const std::vector<int>& loadedObjects, int shift)
{
    // With no lightmaps in the running scene, the new indices are already right.
    if (shift == 0)
        return;
    for (const int instanceID : loadedObjects)
    {
        Object* object = Object::LookupInstanceIDNoLock(instanceID);
        if (object == nullptr)
            continue;
        if (Object::IsDerivedFromClassID(object->GetClassID(), kRendererClassID))
        {
            BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(object);
            // With three lightmaps running, the new level's index 0 becomes 3 and its 1 becomes 4.
            // Renderers without a lightmap keep their value, since it names no place in the list.
            if (renderer != nullptr && renderer->IsLightmapped())
                renderer->SetLightmapIndex(renderer->GetLightmapIndex() + shift);
        }
        else if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object))
        {
            if (IsTerrainScript(behaviour->GetScript()))
                SendMessageToObject(*behaviour, kShiftLightmapIndex, MessageData(shift));
        }
    }
}

void MergeAdditiveLightmaps(const std::vector<int>& loadedObjects)
{
    for (const int instanceID : loadedObjects)
    {
        LightmapSettings* incoming = PPtr<LightmapSettings>(instanceID);
        // The loaded objects are of many classes; the loop passes over them until it meets
        // lightmap settings, and returns after handling those.
        if (incoming == nullptr)
            continue;
        LightmapSettings* running = GetLightmapSettings();
        if (running != nullptr && running != incoming && !incoming->GetLightmaps().empty())
        {
            // The shift is the running list's length before appending. With three running and two
            // incoming it is 3, and the list then grows to five; taken after the append, it would
            // be 5 and point past the end.
            ShiftLightmapIndices(loadedObjects, static_cast<int>(running->GetLightmaps().size()));
            running->AppendLightmaps(incoming->GetLightmaps());
        }
        // Destroyed only after its lightmaps were appended, which leaves the running settings as
        // the ones in use.
        if (running != incoming)
            DestroyObjectLocked(incoming);
        return;
    }
}
} // namespace

void LoadLevelAdditiveFinish(const std::string& path, const std::vector<int>& loadedObjects)
{
    // Needs the level's objects loaded, since it changes their indices, and comes before the
    // queued renderers are updated so that they see the final values.
    MergeAdditiveLightmaps(loadedObjects);
    UnloadLevelStream(path);
    UpdateQueuedRenderers();
}

void LoadFirstLevelFinish(const std::vector<int>& managers)
{
    ResetPlatformInput();
    // No CloseScene comes before the first level, so the level managers already in the table are
    // removed here, before the new ones fill it.
    DestroyLevelManagers();
    FillManagerTable(managers);
    GetPersistentManager()->IntegrateAllThreadedObjects();
    UnloadLevelStream(kFirstLevelFile);
    FinishLevelManagers();
    UpdateQueuedRenderers();
}

void DestroyAllObjects()
{
    // Held for the whole teardown, as FreeLoadedObjects requires.
    ObjectCreationLock lock;
    // Unflagged game objects go first, and the second pass takes the flagged ones.
    FreeLoadedObjects(GameObject::kClassID, [](const Object& object) { return !CarriesKeepFlag(object); });
    FreeLoadedObjects(GameObject::kClassID, [](const Object&) { return true; });
    // After the game objects, whose components may still give back what
    // they took from these.
    TextMeshGenerator2::ClearAll();
    if (RenderBufferManager* renderBuffers = GetRenderBufferManagerPtr())
    {
        renderBuffers->ReleaseAllTempBuffers();
        // The grab passes' texture went with the pool.
        ShaderLang::ForgetGrabTexture();
    }
    // Managers are spared in both passes, because objects being freed may still call on them.
    FreeLoadedObjects(Object::kClassID,
                      [](const Object& object) { return !IsManager(object) && !CarriesKeepFlag(object); });
    FreeLoadedObjects(Object::kClassID, [](const Object& object) { return !IsManager(object); });
    ManagerTable& table = GetManagerTable();
    PersistentManager* persistentManager = GetPersistentManager();
    // Goes from the last slot down to 1. Slot 0 is left out, so whatever it holds stays until the
    // final pass.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = table.managers[slot];
        if (manager == nullptr)
            continue;
        // The object's tie to its file is dropped while it still exists, and the slot is cleared
        // after the free so that no lookup returns a dead pointer.
        if (persistentManager != nullptr)
            persistentManager->MakeObjectTransient(manager->GetInstanceID(), 0);
        FreeObjectMemory(manager);
        table.managers[slot] = nullptr;
    }
    // Takes everything still loaded, flagged or not, managers included.
    FreeLoadedObjects(Object::kClassID, [](const Object&) { return true; });
}

void CollectAllManagedGarbage()
{
    // Asking for the highest generation makes this a full collection. Without a running Mono there
    // is no managed heap, and nothing happens.
    if (IsMonoRunning())
        mono_gc_collect(mono_gc_max_generation());
}
