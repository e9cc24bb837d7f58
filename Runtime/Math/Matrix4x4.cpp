/*
 * Builds, multiplies and inverts 4x4 matrices stored column by column, and moves arrays of points
 * and directions through them. Products and point moves work on whole columns in four-lane
 * vectors. Vectors are columns on the right, so in a product the right-hand matrix acts first.
 * General inversion runs in float and falls back to double, while affine inversion is a shorter
 * path with its own limit. The box-growing point transform must give the same box as visiting the
 * points in order.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <utility>
#include <xmmintrin.h>

namespace
{
// Four float lanes; the compiler maps them onto SIMD registers.
typedef float Lanes __attribute__((vector_size(16)));

inline Lanes LoadColumn(const Matrix4x4f& m, int column)
{
    // Copying the bytes asks for no 16-byte alignment of the matrix, which a cast to a vector
    // pointer would.
    Lanes v;
    std::memcpy(&v, m.m_Data + column * 4, sizeof(v));
    return v;
}

inline void StoreColumn(Matrix4x4f& m, int column, Lanes v)
{
    std::memcpy(m.m_Data + column * 4, &v, sizeof(v));
}
} // namespace

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    // Supplies the zero translation and the bottom row 0 0 0 1 that a 3x3 matrix lacks.
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    return *this = identity;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetIdentity();
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // Going through the 3x3 assignment also resets the translation and the bottom row.
    return *this = Matrix3x3f().SetBasis(x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return *this = Matrix3x3f().SetBasisTransposed(x, y, z);
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                           const Vector3f& z)
{
    // Has to come before the position, since it clears the last column.
    SetBasis(x, y, z);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(rotation, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

// The product translation * rotation * scale: a point is scaled first, then turned, then moved.
// Scale is therefore a factor on whole columns, and a scale of (2, 1, 1) doubles column 0 only.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Whole columns stored once: mesh fills build one per instance and
    // read it back by columns at once.
    Matrix3x3f turn;
    QuaternionToMatrix3x3(rotation, turn);
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int c = 0; c < 3; ++c)
        StoreColumn(*this, c,
                    Lanes{turn.Get(0, c) * s[c], turn.Get(1, c) * s[c], turn.Get(2, c) * s[c], 0.0f});
    StoreColumn(*this, 3, Lanes{position.x, position.y, position.z, 1.0f});
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // The inverse of translation * rotation is the inverse rotation times the opposite
    // translation. The conjugate is that inverse only for a unit quaternion.
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    // Translate multiplies from the right, so the opposite move acts before the turn, as the
    // inverse needs.
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    const float s[3] = {scale.x, scale.y, scale.z};
    // Multiplies by the scale from the right. The translation column stays as it is, and row 3 is
    // included so that projections scale correctly too.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Multiplies by a translation from the right: t is carried through this matrix's axes before
    // it is added, and only column 3 changes.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar)
{
    // The angle spans the whole view from bottom to top, so half of it lies on either side of the
    // axis. 90 degrees give a cotangent of 1.
    const float halfAngle = fovyDegrees / 2.0f * kPI / 180.0f;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow the call above, which clears the matrix and sets equal factors for x and y. A
    // cotangent of 1 and an aspect of 2 give 0.5 for x.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    const float depth = zNear - zFar;
    for (float& e : m_Data)
        e = 0.0f;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    // The view looks down negative z, and depth ends up from -1 at the near plane to 1 at the far
    // one. With planes at 1 and 3 these two elements are -2 and -3: z = -1 gives -1 over w = 1,
    // and z = -3 gives 3 over w = 3.
    Get(2, 2) = (zFar + zNear) / depth;
    Get(2, 3) = 2.0f * zFar * zNear / depth;
    // Makes w equal to -z, the distance ahead of the eye by which the result is later divided.
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetIdentity();
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    // Scale and offset together map left to -1 and right to 1: with 0 and 4 the scale is 0.5 and
    // the offset -1. Depth runs from -1 at z = -zNear to 1 at z = -zFar.
    Get(0, 0) = 2.0f / width;
    Get(1, 1) = 2.0f / height;
    Get(2, 2) = -2.0f / depth;
    Get(0, 3) = -(right + left) / width;
    Get(1, 3) = -(top + bottom) / height;
    Get(2, 3) = -(zFar + zNear) / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    for (float& e : m_Data)
        e = 0.0f;
    // The four bounds are measured on the near plane, hence the factor zNear.
    Get(0, 0) = 2.0f * zNear / width;
    Get(1, 1) = 2.0f * zNear / height;
    // Shifts an off-centre view. The terms sit in the z column so that the division by w turns
    // them into a constant offset; they vanish when the bounds are symmetric.
    Get(0, 2) = (right + left) / width;
    Get(1, 2) = (top + bottom) / height;
    Get(2, 2) = -(zFar + zNear) / depth;
    Get(2, 3) = -2.0f * zFar * zNear / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

namespace
{
// Zeroes the output and returns false, so that a caller can fail in one expression.
bool FailInverse(Matrix4x4f& out)
{
    for (float& e : out.m_Data)
        e = 0.0f;
    return false;
}

enum class Inversion
{
    kDone,
    kSingular,
    // Returned by the float run only, and before it writes any output.
    kNeedsDouble,
};

// The adjugate over the determinant, from the 2x2 minors of the upper and
// the lower two rows: no chain of dependent divisions, one reciprocal.
template <class Real> Inversion InvertByCofactors(const Matrix4x4f& in, Matrix4x4f& out)
{
    // A full copy, so that in and out may be the same matrix.
    Real a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = in.Get(r, c);

    // s0 to s5 are the minors of rows 0 and 1, c0 to c5 those of rows 2 and 3, numbered over the
    // column pairs 01, 02, 03, 12, 13, 23.
    const Real s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const Real s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const Real s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const Real s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const Real s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const Real s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const Real c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const Real c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const Real c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const Real c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const Real c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const Real c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // Each upper minor meets the lower minor of the other two columns, so the numbers in a product
    // add up to 5. For the diagonal 2, 3, 4, 5 only s0 * c5 = 6 * 20 = 120 is left.
    const Real det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // NaN goes ahead. Float products can leave the normal range (down to
    // zero), so such a determinant is computed again in double, where
    // products of four floats cannot.
    if constexpr (std::is_same_v<Real, float>)
    {
        // Zero, subnormal and infinite values are all not normal. A uniform scale of 1e-13 has a
        // determinant of 1e-39, below float's normal range, yet it can be inverted.
        if (!std::isnormal(det) && !std::isnan(det))
            return Inversion::kNeedsDouble;
    }
    else if (det == 0)
        return Inversion::kSingular;

    // Laid out already transposed, as the inverse needs: row r, column c is the signed cofactor of
    // element (c, r).
    const Real adjugate[4][4] = {
        {a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3, -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3,
         a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3, -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3},
        {-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1, a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1,
         -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1, a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1},
        {a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0, -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0,
         a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0, -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0},
        {-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0, a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0,
         -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0, a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0}};
    const Real inverseDet = 1 / det;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = static_cast<float>(adjugate[r][c] * inverseDet);
    return Inversion::kDone;
}
} // namespace

bool Matrix4x4f::InvertGeneral(const Matrix4x4f& in, Matrix4x4f& out)
{
    Inversion result = InvertByCofactors<float>(in, out);
    // The float run has left out untouched in this case, so in is still intact even when both are
    // the same matrix.
    if (result == Inversion::kNeedsDouble)
        result = InvertByCofactors<double>(in, out);
    // The right side runs only for a singular matrix; it clears out and makes the result false.
    return result == Inversion::kDone || FailInverse(out);
}

// Takes the bottom row to be 0 0 0 1 without reading it, so a projection must go through
// InvertGeneral.
bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Copied because out, which may be the same matrix, is written while elements are still being
    // read.
    const Matrix4x4f m = in;
    auto a = [&m](int r, int c) { return m.Get(r, c); };

    // Summing the positive and negative triple products apart keeps some precision.
    float positive = 0.0f;
    float negative = 0.0f;
    // The six products of the 3x3 determinant, with their signs already applied.
    const float terms[6] = {a(0, 0) * a(1, 1) * a(2, 2),  a(1, 0) * a(2, 1) * a(0, 2),
                            a(2, 0) * a(0, 1) * a(1, 2),  -a(2, 0) * a(1, 1) * a(0, 2),
                            -a(1, 0) * a(0, 1) * a(2, 2), -a(0, 0) * a(2, 1) * a(1, 2)};
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const float det = positive + negative;
    // The square stands in for an absolute value: the limit on the determinant is about 3.2e-13. A
    // uniform scale of 1e-5 has 1e-15 and fails here, though InvertGeneral accepts it.
    if (static_cast<double>(det) * static_cast<double>(det) < 1e-25)
        return FailInverse(out);

    const float invDet = 1.0f / det;
    out.Get(0, 0) = (a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2)) * invDet;
    out.Get(1, 0) = -(a(1, 0) * a(2, 2) - a(2, 0) * a(1, 2)) * invDet;
    out.Get(2, 0) = (a(1, 0) * a(2, 1) - a(2, 0) * a(1, 1)) * invDet;
    out.Get(0, 1) = -(a(0, 1) * a(2, 2) - a(2, 1) * a(0, 2)) * invDet;
    out.Get(1, 1) = (a(0, 0) * a(2, 2) - a(2, 0) * a(0, 2)) * invDet;
    out.Get(2, 1) = -(a(0, 0) * a(2, 1) - a(2, 0) * a(0, 1)) * invDet;
    out.Get(0, 2) = (a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2)) * invDet;
    out.Get(1, 2) = -(a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2)) * invDet;
    out.Get(2, 2) = (a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)) * invDet;

    const Vector3f t = m.GetPosition();
    // The inverse moves by the old translation, turned by the inverse 3x3 and negated. It reads
    // the nine elements just written, so it has to come after them.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * t.x + out.Get(r, 1) * t.y + out.Get(r, 2) * t.z);
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTransposed(const Matrix4x4f& source)
{
    *this = source;
    return Transpose();
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - identity.m_Data[i]) < tolerance))
            return false;
    return true;
}

Matrix4x4f Matrix4x4f::operator*(const Matrix4x4f& b) const
{
    Matrix4x4f result;
    MultiplyMatrices4x4(*this, b, result);
    return result;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    // The output may be an operand, because the product is complete before its first column is
    // stored.
    MultiplyMatrices4x4(*this, b, *this);
    return *this;
}

namespace
{
// Moves points by one matrix, handing each result's lanes to a visitor.
class PointMover
{
public:
    // Loading the columns once keeps them at hand for a whole run of points.
    explicit PointMover(const Matrix4x4f& m)
        : c0(LoadColumn(m, 0)), c1(LoadColumn(m, 1)), c2(LoadColumn(m, 2)), c3(LoadColumn(m, 3))
    {
    }

    // Four points read as three whole 16-byte loads before they are written
    // as three whole 16-byte stores; inline in every loop, so that the
    // visitor's state stays in registers.
    template <class Visit>
    [[gnu::always_inline]] void MoveFour(const Vector3f* in, Vector3f* out, const Visit& visit) const
    {
        // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
        const float* from = &in->x;
        // Relies on Vector3f being three floats back to back, so that four points fill exactly 48
        // bytes. Everything is loaded before the first store, which lets in and out be the same
        // array.
        const __m128i a = _mm_castps_si128(_mm_loadu_ps(from)), b = _mm_castps_si128(_mm_loadu_ps(from + 4)),
                      c = _mm_castps_si128(_mm_loadu_ps(from + 8));
        const __m128 r0 = Move(Spread<0>(a), Spread<1>(a), Spread<2>(a), visit);
        // Point 1 straddles two loads: its x is the last lane of a, its y and z the first two of
        // b.
        const __m128 r1 = Move(Spread<3>(a), Spread<0>(b), Spread<1>(b), visit);
        const __m128 r2 = Move(Spread<2>(b), Spread<3>(b), Spread<0>(c), visit);
        const __m128 r3 = Move(Spread<1>(c), Spread<2>(c), Spread<3>(c), visit);
        // Holds z0 z0 x1 x1. A shuffle takes two lanes from each source, so the first store, which
        // needs lanes of r0 on both sides of its middle, takes this extra step; z2x3 does the same
        // for the last store.
        const __m128 z0x1 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 0, 2, 2));
        const __m128 z2x3 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(0, 0, 2, 2));
        float* to = &out->x;
        // The stores are x0 y0 z0 x1, then y1 z1 x2 y2, then z2 x3 y3 z3; the fourth lane of each
        // result is dropped.
        _mm_storeu_ps(to, _mm_shuffle_ps(r0, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(to + 4, _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(1, 0, 2, 1)));
        _mm_storeu_ps(to + 8, _mm_shuffle_ps(z2x3, r3, _MM_SHUFFLE(2, 1, 2, 0)));
    }

    // Whole fours from first, then the rest one by one.
    template <class Visit>
    void MoveRun(const Vector3f* in, Vector3f* out, std::size_t first, std::size_t end,
                 const Visit& visit) const
    {
        std::size_t i = first;
        // A run from 0 to 10 moves fours at 0 and 4, then points 8 and 9 singly. Nothing past end
        // is read or written.
        for (; i + 4 <= end; i += 4)
            MoveFour(in + i, out + i, visit);
        for (; i < end; ++i)
        {
            // Read in full before out[i] is written, so moving in place works here too.
            const Vector3f p = in[i];
            const __m128 r =
                Move(Lanes(_mm_set1_ps(p.x)), Lanes(_mm_set1_ps(p.y)), Lanes(_mm_set1_ps(p.z)), visit);
            out[i] = Vector3f(r[0], r[1], r[2]);
        }
    }

private:
    // One lane of four in all four, moved within the integer unit.
    template <int kLane> static Lanes Spread(__m128i v)
    {
        return Lanes(_mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(kLane, kLane, kLane, kLane))));
    }

    // A point given as its coordinates each in every lane.
    template <class Visit> __m128 Move(Lanes x, Lanes y, Lanes z, const Visit& visit) const
    {
        // A point counts as having w = 1, so the translation column is added whole. The result's
        // own w is not divided out, so a projection needs that done elsewhere.
        const Lanes r = c0 * x + c1 * y + c2 * z + c3;
        // The visitor sees all four lanes, w included.
        visit(r);
        return __m128(r);
    }

    Lanes c0, c1, c2, c3;
};

// A box grown point by point: the first of equal extremes stays, so -0 and +0
// keep their order, and NaN points never enter.
struct LaneBox
{
    Lanes low, high;

    void Grow(Lanes r)
    {
        // A comparison with NaN is false and keeps the old bound, lane by lane. The operand order
        // matters: on a tie the bound already held stays.
        low = r < low ? r : low;
        high = r > high ? r : high;
    }

    // later grew from the same start over points that all come after this box's.
    void Merge(const LaneBox& later)
    {
        // Strict comparisons again, so that on a tie the earlier box wins, just as if its points
        // had been visited first.
        low = later.low < low ? later.low : low;
        high = later.high > high ? later.high : high;
    }
};
} // namespace

void Matrix4x4f::TransformPoints(const Vector3f* in, Vector3f* out, std::size_t count) const
{
    PointMover(*this).MoveRun(in, out, 0, count, [](Lanes) {});
}

// min and max are read as well as written: the box they hold on entry is grown, not replaced, and
// no points leave it unchanged.
void Matrix4x4f::TransformPoints(const Vector3f* in, Vector3f* out, std::size_t count, Vector3f& min,
                                 Vector3f& max) const
{
    // Two boxes grow side by side over the two halves of the points, so each
    // waits on its own compares only; the earlier half wins ties when they merge.
    const PointMover mover(*this);
    LaneBox front = {{min.x, min.y, min.z, 0.0f}, {max.x, max.y, max.z, 0.0f}};
    // Starting from the same box keeps the merge exact, since a half that grows nothing adds
    // nothing.
    LaneBox back = front;
    // A multiple of four, so that both halves consist of whole fours. For 21 points it is 8: the
    // front takes 0 to 7, the back 8 to 15, and points 16 to 20 are left for the run below.
    const std::size_t half = count / 8 * 4;
    const auto growFront = [&](Lanes r) { front.Grow(r); };
    const auto growBack = [&](Lanes r) { back.Grow(r); };
    for (std::size_t i = 0; i < half; i += 4)
    {
        mover.MoveFour(in + i, out + i, growFront);
        mover.MoveFour(in + half + i, out + half + i, growBack);
    }
    // The leftover points come last in the array, so they belong to the back box; in the front one
    // they would win ties against earlier points.
    mover.MoveRun(in, out, 2 * half, count, growBack);
    front.Merge(back);
    // Lane 3 has grown along with the others from the results' w, and is discarded.
    min = Vector3f(front.low[0], front.low[1], front.low[2]);
    max = Vector3f(front.high[0], front.high[1], front.high[2]);
}

void Matrix4x4f::TransformDirections(const Vector3f* in, Vector3f* out, std::size_t count) const
{
    const Lanes c0 = LoadColumn(*this, 0), c1 = LoadColumn(*this, 1), c2 = LoadColumn(*this, 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        const Vector3f d = in[i];
        // The translation column is left out, because a direction has no place. Scale stays in the
        // result, so a unit vector may not come out at unit length.
        const Lanes r = c0 * d.x + c1 * d.y + c2 * d.z;
        out[i] = Vector3f(r[0], r[1], r[2]);
    }
}

void Matrix4x4f::MultiplyArrays(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        MultiplyMatrices4x4(a[i], b[i], out[i]);
}

// Each output column is the sum of a's columns weighted by the matching column of b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    const Lanes a0 = LoadColumn(a, 0), a1 = LoadColumn(a, 1), a2 = LoadColumn(a, 2), a3 = LoadColumn(a, 3);
    // All four columns are held back until the end: storing them one at a time would overwrite
    // columns of b still to be read when out is b.
    Lanes result[4];
    for (int c = 0; c < 4; ++c)
    {
        const float* bc = b.m_Data + c * 4;
        result[c] = a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3];
    }
    for (int c = 0; c < 4; ++c)
        StoreColumn(out, c, result[c]);
}

// For two affine matrices: the bottom rows are not read but taken as 0 0 0 1, and the result's is
// written as such.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) +
                               a.Get(r, 2) * b.Get(2, c) + (c == 3 ? a.Get(r, 3) : 0.0f);
        result.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    // Copied at the end, so that out may be either operand.
    out = result;
}

void MultiplyMatrixArrays3(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                           std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // Holds m * a[i], so that out[i] may be a[i] or b[i]. m is read again on each pass and
        // therefore must not lie within out.
        Matrix4x4f ma;
        MultiplyMatrices4x4(m, a[i], ma);
        MultiplyMatrices4x4(ma, b[i], out[i]);
    }
}
