/*
 * Finds and loads assets for scripts, from the resource manager and from asset bundles, and serves
 * the few AssetUtility calls a player can answer. Both sources map path keys to entries: LoadFirst
 * and LoadMatching walk them, and TwinOfClass loads an entry and decides whether its managed
 * object fits the wanted class. An asynchronous bundle load only reads objects ahead, and its
 * request keeps the bundle, path and type with the operation. The operation is stored in the same
 * form as in LevelBindings.cpp. The AssetUtility calls report an error, create a single object or
 * look into files already open.
 */
#include "Runtime/Export/Generated/Application/ResourceBindings.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/AssetBundleExtraction.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/Preload/AsyncOperation.h"
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectDestruction.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <iterator>
#include <set>
#include <vector>

namespace
{
// Goes through the components in order, so the first of several matches wins. An object that is
// not a game object gives null.
MonoObject* ComponentOfClass(Object* object, MonoClass* klass)
{
    if (auto* gameObject = CastWithClassTest<GameObject>(object))
    {
        for (int index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            MonoObject* component = GetOrCreateManagedWrapper(gameObject->GetComponentAtIndex(index));
            if (component != nullptr && mono_object_isinst(component, klass) != nullptr)
                return component;
        }
    }
    return nullptr;
}

// The two overloads let LoadFirst and LoadMatching walk both entries that are plain pointers and
// entries that wrap one in an AssetInfo.
const PPtr<Object>& PPtrOf(const PPtr<Object>& entry)
{
    return entry;
}

const PPtr<Object>& PPtrOf(const AssetInfo& entry)
{
    return entry.asset;
}

// The entry's object (loaded when needed) when its twin is of the class;
// failing that, a game object's first component of the class when
// componentToo is set.
MonoObject* TwinOfClass(const PPtr<Object>& entry, MonoClass* klass, bool componentToo)
{
    // Instance ID 0 is the null reference, so no load is tried for it.
    if (entry.GetInstanceID() == 0)
        return nullptr;
    Object* object = Object::GetOrLoadObjectByInstanceID(entry.GetInstanceID());
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    // The test also accepts classes derived from the wanted one, so asking for a base class finds
    // its subclasses.
    if (twin != nullptr && mono_object_isinst(twin, klass) != nullptr)
        return twin;
    return componentToo ? ComponentOfClass(object, klass) : nullptr;
}

MonoClass* ClassOfType(MonoReflectionType* type)
{
    // Raises in the script before any lookup begins.
    if (type == nullptr)
        RaiseNullReferenceException();
    return ReflectionTypeToClass(type);
}

// The first entry of the range that gives an object of the class.
template <class Range> MonoObject* LoadFirst(Range range, MonoClass* klass)
{
    // Several assets can share one path. If a texture and a game object are both stored under
    // "rock", asking for the game object's class passes over the texture, though the texture has
    // been loaded for the test by then.
    for (auto entry = range.first; klass != nullptr && entry != range.second; ++entry)
    {
        if (MonoObject* twin = TwinOfClass(PPtrOf(entry->second), klass, true))
            return twin;
    }
    return nullptr;
}

// One result per entry, by the test of a single load: the entry's object
// when it is of the class, else a game object's first component of it.
template <class Container, class Filter>
MonoArray* LoadMatching(const Container& container, MonoClass* klass, Filter filter)
{
    // Collected first because a managed array's length is fixed when it is made, and the number of
    // matches is known only after the walk.
    std::vector<MonoObject*> found;
    for (const auto& [key, entry] : container)
    {
        if (klass == nullptr || !filter(key))
            continue;
        // An entry must be loaded before its class can be tested, so each one the filter accepts
        // is loaded, even those left out of the result.
        if (MonoObject* twin = TwinOfClass(PPtrOf(entry), klass, true))
            found.push_back(twin);
    }
    // The element class is the engine's base object class, whatever class was asked for, so a
    // script has to cast the elements.
    MonoArray* array =
        mono_array_new(mono_domain_get(), GetScriptingObjectLayout().objectClass, found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, found[i]);
    return array;
}

MonoObject* Load(MonoString* path, MonoReflectionType* type)
{
    MonoClass* klass = ClassOfType(type);
    const ResourceManager* resources = GetResourceManager();
    return resources != nullptr ? LoadFirst(resources->GetPathRange(ManagedStringToString(path)), klass)
                                : nullptr;
}

MonoArray* LoadAll(MonoString* path, MonoReflectionType* type)
{
    MonoClass* klass = ClassOfType(type);
    const ResourceManager* resources = GetResourceManager();
    // Lowered so that "Textures" is compared with the keys as "textures".
    const std::string folder = LowerCaseCopy(ManagedStringToString(path));
    // Takes the place of a missing resource manager, so the script gets an array of length zero
    // and not null.
    static const ResourceManager::Container kNone;
    return LoadMatching(resources != nullptr ? resources->GetContainer() : kNone, klass,
                        [&folder](const std::string& key) { return IsPathUnderDirectory(key, folder); });
}

// The player has no asset database.
MonoObject* LoadAssetAtPath(MonoString*, MonoReflectionType*)
{
    return nullptr;
}

// Each bundle call comes through here, so one made on a bundle whose native side is gone raises in
// the script. Callers get a reference and need no null test.
AssetBundle& BundleOf(MonoObject* self)
{
    auto* bundle = ScriptingObjectToNative<AssetBundle>(self);
    if (bundle == nullptr)
        RaiseNullReferenceException();
    return *bundle;
}

MonoObject* LoadFromBundle(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    const std::string key = LowerCaseCopy(ManagedStringToString(name));
    AssetBundle& bundle = BundleOf(self);
    return LoadFirst(bundle.GetPathRange(key), ClassOfType(type));
}

MonoArray* LoadAllFromBundle(MonoObject* self, MonoReflectionType* type)
{
    AssetBundle& bundle = BundleOf(self);
    // The filter accepts each key, so this loads the whole contents of the bundle to test their
    // classes.
    return LoadMatching(bundle.GetContainer(), ClassOfType(type), [](const std::string&) { return true; });
}

MonoBoolean BundleContains(MonoObject* self, MonoString* name)
{
    const std::string key = ManagedStringToString(name);
    const AssetBundle::Range range = BundleOf(self).GetPathRange(key);
    // Compares only the ends of the range: nothing is loaded and no class is tested. A true answer
    // therefore does not promise that Load finds an object of a given type.
    return range.first != range.second;
}

MonoObject* GetMainAsset(MonoObject* self)
{
    // No class is tested here. A bundle without a main asset has instance ID 0 and gives null.
    const int instanceID = BundleOf(self).GetMainAsset().asset.GetInstanceID();
    return instanceID != 0 ? GetOrCreateManagedWrapper(Object::GetOrLoadObjectByInstanceID(instanceID))
                           : nullptr;
}

// Done from the start: nothing to read ahead.
class LoadedAssetOperation final : public AsyncOperation
{
public:
    // Used when an asset has no preload slice, so that a request still has an operation to ask.
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};

// Reads the asset's slice of the preload table on the loading thread; the
// frames' integration wakes what it read.
class PreloadBundleAssetOperation final : public PreloadManagerOperation
{
public:
    // Takes the slice by value and keeps it, so the list of IDs stays valid while the operation
    // waits in the queue.
    explicit PreloadBundleAssetOperation(std::vector<SInt32> slice) : m_Slice(std::move(slice)) {}

