#pragma once
// The node of a scene: a named, tagged, layered container that owns an
// ordered list of components and is active or not; and the messages that
// engine code sends to the components of a game object.

#include "Runtime/BaseClasses/AllocatorAdapter.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One entry of a component list. The class ID is kept beside the reference
// so that the list can be searched and messages routed by class without
// touching, or loading, the components.
struct ComponentPair
{
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(classID, "first");
        transfer.Transfer(component, "second");
    }

    SInt32 classID = 0;
    CachedPPtr<Component> component;
};

class GameObject : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, 1)
    MIVRA_DECLARE_SERIALIZE()

    using ComponentContainer = std::vector<ComponentPair, AllocatorAdapter<ComponentPair>>;

    // Inactive, without components; the layer is set by ResetToDefaults or loading.
    GameObject(BaseAllocator* allocator, ObjectCreationMode mode);
    // Destroys the components, last first, unless the game object is
    // persistent. The caller holds the global object lock.
    ~GameObject() override;

    // Recomputes the supported-message mask and joins the active lists; the
    // components are left alone.
    void OnAfterLoad(int mode) override;
    // Repairs a loaded component list: entries naming objects that are
    // missing, not components or attached elsewhere are reported and dropped.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Also empties the component list, without touching the components.
    void ClearFlagsAndReferences() override;
    // Passes the flags on to every component.
    void SetHideFlags(int flags) override;
    void CollectDestroyedAlong(std::vector<Object*>& objects) override;

    // The first component, in list order, whose class derives from the given one.
    Component* FindComponentOfClass(int classID);
    template <class T> T* QueryComponent() { return static_cast<T*>(FindComponentOfClass(T::kClassID)); }
    // Resolves nothing.
    int CountDerivedComponents(int classID) const;
    // -1 when the component is not in this game object's list.
    int GetComponentIndex(const Component* component);
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].classID; }
    // Resolves nothing.
    int GetComponentInstanceIDAtIndex(int index) const
    {
        return m_Component[index].component.GetInstanceID();
    }
    // Resolves the entry; the index must be below the count.
    Component* GetComponentAtIndex(int index) { return ResolveComponentAt(static_cast<std::size_t>(index)); }
    // For the loading and cloning code, which fill the list themselves and
    // repair it with CheckConsistency; everything else uses the operations
    // here. A caller may change the list: it gets a new stamp.
    ComponentContainer& GetComponentContainerInternal()
    {
        ComponentListChanged();
        return m_Component;
    }
    // Unique among all game objects and renewed whenever the component list
    // may have changed (an entry added, removed, reordered or corrected):
    // what a cache found in the list holds while the stamp stays the same.
    // By reference, so that a walk over many game objects can fetch it ahead.
    const std::uint64_t& GetComponentListStamp() const { return m_ComponentListStamp; }
    // The newest stamp handed to any game object: while it stays the same,
    // no component list anywhere has changed.
    static std::uint64_t GetLatestComponentListStamp()
    {
        return s_LatestComponentListStamp.load(std::memory_order_relaxed);
    }

    bool IsActive() const { return m_IsActive; }
    // For cloning, whose copies are active once they are woken: only the
    // flag changes, and nothing is told.
    void SetActiveFlagInternal(bool active) { m_IsActive = active; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    UInt32 GetLayer() const { return m_Layer; }
    int GetTag() const { return m_Tag; }

    // Attaches the component at the end of the list. Nothing is checked here:
    // the callers test requirements and uniqueness first.
    void AddComponentInternal(Component* component);
    // Detaches the component at the index; it is not destroyed.
    void RemoveComponentAtIndex(int index, int deactivationCode);
    // Tells the components, the leaving one included, then detaches it.
    void RemoveComponent(Component* component, int deactivationCode);

    // Also reaches components appended while they run, and steps over those
    // taken out.
    void Activate();
    void Deactivate(int deactivationCode);
    // Layers above 31 are refused with a report.
    void SetLayer(UInt32 layer);
    // Keeps the low 16 bits.
    void SetTag(int tag);
    // Links an active game object into the tagged or the untagged active
    // list, and an inactive one into neither.
    void UpdateActiveListMembership();

    // To every component whose class handles the message, in list order; a
    // handler may add or remove components, and each remaining one is reached.
    // Components of other classes are not resolved, so not loaded.
    void SendMessage(const MessageIdentifier& message, const MessageData& data = MessageData());
    bool WillHandleMessage(const MessageIdentifier& message);

    // The supported-message mask while the game object is inactive or being
    // destroyed, when every message counts as wanted.
    static constexpr UInt32 kAllMessages = ~0u;
    // The union of the components' supported messages, or kAllMessages.
    UInt32 GetSupportedMessageMask() const { return m_SupportedMessageMask; }
    // Stores and returns the union.
    UInt32 CalculateSupportedMessages();
    // Recomputes the mask and tells the components when it changed.
    void SupportedMessagesDidChange();
    // Moves on with every change of any game object's mask and of any
    // component's game object: a copy of what a mask said, taken at one
    // version, holds while that version is current.
    static UInt64 GetSupportedMessagesVersion()
    {
        return s_SupportedMessagesVersion.load(std::memory_order_relaxed);
    }
    static void AdvanceSupportedMessagesVersion()
    {
        s_SupportedMessagesVersion.fetch_add(1, std::memory_order_relaxed);
    }

    // Numbers the messages; engine start-up calls it once, before the
    // classes' initialise callbacks register their handlers.
    static void InitializeMessageIdentifiers();

    static GameObject& OfActiveListNode(IntrusiveListNode& node)
    {
        return *static_cast<ListNode<GameObject>&>(node).GetData();
    }

private:
    void ComponentListChanged() { m_ComponentListStamp = NewComponentListStamp(); }
    static std::uint64_t NewComponentListStamp();
    Component* ResolveComponentAt(std::size_t index)
    {
        const CachedPPtr<Component>& reference = m_Component[index].component;
        return reference.IsResolved() ? reference.Resolve() : ResolveLoadedComponent(index);
    }
    // The first resolution of an entry read from a file, which also makes
    // the stored class ID agree with the component's own.
    Component* ResolveLoadedComponent(std::size_t index);
    bool IsOwnOrUnattached(const Component& component) const;
    // Every entry, in case a damaged list names the component twice;
    // resolves nothing.
    void EraseEntriesOf(const Component& component);
    void DestroyComponents();
    void RemoveMissingComponents();
    void LoadComponentsAndOwners();
    void RemoveUnusableComponents();
    // A layer read from data; one outside 0 to 31 is reported and not taken.
    void SetLayerFromData(UInt32 layer);
    void StoreSupportedMessageMask(UInt32 mask);

    static inline std::atomic<UInt64> s_SupportedMessagesVersion{1};
    // Game objects are also made on the loading thread.
    static inline std::atomic<std::uint64_t> s_LatestComponentListStamp{0};

    ComponentContainer m_Component;
    std::uint64_t m_ComponentListStamp = NewComponentListStamp();
    UInt32 m_Layer = 0;
    UInt16 m_Tag = 0;
    bool m_IsActive = false;
    bool m_BeingDestroyed = false;
    UInt32 m_SupportedMessageMask = 0;
    std::basic_string<char, std::char_traits<char>, AllocatorAdapter<char>> m_Name;
    ListNode<GameObject> m_ActiveListNode;
};

