#include "Runtime/Math/PerlinNoise.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint8_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

int P(int i)
{
    return kPermutation[i & 255];
}

// The gradients of improved noise at z = 0 as (x, y) weights by hash & 15:
// x + y, -x + y, x - y, -x - y, x, -x, x, -x, y, -y, y, -y, x + y, -y,
// -x + y, -y. A weight of 0 in place of a z term of 0 leaves every sum's
// value as it was, so a table lookup replaces the hard-to-predict branches.
constexpr float kGradientX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0};
constexpr float kGradientY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1};

// Four lanes; the arithmetic below serves one point or four alike.
typedef float Lanes __attribute__((vector_size(16)));
typedef int IntLanes __attribute__((vector_size(16)));

template <class T> T Fade(T t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

template <class T> T Lerp(T t, T a, T b)
{
    return a + t * (b - a);
}

// The gradient weights of hash P(i) for each i: one lookup in place of two.
struct Gradient
{
    float x, y;
};
constexpr std::array<Gradient, 256> HashedGradients()
{
    std::array<Gradient, 256> gradients{};
    for (int i = 0; i < 256; ++i)
        gradients[std::size_t(i)] = {kGradientX[kPermutation[i] & 15], kGradientY[kPermutation[i] & 15]};
    return gradients;
}
constexpr std::array<Gradient, 256> kHashedGradients = HashedGradients();

// The corners' gradient weights of lattice square (X, Y), both in 0..255:
// corners (0, 0), (1, 0), (0, 1), (1, 1).
inline void CornerGradients(int X, int Y, float gx[4], float gy[4])
{
    const int A = P(X) + Y, B = P(X + 1) + Y;
    const int hashes[4] = {P(A), P(B), P(A + 1), P(B + 1)};
    for (int c = 0; c < 4; ++c)
    {
        gx[c] = kHashedGradients[std::size_t(hashes[c])].x;
        gy[c] = kHashedGradients[std::size_t(hashes[c])].y;
    }
}

// Improved noise in the plane z = 0 at (x, y) in its lattice square. Its
// far half (the cube corners at z = 1) has the weight Fade(0) = 0, which
// leaves the near half exactly: only that half is computed.
template <class T> T SquareNoise(const T gx[4], const T gy[4], T x, T y)
{
    const T u = Fade(x), v = Fade(y);
    const T x1 = x - 1.0f, y1 = y - 1.0f;
    return Lerp(v, Lerp(u, gx[0] * x + gy[0] * y, gx[1] * x1 + gy[1] * y),
                Lerp(u, gx[2] * x + gy[2] * y1, gx[3] * x1 + gy[3] * y1));
}

template <class T> T Scaled(T noise)
{
    return (noise + 0.69f) / 1.483f;
}

// std::floor of lanes that are not negative (or NaN), as the scalar one
// gives it: truncated below 2^23, where every float is whole already.
Lanes FloorOfNonNegative(Lanes x)
{
    const auto small = x < 8388608.0f;
    // Only lanes in the range of int are converted.
    const Lanes truncated =
        __builtin_convertvector(__builtin_convertvector(small ? x : Lanes{}, IntLanes), Lanes);
    return small ? truncated : x;
}

// LatticeIndex of each lane: lanes past the range of int, or not numbers,
// convert as 0.
IntLanes LatticeIndices(Lanes floored)
{
    const Lanes inRange = floored < 2147483648.0f ? floored : Lanes{};
    return __builtin_convertvector(inRange, IntLanes) & 255;
}

// The lattice index of a floored coordinate that is not negative, modulo
// 256, also past the range of int (where every float is a multiple of 256);
// one that is not finite takes 0, as its noise is not a number anyway.
int LatticeIndex(float floored)
{
    return std::isfinite(floored) ? static_cast<int>(std::fmod(floored, 256.0f)) : 0;
}
} // namespace

float PerlinNoise2D(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    const float fx = std::floor(x), fy = std::floor(y);
    float gx[4], gy[4];
    CornerGradients(LatticeIndex(fx), LatticeIndex(fy), gx, gy);
    return Scaled(SquareNoise(gx, gy, x - fx, y - fy));
}

void PerlinNoise2D4(const float* x, const float* y, float* out)
{
    Lanes ax, ay;
    std::memcpy(&ax, x, sizeof ax);
    std::memcpy(&ay, y, sizeof ay);
    // std::fabs: the sign bit cleared.
    ax = Lanes(IntLanes(ax) & 0x7fffffff);
    ay = Lanes(IntLanes(ay) & 0x7fffffff);
    const Lanes fx = FloorOfNonNegative(ax), fy = FloorOfNonNegative(ay);
    const IntLanes X = LatticeIndices(fx), Y = LatticeIndices(fy);
    float corners[2][4][4];
    for (int lane = 0; lane < 4; ++lane)
    {
        float gx[4], gy[4];
        CornerGradients(X[lane], Y[lane], gx, gy);
        for (int c = 0; c < 4; ++c)
        {
            corners[0][c][lane] = gx[c];
            corners[1][c][lane] = gy[c];
        }
    }
    Lanes gx[4], gy[4];
    std::memcpy(gx, corners[0], sizeof gx);
    std::memcpy(gy, corners[1], sizeof gy);
    const Lanes noise = Scaled(SquareNoise(gx, gy, ax - fx, ay - fy));
    std::memcpy(out, &noise, sizeof noise);
}
