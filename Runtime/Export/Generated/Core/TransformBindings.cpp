/*
 * Binds the script Transform to the native one. A call arrives with the managed object, Self turns
 * it into the native Transform, and the work is then a single member call or, for LookAt,
 * DetachChildren and GetChild, a short piece of logic here. Plain properties, vector mappings and
 * axis rotations share templates that take the member function as a template argument, so the
 * registrar at the end decides which script name reaches which native method. Nothing is kept
 * between calls.
 */
#include "Runtime/Export/Generated/Core/TransformBindings.h"

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Below this length a look direction is no direction.
constexpr float kLookAtEpsilon = 0.00001f;

// Raises for a null self before the dereference, so the callers need no test of their own.
Transform& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<Transform>(self);
}

// The INTERNAL_get_ and INTERNAL_set_ forms: the value through a pointer.
template <auto Getter, class Value> void GetValue(MonoObject* self, Value* value)
{
    *value = (Self(self).*Getter)();
}

// The setter is a template argument, so each instantiation is a plain function that can be
// registered without extra data. Whatever the setter returns is dropped.
template <auto Setter, class Value> void SetValue(MonoObject* self, const Value* value)
{
    (Self(self).*Setter)(*value);
}

MonoObject* GetParent(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Self(self).GetParent());
}

// A parent that cannot be had, or is no transform, means no parent; a move
// below itself is refused without a word.
void SetParent(MonoObject* self, MonoObject* parent)
{
    Transform* newParent = ScriptingObjectToNativeOrNull<Transform>(parent);
    // The result is dropped here, whereas DetachChildren relies on it to end its loop.
    Self(self).SetParent(newParent, true);
}

MonoObject* GetRoot(MonoObject* self)
{
    // GetRoot gives a reference, so there is a transform to wrap even when this one has no parent.
    return GetOrCreateManagedWrapper(&Self(self).GetRoot());
}

int GetChildCount(MonoObject* self)
{
    return Self(self).GetChildCount();
}

MonoObject* GetChild(MonoObject* self, int index)
{
    Transform& transform = Self(self);
    // Valid indices run from 0 to the count less one: with three children, -1 and 3 both raise,
    // and without children no index passes. The native GetChild is reached only with an index in
    // range.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseMivraException("Transform child out of bounds");
    return GetOrCreateManagedWrapper(transform.GetChild(index));
}

void DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    // From the last child, which leaves the list without moving the rest.
    // A child that cannot be loaded is left in the list; stop at it.
    while (transform.GetChildCount() > 0)
    {
        // The count is read afresh on each pass. With three children the indices are 2, 1 and 0,
        // and the loop ends when the count reaches 0.
        Transform* child = transform.GetChild(transform.GetChildCount() - 1);
        // A child that stays in the list leaves the count unchanged, so going on would pick the
        // same child for ever.
        if (child == nullptr || !child->SetParent(nullptr, true))
            break;
    }
}

MonoObject* Find(MonoObject* self, MonoString* path)
{
    // The path is converted before self is looked up.
    const std::string text = ManagedStringToString(path);
    return GetOrCreateManagedWrapper(Self(self).FindChildByPath(text));
}

// The argument first: a null one raises as a null self does.
MonoBoolean IsChildOf(MonoObject* self, MonoObject* parent)
{
    const Transform* ancestor = ScriptingObjectToNative<Transform>(parent);
    return Self(self).IsChildOf(ancestor);
}

// Straight up or down, the look rotation has no up vector; the turn from the
// z axis stands in.
void LookAt(MonoObject* self, const Vector3f* target, const Vector3f* up)
{
    Transform& transform = Self(self);
    // Not yet of unit length: only the fallback below needs that, and it divides by the length
    // itself.
    const Vector3f forward = *target - transform.GetWorldPosition();
    Quaternionf rotation = Quaternionf::identity;
    // The usual case: forward and up together fix the rotation. A false result leads to the
    // fallback, as with a target straight above and an up vector along y.
    if (QuaternionFromLookRotation(forward, *up, rotation))
    {
        transform.SetWorldRotation(rotation);
        return;
    }
    const float length = Magnitude(forward);
    // Written as a negated comparison so that a NaN length returns here too. A target at the
    // transform's own position gives length 0 and leaves the rotation as it was.
    if (!(length > kLookAtEpsilon))
        return;
    Matrix3x3f matrix;
    // The length test above keeps this division away from zero. A forward of (0, 5, 0) becomes (0,
    // 1, 0), and the matrix turns the z axis onto it; the caller's up vector plays no part.
    matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    Matrix3x3ToQuaternion(matrix, rotation);
    transform.SetWorldRotation(rotation);
}

// Unlike the property getters, these calls return the vector by value instead of writing through a
// pointer.
template <auto Map> Vector3f MapVector(MonoObject* self, const Vector3f* vector)
{
    return (Self(self).*Map)(*vector);
}

