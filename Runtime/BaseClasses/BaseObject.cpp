/*
 * Keeps the table from instance ID to live object and runs an object's life around it. Creation
 * goes through the class record's factory, then gives the object an ID and enters it in the table,
 * except on the loading thread with a given ID. Destruction detaches the object from its
 * serialized file, runs the destructor, which erases the entry and lets go of the managed twin,
 * and returns the memory to the owning allocator. One mutex guards both the table and the run-time
 * ID counter; Locked variants take it and then run the same table code as the NoLock ones.
 */
#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/Word.h"

#include <unordered_set>

namespace
{
// Sized so that the table starts with 131072 buckets.
constexpr std::size_t kInitialInstanceIDCapacity = 65535;
constexpr int kFirstRunTimeInstanceIDCounter = -10;
// Even like the first value, so that IDs counted on from it stay storable: the next one is -10002.
constexpr int kClampedRunTimeInstanceIDCounter = -10000;

// Also held by DestroyObjectLocked while the destructor runs, because the destructor erases the
// table entry.
Mutex g_ObjectCreationMutex;
int g_RunTimeInstanceIDCounter = kFirstRunTimeInstanceIDCounter;
bool g_ImmediateDestructionDisabled = false;

// Zero, odd IDs and the table's marker keys can never be entered.
bool IsStorableInstanceID(int instanceID)
{
    // The empty key -1 is odd and already fails the parity test; the deleted key -2 is even and
    // needs a test of its own.
    return instanceID != 0 && (instanceID & 1) == 0 && instanceID != InstanceIDTable::kDeletedKey;
}

void AssertTableChangedOnMainThread()
{
#ifndef NDEBUG
    // Main-thread lookups take no lock, so a change from another thread
    // could meet a lookup in the middle of a resize.
    if (!IsMainThread())
        AssertString("The instance-ID table may only be changed on the main thread");
#endif
}

// So that the file no longer provides a destroyed object.
void DetachFromSerializedFile(const Object& object)
{
    PersistentManagerInterface* persistentManager = GetPersistentManagerInterface();
    if (object.IsPersistent() && persistentManager != nullptr)
        persistentManager->MakeObjectTransient(object.GetInstanceID(), 1);
}

// An erased entry leaves a marker that counts as a full bucket until a
// rehash, and with shrinking off every rehash the markers force doubles the
// table: objects coming and going would grow it without end. Before an
// insert or a reservation, after erasures of a quarter of the buckets, the
// table is rebuilt for the objects left (never below its first size), which
// drops the markers and lets go of the buckets of an unloaded level, over
// which every walk of the loaded objects would go on stepping.
std::size_t g_ErasedSinceRebuild = 0;

void DropErasedMarkers(InstanceIDTable& table)
{
    // At 131072 buckets this waits for 32768 erasures, which spreads the cost of a rebuild over
    // many of them.
    if (g_ErasedSinceRebuild < table.bucket_count() / 4)
        return;
    // The constructor sets the marker keys and the first size. Copying by iterator then carries
    // over live entries alone, so the markers stay behind in the old table, which is freed on
    // return.
    InstanceIDTable rebuilt;
    rebuilt.resize(table.size());
    rebuilt.insert(table.begin(), table.end());
    table.swap(rebuilt);
    g_ErasedSinceRebuild = 0;
}

void DetachDestroyedAlong(Object& object)
{
    for (Object* along : CollectDestroyedWith(object))
    {
        // The callers handle the object itself: one detaches it beforehand, the other goes by its
        // ID even when nothing is loaded.
        if (along != &object)
            DetachFromSerializedFile(*along);
    }
}

} // namespace

// Uses an explicit stack, so a deep hierarchy costs heap and not call stack. The object itself
// comes first: if A reports B and C, and C reports D, the result is A, C, D, B.
std::vector<Object*> CollectDestroyedWith(Object& object)
{
    // Each object once, as damaged data may link a hierarchy into a cycle.
    std::vector<Object*> collected = {&object};
    std::unordered_set<Object*> seen = {&object};
    std::vector<Object*> pending;
    object.CollectDestroyedAlong(pending);
    while (!pending.empty())
    {
        Object* next = pending.back();
        pending.pop_back();
        // The set starts with the object itself, so a link back to it is dropped here too.
        if (!seen.insert(next).second)
            continue;
        collected.push_back(next);
        next->CollectDestroyedAlong(pending);
    }
    return collected;
}

