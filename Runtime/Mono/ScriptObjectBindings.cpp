/*
 * Connects the scripting library's internal calls to the engine functions for script messages,
 * component queries, object creation, destruction and searches. RegisterScriptObjectBindings ties
 * each managed method name to a function, and a script's call then lands there directly. Most
 * targets are thin adapters that turn the managed arguments into a game object, a string or an
 * instance ID and leave the work to the creation, destruction, query and message code. Calls that
 * exist for both GameObject and Component share one template, whose parameter says how the game
 * object is reached. The adapters keep no state between calls.
 */
#include "Runtime/Mono/ScriptObjectBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/BuiltinResourcesForScripts.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Mono/ScriptObjectCreation.h"
#include "Runtime/Mono/ScriptObjectDestruction.h"
#include "Runtime/Mono/ScriptObjectQueries.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
using ScriptMessageSender = bool (*)(GameObject& gameObject, const char* methodName, MonoObject* argument);

GameObject& GameObjectOf(MonoObject* gameObject)
{
    return *ScriptingObjectToNative<GameObject>(gameObject);
}

// A component that belongs to no game object has nothing to ask.
GameObject& GameObjectOfComponent(MonoObject* component)
{
    GameObject* gameObject = ScriptingObjectToNative<Component>(component)->GetGameObject();
    // The raise has to leave this function, because the return below dereferences the pointer.
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    return *gameObject;
}

using GameObjectAccess = GameObject& (*)(MonoObject* self);

// The send options are the scripting library's business.
template <GameObjectAccess Access, ScriptMessageSender Send>
MonoBoolean SendScriptMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    // Resolved before the name is converted: for a component without game object Access raises a
    // managed exception, and at that point no converted name exists yet that would have to be
    // released.
    GameObject& gameObject = Access(self);
    // A named local, so the characters behind c_str() stay valid while Send runs, including the
    // script code that receives the message.
    const ManagedStringUTF8 name(methodName);
    return Send(gameObject, name.c_str(), value);
}

template <GameObjectAccess Access> MonoObject* GetComponent(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentByManagedType(Access(self), type);
}

// With typed set, the array has the requested class as its element type, otherwise Component. The
// matches are the same in both cases. The flag is a template parameter because the managed call
// has no argument for it, so each value needs a function of its own.
template <GameObjectAccess Access, bool typed>
MonoArray* GetComponents(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsByManagedType(Access(self), type, typed);
}

// The name is tried as an engine component class first and as a script class only after that, so
// an engine component hides a script of the same name.
MonoObject* GetComponentByName(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = GameObjectOf(self);
    const ManagedStringUTF8 name(className);
    return GetComponentByTypeName(gameObject, name.c_str());
}

// The managed object exists already when this runs, so nothing is returned: the new engine object
// is bound to self, which becomes its wrapper.
void CreateGameObject(MonoObject* self, MonoString* name)
{
    BindManagedWrapper(self, CreateGameObjectFromScript(name));
}

MonoObject* AddComponentWithType(MonoObject* self, MonoReflectionType* type)
{
    return AddComponentWithManagedType(GameObjectOf(self), type);
}

MonoObject* AddComponentByName(MonoObject* self, MonoString* className)
{
    // Fetched in a statement of its own, which fixes the order. As two arguments of one call, the
    // game object and the string could be evaluated either way round.
    GameObject& gameObject = GameObjectOf(self);
    return AddComponentFromScriptByName(gameObject, ManagedStringToString(className));
}

// Stricter than creation by type: a script of the editor-only ScriptableObject kind is refused
// here, while CreateInstanceFromType accepts it.
MonoObject* CreateInstanceByName(MonoString* className)
{
    return CreateScriptableObjectByName(ManagedStringToString(className));
}

// Two references that stand for no existing object count as equal, so null compared with the
// wrapper of a destroyed object gives true. If only one of them is dead the answer is false, and
// two live ones are compared by instance ID.
MonoBoolean CompareObjects(MonoObject* lhs, MonoObject* rhs)
{
    return CompareBaseObjects(lhs, rhs);
}

// Hands over the instance ID and not a pointer, so the destruction code looks the object up itself
// and can do so again after script code has run.
void Destroy(MonoObject* object, float delay)
{
    DestroyObjectFromScript(GetScriptingInstanceID(object), delay);
}

void DestroyImmediate(MonoObject* object)
{
    DestroyObjectImmediateFromScript(GetScriptingInstanceID(object));
}

