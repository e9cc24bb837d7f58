#pragma once
// What scripts create: ScriptableObject instances (by type, by class name,
// and through the managed constructor of a ScriptableObject class), game
// objects, and components named by a type or a class name. Refusals are
// reported; the answer is then null. Script code may run inside each call
// (the new objects' Awake and OnEnable). Main thread only.

#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <string>

class GameObject;

// Also accepts editor-only ScriptableObject scripts.
MonoObject* CreateScriptableObject(MonoReflectionType* type);
MonoObject* CreateScriptableObjectByName(const std::string& className);
// For a ScriptableObject that a script constructs itself: the engine object
// is made around it, with a warning that CreateInstance is the way to do it.
// One the engine made already is left alone.
void ScriptableObjectConstructorHook(MonoObject* instance);

// Active, with a Transform; a null name gives "New Game Object".
GameObject* CreateGameObjectFromScript(MonoString* name);

// The new component's twin.
MonoObject* AddComponentWithManagedType(GameObject& gameObject, MonoReflectionType* type);
MonoObject* AddComponentFromScriptByName(GameObject& gameObject, const std::string& className);
