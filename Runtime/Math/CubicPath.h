#pragma once
// A closed path of cubic Bezier segments through control points, each with
// tangent points on either side and a value carried along the path.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

struct CubicPathPoint
{
    Vector3f inTangent;
    Vector3f position;
    Vector3f outTangent;
    float value = 0.0f;
};

class CubicPath
{
public:
    explicit CubicPath(std::vector<CubicPathPoint> points) : m_Points(std::move(points)) {}

    // The parameter's integer part picks the segment from point i to point
    // i + 1 (the last joins the first), its fraction runs through it. An
    // empty path yields zero everywhere.
    Vector3f GetPosition(float parameter) const;
    Vector3f GetDerivative(float parameter) const;
    // Linear between the segment's two points.
    float GetValue(float parameter) const;
    // The z axis is the unit derivative, the translation the position.
    Matrix4x4f GetFrame(float parameter) const;

    // Every position and tangent point, as points.
    void Transform(const Matrix4x4f& matrix);

    const std::vector<CubicPathPoint>& GetPoints() const { return m_Points; }

private:
    struct Segment
    {
        const CubicPathPoint* from;
        const CubicPathPoint* to;
        float fraction;
    };
    Segment FindSegment(float parameter) const;

    std::vector<CubicPathPoint> m_Points;
};
