/*
 * Lets tests compare what a game object does to its components, and in what order, with a plain
 * list of strings. StartGameObjectModel has to run first, since it registers the classes and their
 * message handlers; NewGameObject and AddNew then build the objects. Every callback ends in
 * Record, which appends to the one vector behind Events, and TakeEvents hands that vector over and
 * leaves it empty for the next step. FakeFiles installs itself as the persistent manager for as
 * long as it lives and makes an object only when its stored ID is asked for.
 */
#pragma once
// Stand-in component classes under the engine's IDs and names, each
// recording what the game object does to it, their message handlers, a fake
// of the serialized files, and the engine's start-up steps. Include it from
// one file per test program: it defines the classes' registration functions.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gameobjecttest
{
// Messages only the stand-ins handle.
inline MessageIdentifier kRendererOnlyMessage("TestRendererOnly", 0, kMsgParamInt);
// Both Renderer and MeshRenderer register a handler for this one, so the recorded text tells which
// of the two was chosen.
inline MessageIdentifier kOverriddenMessage("TestOverridden");
inline MessageIdentifier kMismatchedMessage("TestMismatched", 0, Component::kClassID);
inline MessageIdentifier kScriptMessage("TestScriptMessage", kMsgScriptMethods);

// What the stand-ins saw, in order, as "label: event".
inline std::vector<std::string>& Events()
{
    // A static inside an inline function is a single object for the whole program, so what one
    // test leaves here is still present when the next one starts.
    static std::vector<std::string> events;
    return events;
}

// The overrides do not call Base. Each hook runs after its event is recorded, so a test can
// attach, remove or destroy things from inside a call and still find that call ahead of the events
// it causes.
template <class Base> class Recording : public Base
{
public:
    Recording(BaseAllocator* allocator, ObjectCreationMode mode) : Base(allocator, mode) {}
    ~Recording() override
    {
        // Label and hooks are members, so they are still alive here and go only after this body
        // has run.
        Record("destroyed");
        if (onDestroy)
            onDestroy();
    }

    void OnAfterLoad(int mode) override
    {
        Record("OnAfterLoad " + std::to_string(mode));
        if (onAfterLoad)
            onAfterLoad(mode);
    }
    void Deactivate(int code) override
    {
        GameObject* gameObject = this->GetGameObject();
        // The suffix needs three things at once: still attached, destruction begun and the active
        // state already cleared. It therefore also proves that destruction marks the game object
        // inactive before it deactivates the components.
        const bool destroying =
            gameObject != nullptr && gameObject->IsBeingDestroyed() && !gameObject->IsActive();
        Record("Deactivate " + std::to_string(code) + (destroying ? " while destroying" : ""));
        if (onDeactivate)
            onDeactivate(code);
    }
    UInt32 GetSupportedMessages() override { return supportedMessages; }
    // For zero the # flag adds no prefix, so an empty mask reads "mask 0".
    void SupportedMessagesDidChange(UInt32 mask) override { Record(FormatString("mask %#x", mask)); }

    // As loading leaves it: the game object named by instance ID.
    void SetLoadedGameObject(int instanceID) { this->m_GameObject.SetInstanceID(instanceID); }

    void Record(const std::string& event) { Events().push_back(label + ": " + event); }
    // Common end of the message handlers: the event is recorded first, then onMessage may change
    // the game object during the send.
    void Received(const std::string& message)
    {
        Record(message);
        if (onMessage)
            onMessage(message);
    }

    // Assigned after construction; an event recorded before that would begin with a bare ": ".
    std::string label;
    UInt32 supportedMessages = 0;
    std::function<void(int)> onAfterLoad;
    std::function<void(int)> onDeactivate;
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDestroy;
};

class MeshFilter : public Recording<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshFilter, Recording<Component>, 33)
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Recording(allocator, mode) {}

    void OnDidAddComponent(Component* added) { Received("OnDidAddComponent " + added->GetClassName()); }
    void OnDidRemoveComponent(Component* removed)
    {
        Received("OnDidRemoveComponent " + removed->GetClassName());
    }
    // Takes no data. The tests see it after a layer change and also after a tag change.
    void OnLayersChanged() { Received("OnLayersChanged"); }
    // States a game object where the message carries a component.
    void OnMismatched(GameObject*) { Received("TestMismatched"); }

    static void InitializeClass()
    {
        RegisterMessageHandler<&MeshFilter::OnDidAddComponent>(kDidAddComponent);
        RegisterMessageHandler<&MeshFilter::OnDidRemoveComponent>(kDidRemoveComponent);
        RegisterMessageHandler<&MeshFilter::OnLayersChanged>(kLayersChanged);
        RegisterMessageHandler<&MeshFilter::OnMismatched>(kMismatchedMessage);
    }
};

