/*
 * Serves script calls on game objects, components, behaviours and layer masks. Many bodies are
 * templates over an accessor, either ScriptGameObject or ScriptComponentToGameObject, so the same
 * code works for a call on a game object and on one of its components. Tags arrive as names and
 * pass through TagNameToIndex, which raises an exception for an undefined one. The component
 * getters are generated from a table, and the registrar adds them before the handwritten calls.
 */
#include "Runtime/Export/Generated/Core/GameObjectBindings.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/Misc/CreatePrimitive.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptGameObjectAccess.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstddef>
#include <mono/metadata/appdomain.h>
#include <utility>
#include <vector>

namespace
{
// Given as the source file in the log messages of the two animation calls that are no longer
// supported.
constexpr const char* kBaseClassReportFile = "Runtime/Export/Generated/BaseClass";

// The properties that answer the first component of a class on the game object.
struct ComponentGetter
{
    // Each row produces two internal calls, one for each class name, and both search for the same
    // class ID.
    const char* gameObjectCall;
    const char* componentCall;
    int classID;
};

// Name and ID are read from the same row, so the order of rows is free. A new row is registered on
// both script classes without further code.
constexpr ComponentGetter kComponentGetters[] = {
    {"MivraEngine.GameObject::get_transform", "MivraEngine.Component::get_transform", 4},
    {"MivraEngine.GameObject::get_rigidbody", "MivraEngine.Component::get_rigidbody", 54},
    {"MivraEngine.GameObject::get_camera", "MivraEngine.Component::get_camera", 20},
    {"MivraEngine.GameObject::get_light", "MivraEngine.Component::get_light", 108},
    {"MivraEngine.GameObject::get_animation", "MivraEngine.Component::get_animation", 111},
    {"MivraEngine.GameObject::get_constantForce", "MivraEngine.Component::get_constantForce", 75},
    {"MivraEngine.GameObject::get_renderer", "MivraEngine.Component::get_renderer", 25},
    {"MivraEngine.GameObject::get_audio", "MivraEngine.Component::get_audio", 82},
    {"MivraEngine.GameObject::get_guiText", "MivraEngine.Component::get_guiText", 132},
    {"MivraEngine.GameObject::get_networkView", "MivraEngine.Component::get_networkView", 148},
    {"MivraEngine.GameObject::get_guiElement", "MivraEngine.Component::get_guiElement", 133},
    {"MivraEngine.GameObject::get_guiTexture", "MivraEngine.Component::get_guiTexture", 131},
    {"MivraEngine.GameObject::get_collider", "MivraEngine.Component::get_collider", 56},
    {"MivraEngine.GameObject::get_hingeJoint", "MivraEngine.Component::get_hingeJoint", 59},
    {"MivraEngine.GameObject::get_particleEmitter", "MivraEngine.Component::get_particleEmitter", 88},
};

using GameObjectAccess = GameObject& (*)(MonoObject* self);

// An internal call receives only the script object, so the row has to be part of the function
// itself. Index 1, for example, makes the function behind get_rigidbody, which looks for class 54.
template <GameObjectAccess Access, std::size_t Index> MonoObject* GetComponentOfClass(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Access(self).FindComponentOfClass(kComponentGetters[Index].classID));
}

// The two folds over the comma operator expand to one registration for each row, first all the
// GameObject names and then all the Component names.
template <std::size_t... Index> void RegisterComponentGetters(std::index_sequence<Index...>)
{
    (RegisterInternalCall<&GetComponentOfClass<&ScriptGameObject, Index>>(
         kComponentGetters[Index].gameObjectCall),
     ...);
    (RegisterInternalCall<&GetComponentOfClass<&ScriptComponentToGameObject, Index>>(
         kComponentGetters[Index].componentCall),
     ...);
}

template <GameObjectAccess Access> MonoBoolean GetActive(MonoObject* self)
{
    // Registered for game objects only; a component's get_active goes to GetComponentActive, which
    // tolerates a missing game object.
    return Access(self).IsActive();
}

template <GameObjectAccess Access> void SetActive(MonoObject* self, MonoBoolean active)
{
    // For a component with no game object the accessor raises, so setting the state fails where
    // reading it answers false.
    GameObject& gameObject = Access(self);
    if (active)
        gameObject.Activate();
    else
        gameObject.Deactivate(kDeactivateNormally);
}

