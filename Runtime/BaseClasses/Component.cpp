#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManager.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(Component, kConcreteClass)

Component::Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}

Component::~Component()
{
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->Notify(kDestroyedComponent, this);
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
    m_GameObject = nullptr;
}

Component* Component::QueryComponent(int classID) const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->FindComponentOfClass(classID) : nullptr;
}

void Component::SendMessage(const MessageIdentifier& message, const MessageData& data)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessage(message, data);
}
