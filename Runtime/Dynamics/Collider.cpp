/*
 * Keeps the one kit shape of a collider in step with its game object, transform, material and
 * body. A kind's settings reach FinalizeCreate as a shape description, which puts the shape on the
 * actor of the nearest usable rigidbody or on a static actor made for it alone. The actor's user
 * data tells the two apart afterwards: it is the body, or null for a static actor. Release, posing
 * and contact groups all branch on that. Later changes are written to the live shape where
 * possible, and mass is worked out again when they can affect the body.
 */
#include "Runtime/Dynamics/Collider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Collider, kAbstractClass, &Collider::InitializeClass,
                                            &Collider::CleanupClass)

namespace
{
constexpr TransferMetaFlags kColliderMetaFlag = 0x800;
constexpr int kRaycastColliderClassID = 140;
constexpr int kChangedScale = 8;

bool AllFinite(const Matrix4x4f& matrix)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(matrix.m_Data[i]))
            return false;
    return true;
}

Matrix4x4f WorldTR(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

// A body that is releasing its actor does not count, so a collider looking for a new home at that
// moment passes over it.
bool UsableBody(const Rigidbody* body)
{
    if (body == nullptr || body->IsReleasingActor())
        return false;
    const GameObject* gameObject = body->GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

Transform* TransformOfComponent(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Gives the kit the length between the two caps, not the full height. Radius 0.5 and height 2
// under scale (2, 3, 1) become h = 6 and r = 1, so the kit gets radius 1 and height 4. A capsule
// shorter than its caps keeps a height of 1e-5, nearly a sphere.
void ScaledCapsuleSize(const Transform* transform, float radius, float height, float& kitRadius,
                       float& kitHeight)
{
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    const float h = std::max(1e-5f, std::abs(height * s.y));
    const float r = std::max(std::abs(s.x), std::abs(s.z)) * radius;
    kitHeight = std::max(1e-5f, h - 2.0f * r);
    // std::max(1e-5f, NaN) would return 1e-5 and hide the bad value, so a NaN radius is passed on
    // as it is.
    kitRadius = std::isnan(r) ? r : std::max(1e-5f, r);
}

// Leaves the pose untouched when it returns false.
bool MatrixToKitPose(const Matrix4x4f& matrix, KitPose& pose)
{
    if (!AllFinite(matrix))
        return false;
    pose.position = matrix.GetPosition();
    Matrix3x3ToQuaternion(Matrix3x3f(matrix), pose.rotation);
    return true;
}

Collider::Collider(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

Collider::~Collider()
{
    // A kind's ReleaseShape override is gone by now; the base releases.
    Collider::ReleaseShape();
}

void Collider::InitializeClass()
{
    RegisterMessageHandler<&Collider::OnLayersChanged>(kLayersChanged);
    RegisterMessageHandler<&Collider::ForceRecreateCollider>(kForceRecreateCollider);
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Material, "m_Material", "PPtr<PhysicMaterial>", kColliderMetaFlag);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", kColliderMetaFlag);
}

MIVRA_IMPLEMENT_SERIALIZE(Collider)

void Collider::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        ReleaseShape();
        return;
    }
    if (m_Shape == nullptr)
    {
        CreateShape();
        return;
    }
    // A shape that already exists is not made again: the loaded material and trigger flag are
    // written to it, and the body's mass follows.
    m_Shape->SetMaterialIndex(GetMaterialIndex());
    m_Shape->SetTrigger(m_IsTrigger);
    UpdateAttachedRigidbodyMass();
}

void Collider::SupportedMessagesDidChange(UInt32 mask)
{
    // The contact group belongs to the whole actor, so a collider sets it just on a static actor
    // of its own, never on a body's.
    if (m_Shape != nullptr && !IsOnBody())
        m_Shape->GetActor().SetGroup(ContactGroupForMessages(mask));
}

void Collider::Deactivate(int deactivationCode)
{
    ReleaseShape();
    Super::Deactivate(deactivationCode);
}

void Collider::OnLayersChanged()
{
    if (m_Shape != nullptr)
        if (GameObject* gameObject = GetGameObject())
            m_Shape->SetGroup(int(gameObject->GetLayer()));
}

// Unlike RecreateShape, this also runs when there is no shape yet, as long as the object is
// active.
void Collider::ForceRecreateCollider()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        CreateShape();
}

