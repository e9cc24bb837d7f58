/*
 * Connects script to the object model: messages, component lookup and creation, cloning,
 * destruction, names, flags and object searches. Each function resolves the managed object it was
 * given, converts strings where needed and delegates to the runtime; native results return to
 * script as managed wrappers or arrays. GameObject and Component share their message and component
 * templates, which differ only in the access function that finds the game object.
 * RegisterScriptObjectBindings runs three groups of registrations, which do not depend on each
 * other's order.
 */
#include "Runtime/Export/Generated/Core/ScriptObjectBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Generated/Core/BuiltinResourcesForScripts.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptGameObjectAccess.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Mono/ScriptObjectCreation.h"
#include "Runtime/Mono/ScriptObjectDestruction.h"
#include "Runtime/Mono/ScriptObjectQueries.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
using ScriptMessageSender = bool (*)(GameObject& gameObject, const char* methodName, MonoObject* argument);

using GameObjectAccess = GameObject& (*)(MonoObject* self);

// The send options are the scripting library's business.
template <GameObjectAccess Access, ScriptMessageSender Send>
MonoBoolean SendScriptMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    // The receiver is resolved before the name is converted, and the UTF-8 copy outlives the send
    // because it is a named local. The unused options stay in the signature because script passes
    // them.
    GameObject& gameObject = Access(self);
    const ManagedStringUTF8 name(methodName);
    return Send(gameObject, name.c_str(), value);
}

// Access decides what self is: the game object itself, or a component whose game object is
// searched.
template <GameObjectAccess Access> MonoObject* GetComponent(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentByManagedType(Access(self), type);
}

// typed is fixed per registration: false for GetComponents, true for
// GetComponentsWithCorrectReturnType. Script itself passes only the type.
template <GameObjectAccess Access, bool typed>
MonoArray* GetComponents(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsByManagedType(Access(self), type, typed);
}

// Bound for GameObject only, so it uses ScriptGameObject directly and needs no access parameter.
MonoObject* GetComponentByName(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = ScriptGameObject(self);
    const ManagedStringUTF8 name(className);
    return GetComponentByTypeName(gameObject, name.c_str());
}

// Without the managed object under construction nothing could hold the new one.
void CreateGameObject(MonoObject* self, MonoString* name)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    // Script has already allocated the managed object, so the new game object is bound to that one
    // and not given a wrapper of its own.
    BindManagedWrapper(self, CreateGameObjectFromScript(name));
}

MonoObject* AddComponentWithType(MonoObject* self, MonoReflectionType* type)
{
    return AddComponentWithManagedType(ScriptGameObject(self), type);
}

// Takes the class name as a string, where AddComponentWithType takes a reflected type; both add to
// the same kind of receiver.
MonoObject* AddComponentByName(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = ScriptGameObject(self);
    return AddComponentFromScriptByName(gameObject, ManagedStringToString(className));
}

MonoObject* CreateInstanceByName(MonoString* className)
{
    return CreateScriptableObjectByName(ManagedStringToString(className));
}

void SetScriptableObjectDirty(MonoObject* self)
{
    ScriptingObjectToNative<Object>(self)->SetDirty();
}

// Both references go on unresolved, so the comparison itself decides about null and destroyed
// objects.
MonoBoolean CompareObjects(MonoObject* lhs, MonoObject* rhs)
{
    return CompareBaseObjects(lhs, rhs);
}

// Hands on an instance ID and not a native pointer, so the object is not resolved here, unlike in
// the name and flag accessors. The delay is passed through unchanged.
void Destroy(MonoObject* object, float delay)
{
    DestroyObjectFromScript(GetScriptingInstanceID(object), delay);
}

// The flag that allows destroying assets means nothing in the player.
void DestroyImmediate(MonoObject* object, MonoBoolean /*allowDestroyingAssets*/)
{
    DestroyObjectImmediateFromScript(GetScriptingInstanceID(object));
}

MonoString* GetName(MonoObject* self)
{
    return CStringToManagedString(ScriptingObjectToNative(self)->GetName());
}

void SetName(MonoObject* self, MonoString* name)
{
    Object* object = ScriptingObjectToNative(self);
    // The converted text is a temporary that ends with this statement, so SetName must not keep
    // the pointer.
    object->SetName(ManagedStringToString(name).c_str());
}

int GetHideFlags(MonoObject* self)
{
    return ScriptingObjectToNative(self)->GetHideFlags();
}

void SetHideFlags(MonoObject* self, int flags)
{
    ScriptingObjectToNative(self)->SetHideFlags(flags);
}

// The copy is a new native object, and script gets the managed wrapper that belongs to it.
MonoObject* CloneSingle(MonoObject* original)
{
    return GetOrCreateManagedWrapper(DuplicateObject(*ScriptingObjectToNative(original)));
}

// Position and rotation arrive by pointer and are dereferenced without a test, so both have to be
// present. CloneSingle is the form without a placement.
MonoObject* InstantiateSingle(MonoObject* original, const Vector3f* position, const Quaternionf* rotation)
{
    Object& source = *ScriptingObjectToNative(original);
    return GetOrCreateManagedWrapper(DuplicateObjectAt(source, *position, *rotation));
}

// The search mode is a template argument because the script calls pass only a type; each mode
// becomes a function of its own.
template <FindObjectsMode mode> MonoArray* FindObjects(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, mode);
}

