/*
 * Checks a preference store that keeps its values as text in a file below the user's configuration
 * folder. PlayerPrefs works on the process-wide store from GetUserDefaults: SetDomain chooses the
 * file and loads it, setters change memory, and Sync writes the file. The fixture therefore sets
 * the environment before it calls SetDomain. To see what really reached the disk, tests write from
 * a child process, load the domain again, or read with a second UserDefaults object.
 */
#include "Runtime/Utilities/PlayerPrefs.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/UserDefaults.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::string kCompany = "Acme";
const std::string kProduct = "Rockets";

class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = getenv("HOME");
        // Copied into a string because a later setenv may invalidate the pointer that getenv
        // returned.
        m_SavedHome = home != nullptr ? home : "";
        // Must come before SetDomain, which picks the folder from the environment; otherwise the
        // tests would work on the user's own preferences.
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        GetUserDefaults().SetDomain(kCompany, kProduct);
    }
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", m_SavedHome.c_str(), 1);
        // Loads again with the restored environment, so the shared store no longer points into
        // this test's folder.
        GetUserDefaults().SetDomain(kCompany, kProduct);
    }

    // The folder names repeat kCompany and kProduct and have to change with them.
    std::string FilePath() const { return m_Config / "mivra/Acme/Rockets/prefs"; }

    // Runs the body in a child process, which ends when the body returns.
    static pid_t RunInChild(const std::function<void()>& body)
    {
        // The child works on a copy of memory, shared store included, so its changes reach the
        // parent only through the file. A failed expectation inside the body would be lost with
        // the child too.
        const pid_t child = fork();
        if (child == 0)
        {
            body();
            _exit(0);
        }
        return child;
    }
    // Returns the raw wait status, which is 0 only when the child exited normally with code 0.
    static int WaitForChild(pid_t child)
    {
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    TemporaryFolder m_Config;
    std::string m_SavedHome;
};

