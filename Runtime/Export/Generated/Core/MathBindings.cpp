/*
 * Gives the script value types Vector3, Quaternion, Matrix4x4 and Bounds, and Mathf, their native
 * math. Most functions are thin adapters: they take script structs by pointer, dereference them
 * and pass them to the math library, returning the result by value or writing it through an output
 * pointer. A few do the arithmetic here, above all the axis and angle conversions, the quaternion
 * lerp and the identity test. The functions keep no state, so they may be called in any order once
 * RegisterMathBindings has bound them to their script names.
 */
#include "Runtime/Export/Generated/Core/MathBindings.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/ScriptMath.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps interpolation between its end points: 1.5 becomes 1 and -0.2 becomes 0. The clamped slerps
// and the lerp share it.
float Clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

// The pointers lead to the caller's own vectors, which are handed on by reference, so changes made
// by the helper land in the script's variables.
void OrthoNormalizeTwo(Vector3f* normal, Vector3f* tangent)
{
    OrthoNormalize2(*normal, *tangent);
}

void OrthoNormalizeThree(Vector3f* normal, Vector3f* tangent, Vector3f* binormal)
{
    OrthoNormalize3(*normal, *tangent, *binormal);
}

// Both limits are passed on as they come: the first bounds the turn in radians, the second the
// change in length.
Vector3f RotateVectorTowards(const Vector3f* current, const Vector3f* target, float maxRadians,
                             float maxMagnitude)
{
    return Vector3RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

// t is clamped here, so script cannot extrapolate beyond either vector.
Vector3f SlerpVector(const Vector3f* from, const Vector3f* to, float t)
{
    return Vector3Slerp(*from, *to, Clamp01(t));
}

Quaternionf FromTo(const Vector3f* from, const Vector3f* to)
{
    return QuaternionFromToRotation(*from, *to);
}

Quaternionf SlerpRotation(const Quaternionf* from, const Quaternionf* to, float t)
{
    return QuaternionSlerp(*from, *to, Clamp01(t));
}

// Differs from SlerpRotation only in leaving t alone, so values outside 0 to 1 reach the helper.
Quaternionf UnclampedSlerpRotation(const Quaternionf* from, const Quaternionf* to, float t)
{
    return QuaternionSlerp(*from, *to, t);
}

// Blends the four components in a straight line and normalizes the result, which is cheaper than a
// slerp but does not turn at an even speed.
Quaternionf LerpRotation(const Quaternionf* from, const Quaternionf* to, float t)
{
    t = Clamp01(t);
    // A quaternion and its negation are the same rotation, so the target is flipped when it lies
    // in the opposite half and the blend takes the shorter way. From (0,0,0,1) to (0,0,0,-1) the
    // dot product is -1 and the flipped target equals the start; unflipped, t = 0.5 would give a
    // zero quaternion to normalize.
    const Quaternionf target = Dot(*from, *to) < 0.0f ? -*to : *to;
    return Normalize(*from + (target - *from) * t);
}

// The conjugate equals the inverse only for a unit quaternion; there is no division by the squared
// length, so callers have to pass normalized rotations.
Quaternionf InverseRotation(const Quaternionf* rotation)
{
    return Conjugate(*rotation);
}

Quaternionf AxisAngleRotation(const Vector3f* axis, float radians)
{
    const float length = Magnitude(*axis);
    // Written as a negated test so that a NaN length also ends in the identity, along with a zero
    // or tiny axis that has no direction.
    if (!(length > 0.000001f))
        return Quaternionf(0, 0, 0, 1);
    // Dividing the sine by the length normalizes the axis in the same step. Axis (0,0,2) with a
    // half turn has length 2 and sine 1, so the vector part is (0,0,1) and w is about 0.
    const Vector3f v = *axis * (std::sin(radians * 0.5f) / length);
    return Quaternionf(v.x, v.y, v.z, std::cos(radians * 0.5f));
}

// Takes degrees, and the angle before the axis, the reverse of AxisAngleRotation. 180 degrees
// becomes 0.5 * kScriptTwoPI.
Quaternionf AngleAxisRotation(float degrees, const Vector3f* axis)
{
    return AxisAngleRotation(axis, degrees / 360.0f * kScriptTwoPI);
}

void AxisAngleOf(const Quaternionf* rotation, Vector3f* axis, float* angle)
{
    // Normalizing comes first because both acos and the axis divisor assume unit length. The clamp
    // then absorbs rounding that leaves w just beyond 1, where acos would give NaN.
    const Quaternionf q = NormalizeOrIdentity(*rotation);
    *angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    // Near angle 0 the divisor sqrt(1 - w * w) vanishes and any axis would do, so X is reported.
    // Otherwise (0,0,0.866,0.5) gives 120 degrees in radians and, divided by 0.866, the Z axis.
    if (std::fabs(*angle) < 0.000001f)
        *axis = Vector3f(1, 0, 0);
    else
        *axis = Vector3f(q.x, q.y, q.z) / std::sqrt(1.0f - q.w * q.w);
}

Quaternionf FromEuler(const Vector3f* euler)
{
    return QuaternionFromEuler(*euler);
}

// Angles leave in radians, as FromEuler takes them; neither function converts to or from degrees.
Vector3f EulerOf(const Quaternionf* rotation)
{
    return QuaternionToEulerRadWrapped(*rotation);
}

Quaternionf LookAlong(const Vector3f* forward, const Vector3f* up)
{
    return ScriptLookRotation(*forward, *up);
}

// Does not tell the caller whether the inversion succeeded; InvertMatrix is the form that returns
// that flag.
Matrix4x4f InverseMatrix(const Matrix4x4f* matrix)
{
    Matrix4x4f result;
    Matrix4x4f::InvertGeneral(*matrix, result);
    return result;
}

Matrix4x4f TransposeMatrix(const Matrix4x4f* matrix)
{
    Matrix4x4f result;
    result.SetTransposed(*matrix);
    return result;
}

MonoBoolean InvertMatrix(const Matrix4x4f* matrix, Matrix4x4f* result)
{
    return Matrix4x4f::InvertGeneral(*matrix, *result);
}

MonoBoolean IsIdentityMatrix(const Matrix4x4f* matrix)
{
    // Each of the 16 elements has to be within 0.00001 of the identity. The negated comparison
    // makes a NaN element count as different.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(matrix->m_Data[i] - Matrix4x4f::identity.m_Data[i]) < 0.00001f))
            return false;
    return true;
}

Matrix4x4f PerspectiveMatrix(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    return result;
}

Matrix4x4f OrthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return result;
}

