/*
 * Exposes rigid bodies and constant forces to scripts. Each call resolves the script's wrapper to
 * its native component, which raises for a null or dead one, then forwards to a single native
 * method or field. Simple properties need no code here, as the shared accessor templates are
 * instantiated straight in the registration list; the local functions cover calls with several
 * arguments, point queries and sweeps. Sweep results go back through the same hit conversion as
 * the scene queries, so they share its layout rules. No state is kept between calls.
 */
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Generated/Physics/PhysicsBindingRecords.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

namespace
{
// Returns a reference that is valid for the current call; nothing here stores it, since the body
// can be destroyed between two script calls.
Rigidbody& Self(MonoObject* self)
{
    return BoundSelf<Rigidbody>(self);
}

// Serves the four calls that take one vector and a mode: force and torque, each in a plain and a
// relative form. The mode goes on as the script's int, unchecked here.
template <auto Method> void PushVector(MonoObject* self, const Vector3f* vector, int mode)
{
    (Self(self).*Method)(*vector, mode);
}

// Takes two vectors, so it does not fit PushVector. Force comes first, then position; both are
// Vector3f, so swapping them would compile without complaint.
void AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Self(self).AddForceAtPosition(*force, *position, mode);
}

// The argument order is that of the native method: force, centre, radius, upwards, mode. Three of
// them are floats, so a mix-up would not be caught by the compiler.
void AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwards,
                       int mode)
{
    Self(self).AddExplosionForce(force, *position, radius, upwards, mode);
}

// Kept distinct from the position property, which is registered on SetPosition; the two reach
// different native methods.
void MovePosition(MonoObject* self, const Vector3f* position)
{
    Self(self).MovePosition(*position);
}

// The rotation counterpart of MovePosition, likewise separate from the rotation property.
void MoveRotation(MonoObject* self, const Quaternionf* rotation)
{
    Self(self).MoveRotation(*rotation);
}

// For native methods that take a point and return a vector. The result goes out through a pointer,
// as vectors do in the other calls here, so the function itself returns nothing.
template <auto Method> void PointQuery(MonoObject* self, const Vector3f* point, Vector3f* result)
{
    *result = (Self(self).*Method)(*point);
}

// Like Raycast among the scene queries, but it asks the body and needs no manager at this level.
// The direction is passed on as given, without the normalizing step the casts there perform.
MonoBoolean SweepTest(MonoObject* self, const Vector3f* direction, ManagedRaycastHit* hitInfo, float distance)
{
    // Cleared ahead of the sweep, so a miss leaves no old collider in the caller's record; the
    // remaining fields are written on a hit only.
    hitInfo->collider = nullptr;
    RaycastHit hit;
    if (!Self(self).SweepTest(*direction, distance, hit))
        return false;
    // Shares the conversion with the scene queries, which keeps the hit record the same whichever
    // call produced it.
    WriteRaycastHit(hit, hitInfo);
    return true;
}

// No hits give an empty array, since the conversion makes one of the vector's length.
MonoArray* SweepTestAll(MonoObject* self, const Vector3f* direction, float distance)
{
    return CreateRaycastHitArray(Self(self).SweepTestAll(*direction, distance));
}

// An action and not a property: there is no matching getter, and it is registered under an
// INTERNAL_CALL name.
void SetDensity(MonoObject* self, float density)
{
    Self(self).SetDensity(density);
}

// This and WakeUp only forward; a script reads the resulting state through the IsSleeping call
// registered below.
void Sleep(MonoObject* self)
{
    Self(self).Sleep();
}

void WakeUp(MonoObject* self)
{
    Self(self).WakeUp();
}

// The constant force's vectors are read at the next fixed step.
template <Vector3f ConstantForce::*Field> void GetForceVector(MonoObject* self, Vector3f* value)
{
    *value = BoundSelf<ConstantForce>(self).*Field;
}

// The getter reads the field directly, but writes go through SetVectorIfFinite, which receives the
// member pointer to know which of the vectors to set. Assigning the field here instead would
// bypass that method.
template <Vector3f ConstantForce::*Field> void SetForceVector(MonoObject* self, const Vector3f* value)
{
    BoundSelf<ConstantForce>(self).SetVectorIfFinite(Field, *value);
}
} // namespace

