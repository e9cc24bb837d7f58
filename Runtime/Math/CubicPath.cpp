/*
 * Evaluates a closed cubic curve, and the value carried along it, at a parameter. The position,
 * derivative and value queries turn away an empty path, then blend the two neighbouring points
 * that FindSegment picks. The frame is built on top of the position and derivative queries.
 */
#include "Runtime/Math/CubicPath.h"

#include "Runtime/Math/VectorHelpers.h"

#include <cmath>

// Needs at least one point, since it takes remainders by their number; the returned pointers reach
// into m_Points.
CubicPath::Segment CubicPath::FindSegment(float parameter) const
{
    const float whole = std::floor(parameter);
    const double count = double(m_Points.size());
    // Wrapped into the path, also for parameters before its start or far past it.
    double index = std::fmod(double(whole), count);
    // With 4 points, -0.25 has the floor -1, which becomes 3, and the fraction 0.75: three
    // quarters of the way from the last point to the first.
    if (index < 0.0)
        index += count;
    // An infinite or NaN parameter falls back to the start of point 0.
    const std::size_t from = std::isfinite(index) ? std::size_t(index) % m_Points.size() : 0;
    const float fraction = std::isfinite(parameter) ? parameter - whole : 0.0f;
    return {&m_Points[from], &m_Points[(from + 1) % m_Points.size()], fraction};
}

Vector3f CubicPath::GetPosition(float parameter) const
{
    if (m_Points.empty())
        return Vector3f::zero;
    const Segment s = FindSegment(parameter);
    const float x = s.fraction, y = 1.0f - x;
    return s.from->position * (y * y * y) + s.from->outTangent * (3.0f * y * y * x) +
           s.to->inTangent * (3.0f * y * x * x) + s.to->position * (x * x * x);
}

Vector3f CubicPath::GetDerivative(float parameter) const
{
    if (m_Points.empty())
        return Vector3f::zero;
    const Segment s = FindSegment(parameter);
    const float x = s.fraction, y = 1.0f - x;
    return (s.from->outTangent - s.from->position) * (3.0f * y * y) +
           (s.to->inTangent - s.from->outTangent) * (6.0f * y * x) +
           (s.to->position - s.to->inTangent) * (3.0f * x * x);
}

float CubicPath::GetValue(float parameter) const
{
    if (m_Points.empty())
        return 0.0f;
    const Segment s = FindSegment(parameter);
    return s.from->value + (s.to->value - s.from->value) * s.fraction;
}

Matrix4x4f CubicPath::GetFrame(float parameter) const
{
    Vector3f z = NormalizeRobust(GetDerivative(parameter));
    Vector3f x = OrthogonalVector(z);
    Vector3f y = Cross(z, x);
    Matrix4x4f frame = Matrix4x4f::identity;
    frame.SetPositionAndAxes(GetPosition(parameter), x, y, z);
    return frame;
}

void CubicPath::Transform(const Matrix4x4f& matrix)
{
    for (CubicPathPoint& point : m_Points)
    {
        // Tangents are stored as places, not offsets, so they take the translation too.
        point.inTangent = matrix.MultiplyPoint3(point.inTangent);
        point.position = matrix.MultiplyPoint3(point.position);
        point.outTangent = matrix.MultiplyPoint3(point.outTangent);
    }
}
