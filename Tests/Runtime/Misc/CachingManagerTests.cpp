/*
 * Exercises the on-disk cache of downloaded bundles: how URLs become entry paths, how folders
 * expire, how an entry's index is read, and when deletion is refused. Each test points
 * XDG_CACHE_HOME at a new temporary folder and only then constructs a CachingManager, since
 * constructing one already cleans up what it finds there. The tests plant or damage files by hand
 * with WriteText and compare the manager's answers, its log messages and the state of the disk.
 * The disk reader test runs the whole path, from a compressed stream to a committed entry.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

namespace
{
const char kInUse[] = "Cannot delete cache folder, because it is in use.";

void WriteText(const std::string& path, const std::string& text)
{
    // The path must contain a slash; what stands before the last one is created as the folder. A
    // failed ASSERT here ends only the helper, not the test.
    ASSERT_TRUE(CreateFoldersPrivate(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(StoreBytesToFile(text.data(), text.size(), path));
}

// Each test gets a caches folder of its own.
class CachingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/caching-manager-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        // Must be set before a test constructs its manager, which looks for the caches folder
        // through the environment.
        setenv("XDG_CACHE_HOME", base.c_str(), 1);
        root = base + "/mivra";
    }
    void TearDown() override
    {
        unsetenv("XDG_CACHE_HOME");
        // remove_all does not mind a missing path, so a test may already have removed the folder
        // itself.
        std::filesystem::remove_all(base);
    }

    std::string base;
    std::string root;
};

TEST_F(CachingManagerTest, PathsStayInsideTheCacheFolder)
{
    CachingManager manager;
    EXPECT_EQ(CachingManager::GetCacheRoot(), root);
    std::string entry = manager.GetCacheEntryPath("http://a.example/x/level.bundle?v=1", false);
    // rfind with position 0 matches only at the start, so this is a prefix test. What follows the
    // dash tells apart URLs that share a leaf.
    EXPECT_EQ(entry.rfind(root + "/Shared/" + MakeFileNameFromURL("level.bundle?v=1") + "-", 0), 0u);
    // Same leaf, another host: an entry of its own.
    EXPECT_NE(manager.GetCacheEntryPath("http://b.example/y/level.bundle?v=1", false), entry);
    // The whole URL less its query, user and fragment names the entry; scheme
    // and host in any case.
    const std::string bundle = CachingManager::GetCacheEntryName("http://a.example/x/level.bundle");
    for (const char* same :
         {"HTTP://A.Example/x/level.bundle?v=2", "http://user:pw@a.example/x/level.bundle#f"})
        EXPECT_EQ(CachingManager::GetCacheEntryName(same), bundle) << same;
    // One difference each from the first URL: host, folder, port, scheme, and the case of the
    // path, which counts although that of the host does not.
    for (const char* other : {"http://b.example/y/level.bundle", "http://a.example/y/level.bundle",
                              "http://a.example:8080/x/level.bundle", "https://a.example/x/level.bundle",
                              "http://a.example/X/level.bundle"})
        EXPECT_NE(CachingManager::GetCacheEntryName(other), bundle) << other;

    struct Case
    {
        const char* folder;
        const char* url;
    };
    // The first two URLs have no leaf to name an entry by. The next two folders would climb out of
    // the caches folder, and the last holds a control character. A refusal is an empty path.
    const Case refused[] = {
        {"Shared", "http://h/dir/"},
        {"Shared", "http://h/?id=3"},
        {"..", "http://h/a"},
        {"a/../..", ""},
        {"x\ny", ""},
    };
    for (const Case& c : refused)
        EXPECT_EQ(manager.GetCachePath(c.folder, c.url, true), "") << c.folder << " " << c.url;
    // "Temp" is taken by the manager's own temporary work, so it cannot be selected as a cache
    // folder.
    EXPECT_FALSE(manager.SelectCacheFolder("Temp", 100));
    EXPECT_FALSE(manager.SelectCacheFolder("../up", 100));

    EXPECT_TRUE(manager.CreateCacheFolder());
    EXPECT_TRUE(DirectoryExistsAtPath(root + "/Shared"));
    EXPECT_EQ(&GetCachingManager(), &GetCachingManager());
    // Only the owner may read, write or enter the folder. The mask drops the special mode bits, so
    // just the nine permission bits are compared.
    EXPECT_EQ(std::filesystem::status(root + "/Shared").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(CachingManagerTest, WithoutCachesFolderNothingIsWritten)
{
    const char* home = getenv("HOME");
    // Copied before unsetenv, because the pointer from getenv may not outlive the change to the
    // environment.
    std::string savedHome = home ? home : "";
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    CachingManager manager;
    // With neither variable set there is no place for a cache. The calls then answer with an empty
    // path, false or -1 instead of choosing some other folder.
    EXPECT_EQ(manager.GetCacheEntryPath("http://h/a", true), "");
    EXPECT_FALSE(manager.CreateCacheFolder());
    EXPECT_EQ(manager.GetTemporaryFolder(), "");
    EXPECT_EQ(manager.GetVersionFromCache("http://h/a"), -1);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(CachingManagerTest, ExpirationDelayIsCappedAndWritten)
{
    CachingManager manager;
    LogCapture log;
    // The cap is 12960000 seconds, or 150 days. The cap itself passes silently; one second more is
    // cut down to it with a message, and the call still succeeds.
    EXPECT_TRUE(manager.SetExpirationDelay(12960000));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(manager.SetExpirationDelay(12960001));
    EXPECT_TRUE(log.Contains("Cache expiration may not be higher then 12960000"));
    EXPECT_EQ(manager.GetExpirationDelay(), 12960000);
    std::string index;
    ASSERT_TRUE(LoadFileIntoString(index, root + "/Shared/__info"));
    // The index stores the moment of expiry, not the delay. The 5 seconds allow for time passing
    // between the call and the check.
    EXPECT_NEAR(std::stoll(index), std::time(nullptr) + 12960000, 5);
    EXPECT_EQ(index.back(), '\n');

    // The caches folder is a file: the index cannot be written.
    std::filesystem::remove_all(base);
    WriteText(base, "");
    log.Clear();
    EXPECT_FALSE(manager.SetExpirationDelay(10));
    EXPECT_TRUE(log.Contains("Couldn't write cache index."));
    std::filesystem::remove(base);
}

TEST_F(CachingManagerTest, StartUpDropsExpiredAndAbandonedFolders)
{
    // One second ago, so the folder has just expired when the manager starts.
    long long past = static_cast<long long>(std::time(nullptr)) - 1;
    WriteText(root + "/Expired/__info", std::to_string(past) + "\n");
    WriteText(root + "/Expired/e/file", "x");
    WriteText(root + "/NoIndex/e/file", "xyz");
    WriteText(root + "/Garbled/__info", "soon\n");
    WriteText(root + "/Temp/abandoned/file", "x");
    WriteText(root + "/Temp/running/__lock", "");
    File lock;
    ASSERT_TRUE(lock.Open(root + "/Temp/running/__lock", File::kWritePermission));
    // Held while the manager is constructed below. The held lock is what sets "running" apart from
    // "abandoned", which has no lock file and is removed.
    ASSERT_TRUE(lock.Lock(File::kExclusiveLock, false));

    CachingManager manager;
    EXPECT_FALSE(PathExists(root + "/Expired"));
    EXPECT_FALSE(PathExists(root + "/Temp/abandoned"));
    EXPECT_TRUE(PathExists(root + "/Temp/running/__lock"));

    std::vector<CacheFolderInfo> folders;
    manager.GetCachedFolders(folders, true);
    // Temp is not listed among the cache folders. A missing or unreadable index does not count as
    // expired, so both of those folders survive, and the garbled one never expires.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].name, "Garbled");
    EXPECT_EQ(folders[0].expires, CacheFolderInfo::kNeverExpires);
    EXPECT_EQ(folders[1].name, "NoIndex");
    EXPECT_EQ(folders[1].spaceUsed, 3);
}

TEST_F(CachingManagerTest, VersionAndFilesComeFromTheEntryIndex)
{
    CachingManager manager;
    const char url[] = "http://h/b.bundle";
    std::string entry = manager.GetCacheEntryPath(url, true);
    ASSERT_FALSE(entry.empty());
    const char kFormat[] = "__info format wrong.";
    struct Case
    {
        const char* index;
        int version;
        const char* error;
    };
    // The first non-blank line is the version and the others are file names, of which there must
    // be at least one. Blank lines are skipped. "99999999999" does not fit an int, and a carriage
    // return left in a name spoils the whole index.
    const Case cases[] = {
        {"7\nb\na\n", 7, ""},
        {"\n\n7\n\na\n", 7, ""},
        {"7\n", -1, kFormat},
        {"abc\na\n", -1, kFormat},
        {"99999999999\na\n", -1, kFormat},
        {"", -1, kFormat},
        // Names that would leave the entry folder.
        {"7\n../../x\n", -1, kFormat},
        {"7\na\n..\n", -1, kFormat},
        {"7\na\r\n", -1, kFormat},
    };
    for (const Case& c : cases)
    {
        WriteText(entry + "/__info", c.index);
        // Both readers must agree on every row: the version is -1 exactly when ReadEntryIndex
        // fails.
        EXPECT_EQ(manager.GetVersionFromCache(url), c.version) << c.index;
        CachedBundleFiles files;
        std::string error;
        EXPECT_EQ(manager.ReadEntryIndex(url, files, error), c.version >= 0) << c.index;
        EXPECT_EQ(error, c.error) << c.index;
    }
    CachedBundleFiles files;
    std::string error;
    WriteText(entry + "/__info", "7\nb\na\n");
    ASSERT_TRUE(manager.ReadEntryIndex(url, files, error));
    // File names keep the order of the index; they are not sorted.
    EXPECT_EQ(files.fileNames, (std::vector<std::string>{"b", "a"}));
    // A URL whose entry does not exist and a URL that cannot name an entry give different errors.
    EXPECT_FALSE(manager.ReadEntryIndex("http://h/missing.bundle", files, error));
    EXPECT_EQ(error, "Cannot read __info file.");
    EXPECT_FALSE(manager.ReadEntryIndex("http://h/dir/", files, error));
    EXPECT_EQ(error, "Cannot find cache folder for http://h/dir/");
}

TEST_F(CachingManagerTest, DeletionRefusesLockedEntries)
{
    CachingManager manager;
    ASSERT_TRUE(manager.SelectCacheFolder("Game", 1000));
    std::string entry = manager.GetCacheEntryPath("http://h/c.bundle", true);
    WriteText(entry + "/data", "12345");
    // The file was written behind the manager's back, so its 5 bytes are reported by hand: 1000 -
    // 5 leaves 995.
    manager.AddSpaceUsed(5);
    EXPECT_EQ(manager.GetFreeSpace(), 995);

    LogCapture log;
    {
        File inUse;
        ASSERT_TRUE(inUse.Open(entry + "/data", File::kReadPermission));
        // Even a shared lock, as a reader would hold, must stop both ways of deleting. Each
        // refusal logs one message, and neither the file nor the used space changes.
        ASSERT_TRUE(inUse.Lock(File::kSharedLock, false));
        EXPECT_FALSE(manager.DeleteFromCache("http://h/c.bundle"));
        EXPECT_FALSE(manager.CleanCache());
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Contains(kInUse));
        EXPECT_TRUE(PathExists(entry + "/data"));
        EXPECT_EQ(manager.GetSpaceUsed(), 5);
    }
    // No URL, or none with a leaf, names no entry: the folder stays.
    for (const char* url : {"", "http://h/dir/", "http://h/?id=3"})
        EXPECT_FALSE(manager.DeleteFromCache(url)) << url;
    EXPECT_TRUE(PathExists(entry + "/data"));
    // The lock went with the File at the end of the block above, so the same call now succeeds and
    // gives the 5 bytes back. Repeating it returns false, since nothing is left to delete.
    EXPECT_TRUE(manager.DeleteFromCache("http://h/c.bundle"));
    EXPECT_EQ(manager.GetSpaceUsed(), 0);
    EXPECT_FALSE(manager.DeleteFromCache("http://h/c.bundle"));
    // Puts an entry back so that CleanCache has something to remove; it takes the whole Game
    // folder with it.
    WriteText(entry + "/data", "1");
    EXPECT_TRUE(manager.CleanCache());
    EXPECT_FALSE(PathExists(root + "/Game"));
}

// Older players named an entry by the URL's leaf alone, which cannot tell
// which host wrote it: such an entry is never served, and goes once its leaf
// is stored again.
TEST_F(CachingManagerTest, EntriesNamedByTheLeafAloneAreNeverRead)
{
    const char url[] = "http://h/old.bundle";
    CachingManager manager;
    std::string legacy = root + "/Shared/" + CachingManager::GetLegacyCacheEntryName(url);
    WriteText(legacy + "/__info", "7\nCustomAssetBundle-a\n");
    WriteText(legacy + "/CustomAssetBundle-a", "x");
    EXPECT_EQ(manager.GetVersionFromCache(url), -1);
    // Returns false because the URL has no entry under its present name, yet the folder named by
    // the leaf alone is removed along the way.
    EXPECT_FALSE(manager.DeleteFromCache(url));
    EXPECT_FALSE(PathExists(legacy));
}

TEST_F(CachingManagerTest, SelectingAFolderReadsItsSizeAndRefreshesItsExpiry)
{
    // Expires 100 seconds from now, so the folder outlives the manager's start-up, and selecting
    // it has to write a later time.
    std::string oldIndex = std::to_string(static_cast<long long>(std::time(nullptr)) + 100) + "\n";
    WriteText(root + "/Game/__info", oldIndex);
    WriteText(root + "/Game/e/data", "1234567");
    CachingManager manager;
    ASSERT_TRUE(manager.SelectCacheFolder("Game", 50));
    EXPECT_EQ(manager.GetCurrentFolder().name, "Game");
    EXPECT_GT(manager.GetCurrentFolder().expires, std::time(nullptr));
    std::string index;
    ASSERT_TRUE(LoadFileIntoString(index, root + "/Game/__info"));
    // The first size includes the old index; the free space follows it.
    EXPECT_NE(index, oldIndex);
    // With a ten-digit time the old index is 11 bytes long, so 50 - 7 - 11 leaves 32.
    EXPECT_EQ(manager.GetFreeSpace(), 50 - 7 - static_cast<int64_t>(oldIndex.size()));
}

TEST_F(CachingManagerTest, DiskReaderCommitsIntoTheCurrentFolder)
{
    const char url[] = "http://h/bundle.bundle";
    // Two files: one of 3000 noise bytes, which hardly compress, and an empty one.
    std::vector<uint8_t> stream = CompressLzma(MakeArchiveBody({{"b", NoiseBytes(3000, 1)}, {"a", {}}}));
    CachingManager manager;
    ASSERT_TRUE(manager.SelectCacheFolder("Game", 1 << 20));
    // The second pass stores version 4 over version 3 of the same URL, so it covers replacing an
    // entry as well as adding one.
    for (int version : {3, 4})
    {
        CompressedFileStreamDiskCache reader(url, version, manager);
        reader.Feed(stream.data(), stream.size());
        reader.Finish();
        ASSERT_STREQ(reader.GetError(), nullptr);
        EXPECT_EQ(manager.GetVersionFromCache(url), version);
        // The earlier entry was deleted first, so its bytes no longer count.
        EXPECT_EQ(manager.GetSpaceUsed(),
                  CachingManager::GetFolderSize(manager.GetCacheEntryPath(url, false)));
    }
    std::set<std::string> temporary;
    EXPECT_TRUE(ListDirectoryContents(root + "/Temp", temporary));
    // Both readers of the loop are gone by now, and neither may leave a working folder behind.
    EXPECT_TRUE(temporary.empty());

    // Too little space: nothing is committed and the old entry is gone.
    ASSERT_TRUE(manager.SelectCacheFolder("Game", 100));
    CompressedFileStreamDiskCache reader(url, 5, manager);
    reader.Feed(stream.data(), stream.size());
    // The error is there after Feed alone; Finish is not needed to notice that 3000 bytes do not
    // fit into 100.
    EXPECT_STREQ(reader.GetError(), "Not enough space in cache to write file.");
    EXPECT_EQ(manager.GetVersionFromCache(url), -1);
}
} // namespace
