/*
 * Carries a joint component from its stored settings to a kit joint and back out again. A kind's
 * Create calls CreateKitJoint, which readies both bodies, puts their actors in the description and
 * drops a live joint whose actors changed. Only when no joint is left does SetupJointDesc derive
 * new frames from the transforms; otherwise the saved ones stay. m_Joint is the shared state: null
 * means that there is nothing to update or release.
 */
#include "Runtime/Dynamics/Joint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/RendererBounds.h"
#include "Runtime/Math/VectorHelpers.h"

#include <cmath>
#include <utility>

MIVRA_IMPLEMENT_OBJECT_CLASS(Joint, kAbstractClass)

float KitBreakLimit(float limit)
{
    // Only positive infinity is replaced; other values pass through unchanged.
    return std::isinf(limit) && limit > 0.0f ? kKitLargestFloat : limit;
}

Vector3f UsableJointAxis(const Vector3f& axis)
{
    // The limit applies to the squared length, so it lies near a length of 0.0032: (0.003, 0, 0)
    // gives 0.000009 and is replaced, (0.004, 0, 0) gives 0.000016 and is kept.
    return SqrMagnitude(axis) < 0.00001f ? Vector3f::xAxis : axis;
}

// The actors themselves stay in their slots. A second call undoes the first, which SetFrameSetting
// relies on.
void ExchangeJointFrames(KitJointDesc& desc)
{
    std::swap(desc.localAnchor[0], desc.localAnchor[1]);
    std::swap(desc.localAxis[0], desc.localAxis[1]);
    std::swap(desc.localNormal[0], desc.localNormal[1]);
}

Joint::Joint(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

Joint::~Joint()
{
    ReleaseKitJoint();
}

KitScene* Joint::SceneForJoints()
{
    return GetPhysicsScene();
}

bool Joint::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

// Releases through the scene that the joint itself names. Clearing the pointer makes a repeated
// call harmless, as when Deactivate is followed by the destructor.
void Joint::ReleaseKitJoint()
{
    if (m_Joint != nullptr)
        m_Joint->GetScene().GetJoints().Release(*m_Joint);
    m_Joint = nullptr;
}

// Loading may have changed any setting, so an active object goes through Create, which reloads a
// live joint or makes one.
void Joint::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (IsGameObjectActive())
        Create();
    else
        ReleaseKitJoint();
}

void Joint::Deactivate(int deactivationCode)
{
    ReleaseKitJoint();
    Super::Deactivate(deactivationCode);
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* gameObject = GetGameObject();
    const Object* own =
        gameObject != nullptr ? gameObject->FindComponentOfClass(Rigidbody::kClassID) : nullptr;
    // A body cannot be joined to itself, so a reference to the object's own body is reset, which
    // leaves the joint on the world.
    if (own == static_cast<Rigidbody*>(m_ConnectedBody))
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::ResetToDefaults()
{
    Super::ResetToDefaults();
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    else
        m_Anchor = Vector3f::zero;
    m_Axis = Vector3f::xAxis;
}

// Needs a game object with a Transform, as neither is checked.
void Joint::CalculateWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject()->QueryComponent<Transform>();
    Vector3f a = UsableJointAxis(m_Axis);
    anchor = transform.TransformPoint(m_Anchor);
    // The second axis is perpendicular to both the anchor offset and the axis: anchor (0, 1, 0)
    // with axis (1, 0, 0) gives (0, 0, 1). A zero anchor, or one along the axis, gives a zero
    // vector, and the direction is then up to OrthoNormalize2.
    Vector3f n = Cross(-m_Anchor, a);
    OrthoNormalize2(a, n);
    axis = transform.RotateVectorToWorld(a);
    normal = transform.RotateVectorToWorld(n);
}

const Transform& Joint::LocalAnchorAndAxes(const Vector3f& second, Vector3f& anchor, Vector3f& axis,
                                           Vector3f& normal) const
{
    const Transform& transform = *GetGameObject()->QueryComponent<Transform>();
    axis = UsableJointAxis(m_Axis);
    normal = second;
    OrthoNormalize2(axis, normal);
    anchor = transform.TransformPoint(m_Anchor);
    return transform;
}

const Transform* Joint::ConnectedTransform() const
{
    const Rigidbody* body = m_ConnectedBody;
    GameObject* gameObject = body != nullptr ? body->GetGameObject() : nullptr;
    // A body that takes no part leaves the joint on the world, so the frame
    // is the world's too.
    if (gameObject == nullptr || !gameObject->IsActive())
        return nullptr;
    return gameObject->QueryComponent<Transform>();
}

