/*
 * Sets up a small registered class tree and lets tests watch how object code calls its allocator,
 * persistent manager and script host. StartObjectModel has to run before objects are created by
 * class ID, because it registers the classes and builds the registry. Both fakes install
 * themselves as the current interface when constructed and set it to null when destroyed, so a
 * test keeps one of each alive for as long as objects may call them. Their maps and counters are
 * public: tests fill them beforehand and read them afterwards.
 */
#pragma once
// Test classes and fakes of the persistent manager and the script host for
// the object-model tests. Include it from one file per test program: it
// defines the test classes' registration functions.

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/BaseClasses/ScriptingHooks.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace objecttest
{
// A slice of the engine's class tree, with the engine's IDs.
class GameObject : public EditorExtension
{
    // The namespace makes this a different type from the runtime's own GameObject. The same goes
    // for Component and Behaviour.
    MIVRA_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, 1)
    GameObject(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

class Component : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(Component, EditorExtension, 2)
    Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
};

class Transform : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Transform, Component, 4)
    Transform(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class Behaviour : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Behaviour, Component, 8)
    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class Camera : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Camera, Behaviour, 20)
    Camera(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
};

class Renderer : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Renderer, Component, 25)
    Renderer(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class MeshRenderer : public Renderer
{
    // The ID 23 is lower than the 25 of its base Renderer, so code that expects a base to have the
    // smaller ID fails on this pair.
    MIVRA_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode) {}
};

class Mesh : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
    Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

class Texture : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Texture, NamedObject, 27)
    Texture(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

class Texture2D : public Texture
{
    MIVRA_DECLARE_OBJECT_CLASS(Texture2D, Texture, 28)
    Texture2D(BaseAllocator* allocator, ObjectCreationMode mode) : Texture(allocator, mode) {}
};

class TimeManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

class PlayerSettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

class Scene : public LevelGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(Scene, LevelGameManager, 29)
    Scene(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};

class LightmapSettings : public LevelGameManager
{
    // The highest ID declared here. The limit set in StartObjectModel has to stay above it.
    MIVRA_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, 157)
    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};

