/*
 * Drives an upright capsule through the physics kit and keeps the game object's transform in step
 * with it. CreateShape turns the stored settings into a kit controller and puts it on a shared
 * list; ReleaseShape takes both back. Move sweeps the capsule, records flags and velocity, writes
 * the transform and at last tells the scripts what was touched, while SimpleMove adds gravity and
 * goes through Move. Once a frame the shared list is walked to write the kit's filtered positions
 * to the transforms. The controller manager has to exist before a shape can be made.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsKitController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/RendererBounds.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(CharacterController, kConcreteClass,
                                            &CharacterController::InitializeClass,
                                            &CharacterController::CleanupClass)

namespace
{
constexpr float kSlopePi = 3.1415927f;
// Bits of the mask that TransformChanged gets; a mask of 9 carries both, a move and a new scale.
constexpr int kControllerPositionBit = 1;
constexpr int kControllerScaleBit = 8;
constexpr TransferMetaFlags kCenterMetaFlag = 0x2000;

std::unique_ptr<KitControllerManager> g_ControllerManager;
// The controllers that own a kit controller, in the order they got it.
IntrusiveList g_Controllers;
ControllerHitSender g_HitSender = nullptr;
// While the controllers write their transforms, their own transform
// handling is off, so that a controller is not placed back onto itself.
bool g_SyncingTransforms = false;

float DeltaTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// 1 / delta time, or 1 for a delta time of about nothing.
float InverseDeltaTime()
{
    // A step of 0.02 s gives 50. Without a time manager the step is 0 and the factor 1, so a
    // velocity made with it equals the plain displacement instead of dividing by zero.
    const float dt = DeltaTime();
    return dt > 1e-5f ? 1.0f / dt : 1.0f;
}

// A touch as the scripts get it, by instance IDs: scripts run between the
// sends and may destroy what a later touch names.
struct QueuedHit
{
    int collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

// Null when the lookup finds nothing or the object is of another type, so callers test one result
// for both cases.
template <class T> T* LiveObject(int instanceID)
{
    return dynamic_cast<T*>(Object::LookupInstanceIDNoLock(instanceID));
}
} // namespace

void SetControllerHitSender(ControllerHitSender sender)
{
    g_HitSender = sender;
}

void CreateControllerManager()
{
    g_ControllerManager = std::make_unique<KitControllerManager>();
}

void ReleaseControllerManager()
{
    if (g_ControllerManager == nullptr)
        return;
    // ReleaseShape unlinks the node at the head, so the list runs out. The manager must still
    // exist here, because ReleaseShape hands the kit controller back to it.
    while (!g_Controllers.IsEmpty())
        static_cast<ListNode<CharacterController>&>(*g_Controllers.begin()).GetData()->ReleaseShape();
    g_ControllerManager.reset();
}

void UpdateCharacterControllers()
{
    g_SyncingTransforms = true;
    // The other components' transform handling may release a controller.
    for (IntrusiveListNode* node = g_Controllers.Head().next; node != &g_Controllers.Head();)
    {
        // Read before the transform is written: if that write releases this controller, its node
        // is unlinked and no longer leads onward.
        IntrusiveListNode* next = node->next;
        CharacterController& controller = *static_cast<ListNode<CharacterController>*>(node)->GetData();
        if (Transform* transform = TransformOfComponent(controller))
        {
            const Vector3f position = NarrowToVector3(controller.GetKitController()->GetFilteredPosition());
            // The kit knows the capsule's centre, the transform its own origin, so the offset
            // between them is taken off. With m_Center (0, 1, 0), no scale and no rotation, a
            // capsule at height 5 puts the transform at height 4.
            transform->SetWorldPosition(
                position - (controller.GetWorldCenterPosition() - transform->GetWorldPosition()));
        }
        node = next;
    }
    g_SyncingTransforms = false;
}

CharacterController::CharacterController(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode)
{
}

CharacterController::~CharacterController()
{
    // The kit controller owns the shape the base would otherwise release.
    ReleaseShape();
}

void CharacterController::InitializeClass()
{
    RegisterMessageHandler<&CharacterController::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    // The collider's material and trigger flag are not stored for this class.
    Component::Transfer(transfer);
    // The names and order below are the stored layout. The version must be raised when the meaning
    // of a stored value changes, as the slope limit's did.
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height", kSizeMetaFlag);
    transfer.Transfer(m_Radius, "m_Radius", kSizeMetaFlag);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", kSizeMetaFlag);
    transfer.Transfer(m_StepOffset, "m_StepOffset", kSizeMetaFlag);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", kSizeMetaFlag);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", kCenterMetaFlag);
    // The first layout allowed steeper slopes than a controller can climb.
    if (transfer.IsVersionAtMost(1))
        m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}

MIVRA_IMPLEMENT_SERIALIZE(CharacterController)

void CharacterController::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_MinMoveDistance = 0.0f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f::zero;
}

void CharacterController::ResetWithContext()
{
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds))
    {
        // Sizes are measured from the local origin to the upper corner of the bounds. A box
        // centred on the origin with extents (0.5, 1, 0.25) gives radius 0.5 and height 2.
        const Vector3f top = bounds.m_Center + bounds.m_Extent;
        SetRadius(std::max(top.x, top.z));
        SetHeight(2.0f * top.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::GetGlobalRadiusAndHeight(float& radius, float& height) const
{
    ScaledCapsuleSize(TransformOfComponent(*this), m_Radius, m_Height, radius, height);
}

Vector3f CharacterController::GetWorldCenterPosition() const
{
    const Transform* transform = TransformOfComponent(*this);
    // Without a transform the local centre stands for the world one.
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void CharacterController::CreateShape()
{
    KitScene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObject();
    // Leaves before anything is touched, so a controller that already exists stays as it is.
    if (scene == nullptr || g_ControllerManager == nullptr || gameObject == nullptr)
        return;
    KitCapsuleControllerDesc desc;
    // The kit takes the limit as the cosine of the angle: 45 degrees become about 0.707. Angles
    // between 90 and 180 have a negative cosine and are held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * kSlopePi));
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    GetGlobalRadiusAndHeight(desc.radius, desc.height);
    desc.position = WidenToExtended(GetWorldCenterPosition());
    desc.group = int(gameObject->GetLayer());
    desc.materialIndex = GetMaterialIndex();
    desc.trigger = GetIsTrigger();
    desc.userData = this;
    // The old controller goes before the new one is made, and both pointers are cleared with it,
    // since creation may fail and would otherwise leave them pointing at released objects.
    if (m_Controller != nullptr)
    {
        g_ControllerManager->ReleaseController(*m_Controller);
        m_Controller = nullptr;
        m_Shape = nullptr;
    }
    m_Controller = g_ControllerManager->CreateController(*scene, desc);
    // A controller that could not be made must leave the list: UpdateCharacterControllers uses the
    // kit controller of each listed node without a null test.
    if (m_Controller == nullptr)
    {
        m_ListNode.Unlink();
        ErrorStringWithInstanceID("The character controller's settings are not valid (a negative skin width "
                                  "or step offset, or a value that is not finite); it has no capsule.",
                                  GetInstanceID());
        return;
    }
    m_Shape = &m_Controller->GetShape();
    // The description has no field set for this, so each new controller has to be told again.
    m_Controller->SetCollision(m_DetectCollisions);
    g_Controllers.PushBack(m_ListNode);
    SupportedMessagesDidChange(gameObject->GetSupportedMessageMask());
}

void CharacterController::ReleaseShape()
{
    if (m_Controller == nullptr)
        return;
    // The physics manager is told first, while m_Shape still points to a living shape; the kit
    // controller, which owns that shape, goes after it.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetComponent(*this);
    g_ControllerManager->ReleaseController(*m_Controller);
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_ListNode.Unlink();
}

// Resizes the live capsule in place. The caller must have checked that m_Controller is not null.
void CharacterController::ApplyScaledSize()
{
    float radius = 0.0f, height = 0.0f;
    GetGlobalRadiusAndHeight(radius, height);
    // A NaN radius would spoil the kit's capsule: the old one stays.
    if (!std::isfinite(radius))
        return;
    m_Controller->SetRadius(radius);
    m_Controller->SetHeight(height);
}

void CharacterController::ScaleChanged()
{
    if (m_Controller != nullptr)
        ApplyScaledSize();
}

void CharacterController::TransformChanged(int mask)
{
    // During UpdateCharacterControllers the position comes from the kit itself; handling it here
    // would teleport the capsule and clear its falling speed each frame.
    if (m_Controller == nullptr || g_SyncingTransforms)
        return;
    if (mask & kControllerScaleBit)
        ApplyScaledSize();
    if (mask & kControllerPositionBit)
    {
        // A transform moved from elsewhere teleports the capsule and ends a fall.
        m_Controller->SetPosition(WidenToExtended(GetWorldCenterPosition()));
        m_VerticalSpeed = 0.0f;
    }
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    SetDirty();
    // Resizes a live capsule without replacing it; with no controller the stored value waits for
    // CreateShape.
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    SetDirty();
    ScaleChanged();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    SetDirty();
    // A new controller is placed from GetWorldCenterPosition, which already uses the new centre.
    // If the kit refuses it, m_Controller is null afterwards.
    if (m_Controller != nullptr)
        CreateShape();
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    SetDirty();
    // The limit reaches the kit through the description that CreateShape fills, so a live
    // controller is made anew.
    if (m_Controller != nullptr)
        CreateShape();
}

void CharacterController::SetStepOffset(float offset)
{
    m_StepOffset = offset;
    SetDirty();
    // The kit refuses a negative offset when it makes a controller; a live
    // one keeps what it had.
    if (m_Controller != nullptr && offset >= 0.0f)
        m_Controller->SetStepOffset(offset);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller != nullptr)
        m_Controller->SetCollision(detect);
}

std::uint32_t CharacterController::Move(const Vector3f& displacement)
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = TransformOfComponent(*this);
    // The flags of the last real move are left alone here, so IsGrounded may still say true after
    // a result of 0.
    if (m_Controller == nullptr || gameObject == nullptr || transform == nullptr)
        return 0;
    const Vector3f p0 = NarrowToVector3(m_Controller->GetDebugPosition());
    // All groups collide unless the matrix has a row for the object's layer; a layer beyond its
    // end keeps this full mask.
    std::uint32_t groups = 0xFFFFFFFFu;
    if (const PhysicsManager* manager = GetPhysicsManager())
    {
        const std::vector<std::uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        if (gameObject->GetLayer() < matrix.size())
            groups = matrix[gameObject->GetLayer()];
    }
    const std::uint32_t flags = m_Controller->Move(displacement, groups, m_MinMoveDistance, 1.0f);
    m_CollisionFlags = flags;
    // Landing ends a fall, so gravity starts from zero again. An upward speed is kept, even when
    // the move touched ground.
    if ((flags & 4) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const Vector3f p1 = NarrowToVector3(m_Controller->GetDebugPosition());
    // Measured from the way actually covered, not the one asked for: 0.1 units in a step of 0.02 s
    // give a speed of 5, and a blocked move gives 0.
    m_Velocity = (p1 - p0) * InverseDeltaTime();
    transform->SetWorldPositionSilently(p1 - (GetWorldCenterPosition() - transform->GetWorldPosition()));
    // Must stay the last use of this object, as a script may destroy it; the result is returned
    // from a local for that reason.
    SendHits();
    return flags;
}

void CharacterController::SendHits()
{
    if (g_HitSender == nullptr || m_Controller->GetShapeHits().empty())
        return;
    // Copied out in full before the first send, because the kit's list belongs to a controller
    // that a script may release or move again. Shapes without a collider as user data are left
    // out.
    std::vector<QueuedHit> hits;
    for (const KitControllerShapeHit& hit : m_Controller->GetShapeHits())
    {
        const auto* collider = static_cast<const Collider*>(hit.shape->GetUserData());
        if (collider != nullptr)
            hits.push_back(QueuedHit{collider->GetInstanceID(), NarrowToVector3(hit.worldPosition),
                                     hit.worldNormal, hit.direction, hit.length});
    }
    // Taken before the first send; from there on the loop finds the controller by this ID and does
    // not touch its own members.
    const int self = GetInstanceID();
    for (const QueuedHit& hit : hits)
    {
        // A handler may have destroyed this controller, its game object or
        // a collider that a later touch names.
        auto* controller = LiveObject<CharacterController>(self);
        GameObject* gameObject = controller != nullptr ? controller->GetGameObject() : nullptr;
        // A lost receiver ends all sending, whereas a lost collider below skips just its own
        // touch.
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kControllerColliderHit))
            return;
        if (Collider* collider = LiveObject<Collider>(hit.collider))
            g_HitSender(*gameObject, ControllerColliderHit{controller, collider, hit.point, hit.normal,
                                                           hit.moveDirection, hit.moveLength});
    }
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = DeltaTime();
    const PhysicsManager* manager = GetPhysicsManager();
    // The fall builds up from call to call: with gravity -9.81 and steps of 0.02 s each call adds
    // about -0.196. The y of the given speed is not used.
    m_VerticalSpeed += dt * (manager != nullptr ? manager->GetGravity().y : 0.0f);
    Vector3f velocity;
    // This still answers for the previous move. On the ground the given speed counts and is
    // remembered; in the air the remembered one carries on and the given one is ignored.
    if (IsGrounded())
    {
        velocity = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        m_GroundVelocity = velocity;
    }
    else
        velocity = Vector3f(m_GroundVelocity.x, m_VerticalSpeed, m_GroundVelocity.z);
    if (m_Controller == nullptr)
        return IsGrounded();
    // The move's scripts may destroy this controller: only its result counts.
    return (Move(velocity * dt) & 4) != 0;
}
