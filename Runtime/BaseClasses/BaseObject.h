#pragma once
// The base of every engine object: its owning allocator, instance ID, flag
// word and managed twin; the process-wide instance-ID table that maps an ID
// to its live object; the class registry with its one-lookup derivation
// test; creating objects by class ID and destroying them.

#include "Runtime/BaseClasses/ScriptingHooks.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <sparsehash/dense_hash_map>
#include <string>
#include <type_traits>
#include <vector>

class BaseAllocator;
class Object;
class TypeTreeTransfer;
class SafeBinaryRead;
class StreamWriteTransfer;
class StreamReadSwappedTransfer;
class StreamReadTransfer;
class IDRemapTransfer;

// Handed to every factory and constructor of an engine class.
enum ObjectCreationMode
{
    // Main thread; entering the instance-ID table takes the global object lock.
    kCreateObjectDefault = 0,
    // The loading thread; the persistent manager enters the object later.
    kCreateObjectFromLoadingThread = 1,
    // The caller holds the global object lock.
    kCreateObjectNoLock = 2,
};

using ObjectFactory = Object* (*)(BaseAllocator* allocator, ObjectCreationMode mode);
using ClassCallback = void (*)();

struct ClassRecord
{
    const ClassRecord* base = nullptr;
    // Null for classes that cannot be instantiated.
    ObjectFactory factory = nullptr;
    int classID = 0;
    std::string name;
    int size = 0;
    bool isAbstract = false;
};

// Robert Jenkins' 32-bit integer mix.
struct InstanceIDHash
{
    std::size_t operator()(int instanceID) const
    {
        std::uint32_t a = static_cast<std::uint32_t>(instanceID);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};

// Open addressing; -1 marks empty and -2 deleted buckets, so neither is ever
// an instance ID.
class InstanceIDTable : public google::dense_hash_map<int, Object*, InstanceIDHash>
{
public:
    static constexpr int kEmptyKey = -1;
    static constexpr int kDeletedKey = -2;
    InstanceIDTable();
};

class Object
{
public:
    static constexpr int kClassID = 0;
    static constexpr const char* kClassName = "Object";
    // The hide flags of objects the engine makes for its own use.
    static constexpr int kHideAndDontSave = 13;

    explicit Object(BaseAllocator* allocator);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Erases the instance ID and lets go of the managed twin. The memory is
    // released by the destroy functions, through the owning allocator.
    virtual ~Object();

    virtual void OnAfterLoad(int /*mode*/) {}
    virtual void OnAfterLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void ResetToDefaults() {}
    virtual void ResetWithContext() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    virtual void ClearFlagsAndReferences();
    // True when the unused-asset pass marks the object reached without
    // following its references.
    virtual bool HasNoTrackedReferences() const { return false; }
    virtual int GetClassID() const { return kClassID; }
    virtual void SetHideFlags(int flags);
    virtual bool IsMonoBehaviour() const { return false; }
    // Appends the objects that this one's destructor destroys with it, so
    // that they leave their files before the global object lock is taken.
    virtual void CollectDestroyedAlong(std::vector<Object*>& /*objects*/) {}

    // One entry per transfer kind; Object has no serialized fields. A class
    // with fields of its own declares MIVRA_DECLARE_SERIALIZE() and
    // implements the entries with MIVRA_IMPLEMENT_SERIALIZE (ObjectTransfer.h).
    virtual void DoTypeTreeTransfer(TypeTreeTransfer&) {}
    virtual void DoSafeBinaryRead(SafeBinaryRead&) {}
    virtual void DoStreamWriteTransfer(StreamWriteTransfer&) {}
    virtual void DoStreamReadSwappedTransfer(StreamReadSwappedTransfer&) {}
    virtual void DoStreamReadTransfer(StreamReadTransfer&) {}
    virtual void DoIDRemapTransfer(IDRemapTransfer&) {}
    // The end of every class's chain of base transfers.
    template <class TransferFunction> void Transfer(TransferFunction&) {}

    int GetInstanceID() const { return m_InstanceID; }
    BaseAllocator* GetAllocator() const { return m_Allocator; }
    const std::string& GetClassName() const { return GetClassNameByID(GetClassID()); }