// Every value is read through its text form.
TEST_F(PlayerPrefsTest, ReadsGoThroughTheTextForm)
{
    PlayerPrefs::SetInt("int", 7);
    EXPECT_EQ(PlayerPrefs::GetString("int", "none"), "7");
    // The fallbacks differ from the expected values, so an answer taken from the fallback would be
    // noticed.
    EXPECT_EQ(PlayerPrefs::GetFloat("int", 1.5f), 7.0f);
    PlayerPrefs::SetFloat("float", 3.7f);
    // Reading "3.7" as an integer stops at the point and gives 3.
    EXPECT_EQ(PlayerPrefs::GetInt("float", 5), 3);
    EXPECT_EQ(PlayerPrefs::GetString("float"), "3.7");
    EXPECT_EQ(PlayerPrefs::GetFloat("float"), 3.7f);

    // The leading number counts and the rest is ignored. Text without a number gives 0, not the
    // fallback 5, because the key exists. Integers out of range are clamped. "1e3" is 1 as an
    // integer, which stops at the letter, but 1000 as a float.
    struct Case
    {
        const char* text;
        int asInt;
        float asFloat;
    };
    for (const Case& c :
         {Case{"12abc", 12, 12.0f}, Case{"abc", 0, 0.0f}, Case{"", 0, 0.0f}, Case{"  -8x", -8, -8.0f},
          Case{"+4.5", 4, 4.5f}, Case{"1e3", 1, 1000.0f}, Case{"99999999999", INT_MAX, 1e11f},
          Case{"-99999999999", INT_MIN, -1e11f},
          // Only numbers are read: no text gives a value that is not finite.
          Case{"nan", 0, 0.0f}, Case{"inf", 0, 0.0f}, Case{"-Infinity", 0, 0.0f}, Case{"1e999", 1, 0.0f}})
    {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(PlayerPrefs::SetString("text", c.text));
        EXPECT_EQ(PlayerPrefs::GetInt("text", 5), c.asInt);
        EXPECT_EQ(PlayerPrefs::GetFloat("text", 5.0f), c.asFloat);
    }

    EXPECT_EQ(PlayerPrefs::GetInt("never set", 5), 5);
    EXPECT_EQ(PlayerPrefs::GetFloat("never set", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("never set", "fallback"), "fallback");
    EXPECT_FALSE(PlayerPrefs::HasKey("never set"));
    // Keys are case-sensitive.
    EXPECT_FALSE(PlayerPrefs::HasKey("INT"));
}

TEST_F(PlayerPrefsTest, DeletingKeys)
{
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetString("b", "two");
    PlayerPrefs::DeleteKey("a");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_TRUE(PlayerPrefs::HasKey("b"));
    PlayerPrefs::DeleteKey("not there");
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_EQ(PlayerPrefs::GetString("b", "gone"), "gone");
}

// What the resolution dialog registers answers until a value is stored,
// and is never written.
TEST_F(PlayerPrefsTest, RegisteredDefaultsStandInForMissingValues)
{
    PlayerPrefs::RegisterDefaultInt("Screenmanager Resolution Width", 1024);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 600);
    // Registering a default after a value was stored leaves the stored 600 in force.
    PlayerPrefs::RegisterDefaultInt("Screenmanager Resolution Height", 768);
    EXPECT_TRUE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    // The registered default also wins over the fallback passed by the caller.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 640), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 480), 600);

    PlayerPrefs::SetInt("Screenmanager Resolution Width", 800);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 640), 800);
    // DeleteKey removes just the stored 800, so the registered 1024 shows again; DeleteAll below
    // drops the registered defaults as well.
    PlayerPrefs::DeleteKey("Screenmanager Resolution Width");
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 640), 1024);
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 640), 640);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 600);

    PlayerPrefs::Sync();
    // A second store that knows only what the file holds.
    UserDefaults restarted;
    restarted.SetDomain(kCompany, kProduct);
    EXPECT_EQ(restarted.Find("Screenmanager Resolution Width"), nullptr);
    ASSERT_NE(restarted.Find("Screenmanager Resolution Height"), nullptr);
    EXPECT_EQ(*restarted.Find("Screenmanager Resolution Height"), "600");
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestart)
{
    // The length is given because the text contains a zero byte, which would otherwise end it. The
    // key has the separator, a backslash, line breaks and a byte that is not valid UTF-8, all of
    // which must come back unchanged.
    const std::string awkwardKey = std::string("a=b\\n\nc\r\0d\xff", 11);
    const std::string largeValue(1 << 20, 'v');
    LogCapture capture;
    const pid_t child = RunInChild(
        [&]
        {
            PlayerPrefs::SetInt("MivraGraphicsQuality", 3);
            PlayerPrefs::SetFloat("volume", 0.25f);
            PlayerPrefs::SetString(awkwardKey, awkwardKey + "=");
            PlayerPrefs::SetString("large", largeValue);
            PlayerPrefs::SetString("", "empty key");
            PlayerPrefs::Sync();
        });
    ASSERT_EQ(WaitForChild(child), 0);

    // The parent loaded an empty store in SetUp and has to load again to see what the child wrote.
    GetUserDefaults().SetDomain(kCompany, kProduct);
    EXPECT_EQ(PlayerPrefs::GetInt("MivraGraphicsQuality", 0), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0.0f), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString(awkwardKey), awkwardKey + "=");
    EXPECT_EQ(PlayerPrefs::GetString("large"), largeValue);
    EXPECT_EQ(PlayerPrefs::GetString(""), "empty key");
    EXPECT_EQ(capture.Count(), 0u);
    // Owner-only folders.
    EXPECT_EQ(std::filesystem::status(m_Config / "mivra/Acme").permissions(),
              std::filesystem::perms::owner_all);
}

// Each write replaces the whole file, so a process killed in the middle of
// one leaves the last complete version.
TEST_F(PlayerPrefsTest, FileStaysWholeWhenTheWriterIsKilled)
{
    PlayerPrefs::SetString("kept", "from before");
    PlayerPrefs::Sync();
    // Four megabytes per round make each write long enough for the kill to have a good chance of
    // landing inside one.
    const std::size_t largeSize = 4 << 20;
    // The child inherits "kept" in its copy of the store, so each of its rewrites includes it.
    const pid_t child = RunInChild(
        [&]
        {
            for (int round = 1;; ++round)
            {
                PlayerPrefs::SetInt("round", round);
                // The letter is tied to the round, so a mix of two versions can be recognised:
                // round 27 writes 'b', as 27 % 26 is 1.
                PlayerPrefs::SetString("large", std::string(largeSize, static_cast<char>('a' + round % 26)));
                PlayerPrefs::Sync();
            }
        });
    // Wait until a few rounds are on disk, then kill the writer mid-stream.
    for (;;)
    {
        // Loads the file anew on each pass; "round" is absent until the child's first Sync.
        UserDefaults reader;
        reader.SetDomain(kCompany, kProduct);
        const std::string* round = reader.Find("round");
        if (round != nullptr && std::atoi(round->c_str()) >= 3)
            break;
        // With WNOHANG the result is 0 while the child still runs. Without this check, a writer
        // that died early would leave the loop waiting forever.
        ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the writer ended by itself";
        usleep(1000);
    }
    // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up. Waiting for it
    // afterwards ensures that nothing is written during the checks.
    kill(child, SIGKILL);
    WaitForChild(child);

    LogCapture capture;
    GetUserDefaults().SetDomain(kCompany, kProduct);
    EXPECT_EQ(capture.Count(), 0u);
    const int round = PlayerPrefs::GetInt("round", 0);
    EXPECT_GE(round, 3);
    EXPECT_EQ(PlayerPrefs::GetString("large"), std::string(largeSize, static_cast<char>('a' + round % 26)));
    EXPECT_EQ(PlayerPrefs::GetString("kept"), "from before");
}