// The angle is handed on unchanged, so it has to arrive in radians.
template <auto Rotate> void RotateAboutAxis(MonoObject* self, const Vector3f* axis, float radians)
{
    (Self(self).*Rotate)(*axis, radians);
}
} // namespace

void RegisterTransformBindings()
{
    // The value type is named beside the member function because it sets the type of the pointer
    // the script passes. The string must match the managed class and method, as the runtime finds
    // the call by that name.
    RegisterInternalCall<&GetValue<&Transform::GetWorldPosition, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_get_position");
    RegisterInternalCall<&SetValue<&Transform::SetWorldPosition, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_set_position");
    RegisterInternalCall<&GetValue<&Transform::GetLocalPosition, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_get_localPosition");
    RegisterInternalCall<&SetValue<&Transform::SetLocalPosition, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_set_localPosition");
    RegisterInternalCall<&GetValue<&Transform::GetLocalEulerAngles, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_get_localEulerAngles");
    RegisterInternalCall<&SetValue<&Transform::SetLocalEulerAngles, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_set_localEulerAngles");
    RegisterInternalCall<&GetValue<&Transform::GetWorldRotation, Quaternionf>>(
        "MivraEngine.Transform::INTERNAL_get_rotation");
    RegisterInternalCall<&SetValue<&Transform::SetWorldRotation, Quaternionf>>(
        "MivraEngine.Transform::INTERNAL_set_rotation");
    RegisterInternalCall<&GetValue<&Transform::GetLocalRotation, Quaternionf>>(
        "MivraEngine.Transform::INTERNAL_get_localRotation");
    RegisterInternalCall<&SetValue<&Transform::SetLocalRotation, Quaternionf>>(
        "MivraEngine.Transform::INTERNAL_set_localRotation");
    RegisterInternalCall<&GetValue<&Transform::GetLocalScale, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_get_localScale");
    RegisterInternalCall<&SetValue<&Transform::SetLocalScale, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_set_localScale");
    RegisterInternalCall<&GetParent>("MivraEngine.Transform::get_parent");
    RegisterInternalCall<&SetParent>("MivraEngine.Transform::set_parent");
    RegisterInternalCall<&GetValue<&Transform::GetWorldToLocalMatrix, Matrix4x4f>>(
        "MivraEngine.Transform::INTERNAL_get_worldToLocalMatrix");
    RegisterInternalCall<&GetValue<&Transform::GetLocalToWorldMatrix, Matrix4x4f>>(
        "MivraEngine.Transform::INTERNAL_get_localToWorldMatrix");
    RegisterInternalCall<&LookAt>("MivraEngine.Transform::INTERNAL_CALL_LookAt");
    // The native method has another name than the script one here; the three mappings below share
    // theirs.
    RegisterInternalCall<&MapVector<&Transform::RotateVectorToWorld>>(
        "MivraEngine.Transform::INTERNAL_CALL_TransformDirection");
    RegisterInternalCall<&MapVector<&Transform::InverseTransformDirection>>(
        "MivraEngine.Transform::INTERNAL_CALL_InverseTransformDirection");
    RegisterInternalCall<&MapVector<&Transform::TransformPoint>>(
        "MivraEngine.Transform::INTERNAL_CALL_TransformPoint");
    RegisterInternalCall<&MapVector<&Transform::InverseTransformPoint>>(
        "MivraEngine.Transform::INTERNAL_CALL_InverseTransformPoint");
    RegisterInternalCall<&GetRoot>("MivraEngine.Transform::get_root");
    RegisterInternalCall<&GetChildCount>("MivraEngine.Transform::get_childCount");
    RegisterInternalCall<&DetachChildren>("MivraEngine.Transform::DetachChildren");
    RegisterInternalCall<&Find>("MivraEngine.Transform::Find");
    // Only a getter is registered for this scale, while the local scale above has a setter too.
    RegisterInternalCall<&GetValue<&Transform::GetWorldScaleLossy, Vector3f>>(
        "MivraEngine.Transform::INTERNAL_get_lossyScale");
    RegisterInternalCall<&IsChildOf>("MivraEngine.Transform::IsChildOf");
    RegisterInternalCall<&RotateAboutAxis<&Transform::RotateAround>>(
        "MivraEngine.Transform::INTERNAL_CALL_RotateAround");
    RegisterInternalCall<&RotateAboutAxis<&Transform::RotateAroundLocal>>(
        "MivraEngine.Transform::INTERNAL_CALL_RotateAroundLocal");
    RegisterInternalCall<&GetChild>("MivraEngine.Transform::GetChild");
    // The same function as get_childCount, so the property and the method give the same count.
    RegisterInternalCall<&GetChildCount>("MivraEngine.Transform::GetChildCount");
}