    void SetDirty() { m_Flags |= kDirtyBit; }
    void ClearDirty() { m_Flags &= ~kDirtyBit; }
    bool IsDirty() const { return (m_Flags & kDirtyBit) != 0; }
    // Set and cleared by the persistent manager.
    void SetIsPersistent(bool persistent);
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    // False when the destruction has begun already: a damaged hierarchy can
    // lead a destruction back to an object on its way out.
    bool MarkBeingDestroyed()
    {
        if (m_Flags & kBeingDestroyedBit)
            return false;
        m_Flags |= kBeingDestroyedBit;
        return true;
    }
    int GetHideFlags() const { return static_cast<int>((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }

    // The marks of the unused-asset pass, meaningful during one pass only.
    static constexpr std::uint32_t kMarkedBit = 1u << 8;
    static constexpr std::uint32_t kReachedBit = 1u << 9;
    static constexpr std::uint32_t kScriptInstanceLostBit = 1u << 10;
    bool HasMarks(std::uint32_t bits) const { return (m_Flags & bits) == bits; }
    void AddMarks(std::uint32_t bits) { m_Flags |= bits & kMarksMask; }
    void ClearMarks() { m_Flags &= ~kMarksMask; }

    // The managed twin. Null detaches it: the twin's pointer back is cleared
    // and its handle freed. Attach a twin only to an object that has none.
    void SetScriptingObject(ScriptingObjectPtr twin);
    ScriptingObjectPtr GetScriptingObject() const { return m_ScriptingObject; }
    ScriptingHandle GetScriptingHandle() const { return m_ScriptingHandle; }
    // Lets the collector take the twin unless something else holds it.
    void WeakenScriptingHandle();
    // True when the twin survived and is held strongly again.
    bool StrengthenScriptingHandle();

    // Instance IDs and the table. Locked variants take the global object
    // lock; the others expect the caller to hold it or to be the only thread
    // at work. Only the main thread may change the table, since lookups there
    // take no lock.
    static Object* AssignNewInstanceIDLocked(Object* object);
    static Object* AssignNewInstanceIDNoLock(Object* object);
    // Enters the object under its present ID; an ID in use by another object
    // is reported and keeps its object.
    static void InsertInstanceIDLocked(Object* object);
    static void InsertInstanceIDNoLock(Object* object);
    // Room for that many more objects, so that entering a batch of them
    // grows the table at most once.
    static void ReserveInstanceIDsLocked(std::size_t count);
    static Object* LookupInstanceIDLocked(int instanceID);
    static Object* LookupInstanceIDNoLock(int instanceID)
    {
        InstanceIDTable::const_iterator found = ms_IDToPointer.find(instanceID);
        return found != ms_IDToPointer.end() ? found->second : nullptr;
    }
    // Loads the object on a miss: on the main thread only positive IDs, which
    // belong to serialized files.
    static Object* GetOrLoadObjectByInstanceID(int instanceID);
    static bool IsObjectAvailable(int instanceID);
    static void ZeroLoadedInstanceIDs(int* instanceIDs, std::size_t count);
    // Walks the table in bucket order; a class derives from itself.
    static int FindLoadedObjectsOfClass(int classID, std::vector<Object*>* objects);
    // Calls visit(instanceID, object, objectClassID) for each entry whose
    // object derives from the class, in bucket order; returns their count.
    // The visit reads at most the first kBytesRead bytes of each object,
    // by default its vtable pointer alone.
    template <std::size_t kBytesRead = sizeof(void*), class Visit>
    static int VisitLoadedObjectsOfClass(int classID, Visit visit)
    {
        int count = 0;
        // Asking each object its class is a cache miss: the object a few
        // entries ahead is fetched meanwhile.
        constexpr int kPrefetchDistance = 8;
        InstanceIDTable::const_iterator ahead = ms_IDToPointer.begin();
        for (int i = 0; i < kPrefetchDistance && ahead != ms_IDToPointer.end(); ++i)
            ++ahead;
        for (const InstanceIDTable::value_type& entry : ms_IDToPointer)
        {
            if (ahead != ms_IDToPointer.end())
            {
                __builtin_prefetch(ahead->second);
                // The bytes read may end on the next line.
                if constexpr (kBytesRead > sizeof(void*))
                    __builtin_prefetch(reinterpret_cast<const char*>(ahead->second) + kBytesRead - 1);
                ++ahead;
            }
            const int objectClassID = entry.second->GetClassID();
            if (!IsDerivedFromClassID(objectClassID, classID))
                continue;
            ++count;
            visit(entry.first, entry.second, objectClassID);
        }
        return count;
    }
    static int CollectLoadedObjectsOfClass(int classID, std::vector<int>* instanceIDs);
    // Counts the objects that left the table: a pointer taken from it is
    // good while the count stays the same. Main thread only.
    static unsigned GetTableErasureCount() { return ms_TableErasures; }
    // Counts every entry, erasure and rehash of the table: a list taken from
    // it in bucket order stays exact while the count stays the same.
    static unsigned GetTableChangeCount() { return ms_TableChanges; }
    static std::size_t GetInstanceIDTableSize() { return ms_IDToPointer.size(); }
    // The buckets a walk of the loaded objects steps over.
    static std::size_t GetInstanceIDTableBucketCount() { return ms_IDToPointer.bucket_count(); }
    static Object* CreateObjectByClassID(int classID, int instanceID, BaseAllocator* allocator,
                                         ObjectCreationMode mode);
    // Forgets the ID's file, then destroys its loaded object, if any.
    static void ForgetInstanceID(int instanceID);

    // Class registry. Registration runs on the main thread at start-up;
    // afterwards everything here is only read.
    static void AddClassCallbacks(int classID, ClassCallback registerCallback, ClassCallback initCallback,
                                  ClassCallback cleanupCallback);
    static void RegisterClassRecord();
    static void AddClassRecord(int classID, int baseClassID, const char* name, int size,
                               ObjectFactory factory, bool isAbstract);
    static void SetMaxClassID(int maxClassID);
    static void InitializeClassRegistry();
    static void CallClassInitCallbacks();
    static void CallClassCleanupCallbacks();

    static const ClassRecord* FindClassRecord(int classID);
    static int GetClassIDByName(const char* name);
    static int GetClassIDByNameString(const std::string& name);
    static const std::string& GetClassNameByID(int classID);
    // -1 for an unregistered class; 0 for a class without base.
    static int GetBaseClassID(int classID);
    // False for an ID outside the derivation matrix, such as one read from
    // damaged data.
    static bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
    {
        const std::uint32_t side = ms_DerivationSide;
        const std::uint32_t derived = static_cast<std::uint32_t>(derivedClassID);
        const std::uint32_t base = static_cast<std::uint32_t>(baseClassID);
        if (derived >= side || base >= side)
            return false;
        const std::uint32_t bit = derived * side + base;
        return (ms_DerivationBits[bit >> 5] >> (bit & 31)) & 1;
    }
    static void FindDerivedClassIDs(int baseClassID, std::vector<int>& classIDs, bool onlyNonAbstract);

private:
    static constexpr std::uint32_t kDirtyBit = 1u << 0;
    static constexpr std::uint32_t kPersistentBit = 1u << 1;
    static constexpr std::uint32_t kBeingDestroyedBit = 1u << 2;
    static constexpr std::uint32_t kHideFlagsShift = 4;
    static constexpr std::uint32_t kHideFlagsMask = 0xFu << kHideFlagsShift;
    static constexpr std::uint32_t kMarksMask = 0xFFu << 8;

    static void InsertIntoTable(Object* object);
    static void EraseFromTable(Object* object);
    void ReleaseScriptingHandle();

    BaseAllocator* m_Allocator;
    int m_InstanceID = 0;
    std::uint32_t m_Flags = 0;
    ScriptingHandle m_ScriptingHandle = 0;
    ScriptingObjectPtr m_ScriptingObject = nullptr;

    static InstanceIDTable ms_IDToPointer;
    static unsigned ms_TableErasures;
    static unsigned ms_TableChanges;
    static const std::uint32_t* ms_DerivationBits;
    static std::uint32_t ms_DerivationSide;
};

// The persistent manager's post-load step sets the counter to -10000 unless
// it is already lower; returns the counter.
int ClampRunTimeInstanceIDCounter();

// Accept null. Persistent objects are detached from their file first; the
// locked variant detaches everything destroyed along outside the lock, as
// detaching takes the persistent manager's load mutex, which comes first.
void DestroyObjectLocked(Object* object);
void DestroyObjectNoLock(Object* object);
// Runs the destructor and releases the memory; nothing else.
void FreeObjectMemory(Object* object);
// The object and everything its destruction takes along, each once.
std::vector<Object*> CollectDestroyedWith(Object& object);

// The global object lock (recursive).
void LockObjectCreation();
void UnlockObjectCreation();

// Holds the global object lock for its scope.
class ObjectCreationLock
{
public:
    ObjectCreationLock() { LockObjectCreation(); }
    ~ObjectCreationLock() { UnlockObjectCreation(); }
    ObjectCreationLock(const ObjectCreationLock&) = delete;
    ObjectCreationLock& operator=(const ObjectCreationLock&) = delete;
};

// Raised while physics delivers trigger and contact messages.
void SetDisableImmediateDestruction(bool disable);
bool IsImmediateDestructionDisabled();

// Null unless the object's class derives from T: the cast for objects whose
// class is not certain, such as those named by data.
template <class T> T* CastWithClassTest(Object* object)
{
    if constexpr (std::is_same_v<T, Object>)
        return object;
    else
    {
        if (object == nullptr || !Object::IsDerivedFromClassID(object->GetClassID(), T::kClassID))
            return nullptr;
        return static_cast<T*>(object);
    }
}

// Declares what the registry asks of an engine class; put it first in the
// class body. The class takes (allocator, creation mode) in its constructor.
#define MIVRA_DECLARE_OBJECT_CLASS(ClassName, BaseName, ID)                                                  \
public:                                                                                                      \
    using Super = BaseName;                                                                                  \
    static constexpr int kClassID = ID;                                                                      \
    static constexpr const char* kClassName = #ClassName;                                                    \
    int GetClassID() const override                                                                          \
    {                                                                                                        \
        return kClassID;                                                                                     \
    }                                                                                                        \
    static int AddClassCallbacks();                                                                          \
    static void RegisterClassRecord();

// Declares a class's transfer routine and its six transfer entry points; put
// it in the class body after MIVRA_DECLARE_OBJECT_CLASS. The class defines
//     template <class TransferFunction> void ClassName::Transfer(TransferFunction& transfer)
// in its .cpp file (the base class's Transfer first, then SetVersion, then
// its fields in stored order), followed by MIVRA_IMPLEMENT_SERIALIZE(ClassName).
#define MIVRA_DECLARE_SERIALIZE()                                                                            \
public:                                                                                                      \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);                             \
    void DoTypeTreeTransfer(TypeTreeTransfer& transfer) override;                                            \
    void DoSafeBinaryRead(SafeBinaryRead& transfer) override;                                                \
    void DoStreamWriteTransfer(StreamWriteTransfer& transfer) override;                                      \
    void DoStreamReadSwappedTransfer(StreamReadSwappedTransfer& transfer) override;                          \
    void DoStreamReadTransfer(StreamReadTransfer& transfer) override;                                        \
    void DoIDRemapTransfer(IDRemapTransfer& transfer) override;

enum ClassKind
{
    kConcreteClass,
    // Registered without factory: nothing can create one.
    kAbstractClass,
};

// Memory for one object of the given size and alignment from the allocator;
// null when it has none.
void* AllocateObjectMemory(BaseAllocator* allocator, std::size_t size, std::size_t alignment);

template <class T> Object* ProduceObject(BaseAllocator* allocator, ObjectCreationMode mode)
{
    void* memory = AllocateObjectMemory(allocator, sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T(allocator, mode) : nullptr;
}

// Registers the base first when it has no record yet.
template <class T, ClassKind kind> void RegisterClassRecordOf()
{
    using Base = typename T::Super;
    if (Object::FindClassRecord(Base::kClassID) == nullptr)
        Base::RegisterClassRecord();
    ObjectFactory factory = nullptr;
    if constexpr (kind == kConcreteClass)
        factory = &ProduceObject<T>;
    Object::AddClassRecord(T::kClassID, Base::kClassID, T::kClassName, static_cast<int>(sizeof(T)), factory,
                           kind == kAbstractClass);
}

// Defines the registration entry and the register callback of a class.
#define MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ClassName, kind, initCallback, cleanupCallback)          \
    void ClassName::RegisterClassRecord()                                                                    \
    {                                                                                                        \
        RegisterClassRecordOf<ClassName, kind>();                                                            \
    }                                                                                                        \
    int ClassName::AddClassCallbacks()                                                                       \
    {                                                                                                        \
        Object::AddClassCallbacks(kClassID, &ClassName::RegisterClassRecord, initCallback, cleanupCallback); \
        return kClassID;                                                                                     \
    }

#define MIVRA_IMPLEMENT_OBJECT_CLASS(ClassName, kind)                                                        \
    MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ClassName, kind, nullptr, nullptr)
