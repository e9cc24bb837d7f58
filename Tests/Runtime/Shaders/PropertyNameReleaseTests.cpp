#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
// Code that runs after the shader cleanup (exit-time tear-down, objects
// destroyed late) must find a dead registry, not freed memory.
TEST(PropertyNameRelease, AfterReleaseNamesReadNoninitAndRegistrationYieldsMinusOne)
{
    FastPropertyName before;
    before.Init("_MainTex");
    ASSERT_TRUE(before.IsValid());

    ReleasePropertyNameRegistry();
    EXPECT_STREQ(before.GetName(), "<noninit>");

    for (const char* name : {"_MainTex", "_NeverSeen"})
    {
        FastPropertyName after;
        after.index = 3;
        after.Init(name);
        EXPECT_EQ(after.index, -1) << name;
        EXPECT_STREQ(after.GetName(), "<noninit>");
    }
    ReleasePropertyNameRegistry();
}
} // namespace