template <GameObjectAccess Access> MonoString* GetTag(MonoObject* self)
{
    const std::string& name = TagManager::GetTagName(Access(self).GetTag());
    // An empty name means that the object's tag index has no name, which is raised as an exception
    // instead of returning an empty string.
    if (name.empty())
        RaiseMivraException("GameObject has undefined tag!");
    return StringToManagedString(name);
}

// The tag is checked before the object.
template <GameObjectAccess Access> void SetTag(MonoObject* self, MonoString* tag)
{
    // An undefined name raises here, so the object keeps its old tag.
    const int index = TagNameToIndex(tag);
    Access(self).SetTag(index);
}

template <GameObjectAccess Access> MonoBoolean CompareTag(MonoObject* self, MonoString* tag)
{
    // Comparing with an undefined tag raises an exception; it does not answer false.
    const int index = TagNameToIndex(tag);
    return Access(self).GetTag() == index;
}

// No exception: a component may have no game object.
MonoObject* GetGameObjectOfComponent(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<Component>(self)->GetGameObject());
}

MonoBoolean GetComponentActive(MonoObject* self)
{
    const GameObject* gameObject = ScriptingObjectToNative<Component>(self)->GetGameObject();
    // A component without a game object counts as inactive.
    return gameObject != nullptr && gameObject->IsActive();
}

int GetLayer(MonoObject* self)
{
    return static_cast<int>(ScriptGameObject(self).GetLayer());
}

// Negative layers wrap to large ones, which SetLayer refuses with its report.
void SetLayer(MonoObject* self, int layer)
{
    // A layer of -1 becomes 4294967295 in the cast.
    ScriptGameObject(self).SetLayer(static_cast<UInt32>(layer));
}

MonoBoolean GetIsStatic(MonoObject* self)
{
    ScriptGameObject(self);
    return false;
}

void SetIsStatic(MonoObject* self, MonoBoolean /*isStatic*/)
{
    ScriptGameObject(self);
}

MonoObject* FindWithTag(MonoString* tag)
{
    // The name is resolved first, so an undefined tag raises before any search begins.
    return GetOrCreateManagedWrapper(FindGameObjectWithTag(TagNameToIndex(tag)));
}

MonoArray* FindAllWithTag(MonoString* tag)
{
    const int index = TagNameToIndex(tag);
    std::vector<GameObject*> gameObjects;
    FindGameObjectsWithTag(index, gameObjects);
    // Sized from the finished search, so a defined tag with no matches gives an empty array and
    // not null.
    MonoArray* array =
        mono_array_new(mono_domain_get(), GetMonoManager().GetScriptClassForClassID(1), gameObjects.size());
    // mono_array_setref is used because references stored in a managed array need the garbage
    // collector's write barrier.
    for (std::size_t i = 0; i < gameObjects.size(); ++i)
        mono_array_setref(array, i, GetOrCreateManagedWrapper(gameObjects[i]));
    return array;
}

MonoObject* FindByPath(MonoString* path)
{
    const Transform* found = FindActiveTransformByPath(ManagedStringToString(path));
    // The search yields a transform, but the script asked for a game object, so the transform's
    // owner is wrapped. Nothing found gives null.
    return found != nullptr ? GetOrCreateManagedWrapper(found->GetGameObject()) : nullptr;
}

MonoObject* CreatePrimitiveObject(int type)
{
    return GetOrCreateManagedWrapper(CreatePrimitive(type));
}

void PlayAnimation(MonoObject* /*self*/, MonoObject* /*animation*/)
{
    // Neither argument is looked at, so the call does nothing except log the error, whatever
    // object it is made on.
    ReportLogMessage("gameObject.PlayAnimation(); is not supported anymore.", 0, kBaseClassReportFile,
                     __LINE__, kLogModeError, 0, 0);
}

void StopAnimation(MonoObject* /*self*/)
{
    ReportLogMessage("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();", 0,
                     kBaseClassReportFile, __LINE__, kLogModeError, 0, 0);
}

MonoBoolean GetEnabled(MonoObject* self)
{
    // The enabled state belongs to the behaviour itself, so this converts to Behaviour and does
    // not go through the game object.
    return ScriptingObjectToNative<Behaviour>(self)->GetEnabled();
}

void SetEnabled(MonoObject* self, MonoBoolean enabled)
{
    ScriptingObjectToNative<Behaviour>(self)->SetEnabled(enabled != 0);
}

MonoString* LayerToName(int layer)
{
    return StringToManagedString(TagManager::GetLayerName(layer));
}