// The collider's own object comes first, then its parents upwards, and the nearest usable body
// wins. An unusable one does not end the search: if the parent's body is releasing its actor, the
// grandparent's can still be chosen.
Rigidbody* Collider::FindNewAttachedRigidbody() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    if (auto* body = gameObject->QueryComponent<Rigidbody>(); UsableBody(body))
        return body;
    const Transform* transform = gameObject->QueryComponent<Transform>();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (GameObject* parentObject = parent->GetGameObject())
            if (auto* body = parentObject->QueryComponent<Rigidbody>(); UsableBody(body))
                return body;
    return nullptr;
}

bool Collider::IsOnBody() const
{
    return m_Shape != nullptr && m_Shape->GetActor().GetUserData() != nullptr;
}

// Tells which body the shape is on now, whereas FindNewAttachedRigidbody tells which one a new
// shape would go to. The two can differ until the shape is made again.
Rigidbody* Collider::GetAttachedRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->GetActor().GetUserData()) : nullptr;
}

// Makes the shape on demand for an active object. The result is still null when the object is
// inactive or the creation fails.
KitShape* Collider::GetShape()
{
    if (m_Shape == nullptr)
        if (GameObject* gameObject = GetGameObject(); gameObject != nullptr && gameObject->IsActive())
            CreateShape();
    return m_Shape;
}

int Collider::GetMaterialIndex() const
{
    const PhysicMaterial* material = m_Material;
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (material == m_Material)
        return;
    SetDirty();
    // Stored before the shape is updated because GetMaterialIndex reads this field.
    m_Material = material;
    if (m_Shape != nullptr)
        m_Shape->SetMaterialIndex(GetMaterialIndex());
}

void Collider::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    SetDirty();
    if (m_Shape == nullptr)
        return;
    m_Shape->SetTrigger(trigger);
    // FinalizeCreate skips the mass update for triggers, so a change of the flag has to bring it
    // about here.
    UpdateAttachedRigidbodyMass();
}

void Collider::UpdateAttachedRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

// Gives the collider a new shape when its body lets go of it, unless the body's object is being
// destroyed. Where creation goes through FinalizeCreate, another usable body further up is
// preferred to a static actor.
void Collider::MakeStaticShape(const Rigidbody& releasing)
{
    GameObject* gameObject = GetGameObject();
    const GameObject* bodyObject = releasing.GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() &&
        (bodyObject == nullptr || !bodyObject->IsBeingDestroyed()))
        CreateShape();
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // The manager forgets this collider while its shape still exists.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetComponent(*this);
    KitActor& actor = m_Shape->GetActor();
    // A body's actor may carry other shapes, so it loses just this one. A static actor was made
    // for this shape and goes with it.
    if (actor.GetUserData() != nullptr)
        actor.ReleaseShape(*m_Shape);
    else
        actor.GetScene().ReleaseActor(actor);
    // Makes a second call harmless, as when the destructor runs after Deactivate.
    m_Shape = nullptr;
}

void Collider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    ReleaseShape();
    CreateShape();
}

// The collider's pose in the body's frame, by position and rotation without scale. With an
// unrotated body at x = 10 and the collider at x = 12, the local x is 2, whatever the body's
// scale.
bool Collider::CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const
{
    if (&own == &body)
    {
        pose = Matrix4x4f::identity;
        return true;
    }
    Vector3f position;
    Quaternionf rotation;
    own.GetWorldPositionAndRotation(position, rotation);
    pose = body.GetWorldToLocalTRMatrix() * WorldTR(position, rotation);
    if (!AllFinite(pose))
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return false;
    }
    return true;
}

// As CalculateLocalPose, but for an offset centre. There is no shortcut for a collider on the
// body's own object, since the centre and axis still shift it there. The axis is multiplied on the
// right, so it turns the shape before the world rotation does. The pose is written even when the
// result is false.
bool Collider::CalculatePoseWithCenter(const Transform& own, const Transform& body, const Vector3f& center,
                                       Matrix4x4f& pose, const Quaternionf& axis) const
{
    pose =
        body.GetWorldToLocalTRMatrix() * WorldTR(own.TransformPoint(center), own.GetWorldRotation() * axis);
    if (!AllFinite(pose))
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return false;
    }
    return true;
}

