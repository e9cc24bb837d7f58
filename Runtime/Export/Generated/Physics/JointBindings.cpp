/*
 * Binds the managed joint classes to the native ones, from the common Joint properties to those of
 * the hinge, spring, character and configurable kinds. Where managed and native types agree, an
 * accessor template is enough. Functions are written out for the connected body, which crosses as
 * an object, for the axis and anchor setters, and for the hinge motor, whose managed record is
 * narrower than the native one. ConfigurableJoint picks a motion, limit or drive by enumerator, so
 * small templates turn each enumerator into a separate function that can be registered.
 * RegisterJointBindings runs the groups one after another.
 */
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindingRecords.h"
#include "Runtime/Mono/InternalCalls.h"

#include <cstring>

namespace
{
// The managed motor keeps its free-spin switch in 16 bits.
struct ManagedJointMotor
{
    // The two floats take bytes 0 to 7, so freeSpin starts at offset 8. These positions are shared
    // with managed code and must not move.
    float targetVelocity;
    float force;
    // Ends at byte 10, while float alignment rounds the struct up to 12 bytes. The last two bytes
    // are therefore not part of any field here.
    SInt16 freeSpin;
};

// Goes through Joint rather than a particular kind, and returns the managed wrapper of the body,
// not a native pointer.
MonoObject* GetConnectedBody(MonoObject* self)
{
    return GetOrCreateManagedWrapper(BoundSelf<Joint>(self).GetConnectedBody());
}

// Builds the PPtr from the instance ID of the managed object, so no native Rigidbody pointer is
// fetched here. The material and mesh setters in the collider bindings take the other route, by
// way of the native pointer.
void SetConnectedBody(MonoObject* self, MonoObject* body)
{
    BoundSelf<Joint>(self).SetConnectedBody(PPtr<Rigidbody>(GetScriptingInstanceID(body)));
}

// The axis and anchor setters are the kind's own.
void SetAxis(MonoObject* self, const Vector3f* axis)
{
    BoundSelf<Joint>(self).SetAxis(*axis);
}

// Takes the vector by pointer, as the INTERNAL_set_ form passes structs, and hands the native
// setter the value it points to. The matching getter needs no such function and is bound through
// GetThrough.
void SetAnchor(MonoObject* self, const Vector3f* anchor)
{
    BoundSelf<Joint>(self).SetAnchor(*anchor);
}

// Copies the motor field by field because the two records differ: freeSpin is 16 bits wide on the
// managed side and wider on the native one. A whole-struct copy would write past the managed
// field.
void GetMotor(MonoObject* self, ManagedJointMotor* out)
{
    const JointMotor& motor = BoundSelf<HingeJoint>(self).GetMotor();
    out->targetVelocity = motor.targetVelocity;
    out->force = motor.force;
    // Only the low 16 bits: what follows in the managed record stays.
    const auto freeSpin = static_cast<SInt16>(motor.freeSpin & 0xFFFF);
    // Copies exactly two bytes, at offsets 8 and 9 of the record. For example, a native value of
    // 0x00010001 is masked to 0x0001 and arrives as 1.
    std::memcpy(&out->freeSpin, &freeSpin, sizeof(freeSpin));
}

// The reverse of GetMotor, building a complete native motor from the managed record. Widening
// keeps the sign: a 16-bit 0xFFFF is -1 and stays -1 as an SInt32, so it becomes 0xFFFFFFFF and
// not 0x0000FFFF.
void SetMotor(MonoObject* self, const ManagedJointMotor* motor)
{
    BoundSelf<HingeJoint>(self).SetMotor(
        JointMotor{motor->targetVelocity, motor->force, SInt32(motor->freeSpin)});
}

// Works on a CharacterJoint, since the swing axis belongs to that kind and not to the common
// Joint.
void SetSwingAxis(MonoObject* self, const Vector3f* axis)
{
    BoundSelf<CharacterJoint>(self).SetSwingAxis(*axis);
}

// The ConfigurableJoint counterpart of SetSwingAxis; the first axis is set through the common
// SetAxis.
void SetSecondaryAxis(MonoObject* self, const Vector3f* axis)
{
    BoundSelf<ConfigurableJoint>(self).SetSecondaryAxis(*axis);
}

// The managed class has one property per axis, while the native class has one accessor that takes
// a selector. Making the selector a template argument gives each axis its own function address,
// which registration needs, and the managed call carries no extra parameter.
template <ConfigurableJoint::Motion M> int GetMotion(MonoObject* self)
{
    return BoundSelf<ConfigurableJoint>(self).GetMotion(M);
}

// The value is passed on as the int it came in as; M fixes at compile time which motion it is for.
template <ConfigurableJoint::Motion M> void SetMotion(MonoObject* self, int value)
{
    BoundSelf<ConfigurableJoint>(self).SetMotion(M, value);
}

// Copies the whole SoftJointLimit into the caller's record. The native struct is used directly
// here, so its layout is also what managed code sees; adding or reordering members would have to
// be matched there.
template <ConfigurableJoint::Limit L> void GetLimit(MonoObject* self, SoftJointLimit* out)
{
    *out = BoundSelf<ConfigurableJoint>(self).GetLimit(L);
}

// Replaces the complete limit. To change one member, managed code reads the limit, edits its copy
// and sends all of it back.
template <ConfigurableJoint::Limit L> void SetLimit(MonoObject* self, const SoftJointLimit* value)
{
    BoundSelf<ConfigurableJoint>(self).SetLimit(L, *value);
}

// Same pattern as GetLimit, with D choosing the drive and JointDrive as the shared record.
template <ConfigurableJoint::Drive D> void GetDrive(MonoObject* self, JointDrive* out)
{
    *out = BoundSelf<ConfigurableJoint>(self).GetDrive(D);
}

// Like SetLimit, this hands over a whole record, so members the caller did not mean to change must
// hold their current values.
template <ConfigurableJoint::Drive D> void SetDrive(MonoObject* self, const JointDrive* value)
{
    BoundSelf<ConfigurableJoint>(self).SetDrive(D, *value);
}

// Properties registered under the managed Joint name. The groups for the separate kinds do not
// repeat them and add only what is their own.
void RegisterJointBaseBindings()
{
    RegisterInternalCall<&GetConnectedBody>("MivraEngine.Joint::get_connectedBody");
    RegisterInternalCall<&SetConnectedBody>("MivraEngine.Joint::set_connectedBody");
    RegisterInternalCall<&GetThrough<Joint, &Joint::GetAxis, Vector3f>>(
        "MivraEngine.Joint::INTERNAL_get_axis");
    // The getter beside it comes from a template, but the setter is the function written above;
    // the anchor pair below is split in the same way.
    RegisterInternalCall<&SetAxis>("MivraEngine.Joint::INTERNAL_set_axis");
    RegisterInternalCall<&GetThrough<Joint, &Joint::GetAnchor, Vector3f>>(
        "MivraEngine.Joint::INTERNAL_get_anchor");
    RegisterInternalCall<&SetAnchor>("MivraEngine.Joint::INTERNAL_set_anchor");
    RegisterInternalCall<&GetPlain<Joint, &Joint::GetBreakForce>>("MivraEngine.Joint::get_breakForce");
    RegisterInternalCall<&SetPlain<Joint, &Joint::SetBreakForce, float>>("MivraEngine.Joint::set_breakForce");
    RegisterInternalCall<&GetPlain<Joint, &Joint::GetBreakTorque>>("MivraEngine.Joint::get_breakTorque");
    RegisterInternalCall<&SetPlain<Joint, &Joint::SetBreakTorque, float>>(
        "MivraEngine.Joint::set_breakTorque");
}

void RegisterHingeJointBindings()
{
    // The motor uses the written pair because of its 16-bit switch. Limits and spring have the
    // same record on both sides, so templates serve them.
    RegisterInternalCall<&GetMotor>("MivraEngine.HingeJoint::INTERNAL_get_motor");
    RegisterInternalCall<&SetMotor>("MivraEngine.HingeJoint::INTERNAL_set_motor");
    RegisterInternalCall<&GetThrough<HingeJoint, &HingeJoint::GetLimits, JointLimits>>(
        "MivraEngine.HingeJoint::INTERNAL_get_limits");
    RegisterInternalCall<&SetThrough<HingeJoint, &HingeJoint::SetLimits, JointLimits>>(
        "MivraEngine.HingeJoint::INTERNAL_set_limits");
    RegisterInternalCall<&GetThrough<HingeJoint, &HingeJoint::GetSpring, JointSpring>>(
        "MivraEngine.HingeJoint::INTERNAL_get_spring");
    RegisterInternalCall<&SetThrough<HingeJoint, &HingeJoint::SetSpring, JointSpring>>(
        "MivraEngine.HingeJoint::INTERNAL_set_spring");
    // Each use flag is bound apart from the record it belongs to. SetMotor makes no call to
    // SetUseMotor, so managed code sets the values and the switch in separate calls.
    RegisterInternalCall<&GetFlag<HingeJoint, &HingeJoint::GetUseMotor>>(
        "MivraEngine.HingeJoint::get_useMotor");
    RegisterInternalCall<&SetFlag<HingeJoint, &HingeJoint::SetUseMotor>>(
        "MivraEngine.HingeJoint::set_useMotor");
    RegisterInternalCall<&GetFlag<HingeJoint, &HingeJoint::GetUseLimits>>(
        "MivraEngine.HingeJoint::get_useLimits");
    RegisterInternalCall<&SetFlag<HingeJoint, &HingeJoint::SetUseLimits>>(
        "MivraEngine.HingeJoint::set_useLimits");
    RegisterInternalCall<&GetFlag<HingeJoint, &HingeJoint::GetUseSpring>>(
        "MivraEngine.HingeJoint::get_useSpring");
    RegisterInternalCall<&SetFlag<HingeJoint, &HingeJoint::SetUseSpring>>(
        "MivraEngine.HingeJoint::set_useSpring");
    // Velocity and angle are readings of the hinge and have no setter here.
    RegisterInternalCall<&GetPlain<HingeJoint, &HingeJoint::GetVelocity>>(
        "MivraEngine.HingeJoint::get_velocity");
    RegisterInternalCall<&GetPlain<HingeJoint, &HingeJoint::GetAngle>>("MivraEngine.HingeJoint::get_angle");
}

void RegisterSpringJointBindings()
{
    // Here the spring is a single float, bound by value, unlike the hinge, whose spring is a
    // JointSpring record passed through a pointer.
    RegisterInternalCall<&GetPlain<SpringJoint, &SpringJoint::GetSpring>>(
        "MivraEngine.SpringJoint::get_spring");
    RegisterInternalCall<&SetPlain<SpringJoint, &SpringJoint::SetSpring, float>>(
        "MivraEngine.SpringJoint::set_spring");
    RegisterInternalCall<&GetPlain<SpringJoint, &SpringJoint::GetDamper>>(
        "MivraEngine.SpringJoint::get_damper");
    RegisterInternalCall<&SetPlain<SpringJoint, &SpringJoint::SetDamper, float>>(
        "MivraEngine.SpringJoint::set_damper");
    // The two distances are set by independent calls, so between them the joint briefly holds one
    // new and one old value.
    RegisterInternalCall<&GetPlain<SpringJoint, &SpringJoint::GetMinDistance>>(
        "MivraEngine.SpringJoint::get_minDistance");
    RegisterInternalCall<&SetPlain<SpringJoint, &SpringJoint::SetMinDistance, float>>(
        "MivraEngine.SpringJoint::set_minDistance");
    RegisterInternalCall<&GetPlain<SpringJoint, &SpringJoint::GetMaxDistance>>(
        "MivraEngine.SpringJoint::get_maxDistance");
    RegisterInternalCall<&SetPlain<SpringJoint, &SpringJoint::SetMaxDistance, float>>(
        "MivraEngine.SpringJoint::set_maxDistance");
}

// C stands for CharacterJoint in this function and for ConfigurableJoint in the next. Check which
// alias applies before moving a line from one to the other.
void RegisterCharacterJointBindings()
{
    using C = CharacterJoint;
    RegisterInternalCall<&GetThrough<C, &C::GetSwingAxis, Vector3f>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_swingAxis");
    RegisterInternalCall<&SetSwingAxis>("MivraEngine.CharacterJoint::INTERNAL_set_swingAxis");
    // Each of the four limits has its own native accessor pair, so GetThrough and SetThrough fit
    // directly and no selector template is needed as for ConfigurableJoint.
    RegisterInternalCall<&GetThrough<C, &C::GetLowTwistLimit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_lowTwistLimit");
    RegisterInternalCall<&SetThrough<C, &C::SetLowTwistLimit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_lowTwistLimit");
    RegisterInternalCall<&GetThrough<C, &C::GetHighTwistLimit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_highTwistLimit");
    RegisterInternalCall<&SetThrough<C, &C::SetHighTwistLimit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_highTwistLimit");
    RegisterInternalCall<&GetThrough<C, &C::GetSwing1Limit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_swing1Limit");
    RegisterInternalCall<&SetThrough<C, &C::SetSwing1Limit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_swing1Limit");
    RegisterInternalCall<&GetThrough<C, &C::GetSwing2Limit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_swing2Limit");
    RegisterInternalCall<&SetThrough<C, &C::SetSwing2Limit, SoftJointLimit>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_swing2Limit");
    // The target rotation crosses as a quaternion, while the target angular velocity after it is a
    // Vector3f; the type argument has to match the accessor.
    RegisterInternalCall<&GetThrough<C, &C::GetTargetRotation, Quaternionf>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_targetRotation");
    RegisterInternalCall<&SetThrough<C, &C::SetTargetRotation, Quaternionf>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_targetRotation");
    RegisterInternalCall<&GetThrough<C, &C::GetTargetAngularVelocity, Vector3f>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_targetAngularVelocity");
    RegisterInternalCall<&SetThrough<C, &C::SetTargetAngularVelocity, Vector3f>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_targetAngularVelocity");
    // One drive covers the rotation of this joint, so it is an ordinary property.
    // ConfigurableJoint has several drives and selects them by enumerator.
    RegisterInternalCall<&GetThrough<C, &C::GetRotationDrive, JointDrive>>(
        "MivraEngine.CharacterJoint::INTERNAL_get_rotationDrive");
    RegisterInternalCall<&SetThrough<C, &C::SetRotationDrive, JointDrive>>(
        "MivraEngine.CharacterJoint::INTERNAL_set_rotationDrive");
}

// Mixes two schemes: motions, limits and drives go through the selector templates, everything else
// through the shared accessor templates or, for the secondary axis, a written setter.
void RegisterConfigurableJointBindings()
{
    using C = ConfigurableJoint;
    RegisterInternalCall<&GetThrough<C, &C::GetSecondaryAxis, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis");
    RegisterInternalCall<&SetSecondaryAxis>("MivraEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis");
    // Six motions, three linear and three angular, each with a getter and a setter. The enumerator
    // and the managed name must agree on both lines of a pair: a mismatch still compiles, but
    // reads one axis and writes another.
    RegisterInternalCall<&GetMotion<C::kXMotion>>("MivraEngine.ConfigurableJoint::get_xMotion");
    RegisterInternalCall<&SetMotion<C::kXMotion>>("MivraEngine.ConfigurableJoint::set_xMotion");
    RegisterInternalCall<&GetMotion<C::kYMotion>>("MivraEngine.ConfigurableJoint::get_yMotion");
    RegisterInternalCall<&SetMotion<C::kYMotion>>("MivraEngine.ConfigurableJoint::set_yMotion");
    RegisterInternalCall<&GetMotion<C::kZMotion>>("MivraEngine.ConfigurableJoint::get_zMotion");
    RegisterInternalCall<&SetMotion<C::kZMotion>>("MivraEngine.ConfigurableJoint::set_zMotion");
    RegisterInternalCall<&GetMotion<C::kAngularXMotion>>("MivraEngine.ConfigurableJoint::get_angularXMotion");
    RegisterInternalCall<&SetMotion<C::kAngularXMotion>>("MivraEngine.ConfigurableJoint::set_angularXMotion");
    RegisterInternalCall<&GetMotion<C::kAngularYMotion>>("MivraEngine.ConfigurableJoint::get_angularYMotion");
    RegisterInternalCall<&SetMotion<C::kAngularYMotion>>("MivraEngine.ConfigurableJoint::set_angularYMotion");
    RegisterInternalCall<&GetMotion<C::kAngularZMotion>>("MivraEngine.ConfigurableJoint::get_angularZMotion");
    RegisterInternalCall<&SetMotion<C::kAngularZMotion>>("MivraEngine.ConfigurableJoint::set_angularZMotion");
    // Five limits for six motions: the linear axes share one, angular X has a low and a high
    // limit, and angular Y and Z have one each.
    RegisterInternalCall<&GetLimit<C::kLinearLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_linearLimit");
    RegisterInternalCall<&SetLimit<C::kLinearLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_linearLimit");
    RegisterInternalCall<&GetLimit<C::kLowAngularXLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit");
    RegisterInternalCall<&SetLimit<C::kLowAngularXLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit");
    RegisterInternalCall<&GetLimit<C::kHighAngularXLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit");
    RegisterInternalCall<&SetLimit<C::kHighAngularXLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit");
    RegisterInternalCall<&GetLimit<C::kAngularYLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_angularYLimit");
    RegisterInternalCall<&SetLimit<C::kAngularYLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_angularYLimit");
    RegisterInternalCall<&GetLimit<C::kAngularZLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_angularZLimit");
    RegisterInternalCall<&SetLimit<C::kAngularZLimit>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_angularZLimit");
    // Target position and velocity are vectors with their own accessors, so they need no selector.
    RegisterInternalCall<&GetThrough<C, &C::GetTargetPosition, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_targetPosition");
    RegisterInternalCall<&SetThrough<C, &C::SetTargetPosition, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_targetPosition");
    RegisterInternalCall<&GetThrough<C, &C::GetTargetVelocity, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_targetVelocity");
    RegisterInternalCall<&SetThrough<C, &C::SetTargetVelocity, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_targetVelocity");
    // The linear drives are per axis, unlike the linear limit, which is shared.
    RegisterInternalCall<&GetDrive<C::kXDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_get_xDrive");
    RegisterInternalCall<&SetDrive<C::kXDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_set_xDrive");
    RegisterInternalCall<&GetDrive<C::kYDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_get_yDrive");
    RegisterInternalCall<&SetDrive<C::kYDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_set_yDrive");
    RegisterInternalCall<&GetDrive<C::kZDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_get_zDrive");
    RegisterInternalCall<&SetDrive<C::kZDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_set_zDrive");
    RegisterInternalCall<&GetThrough<C, &C::GetTargetRotation, Quaternionf>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_targetRotation");
    RegisterInternalCall<&SetThrough<C, &C::SetTargetRotation, Quaternionf>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_targetRotation");
    RegisterInternalCall<&GetThrough<C, &C::GetTargetAngularVelocity, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity");
    RegisterInternalCall<&SetThrough<C, &C::SetTargetAngularVelocity, Vector3f>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity");
    // The mode crosses as a plain int in both directions, as the projection mode below does.
    RegisterInternalCall<&GetPlain<C, &C::GetRotationDriveMode>>(
        "MivraEngine.ConfigurableJoint::get_rotationDriveMode");
    RegisterInternalCall<&SetPlain<C, &C::SetRotationDriveMode, int>>(
        "MivraEngine.ConfigurableJoint::set_rotationDriveMode");
    RegisterInternalCall<&GetDrive<C::kAngularXDrive>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_angularXDrive");
    RegisterInternalCall<&SetDrive<C::kAngularXDrive>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_angularXDrive");
    // Y and Z share one angular drive, although their motions and limits are bound separately.
    // With the angular X and slerp drives this makes three angular drives beside the three linear
    // ones.
    RegisterInternalCall<&GetDrive<C::kAngularYZDrive>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive");
    RegisterInternalCall<&SetDrive<C::kAngularYZDrive>>(
        "MivraEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive");
    RegisterInternalCall<&GetDrive<C::kSlerpDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_get_slerpDrive");
    RegisterInternalCall<&SetDrive<C::kSlerpDrive>>("MivraEngine.ConfigurableJoint::INTERNAL_set_slerpDrive");
    RegisterInternalCall<&GetPlain<C, &C::GetProjectionMode>>(
        "MivraEngine.ConfigurableJoint::get_projectionMode");
    RegisterInternalCall<&SetPlain<C, &C::SetProjectionMode, int>>(
        "MivraEngine.ConfigurableJoint::set_projectionMode");
    // Projection distance and angle are floats, while the mode above them is an int, so the type
    // named in SetPlain differs.
    RegisterInternalCall<&GetPlain<C, &C::GetProjectionDistance>>(
        "MivraEngine.ConfigurableJoint::get_projectionDistance");
    RegisterInternalCall<&SetPlain<C, &C::SetProjectionDistance, float>>(
        "MivraEngine.ConfigurableJoint::set_projectionDistance");
    RegisterInternalCall<&GetPlain<C, &C::GetProjectionAngle>>(
        "MivraEngine.ConfigurableJoint::get_projectionAngle");
    RegisterInternalCall<&SetPlain<C, &C::SetProjectionAngle, float>>(
        "MivraEngine.ConfigurableJoint::set_projectionAngle");
    RegisterInternalCall<&GetFlag<C, &C::GetConfiguredInWorldSpace>>(
        "MivraEngine.ConfigurableJoint::get_configuredInWorldSpace");
    RegisterInternalCall<&SetFlag<C, &C::SetConfiguredInWorldSpace>>(
        "MivraEngine.ConfigurableJoint::set_configuredInWorldSpace");
}
} // namespace

// The one function visible outside; the groups it calls are local to the unnamed namespace. A
// group for a new joint kind has to be called from here, or its managed methods stay unbound.
void RegisterJointBindings()
{
    RegisterJointBaseBindings();
    RegisterHingeJointBindings();
    RegisterSpringJointBindings();
    RegisterCharacterJointBindings();
    RegisterConfigurableJointBindings();
}