// Two ways to find the game object times three ways to send give the six registrations. A new kind
// of send needs one entry for each of the two classes.
void RegisterMessageCalls()
{
    RegisterInternalCall<&SendScriptMessage<&ScriptGameObject, &SendScriptMessageToGameObject>>(
        "MivraEngine.GameObject::SendMessage");
    RegisterInternalCall<&SendScriptMessage<&ScriptGameObject, &SendScriptMessageUpwards>>(
        "MivraEngine.GameObject::SendMessageUpwards");
    RegisterInternalCall<&SendScriptMessage<&ScriptGameObject, &BroadcastScriptMessage>>(
        "MivraEngine.GameObject::BroadcastMessage");
    RegisterInternalCall<&SendScriptMessage<&ScriptComponentToGameObject, &SendScriptMessageToGameObject>>(
        "MivraEngine.Component::SendMessage");
    RegisterInternalCall<&SendScriptMessage<&ScriptComponentToGameObject, &SendScriptMessageUpwards>>(
        "MivraEngine.Component::SendMessageUpwards");
    RegisterInternalCall<&SendScriptMessage<&ScriptComponentToGameObject, &BroadcastScriptMessage>>(
        "MivraEngine.Component::BroadcastMessage");
}

// GameObject and Component get the same lookups by type. Lookup by name and adding components are
// bound for GameObject alone.
void RegisterComponentCalls()
{
    RegisterInternalCall<&GetComponent<&ScriptGameObject>>("MivraEngine.GameObject::GetComponent");
    RegisterInternalCall<&GetComponents<&ScriptGameObject, false>>("MivraEngine.GameObject::GetComponents");
    RegisterInternalCall<&GetComponents<&ScriptGameObject, true>>(
        "MivraEngine.GameObject::GetComponentsWithCorrectReturnType");
    RegisterInternalCall<&GetComponentByName>("MivraEngine.GameObject::GetComponentByName");
    RegisterInternalCall<&GetComponent<&ScriptComponentToGameObject>>("MivraEngine.Component::GetComponent");
    RegisterInternalCall<&GetComponents<&ScriptComponentToGameObject, false>>(
        "MivraEngine.Component::GetComponents");
    RegisterInternalCall<&GetComponents<&ScriptComponentToGameObject, true>>(
        "MivraEngine.Component::GetComponentsWithCorrectReturnType");
    RegisterInternalCall<&AddComponentWithType>("MivraEngine.GameObject::Internal_AddComponentWithType");
    RegisterInternalCall<&AddComponentByName>("MivraEngine.GameObject::AddComponent");
}

void RegisterObjectCalls()
{
    RegisterInternalCall<&CompareObjects>("MivraEngine.Object::CompareBaseObjects");
    RegisterInternalCall<&Destroy>("MivraEngine.Object::Destroy");
    // The same function under a second script name, so the two calls behave alike.
    RegisterInternalCall<&Destroy>("MivraEngine.Object::DestroyObject");
    RegisterInternalCall<&DestroyImmediate>("MivraEngine.Object::DestroyImmediate");
    RegisterInternalCall<&GetName>("MivraEngine.Object::get_name");
    RegisterInternalCall<&SetName>("MivraEngine.Object::set_name");
    RegisterInternalCall<&GetHideFlags>("MivraEngine.Object::get_hideFlags");
    RegisterInternalCall<&SetHideFlags>("MivraEngine.Object::set_hideFlags");
    RegisterInternalCall<&CloneSingle>("MivraEngine.Object::Internal_CloneSingle");
    RegisterInternalCall<&InstantiateSingle>("MivraEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle");
    RegisterInternalCall<&FindObjects<kFindObjectsIncludingAssets>>(
        "MivraEngine.Object::FindObjectsOfTypeIncludingAssets");
    RegisterInternalCall<&FindObjects<kFindSceneObjects>>("MivraEngine.Object::FindObjectsOfType");
    // FindObjectsOfType and FindSceneObjectsOfType share one instantiation and therefore return
    // the same set.
    RegisterInternalCall<&FindObjects<kFindSceneObjects>>("MivraEngine.Object::FindSceneObjectsOfType");
    RegisterInternalCall<&FindObjects<kFindAllObjects>>("MivraEngine.Resources::FindObjectsOfTypeAll");
    // Bound without a wrapper here, as are CreateScriptableObject and the constructor hook below;
    // their own signatures have to match the script declarations.
    RegisterInternalCall<&GetBuiltinResourceForScript>("MivraEngine.Resources::GetBuiltinResource");
    RegisterInternalCall<&CreateGameObject>("MivraEngine.GameObject::Internal_CreateGameObject");
    RegisterInternalCall<&CreateScriptableObject>("MivraEngine.ScriptableObject::CreateInstanceFromType");
    RegisterInternalCall<&CreateInstanceByName>("MivraEngine.ScriptableObject::CreateInstance");
    RegisterInternalCall<&ScriptableObjectConstructorHook>("MivraEngine.ScriptableObject::.ctor");
    RegisterInternalCall<&SetScriptableObjectDirty>("MivraEngine.ScriptableObject::INTERNAL_CALL_SetDirty");
}
} // namespace

void RegisterScriptObjectBindings()
{
    RegisterMessageCalls();
    RegisterComponentCalls();
    RegisterObjectCalls();
}
