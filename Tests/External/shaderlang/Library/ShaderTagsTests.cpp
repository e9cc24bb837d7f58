/*
 * Checks the table that turns tag texts into IDs and back, and the parsing of render queue names
 * into numbers. IDs count up from 0 in order of first use.
 */
#include "External/shaderlang/Library/ShaderTags.h"

#include <gtest/gtest.h>

namespace
{
using namespace ShaderLang;

struct ShaderTags : testing::Test
{
    // The table is shared by the whole process, so the fixed IDs below hold only if earlier tests
    // left nothing in it.
    void SetUp() override { ClearShaderTags(); }
    void TearDown() override { ClearShaderTags(); }
};

TEST_F(ShaderTags, TextsShareOneTableWithoutRegardToCase)
{
    EXPECT_EQ(GetShaderTagID("QUEUE"), 0);
    EXPECT_EQ(GetShaderTagID("Geometry"), 1);
    EXPECT_EQ(GetShaderTagID("Queue"), 0);
    EXPECT_EQ(GetShaderTagID("GEOMETRY"), 1);
    EXPECT_EQ(GetShaderTagID("true"), 2);
    // The spelling seen first is the one kept.
    EXPECT_EQ(GetShaderTagName(0), "QUEUE");
    EXPECT_EQ(GetShaderTagName(1), "Geometry");
    EXPECT_EQ(GetShaderTagName(3), "<unknown tag>");
    EXPECT_EQ(GetShaderTagName(-1), "<unknown tag>");
}

TEST_F(ShaderTags, ClearingForgetsEveryText)
{
    GetShaderTagID("A");
    GetShaderTagID("B");
    ClearShaderTags();
    EXPECT_EQ(GetShaderTagName(0), "<unknown tag>");
    EXPECT_EQ(GetShaderTagID("B"), 0);
}

struct QueueCase
{
    const char* text;
    bool parsed;
    int queue;
};

class RenderQueueName : public testing::TestWithParam<QueueCase>
{
};

TEST_P(RenderQueueName, GivesTheQueueWithItsOffset)
{
    // The marker -7 shows that a failed parse leaves the output untouched.
    int queue = -7;
    EXPECT_EQ(ParseRenderQueue(GetParam().text, queue), GetParam().parsed) << GetParam().text;
    EXPECT_EQ(queue, GetParam().parsed ? GetParam().queue : -7) << GetParam().text;
}

// The offset is added to the queue's base, so Transparent-1 gives 3000 - 1 = 2999. Huge offsets
// are capped: Overlay's 4000 plus 1000000000 gives 1000004000.
const QueueCase kQueues[] = {
    {"Geometry", true, 2000},
    {"transparent+1", true, 3001},
    {"Transparent-1", true, 2999},
    {"Overlay+10", true, 4010},
    {"Background 5", true, 1005},
    {"Geometry-1000", true, 1000},
    {"BACKGROUND", true, 1000},
    {"Geometryx", false, 0},
    {"Opaque", false, 0},
    {"Solid", false, 0},
    {"", false, 0},
    {"Geom", false, 0},
    {"Overlay+99999999999", true, 1000004000},
};
INSTANTIATE_TEST_SUITE_P(Names, RenderQueueName, testing::ValuesIn(kQueues));
} // namespace
