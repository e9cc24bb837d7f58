/*
 * Binds the managed character controller and wheel collider to their native classes. Most
 * properties go straight from an accessor template to a native getter or setter; only moving the
 * controller and reading a wheel's ground contact need functions of their own. The contact is read
 * into a native record first and then copied to the managed one, because its collider has to
 * become a managed wrapper on the way. RegisterControllerBindings is the single entry point, and
 * it runs one registration group per class.
 */
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindingRecords.h"
#include "Runtime/Mono/InternalCalls.h"

namespace
{
// The managed WheelHit as GetGroundHit writes it.
struct ManagedWheelHit
{
    // The order and types of these fields are the layout shared with managed code. Moving or
    // resizing one shifts those after it, and the managed side would read the wrong values.
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    // A managed reference, not a native pointer, which is why this record cannot simply be a copy
    // of WheelGroundHit.
    MonoObject* collider;
};

// Passes back the native result as an unsigned integer, unchanged, whereas SimpleMove reduces its
// result to 1 or 0.
std::uint32_t Move(MonoObject* self, const Vector3f* motion)
{
    return BoundSelf<CharacterController>(self).Move(*motion);
}

MonoBoolean SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return BoundSelf<CharacterController>(self).SimpleMove(*speed) ? 1 : 0;
}

// Returns 0 and leaves *out untouched when the wheel reports no contact, so the caller may read
// the record only after a result of 1. ColliderRaycast differs here: it clears the collider field
// even on a miss.
MonoBoolean GetGroundHit(MonoObject* self, ManagedWheelHit* out)
{
    // The braces value-initialise the local record, so it holds no leftover stack data before the
    // native call fills it.
    WheelGroundHit hit{};
    if (!BoundSelf<WheelCollider>(self).GetGroundHit(hit))
        return 0;
    out->point = hit.point;
    out->normal = hit.normal;
    out->forwardDir = hit.forwardDir;
    out->sidewaysDir = hit.sidewaysDir;
    out->force = hit.force;
    out->forwardSlip = hit.forwardSlip;
    out->sidewaysSlip = hit.sidewaysSlip;
    // The only field that is converted rather than copied: managed code needs the wrapper object
    // for the native collider.
    out->collider = GetOrCreateManagedWrapper(hit.collider);
    return 1;
}

// CC is a local alias that keeps the template arguments short; it does not reach the wheel group,
// which has its own.
void RegisterCharacterControllerBindings()
{
    using CC = CharacterController;
    RegisterInternalCall<&Move>("MivraEngine.CharacterController::INTERNAL_CALL_Move");
    RegisterInternalCall<&SimpleMove>("MivraEngine.CharacterController::INTERNAL_CALL_SimpleMove");
    // The grounded state, the collision flags and the velocity have getters only, so through these
    // bindings managed code can read them but not set them.
    RegisterInternalCall<&GetFlag<CC, &CC::IsGrounded>>("MivraEngine.CharacterController::get_isGrounded");
    RegisterInternalCall<&GetPlain<CC, &CC::GetCollisionFlags>>(
        "MivraEngine.CharacterController::get_collisionFlags");
    RegisterInternalCall<&GetThrough<CC, &CC::GetVelocity, Vector3f>>(
        "MivraEngine.CharacterController::INTERNAL_get_velocity");
    RegisterInternalCall<&GetPlain<CC, &CC::GetRadius>>("MivraEngine.CharacterController::get_radius");
    RegisterInternalCall<&SetPlain<CC, &CC::SetRadius, float>>("MivraEngine.CharacterController::set_radius");
    RegisterInternalCall<&GetPlain<CC, &CC::GetHeight>>("MivraEngine.CharacterController::get_height");
    RegisterInternalCall<&SetPlain<CC, &CC::SetHeight, float>>("MivraEngine.CharacterController::set_height");
    RegisterInternalCall<&GetThrough<CC, &CC::GetCenter, Vector3f>>(
        "MivraEngine.CharacterController::INTERNAL_get_center");
    RegisterInternalCall<&SetThrough<CC, &CC::SetCenter, Vector3f>>(
        "MivraEngine.CharacterController::INTERNAL_set_center");
    RegisterInternalCall<&GetPlain<CC, &CC::GetSlopeLimit>>(
        "MivraEngine.CharacterController::get_slopeLimit");
    RegisterInternalCall<&SetPlain<CC, &CC::SetSlopeLimit, float>>(
        "MivraEngine.CharacterController::set_slopeLimit");
    RegisterInternalCall<&GetPlain<CC, &CC::GetStepOffset>>(
        "MivraEngine.CharacterController::get_stepOffset");
    RegisterInternalCall<&SetPlain<CC, &CC::SetStepOffset, float>>(
        "MivraEngine.CharacterController::set_stepOffset");
    // Detecting collisions is a bool with both directions bound, hence the GetFlag and SetFlag
    // pair rather than GetPlain and SetPlain.
    RegisterInternalCall<&GetFlag<CC, &CC::GetDetectCollisions>>(
        "MivraEngine.CharacterController::get_detectCollisions");
    RegisterInternalCall<&SetFlag<CC, &CC::SetDetectCollisions>>(
        "MivraEngine.CharacterController::set_detectCollisions");
}

