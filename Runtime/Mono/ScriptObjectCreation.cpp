/*
 * Creates engine objects for scripts: ScriptableObject instances, game objects and components. A
 * ScriptableObject request is first resolved to a loaded script, which is checked for kind and
 * compiled class, and then gets a MonoBehaviour without game object as its host. A component
 * request is split into engine classes, added by class ID, and script classes, added as a
 * MonoBehaviour with a script that is found or made on the spot. Waking the new objects may run
 * script code that destroys them again, so instance IDs are noted beforehand and used afterwards
 * in place of pointers.
 */
#include "Runtime/Mono/ScriptObjectCreation.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectQueries.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The wake-up of an object made at run time.
constexpr int kAfterLoadNewObject = 4;

// The script, or null after the reason it cannot be instantiated was reported.
MonoScript* CheckScriptForInstantiation(MonoScript* script, const char* name, bool acceptEditorScripts)
{
    // The order of the tests matters: the later ones call into the script, and each reports only
    // the first reason that applies.
    if (script == nullptr)
    {
        ErrorString(FormatString(
            "Instance of %s couldn't be created because there is no script with that name.", name));
        return nullptr;
    }
    const int kind = script->GetScriptKind();
    // The editor-only kind passes only when the caller asks for it. Creation by type and the
    // constructor hook do, creation by class name does not.
    if (kind != kScriptScriptableObject && !(acceptEditorScripts && kind == kScriptEditorScriptableObject))
    {
        ErrorString(FormatString(
            "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
            name));
        return nullptr;
    }
    // A script can have the right kind and still have no class to make an instance of.
    if (script->GetScriptClass() == nullptr)
    {
        ErrorString(FormatString(
            "Instance of %s couldn't be created. All script needs to successfully compile first!", name));
        return nullptr;
    }
    return script;
}

// The null test comes before the lookup because the class also supplies the name for the later
// reports.
MonoScript* CheckScriptClassForInstantiation(MonoClass* klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    return CheckScriptForInstantiation(FindLoadedScriptForClass(klass), mono_class_get_name(klass), true);
}

// A behaviour without game object hosting the script; the given instance,
// if any, becomes its script instance. Null when OnEnable or Awake
// destroyed it again.
MonoObject* MakeScriptableObject(MonoScript& script, MonoObject* instance)
{
    auto* behaviour = static_cast<MonoBehaviour*>(
        ProduceObject<MonoBehaviour>(&GetMivraDefaultAllocator(), kCreateObjectDefault));
    if (behaviour == nullptr)
        return nullptr;
    Object::AssignNewInstanceIDLocked(behaviour);
    // Noted while the behaviour certainly exists, because after the wake-up its pointer may
    // dangle.
    const int instanceID = behaviour->GetInstanceID();
    behaviour->SetScript(PPtr<MonoScript>(&script), instance);
    behaviour->ResetToDefaults();
    behaviour->ResetWithContext();
    // Script code may run in here, so the ID, the script and the reset values are in place before
    // it. The behaviour pointer is not used after this call.
    behaviour->OnAfterLoad(kAfterLoadNewObject);
    const auto* alive = static_cast<MonoBehaviour*>(Object::LookupInstanceIDNoLock(instanceID));
    return alive != nullptr ? alive->GetInstance() : nullptr;
}

