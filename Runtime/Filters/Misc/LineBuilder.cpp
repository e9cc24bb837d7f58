#include "Runtime/Filters/Misc/LineBuilder.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace
{
// Four points at a time: the same operations in the same order as one point
// at a time, so the results are bit for bit those of the scalar steps.
struct Lanes
{
    __m128 x, y, z;
};

// The matrix's first three rows, each element in all four lanes.
class MatrixLanes
{
public:
    explicit MatrixLanes(const Matrix4x4f& m)
    {
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 4; ++column)
                m_Elements[row][column] = _mm_set1_ps(m.Get(row, column));
        }
    }

    // Points first to first + 3, regrouped by axis.
    static Lanes Gather(const Vector3f* first)
    {
        // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
        const float* data = &first->x;
        const __m128 a = _mm_loadu_ps(data), b = _mm_loadu_ps(data + 4), c = _mm_loadu_ps(data + 8);
        const __m128 x =
            _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y =
            _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                           _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z =
            _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                           _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        return Lanes{x, y, z};
    }

    Lanes Apply(const Lanes& p) const { return Lanes{Row(0, p), Row(1, p), Row(2, p)}; }

private:
    // ((m0 * x + m1 * y) + m2 * z) + m3, as MultiplyPoint3 adds them.
    __m128 Row(int row, const Lanes& p) const
    {
        const __m128* e = m_Elements[row];
        const __m128 sum = _mm_add_ps(_mm_mul_ps(e[0], p.x), _mm_mul_ps(e[1], p.y));
        return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(e[2], p.z)), e[3]);
    }

    __m128 m_Elements[3][4];
};

class EndColorLanes
{
public:
    explicit EndColorLanes(const LineParameters& parameters)
    {
        const ColorRGBAf start = parameters.m_StartColor.ToColorRGBAf();
        const ColorRGBAf end = parameters.m_EndColor.ToColorRGBAf();
        const float starts[4] = {start.r, start.g, start.b, start.a};
        const float ends[4] = {end.r, end.g, end.b, end.a};
        for (int c = 0; c < 4; ++c)
        {
            m_Start[c] = _mm_set1_ps(starts[c]);
            m_End[c] = _mm_set1_ps(ends[c]);
        }
    }
    void operator()(__m128 t, ColorRGBA32 out[4]) const
    {
        const __m128 s = _mm_sub_ps(_mm_set1_ps(1.0f), t);
        __m128i word = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c)
        {
            const __m128 v = _mm_add_ps(_mm_mul_ps(m_End[c], t), _mm_mul_ps(m_Start[c], s));
            // v > 0 ? min(v, 1) : 0, which also sends NaN to 0.
            const __m128 clamped =
                _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), _mm_min_ps(v, _mm_set1_ps(1.0f)));
            const __m128 scaled = _mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
            // Bytes r, g, b, a in memory order.
            word = _mm_or_si128(word, _mm_slli_epi32(_mm_cvttps_epi32(scaled), 8 * c));
        }
        static_assert(sizeof(ColorRGBA32) == 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), word);
    }

private:
    __m128 m_Start[4];
    __m128 m_End[4];
};

// EvaluateGradient lane by lane, in integers as it is.
class GradientLanes
{
public:
    explicit GradientLanes(const Gradient& gradient)
    {
        static_assert(sizeof(ColorRGBA32) == sizeof(std::uint32_t));
        std::memcpy(m_Keys, gradient.m_Color, sizeof(m_Keys));
    }
    void operator()(__m128 t, ColorRGBA32 out[4]) const
    {
        const __m128 scaled = _mm_mul_ps(t, _mm_set1_ps(262143.0f));
        // Not positive (NaN included) counts as 0.
        const __m128i x =
            _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(scaled, _mm_setzero_ps())), _mm_cvttps_epi32(scaled));
        const __m128i fraction = _mm_and_si128(_mm_srli_epi32(x, 8), _mm_set1_epi32(255));
        alignas(16) std::int32_t keys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), _mm_srli_epi32(x, 16));
        alignas(16) std::uint32_t from[4], to[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const int key = keys[lane] < 3 ? keys[lane] : 3;
            from[lane] = m_Keys[key];
            to[lane] = m_Keys[key + 1];
        }
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(to));
        const __m128i byte = _mm_set1_epi32(255);
        __m128i word = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c)
        {
            const __m128i start = _mm_and_si128(_mm_srli_epi32(a, 8 * c), byte);
            const __m128i end = _mm_and_si128(_mm_srli_epi32(b, 8 * c), byte);
            // (end - start) * fraction in 32 bits: both fit the low halves,
            // and the fraction's high half is 0.
            const __m128i step = _mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi32(end, start), fraction), 8);
            word = _mm_or_si128(word, _mm_slli_epi32(_mm_add_epi32(start, step), 8 * c));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), word);
    }