    void Perform() override
    {
        PersistentManager& manager = *GetPersistentManager();
        manager.LoadObjectsThreaded(m_Slice);
        // Must come before the operation is marked done: a script that sees it done may use the
        // asset at once, so the objects have to be integrated by then.
        manager.WaitForThreadedIntegration();
        SetProgress(1.0f);
        MarkDone();
    }

private:
    std::vector<SInt32> m_Slice;
};

void SetField(MonoObject* object, const char* name, void* value)
{
    // A field that is not found is skipped without an error, so renaming one in the managed class
    // leaves it unset. The value is passed as the object itself, which is how Mono sets reference
    // fields; a value type would need its address.
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name))
        mono_field_set_value(object, field, value);
}

MonoObject* LoadAsyncFromBundle(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    const std::string key = ManagedStringToString(name);
    std::vector<SInt32> slice = BundleOf(self).GetPreloadSlice(key);
    MonoClass* klass = GetMonoManager().GetCommonClass(kCommonAssetBundleRequest);
    MonoObject* request = klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
    AsyncOperation* operation = nullptr;
    if (slice.empty())
        operation = new LoadedAssetOperation;
    else
    {
        auto* preload = new PreloadBundleAssetOperation(std::move(slice));
        GetPreloadManager().AddToQueue(preload);
        operation = preload;
    }
    // Without a request to own the operation, its reference is given up here and the script gets
    // null.
    if (request == nullptr ||
        !SetManagedRecordPointer(request, static_cast<ScriptAsyncOperation*>(operation)))
    {
        operation->Release();
        return nullptr;
    }
    // These references also keep the bundle object, the path and the type from being collected
    // while the request lives.
    SetField(request, "m_AssetBundle", self);
    SetField(request, "m_Path", name);
    SetField(request, "m_Type", type);
    return request;
}

void UnloadBundle(MonoObject* self, MonoBoolean unloadAllLoadedObjects)
{
    UnloadAssetBundle(BundleOf(self), unloadAllLoadedObjects);
}

// AssetUtility: the editor's asset calls.

void ReportSaveAsset(MonoObject*)
{
    ErrorString("SaveAsset is not supported in the player!");
}