// A component script class that no script asset names gets a script made
// for it, as only a script holds the method and message tables that its
// behaviours call through; the script manager lists it for the next add.
// Null for a class of no script assembly or no component script.
MonoScript* MakeRuntimeScript(MonoClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    const std::string assembly =
        manager != nullptr ? manager->GetAssemblyName(mono_class_get_image(klass)) : std::string();
    // Empty covers two cases: there is no manager, or it has no name for the class's image. Past
    // this test the manager is therefore not null, which the registration at the end relies on.
    if (assembly.empty())
        return nullptr;
    auto* script = static_cast<MonoScript*>(
        ProduceObject<MonoScript>(&GetMivraDefaultAllocator(), kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    Object::AssignNewInstanceIDLocked(script);
    script->SetName(mono_class_get_name(klass));
    script->SetScriptClassName(mono_class_get_name(klass));
    script->SetNamespace(mono_class_get_namespace(klass));
    script->SetAssemblyName(assembly);
    // The kind is asked only after binding has succeeded. On either failure the script is
    // destroyed before the manager hears of it, so no listing is left behind.
    if (!script->BindScriptClass(klass) || script->GetScriptKind() != kScriptBehaviour)
    {
        DestroyObjectLocked(script);
        return nullptr;
    }
    manager->RegisterRuntimeScript(script);
    return script;
}

// A script that is already loaded wins. One made here is registered, so later adds of the same
// class share it instead of making another.
MonoScript* FindOrMakeScriptForClass(MonoClass* klass)
{
    MonoScript* script = FindLoadedScriptForClass(klass);
    return script != nullptr ? script : MakeRuntimeScript(klass);
}

// By the game object's instance ID, taken before the add: a script woken by
// it may have destroyed the game object.
MonoObject* TwinOrReportRefusal(int gameObjectID, Component* added, const std::string& error)
{
    if (added != nullptr)
        return GetOrCreateManagedWrapper(added);
    ReportLogMessageString(error, 0, __FILE__, __LINE__, kLogModeLog, gameObjectID, 0);
    return nullptr;
}
} // namespace

// A type that yields no class is passed on as null and reported by the check. The null instance
// means that no managed object exists yet for the behaviour to adopt.
MonoObject* CreateScriptableObject(MonoReflectionType* type)
{
    MonoScript* script = CheckScriptClassForInstantiation(ReflectionTypeToClass(type));
    return script != nullptr ? MakeScriptableObject(*script, nullptr) : nullptr;
}

MonoObject* CreateScriptableObjectByName(const std::string& className)
{
    MonoScript* script =
        CheckScriptForInstantiation(FindLoadedScriptByClassName(className), className.c_str(), false);
    return script != nullptr ? MakeScriptableObject(*script, nullptr) : nullptr;
}

void ScriptableObjectConstructorHook(MonoObject* instance)
{
    // An ID other than 0 marks an instance that already stands for an engine object; going on
    // would give it a second host.
    if (instance == nullptr || GetScriptingInstanceIDUnchecked(instance) != 0)
        return;
    MonoClass* klass = mono_object_get_class(instance);
    const char* nameSpace = mono_class_get_namespace(klass);
    const char* name = mono_class_get_name(klass);
    // The dot appears only with a namespace: class Stats in namespace Game is reported as
    // "Game.Stats" and without one as "Stats". The name after "new" is the bare class name in both
    // cases.
    WarningString(FormatString(
        "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
        nameSpace, nameSpace[0] != '\0' ? "." : "", name, name));
    // The host adopts the instance the script is constructing, so the returned object is the one
    // the script already holds and is not needed.
    if (MonoScript* script = CheckScriptClassForInstantiation(klass))
        MakeScriptableObject(*script, instance);
}

GameObject* CreateGameObjectFromScript(MonoString* name)
{
    const std::string text = name != nullptr ? ManagedStringToString(name) : "New Game Object";
    return CreateGameObjectWithComponents(text.c_str(), {"Transform"});
}

MonoObject* AddComponentWithManagedType(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = ReflectionTypeToClass(type);
    if (klass == nullptr)
        return nullptr;
    const int gameObjectID = gameObject.GetInstanceID();
    std::string error;
    Component* added = nullptr;
    // An engine class is fully named by its class ID. Script classes all share the ID of
    // MonoBehaviour, so the script passed along is what tells them apart.
    if (!IsScriptClass(klass))
        added = AddComponentToGameObject(gameObject, EngineClassIDNamedBy(klass), nullptr, &error);
    else if (MonoScript* script = FindOrMakeScriptForClass(klass))
        added = AddComponentToGameObject(gameObject, MonoBehaviour::kClassID, script, &error);
    return TwinOrReportRefusal(gameObjectID, added, error);
}

// Takes no view on whether the name means an engine class or a script; AddComponentByClassName
// settles that and fills in the error for the report.
MonoObject* AddComponentFromScriptByName(GameObject& gameObject, const std::string& className)
{
    const int gameObjectID = gameObject.GetInstanceID();
    std::string error;
    Component* added = AddComponentByClassName(gameObject, className.c_str(), &error);
    return TwinOrReportRefusal(gameObjectID, added, error);
}