// Same scheme as the controller group: float settings by value, structs through a pointer, flags
// through GetFlag.
void RegisterWheelColliderBindings()
{
    using WC = WheelCollider;
    RegisterInternalCall<&GetThrough<WC, &WC::GetCenter, Vector3f>>(
        "MivraEngine.WheelCollider::INTERNAL_get_center");
    RegisterInternalCall<&SetThrough<WC, &WC::SetCenter, Vector3f>>(
        "MivraEngine.WheelCollider::INTERNAL_set_center");
    RegisterInternalCall<&GetPlain<WC, &WC::GetRadius>>("MivraEngine.WheelCollider::get_radius");
    RegisterInternalCall<&SetPlain<WC, &WC::SetRadius, float>>("MivraEngine.WheelCollider::set_radius");
    RegisterInternalCall<&GetPlain<WC, &WC::GetSuspensionDistance>>(
        "MivraEngine.WheelCollider::get_suspensionDistance");
    RegisterInternalCall<&SetPlain<WC, &WC::SetSuspensionDistance, float>>(
        "MivraEngine.WheelCollider::set_suspensionDistance");
    // The spring crosses as a whole JointSpring. No single member is bound, so changing one from
    // managed code takes a get, an edit of the copy and a set.
    RegisterInternalCall<&GetThrough<WC, &WC::GetSuspensionSpring, JointSpring>>(
        "MivraEngine.WheelCollider::INTERNAL_get_suspensionSpring");
    RegisterInternalCall<&SetThrough<WC, &WC::SetSuspensionSpring, JointSpring>>(
        "MivraEngine.WheelCollider::INTERNAL_set_suspensionSpring");
    RegisterInternalCall<&GetPlain<WC, &WC::GetMass>>("MivraEngine.WheelCollider::get_mass");
    RegisterInternalCall<&SetPlain<WC, &WC::SetMass, float>>("MivraEngine.WheelCollider::set_mass");
    // Forward and sideways friction share the type WheelFrictionCurve but have separate accessors,
    // so setting one through its binding does not pass a value for the other.
    RegisterInternalCall<&GetThrough<WC, &WC::GetForwardFriction, WheelFrictionCurve>>(
        "MivraEngine.WheelCollider::INTERNAL_get_forwardFriction");
    RegisterInternalCall<&SetThrough<WC, &WC::SetForwardFriction, WheelFrictionCurve>>(
        "MivraEngine.WheelCollider::INTERNAL_set_forwardFriction");
    RegisterInternalCall<&GetThrough<WC, &WC::GetSidewaysFriction, WheelFrictionCurve>>(
        "MivraEngine.WheelCollider::INTERNAL_get_sidewaysFriction");
    RegisterInternalCall<&SetThrough<WC, &WC::SetSidewaysFriction, WheelFrictionCurve>>(
        "MivraEngine.WheelCollider::INTERNAL_set_sidewaysFriction");
    RegisterInternalCall<&GetPlain<WC, &WC::GetMotorTorque>>("MivraEngine.WheelCollider::get_motorTorque");
    RegisterInternalCall<&SetPlain<WC, &WC::SetMotorTorque, float>>(
        "MivraEngine.WheelCollider::set_motorTorque");
    RegisterInternalCall<&GetPlain<WC, &WC::GetBrakeTorque>>("MivraEngine.WheelCollider::get_brakeTorque");
    RegisterInternalCall<&SetPlain<WC, &WC::SetBrakeTorque, float>>(
        "MivraEngine.WheelCollider::set_brakeTorque");
    RegisterInternalCall<&GetPlain<WC, &WC::GetSteerAngle>>("MivraEngine.WheelCollider::get_steerAngle");
    RegisterInternalCall<&SetPlain<WC, &WC::SetSteerAngle, float>>(
        "MivraEngine.WheelCollider::set_steerAngle");
    // What the wheel reports, as opposed to what is set on it: grounded state, rpm and ground
    // contact have no setter here.
    RegisterInternalCall<&GetFlag<WC, &WC::IsGrounded>>("MivraEngine.WheelCollider::get_isGrounded");
    RegisterInternalCall<&GetPlain<WC, &WC::GetRpm>>("MivraEngine.WheelCollider::get_rpm");
    RegisterInternalCall<&GetGroundHit>("MivraEngine.WheelCollider::GetGroundHit");
}
} // namespace

// The only function here with external linkage; the two groups sit in the unnamed namespace and
// can be reached only through it. They register different names, so neither depends on the other
// having run.
void RegisterControllerBindings()
{
    RegisterCharacterControllerBindings();
    RegisterWheelColliderBindings();
}