int NameToLayer(MonoString* name)
{
    // Unlike an undefined tag, an unknown layer name raises nothing here: the tag manager's answer
    // goes to the script as it is.
    return TagManager::GetLayerNumber(ManagedStringToString(name));
}

void RegisterGameObjectCalls()
{
    RegisterInternalCall<&CreatePrimitiveObject>("MivraEngine.GameObject::CreatePrimitive");
    RegisterInternalCall<&GetIsStatic>("MivraEngine.GameObject::get_isStatic");
    RegisterInternalCall<&SetIsStatic>("MivraEngine.GameObject::set_isStatic");
    RegisterInternalCall<&GetLayer>("MivraEngine.GameObject::get_layer");
    RegisterInternalCall<&SetLayer>("MivraEngine.GameObject::set_layer");
    RegisterInternalCall<&GetActive<&ScriptGameObject>>("MivraEngine.GameObject::get_active");
    RegisterInternalCall<&SetActive<&ScriptGameObject>>("MivraEngine.GameObject::set_active");
    RegisterInternalCall<&GetTag<&ScriptGameObject>>("MivraEngine.GameObject::get_tag");
    RegisterInternalCall<&SetTag<&ScriptGameObject>>("MivraEngine.GameObject::set_tag");
    RegisterInternalCall<&CompareTag<&ScriptGameObject>>("MivraEngine.GameObject::CompareTag");
    RegisterInternalCall<&FindWithTag>("MivraEngine.GameObject::FindGameObjectWithTag");
    RegisterInternalCall<&FindAllWithTag>("MivraEngine.GameObject::FindGameObjectsWithTag");
    RegisterInternalCall<&PlayAnimation>("MivraEngine.GameObject::PlayAnimation");
    RegisterInternalCall<&StopAnimation>("MivraEngine.GameObject::StopAnimation");
    RegisterInternalCall<&FindByPath>("MivraEngine.GameObject::Find");
}

void RegisterComponentCalls()
{
    RegisterInternalCall<&GetGameObjectOfComponent>("MivraEngine.Component::get_gameObject");
    RegisterInternalCall<&GetComponentActive>("MivraEngine.Component::get_active");
    // Setting goes through the shared template while reading above has its own function, because
    // only reading accepts a component with no game object.
    RegisterInternalCall<&SetActive<&ScriptComponentToGameObject>>("MivraEngine.Component::set_active");
    RegisterInternalCall<&GetTag<&ScriptComponentToGameObject>>("MivraEngine.Component::get_tag");
    RegisterInternalCall<&SetTag<&ScriptComponentToGameObject>>("MivraEngine.Component::set_tag");
    RegisterInternalCall<&CompareTag<&ScriptComponentToGameObject>>("MivraEngine.Component::CompareTag");
    RegisterInternalCall<&GetEnabled>("MivraEngine.Behaviour::get_enabled");
    RegisterInternalCall<&SetEnabled>("MivraEngine.Behaviour::set_enabled");
    RegisterInternalCall<&LayerToName>("MivraEngine.LayerMask::LayerToName");
    RegisterInternalCall<&NameToLayer>("MivraEngine.LayerMask::NameToLayer");
}
} // namespace

// Defined outside the unnamed namespace, as is the accessor after it, and passed to the templates
// above as a template argument.
GameObject& ScriptGameObject(MonoObject* gameObject)
{
    return *ScriptingObjectToNative<GameObject>(gameObject);
}

GameObject& ScriptComponentToGameObject(MonoObject* component)
{
    GameObject* gameObject = ScriptingObjectToNative<Component>(component)->GetGameObject();
    // The dereference below relies on the raise not returning. GetGameObjectOfComponent is the
    // variant that hands out null instead.
    if (gameObject == nullptr)
        RaiseMivraException("The component is not attached to any game object!");
    return *gameObject;
}

int TagNameToIndex(MonoString* tag)
{
    // Kept in a local because both the lookup and the error message need the converted text.
    const std::string name = ManagedStringToString(tag);
    const int index = TagManager::GetTagNumber(name);
    // A negative number is the tag manager's sign for an unknown name, so callers receive only
    // indices of 0 or more.
    if (index < 0)
        RaiseMivraException("Tag: %s is not defined!", name.c_str());
    return index;
}

void RegisterGameObjectBindings()
{
    // The index sequence is built from the table's size, 0 to 14 for its fifteen rows, so it
    // follows the table when rows are added.
    RegisterComponentGetters(std::make_index_sequence<std::size(kComponentGetters)>());
    RegisterGameObjectCalls();
    RegisterComponentCalls();
}