void Collider::UpdateShapePose()
{
    Transform* transform = TransformOfComponent(*this);
    if (m_Shape == nullptr || transform == nullptr)
        return;
    KitPose pose;
    transform->GetWorldPositionAndRotation(pose.position, pose.rotation);
    m_Shape->SetGlobalPose(pose);
}

void Collider::SetShapePoseWithCenter(const Vector3f& center, const Quaternionf& axis)
{
    Transform* transform = TransformOfComponent(*this);
    if (m_Shape == nullptr || transform == nullptr)
        return;
    KitPose pose;
    if (!MatrixToKitPose(WorldTR(transform->TransformPoint(center), transform->GetWorldRotation() * axis),
                         pose))
    {
        // The shape keeps its last pose when the new one is not finite.
        ErrorString("Invalid parameter because it was infinity or nan.");
        return;
    }
    m_Shape->SetGlobalPose(pose);
}

void Collider::SetCenterSetting(Vector3f& field, const Vector3f& center)
{
    StoreSetting(field, center);
    if (m_Shape != nullptr)
        TransformChangedWithCenter(kCenterChanged);
}

// True tells the caller to go on with scale and mass, even when no valid local pose was found and
// the old one stayed.
bool Collider::RePoseShape(int mask)
{
    if (m_Shape == nullptr)
        return false;
    // The physics step writes poses with the notifications off.
    const PhysicsManager* manager = GetPhysicsManager();
    // A change of the collider's own settings still gets through, as it does not come from the
    // transform.
    if (manager != nullptr && !manager->GetColliderNotificationsOn() && (mask & kOwnSettingsChanged) == 0)
        return false;
    Rigidbody* body = GetAttachedRigidbody();
    Transform* own = TransformOfComponent(*this);
    if (body != nullptr)
    {
        Transform* bodyTransform = TransformOfComponent(*body);
        Matrix4x4f matrix;
        KitPose pose;
        if (own != nullptr && bodyTransform != nullptr && CalculateLocalPose(*own, *bodyTransform, matrix) &&
            MatrixToKitPose(matrix, pose))
            m_Shape->SetLocalPose(pose);
    }
    else
        UpdateShapePose();
    return true;
}

void Collider::TransformChangedWithCenter(int mask)
{
    if (!RePoseShape(mask))
        return;
    if (mask & kChangedScale)
        ScaleChanged();
    // Read after ScaleChanged, so that it is the body of the shape as it stands then. A collider
    // on the body's own object moves together with it, so plain movement leaves the mass alone; a
    // child collider moves relative to the body and needs the update.
    Rigidbody* body = GetAttachedRigidbody();
    if (body != nullptr &&
        (body->GetGameObject() != GetGameObject() || (mask & kChangedScale) || (mask & kOwnSettingsChanged)))
        UpdateAttachedRigidbodyMass();
}

