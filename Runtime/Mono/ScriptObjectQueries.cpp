#include "Runtime/Mono/ScriptObjectQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/ComponentScriptHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RadixSort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mono/metadata/appdomain.h>
#include <vector>

namespace
{
// The hide flag that keeps an object out of the searches of scripts.
constexpr int kHideFromSearches = 4;

// What a component query looks for: script behaviours of a script class, or
// components derived from an engine class (-1 matches nothing).
struct ComponentQuery
{
    static ComponentQuery ForScriptClass(MonoClass* scriptClass)
    {
        return {scriptClass, MonoBehaviour::kClassID};
    }
    static ComponentQuery ForManagedType(MonoClass* klass)
    {
        return IsScriptClass(klass) ? ForScriptClass(klass)
                                    : ComponentQuery{nullptr, EngineClassIDNamedBy(klass)};
    }

    MonoClass* scriptClass;
    int classID;
};

// The lookups answer these once per class, or pair of classes, until the
// assemblies reload.
struct ClassRelationCache
{
    struct Relation
    {
        MonoClass* klass = nullptr;
        MonoClass* parent = nullptr;
        bool derives = false;
    };
    struct Query
    {
        MonoClass* klass = nullptr;
        ComponentQuery query{nullptr, -1};
    };
    struct TypeObject
    {
        MonoReflectionType* type = nullptr;
        MonoClass* klass = nullptr;
    };
    std::array<Relation, 64> relations;
    std::array<Query, 16> queries;
    std::array<TypeObject, 16> typeObjects;
    MonoClass* runtimeTypeClass = nullptr;
};
ClassRelationCache g_ClassRelations;

std::size_t CacheSlot(const void* first, const void* second, std::size_t slots)
{
    const std::uintptr_t hash =
        (reinterpret_cast<std::uintptr_t>(first) >> 4) * 31 + (reinterpret_cast<std::uintptr_t>(second) >> 4);
    return hash % slots;
}

bool DerivesFromScriptClass(MonoClass* klass, MonoClass* parent)
{
    auto& relation = g_ClassRelations.relations[CacheSlot(klass, parent, g_ClassRelations.relations.size())];
    if (relation.klass != klass || relation.parent != parent)
        relation = {klass, parent, IsScriptSubclassOf(klass, parent)};
    return relation.derives;
}

ComponentQuery QueryForManagedType(MonoClass* klass)
{
    auto& cached = g_ClassRelations.queries[CacheSlot(klass, nullptr, g_ClassRelations.queries.size())];
    if (cached.klass != klass)
        cached = {klass, ComponentQuery::ForManagedType(klass)};
    return cached.query;
}

// The class a script's type object stands for. The runtime's own type
// objects are pinned and live as long as the domain, so their classes are
// kept; other type objects (of emitted types) are asked each time.
MonoClass* ClassOfTypeObject(MonoReflectionType* type)
{
    if (type == nullptr)
        return nullptr;
    auto& cached =
        g_ClassRelations.typeObjects[CacheSlot(type, nullptr, g_ClassRelations.typeObjects.size())];
    if (cached.type == type)
        return cached.klass;
    MonoClass* klass = ReflectionTypeToClass(type);
    MonoClass*& runtimeTypeClass = g_ClassRelations.runtimeTypeClass;
    if (runtimeTypeClass == nullptr)
        runtimeTypeClass = mono_object_get_class(
            reinterpret_cast<MonoObject*>(ClassToReflectionType(mono_get_object_class())));
    if (klass != nullptr && mono_object_get_class(reinterpret_cast<MonoObject*>(type)) == runtimeTypeClass)
        cached = {type, klass};
    return klass;
}

// Hands each matching component to visit, in list order, while visit
// answers true. Components of other classes are not resolved.
template <class Visit>
void ForEachMatchingComponent(GameObject& gameObject, const ComponentQuery& query, Visit visit)
{
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(index), query.classID))
            continue;
        Component* component = gameObject.GetComponentAtIndex(index);
        if (component == nullptr)
            continue;
        if (query.scriptClass != nullptr)
        {
            const MonoBehaviour* behaviour = CastWithClassTest<MonoBehaviour>(component);
            if (behaviour == nullptr ||
                !DerivesFromScriptClass(behaviour->GetScriptClass(), query.scriptClass))
                continue;
        }
        if (!visit(*component))
            return;
    }
}

// A script behaviour's twin is its script instance.
MonoObject* TwinOfMatch(Component& component, const ComponentQuery& query)
{
    return query.scriptClass != nullptr ? static_cast<MonoBehaviour&>(component).GetInstance()
                                        : GetOrCreateManagedWrapper(&component);
}