inline GameObject* Component::GetGameObject() const
{
    return m_GameObject.Resolve();
}

inline void Component::LinkGameObject(GameObject* gameObject)
{
    if (m_GameObject.IsResolved() && m_GameObject.Resolve() == gameObject)
        return;
    m_GameObject = gameObject;
    GameObject::AdvanceSupportedMessagesVersion();
}

// The active game objects: the tagged list is walked by the tag lookups,
// both lists by the search by name path.
struct ActiveGameObjectLists
{
    IntrusiveList taggedActiveGameObjects;
    IntrusiveList untaggedActiveGameObjects;
};
ActiveGameObjectLists& GetActiveGameObjectLists();

// To the object itself when its class handles the message.
void SendMessageToObject(Object& object, const MessageIdentifier& message,
                         const MessageData& data = MessageData());

// Handler registration, from the component classes' initialise callbacks,
// between GameObject::InitializeMessageIdentifiers and
// InitializeClassMessageTables. Only component classes can register.
// The parameter class is the one the handler expects, 0 for none stated; one
// that differs from the message's keeps the handler from being used.
void AddMessageHandler(int classID, const MessageIdentifier& message, MessageCallback callback,
                       int parameterClassID);
// Receives every message the class has no own handler for (the script
// component forwards them to script methods); the check answers whether an
// object of the class will handle a message.
void SetClassMessageFallback(int classID, MessageCallback fallback, CanHandleMessageCallback canHandle);
// The largest registered class ID derived from Component, abstract ones included.
int GetHighestComponentClassID();
// Engine graphics start-up, after every class has initialised: completes the
// per-class records with the handlers of their bases and builds the message
// handler from them.
void InitializeClassMessageTables();

template <class Method> struct MessageMethodTraits;

template <class T> struct MessageMethodTraits<void (T::*)()>
{
    using Class = T;
    static constexpr int kParameterClassID = 0;
    template <auto Method> static void Call(Object* receiver, int, const MessageData&)
    {
        (static_cast<T*>(receiver)->*Method)();
    }
};

template <class T, class P> struct MessageMethodTraits<void (T::*)(P)>
{
    using Class = T;
    static constexpr int kParameterClassID = MessageParameter<P>::kClassID;
    template <auto Method> static void Call(Object* receiver, int, const MessageData& data)
    {
        (static_cast<T*>(receiver)->*Method)(data.GetData<P>());
    }
};

// Registers a member function as its class's handler of the message. It
// takes nothing, or the message's value as int, bool, float or a pointer to
// an engine class, which also states the parameter class:
//     void MeshRenderer::OnLayersChanged();
//     RegisterMessageHandler<&MeshRenderer::OnLayersChanged>(kLayersChanged);
template <auto Method> void RegisterMessageHandler(const MessageIdentifier& message)
{
    using Traits = MessageMethodTraits<decltype(Method)>;
    AddMessageHandler(Traits::Class::kClassID, message, &Traits::template Call<Method>,
                      Traits::kParameterClassID);
}