void ReportCreateAsset(MonoObject*, MonoString*)
{
    ErrorString("SaveAsset is not supported in the player!");
}

void ReportAddAssetToSameFile(MonoObject*, MonoObject*)
{
    ErrorString("AddAssetToSameFile is not supported in the player!");
}

// Managers exist once each: a second one would take over the first's slot.
MonoObject* CreateEngineObject(MonoString* className)
{
    const std::string name = ManagedStringToString(className);
    const int classID = Object::GetClassIDByNameString(name);
    // An unknown name gives no record and so ends in a silent null; only a known class that is
    // refused logs an error.
    const ClassRecord* record = classID > 0 ? Object::FindClassRecord(classID) : nullptr;
    if (record != nullptr &&
        (record->isAbstract || Object::IsDerivedFromClassID(classID, GameManager::kClassID)))
    {
        ErrorString("CreateEngineObject cannot create an object of the class " + name + ".");
        return nullptr;
    }
    Object* object = record != nullptr
                         ? Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault)
                         : nullptr;
    if (object == nullptr)
        return nullptr;
    // Runs before the wrapper is made, so a script first sees the object with its default values.
    object->ResetToDefaults();
    return GetOrCreateManagedWrapper(object);
}
// Only files the persistent manager has open already: a script's path must
// not open any file it names.
bool GetIDsOfKnownFile(MonoString* managedPath, std::set<SInt32>& instanceIDs)
{
    const std::string path = ManagedStringToString(managedPath);
    PersistentManager& manager = *GetPersistentManager();
    // Held over both the test and the reading, so the file cannot be closed between them.
    manager.Lock();
    const bool known = manager.IsStreamLoaded(path);
    if (known)
        manager.GetInstanceIDsAtPath(path, instanceIDs);
    // Released before the error is logged, because a log entry can call back into scripts, which
    // should not run under this lock.
    manager.Unlock();
    if (!known)
        ErrorString("AssetUtility only reads files that are loaded already: '" + path + "' is not.");
    return known;
}

int GetObjectCountAtPath(MonoString* path)
{
    std::set<SInt32> instanceIDs;
    // 0 stands for a file that is not loaded as well as for one without objects; only the first
    // logs an error.
    return GetIDsOfKnownFile(path, instanceIDs) ? static_cast<int>(instanceIDs.size()) : 0;
}

MonoObject* LoadWithPathAndFileID(MonoString* path, int index)
{
    std::set<SInt32> instanceIDs;
    // The index is a position among the file's instance IDs in ascending order, the order of
    // std::set, and not an ID itself. With the IDs 12, 40 and 96, index 1 gives 40, and index 3 is
    // refused because stepping past the end would be undefined.
    if (!GetIDsOfKnownFile(path, instanceIDs) || index < 0 || index >= static_cast<int>(instanceIDs.size()))
        return nullptr;
    return GetOrCreateManagedWrapper(
        Object::GetOrLoadObjectByInstanceID(*std::next(instanceIDs.begin(), index)));
}
} // namespace

void RegisterResourceBindings()
{
    RegisterInternalCall<&Load>("MivraEngine.Resources::Load");
    RegisterInternalCall<&LoadAll>("MivraEngine.Resources::LoadAll");
    RegisterInternalCall<&LoadAssetAtPath>("MivraEngine.Resources::LoadAssetAtPath");
    RegisterInternalCall<&LoadFromBundle>("MivraEngine.AssetBundle::Load");
    RegisterInternalCall<&LoadAllFromBundle>("MivraEngine.AssetBundle::LoadAll");
    // The request this returns carries its operation as an AsyncOperation does, whose calls
    // RegisterLevelBindings binds.
    RegisterInternalCall<&LoadAsyncFromBundle>("MivraEngine.AssetBundle::LoadAsync");
    RegisterInternalCall<&BundleContains>("MivraEngine.AssetBundle::Contains");
    RegisterInternalCall<&GetMainAsset>("MivraEngine.AssetBundle::get_mainAsset");
    RegisterInternalCall<&UnloadBundle>("MivraEngine.AssetBundle::Unload");
    RegisterInternalCall<&ReportCreateAsset>("MivraEngine.AssetUtility::CreateAsset");
    RegisterInternalCall<&ReportAddAssetToSameFile>("MivraEngine.AssetUtility::AddAssetToSameFile");
    RegisterInternalCall<&ReportSaveAsset>("MivraEngine.AssetUtility::SaveAsset");
    RegisterInternalCall<&CreateEngineObject>("MivraEngine.AssetUtility::CreateEngineObject");
    RegisterInternalCall<&GetObjectCountAtPath>("MivraEngine.AssetUtility::GetObjectCountAtPath");
    RegisterInternalCall<&LoadWithPathAndFileID>("MivraEngine.AssetUtility::LoadWithPathAndFileID");
}