MonoObject* FirstMatchingTwin(GameObject& gameObject, const ComponentQuery& query)
{
    MonoObject* found = nullptr;
    ForEachMatchingComponent(gameObject, query,
                             [&](Component& component)
                             {
                                 found = TwinOfMatch(component, query);
                                 return false;
                             });
    return found;
}

Object* NativePointerOf(MonoObject* twin)
{
    return FieldAt<Object*>(twin, GetScriptingObjectLayout().nativePointerOffset);
}

// Null, detached from an object that is gone, or standing for nothing.
bool IsDeadTwin(MonoObject* twin)
{
    if (twin == nullptr)
        return true;
    if (NativePointerOf(twin) != nullptr)
        return false;
    const int instanceID = GetScriptingInstanceIDUnchecked(twin);
    return instanceID == 0 || (Object::LookupInstanceIDNoLock(instanceID) == nullptr &&
                               LoadObjectFromPersistentManager(instanceID) == nullptr);
}

bool IsScriptableObjectHost(Component& component)
{
    const MonoBehaviour* behaviour = CastWithClassTest<MonoBehaviour>(&component);
    const MonoScript* script =
        behaviour != nullptr ? static_cast<MonoScript*>(behaviour->GetScript()) : nullptr;
    return script != nullptr && script->GetScriptKind() == kScriptScriptableObject;
}

