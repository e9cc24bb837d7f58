/*
 * Gives managed code two ways to fetch resources: the first match of a type at one path, or the
 * matches under a folder. Both walk the resource manager's path entries and put them through
 * TwinOfClass, which loads the object and tests its managed wrapper. A missing manager or an
 * unresolved type gives null from Load and an empty array from LoadAll.
 */
#include "Runtime/Misc/Player/ResourceBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

namespace
{
// The entry's object when its twin is of the class, or a game object's
// first component that is; null otherwise.
MonoObject* TwinOfClass(const PPtr<Object>& entry, MonoClass* klass)
{
    if (entry.GetInstanceID() == 0)
        return nullptr;
    // The object is loaded before its class can be tested, so LoadAll also loads objects of other
    // classes under the folder.
    Object* object = Object::GetOrLoadObjectByInstanceID(entry.GetInstanceID());
    MonoObject* twin = GetOrCreateManagedWrapper(object);
    if (twin != nullptr && mono_object_isinst(twin, klass) != nullptr)
        return twin;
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

MonoObject* Load(MonoString* path, MonoReflectionType* type)
{
    const ResourceManager* resources = GetResourceManager();
    MonoClass* klass = ReflectionTypeToClass(type);
    if (resources == nullptr || klass == nullptr)
        return nullptr;
    // One path can have several entries, so the loop goes on past those of another class until one
    // fits.
    for (auto [entry, end] = resources->GetPathRange(ManagedStringToString(path)); entry != end; ++entry)
    {
        if (MonoObject* twin = TwinOfClass(entry->second, klass))
            return twin;
    }
    return nullptr;
}

MonoArray* LoadAll(MonoString* path, MonoReflectionType* type)
{
    const ResourceManager* resources = GetResourceManager();
    MonoClass* klass = ReflectionTypeToClass(type);
    std::vector<MonoObject*> found;
    if (resources != nullptr && klass != nullptr)
    {
        const std::string folder = LowerCaseCopy(ManagedStringToString(path));
        for (const auto& [key, entry] : resources->GetContainer())
        {
            if (!IsPathUnderDirectory(key, folder))
                continue;
            if (MonoObject* twin = TwinOfClass(entry, klass))
                found.push_back(twin);
        }
    }
    // The element type is objectClass whatever type was asked for, and the size is known only once
    // the search is done.
    MonoArray* array =
        mono_array_new(mono_domain_get(), GetScriptingObjectLayout().objectClass, found.size());
    // mono_array_setref stores with the write barrier the garbage collector needs for references,
    // which a plain assignment would leave out.
    for (std::size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, found[i]);
    return array;
}
} // namespace

void RegisterResourceBindings()
{
    RegisterInternalCall<&Load>("MivraEngine.Resources::Load");
    RegisterInternalCall<&LoadAll>("MivraEngine.Resources::LoadAll");
}