// The template chosen follows how a value crosses: GetThrough and SetThrough for vectors and
// quaternions, GetPlain and SetPlain for numbers, GetFlag and SetFlag for booleans. A new property
// must use the form its extern declaration expects, or the arguments will not line up.
void RegisterRigidbodyBindings()
{
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetVelocity, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_get_velocity");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetVelocity, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_set_velocity");
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetAngularVelocity, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_get_angularVelocity");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetAngularVelocity, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_set_angularVelocity");
    // GetPlain returns whatever type the native getter has, so that type must equal the script's;
    // the setter names its type explicitly and converts from it.
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetDrag>>("MivraEngine.Rigidbody::get_drag");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetDrag, float>>("MivraEngine.Rigidbody::set_drag");
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetAngularDrag>>(
        "MivraEngine.Rigidbody::get_angularDrag");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetAngularDrag, float>>(
        "MivraEngine.Rigidbody::set_angularDrag");
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetMass>>("MivraEngine.Rigidbody::get_mass");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetMass, float>>("MivraEngine.Rigidbody::set_mass");
    // Flags go through MonoBoolean instead of a C++ bool, with any nonzero value from the script
    // taken as true.
    RegisterInternalCall<&GetFlag<Rigidbody, &Rigidbody::GetUseGravity>>(
        "MivraEngine.Rigidbody::get_useGravity");
    RegisterInternalCall<&SetFlag<Rigidbody, &Rigidbody::SetUseGravity>>(
        "MivraEngine.Rigidbody::set_useGravity");
    RegisterInternalCall<&GetFlag<Rigidbody, &Rigidbody::GetIsKinematic>>(
        "MivraEngine.Rigidbody::get_isKinematic");
    RegisterInternalCall<&SetFlag<Rigidbody, &Rigidbody::SetIsKinematic>>(
        "MivraEngine.Rigidbody::set_isKinematic");
    RegisterInternalCall<&GetFlag<Rigidbody, &Rigidbody::GetFreezeRotation>>(
        "MivraEngine.Rigidbody::get_freezeRotation");
    RegisterInternalCall<&SetFlag<Rigidbody, &Rigidbody::SetFreezeRotation>>(
        "MivraEngine.Rigidbody::set_freezeRotation");
    // The interpolation and collision detection modes cross as ints; the names of their values
    // exist on the script side alone as far as these calls go.
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetInterpolation>>(
        "MivraEngine.Rigidbody::get_interpolation");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetInterpolation, int>>(
        "MivraEngine.Rigidbody::set_interpolation");
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetCollisionDetectionMode>>(
        "MivraEngine.Rigidbody::get_collisionDetectionMode");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetCollisionDetectionMode, int>>(
        "MivraEngine.Rigidbody::set_collisionDetectionMode");
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetCenterOfMass, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_get_centerOfMass");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetCenterOfMass, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_set_centerOfMass");
    // Registered for reading only, unlike centerOfMass above it, which can be set as well.
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetWorldCenterOfMass, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_get_worldCenterOfMass");
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetInertiaTensor, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_get_inertiaTensor");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetInertiaTensor, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_set_inertiaTensor");
    // The same pointer templates serve quaternions; only the value type argument changes from
    // Vector3f.
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetInertiaTensorRotation, Quaternionf>>(
        "MivraEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetInertiaTensorRotation, Quaternionf>>(
        "MivraEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation");
    RegisterInternalCall<&GetFlag<Rigidbody, &Rigidbody::GetDetectCollisions>>(
        "MivraEngine.Rigidbody::get_detectCollisions");
    RegisterInternalCall<&SetFlag<Rigidbody, &Rigidbody::SetDetectCollisions>>(
        "MivraEngine.Rigidbody::set_detectCollisions");
    RegisterInternalCall<&GetFlag<Rigidbody, &Rigidbody::GetUseConeFriction>>(
        "MivraEngine.Rigidbody::get_useConeFriction");
    RegisterInternalCall<&SetFlag<Rigidbody, &Rigidbody::SetUseConeFriction>>(
        "MivraEngine.Rigidbody::set_useConeFriction");
    // The solver and sleep settings here belong to one body; the Physics class has calls of the
    // same names that go to the manager.
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetSolverIterationCount>>(
        "MivraEngine.Rigidbody::get_solverIterationCount");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetSolverIterationCount, int>>(
        "MivraEngine.Rigidbody::set_solverIterationCount");
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetSleepVelocity>>(
        "MivraEngine.Rigidbody::get_sleepVelocity");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetSleepVelocity, float>>(
        "MivraEngine.Rigidbody::set_sleepVelocity");
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetSleepAngularVelocity>>(
        "MivraEngine.Rigidbody::get_sleepAngularVelocity");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetSleepAngularVelocity, float>>(
        "MivraEngine.Rigidbody::set_sleepAngularVelocity");
    RegisterInternalCall<&GetPlain<Rigidbody, &Rigidbody::GetMaxAngularVelocity>>(
        "MivraEngine.Rigidbody::get_maxAngularVelocity");
    RegisterInternalCall<&SetPlain<Rigidbody, &Rigidbody::SetMaxAngularVelocity, float>>(
        "MivraEngine.Rigidbody::set_maxAngularVelocity");
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetPosition, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_get_position");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetPosition, Vector3f>>(
        "MivraEngine.Rigidbody::INTERNAL_set_position");
    RegisterInternalCall<&GetThrough<Rigidbody, &Rigidbody::GetRotation, Quaternionf>>(
        "MivraEngine.Rigidbody::INTERNAL_get_rotation");
    RegisterInternalCall<&SetThrough<Rigidbody, &Rigidbody::SetRotation, Quaternionf>>(
        "MivraEngine.Rigidbody::INTERNAL_set_rotation");
    // The native method is a template argument, so each of these four lines registers a separate
    // function built from the one PushVector body.
    RegisterInternalCall<&PushVector<&Rigidbody::AddForce>>("MivraEngine.Rigidbody::INTERNAL_CALL_AddForce");
    RegisterInternalCall<&PushVector<&Rigidbody::AddRelativeForce>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce");
    RegisterInternalCall<&PushVector<&Rigidbody::AddTorque>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_AddTorque");
    RegisterInternalCall<&PushVector<&Rigidbody::AddRelativeTorque>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque");
    RegisterInternalCall<&AddForceAtPosition>("MivraEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition");
    RegisterInternalCall<&AddExplosionForce>("MivraEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce");
    RegisterInternalCall<&MovePosition>("MivraEngine.Rigidbody::INTERNAL_CALL_MovePosition");
    RegisterInternalCall<&MoveRotation>("MivraEngine.Rigidbody::INTERNAL_CALL_MoveRotation");
    // These three share PointQuery, although the last returns a place on the bounds and the others
    // a velocity; the shape of the call is all that counts.
    RegisterInternalCall<&PointQuery<&Rigidbody::GetPointVelocity>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity");
    RegisterInternalCall<&PointQuery<&Rigidbody::GetRelativePointVelocity>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity");
    RegisterInternalCall<&PointQuery<&Rigidbody::ClosestPointOnBounds>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds");
    RegisterInternalCall<&SetDensity>("MivraEngine.Rigidbody::INTERNAL_CALL_SetDensity");
    RegisterInternalCall<&SweepTest>("MivraEngine.Rigidbody::INTERNAL_CALL_SweepTest");
    RegisterInternalCall<&SweepTestAll>("MivraEngine.Rigidbody::INTERNAL_CALL_SweepTestAll");
    RegisterInternalCall<&Sleep>("MivraEngine.Rigidbody::INTERNAL_CALL_Sleep");
    RegisterInternalCall<&WakeUp>("MivraEngine.Rigidbody::INTERNAL_CALL_WakeUp");
    // Registered as a call and not a property, yet GetFlag fits, because both forms take only the
    // object and return a MonoBoolean.
    RegisterInternalCall<&GetFlag<Rigidbody, &Rigidbody::IsSleeping>>(
        "MivraEngine.Rigidbody::INTERNAL_CALL_IsSleeping");
    // Each pair names the same member twice, once for reading and once for writing. Mixing them up
    // would still compile, since the four members share a type, and a script would then read back
    // a different vector from the one it set.
    RegisterInternalCall<&GetForceVector<&ConstantForce::m_Force>>(
        "MivraEngine.ConstantForce::INTERNAL_get_force");
    RegisterInternalCall<&SetForceVector<&ConstantForce::m_Force>>(
        "MivraEngine.ConstantForce::INTERNAL_set_force");
    RegisterInternalCall<&GetForceVector<&ConstantForce::m_RelativeForce>>(
        "MivraEngine.ConstantForce::INTERNAL_get_relativeForce");
    RegisterInternalCall<&SetForceVector<&ConstantForce::m_RelativeForce>>(
        "MivraEngine.ConstantForce::INTERNAL_set_relativeForce");
    RegisterInternalCall<&GetForceVector<&ConstantForce::m_Torque>>(
        "MivraEngine.ConstantForce::INTERNAL_get_torque");
    RegisterInternalCall<&SetForceVector<&ConstantForce::m_Torque>>(
        "MivraEngine.ConstantForce::INTERNAL_set_torque");
    RegisterInternalCall<&GetForceVector<&ConstantForce::m_RelativeTorque>>(
        "MivraEngine.ConstantForce::INTERNAL_get_relativeTorque");
    RegisterInternalCall<&SetForceVector<&ConstantForce::m_RelativeTorque>>(
        "MivraEngine.ConstantForce::INTERNAL_set_relativeTorque");
}