// Damaged entries are reported and skipped; the others survive and are
// written back.
TEST_F(PlayerPrefsTest, DamagedFileKeepsItsGoodEntries)
{
    const std::string path = FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Three of the five lines are damaged: an unknown escape, a line without a separator, and a
    // last line that lacks its line break and so counts as cut off. The escaped equals sign
    // belongs to the value, which reads "good=2".
    m_Config.Write("mivra/Acme/Rockets/prefs",
                   "good=1\nbroken escape=\\q\nno separator\nalso=good\\=2\ncut=sh");
    LogCapture capture;
    GetUserDefaults().SetDomain(kCompany, kProduct);
    // One message covers all three damaged entries.
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_TRUE(capture.Contains("3 damaged entries"));
    EXPECT_EQ(PlayerPrefs::GetInt("good", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetString("also"), "good=2");
    EXPECT_FALSE(PlayerPrefs::HasKey("cut"));

    PlayerPrefs::Sync();
    std::string text;
    ASSERT_TRUE(LoadFileIntoString(text, path));
    // Entries are written sorted by key and escaped again, and the damaged ones are gone.
    EXPECT_EQ(text, "also=good\\=2\ngood=1\n");
}

TEST_F(PlayerPrefsTest, UnreadableFileIsNeverReplaced)
{
    // A folder in the file's place makes reading fail even for root, whom permission bits would
    // not stop.
    std::filesystem::create_directories(FilePath());
    LogCapture capture;
    GetUserDefaults().SetDomain(kCompany, kProduct);
    EXPECT_TRUE(capture.Contains("The player preferences could not be read from " + FilePath()));
    // The value is accepted in memory, but Sync refuses to write after a failed load.
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::Sync();
    EXPECT_TRUE(capture.Contains("so as not to replace the unreadable file " + FilePath()));
    EXPECT_TRUE(std::filesystem::is_directory(FilePath()));
}

// A file far beyond any store of preferences is not read, costing nothing,
// and kept as it is.
TEST_F(PlayerPrefsTest, HugeFileIsRefusedAndKept)
{
    const std::string path = FilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    m_Config.Write("mivra/Acme/Rockets/prefs", "a=1\n");
    const std::uintmax_t huge = std::uintmax_t(1) << 30;
    // Growing the file fills it with zero bytes after a valid first entry, so the missing key "a"
    // below shows that not even the start was used.
    std::filesystem::resize_file(path, huge);
    LogCapture capture;
    GetUserDefaults().SetDomain(kCompany, kProduct);
    EXPECT_TRUE(
        capture.Contains("The player preferences file " + path + " is larger than 16 MB; it was not read"));
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::Sync();
    EXPECT_TRUE(capture.Contains("so as not to replace the unreadable file " + path));
    EXPECT_EQ(std::filesystem::file_size(path), huge);
}

// Without an absolute config or home folder nothing is written, and
// certainly not relative to the working folder.
TEST_F(PlayerPrefsTest, NoUserFolderMeansNoFile)
{
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    // Working inside the empty temporary folder makes a file written to a relative path show up in
    // the emptiness check below.
    std::filesystem::current_path(m_Config.Path());
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "also-relative", 1);
    GetUserDefaults().SetDomain(kCompany, kProduct);
    EXPECT_EQ(GetUserDefaults().GetFilePath(), "");
    PlayerPrefs::SetInt("a", 1);
    // Values still work in memory when there is no file to keep them.
    EXPECT_EQ(PlayerPrefs::GetInt("a", 0), 1);
    LogCapture capture;
    PlayerPrefs::Sync();
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(m_Config.Path()));
    std::filesystem::current_path(workingFolder);

    // Without the configuration variable, the path falls back to .config below HOME. Only the path
    // is asked for and nothing is synced, so that home folder need not exist.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/player", 1);
    GetUserDefaults().SetDomain(kCompany, kProduct);
    EXPECT_EQ(GetUserDefaults().GetFilePath(), "/home/player/.config/mivra/Acme/Rockets/prefs");
}
} // namespace
