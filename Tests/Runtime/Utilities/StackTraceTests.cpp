/*
 * Checks the text of a stack trace by its shape, since its addresses vary between runs. The string
 * form is cut into lines and the lines counted, one line standing for one frame, while a recursive
 * helper adds a known number of frames. The buffer form is checked for truncation, termination and
 * a size of zero.
 */
#include "Runtime/Utilities/StackTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Text after the last newline is dropped: "a\nb" gives just "a".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Not a tail call, so every level keeps its own frame.
__attribute__((noinline)) std::string TraceAtDepth(int depth)
{
    if (depth == 0)
        return GetStackTrace();
    std::string trace = TraceAtDepth(depth - 1);
    asm volatile("" ::: "memory");
    return trace;
}

TEST(StackTrace, OneLinePerFrameEachEndedByNewline)
{
    std::string trace = GetStackTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    std::vector<std::string> lines = Lines(trace);
    EXPECT_EQ(static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n')), lines.size());
    for (const std::string& line : lines)
    {
        EXPECT_FALSE(line.empty());
        // Addresses are printed in full, not cut to 32 bits.
        EXPECT_NE(line.find("[0x"), std::string::npos) << line;
    }
}

TEST(StackTrace, FollowsTheCallingThreadsFrames)
{
    std::size_t shallow = Lines(TraceAtDepth(0)).size();
    std::size_t deep = Lines(TraceAtDepth(20)).size();
    // Both traces start from this test body, so the frames beneath it cancel out and the 20 extra
    // levels remain. That holds while the deep trace stays below the 128-frame limit.
    EXPECT_GE(deep, shallow + 20);
}

TEST(StackTrace, StopsAt128Frames)
{
    EXPECT_EQ(Lines(TraceAtDepth(300)).size(), 128u);
}

TEST(StackTrace, BufferIsCutToFit)
{
    char small[8];
    memset(small, 'x', sizeof(small));
    // Seven characters and the NUL fill the eight bytes.
    GetStackTraceToBuffer(small, sizeof(small));
    EXPECT_EQ(strlen(small), 7u);
    EXPECT_EQ(strchr(small, '\n'), nullptr); // a cut first line

    std::vector<char> large(1 << 20, 'x');
    GetStackTraceToBuffer(large.data(), large.size());
    std::string text = large.data();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    char untouched = 'x';
    // Size 0 leaves no room even for a NUL, so nothing may be written.
    GetStackTraceToBuffer(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
}
} // namespace