InstanceIDTable::InstanceIDTable() : dense_hash_map(kInitialInstanceIDCapacity)
{
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase.
    set_empty_key(kEmptyKey);
    set_deleted_key(kDeletedKey);
    // Never shrinks by itself, only when rebuilt after many erasures: a
    // shrink on erasure would rehash in the middle of a scene's clean-up.
    set_resizing_parameters(0.0f, 0.5f);
}

InstanceIDTable Object::ms_IDToPointer;
unsigned Object::ms_TableErasures = 0;
unsigned Object::ms_TableChanges = 0;

Object::Object(BaseAllocator* allocator) : m_Allocator(allocator) {}

Object::~Object()
{
    // Must come before the ID is zeroed, as the entry is looked up by it.
    EraseFromTable(this);
    ReleaseScriptingHandle();
    m_InstanceID = 0;
}

void Object::ClearFlagsAndReferences()
{
    // The dirty and persistent bits and the marks of the unused-asset pass survive.
    m_Flags &= ~kHideFlagsMask;
}

void Object::SetHideFlags(int flags)
{
    // The mask cuts the value to four bits, so a larger one cannot spill into the marks: 13
    // becomes 0xD0 in bits 4 to 7.
    m_Flags = (m_Flags & ~kHideFlagsMask) |
              ((static_cast<std::uint32_t>(flags) << kHideFlagsShift) & kHideFlagsMask);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::ReleaseScriptingHandle()
{
    if (m_ScriptingHandle == 0)
        return;
    if (ScriptingHooks* hooks = GetScriptingHooks())
    {
        // Null after WeakenScriptingHandle, which keeps a handle but no raw pointer; then just the
        // handle is freed.
        if (m_ScriptingObject != nullptr)
            hooks->ClearNativePointer(m_ScriptingObject);
        hooks->FreeHandle(m_ScriptingHandle);
    }
    // Forgotten even without hooks, so a second call returns at once.
    m_ScriptingHandle = 0;
    m_ScriptingObject = nullptr;
}

void Object::SetScriptingObject(ScriptingObjectPtr twin)
{
    if (twin == nullptr)
    {
        ReleaseScriptingHandle();
        return;
    }
    ScriptingHooks* hooks = GetScriptingHooks();
    if (hooks == nullptr)
        return;
    m_ScriptingHandle = hooks->NewPinnedHandle(twin);
    m_ScriptingObject = twin;
}

void Object::WeakenScriptingHandle()
{
    ScriptingHooks* hooks = GetScriptingHooks();
    if (m_ScriptingHandle == 0 || hooks == nullptr)
        return;
    // The weak handle is made first, because its target is read through the strong handle that the
    // next line frees.
    ScriptingHandle weak = hooks->NewWeakHandle(hooks->GetHandleTarget(m_ScriptingHandle));
    ReleaseScriptingHandle();
    m_ScriptingHandle = weak;
}

bool Object::StrengthenScriptingHandle()
{
    ScriptingHooks* hooks = GetScriptingHooks();
    if (m_ScriptingHandle == 0 || hooks == nullptr)
        return false;
    ScriptingObjectPtr twin = hooks->GetHandleTarget(m_ScriptingHandle);
    // The weak handle goes in either case: a surviving twin gets a new pinned one below.
    hooks->FreeHandle(m_ScriptingHandle);
    m_ScriptingHandle = 0;
    if (twin == nullptr)
    {
        // The collector took the twin; nothing may reach it any more.
        m_ScriptingObject = nullptr;
        return false;
    }
    m_ScriptingHandle = hooks->NewPinnedHandle(twin);
    m_ScriptingObject = twin;
    return true;
}

void Object::InsertIntoTable(Object* object)
{
    const int instanceID = object->m_InstanceID;
    if (!IsStorableInstanceID(instanceID))
    {
        ErrorString(
            FormatString("%d is not a valid instance ID; the object cannot be found by it", instanceID));
        // The object stays alive with its ID unchanged, but without an entry.
        return;
    }
    AssertTableChangedOnMainThread();
    // Has to precede the insert: a rebuild swaps the table, which would leave the iterator read
    // below pointing into the old one.
    DropErasedMarkers(ms_IDToPointer);
    // An existing entry is left untouched and returned, so one call both finds a duplicate and
    // keeps the earlier holder. Entering the same object twice does nothing and reports nothing.
    std::pair<InstanceIDTable::iterator, bool> inserted = ms_IDToPointer.insert({instanceID, object});
    if (inserted.second)
        ++ms_TableChanges;
    else if (inserted.first->second != object)
        ErrorString(FormatString("Instance ID %d is already in use by another object; the new one cannot be "
                                 "found by it",
                                 instanceID));
}

void Object::EraseFromTable(Object* object)
{
    // Only our own entry: another object may hold the ID after a duplicate.
    InstanceIDTable::iterator found = ms_IDToPointer.find(object->m_InstanceID);
    // An object that was never entered, such as one with ID 0, ends here as well.
    if (found == ms_IDToPointer.end() || found->second != object)
        return;
    AssertTableChangedOnMainThread();
    ms_IDToPointer.erase(found);
    // A rebuild resets this count; the two below run on, so that holders of pointers or lists can
    // compare them with an earlier value.
    ++g_ErasedSinceRebuild;
    ++ms_TableErasures;
    ++ms_TableChanges;
}

Object* Object::AssignNewInstanceIDLocked(Object* object)
{
    // Covers the counter and the insert together, so two callers cannot draw the same ID.
    Mutex::AutoLock lock(g_ObjectCreationMutex);
    return AssignNewInstanceIDNoLock(object);
}

Object* Object::AssignNewInstanceIDNoLock(Object* object)
{
    // Steps of 2 keep the IDs even, as IsStorableInstanceID demands: from -10 the first ID is -12,
    // then -14.
    g_RunTimeInstanceIDCounter -= 2;
    object->m_InstanceID = g_RunTimeInstanceIDCounter;
    InsertIntoTable(object);
    return object;
}

void Object::InsertInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(g_ObjectCreationMutex);
    InsertIntoTable(object);
}

