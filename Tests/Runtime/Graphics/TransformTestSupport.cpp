/*
 * Records what transforms report to listeners and cleans up what tests create. Listener components
 * add their label to shared lists, one for changes and one for destruction, and the Take functions
 * hand a list over and empty it. The fixture starts the object model and clears both lists around
 * each test. Make builds a game object with a transform and, on request, a listener, and notes its
 * instance ID for TearDown.
 */
#include "Tests/Runtime/Graphics/TransformTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

namespace transformtest
{
namespace
{
std::vector<Change>& Changes()
{
    static std::vector<Change> changes;
    return changes;
}

std::vector<std::string>& Destroyed()
{
    static std::vector<std::string> destroyed;
    return destroyed;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TransformListener, kConcreteClass,
                                            &TransformListener::InitializeClass, nullptr)

TransformListener::~TransformListener()
{
    Destroyed().push_back(label);
}

void TransformListener::OnTransformChanged(int flags)
{
    // Recorded before the callback runs, so onChange can already take this change, and changes it
    // causes itself come later in the list.
    Changes().push_back({label, flags});
    if (onChange)
        onChange();
}

void TransformListener::InitializeClass()
{
    RegisterMessageHandler<&TransformListener::OnTransformChanged>(kTransformChanged);
}

std::vector<Change> TakeChanges()
{
    std::vector<Change> changes;
    // The swap returns the records in order and leaves the shared list empty.
    changes.swap(Changes());
    return changes;
}

std::vector<std::string> TakeDestroyed()
{
    std::vector<std::string> destroyed;
    destroyed.swap(Destroyed());
    return destroyed;
}

void StartTransformModel()
{
    StartObjectModel<GameObject, Component, Transform, TransformListener>();
}

void TransformTest::SetUp()
{
    StartTransformModel();
    TakeChanges();
    TakeDestroyed();
}

// Works from IDs and not pointers, because a test may already have destroyed some objects through
// Destroy.
void TransformTest::TearDown()
{
    // Destroying a parent destroys its children, so most lookups find nothing.
    for (auto id = m_GameObjectIDs.rbegin(); id != m_GameObjectIDs.rend(); ++id)
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(*id));
    m_GameObjectIDs.clear();
    TakeChanges();
    TakeDestroyed();
}

Transform* TransformTest::Make(const char* name, Transform* parent, bool listening)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateObjectByClassID(GameObject::kClassID, 0, nullptr, kCreateObjectDefault));
    m_GameObjectIDs.push_back(gameObject->GetInstanceID());
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->Activate();
    Transform* transform = static_cast<Transform*>(
        Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectDefault));
    transform->ResetToDefaults();
    gameObject->AddComponentInternal(transform);
    if (listening)
    {
        TransformListener* listener = static_cast<TransformListener*>(
            Object::CreateObjectByClassID(TransformListener::kClassID, 0, nullptr, kCreateObjectDefault));
        listener->label = name;
        gameObject->AddComponentInternal(listener);
    }
    if (parent != nullptr)
        transform->SetParent(parent, false);
    // Drops every pending change, not just those of this set-up, so a test has to take earlier
    // changes before it calls Make again.
    TakeChanges();
    return transform;
}

// A length of zero returns the parent itself. The links share one name, so their records cannot be
// told apart by label.
Transform* TransformTest::MakeChain(Transform* parent, int length, const char* name, bool listening)
{
    Transform* link = parent;
    for (int i = 0; i < length; ++i)
        link = Make(name, link, listening);
    return link;
}

// The whole game object goes, so the transform pointer must not be used afterwards.
void TransformTest::Destroy(Transform* transform)
{
    DestroyObjectLocked(transform->GetGameObject());
}

std::vector<Transform*> TransformTest::Children(const Transform& transform)
{
    std::vector<Transform*> children;
    for (int i = 0; i < transform.GetChildCount(); ++i)
        children.push_back(transform.GetChild(i));
    return children;
}
} // namespace transformtest
