/*
 * Checks how shader messages are collected, ordered, cleared and written to the log. The tests add
 * entries in a scrambled or mixed order and compare the whole list as one string, so a wrong
 * order, a lost entry and a surplus one all show up in the same comparison.
 */
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
std::string Listing(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::Entry& entry : errors.GetEntries())
        text += std::to_string(entry.line) + (entry.warning ? "w" : "e") + (entry.platform ? "p" : "") + ":" +
                entry.message + " ";
    return text;
}

TEST(ShaderErrors, EntriesAreOrderedByLineThenMessageWithoutDuplicates)
{
    ShaderErrors errors;
    errors.AddShaderError("b", 3, false, false);
    errors.AddShaderError("a", 3, true, false);
    errors.AddShaderError("ab", 3, false, false);
    errors.AddShaderError("z", -1, true, false);
    errors.AddShaderError("z", 0, false, true);
    // Equal line, message and kind: the first entry stays, whatever its
    // platform flag; an error is never the same entry as a warning.
    errors.AddShaderError("a", 3, true, true);
    errors.AddShaderError("a", 3, false, true);
    EXPECT_EQ(Listing(errors), "-1w:z 0ep:z 3ep:a 3w:a 3e:ab 3e:b ");
}

TEST(ShaderErrors, ErrorsAreTheEntriesThatAreNoWarnings)
{
    ShaderErrors errors;
    EXPECT_FALSE(errors.HasErrors());
    errors.AddShaderError("careful", 1, true, false);
    EXPECT_FALSE(errors.HasErrors());
    errors.AddShaderError("careful", 1, false, false);
    EXPECT_TRUE(errors.HasErrors());
}

TEST(ShaderErrors, ClearKeepsOnlyPlatformEntries)
{
    ShaderErrors errors;
    errors.AddShaderError("parse", 1, false, false);
    errors.AddShaderError("driver", 2, false, true);
    errors.AddShaderError("hint", 3, true, false);
    // The platform flag alone decides what stays; being an error does not save "parse".
    errors.Clear();
    EXPECT_EQ(Listing(errors), "2ep:driver ");
}

TEST(ShaderErrors, LoggingReportsEachEntryWithTheShader)
{
    ShaderErrors errors;
    errors.AddShaderError("No subshaders can run on this graphics card", -1, true, false);
    errors.AddShaderError("Parse error: syntax error", 12, false, false);
    LogCapture log;
    errors.LogShaderErrors("Custom/Glow", "Assets/Glow.shader", 42);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message,
              "Shader warning in 'Custom/Glow': No subshaders can run on this graphics card");
    EXPECT_EQ(entries[0].line, -1);
    EXPECT_EQ(entries[0].mode, 0x40084);
    EXPECT_EQ(entries[1].message, "Shader error in 'Custom/Glow': Parse error: syntax error at line 12");
    EXPECT_EQ(entries[1].file, "Assets/Glow.shader");
    EXPECT_EQ(entries[1].line, 12);
    EXPECT_EQ(entries[1].mode, 0x40044);
    EXPECT_EQ(entries[1].instanceID, 42);
}
} // namespace
