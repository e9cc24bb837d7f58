#pragma once
// What adding and removing components asks of the script host about
// scripts, script behaviours and managed classes. The host installs the
// hooks at start-up; without them no script behaviour can be added and no
// script declares requirements.

#include <string>
#include <vector>

class Component;
class Object;

// Mono's class type, which the host passes straight through.
struct _MonoClass;
using ScriptClassPtr = _MonoClass*;

// A script's state as adding a script behaviour reads it; any other value
// means the class is not a behaviour script.
enum ScriptState
{
    kScriptNotBuilt = -1,
    kScriptUsable = 0,
    kScriptClassNameMismatch = 4,
    kScriptClassAbstract = 5,
};

class ComponentScriptHooks
{
public:
    virtual ~ComponentScriptHooks() = default;

    // Of a script (a MonoScript).
    virtual int GetScriptState(Object& script) = 0;
    virtual bool IsEditorScript(Object& script) = 0;
    // Null when the script has no class.
    virtual ScriptClassPtr GetScriptClass(Object& script) = 0;
    // The script of a class; null when none.
    virtual Object* FindScriptByClass(ScriptClassPtr scriptClass) = 0;
    // The script whose class has exactly this name; null when none.
    virtual Object* FindScriptByClassName(const std::string& className) = 0;

    // Of a component whose class derives from MonoBehaviour.
    virtual ScriptClassPtr GetBehaviourScriptClass(Component& behaviour) = 0;
    // The script the behaviour refers to; null when the reference is empty
    // or does not resolve.
    virtual Object* GetBehaviourScript(Component& behaviour) = 0;
    virtual void SetBehaviourScript(Component& behaviour, int scriptInstanceID) = 0;

    // The class of the object's managed twin; null without twin.
    virtual ScriptClassPtr GetScriptingObjectClass(Object& object) = 0;
    // The script class of an engine class ID; null when it has none.
    virtual ScriptClassPtr GetCommonScriptClass(int classID) = 0;
    // True when the class is the parent or derives from it, interfaces included.
    virtual bool IsSubclassOf(ScriptClassPtr scriptClass, ScriptClassPtr parent) = 0;
    virtual bool IsInterface(ScriptClassPtr scriptClass) = 0;
    virtual std::string GetClassNamespace(ScriptClassPtr scriptClass) = 0;
    virtual std::string GetClassName(ScriptClassPtr scriptClass) = 0;
    // The classes of the types that AttributeHelperEngine.GetRequiredComponents
    // returns for the class, in array order without null elements; empty when
    // it returns no array or throws.
    virtual std::vector<ScriptClassPtr> GetRequiredComponents(ScriptClassPtr scriptClass) = 0;
};

// Null uninstalls.
void SetComponentScriptHooks(ComponentScriptHooks* hooks);
ComponentScriptHooks* GetComponentScriptHooks();
