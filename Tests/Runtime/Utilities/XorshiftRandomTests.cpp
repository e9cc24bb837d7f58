#include "Runtime/Utilities/XorshiftRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{
// Built before any static set-up runs, whichever unit comes first.
constinit XorshiftRandom g_StaticGenerator(5);

std::array<std::uint32_t, 4> State(const XorshiftRandom& random)
{
    return {random.x, random.y, random.z, random.w};
}

TEST(XorshiftRandom, SeedingFillsTheFourWordsByTheRule)
{
    struct Case
    {
        std::uint32_t seed;
        std::array<std::uint32_t, 4> state;
    };
    // The words past x overflow, so these also show the products wrapping.
    const Case cases[] = {
        {5, {5, 472231674u, 2253902499u, 2262062416u}},
        {1, {1, 0x6C078966u, 0x714ACB3Fu, 0xDBFFE6DCu}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.seed);
        EXPECT_EQ(State(XorshiftRandom(testCase.seed)), testCase.state);
    }
}

TEST(XorshiftRandom, ReseedingRestoresTheStartState)
{
    EXPECT_EQ(State(g_StaticGenerator), State(XorshiftRandom(5)));
    XorshiftRandom random(1);
    random.x ^= 0x1234u;
    random.w = 7;
    random.Seed(1);
    EXPECT_EQ(State(random), State(XorshiftRandom(1)));
}
} // namespace