void Object::InsertInstanceIDNoLock(Object* object)
{
    InsertIntoTable(object);
}

void Object::ReserveInstanceIDsLocked(std::size_t count)
{
    Mutex::AutoLock lock(g_ObjectCreationMutex);
    AssertTableChangedOnMainThread();
    // Rebuilt first, so that the reservation outlasts the rebuild.
    DropErasedMarkers(ms_IDToPointer);
    // resize takes the total number of entries, not the extra ones: with 1000 loaded and 500 to
    // come it is asked for 1500.
    ms_IDToPointer.resize(ms_IDToPointer.size() + count);
    // Counted even when there was room already, since a resize may reorder the buckets.
    ++ms_TableChanges;
}

Object* Object::LookupInstanceIDLocked(int instanceID)
{
    Mutex::AutoLock lock(g_ObjectCreationMutex);
    return LookupInstanceIDNoLock(instanceID);
}

Object* Object::GetOrLoadObjectByInstanceID(int instanceID)
{
    PersistentManagerInterface* persistentManager = GetPersistentManagerInterface();
    if (!IsMainThread())
    {
        // Takes the lock because the main thread may be changing the table at this moment.
        if (Object* object = LookupInstanceIDLocked(instanceID))
            return object;
        return persistentManager != nullptr ? persistentManager->ReadObjectThreaded(instanceID) : nullptr;
    }
    if (instanceID == 0)
        return nullptr;
    if (Object* object = LookupInstanceIDNoLock(instanceID))
        return object;
    // A negative ID was handed out at run time and has no file behind it, so a miss is final.
    if (instanceID < 0 || persistentManager == nullptr)
        return nullptr;
    return persistentManager->ReadAndActivateObject(instanceID);
}

bool Object::IsObjectAvailable(int instanceID)
{
    // Looks without the lock and loads nothing itself; a miss is put to the persistent manager as
    // a question.
    if (LookupInstanceIDNoLock(instanceID) != nullptr)
        return true;
    PersistentManagerInterface* persistentManager = GetPersistentManagerInterface();
    return persistentManager != nullptr && persistentManager->CanProduceObject(instanceID);
}

