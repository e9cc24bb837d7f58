/*
 * Builds, combines and inverts 3x3 matrices in place. Most operations return the matrix itself, so
 * that calls can be chained. The setters overwrite all nine elements, so they also work on an
 * uninitialised matrix. Inversion is handed to the general 4x4 routine.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    // Translation and the bottom row are dropped.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f::one);
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& e : m_Data)
        e = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    SetZero();
    // Index r + 3c puts the diagonal at 0, 4 and 8; the clearing above takes care of the other
    // six.
    m_Data[0] = scale.x;
    m_Data[4] = scale.y;
    m_Data[8] = scale.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = columns[c]->x;
        Get(1, c) = columns[c]->y;
        Get(2, c) = columns[c]->z;
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // The axes end up as rows. For perpendicular unit axes this is the inverse of what SetBasis
    // builds.
    SetBasis(x, y, z);
    return Transpose();
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;

    // Rodrigues' formula, which needs a unit axis. A quarter turn about z has c = 0, s = 1 and t =
    // 1, so column 0 becomes (0, 1, 0): x turns onto y.
    Get(0, 0) = x * x * t + c;
    Get(0, 1) = x * y * t - z * s;
    Get(0, 2) = x * z * t + y * s;
    Get(1, 0) = x * y * t + z * s;
    Get(1, 1) = y * y * t + c;
    Get(1, 2) = y * z * t - x * s;
    Get(2, 0) = x * z * t - y * s;
    Get(2, 1) = y * z * t + x * s;
    Get(2, 2) = z * z * t + c;
    return *this;
}

// Moeller and Hughes: three cases for unit vectors.
Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    // The cosine of the angle between them. Above this limit, about 0.08 degrees, the cross
    // product is too short to divide by its square further down.
    if (static_cast<double>(e) > 0.999999)
        return SetIdentity();

    if (static_cast<double>(e) < -0.999999)
    {
        // Nearly opposite: a half turn about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // A from vector along x leaves the first choice with almost no length; the second is then
        // close to unit length and just as perpendicular.
        if (static_cast<double>(Dot(left, left)) < 0.000001)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        const Vector3f up = Cross(left, from);
        // -f*f' + up*up' - left*left' maps f onto -f.
        const float fa[3] = {from.x, from.y, from.z};
        const float ua[3] = {up.x, up.y, up.z};
        const float la[3] = {left.x, left.y, left.z};
        // from, up and left are perpendicular unit vectors; up is kept and the other two are
        // negated, a half turn about up. The vector to is not read, so the result reaches it only
        // to within the limit above.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = -fa[r] * fa[c] + ua[r] * ua[c] - la[r] * la[c];
        return *this;
    }

    const Vector3f v = Cross(from, to);
    // For unit vectors this equals 1 / (1 + e), as the squared cross product is 1 - e * e.
    // Perpendicular vectors have e = 0 and h = 1.
    const float h = static_cast<float>((1.0 - e) / static_cast<double>(Dot(v, v)));
    Get(0, 0) = e + h * v.x * v.x;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(2, 2) = e + h * v.z * v.z;
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    // Built apart, because every element of a row is still needed for the whole row, and b may be
    // this matrix.
    Matrix3x3f result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = Get(r, 0) * b.Get(0, c) + Get(r, 1) * b.Get(1, c) + Get(r, 2) * b.Get(2, c);
    return *this = result;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& b)
{
    return *this *= Matrix3x3f(b);
}

Matrix3x3f& Matrix3x3f::ScaleAll(float k)
{
    for (float& e : m_Data)
        e *= k;
    return *this;
}

Matrix3x3f& Matrix3x3f::ScaleColumns(const Vector3f& scale)
{
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    // Starting past the diagonal swaps each pair once; a full loop would swap everything back.
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            const float tmp = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = tmp;
        }
    return *this;
}

bool Matrix3x3f::Invert()
{
    // Widened with an identity border, the matrix has its own inverse in the upper-left block.
    Matrix4x4f m(*this);
    const bool invertible = Matrix4x4f::InvertGeneral(m, m);
    *this = m;
    return invertible;
}

void Matrix3x3f::InvertTranspose()
{
    // Keeps normals perpendicular to surfaces under uneven scale. A singular matrix ends up all
    // zero, with no report.
    Invert();
    Transpose();
}

bool Matrix3x3f::IsIdentity(float tolerance) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(Get(r, c) - (r == c ? 1.0f : 0.0f)) < tolerance))
                return false;
    return true;
}