// The rotation is used as given and not normalized here.
Matrix4x4f TRSMatrix(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    return result;
}

MonoBoolean BoundsContain(const AABB* bounds, const Vector3f* point)
{
    return bounds->Contains(*point);
}

float BoundsSqrDistance(const AABB* bounds, const Vector3f* point)
{
    return SqrDistancePointAABB(*point, *bounds);
}

// The hit distance goes out through the pointer, and the return value tells whether there was a
// hit.
MonoBoolean BoundsIntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return IntersectRayAABB(*ray, *bounds, *distance);
}

float Noise(float x, float y)
{
    return PerlinNoise2D(x, y);
}
} // namespace

// The names with the INTERNAL_CALL_ prefix belong to functions that take their structs by pointer;
// changing such a parameter to a value would break the match with the script side.
void RegisterMathBindings()
{
    RegisterInternalCall<&OrthoNormalizeTwo>("MivraEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2");
    RegisterInternalCall<&OrthoNormalizeThree>("MivraEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3");
    RegisterInternalCall<&RotateVectorTowards>("MivraEngine.Vector3::INTERNAL_CALL_RotateTowards");
    RegisterInternalCall<&SlerpVector>("MivraEngine.Vector3::INTERNAL_CALL_Slerp");
    RegisterInternalCall<&FromTo>("MivraEngine.Quaternion::INTERNAL_CALL_FromToRotation");
    RegisterInternalCall<&SlerpRotation>("MivraEngine.Quaternion::INTERNAL_CALL_Slerp");
    RegisterInternalCall<&UnclampedSlerpRotation>("MivraEngine.Quaternion::INTERNAL_CALL_UnclampedSlerp");
    RegisterInternalCall<&LerpRotation>("MivraEngine.Quaternion::INTERNAL_CALL_Lerp");
    RegisterInternalCall<&InverseRotation>("MivraEngine.Quaternion::INTERNAL_CALL_Inverse");
    RegisterInternalCall<&AxisAngleRotation>("MivraEngine.Quaternion::INTERNAL_CALL_AxisAngle");
    RegisterInternalCall<&AngleAxisRotation>("MivraEngine.Quaternion::INTERNAL_CALL_AngleAxis");
    RegisterInternalCall<&AxisAngleOf>("MivraEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad");
    RegisterInternalCall<&FromEuler>("MivraEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad");
    RegisterInternalCall<&EulerOf>("MivraEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad");
    RegisterInternalCall<&LookAlong>("MivraEngine.Quaternion::INTERNAL_CALL_LookRotation");
    RegisterInternalCall<&InverseMatrix>("MivraEngine.Matrix4x4::INTERNAL_CALL_Inverse");
    RegisterInternalCall<&TransposeMatrix>("MivraEngine.Matrix4x4::INTERNAL_CALL_Transpose");
    RegisterInternalCall<&InvertMatrix>("MivraEngine.Matrix4x4::INTERNAL_CALL_Invert");
    RegisterInternalCall<&IsIdentityMatrix>("MivraEngine.Matrix4x4::get_isIdentity");
    RegisterInternalCall<&PerspectiveMatrix>("MivraEngine.Matrix4x4::Perspective");
    RegisterInternalCall<&OrthoMatrix>("MivraEngine.Matrix4x4::Ortho");
    RegisterInternalCall<&TRSMatrix>("MivraEngine.Matrix4x4::INTERNAL_CALL_TRS");
    RegisterInternalCall<&BoundsContain>("MivraEngine.Bounds::INTERNAL_CALL_Internal_Contains");
    RegisterInternalCall<&BoundsSqrDistance>("MivraEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance");
    RegisterInternalCall<&BoundsIntersectRay>("MivraEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay");
    // Bound straight to the library function, since plain numbers need no adapter.
    RegisterInternalCall<&ClosestPowerOfTwo>("MivraEngine.Mathf::ClosestPowerOfTwo");
    RegisterInternalCall<&Noise>("MivraEngine.Mathf::PerlinNoise");
}