void Object::ZeroLoadedInstanceIDs(int* instanceIDs, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // Entries are zeroed in place, so the IDs still to be loaded keep their positions and the
        // array its length.
        if (LookupInstanceIDNoLock(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

// With a null list it just counts; otherwise it appends, leaving what the list already holds.
int Object::FindLoadedObjectsOfClass(int classID, std::vector<Object*>* objects)
{
    return VisitLoadedObjectsOfClass(classID,
                                     [objects](int, Object* object, int)
                                     {
                                         if (objects != nullptr)
                                             objects->push_back(object);
                                     });
}

int Object::CollectLoadedObjectsOfClass(int classID, std::vector<int>* instanceIDs)
{
    return VisitLoadedObjectsOfClass(classID,
                                     [instanceIDs](int instanceID, Object*, int)
                                     {
                                         if (instanceIDs != nullptr)
                                             instanceIDs->push_back(instanceID);
                                     });
}

Object* Object::CreateObjectByClassID(int classID, int instanceID, BaseAllocator* allocator,
                                      ObjectCreationMode mode)
{
    const ClassRecord* record = FindClassRecord(classID);
    // An unknown class ID and a class that cannot be instantiated both give null.
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    Object* object = record->factory(allocator != nullptr ? allocator : &GetMivraDefaultAllocator(), mode);
    if (object == nullptr)
        return nullptr;

    // ID 0 asks for a fresh run-time ID; such an object is returned without being marked dirty.
    if (instanceID == 0)
    {
        if (mode == kCreateObjectNoLock)
            AssignNewInstanceIDNoLock(object);
        else
            AssignNewInstanceIDLocked(object);
        return object;
    }

    // From the loading thread the persistent manager enters it later.
    object->m_InstanceID = instanceID;
    if (mode == kCreateObjectFromLoadingThread)
        return object;
    if (mode == kCreateObjectNoLock)
        InsertInstanceIDNoLock(object);
    else
        InsertInstanceIDLocked(object);
    object->SetDirty();
    return object;
}

void Object::ForgetInstanceID(int instanceID)
{
    // Done even if no object is loaded under the ID.
    if (PersistentManagerInterface* persistentManager = GetPersistentManagerInterface())
        persistentManager->MakeObjectTransient(instanceID, 0);
    Object* object = LookupInstanceIDNoLock(instanceID);
    if (object != nullptr)
        DetachDestroyedAlong(*object);
    Mutex::AutoLock lock(g_ObjectCreationMutex);
    // Accepts the null of an ID without a loaded object.
    FreeObjectMemory(object);
}

int ClampRunTimeInstanceIDCounter()
{
    // Moves the counter down, never up: -12 becomes -10000, while -12000 stays. Raising it would
    // hand out IDs that may still be in use.
    if (g_RunTimeInstanceIDCounter > kClampedRunTimeInstanceIDCounter)
        g_RunTimeInstanceIDCounter = kClampedRunTimeInstanceIDCounter;
    return g_RunTimeInstanceIDCounter;
}

void* AllocateObjectMemory(BaseAllocator* allocator, std::size_t size, std::size_t alignment)
{
    // FreeObjectMemory returns both kinds of block through the same Deallocate call.
    if (alignment > kAllocatorAlignment)
        return allocator->AllocateAligned(size, alignment);
    return allocator->Allocate(size);
}

void DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    DetachFromSerializedFile(*object);
    DetachDestroyedAlong(*object);
    // Taken after both detaching steps: waiting for the load mutex under this lock could deadlock
    // with a thread that holds that mutex and wants this lock.
    Mutex::AutoLock lock(g_ObjectCreationMutex);
    FreeObjectMemory(object);
}

void DestroyObjectNoLock(Object* object)
{
    if (object == nullptr)
        return;
    // Detaches this object alone; CollectDestroyedWith lists the others for a caller that needs
    // them detached beforehand.
    DetachFromSerializedFile(*object);
    FreeObjectMemory(object);
}

void FreeObjectMemory(Object* object)
{
    // The mark lives in the object, so it stops a re-entry while the destructor runs, not a call
    // made after the memory is gone.
    if (object == nullptr || !object->MarkBeingDestroyed())
        return;
    // The allocator and the start address are read before the destructor runs, as a destroyed
    // object can no longer be asked for them.
    BaseAllocator* allocator = object->GetAllocator();
    // The start of the whole object, whatever the static type.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    allocator->Deallocate(memory);
}

// Needs a matching UnlockObjectCreation on every path out; ObjectCreationLock sees to that by
// scope.
void LockObjectCreation()
{
    g_ObjectCreationMutex.Lock();
}

void UnlockObjectCreation()
{
    g_ObjectCreationMutex.Unlock();
}

void SetDisableImmediateDestruction(bool disable)
{
    // The destroy functions above do not consult this flag; a caller that must respect it asks
    // IsImmediateDestructionDisabled first.
    g_ImmediateDestructionDisabled = disable;
}

bool IsImmediateDestructionDisabled()
{
    return g_ImmediateDestructionDisabled;
}
