#pragma once
// What script behaviours ask of the renderer and of the immediate-mode GUI,
// which live in higher libraries and install their hooks at start-up. Until
// they do, behaviours join neither the render-object pass, nor a camera's
// image filters, nor the GUI dispatch.

#include "Runtime/Utilities/IntrusiveList.h"

#include <memory>

class Component;
class MonoBehaviour;
class MonoManager;
class Object;
struct _MonoObject;

// A behaviour's link into the render manager's or the GUI dispatcher's list;
// the node leaves its list when the behaviour is destroyed.
using ScriptBehaviourListNode = ListNode<MonoBehaviour>;

// An object of the GUI's own, with the GUI's deleter.
using ControlIDListPointer = std::unique_ptr<void, void (*)(void*)>;

// One step of a camera's image-effect chain; the camera keeps its filters
// ordered by GetImageFilterOrder. Source and destination are render
// textures, null for the screen.
class ImageFilter
{
public:
    virtual void RenderImageFilter(Object* source, Object* destination) = 0;
    virtual int GetImageFilterOrder() const = 0;

protected:
    ~ImageFilter() = default;
};

class ScriptRenderHooks
{
public:
    virtual ~ScriptRenderHooks() = default;
    // Appends the link to the render manager's list of behaviours with
    // OnRenderObject; it is taken out by unlinking it.
    virtual void AddRenderObjectBehaviour(ScriptBehaviourListNode& link) = 0;
    // The camera is a component of class Camera.
    virtual void AddImageFilter(Component& camera, ImageFilter& filter) = 0;
    // Every occurrence.
    virtual void RemoveImageFilter(Component& camera, ImageFilter& filter) = 0;
};

class ScriptGUIHooks
{
public:
    virtual ~ScriptGUIHooks() = default;
    // Appends the link to the GUI dispatcher's list of behaviours with OnGUI;
    // it is taken out by unlinking it.
    virtual void AddGUIBehaviour(ScriptBehaviourListNode& link) = 0;
    // The native control-ID list behind a behaviour's managed IDList, freed
    // with the behaviour's GUI record.
    virtual ControlIDListPointer CreateControlIDList() = 0;
    // After every load of the engine library, with its classes bound: the
    // GUI makes its managed objects anew.
    virtual void EngineLibraryLoaded(MonoManager& manager) = 0;
};

// The physics bindings make the managed Collision of a native collision
// record for messages that carry one; without a factory they get null.
using ManagedCollisionFactory = _MonoObject* (*)(const void* collision);

// Null uninstalls.
void SetManagedCollisionFactory(ManagedCollisionFactory factory);
ManagedCollisionFactory GetManagedCollisionFactory();
void SetScriptRenderHooks(ScriptRenderHooks* hooks);
ScriptRenderHooks* GetScriptRenderHooks();
void SetScriptGUIHooks(ScriptGUIHooks* hooks);
ScriptGUIHooks* GetScriptGUIHooks();
