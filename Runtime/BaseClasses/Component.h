#pragma once
// The base of everything attached to a game object. A component belongs to
// at most one game object and knows it only through m_GameObject; the game
// object keeps the ordered list of its components and drives them through
// the hooks below.

#include "Runtime/BaseClasses/CachedPPtr.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Serialize/SerializeTypes.h"

class GameObject;

// The meta flags of the references that hold a hierarchy together (a
// component's game object, a component list, a transform's children):
// hidden, and followed (kFollowReferenceMask) when the objects to clone with
// an object are gathered.
constexpr TransferMetaFlags kHierarchyReferenceMetaFlags = 0x10061;

// What the callers of GameObject::Deactivate and RemoveComponentAtIndex hand
// through to Component::Deactivate; only the overrides interpret it.
enum DeactivationCode
{
    kDeactivateNormally = 0,
    kDeactivateForLevelLoad = 1,
};

class Component : public EditorExtension
{
    MIVRA_DECLARE_OBJECT_CLASS(Component, EditorExtension, 2)
    MIVRA_DECLARE_SERIALIZE()

    Component(BaseAllocator* allocator, ObjectCreationMode mode);
    // Tells the receivers registered for OnDestroyedComponent. Whoever
    // destroys a component takes it out of its game object's list first.
    ~Component() override;

    void OnAfterLoad(int /*mode*/) override {}
    // The repair of a loaded component: one whose game object does not list
    // it is detached, with a report, so that nothing reaches it through a
    // game object that does not own it.
    void CheckConsistency() override;
    // The game object's name; the class name while detached.
    const char* GetName() const override;
    // Renames the game object; ignored while detached.
    void SetName(const char* name) override;
    // Also forgets the game object, without telling it.
    void ClearFlagsAndReferences() override;

    // This component's bits of its game object's supported-message mask:
    // a component that takes a collision message says so with these bits,
    // or the message is not sent to its game object.
    static constexpr UInt32 kSupportsCollisionStay = 1;
    static constexpr UInt32 kSupportsCollisionEnterExit = 2;
    virtual UInt32 GetSupportedMessages() { return 0; }
    // The game object's mask changed to the given one.
    virtual void SupportedMessagesDidChange(UInt32 /*mask*/) {}
    // The component stops being active: its game object is deactivated or
    // it is removed from an active one.
    virtual void Deactivate(int /*deactivationCode*/) {}

    // Null while detached, or when the game object cannot be loaded.
    GameObject* GetGameObject() const;
    // The first component of the game object, in list order, whose class
    // derives from the given one; null without game object.
    Component* QueryComponent(int classID) const;
    template <class T> T* QueryComponent() const { return static_cast<T*>(QueryComponent(T::kClassID)); }
    // To every component of the game object whose class handles the message.
    void SendMessage(const MessageIdentifier& message, const MessageData& data = MessageData());

protected:
    // Every change of the link goes through here (or through a transfer):
    // copies of what the game object's supported-message mask says hold
    // only while the link does.
    void LinkGameObject(GameObject* gameObject);

    // Set by the game object when it attaches or activates the component.
    CachedPPtr<GameObject> m_GameObject;

private:
    friend class GameObject;
};

// Component::GetGameObject is inline and needs the whole GameObject.
#include "Runtime/BaseClasses/GameObject.h"