// Registered as abstract below, so tests use it as a class to search by and create MeshRenderer
// instead.
class Renderer : public Recording<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(Renderer, Recording<Component>, 25)
    Renderer(BaseAllocator* allocator, ObjectCreationMode mode) : Recording(allocator, mode) {}

    void OnRendererOnly(int value) { Received("TestRendererOnly " + std::to_string(value)); }
    void OnOverridden() { Received("TestOverridden by Renderer"); }

    static void InitializeClass()
    {
        RegisterMessageHandler<&Renderer::OnRendererOnly>(kRendererOnlyMessage);
        RegisterMessageHandler<&Renderer::OnOverridden>(kOverriddenMessage);
    }
};

class MeshRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode) {}

    void OnOverridden() { Received("TestOverridden by MeshRenderer"); }

    // Registers only the override. kRendererOnlyMessage is left to the handler registered for
    // Renderer, which also answers for a MeshRenderer.
    static void InitializeClass() { RegisterMessageHandler<&MeshRenderer::OnOverridden>(kOverriddenMessage); }
};

// Forwards what it has no handler for, as the script component does.
class ScriptComponent : public Recording<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(ScriptComponent, Recording<Component>, 114)
    ScriptComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Recording(allocator, mode) {}

    static void Forward(Object* receiver, int messageID, const MessageData&)
    {
        static_cast<ScriptComponent*>(receiver)->Received(std::string("script ") +
                                                          GetMessageHandler().GetMessageName(messageID));
    }
    // The question itself is recorded with the data it came with, and hasScriptMethods lets a test
    // choose the answer.
    static bool CanHandle(Object* receiver, int, const MessageData& data)
    {
        ScriptComponent& script = *static_cast<ScriptComponent*>(receiver);
        script.Record(FormatString("asked with data %d %ld", data.type, static_cast<long>(data.value)));
        return script.hasScriptMethods;
    }
    static void InitializeClass() { SetClassMessageFallback(kClassID, &Forward, &CanHandle); }

    bool hasScriptMethods = true;
};

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshFilter, kConcreteClass, &MeshFilter::InitializeClass, nullptr)
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Renderer, kAbstractClass, &Renderer::InitializeClass, nullptr)
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshRenderer, kConcreteClass, &MeshRenderer::InitializeClass,
                                            nullptr)
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ScriptComponent, kConcreteClass,
                                            &ScriptComponent::InitializeClass, nullptr)

// What start-up reported while the classes registered their handlers.
inline std::vector<LogCapture::Entry>& StartUpReports()
{
    static std::vector<LogCapture::Entry> reports;
    return reports;
}

// The engine's start-up steps for the object model. Runs once per process.
inline void StartGameObjectModel()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Listens from before the registration until the function returns, so whatever start-up logs
    // is kept for tests to examine later.
    LogCapture capture;
    StartObjectModel<GameObject, Component, MeshRenderer, MeshFilter, Renderer, ScriptComponent,
                     NotificationManager, TagManager>();
    StartUpReports() = capture.Entries();
}