// Not read from a file, and active where activity applies. The class ID is
// the object's own.
bool IsSceneObject(Object& object, int classID)
{
    if (object.IsPersistent())
        return false;
    if (Object::IsDerivedFromClassID(classID, GameObject::kClassID))
        return static_cast<GameObject&>(object).IsActive();
    if (!Object::IsDerivedFromClassID(classID, Component::kClassID))
        return true;
    Component& component = static_cast<Component&>(object);
    if (IsScriptableObjectHost(component))
        return true;
    const GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

// Whether the search takes the object. For a component in a scene search
// this may load its game object or script, and loading runs scripts.
bool IsFoundInMode(Object& object, int classID, FindObjectsMode mode)
{
    if (mode != kFindAllObjects && (object.GetHideFlags() & kHideFromSearches) != 0)
        return false;
    return mode != kFindSceneObjects || IsSceneObject(object, classID);
}

// A loaded object of the searched class as the table walk saw it.
struct FoundObject
{
    enum Verdict : std::uint8_t
    {
        kTaken,
        kLeftOut,
        // Deciding may load objects, so it waits until the walk is over.
        kUndecided,
    };
    int instanceID;
    Verdict verdict;
    Object* object;
    MonoObject* twin;
};

// Sees every loaded object of the class once, under one lock that also
// covers taking the twins (the loading thread binds twins too). Nothing here
// loads, so each object is decided at once unless deciding may load. True
// when every object is decided.
bool WalkObjectsOfClass(int classID, FindObjectsMode mode, std::vector<FoundObject>& found)
{
    bool decided = true;
    ObjectCreationLock lock;
    // The walk reads the base fields of each object: hide flags and twin.
    Object::VisitLoadedObjectsOfClass<sizeof(Object)>(
        classID,
        [&found, &decided, mode](int instanceID, Object* object, int objectClassID)
        {
            FoundObject::Verdict verdict = FoundObject::kUndecided;
            if (mode == kFindSceneObjects && Object::IsDerivedFromClassID(objectClassID, Component::kClassID))
                decided = false;
            else
                verdict =
                    IsFoundInMode(*object, objectClassID, mode) ? FoundObject::kTaken : FoundObject::kLeftOut;
            found.push_back({instanceID, verdict, object, object->GetScriptingObject()});
        });
    return decided;
}

// Decides the objects left undecided, in instance-ID order. Deciding may
// load objects (a behaviour's script, a component's game object), and loading
// runs script constructors, which may change or destroy objects: once the
// table has changed, every later object is looked up again by ID and decided
// afresh, and the twins taken in the walk no longer hold. They are then taken
// again when no script code can run any more and free one.
void DecideAfterTheWalk(FindObjectsMode mode, std::vector<FoundObject>& found,
                        const std::vector<std::uint32_t>& order)
{
    const unsigned walkedChanges = Object::GetTableChangeCount();
    const unsigned erasures = Object::GetTableErasureCount();
    for (const std::uint32_t index : order)
    {
        FoundObject& entry = found[index];
        if (Object::GetTableChangeCount() == walkedChanges && entry.verdict != FoundObject::kUndecided)
            continue;
        Object* object = entry.object;
        if (Object::GetTableErasureCount() != erasures)
        {
            object = Object::LookupInstanceIDNoLock(entry.instanceID);
            if (object == nullptr)
                object = LoadObjectFromPersistentManager(entry.instanceID);
        }
        const bool taken = object != nullptr && IsFoundInMode(*object, object->GetClassID(), mode);
        entry = {entry.instanceID, taken ? FoundObject::kTaken : FoundObject::kLeftOut, object, nullptr};
    }
    if (Object::GetTableChangeCount() == walkedChanges)
        return;
    const bool erased = Object::GetTableErasureCount() != erasures;
    ObjectCreationLock lock;
    for (FoundObject& entry : found)
    {
        if (entry.verdict != FoundObject::kTaken)
            continue;
        if (erased)
            entry.object = Object::LookupInstanceIDNoLock(entry.instanceID);
        entry.twin = entry.object != nullptr ? entry.object->GetScriptingObject() : nullptr;
    }
}

// The twins of the objects taken, in order, made where missing, that are of
// the class; this also keeps the array's element type true for every twin.
void CollectTwinsOfClass(const std::vector<FoundObject>& found, const std::vector<std::uint32_t>& order,
                         MonoClass* klass, std::vector<MonoObject*>& twins)
{
    // The twins of one class share its vtable, so only a twin of another
    // vtable than the last one accepted is asked about its class.
    const MonoVTable* acceptedVTable = nullptr;
    // The entries lie in walk order and each twin's header is a miss of its
    // own: the entry far ahead is fetched, and the twin of one nearer.
    constexpr std::size_t kEntryPrefetchDistance = 16;
    constexpr std::size_t kTwinPrefetchDistance = 8;
    for (std::size_t position = 0; position < order.size(); ++position)
    {
        if (position + kEntryPrefetchDistance < order.size())
            __builtin_prefetch(&found[order[position + kEntryPrefetchDistance]]);
        if (position + kTwinPrefetchDistance < order.size())
            __builtin_prefetch(found[order[position + kTwinPrefetchDistance]].twin);
        const FoundObject& entry = found[order[position]];
        if (entry.verdict != FoundObject::kTaken)
            continue;
        MonoObject* twin = entry.twin != nullptr ? entry.twin : GetOrCreateManagedWrapper(entry.object);
        if (twin == nullptr)
            continue;
        if (twin->vtable != acceptedVTable)
        {
            if (mono_object_isinst(twin, klass) == nullptr)
                continue;
            acceptedVTable = twin->vtable;
        }
        twins.push_back(twin);
    }
}

// The lists of an object search, kept between searches: a search over many
// objects then neither allocates nor touches fresh pages. A search started
// while another runs (from a constructor its filtering runs) takes a set of
// its own.
struct FindBuffers
{
    std::vector<FoundObject> found;
    // The entries of found in instance-ID order.
    std::vector<std::uint32_t> order;
    KeyOrderSpace orderSpace;
    std::vector<MonoObject*> twins;
};

class BorrowedFindBuffers
{
public:
    BorrowedFindBuffers()
    {
        if (!t_Idle.empty())
        {
            m_Buffers = std::move(t_Idle.back());
            t_Idle.pop_back();
        }
        else
            m_Buffers = std::make_unique<FindBuffers>();
        m_Buffers->found.clear();
        m_Buffers->twins.clear();
    }
    ~BorrowedFindBuffers() { t_Idle.push_back(std::move(m_Buffers)); }
    BorrowedFindBuffers(const BorrowedFindBuffers&) = delete;
    BorrowedFindBuffers& operator=(const BorrowedFindBuffers&) = delete;

    FindBuffers* operator->() const { return m_Buffers.get(); }

private:
    static inline thread_local std::vector<std::unique_ptr<FindBuffers>> t_Idle;
    std::unique_ptr<FindBuffers> m_Buffers;
};

MonoArray* NewObjectArray(MonoClass* elementClass, MonoObject* const* elements, std::size_t count)
{
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, count);
    if (count > 0)
        mono_gc_wbarrier_arrayref_copy(mono_array_addr(array, MonoObject*, 0),
                                       const_cast<MonoObject**>(elements), static_cast<int>(count));
    return array;
}
} // namespace

void ForgetScriptClassRelations()
{
    g_ClassRelations = {};
}

bool IsScriptSubclassOf(MonoClass* klass, MonoClass* parent)
{
    return klass != nullptr && parent != nullptr &&
           (klass == parent || mono_class_is_subclass_of(klass, parent, true));
}

