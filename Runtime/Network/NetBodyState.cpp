/*
 * Accepts a body state only when its vectors are finite and bounded and its rotation is near unit
 * length.
 */
#include "Runtime/Network/NetBodyState.h"

#include <cmath>

namespace
{
bool IsWithin(const Vector3f& v, float bound)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::fabs(v.x) <= bound &&
           std::fabs(v.y) <= bound && std::fabs(v.z) <= bound;
}
} // namespace

bool IsPlausibleBodyState(const NetBodyState& state)
{
    const Quaternionf& q = state.rotation;
    // This is the squared length, so the limits below admit lengths of about 0.71 to 1.41.
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Non-finite lengths fail the comparison too.
    return IsWithin(state.position, kMaximumBodyCoordinate) && IsWithin(state.velocity, kMaximumBodySpeed) &&
           IsWithin(state.angularVelocity, kMaximumBodyAngularSpeed) && length > 0.5f && length < 2.0f;
}
