/*
 * Carries the component's side of its link to a game object. Name, messages and component queries
 * are passed on through GetGameObject, and each has its own answer for the detached state. After a
 * load, CheckConsistency keeps the link only when the game object's list confirms it.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(Component, kConcreteClass)

template <class TransferFunction> void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_GameObject, "m_GameObject", kHierarchyReferenceMetaFlags);
    // Reads and reference remapping may change the link.
    GameObject::AdvanceSupportedMessagesVersion();
}

MIVRA_IMPLEMENT_SERIALIZE(Component)

Component::Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}

Component::~Component()
{
    // The derived parts are already destroyed here, so a receiver can use the pointer only as a
    // plain Component.
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->Notify(kDestroyedComponent, this);
}

void Component::CheckConsistency()
{
    GameObject* gameObject = GetGameObject();
    // GetComponentIndex compares instance IDs, so this check loads none of the other listed
    // components.
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) != -1)
        return;
    ErrorStringWithInstanceID(
        FormatString("The %s names game object \"%s\" as its owner, which does not list it; "
                     "it is detached",
                     GetClassName().c_str(), gameObject->GetName()),
        GetInstanceID());
    // Clearing this side is enough, as the game object has no entry for the component.
    LinkGameObject(nullptr);
}

const char* Component::GetName() const
{
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return GetClassName().c_str();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
}

void Component::ClearFlagsAndReferences()
{
    EditorExtension::ClearFlagsAndReferences();
    LinkGameObject(nullptr);
}

Component* Component::QueryComponent(int classID) const
{
    GameObject* gameObject = GetGameObject();
    // The owner's whole list is searched, so this component itself can be the answer.
    return gameObject != nullptr ? gameObject->FindComponentOfClass(classID) : nullptr;
}

void Component::SendMessage(const MessageIdentifier& message, const MessageData& data)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessage(message, data);
}
