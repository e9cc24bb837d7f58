/*
 * Answers questions about scripts and script behaviours by casting the engine objects to their
 * script types and asking them, the script manager or Mono. A script search tries the manager's
 * own list first and then the MonoScript objects already in memory. A single stateless instance
 * serves all calls once it is installed, and lookups that need the manager cope with its absence.
 */
#include "Runtime/Mono/MonoComponentScriptHooks.h"

#include "Runtime/GameCode/ComponentScriptHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>

namespace
{
// The cast checks nothing, so the caller must already know that the object is a MonoScript.
MonoScript& AsScript(Object& script)
{
    return static_cast<MonoScript&>(script);
}

// The same precondition holds here: the component must be a MonoBehaviour.
MonoBehaviour& AsBehaviour(Component& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour);
}

// The loaded scripts in the instance-ID table's order.
template <class Matches> Object* FindLoadedScript(Matches matches)
{
    std::vector<Object*> scripts;
    Object::FindLoadedObjectsOfClass(MonoScript::kClassID, &scripts);
    // The first match wins, so when two scripts fit, the table order decides.
    for (Object* script : scripts)
    {
        if (matches(AsScript(*script)))
            return script;
    }
    return nullptr;
}

// The game's listed scripts come first: the listed ones load from their file
// when they are not in memory (a freed or never loaded script).
template <class Find> MonoScript* FindRuntimeScriptOfManager(Find find)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager this is null, and the callers go on to the loaded scripts.
    return manager != nullptr ? find(*manager) : nullptr;
}

class MonoComponentScriptHooks : public ComponentScriptHooks
{
public:
    int GetScriptState(Object& script) override { return AsScript(script).GetScriptKind(); }
    bool IsEditorScript(Object& script) override { return AsScript(script).IsEditorScript(); }
    ScriptClassPtr GetScriptClass(Object& script) override { return AsScript(script).GetScriptClass(); }
    Object* FindScriptByClass(ScriptClassPtr scriptClass) override
    {
        // A script whose class was not found has a null class itself, so a null query would match
        // the first such script.
        if (scriptClass == nullptr)
            return nullptr;
        if (MonoScript* listed =
                FindRuntimeScriptOfManager([scriptClass](MonoManager& manager)
                                           { return manager.FindRuntimeScriptForClass(scriptClass); }))
            return listed;
        return FindLoadedScript([scriptClass](MonoScript& script)
                                { return script.GetScriptClass() == scriptClass; });
    }
    Object* FindScriptByClassName(const std::string& className) override
    {
        // The name is compared without its namespace, so of two classes with the same name in
        // different namespaces the first one found is returned.
        if (MonoScript* listed = FindRuntimeScriptOfManager([&className](MonoManager& manager)
                                                            { return manager.FindRuntimeScript(className); }))
            return listed;
        return FindLoadedScript([&className](MonoScript& script)
                                { return script.GetScriptClassName() == className; });
    }

    ScriptClassPtr GetBehaviourScriptClass(Component& behaviour) override
    {
        return AsBehaviour(behaviour).GetScriptClass();
    }
    Object* GetBehaviourScript(Component& behaviour) override
    {
        return static_cast<MonoScript*>(AsBehaviour(behaviour).GetScript());
    }
    void SetBehaviourScript(Component& behaviour, int scriptInstanceID) override
    {
        AsBehaviour(behaviour).SetScript(PPtr<MonoScript>(scriptInstanceID));
    }

    ScriptClassPtr GetScriptingObjectClass(Object& object) override
    {
        // Gives the class of the managed twin the object has now, and null without a twin.
        // GetCommonScriptClass instead goes by class ID and needs no object.
        MonoObject* twin = object.GetScriptingObject();
        return twin != nullptr ? mono_object_get_class(twin) : nullptr;
    }
    ScriptClassPtr GetCommonScriptClass(int classID) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? manager->GetScriptClassForClassID(classID) : nullptr;
    }
    bool IsSubclassOf(ScriptClassPtr scriptClass, ScriptClassPtr parent) override
    {
        // A class counts as its own subclass. The last argument makes Mono accept implemented
        // interfaces as parents too.
        return scriptClass != nullptr && parent != nullptr &&
               (scriptClass == parent || mono_class_is_subclass_of(scriptClass, parent, true));
    }
    bool IsInterface(ScriptClassPtr scriptClass) override
    {
        // Mono gets the pointer unchecked, so the class must not be null; the same goes for the
        // two name getters below.
        return (mono_class_get_flags(scriptClass) & MONO_TYPE_ATTR_INTERFACE) != 0;
    }
    std::string GetClassNamespace(ScriptClassPtr scriptClass) override
    {
        return mono_class_get_namespace(scriptClass);
    }
    std::string GetClassName(ScriptClassPtr scriptClass) override { return mono_class_get_name(scriptClass); }

    // Leaves the work to a managed helper that takes a type and returns an array of types. Any
    // failure gives an empty list, which the caller cannot tell from a class without requirements.
    std::vector<ScriptClassPtr> GetRequiredComponents(ScriptClassPtr scriptClass) override
    {
        std::vector<ScriptClassPtr> required;
        MonoManager* manager = GetMonoManagerPtr();
        MonoMethod* method =
            manager != nullptr ? manager->GetCommonMethod(kCommonGetRequiredComponents) : nullptr;
        if (method == nullptr || scriptClass == nullptr)
            return required;
        void* arguments[] = {ClassToReflectionType(scriptClass)};
        MonoObject* exception = nullptr;
        auto* types =
            reinterpret_cast<MonoArray*>(mono_runtime_invoke(method, nullptr, arguments, &exception));
        // An exception from the helper is dropped here without a log entry.
        if (exception != nullptr || types == nullptr)
            return required;
        for (uintptr_t i = 0; i < mono_array_length(types); ++i)
        {
            // Entries that lead to no class are skipped, so the result can be shorter than the
            // array.
            if (MonoClass* klass = ReflectionTypeToClass(mono_array_get(types, MonoReflectionType*, i)))
                required.push_back(klass);
        }
        return required;
    }
};

// Has static storage because the installer hands out its address.
MonoComponentScriptHooks g_Hooks;
} // namespace

void InstallMonoComponentScriptHooks()
{
    SetComponentScriptHooks(&g_Hooks);
}