// The last step of creation: the kind has filled in its geometry, and the common fields, the
// choice of actor and the pose are added here. On failure m_Shape stays as it was. With
// keepMaterialIndex the index already in the description is left alone.
void Collider::FinalizeCreate(KitShapeDesc& desc, bool keepMaterialIndex)
{
    GameObject* gameObject = GetGameObject();
    Transform* own = TransformOfComponent(*this);
    KitScene* scene = GetPhysicsScene();
    if (gameObject == nullptr || own == nullptr || scene == nullptr)
        return;
    desc.trigger = m_IsTrigger;
    const PhysicsManager* manager = GetPhysicsManager();
    // Decided when the shape is made, and it applies to triggers alone.
    desc.disableRaycasting = m_IsTrigger && manager != nullptr && !manager->GetRaycastsHitTriggers();
    Rigidbody* body = FindNewAttachedRigidbody();
    // The shape's user data is the collider, while the actor's is the rigidbody.
    desc.userData = this;
    if (!keepMaterialIndex)
        desc.materialIndex = GetMaterialIndex();
    desc.group = int(gameObject->GetLayer());
    // Checked before the body is touched, so a bad description creates no actor.
    if (!IsValidShapeDesc(desc))
    {
        ErrorStringWithInstanceID("This collider has some illegal parameters. Choose 'Reset' in the "
                                  "component popup menu to fix it.",
                                  GetInstanceID());
        return;
    }
    if (body != nullptr)
    {
        // Any mode but 0 gives the shape a skeleton for continuous collision; mode 2 also turns it
        // on against dynamic shapes.
        if (const int mode = body->GetCollisionDetectionMode(); mode != 0)
        {
            desc.ccdSkeleton = CreateCCDSkeleton(0.8f);
            desc.ccdAgainstDynamic = mode == 2;
        }
        // Has to come before GetActor, as the body may have no actor yet.
        body->Create(true);
        KitActor* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringWithInstanceID("Could not create actor. Maybe you are using too many colliders or "
                                      "rigidbodies in your scene?",
                                      GetInstanceID());
            return;
        }
        Matrix4x4f matrix;
        Transform* bodyTransform = TransformOfComponent(*body);
        // The condition also fills in desc.localPose, so no shape is made from a pose that is not
        // finite.
        if (bodyTransform != nullptr && CalculateLocalPose(*own, *bodyTransform, matrix) &&
            MatrixToKitPose(matrix, desc.localPose))
            m_Shape = actor->CreateShape(desc);
        if (!m_IsTrigger && !IsDerivedFromClassID(GetClassID(), kRaycastColliderClassID))
            body->UpdateMassDistribution();
        return;
    }
    // The user data stays null, which is how IsOnBody and ReleaseShape recognise a static actor.
    KitActor* actor = scene->CreateActor(nullptr, nullptr);
    if (actor != nullptr)
        m_Shape = actor->CreateShape(desc);
    if (m_Shape == nullptr)
    {
        // Without its shape the new actor would stay in the scene with nothing pointing to it.
        if (actor != nullptr)
            scene->ReleaseActor(*actor);
        ErrorStringWithInstanceID(
            "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
            GetInstanceID());
        return;
    }
    // The static shape is made first and moved to its world pose here. The contact group is then
    // set from the current mask, since SupportedMessagesDidChange does nothing while there is no
    // shape.
    UpdateShapePose();
    SupportedMessagesDidChange(gameObject->GetSupportedMessageMask());
}

bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit)
{
    if (m_Shape == nullptr)
        return false;
    // An endless ray is handed to the kit as the largest finite float. On a miss the hit is left
    // untouched.
    if (std::isinf(maxDistance))
        maxDistance = std::numeric_limits<float>::max();
    KitRaycastHit kitHit;
    if (!m_Shape->Raycast(ray.origin, ray.direction, maxDistance, kitHit))
        return false;
    hit.point = kitHit.point;
    hit.normal = kitHit.normal;
    hit.faceIndex = kitHit.faceID;
    hit.distance = kitHit.distance;
    hit.barycentricCoordinate = kitHit.barycentric;
    hit.collider = this;
    return true;
}

void Collider::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& squaredDistance) const
{
    if (m_Shape == nullptr)
    {
        const Transform* transform = TransformOfComponent(*this);
        point = transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
        squaredDistance = SqrMagnitude(point - position);
        return;
    }
    const AABB bounds = GetBounds();
    const Vector3f lo = bounds.m_Center - bounds.m_Extent;
    const Vector3f hi = bounds.m_Center + bounds.m_Extent;
    // Clamps each axis to the world box, not to the shape itself. For a box from (0, 0, 0) to (2,
    // 2, 2), the position (3, 1, -1) gives (2, 1, 0) and a squared distance of 2. A position
    // inside gives itself and 0.
    point = Min(Max(position, lo), hi);
    squaredDistance = SqrMagnitude(point - position);
}

AABB Collider::GetBounds() const
{
    if (m_Shape == nullptr)
    {
        const Transform* transform = TransformOfComponent(*this);
        return AABB(transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero, Vector3f::zero);
    }
    Vector3f lo, hi;
    m_Shape->GetWorldBounds(lo, hi);
    // Turns the corners into centre and half size: x from 0 to 4 becomes centre 2 and extent 2.
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}