// The mode is fixed at compile time for the same reason as typed above: the managed methods pass
// only the type, and the mode follows from the name they are registered under.
template <FindObjectsMode mode> MonoArray* FindObjects(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, mode);
}

// Three ways of sending times two ways of reaching the game object make the six registrations.
void RegisterMessageCalls()
{
    RegisterInternalCall<&SendScriptMessage<&GameObjectOf, &SendScriptMessageToGameObject>>(
        "MivraEngine.GameObject::SendMessage");
    RegisterInternalCall<&SendScriptMessage<&GameObjectOf, &SendScriptMessageUpwards>>(
        "MivraEngine.GameObject::SendMessageUpwards");
    RegisterInternalCall<&SendScriptMessage<&GameObjectOf, &BroadcastScriptMessage>>(
        "MivraEngine.GameObject::BroadcastMessage");
    RegisterInternalCall<&SendScriptMessage<&GameObjectOfComponent, &SendScriptMessageToGameObject>>(
        "MivraEngine.Component::SendMessage");
    RegisterInternalCall<&SendScriptMessage<&GameObjectOfComponent, &SendScriptMessageUpwards>>(
        "MivraEngine.Component::SendMessageUpwards");
    RegisterInternalCall<&SendScriptMessage<&GameObjectOfComponent, &BroadcastScriptMessage>>(
        "MivraEngine.Component::BroadcastMessage");
}

void RegisterComponentCalls()
{
    RegisterInternalCall<&GetComponent<&GameObjectOf>>("MivraEngine.GameObject::GetComponent");
    RegisterInternalCall<&GetComponents<&GameObjectOf, false>>("MivraEngine.GameObject::GetComponents");
    RegisterInternalCall<&GetComponents<&GameObjectOf, true>>(
        "MivraEngine.GameObject::GetComponentsWithCorrectReturnType");
    RegisterInternalCall<&GetComponentByName>("MivraEngine.GameObject::GetComponentByName");
    RegisterInternalCall<&GetComponent<&GameObjectOfComponent>>("MivraEngine.Component::GetComponent");
    RegisterInternalCall<&GetComponents<&GameObjectOfComponent, false>>(
        "MivraEngine.Component::GetComponents");
    RegisterInternalCall<&GetComponents<&GameObjectOfComponent, true>>(
        "MivraEngine.Component::GetComponentsWithCorrectReturnType");
    RegisterInternalCall<&AddComponentWithType>("MivraEngine.GameObject::Internal_AddComponentWithType");
    RegisterInternalCall<&AddComponentByName>("MivraEngine.GameObject::AddComponent");
}

// Two names may share one function, as Destroy and DestroyObject do. Functions that already take
// managed arguments, such as CreateScriptableObject, are registered without an adapter.
void RegisterObjectCalls()
{
    RegisterInternalCall<&CompareObjects>("MivraEngine.Object::CompareBaseObjects");
    RegisterInternalCall<&Destroy>("MivraEngine.Object::Destroy");
    RegisterInternalCall<&Destroy>("MivraEngine.Object::DestroyObject");
    RegisterInternalCall<&DestroyImmediate>("MivraEngine.Object::DestroyImmediate");
    RegisterInternalCall<&FindObjects<kFindObjectsIncludingAssets>>(
        "MivraEngine.Object::FindObjectsOfTypeIncludingAssets");
    RegisterInternalCall<&FindObjects<kFindSceneObjects>>("MivraEngine.Object::FindObjectsOfType");
    RegisterInternalCall<&FindObjects<kFindSceneObjects>>("MivraEngine.Object::FindSceneObjectsOfType");
    RegisterInternalCall<&FindObjects<kFindAllObjects>>("MivraEngine.Resources::FindObjectsOfTypeAll");
    RegisterInternalCall<&GetBuiltinResourceForScript>("MivraEngine.Resources::GetBuiltinResource");
    RegisterInternalCall<&CreateGameObject>("MivraEngine.GameObject::Internal_CreateGameObject");
    RegisterInternalCall<&CreateScriptableObject>("MivraEngine.ScriptableObject::CreateInstanceFromType");
    RegisterInternalCall<&CreateInstanceByName>("MivraEngine.ScriptableObject::CreateInstance");
    RegisterInternalCall<&ScriptableObjectConstructorHook>(
        "MivraEngine.ScriptableObject::Internal_OnConstructed");
}
} // namespace

// Has to run before scripts use these methods, since Mono finds the target of an internal call by
// its registered name.
void RegisterScriptObjectBindings()
{
    RegisterMessageCalls();
    RegisterComponentCalls();
    RegisterObjectCalls();
}
