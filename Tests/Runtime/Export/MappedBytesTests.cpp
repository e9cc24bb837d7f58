#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Export/MappedBytes.h"

namespace
{
uint8_t PatternAt(size_t i)
{
    return uint8_t(i * 31 + (i >> 12));
}
} // namespace

// Each step fills the new bytes; every earlier byte must survive the
// growth, also across the huge-page size and the moves of the mapping.
TEST(MappedBytes, GrowthKeepsTheBytes)
{
    MappedBytes bytes;
    ASSERT_NE(bytes.Data(), nullptr);
    EXPECT_EQ(bytes.Data()[0], 0);
    size_t filled = 0;
    for (size_t size : {size_t(2), size_t(5000), size_t(3) << 20, size_t(3) << 20, size_t(17) << 20})
    {
        ASSERT_TRUE(bytes.Grow(size));
        for (; filled < size; ++filled)
            bytes.Data()[filled] = PatternAt(filled);
        for (size_t i = 0; i < filled; ++i)
            ASSERT_EQ(bytes.Data()[i], PatternAt(i)) << "byte " << i << " after growing to " << size;
    }
}

TEST(MappedBytes, GrowthPastTheSystemIsRefusedWithTheBytesKept)
{
    MappedBytes bytes;
    ASSERT_TRUE(bytes.Grow(100));
    std::memset(bytes.Data(), 'k', 100);
    for (size_t size : {SIZE_MAX, SIZE_MAX - 1, size_t(1) << 62})
    {
        EXPECT_FALSE(bytes.Grow(size)) << size;
        EXPECT_EQ(bytes.Data()[99], 'k');
    }
}