private:
    std::uint32_t m_Keys[Gradient::kKeyCount];
};

// Lanes 1 to 3 of the block, then lane 0 of the next.
__m128 ShiftIn(__m128 block, __m128 next)
{
    const __m128 joint = _mm_shuffle_ps(block, next, _MM_SHUFFLE(0, 0, 3, 3));
    return _mm_shuffle_ps(block, joint, _MM_SHUFFLE(2, 0, 2, 1));
}

float Lane3(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

// The two vertices of each of four points: per point the 48 bytes
// x0 y0 z c | t 1 x1 y1 | z c t 0, transposed out of the lanes.
void WriteFour(LineVertex* out, const Lanes& p, __m128 sx, __m128 sy, __m128 t, __m128 color)
{
    __m128 a0 = _mm_sub_ps(p.x, sx), a1 = _mm_sub_ps(p.y, sy), a2 = p.z, a3 = color;
    __m128 b0 = t, b1 = _mm_set1_ps(1.0f), b2 = _mm_add_ps(p.x, sx), b3 = _mm_add_ps(p.y, sy);
    __m128 c0 = p.z, c1 = color, c2 = t, c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    float* target = &out->position.x;
    const __m128 rows[12] = {a0, b0, c0, a1, b1, c1, a2, b2, c2, a3, b3, c3};
    for (int i = 0; i < 12; ++i)
        _mm_storeu_ps(target + 4 * i, rows[i]);
}

template <class ColorLanes>
void BuildStrip(const LineParameters& parameters, const Vector3f* points, int count, const ColorLanes& colors)
{
    const Matrix4x4f& m = parameters.cameraTransform;
    LineVertex* out = static_cast<LineVertex*>(parameters.outVertices);
    MinMaxBox bounds = *parameters.outAABB;
    const MatrixLanes matrix(m);
    const float last = static_cast<float>(count - 1);
    const __m128 lastLanes = _mm_set1_ps(last);
    const __m128 startWidth = _mm_set1_ps(parameters.startWidth);
    const __m128 endWidth = _mm_set1_ps(parameters.endWidth);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    // The direction of the last segment seen, for the last point.
    float lastDx = 0.0f, lastDy = 0.0f, lastDz = 0.0f;
    Lanes lastDirection{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    // The blocks' bounds, lane by lane.
    Lanes minimum{_mm_set1_ps(bounds.m_Min.x), _mm_set1_ps(bounds.m_Min.y), _mm_set1_ps(bounds.m_Min.z)};
    Lanes maximum{_mm_set1_ps(bounds.m_Max.x), _mm_set1_ps(bounds.m_Max.y), _mm_set1_ps(bounds.m_Max.z)};
    int i = 0;
    Lanes raw{}, p{};
    if (count > 4)
    {
        raw = MatrixLanes::Gather(points);
        p = matrix.Apply(raw);
    }
    // Blocks in chunks: first the side vectors of every block of the chunk,
    // whose square roots and divisions do not wait on each other, then the
    // widths, colours and vertices. Every point of a block has a next point.
    constexpr int kChunkBlocks = 16;
    struct BlockSides
    {
        Lanes p;
        __m128 sx, sy;
    };
    BlockSides sides[kChunkBlocks];
    while (i + 4 < count)
    {
        int blocks = 0;
        for (; blocks < kChunkBlocks && i + 4 * blocks + 4 < count; ++blocks)
        {
            const int first = i + 4 * blocks;
            // The next points are this block's last three and the next
            // block's first, transformed once; the last block transforms
            // them anew.
            Lanes nextRaw{}, nextP{}, n;
            if (first + 8 <= count)
            {
                nextRaw = MatrixLanes::Gather(points + first + 4);
                nextP = matrix.Apply(nextRaw);
                n = Lanes{ShiftIn(p.x, nextP.x), ShiftIn(p.y, nextP.y), ShiftIn(p.z, nextP.z)};
            }
            else
                n = matrix.Apply(MatrixLanes::Gather(points + first + 1));
            minimum = Lanes{_mm_min_ps(raw.x, minimum.x), _mm_min_ps(raw.y, minimum.y),
                            _mm_min_ps(raw.z, minimum.z)};
            maximum = Lanes{_mm_max_ps(raw.x, maximum.x), _mm_max_ps(raw.y, maximum.y),
                            _mm_max_ps(raw.z, maximum.z)};
            const __m128 dx = _mm_sub_ps(p.x, n.x), dy = _mm_sub_ps(p.y, n.y), dz = _mm_sub_ps(p.z, n.z);
            const __m128 sx = _mm_sub_ps(_mm_mul_ps(p.y, dz), _mm_mul_ps(dy, p.z));
            const __m128 sy = _mm_sub_ps(_mm_mul_ps(dx, p.z), _mm_mul_ps(p.x, dz));
            const __m128 length = _mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sy, sy));
            // Not zero, NaN included: scaled to unit length.
            const __m128 scale = _mm_cmpneq_ps(length, _mm_setzero_ps());
            const __m128 inverse = _mm_div_ps(one, _mm_sqrt_ps(length));
            sides[blocks] =
                BlockSides{p, _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(sx, inverse)), _mm_andnot_ps(scale, sx)),
                           _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(sy, inverse)), _mm_andnot_ps(scale, sy))};
            lastDirection = Lanes{dx, dy, dz};
            raw = nextRaw;
            p = nextP;
        }
        for (int k = 0; k < blocks; ++k, i += 4)
        {
            const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), lastLanes);
            const __m128 width = _mm_mul_ps(
                _mm_add_ps(_mm_mul_ps(t, endWidth), _mm_mul_ps(_mm_sub_ps(one, t), startWidth)), half);
            ColorRGBA32 color[4];
            colors(t, color);
            WriteFour(out, sides[k].p, _mm_mul_ps(sides[k].sx, width), _mm_mul_ps(sides[k].sy, width), t,
                      _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(color))));
            out += 8;
        }
    }
    lastDx = Lane3(lastDirection.x);
    lastDy = Lane3(lastDirection.y);
    lastDz = Lane3(lastDirection.z);
    alignas(16) float lows[3][4], highs[3][4];
    _mm_store_ps(lows[0], minimum.x);
    _mm_store_ps(lows[1], minimum.y);
    _mm_store_ps(lows[2], minimum.z);
    _mm_store_ps(highs[0], maximum.x);
    _mm_store_ps(highs[1], maximum.y);
    _mm_store_ps(highs[2], maximum.z);
    for (int lane = 0; lane < 4; ++lane)
    {
        bounds.m_Min = Min(bounds.m_Min, Vector3f(lows[0][lane], lows[1][lane], lows[2][lane]));
        bounds.m_Max = Max(bounds.m_Max, Vector3f(highs[0][lane], highs[1][lane], highs[2][lane]));
    }
    // The rest one at a time, as the lanes would.
    for (; i < count; ++i)
    {
        const Vector3f position = m.MultiplyPoint3(points[i]);
        if (i < count - 1)
        {
            const Vector3f next = m.MultiplyPoint3(points[i + 1]);
            lastDx = position.x - next.x;
            lastDy = position.y - next.y;
            lastDz = position.z - next.z;
        }
        float sx = position.y * lastDz - lastDy * position.z;
        float sy = lastDx * position.z - position.x * lastDz;
        const float length = sx * sx + sy * sy;
        if (length != 0.0f)
        {
            const float inverse = 1.0f / std::sqrt(length);
            sx *= inverse;
            sy *= inverse;
        }
        const float t = static_cast<float>(i) / last;
        const float halfWidth = (t * parameters.endWidth + (1.0f - t) * parameters.startWidth) * 0.5f;
        sx *= halfWidth;
        sy *= halfWidth;
        ColorRGBA32 color[4];
        colors(_mm_set1_ps(t), color);
        out[0] =
            LineVertex{Vector3f(position.x - sx, position.y - sy, position.z), color[0], Vector2f(t, 1.0f)};
        out[1] =
            LineVertex{Vector3f(position.x + sx, position.y + sy, position.z), color[0], Vector2f(t, 0.0f)};
        out += 2;
        bounds.m_Min = Min(bounds.m_Min, points[i]);
        bounds.m_Max = Max(bounds.m_Max, points[i]);
    }
    *parameters.outAABB = bounds;
}
} // namespace

void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count)
{
    if (parameters.gradient != nullptr)
        BuildStrip(parameters, points, count, GradientLanes(*parameters.gradient));
    else
        BuildStrip(parameters, points, count, EndColorLanes(parameters));
}