inline GameObject* NewGameObject(const char* name, bool active = true)
{
    GameObject* gameObject = NewObject<GameObject>();
    // Defaults come before the name and the activation, so neither is undone by the reset.
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    if (active)
        gameObject->Activate();
    return gameObject;
}

// The label is set before attaching because attaching already calls OnAfterLoad, whose event
// carries it. The game object owns the result: unless it is taken out first, it is destroyed with
// the game object.
template <class T> T* AddNew(GameObject& gameObject, const char* label)
{
    T* component = NewObject<T>();
    component->label = label;
    gameObject.AddComponentInternal(component);
    return component;
}

// An entry as loading leaves it: stored class ID and an unresolved reference.
inline void AddLoadedEntry(GameObject& gameObject, int classID, int instanceID)
{
    // Goes straight into the container: no callback runs and the component's own reference is not
    // set. Callers pair it with SetLoadedGameObject when the component should belong to this game
    // object. The class ID is stored as given, even an impossible one.
    ComponentPair pair;
    pair.classID = classID;
    pair.component.SetInstanceID(instanceID);
    gameObject.GetComponentContainerInternal().push_back(pair);
}

// Stands in for the serialized files: each stored ID names how to make its
// object when it is first loaded; every load is counted.
class FakeFiles : public PersistentManagerInterface
{
public:
    // The destructor puts back null, not an earlier manager, so the lifetimes of two of these must
    // not overlap.
    FakeFiles() { SetPersistentManagerInterface(this); }
    ~FakeFiles() override { SetPersistentManagerInterface(nullptr); }

    // The object is made under the ID, persistent, and set up as it loads.
    template <class T> void Store(int instanceID, std::function<void(T&)> setUp = {})
    {
        // Captures setUp by value, because it runs at the first load, long after Store has
        // returned. Storing the same ID again replaces the producer.
        m_Producers[instanceID] = [setUp](int id) -> Object*
        {
            T* object = static_cast<T*>(
                Object::CreateObjectByClassID(T::kClassID, id, nullptr, kCreateObjectDefault));
            object->SetIsPersistent(true);
            if (setUp)
                setUp(*object);
            return object;
        };
    }
    // The file lists the ID but yields nothing for it.
    void StoreUnreadable(int instanceID)
    {
        // CanProduceObject still answers true for such an ID; the failure shows only when the
        // object is read.
        m_Producers[instanceID] = [](int) -> Object* { return nullptr; };
    }

    Object* ReadAndActivateObject(int instanceID) override
    {
        // Counts requests, so an ID that is unknown or unreadable adds one too.
        ++loads;
        auto found = m_Producers.find(instanceID);
        return found != m_Producers.end() ? found->second(instanceID) : nullptr;
    }
    Object* ReadObjectThreaded(int) override { return nullptr; }
    bool CanProduceObject(int instanceID) override { return m_Producers.count(instanceID) != 0; }
    void MakeObjectTransient(int instanceID, int) override
    {
        // Once the producer is gone the ID can no longer be loaded, but an object already in
        // memory stays and merely stops being persistent.
        m_Producers.erase(instanceID);
        if (Object* object = Object::LookupInstanceIDNoLock(instanceID))
            object->SetIsPersistent(false);
    }

    int loads = 0;

private:
    std::map<int, std::function<Object*(int)>> m_Producers;
};

inline std::vector<std::string> TakeEvents()
{
    // Swapping with an empty vector returns the events and clears the store in one step, so no
    // event is seen twice.
    std::vector<std::string> events;
    events.swap(Events());
    return events;
}

inline std::vector<std::string> Messages(const std::vector<LogCapture::Entry>& entries)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : entries)
        messages.push_back(entry.message);
    return messages;
}

inline std::vector<std::string> Messages(const LogCapture& capture)
{
    return Messages(capture.Entries());
}
} // namespace gameobjecttest
