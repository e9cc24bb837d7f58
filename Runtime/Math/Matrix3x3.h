#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// Nine floats stored column by column: row r, column c at index r + 3c.
// Column c is the image of axis c.
class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetScale(const Vector3f& scale);
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Counter-clockwise when looking from the tip of the unit axis towards the origin.
    Matrix3x3f& SetAxisAngle(const Vector3f& unitAxis, float radians);
    // Turns the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    float GetDeterminant() const;

    Matrix3x3f& operator*=(const Matrix3x3f& b);
    // Multiplies by the upper-left 3x3 of b.
    Matrix3x3f& operator*=(const Matrix4x4f& b);
    Matrix3x3f& ScaleAll(float k);
    // this = this * diag(scale).
    Matrix3x3f& ScaleColumns(const Vector3f& scale);
    Matrix3x3f& Transpose();
    // When singular the matrix becomes all zero and the result is false.
    bool Invert();
    // The matrix for normals.
    void InvertTranspose();

    // True when every element differs from the identity's by strictly less than tolerance.
    bool IsIdentity(float tolerance) const;

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};