// Behaviour, Renderer and Texture are abstract, so tests create their derived classes Camera,
// MeshRenderer and Texture2D instead.
MIVRA_IMPLEMENT_OBJECT_CLASS(GameObject, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Component, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Transform, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Behaviour, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Camera, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Renderer, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MeshRenderer, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Mesh, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Texture, kAbstractClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Texture2D, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(TimeManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(PlayerSettings, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Scene, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(LightmapSettings, kConcreteClass)

// The start-up steps the engine runs: main thread, console on the terminal,
// every class registered and the registry built. Runs once per process.
inline void StartObjectModel()
{
    // The function is inline, so the flag is shared by all callers in the program and later calls
    // return at once.
    static bool started = false;
    if (started)
        return;
    started = true;
    // The first caller's thread is the one recorded, so that call belongs on the test program's
    // main thread.
    RecordMainThread();
    RedirectStandardOutput(nullptr);
    Object::SetMaxClassID(200);
    // Deliberately not in ID order: bases are registered on demand.
    MeshRenderer::AddClassCallbacks();
    GameObject::AddClassCallbacks();
    Component::AddClassCallbacks();
    Transform::AddClassCallbacks();
    Behaviour::AddClassCallbacks();
    Camera::AddClassCallbacks();
    Renderer::AddClassCallbacks();
    Mesh::AddClassCallbacks();
    Texture::AddClassCallbacks();
    Texture2D::AddClassCallbacks();
    TimeManager::AddClassCallbacks();
    PlayerSettings::AddClassCallbacks();
    Scene::AddClassCallbacks();
    LightmapSettings::AddClassCallbacks();
    // These bases come after classes derived from them, which had them registered on demand.
    // Registering a class again therefore has to be harmless.
    EditorExtension::AddClassCallbacks();
    NamedObject::AddClassCallbacks();
    GameManager::AddClassCallbacks();
    LevelGameManager::AddClassCallbacks();
    GlobalGameManager::AddClassCallbacks();
    // Builds the registry from the classes registered above, so a new test class needs its call
    // before this line.
    Object::InitializeClassRegistry();
    FillManagerClassIDs(GetManagerTable());
}

// Counts every allocation and release.
class CountingAllocator : public BaseAllocator
{
public:
    bool GetFlag() const override { return false; }
    // Claims every address, including null and memory that came from elsewhere.
    bool Owns(const void*) const override { return true; }
    // Forwards to the aligned version, which does the counting, so one request counts once.
    void* Allocate(std::size_t size) override { return AllocateAligned(size, kAllocatorAlignment); }
    void* AllocateAligned(std::size_t size, std::size_t alignment) override
    {
        ++allocations;
        return GetMivraDefaultAllocator().AllocateAligned(size, alignment);
    }
    void Deallocate(void* memory) override
    {
        // Counted before the memory is passed on, so releasing null counts too. Once everything is
        // given back, both counters should have risen by the same amount.
        ++releases;
        GetMivraDefaultAllocator().Deallocate(memory);
    }
    int allocations = 0;
    int releases = 0;
};

// Stands in for the persistent manager: "files" are a map from instance ID
// to the class stored under it; every call is counted.
class FakePersistentManager : public PersistentManagerInterface
{
public:
    FakePersistentManager() { SetPersistentManagerInterface(this); }
    // Sets null and does not restore an earlier manager, so nested fakes would leave none
    // installed.
    ~FakePersistentManager() override { SetPersistentManagerInterface(nullptr); }

    // Creates the stored class under the requested instance ID and marks the object persistent. An
    // unknown ID gives null but is still counted, so tests can tell a failed read from no read.
    Object* ReadAndActivateObject(int instanceID) override
    {
        ++readAndActivateCalls;
        std::map<int, int>::const_iterator stored = storedClassIDs.find(instanceID);
        if (stored == storedClassIDs.end())
            return nullptr;
        Object* object =
            Object::CreateObjectByClassID(stored->second, instanceID, nullptr, kCreateObjectDefault);
        if (object != nullptr)
            object->SetIsPersistent(true);
        return object;
    }
    // Differs from the read above in the creation mode and in leaving the persistent bit alone.
    Object* ReadObjectThreaded(int instanceID) override
    {
        ++readThreadedCalls;
        std::map<int, int>::const_iterator stored = storedClassIDs.find(instanceID);
        if (stored == storedClassIDs.end())
            return nullptr;
        return Object::CreateObjectByClassID(stored->second, instanceID, nullptr,
                                             kCreateObjectFromLoadingThread);
    }
    bool CanProduceObject(int instanceID) override { return storedClassIDs.count(instanceID) != 0; }
    void MakeObjectTransient(int instanceID, int mode) override
    {
        // Recorded before the lookup, so a call for an ID without an object shows up as well. The
        // mode has no other effect here.
        transientCalls.push_back({instanceID, mode});
        // The manager also clears the bit, holding the lock as it does.
        if (Object* object = Object::LookupInstanceIDNoLock(instanceID))
            object->SetIsPersistent(false);
    }

    // Instance ID to class ID. Reading does not remove an entry, so an object that was destroyed
    // can be read again.
    std::map<int, int> storedClassIDs;
    int readAndActivateCalls = 0;
    int readThreadedCalls = 0;
    std::vector<std::pair<int, int>> transientCalls;
};

// Stands in for the script host. Twins are addresses of slots in an array;
// a twin's native pointer is the slot's value.
class FakeScriptingHooks : public ScriptingHooks
{
public:
    FakeScriptingHooks() { SetScriptingHooks(this); }
    ~FakeScriptingHooks() override { SetScriptingHooks(nullptr); }

    // The index has to be 0 to 3 and is not checked. A twin is an address inside this object, so
    // it is valid only while the fake lives.
    ScriptingObjectPtr Twin(int index)
    {
        return reinterpret_cast<ScriptingObjectPtr>(&nativePointers[index]);
    }
    // Returns a reference to the slot, so tests can set the native pointer through it as well as
    // read it.
    Object*& NativePointerOf(ScriptingObjectPtr twin) { return *reinterpret_cast<Object**>(twin); }

    ScriptingHandle NewPinnedHandle(ScriptingObjectPtr twin) override { return NewHandle(twin, false); }
    ScriptingHandle NewWeakHandle(ScriptingObjectPtr twin) override { return NewHandle(twin, true); }
    // Gives null for a handle that was freed or never made, and for a weak one whose twin is in
    // the collected set. A pinned handle to that same twin still returns it.
    ScriptingObjectPtr GetHandleTarget(ScriptingHandle handle) override
    {
        std::map<ScriptingHandle, Handle>::const_iterator found = handles.find(handle);
        if (found == handles.end() || (found->second.weak && collected.count(found->second.twin) != 0))
            return nullptr;
        return found->second.twin;
    }
    // Freeing an unknown handle does nothing, since erasing a missing key has no effect.
    void FreeHandle(ScriptingHandle handle) override { handles.erase(handle); }
    void ClearNativePointer(ScriptingObjectPtr twin) override { NativePointerOf(twin) = nullptr; }

    struct Handle
    {
        ScriptingObjectPtr twin;
        bool weak;
    };
    Object* nativePointers[4] = {};
    std::map<ScriptingHandle, Handle> handles;
    // Twins the collector took; only weak handles lose them.
    std::set<ScriptingObjectPtr> collected;

private:
    ScriptingHandle NewHandle(ScriptingObjectPtr twin, bool weak)
    {
        // Counts up before use, so the first handle is 1 and 0 is left free. Freed numbers are not
        // handed out again, which makes a stale handle find nothing.
        handles[++m_LastHandle] = {twin, weak};
        return m_LastHandle;
    }
    ScriptingHandle m_LastHandle = 0;
};
} // namespace objecttest
