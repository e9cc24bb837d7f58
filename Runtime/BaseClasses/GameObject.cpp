/*
 * Maintains a game object's ordered component list, its layer, tag and active state, and its place
 * in the active lists. Entries pair a class ID with a reference that may still be unresolved, and
 * CheckConsistency repairs them after a load. Resolving or calling a component can run code that
 * changes the list, so the methods look entries up again by instance ID, walk a copy or use
 * WalkComponents. Changes to the list go along with ComponentListChanged, and attaching, removing
 * and repairing end with SupportedMessagesDidChange.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/ComponentWalk.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr const char* kGameObjectReportFile = "Runtime/BaseClasses/GameObject";
// These fixed numbers go to the log as the report's source line, so edits to this file do not
// alter the reports.
constexpr int kMissingComponentLine = 403;
constexpr int kForeignComponentLine = 434;
constexpr int kUnloadableComponentLine = 439;
constexpr int kLayerRangeLine = 457;
// What attaching to, or activating, an active game object hands to a
// component's OnAfterLoad.
constexpr int kAfterLoadActivated = 8;

// The accessor through which FindUnresolvedEntry reaches the reference inside an entry.
const CachedPPtr<Component>& ComponentOfPair(const ComponentPair& pair)
{
    return pair.component;
}

void ReportRepair(const std::string& message, int line, const GameObject& gameObject)
{
    ReportLogMessage(message.c_str(), 0, kGameObjectReportFile, line, kLogModeError,
                     gameObject.GetInstanceID(), 0);
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(GameObject, kConcreteClass)

template <class TransferFunction> void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Component, "m_Component", kHierarchyReferenceMetaFlags);
    // A read replaces the list, so it counts as a list change like any other; a write leaves it
    // alone.
    if constexpr (TransferFunction::IsReading())
        ComponentListChanged();
    // The layer and the active flag pass through locals, so that a read value is checked or
    // converted before it reaches the member: any nonzero byte means active.
    UInt32 layer = m_Layer;
    transfer.Transfer(layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    UInt8 active = m_IsActive ? 1 : 0;
    transfer.Transfer(active, "m_IsActive", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        // Checked once the name is known, for the report.
        SetLayerFromData(layer);
        m_IsActive = active != 0;
    }
}

MIVRA_IMPLEMENT_SERIALIZE(GameObject)

void GameObject::SetLayerFromData(UInt32 layer)
{
    // A refused layer leaves m_Layer as it was: an object on layer 5 whose data says 40 stays on
    // layer 5, and the rest of the load goes on.
    if (layer < kLayerCount)
    {
        m_Layer = layer;
        return;
    }
    ErrorStringWithInstanceID(
        FormatString("Game object \"%s\" is stored on layer %u; layers go from 0 to 31, so it "
                     "stays on layer %u",
                     GetName(), layer, m_Layer),
        GetInstanceID());
}

std::uint64_t GameObject::NewComponentListStamp()
{
    // fetch_add returns the value before the addition, hence the + 1: with the counter at 41 the
    // new stamp is 42. The addition is atomic, so two threads get different stamps; relaxed
    // ordering promises nothing about other memory.
    return s_LatestComponentListStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

GameObject::GameObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Component(AllocatorAdapter<ComponentPair>(allocator)),
      m_Name(AllocatorAdapter<char>(allocator)), m_ActiveListNode(this)
{
}

GameObject::~GameObject()
{
    // Unlinked first, so that a walk over the active lists does not meet this object while its
    // components are being destroyed.
    m_ActiveListNode.Unlink();
    // A persistent game object's components belong to its file.
    if (!IsPersistent())
        DestroyComponents();
}

void GameObject::DestroyComponents()
{
    const bool wasActive = m_IsActive;
    // Cleared before a component is called, so that one asking during the destruction finds the
    // object inactive. The earlier state, kept in wasActive, decides whether Deactivate is called.
    m_IsActive = false;
    m_BeingDestroyed = true;
    // In a list that was never repaired, destroying one component (a
    // transform, with its children's game objects) may destroy another that
    // the list names: the entries are held as instance IDs and looked up.
    for (ComponentPair& pair : m_Component)
        pair.component.SetInstanceID(pair.component.GetInstanceID());
    // Works from the back, so the component listed last goes first.
    while (!m_Component.empty())
    {
        // An ID that finds nothing, or finds an object that is not a component, gives null, and
        // its entry is just dropped.
        auto* component = CastWithClassTest<Component>(
            Object::LookupInstanceIDNoLock(m_Component.back().component.GetInstanceID()));
        // Such a list may also name another game object's component.
        if (component == nullptr || !IsOwnOrUnattached(*component))
        {
            ComponentListChanged();
            m_Component.pop_back();
            continue;
        }
        if (wasActive)
            component->Deactivate(kDeactivateNormally);
        // Cut before the destruction, so that the component's destructor no longer reaches this
        // half-destroyed object through the link.
        component->LinkGameObject(nullptr);
        // Takes out every entry with this instance ID, so a component listed twice is destroyed
        // once. It has to come before the destruction, while the component's ID can still be read.
        EraseEntriesOf(*component);
        // The caller of this destruction holds the global object lock.
        DestroyObjectNoLock(component);
    }
    // A component's destruction may have linked the node again.
    m_ActiveListNode.Unlink();
}

void GameObject::CollectDestroyedAlong(std::vector<Object*>& objects)
{
    // Matches the destructor, which leaves a persistent object's components alone.
    if (IsPersistent())
        return;
    // The size is read anew in each pass, because resolving may load objects whose repairs shorten
    // the list.
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        // Loaded, so that it goes too, but not kept in the entry: in a list
        // that was never repaired, another game object's component may be
        // destroyed first, and the entry would be left pointing at it.
        Component* component = m_Component[i].component.ResolveWithoutKeeping();
        // The same ownership test as in DestroyComponents, so that what is gathered here agrees
        // with what is destroyed there.
        if (component != nullptr && IsOwnOrUnattached(*component))
            objects.push_back(component);
    }
}

bool GameObject::IsOwnOrUnattached(const Component& component) const
{
    // A component whose owner is unset or cannot be resolved counts as this object's own, so that
    // it is still activated and destroyed with the list that names it.
    const GameObject* owner = component.m_GameObject.Resolve();
    return owner == nullptr || owner == this;
}

Component* GameObject::ResolveLoadedComponent(std::size_t index)
{
    // Resolving may load the component and so run code that changes the
    // list; the entry is found again afterwards.
    const CachedPPtr<Component> reference = m_Component[index].component;
    // The ID and the component both come from the copy: a reference into m_Component would dangle
    // if the load made the vector reallocate.
    const int instanceID = reference.GetInstanceID();
    Component* component = reference.Resolve();
    index = FindUnresolvedEntry(m_Component, index, instanceID, ComponentOfPair);
    // The entry is gone or no longer unresolved. The component is still returned, but there is
    // nothing to store it in.
    if (index == m_Component.size())
        return component;
    ComponentPair& pair = m_Component[index];
    pair.component = component;
    ComponentListChanged();
    // FindComponentOfClass, CountDerivedComponents and WalkComponents filter on the stored class
    // ID before they resolve anything, so a wrong one would hide the component from them.
    if (component != nullptr && component->GetClassID() != pair.classID)
    {
        ErrorStringWithInstanceID(
            FormatString("The component list of game object \"%s\" names a %s under the class "
                         "ID %d; its own class ID %d is used instead",
                         GetName(), component->GetClassName().c_str(), pair.classID, component->GetClassID()),
            GetInstanceID());
        pair.classID = component->GetClassID();
    }
    return component;
}

void GameObject::EraseEntriesOf(const Component& component)
{
    // Entries are compared by ID, which resolves none of them and so loads nothing in the middle
    // of the erase.
    const int instanceID = component.GetInstanceID();
    ComponentListChanged();
    std::erase_if(m_Component, [instanceID](const ComponentPair& pair)
                  { return pair.component.GetInstanceID() == instanceID; });
}

void GameObject::OnAfterLoad(int)
{
    SupportedMessagesDidChange();
    // Transfer sets the active flag and the tag without touching the active lists; a loaded object
    // joins its list here.
    UpdateActiveListMembership();
}

void GameObject::CheckConsistency()
{
    // The order matters. Entries without an available object go first, then everything is loaded
    // while the list may still change, and only then are the entries judged, because the last pass
    // erases by index and must not set off further loads. The supported messages come last, from
    // the components that remain.
    RemoveMissingComponents();
    LoadComponentsAndOwners();
    RemoveUnusableComponents();
    SupportedMessagesDidChange();
}

void GameObject::LoadComponentsAndOwners()
{
    // Loading a component (or the game object it names) runs their repairs,
    // which may take entries from this list: the walk goes over a copy of the
    // instance IDs, and the removals afterwards load nothing more.
    std::vector<int> instanceIDs;
    instanceIDs.reserve(m_Component.size());
    for (const ComponentPair& pair : m_Component)
        instanceIDs.push_back(pair.component.GetInstanceID());
    for (std::size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // Searched for again from position i, since earlier loads may have shifted the entries.
        // When no unresolved entry is found, the component is only looked up by its ID.
        const std::size_t index = FindUnresolvedEntry(m_Component, i, instanceIDs[i], ComponentOfPair);
        Component* component =
            index != m_Component.size()
                ? ResolveLoadedComponent(index)
                : CastWithClassTest<Component>(Object::LookupInstanceIDNoLock(instanceIDs[i]));
        // Resolved just for its effect: it loads the owner the component names, so that
        // RemoveUnusableComponents can compare owners without loading.
        if (component != nullptr)
            component->m_GameObject.Resolve();
    }
}

void GameObject::RemoveMissingComponents()
{
    // The index advances only past an entry that is kept, because an erase moves the next one into
    // its place: of A, B, C with B missing, C is tested at index 1 as well.
    for (std::size_t index = 0; index < m_Component.size();)
    {
        const ComponentPair& pair = m_Component[index];
        if (Object::IsObjectAvailable(pair.component.GetInstanceID()))
        {
            ++index;
            continue;
        }
        // With no object to ask, the class ID stored in the entry is all there is to name the
        // component by. The report precedes the erase, which would leave the reference to the
        // entry invalid.
        ReportRepair(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                  Object::GetClassNameByID(pair.classID).c_str()),
                     kMissingComponentLine, *this);
        ComponentListChanged();
        m_Component.erase(m_Component.begin() + index);
    }
}

// Drops an entry whose component cannot be loaded, does not name this object as its owner, or is
// already listed further up. An unattached component goes too, unlike in IsOwnOrUnattached. Of a
// duplicate the first entry stays: in A, B, A the entry at index 2 finds A at index 0 and is
// removed.
void GameObject::RemoveUnusableComponents()
{
    for (std::size_t index = 0; index < m_Component.size();)
    {
        Component* component = ResolveComponentAt(index);
        if (component == nullptr)
        {
            ReportRepair("Failed to load component (" + Object::GetClassNameByID(m_Component[index].classID) +
                             ")! Removing it!",
                         kUnloadableComponentLine, *this);
        }
        else if (component->m_GameObject.Resolve() != this)
        {
            ReportRepair("Failed to load component (" + component->GetClassName() + ")! Removing it!",
                         kForeignComponentLine, *this);
            // Only the entry is removed; the component itself is not destroyed, as another game
            // object may own it.
            component->SetHideFlags(kHideAndDontSave);
        }
        else if (std::any_of(m_Component.begin(), m_Component.begin() + index,
                             [component](const ComponentPair& earlier)
                             { return earlier.component.Resolve() == component; }))
        {
            // Destroying the game object would destroy it twice.
            ErrorStringWithInstanceID(
                FormatString("Game object \"%s\" lists its %s twice; the second entry is "
                             "removed",
                             GetName(), component->GetClassName().c_str()),
                GetInstanceID());
        }
        else
        {
            ++index;
            continue;
        }
        ComponentListChanged();
        m_Component.erase(m_Component.begin() + index);
    }
}

void GameObject::ResetToDefaults()
{
    m_Tag = kUntaggedTag;
    m_Layer = kDefaultLayer;
}

void GameObject::SetName(const char* name)
{
    // Null becomes the empty name, since a string cannot be assigned from a null pointer.
    m_Name = name != nullptr ? name : "";
    SetDirty();
}

void GameObject::ClearFlagsAndReferences()
{
    EditorExtension::ClearFlagsAndReferences();
    ComponentListChanged();
    // The components are neither destroyed nor told; their own links stay as they are.
    m_Component.clear();
}

void GameObject::SetHideFlags(int flags)
{
    EditorExtension::SetHideFlags(flags);
    // Components share the flags of their game object; one attached later gets them in
    // AddComponentInternal.
    for (std::size_t index = 0; index < m_Component.size(); ++index)
    {
        if (Component* component = ResolveComponentAt(index))
            component->SetHideFlags(flags);
    }
}

Component* GameObject::FindComponentOfClass(int classID)
{
    for (std::size_t index = 0; index < m_Component.size(); ++index)
    {
        // Testing the stored class ID first leaves components of other classes unloaded.
        if (!Object::IsDerivedFromClassID(m_Component[index].classID, classID))
            continue;
        // Resolving may load objects that change the list; the component's
        // own class is what its first resolution corrects the entry to.
        Component* component = ResolveComponentAt(index);
        if (component != nullptr && Object::IsDerivedFromClassID(component->GetClassID(), classID))
            return component;
    }
    return nullptr;
}

int GameObject::CountDerivedComponents(int classID) const
{
    // Goes by the stored class IDs alone: nothing is loaded, and an entry counts even if its
    // component could not be resolved.
    return static_cast<int>(std::count_if(m_Component.begin(), m_Component.end(),
                                          [classID](const ComponentPair& pair)
                                          { return Object::IsDerivedFromClassID(pair.classID, classID); }));
}

int GameObject::GetComponentIndex(const Component* component)
{
    if (component == nullptr)
        return -1;
    // By instance ID: resolving the other entries could load objects whose
    // repairs change the list while it is searched.
    const int instanceID = component->GetInstanceID();
    for (std::size_t index = 0; index < m_Component.size(); ++index)
    {
        if (m_Component[index].component.GetInstanceID() == instanceID)
            return static_cast<int>(index);
    }
    return -1;
}

void GameObject::AddComponentInternal(Component* component)
{
    // Both objects are held because OnAfterLoad and the message handlers may run scripts, which
    // could otherwise destroy either one before the method is done with it.
    const ObjectInUseScope inUse(*this);
    const ObjectInUseScope componentInUse(*component);
    // Entry first, then link, then OnAfterLoad: when the component is called, each side already
    // names the other, so its queries through the game object work.
    m_Component.push_back({component->GetClassID(), component});
    ComponentListChanged();
    component->SetHideFlags(GetHideFlags());
    component->LinkGameObject(this);
    // The component gets 8 on an active object and 0 on an inactive one; in the second case
    // Activate calls it with 8 later.
    component->OnAfterLoad(m_IsActive ? kAfterLoadActivated : 0);
    component->SetDirty();
    SetDirty();
    SendMessage(kDidAddComponent, MessageData(component));
    // Comes after the message, so that it also takes in what the handlers added or removed.
    SupportedMessagesDidChange();
}

void GameObject::RemoveComponentAtIndex(int index, int deactivationCode)
{
    if (index < 0 || index >= GetComponentCount())
    {
        ErrorStringWithInstanceID(
            FormatString("Game object \"%s\" has no component at index %d", GetName(), index),
            GetInstanceID());
        return;
    }
    const ObjectInUseScope inUse(*this);
    Component* component = ResolveComponentAt(static_cast<std::size_t>(index));
    // Without a component there is nothing to deactivate or unlink, so only the entry goes.
    if (component == nullptr)
    {
        ComponentListChanged();
        m_Component.erase(m_Component.begin() + index);
    }
    else
    {
        // The component is detached here, not destroyed; the scope keeps it alive up to the last
        // call on it.
        const ObjectInUseScope componentInUse(*component);
        // Called while the component is still listed and linked, so that it can reach its game
        // object and the other components once more.
        if (m_IsActive)
            component->Deactivate(deactivationCode);
        // Deactivation may have changed the list.
        EraseEntriesOf(*component);
        component->SetDirty();
        component->LinkGameObject(nullptr);
    }
    SetDirty();
    SupportedMessagesDidChange();
}

void GameObject::RemoveComponent(Component* component, int deactivationCode)
{
    // Sent while the component is still attached, so that handlers can find it through the game
    // object.
    SendMessage(kDidRemoveComponent, MessageData(component));
    // Looked up after the message, whose handlers may change the list.
    const int index = GetComponentIndex(component);
    // A handler may have removed the component already; the index is then -1 and nothing is left
    // to do.
    if (index != -1)
        RemoveComponentAtIndex(index, deactivationCode);
}

void GameObject::Activate()
{
    if (m_IsActive)
        return;
    const ObjectInUseScope inUse(*this);
    // Set before the walk, so that components see an active object in OnAfterLoad and a nested
    // call of Activate returns at once.
    m_IsActive = true;
    WalkComponents(*this, AnyComponentClass,
                   [this](Component& component)
                   {
                       // An unrepaired list may name another game object's component.
                       if (!IsOwnOrUnattached(component))
                           return;
                       // For an unattached component this is where the link is made; for an own
                       // one it is set again to the same object.
                       component.LinkGameObject(this);
                       component.OnAfterLoad(kAfterLoadActivated);
                   });
    // Reads m_IsActive afresh, so an object that a component deactivated during the walk does not
    // join an active list.
    UpdateActiveListMembership();
    SetDirty();
}

void GameObject::Deactivate(int deactivationCode)
{
    if (!m_IsActive)
        return;
    const ObjectInUseScope inUse(*this);
    // Cleared before the walk, so that a component calling Deactivate on the object again finds
    // nothing to do.
    m_IsActive = false;
    WalkComponents(*this, AnyComponentClass,
                   [deactivationCode](Component& component) { component.Deactivate(deactivationCode); });
    // The node can be taken out without knowing which of the two lists holds it.
    m_ActiveListNode.Unlink();
    SetDirty();
}

void GameObject::SetLayer(UInt32 layer)
{
    // A refused layer changes nothing: no message is sent and the object is not marked dirty.
    if (layer >= kLayerCount)
    {
        ReportLogMessage(
            "A game object can only be in one layer. The layer needs to be in the range [0...32]", 0,
            kGameObjectReportFile, kLayerRangeLine, kLogModeError, 0, 0);
        return;
    }
    m_Layer = layer;
    // Sent after the assignment, so that handlers read the new layer.
    SendMessage(kLayersChanged);
    SetDirty();
}

void GameObject::SetTag(int tag)
{
    // Stored in 16 bits, so a tag has to lie in 0 to 65535; 65536 would be stored as 0.
    m_Tag = static_cast<UInt16>(tag);
    // The tag picks the list, so an active object may have to move from one to the other.
    UpdateActiveListMembership();
    // Tag and layer changes send the same message, so a receiver has to read both values to know
    // which one changed.
    SendMessage(kLayersChanged);
    SetDirty();
}

void GameObject::UpdateActiveListMembership()
{
    // Unlinking first keeps the node in at most one list and lets the method be called repeatedly.
    // An active object ends up at the back of its list, even when the list stays the same.
    m_ActiveListNode.Unlink();
    if (!m_IsActive)
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    IntrusiveList& list =
        m_Tag != kUntaggedTag ? lists.taggedActiveGameObjects : lists.untaggedActiveGameObjects;
    list.PushBack(m_ActiveListNode);
}

// The lists are built on the first call, so code that runs during static initialisation finds them
// ready too.
ActiveGameObjectLists& GetActiveGameObjectLists()
{
    // Its destructor unlinks the game objects that are still active at exit.
    static ActiveGameObjectLists lists;
    return lists;
}
