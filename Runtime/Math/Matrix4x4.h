#pragma once

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>

struct Quaternionf;

// Sixteen floats stored column by column: row r, column c at index r + 4c.
// Points are column vectors: p maps to M*(p, 1), a direction d to M*(d, 0).
// Columns 0 to 2 hold the transformed axes, column 3 the translation. In A*B,
// B acts first.
class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }

    // Stored row by row: "e01" is row 0, column 1.
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[4][4] = {{"e00", "e01", "e02", "e03"},
                                                 {"e10", "e11", "e12", "e13"},
                                                 {"e20", "e21", "e22", "e23"},
                                                 {"e30", "e31", "e32", "e33"}};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[row][column]);
        }
    }

    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                   const Vector3f& z);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    // T * R * S.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The inverse of T * R.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // this = this * diag(scale, 1).
    Matrix4x4f& Scale(const Vector3f& scale);
    // this = this * T(translation).
    Matrix4x4f& Translate(const Vector3f& translation);

    // OpenGL conventions: the eye looks down -z, depth maps to -1 at near and +1 at far.
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);

    // Gaussian elimination with partial pivoting; only exact zero pivots fail,
    // so a nearly singular matrix gives huge elements. On failure the output
    // is all zero. Input and output may be the same matrix.
    static bool InvertGeneral(const Matrix4x4f& in, Matrix4x4f& out);
    // Fails, with an all-zero output, when the squared determinant of the
    // upper-left 3x3 is below 1e-25. Input and output may be the same matrix.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);

    Matrix4x4f& Transpose();
    Matrix4x4f& SetTransposed(const Matrix4x4f& source);

    // True when every element differs from the identity's by strictly less than tolerance.
    bool IsIdentity(float tolerance) const;

    Matrix4x4f operator*(const Matrix4x4f& b) const;
    Matrix4x4f& operator*=(const Matrix4x4f& b);

    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    // Batch forms over caller-owned arrays; in and out may be the same array.
    void TransformPoints(const Vector3f* in, Vector3f* out, std::size_t count) const;
    // The same, also growing the box from min to max by every point.
    void TransformPoints(const Vector3f* in, Vector3f* out, std::size_t count, Vector3f& min,
                         Vector3f& max) const;
    void TransformDirections(const Vector3f* in, Vector3f* out, std::size_t count) const;
    // out[i] = a[i] * b[i].
    static void MultiplyArrays(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, std::size_t count);

    static const Matrix4x4f identity;

private:
    static constexpr Matrix4x4f MakeIdentity();
};

constexpr Matrix4x4f Matrix4x4f::MakeIdentity()
{
    Matrix4x4f m{};
    m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = m.m_Data[15] = 1.0f;
    return m;
}

inline constexpr Matrix4x4f Matrix4x4f::identity = Matrix4x4f::MakeIdentity();

// out = a * b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out = a * b for affine a and b: the upper three rows, last row (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out[i] = m * a[i] * b[i].
void MultiplyMatrixArrays3(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                           std::size_t count);
