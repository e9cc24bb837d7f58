/*
 * Checks clipboard text with and without SDL's video subsystem, and how a URL reaches its
 * launcher. The clipboard fixture starts video before each test and quits SDL after it, so no test
 * inherits a running subsystem. The URL tests share one text full of shell syntax: one test
 * records it in a function, the other lets the default launcher run a script found through PATH.
 */
#include "Runtime/Utilities/Clipboard.h"
#include "Runtime/Utilities/OpenURL.h"

#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace
{
// SDL's offscreen video driver keeps a clipboard of its own, so no desktop is needed.
class ClipboardWithVideo : public testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads this variable while video starts, so it must be set first.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};

TEST(ClipboardWithoutVideo, ReadsEmptyAndIgnoresWrites)
{
    // A write without video is dropped, not kept for later: the read after video starts is still
    // empty.
    SetClipboardText("ignored");
    EXPECT_EQ("", GetClipboardText());

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    EXPECT_EQ("", GetClipboardText());
    SDL_Quit();
}

TEST_F(ClipboardWithVideo, TextRoundTrips)
{
    const std::string texts[] = {"plain", "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE2\x82\xAC",
                                 std::string(100000, 'z')};
    for (const std::string& text : texts)
    {
        SetClipboardText(text);
        EXPECT_EQ(text, GetClipboardText());
    }
}

TEST_F(ClipboardWithVideo, TextEndsAtItsFirstNUL)
{
    // The explicit length 5 keeps the NUL and "cd" in the string.
    SetClipboardText(std::string("ab\0cd", 5));
    EXPECT_EQ("ab", GetClipboardText());
}

TEST_F(ClipboardWithVideo, InvalidUTF8FromAnotherProgramIsReportedAndReadAsEmpty)
{
    // C0 80 is an overlong form of NUL, which UTF-8 forbids. Calling SDL directly puts it there
    // without passing through SetClipboardText.
    ASSERT_EQ(0, SDL_SetClipboardText("bad \xC0\x80 text"));
    std::string text = "unchanged";
    std::vector<LogCapture::Entry> reports;
    {
        LogCapture capture;
        text = GetClipboardText();
        reports = capture.Entries();
    }
    EXPECT_EQ("", text);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("The clipboard text is not valid UTF-8 and was ignored", reports[0].message);
}

// Global because the launcher is a plain function without a context argument.
std::vector<std::string> g_LaunchedURLs;

void RecordURL(const char* url)
{
    g_LaunchedURLs.push_back(url);
}

// Text that a shell would split, expand or run.
std::string HostileURL(const TemporaryFolder& folder)
{
    return "https://example.com/a b?x=1&y=$(touch " + (folder / "expanded") + ");touch " +
           (folder / "split") + " `touch " + (folder / "backquoted") + "` '\"|> " + (folder / "redirected");
}

TEST(OpenURL, HandsTheURLToTheLauncherUnchanged)
{
    TemporaryFolder folder;
    const std::string url = HostileURL(folder);
    g_LaunchedURLs.clear();
    SetURLLauncher(RecordURL);
    OpenURL(url);
    // Drops the recorder so that later calls use the default launcher.
    SetURLLauncher(nullptr);
    EXPECT_EQ(std::vector<std::string>{url}, g_LaunchedURLs);
}

bool Exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The default launcher runs "xdg-open"; a stand-in on the PATH records the
// arguments it receives, one per NUL-terminated entry after their count.
TEST(OpenURL, DefaultLauncherPassesTheURLAsOneArgumentWithoutAShell)
{
    TemporaryFolder folder;
    const std::string record = folder / "argv";
    // The script writes a ".part" file and renames it, so the record appears only when complete
    // and the polling below cannot read half of it.
    std::string script =
        folder.Write("xdg-open", "#!/bin/sh\n"
                                 "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                                 "done; } > \"$MIVRA_TEST_ARGV.part\"\n"
                                 "mv \"$MIVRA_TEST_ARGV.part\" \"$MIVRA_TEST_ARGV\"\n");
    ASSERT_EQ(0, chmod(script.c_str(), 0755));
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The folder comes first to win over an installed xdg-open; the old entries stay because the
    // script needs mv.
    setenv("PATH", (folder.Path() + ":" + oldPath).c_str(), 1);
    setenv("MIVRA_TEST_ARGV", record.c_str(), 1);

    const std::string url = HostileURL(folder);
    OpenURL(url);

    // The stand-in runs detached from this process; wait for its record.
    for (int attempt = 0; attempt < 3000 && !Exists(record); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Restored before the assertion, which leaves the test on failure.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(Exists(record));

    std::ifstream in(record, std::ios::binary);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument, '\0');
    EXPECT_EQ("1", count);
    EXPECT_EQ(url, argument);
    // A shell would have created these through $(), the semicolon, the backquotes and '>'.
    for (const char* name : {"expanded", "split", "backquoted", "redirected"})
        EXPECT_FALSE(Exists(folder / name)) << name;
}
} // namespace