bool IsScriptClass(MonoClass* klass)
{
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || mono_class_get_image(klass) != manager->GetEngineImage())
        return true;
    MonoClass* behaviourClass = manager->GetScriptClassForClassID(MonoBehaviour::kClassID);
    return behaviourClass != nullptr &&
           (klass == behaviourClass || mono_class_is_subclass_of(klass, behaviourClass, false));
}

int EngineClassIDNamedBy(MonoClass* klass)
{
    return Object::GetClassIDByName(mono_class_get_name(klass));
}

MonoScript* FindLoadedScriptForClass(MonoClass* scriptClass)
{
    ComponentScriptHooks* hooks = GetComponentScriptHooks();
    return hooks != nullptr ? CastWithClassTest<MonoScript>(hooks->FindScriptByClass(scriptClass)) : nullptr;
}

MonoScript* FindLoadedScriptByClassName(const std::string& className)
{
    ComponentScriptHooks* hooks = GetComponentScriptHooks();
    return hooks != nullptr ? CastWithClassTest<MonoScript>(hooks->FindScriptByClassName(className))
                            : nullptr;
}

bool CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    const bool lhsDead = IsDeadTwin(lhs);
    const bool rhsDead = IsDeadTwin(rhs);
    if (lhsDead || rhsDead)
        return lhsDead && rhsDead;
    return GetScriptingInstanceIDUnchecked(lhs) == GetScriptingInstanceIDUnchecked(rhs);
}

MonoObject* GetComponentByManagedType(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = ClassOfTypeObject(type);
    return klass != nullptr ? FirstMatchingTwin(gameObject, QueryForManagedType(klass)) : nullptr;
}

MonoArray* GetComponentsByManagedType(GameObject& gameObject, MonoReflectionType* type, bool typed)
{
    MonoClass* klass = ClassOfTypeObject(type);
    const MonoManager* manager = GetMonoManagerPtr();
    if (klass == nullptr || manager == nullptr)
        return nullptr;
    MonoClass* elementClass = typed ? klass : manager->GetScriptClassForClassID(Component::kClassID);
    if (elementClass == nullptr)
        return nullptr;
    // Resolving a component may load it and run its script's constructor,
    // so the twins are taken once the walk is over; pinned handles hold them.
    std::vector<int> matches;
    const ComponentQuery query = QueryForManagedType(klass);
    ForEachMatchingComponent(gameObject, query,
                             [&matches](Component& component)
                             {
                                 matches.push_back(component.GetInstanceID());
                                 return true;
                             });
    std::vector<MonoObject*> twins;
    for (const int instanceID : matches)
    {
        if (Component* component = CastWithClassTest<Component>(Object::LookupInstanceIDNoLock(instanceID)))
            twins.push_back(TwinOfMatch(*component, query));
    }
    return NewObjectArray(elementClass, twins.data(), twins.size());
}

MonoObject* GetComponentByTypeName(GameObject& gameObject, const char* name)
{
    const int classID = Object::GetClassIDByName(name);
    if (classID != -1 && Object::IsDerivedFromClassID(classID, Component::kClassID))
        return GetOrCreateManagedWrapper(gameObject.FindComponentOfClass(classID));
    const MonoScript* script = FindLoadedScriptByClassName(name);
    MonoClass* scriptClass = script != nullptr ? script->GetScriptClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    return FirstMatchingTwin(gameObject, ComponentQuery::ForScriptClass(scriptClass));
}

MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode)
{
    MonoClass* klass = ReflectionTypeToClass(type);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = ScriptClassToClassID(klass);
    if (classID == -1)
    {
        ErrorString(std::string("FindAllObjectsOfType: The type has to be derived from Object. Type is ") +
                    mono_class_get_name(klass) + ".");
        return nullptr;
    }
    const BorrowedFindBuffers buffers;
    std::vector<FoundObject>& found = buffers->found;
    const bool decided = WalkObjectsOfClass(classID, mode, found);
    std::vector<std::uint32_t>& order = buffers->order;
    OrderByDistinctKey(
        found, [](const FoundObject& entry) { return SignedRadixKey(entry.instanceID); }, order,
        buffers->orderSpace);
    if (!decided)
        DecideAfterTheWalk(mode, found, order);
    std::vector<MonoObject*>& twins = buffers->twins;
    CollectTwinsOfClass(found, order, klass, twins);
    return NewObjectArray(klass, twins.data(), twins.size());
}