// Expresses one world anchor and one pair of world axes in both frames, so that the two sides
// coincide at the present pose. Slot 0 is the own body and slot 1 the connected one; a null
// transform means the world, whose frame needs no conversion. For an unrotated body at (0, 5, 0),
// a world anchor of (0, 6, 0) becomes (0, 1, 0), while the world side keeps (0, 6, 0).
void Joint::SetupJointDesc(KitJointDesc& desc, int parts) const
{
    Vector3f anchor, axis, normal;
    CalculateWorldAnchorAndAxes(anchor, axis, normal);
    const Transform* transforms[2] = {GetGameObject()->QueryComponent<Transform>(), ConnectedTransform()};
    for (int i = 0; i < 2; ++i)
    {
        const Transform* transform = transforms[i];
        if (parts & kJointAnchors)
            desc.localAnchor[i] =
                transform != nullptr
                    ? transform->InverseTransformDirection(anchor - transform->GetWorldPosition())
                    : anchor;
        if (parts & kJointAxes)
        {
            desc.localAxis[i] = transform != nullptr ? transform->InverseTransformDirection(axis) : axis;
            desc.localNormal[i] =
                transform != nullptr ? transform->InverseTransformDirection(normal) : normal;
        }
    }
}

bool Joint::CreateKitJoint(KitJointDesc& desc, bool ownBodySecond, bool* framesComputed)
{
    if (framesComputed != nullptr)
        *framesComputed = false;
    desc.maxForce = KitBreakLimit(m_BreakForce);
    desc.maxTorque = KitBreakLimit(m_BreakTorque);
    desc.userData = this;
    GameObject* gameObject = GetGameObject();
    auto* own = gameObject != nullptr
                    ? static_cast<Rigidbody*>(gameObject->FindComponentOfClass(Rigidbody::kClassID))
                    : nullptr;
    if (own != nullptr)
    {
        // The actor must exist and stand where the transform does before the joint is made,
        // because the frames are computed from the transforms.
        own->Create(true);
        own->SetActorPoseFromTransform();
    }
    // Without a body (physics unavailable, or data past the requirement
    // table) there is nothing to join.
    if (own == nullptr || own->GetActor() == nullptr)
    {
        ReleaseKitJoint();
        return false;
    }
    const int ownSlot = ownBodySecond ? 1 : 0;
    const int connectedSlot = 1 - ownSlot;
    bool changed = false;
    if (desc.actor[ownSlot] != own->GetActor())
    {
        desc.actor[ownSlot] = own->GetActor();
        changed = true;
    }
    // Stays null when there is no connected body or its object is inactive, which joins the own
    // body to the world.
    KitActor* connectedActor = nullptr;
    Rigidbody* connected = m_ConnectedBody;
    if (connected != nullptr && connected->GetGameObject() != nullptr &&
        connected->GetGameObject()->IsActive())
    {
        connected->Create(true);
        connected->SetActorPoseFromTransform();
        connectedActor = connected->GetActor();
    }
    if (desc.actor[connectedSlot] != connectedActor)
    {
        desc.actor[connectedSlot] = connectedActor;
        changed = true;
    }
    // A joint with other actors cannot be kept; releasing it here makes LoadOrCreate create a new
    // one.
    if (changed)
        ReleaseKitJoint();
    // A kept joint holds on to the frames saved from it, so calling Create again does not take the
    // bodies' current pose as the new rest pose.
    if (m_Joint == nullptr)
    {
        SetupJointDesc(desc, kJointFrames);
        if (framesComputed != nullptr)
            *framesComputed = true;
    }
    return true;
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (!(body == m_ConnectedBody))
    {
        m_ConnectedBody = body;
        SetDirty();
    }
    // Runs even for an unchanged body, since that body's object may have become active or inactive
    // since the last Create.
    if (IsGameObjectActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    SetDirty();
    // The kit takes both limits in one call, so the unchanged torque limit is sent along.
    if (m_Joint != nullptr)
        m_Joint->SetBreakable(KitBreakLimit(m_BreakForce), KitBreakLimit(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    SetDirty();
    if (m_Joint != nullptr)
        m_Joint->SetBreakable(KitBreakLimit(m_BreakForce), KitBreakLimit(m_BreakTorque));
}
