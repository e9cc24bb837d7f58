/*
 * Pins down the size and layout of the small math types, their shared constants, rectangle
 * intersection and the packing of float colours into bytes. The layout checks run at compile time,
 * so a changed size stops the build before a test can run. The tests share no state and compare
 * nearly everything exactly, because the chosen inputs have exact or clamped results.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

// Managed code and stored files copy these as raw memory.
template <class T, std::size_t Size>
constexpr bool
    kPlainRecord = sizeof(T) == Size&& std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>;
// The sizes leave no room for padding or a virtual table pointer: two floats are 8 bytes, and a
// 3x3 matrix is nine floats, 36 bytes.
static_assert(kPlainRecord<Vector2f, 8>);
static_assert(kPlainRecord<Vector3f, 12>);
static_assert(kPlainRecord<Vector4f, 16>);
static_assert(kPlainRecord<Quaternionf, 16>);
static_assert(kPlainRecord<ColorRGBAf, 16>);
static_assert(kPlainRecord<ColorRGBA32, 4>);
static_assert(kPlainRecord<Rectf, 16>);
static_assert(kPlainRecord<Matrix4x4f, 64>);
static_assert(kPlainRecord<Matrix3x3f, 36>);
static_assert(kPlainRecord<BitField, 4>);
static_assert(kPlainRecord<AABB, 24>);
static_assert(kPlainRecord<Plane, 16>);
static_assert(offsetof(ColorRGBA32, r) == 0 && offsetof(ColorRGBA32, a) == 3);

TEST(ValueTypes, SharedConstants)
{
    EXPECT_EQ(Vector3f::one, Vector3f(1, 1, 1));
    EXPECT_EQ(Vector3f::zAxis, Vector3f(0, 0, 1));
    EXPECT_TRUE(std::isinf(Vector3f::infinityVec.y) && Vector3f::infinityVec.y > 0);
    EXPECT_EQ(Vector2f::yAxis, Vector2f(0, 1));
    EXPECT_TRUE(std::isinf(Vector2f::infinityVec.x));
    // The tolerance is the smallest normal float, so this is practically an exact comparison.
    EXPECT_TRUE(Matrix4x4f::identity.IsIdentity(std::numeric_limits<float>::min()));
    EXPECT_EQ(Quaternionf::identity, Quaternionf(0, 0, 0, 1));

    // "e01" is row 0, column 1: index 4 in the column-by-column storage.
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 1) = 5;
    EXPECT_EQ(m.m_Data[4], 5.0f);
}

TEST(ValueTypes, RectIntersect)
{
    struct Case
    {
        Rectf a, b, expected;
    };
    // The result runs from the larger start to the smaller end. In the second case x would run
    // from 20 to 10, so the width is clamped to 0 while x stays 20 and the height stays 5.
    const Case cases[] = {
        {Rectf(0, 0, 10, 10), Rectf(5, 5, 10, 10), Rectf(5, 5, 5, 5)},
        {Rectf(0, 0, 10, 10), Rectf(20, 0, 5, 5), Rectf(20, 0, 0, 5)},
        {Rectf(0, 0, 10, 10), Rectf(2, 3, 4, 5), Rectf(2, 3, 4, 5)},
        {Rectf(2, 3, 4, 5), Rectf(0, 0, 10, 10), Rectf(2, 3, 4, 5)},
        {Rectf(0, 0, 10, 10), Rectf(-5, 20, 30, 5), Rectf(0, 20, 10, 0)},
    };
    for (const Case& c : cases)
    {
        // Intersect works in place, so a copy keeps the input for the failure message.
        Rectf r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.expected) << c.a.x << "," << c.a.y << " with " << c.b.x << "," << c.b.y;
    }
}

TEST(ValueTypes, ColorPacking)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float channel;
        std::uint8_t packed;
    };
    // Scaling by 255 rounds to nearest: 0.5 gives 127.5 and packs to 128, 0.498 gives 126.99 and
    // packs to 127. Values outside 0 to 1 are clamped, and NaN becomes 0.
    const Case cases[] = {{0, 0},
                          {1, 255},
                          {0.5f, 128},
                          {0.498f, 127},
                          {1.0f / 255, 1},
                          {-1, 0},
                          {7, 255},
                          {nan, 0},
                          {-std::numeric_limits<float>::infinity(), 0},
                          {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases)
    {
        // Red and alpha carry the case while blue stays at 1, so a bad channel that spilled into
        // its neighbour would show.
        const ColorRGBA32 packed(ColorRGBAf(c.channel, 0, 1, c.channel));
        EXPECT_EQ(packed.r, c.packed) << c.channel;
        EXPECT_EQ(packed.a, c.packed) << c.channel;
        EXPECT_EQ(packed.b, 255) << c.channel;
    }

    // 51 / 255 is 0.2, and the comparison is exact.
    const ColorRGBAf unpacked = ColorRGBA32(0, 51, 128, 255).ToColorRGBAf();
    EXPECT_EQ(unpacked, ColorRGBAf(0, 0.2f, 128.0f / 255.0f, 1));
    // Every byte survives the trip through the float form.
    for (int byte = 0; byte < 256; ++byte)
    {
        const ColorRGBA32 c(byte, byte, byte, byte);
        EXPECT_EQ(ColorRGBA32(c.ToColorRGBAf()), c) << byte;
    }
}
