#pragma once
// What scripts ask about engine objects by managed type: the components of a
// game object, every loaded object of a type, and whether two managed engine
// objects stand for the same living object. A managed class names either a
// script (a class outside the engine library, or one deriving from
// MivraEngine.MonoBehaviour), matched through script behaviours' classes with
// interfaces counted, or an engine class, named to the engine by its class
// name. Main thread only, inside script calls.

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <string>

class GameObject;
class MonoScript;

// True for the class itself, its descendants and, for an interface, the
// classes implementing it.
bool IsScriptSubclassOf(MonoClass* klass, MonoClass* parent);
// Whether the class is looked for among script behaviours rather than by
// engine class name.
bool IsScriptClass(MonoClass* klass);
// The engine class of the managed class's name; -1 when none has it.
int EngineClassIDNamedBy(MonoClass* klass);
// At assembly reload: the lookups keep their answers about classes until then.
void ForgetScriptClassRelations();

// Among the loaded scripts; null when none.
MonoScript* FindLoadedScriptForClass(MonoClass* scriptClass);
MonoScript* FindLoadedScriptByClassName(const std::string& className);

// A destroyed object's twin compares equal to null.
bool CompareBaseObjects(MonoObject* lhs, MonoObject* rhs);

// Null for a null type and when nothing matches.
MonoObject* GetComponentByManagedType(GameObject& gameObject, MonoReflectionType* type);
// Every match in component order, as an array of the type itself (typed) or
// of MivraEngine.Component; null for a null type.
MonoArray* GetComponentsByManagedType(GameObject& gameObject, MonoReflectionType* type, bool typed);
// An engine component class name, else the class name of a script.
MonoObject* GetComponentByTypeName(GameObject& gameObject, const char* name);

enum FindObjectsMode
{
    // Every loaded object but those hidden from searches.
    kFindObjectsIncludingAssets = 0,
    // Objects of the scene that are active, and ScriptableObject instances.
    kFindSceneObjects = 1,
    kFindAllObjects = 2,
};
// Ordered by instance ID; null, with a report, for a null type or one that
// names no engine object class.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode);
