/*
 * Ties a game object's body component to an actor in the physics kit. The serialized fields hold
 * the stored settings, while the actor, when there is one, holds the live state that the getters
 * prefer. OnAfterLoad and Deactivate drive its life through Create, which keeps the actor in the
 * main scene while the object is active and in the inactive scene otherwise, and ReleaseActor,
 * which hands the colliders back as static shapes. Transform changes flow into the actor through
 * TransformChanged. An actor can be missing at any time, so the public calls test for it first and
 * fall back to a stored or neutral value or do nothing.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Rigidbody, kConcreteClass, &Rigidbody::InitializeClass,
                                            &Rigidbody::CleanupClass)

namespace
{
constexpr TransferMetaFlags kRigidbodyMetaFlag = 2048;
// Bits of the flags given to TransformChanged; several can be set in one call.
constexpr int kChangedPosition = 1;
constexpr int kChangedRotation = 2;
constexpr int kChangedScaleOrParent = 8;
constexpr int kChangedByAnimation = 16;
// Bits of the mode given to OnAfterLoad.
constexpr int kAfterLoadNewObject = 4;
constexpr int kAfterLoadActivated = 8;

} // namespace

// Turns the messages a game object listens to into the actor's contact group. Stay is tested
// first, so an object that wants both stay and enter/exit gets 2; one that wants neither gets 0.
int ContactGroupForMessages(UInt32 mask)
{
    if (mask & Component::kSupportsCollisionStay)
        return 2;
    return (mask & Component::kSupportsCollisionEnterExit) ? 1 : 0;
}

Rigidbody::Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

Rigidbody::~Rigidbody()
{
    ReleaseActor();
}

void Rigidbody::InitializeClass()
{
    RegisterMessageHandler<&Rigidbody::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass", kRigidbodyMetaFlag);
    transfer.Transfer(m_Drag, "m_Drag", kRigidbodyMetaFlag);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kRigidbodyMetaFlag);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kRigidbodyMetaFlag);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_FreezeRotation, "m_FreezeRotation");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

MIVRA_IMPLEMENT_SERIALIZE(Rigidbody)

void Rigidbody::ResetToDefaults()
{
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_FreezeRotation = false;
    // Noted before the fields are cleared: shapes built under a mode other than 0 have to be
    // rebuilt, those already built under 0 can stay.
    const bool recreate = m_ActiveCollisionDetection != 0;
    m_CollisionDetection = 0;
    m_ActiveCollisionDetection = 0;
    if (m_Actor == nullptr)
        return;
    ApplySettingsToActor();
    if (recreate)
        RecreateAttachedShapes();
}

// Ensures an actor exists in the wanted scene. Kit actors belong to one scene, so changing scenes
// means saving the old actor's state, releasing it and creating a new one; if the actor is already
// in the right scene nothing happens. The colliders do not come along: ReleaseActor leaves them
// with static shapes until they are recreated.
void Rigidbody::Create(bool inMainScene)
{
    if (m_Actor != nullptr && m_ActorInMainScene == inMainScene)
        return;
    KitScene* scene = inMainScene ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene == nullptr)
        return;
    KitBodyDesc desc;
    if (const PhysicsManager* manager = GetPhysicsManager())
        desc.solverIterations = manager->GetSolverIterationCount();
    // A first actor starts at this default pose; OnAfterLoad then places it from the transform if
    // the object is active.
    KitPose pose;
    if (m_Actor != nullptr)
    {
        // The live state moves over rather than the stored fields, replacing the whole description
        // including the iteration count set above. It has to be read before ReleaseActor frees the
        // actor.
        desc = m_Actor->SaveBodyDesc();
        pose = m_Actor->GetGlobalPose();
        ReleaseActor();
    }
    else
    {
        // Bad values from a file would poison the kit: the defaults stand in.
        desc.mass = std::isfinite(m_Mass) && m_Mass > 0.0f ? m_Mass : 1.0f;
        // A mass of 0 or NaN becomes 1 and a drag of -2 becomes 0; a NaN angular drag becomes its
        // default of 0.05.
        desc.linearDamping = std::isfinite(m_Drag) ? std::max(0.0f, m_Drag) : 0.0f;
        desc.angularDamping = std::isfinite(m_AngularDrag) ? std::max(0.0f, m_AngularDrag) : 0.05f;
        desc.useGravity = m_UseGravity;
        desc.kinematic = m_IsKinematic;
        desc.freezeRotation = m_FreezeRotation;
    }
    m_Actor = scene->CreateActor(&desc, this);
    if (m_Actor == nullptr)
        return;
    m_Actor->SetGlobalPose(pose);
    m_ActorInMainScene = inMainScene;
    if (inMainScene)
    {
        // The contact group belongs to the actor, so each new one in the main scene has to be
        // given it again.
        GameObject* gameObject = GetGameObject();
        SupportedMessagesDidChange(gameObject != nullptr ? gameObject->GetSupportedMessageMask() : 0);
    }
    // Interpolation depends on the scene, so it is settled only after m_ActorInMainScene has its
    // new value.
    UpdateInterpolationNode();
}

// Takes the body out of the kit in a fixed order: the colliders drop their shapes while the actor
// still exists, the manager forgets the body, the actor is freed, and only then do the colliders
// get static shapes. Calling it without an actor just unlinks the ordering link.
void Rigidbody::ReleaseActor()
{
    if (m_Actor != nullptr)
    {
        m_IsReleasingActor = true;
        // The colliders are noted first: releasing changes the actor's list.
        std::vector<Collider*> colliders;
        for (const auto& shape : m_Actor->GetShapes())
            colliders.push_back(static_cast<Collider*>(shape->GetUserData()));
        for (Collider* collider : colliders)
            collider->ReleaseShape();
        // Queued collision records hold plain pointers to bodies, so this one has to be taken out
        // of them.
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ForgetComponent(*this);
        m_Actor->GetScene().ReleaseActor(*m_Actor);
        m_Actor = nullptr;
        // Done once m_Actor is null, so that no collider can reach the freed actor through this
        // body.
        for (Collider* collider : colliders)
            collider->MakeStaticShape(*this);
        m_InterpolationInfo.reset();
        m_IsReleasingActor = false;
        // The shapes built under the old mode are gone, so the stored mode counts as applied and
        // the next OnAfterLoad has no difference to rebuild for.
        m_ActiveCollisionDetection = m_CollisionDetection;
    }
    m_OrderingLink.Unlink();
}

// Places the actor where the transform is, for instance after a load. It does nothing without an
// actor or a transform.
void Rigidbody::SetActorPoseFromTransform()
{
    Transform* transform = TransformOfComponent(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    KitPose pose;
    transform->GetWorldPositionAndRotation(pose.position, pose.rotation);
    m_Actor->SetGlobalPose(pose);
    if (m_Actor->IsKinematic())
    {
        // A kinematic body is given the same pose as its move target, so that pose and target
        // agree.
        m_Actor->MoveGlobalPose(pose);
        m_KinematicFollowsTransform = true;
    }
}

// Derives mass, centre of mass and inertia from the colliders, unless a script has set the centre
// or inertia itself. Triggers and ray colliders (class 140) do not count. A body with nothing but
// those gets its stored mass, a centre of mass at its own origin and an inertia of (1, 1, 1).
void Rigidbody::UpdateMassDistribution()
{
    if (!m_AutoMassDistribution || m_Actor == nullptr)
        return;
    for (const auto& shape : m_Actor->GetShapes())
    {
        const auto* collider = static_cast<const Collider*>(shape->GetUserData());
        if (!shape->IsTrigger() && !Object::IsDerivedFromClassID(collider->GetClassID(), 140))
        {
            // This call covers the whole actor, so a single solid collider is enough to settle the
            // matter.
            m_Actor->UpdateMassFromShapes(m_Mass);
            return;
        }
    }
    m_Actor->SetMass(m_Mass);
    m_Actor->SetCenterOfMassLocalPosition(Vector3f::zero);
    m_Actor->SetMassSpaceInertia(Vector3f::one);
}

// Holds an interpolation record exactly while interpolation is on and the actor lives in the main
// scene. A record that is already there is kept, along with the pose it stores, so calling this
// repeatedly does no harm.
void Rigidbody::UpdateInterpolationNode()
{
    if (m_Interpolate != 0 && m_ActorInMainScene && m_Actor != nullptr)
    {
        if (m_InterpolationInfo != nullptr)
            return;
        m_InterpolationInfo = std::make_unique<RigidbodyInterpolationInfo>();
        m_InterpolationInfo->body = this;
        // A new record has no pose from an earlier step to blend from.
        m_InterpolationInfo->skip = true;
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->AddInterpolatedRigidbody(*m_InterpolationInfo);
    }
    else
        m_InterpolationInfo.reset();
}

// Files the body in the manager's list for its transform's depth. Unlinking first lets a body
// whose depth changed move to another list; one in the inactive scene stays unlinked.
void Rigidbody::UpdateOrdering()
{
    m_OrderingLink.Unlink();
    Transform* transform = TransformOfComponent(*this);
    PhysicsManager* manager = GetPhysicsManager();
    if (m_ActorInMainScene && transform != nullptr && manager != nullptr)
        manager->AddOrderedRigidbody(transform->GetDepth(), m_OrderingLink);
}

void Rigidbody::SupportedMessagesDidChange(UInt32 mask)
{
    if (m_Actor != nullptr)
        m_Actor->SetGroup(ContactGroupForMessages(mask));
}

// Carries a change of the transform over to the actor. A dynamic body is teleported; a kinematic
// one also gets the pose as its move target.
void Rigidbody::TransformChanged(int flags)
{
    if (m_Actor == nullptr)
        return;
    const bool kinematic = m_Actor->IsKinematic();
    const PhysicsManager* manager = GetPhysicsManager();
    // While the manager has notifications off, an awake dynamic body keeps the pose the kit gave
    // it. Kinematic and sleeping bodies still follow their transform.
    if (manager != nullptr && !manager->GetColliderNotificationsOn() && !kinematic && !m_Actor->IsSleeping())
        return;
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return;
    // Starting from the actor's pose leaves the half that did not change as it is: flags of 1
    // replace only the position, 2 only the rotation, while 3 or 8 read both. A scale or parent
    // change can shift both, so it counts as both. Flags of 16 alone change nothing.
    KitPose target = m_Actor->GetGlobalPose();
    const bool both = (flags & kChangedPosition) && (flags & kChangedRotation);
    if (both || (flags & kChangedScaleOrParent))
        transform->GetWorldPositionAndRotation(target.position, target.rotation);
    else if (flags & kChangedRotation)
        target.rotation = transform->GetWorldRotation();
    else if (flags & kChangedPosition)
        target.position = transform->GetWorldPosition();
    else
        return;
    if (kinematic)
    {
        // An animated change only sets the move target, so the body travels to the new pose
        // instead of jumping there: flags of 17 skip this call, flags of 1 make it.
        if (!(flags & kChangedByAnimation))
            m_Actor->SetGlobalPose(target);
        m_Actor->MoveGlobalPose(target);
        m_KinematicFollowsTransform = true;
        return;
    }
    m_Actor->SetGlobalPose(target);
    // After a jump the pose of the last step is stale; blending from it would show the body
    // sliding to its new place.
    if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->skip = true;
}

// Pushes the stored fields into the actor. The caller has to make sure that there is one.
void Rigidbody::ApplySettingsToActor()
{
    m_Actor->SetKinematic(m_IsKinematic);
    UpdateInterpolationNode();
    m_KinematicFollowsTransform = false;
    // UpdateMassDistribution returns at once when automatic distribution is off, so the mass is
    // then set alone and a custom centre or inertia survives.
    if (m_AutoMassDistribution)
        UpdateMassDistribution();
    else
        m_Actor->SetMass(m_Mass);
    m_Actor->SetLinearDamping(m_Drag);
    m_Actor->SetAngularDamping(m_AngularDrag);
    m_Actor->SetUseGravity(m_UseGravity);
    // A sleeping body would otherwise stay hanging where it is.
    if (m_UseGravity)
        m_Actor->WakeUp();
    m_Actor->SetFreezeRotation(m_FreezeRotation);
}

void Rigidbody::RecreateAttachedShapes()
{
    if (m_Actor == nullptr)
        return;
    // The colliders are copied out first, since recreating a shape changes the list being walked.
    std::vector<Collider*> colliders;
    for (const auto& shape : m_Actor->GetShapes())
        colliders.push_back(static_cast<Collider*>(shape->GetUserData()));
    for (Collider* collider : colliders)
        collider->RecreateShape();
}

// Brings the actor in line with the object after loading, activation or a settings change. Create
// comes first, as everything after it needs the actor in its final scene.
void Rigidbody::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    Create(active);
    if (m_Actor == nullptr)
        return;
    // With the lowest mode bit set the stored fields are not pushed, so values changed on the live
    // actor stay in force.
    if ((mode & 1) == 0)
    {
        ApplySettingsToActor();
        // One field holds the mode just loaded, the other the mode the shapes were built with;
        // only a difference is worth a rebuild.
        if (m_CollisionDetection != m_ActiveCollisionDetection)
        {
            m_ActiveCollisionDetection = m_CollisionDetection;
            RecreateAttachedShapes();
        }
    }
    UpdateInterpolationNode();
    if (active)
        SetActorPoseFromTransform();
    if (!m_Actor->IsKinematic())
        m_KinematicFollowsTransform = false;
    // Activated, or added to an active game object: the colliders below move over.
    if ((mode & (kAfterLoadActivated | kAfterLoadNewObject)) != 0 && active)
        if (Transform* transform = TransformOfComponent(*this))
            transform->SendMessageToHierarchy(kForceRecreateCollider);
    // If Create moved the body between scenes, ReleaseActor took it out of its list, so it is
    // filed again here.
    UpdateOrdering();
}

// A body whose object is going away loses its actor. One that is merely switched off is parked in
// the inactive scene, where the actor keeps its state for the next activation.
void Rigidbody::Deactivate(int deactivationCode)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || gameObject->IsBeingDestroyed())
        ReleaseActor();
    else
        Create(false);
    // Create returns early if the body is already parked, so the link is cut here in either case.
    m_OrderingLink.Unlink();
    Super::Deactivate(deactivationCode);
}

// ---------------------------------------------------------------------------
// Settings

float Rigidbody::GetMass() const
{
    // The actor comes first because SetDensity works on it without touching the stored mass.
    return m_Actor != nullptr ? m_Actor->GetMass() : m_Mass;
}

void Rigidbody::SetMass(float mass)
{
    // NaN and infinity are turned away before anything is stored, so field and actor both keep
    // their old value. The drag setters do the same.
    if (KitRefusesNonFinite(std::isfinite(mass), "mass"))
        return;
    m_Mass = mass;
    SetDirty();
    if (m_Actor == nullptr)
        return;
    // Automatic distribution works out the inertia again for the new mass; otherwise the inertia a
    // script chose stays.
    if (m_AutoMassDistribution)
        UpdateMassDistribution();
    else
        m_Actor->SetMass(mass);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearDamping() : m_Drag;
}

void Rigidbody::SetDrag(float drag)
{
    if (KitRefusesNonFinite(std::isfinite(drag), "drag"))
        return;
    m_Drag = drag;
    SetDirty();
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (KitRefusesNonFinite(std::isfinite(drag), "angular drag"))
        return;
    m_AngularDrag = drag;
    SetDirty();
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? m_Actor->GetUseGravity() : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    SetDirty();
    if (m_Actor == nullptr)
        return;
    m_Actor->SetUseGravity(use);
    // Needed only when gravity is switched on: a body at rest would not notice it while asleep.
    if (use)
        m_Actor->WakeUp();
}

bool Rigidbody::GetIsKinematic() const
{
    return m_Actor != nullptr ? m_Actor->IsKinematic() : m_IsKinematic;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    SetDirty();
    if (m_Actor == nullptr)
        return;
    m_Actor->SetKinematic(kinematic);
    UpdateInterpolationNode();
    // Following resumes with the next transform change that reaches a kinematic actor.
    m_KinematicFollowsTransform = false;
}

bool Rigidbody::GetFreezeRotation() const
{
    return m_Actor != nullptr ? m_Actor->GetFreezeRotation() : m_FreezeRotation;
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    m_FreezeRotation = freeze;
    SetDirty();
    if (m_Actor != nullptr)
        m_Actor->SetFreezeRotation(freeze);
}

// Mode 0 drops the interpolation record; other modes need one, which is created at once if the
// body is in the main scene.
void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = UInt8(mode);
    UpdateInterpolationNode();
}

// Compares with the mode the shapes were built under, so asking for the same mode again costs no
// rebuild. Both fields are set before the rebuild, so that they already agree when the colliders
// run.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    SetDirty();
    if (mode == m_ActiveCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_ActiveCollisionDetection = mode;
    RecreateAttachedShapes();
}

// ---------------------------------------------------------------------------
// Velocities, forces and moves

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearVelocity() : Vector3f::zero;
}

// Velocities live in the actor alone, so without one the value is dropped. The body is woken
// because a sleeping one would not start to move.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
    {
        m_Actor->SetLinearVelocity(velocity);
        m_Actor->WakeUp();
    }
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularVelocity() : Vector3f::zero;
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
    {
        m_Actor->SetAngularVelocity(velocity);
        m_Actor->WakeUp();
    }
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? m_Actor->GetCenterOfMassLocalPose().position : Vector3f::zero;
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (m_Actor == nullptr || KitRefusesNonFinite(KitIsFinite(center), "centre of mass"))
        return;
    // From here on UpdateMassDistribution leaves the centre and inertia alone, so a later change
    // of mass or colliders does not undo the script's choice. The two inertia setters switch it
    // off for the same reason.
    m_AutoMassDistribution = false;
    m_Actor->SetCenterOfMassLocalPosition(center);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    return m_Actor != nullptr ? m_Actor->GetCenterOfMassGlobalPosition() : Vector3f::zero;
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    // The fallback of one matches the inertia a body without solid colliders gets.
    return m_Actor != nullptr ? m_Actor->GetMassSpaceInertia() : Vector3f::one;
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    if (m_Actor == nullptr || KitRefusesNonFinite(KitIsFinite(tensor), "inertia tensor"))
        return;
    m_AutoMassDistribution = false;
    m_Actor->SetMassSpaceInertia(tensor);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    // The kit keeps the rotation of the inertia axes in the centre of mass pose.
    return m_Actor != nullptr ? m_Actor->GetCenterOfMassLocalPose().rotation : Quaternionf::identity;
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y +
                                   rotation.z * rotation.z + rotation.w * rotation.w);
    // Testing the length covers all four parts at once: a NaN or infinite part makes it
    // non-finite, and a zero quaternion cannot be normalised. After this the division is sound;
    // (0, 0, 0, 2) becomes (0, 0, 0, 1).
    if (m_Actor == nullptr || KitRefusesNonFinite(std::isfinite(length) && length > 0.0f, "rotation"))
        return;
    m_AutoMassDistribution = false;
    m_Actor->SetCenterOfMassLocalRotation(
        Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length));
}

namespace
{
// Reports a negative value and puts 0 in its place: -1 gives an error and 0, while 0.5 passes
// unchanged.
float AtLeastZero(float value)
{
    if (!(value < 0.0f))
        return value;
    ErrorString("value must be greater than or equal to 0");
    return 0.0f;
}
} // namespace

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetMaxAngularVelocity() : 0.0f;
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetMaxAngularVelocity(AtLeastZero(velocity));
}

int Rigidbody::GetSolverIterationCount() const
{
    return m_Actor != nullptr ? m_Actor->GetSolverIterations() : 0;
}

void Rigidbody::SetSolverIterationCount(int count)
{
    if (count < 1 || count > 255)
        ErrorString("solver iteration count must be between 1 and 255");
    if (m_Actor != nullptr)
        m_Actor->SetSolverIterations(count);
}

float Rigidbody::GetSleepVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetSleepLinearVelocity() : 0.0f;
}

void Rigidbody::SetSleepVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetSleepLinearVelocity(AtLeastZero(velocity));
}

float Rigidbody::GetSleepAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetSleepAngularVelocity() : 0.0f;
}

void Rigidbody::SetSleepAngularVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetSleepAngularVelocity(AtLeastZero(velocity));
}

bool Rigidbody::GetDetectCollisions() const
{
    // A body without an actor answers true.
    return m_Actor == nullptr || m_Actor->GetDetectCollisions();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (m_Actor != nullptr)
        m_Actor->SetDetectCollisions(detect);
}

bool Rigidbody::GetUseConeFriction() const
{
    return m_Actor != nullptr && m_Actor->GetUseConeFriction();
}

void Rigidbody::SetUseConeFriction(bool use)
{
    if (m_Actor != nullptr)
        m_Actor->SetUseConeFriction(use);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? m_Actor->GetGlobalPose().position : Vector3f::zero;
}

// For jumps made by a script. The actor's pose no longer comes from the transform, and the pose of
// the last step must not be blended with the new one.
void Rigidbody::ClearTeleportedInterpolation()
{
    m_KinematicFollowsTransform = false;
    if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->skip = true;
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    // Moves the actor only; the transform is not written here.
    m_Actor->SetGlobalPosition(position);
    ClearTeleportedInterpolation();
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? m_Actor->GetGlobalPose().rotation : Quaternionf::identity;
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    // Scripts may pass a quaternion that is not of unit length.
    m_Actor->SetGlobalRotation(Normalize(rotation));
    ClearTeleportedInterpolation();
}

// Changes the actor only and leaves m_Mass as it was, so the result is visible through GetMass
// while the actor lives.
void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        m_Actor->UpdateMassFromDensity(density);
}

// Asks for a single hit. On a miss, or without an actor, hit is left untouched.
bool Rigidbody::SweepTest(const Vector3f& direction, float distance, RaycastHit& hit) const
{
    if (m_Actor == nullptr)
        return false;
    std::vector<RaycastHit> hits;
    SweepActor(*m_Actor, direction, distance, 1, hits);
    if (hits.empty())
        return false;
    hit = hits.front();
    return true;
}

const std::vector<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float distance) const
{
    // One list serves all bodies: the next call on any of them overwrites it, so callers that want
    // to keep the hits must copy them. At most 128 are gathered.
    static std::vector<RaycastHit> hits;
    hits.clear();
    if (m_Actor != nullptr)
        SweepActor(*m_Actor, direction, distance, 128, hits);
    return hits;
}

// Sets a move target instead of the pose, so unlike SetPosition it does not make interpolation
// skip. The target is a full pose, hence the rotation is taken from the actor.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    KitPose pose = m_Actor->GetGlobalPose();
    pose.position = position;
    m_Actor->MoveGlobalPose(pose);
    m_KinematicFollowsTransform = false;
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    KitPose pose = m_Actor->GetGlobalPose();
    pose.rotation = Normalize(rotation);
    m_Actor->MoveGlobalPose(pose);
    m_KinematicFollowsTransform = false;
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr)
        m_Actor->AddForce(force, mode);
}

// The force is given along the body's own axes and turned into world space: for a body turned 90°
// about Y, (0, 0, 1) becomes (1, 0, 0).
void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr)
        m_Actor->AddForce(RotateVectorByQuat(m_Actor->GetGlobalPose().rotation, force), mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr)
        m_Actor->AddTorque(torque, mode);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr)
        m_Actor->AddTorque(RotateVectorByQuat(m_Actor->GetGlobalPose().rotation, torque), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (m_Actor != nullptr)
        m_Actor->AddForceAtPosition(force, position, mode);
}

// Pushes the body away from the explosion at the point of its bounds nearest to it. The strength
// falls off linearly with distance: with a radius of 10, a force of 100 and a distance of 4, k is
// 0.4 and the push is 60. At the radius and beyond it is 0. A radius of about 0 or less switches
// the falloff off, so the full force applies at any distance.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int mode)
{
    if (m_Actor == nullptr)
        return;
    // A modifier of 2 lowers the origin of the push by two units, which tilts its direction
    // upwards.
    const Vector3f shifted(position.x, position.y - upwardsModifier, position.z);
    float squared = 0.0f;
    Vector3f point = NearestBoundsPoint(position, squared);
    // The push starts below the centre; its strength still falls off from the centre.
    if (upwardsModifier != 0.0f)
    {
        float unused = 0.0f;
        point = NearestBoundsPoint(shifted, unused);
    }
    float falloff = 1.0f;
    if (radius > 0.00001f)
    {
        // NearestBoundsPoint reports a squared distance, hence the root.
        const float k = std::sqrt(squared) / radius;
        falloff = k > 1.0f ? 0.0f : 1.0f - k;
    }
    const Vector3f away = point - shifted;
    const float length = Magnitude(away);
    // If the point and the origin of the push coincide there is no direction to normalise, so the
    // body is pushed straight up.
    const Vector3f direction = length > 0.00001f ? away / length : Vector3f(0.0f, 1.0f, 0.0f);
    // A body out of reach still gets the (zero) push, which wakes it.
    m_Actor->AddForceAtPosition(direction * (falloff * force), point, mode);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return m_Actor != nullptr ? m_Actor->GetPointVelocity(worldPoint) : Vector3f::zero;
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& localPoint) const
{
    if (m_Actor == nullptr)
        return Vector3f::zero;
    const KitPose pose = m_Actor->GetGlobalPose();
    // The local point is turned and shifted by the actor's pose without any scale: for an
    // unrotated body at (5, 0, 0), local (1, 0, 0) is world (6, 0, 0).
    return m_Actor->GetPointVelocity(pose.position + RotateVectorByQuat(pose.rotation, localPoint));
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->IsSleeping();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->PutToSleep();
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr)
        m_Actor->WakeUp();
}

// Without an actor there are no bounds, so the position itself comes back.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& position) const
{
    if (m_Actor == nullptr)
        return position;
    float squared = 0.0f;
    return NearestBoundsPoint(position, squared);
}

// Finds the nearest point over the bounds of all attached colliders, triggers included, and its
// squared distance. The caller must have checked m_Actor. A body without shapes answers with its
// centre of mass.
Vector3f Rigidbody::NearestBoundsPoint(const Vector3f& position, float& squared) const
{
    Vector3f closest = m_Actor->GetCenterOfMassGlobalPosition();
    squared = SqrMagnitude(closest - position);
    if (m_Actor->GetShapes().empty())
        return closest;
    // Starting from infinity lets the first finite distance win: squared distances of 9, 4 and 4
    // pick the second shape.
    squared = std::numeric_limits<float>::infinity();
    for (const auto& shape : m_Actor->GetShapes())
    {
        Vector3f point;
        float distance;
        static_cast<const Collider*>(shape->GetUserData())->ClosestPointOnBounds(position, point, distance);
        // Ties go to the shape found first.
        if (distance < squared)
        {
            squared = distance;
            closest = point;
        }
    }
    return closest;
}
