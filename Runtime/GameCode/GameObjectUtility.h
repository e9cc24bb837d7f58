#pragma once
// Putting components on game objects and taking them off: adding a class
// first adds what it requires, refuses a second component of a kind that
// may occur once, checks a script before its behaviour is added and adds
// what the script declares as required; removing is refused while another
// component requires the one leaving. Refusals come back as text in the
// caller's error string (when given) with a null or false result; the
// functions that act for a list of names report it themselves.

#include "Runtime/GameCode/ComponentScriptHooks.h"

#include <initializer_list>
#include <string>

class Component;
class GameObject;
class Object;

// The new component, or null when refused. The script (a MonoScript) is used
// only for class ID 114, MonoBehaviour.
Component* AddComponentToGameObject(GameObject& gameObject, int classID, Object* script, std::string* error);
// The last step of adding: creates the component with a new instance ID,
// attaches it, sets its script, resets and wakes it. Null when the class
// cannot be produced.
Component* ProduceAndAttachComponent(GameObject& gameObject, int classID, Object* script, std::string* error);
// True when the class is not abstract; otherwise false, with the refusal
// naming the concrete classes that would do.
bool CanAutoAddRequiredComponent(GameObject& gameObject, int classID, std::string& error);
// By engine class name, with or without "MivraEngine.", or by the class
// name of a script.
Component* AddComponentByClassName(GameObject& gameObject, const char* className, std::string* error);
// A new, active game object with the named components; refusals are
// reported, and the game object is returned all the same.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames);
// The same for an existing game object.
void AddComponentsByClassName(GameObject& gameObject, std::initializer_list<const char*> classNames);

// Removes the component from its game object unless another component there
// requires it; the deactivation code goes on to GameObject::RemoveComponent.
// True when it was removed (the caller then destroys it) and for a component
// without game object; false, with the dependents named in the error when
// given, when it stays.
bool RemoveComponentChecked(Component& component, int deactivationCode, std::string* error);

// Defaults, the reset that looks at the rest of the game object, the wake-up
// with mode 0, and the dirty mark.
void ResetAndAwakeObject(Object& object);
// True when the component's script-facing class (the behaviour's script
// class, or the script class of its engine class) is the class or derives
// from it.
bool IsComponentOfScriptClass(Component& component, ScriptClassPtr scriptClass);
// For class IDs other than 114 the first component of the class; for 114 the
// first behaviour whose managed instance is of the script's class or derives
// from it (null without script or script class).
Component* FindComponentOfClassOrScript(GameObject& gameObject, int classID, Object* script);
