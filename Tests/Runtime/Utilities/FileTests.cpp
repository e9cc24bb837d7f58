/*
 * Checks opening, storing, deleting, listing and locking against the real file system. The fixture
 * makes a temporary folder the base directory, so relative names pass through the path resolution
 * while the helpers inspect the results by absolute path. Failures are checked twice: by the
 * returned value and by the log entries that ReportsDuring collects around a call. Conditions that
 * are hard to reach otherwise come from FIFOs, /dev/full, a file size limit, looping links and a
 * child process without write permission.
 */
#include "Runtime/Utilities/File.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Utilities/ReadUntilClosed.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Reads with a standard stream, independent of the functions under test. A missing file gives an
// empty string, so tests that care about the difference also ask Exists.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat looks at the entry itself, so a link counts as existing even when its target does not.
bool Exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The entries are copied out before the capture ends. An ASSERT inside the action leaves only the
// action, not the test that passed it.
std::vector<LogCapture::Entry> ReportsDuring(const std::function<void()>& action)
{
    LogCapture capture;
    action();
    return capture.Entries();
}

// Keeps just the texts, so that comparing the whole list also catches a report too many or too
// few.
std::vector<std::string> Messages(const std::vector<LogCapture::Entry>& reports)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& report : reports)
        messages.push_back(report.message);
    return messages;
}

// Every name in the folder, hidden ones included.
std::set<std::string> NamesIn(const std::string& folder)
{
    // Subfolders are listed but not entered, and the set makes the order of the directory
    // irrelevant.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct Store
{
    std::string path;
    std::string data;
};

// Runs the stores in a child process for which the folder refuses new
// entries: as the unprivileged user "nobody" when the tests run as root,
// since root may add entries to any folder. Each store comes back as one
// line: its result, then its reports. Empty when the folder cannot be made
// read-only for the child.
std::vector<std::string> StoreWhereTheFolderRefusesNewEntries(const std::string& folder,
                                                              const std::vector<Store>& stores)
{
    int results[2];
    if (pipe(results) != 0)
        return {};
    // The stores run in a child because a process that gives up root this way cannot take it back.
    // The child inherits the base directory, so relative store paths still resolve.
    const pid_t child = fork();
    if (child == 0)
    {
        close(results[0]);
        const gid_t nobody = 65534;
        // The group must change first: once the user ID is no longer root, setgid would be
        // refused.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(1);
        // If the folder is still writable the setup proves nothing. The child then leaves without
        // writing, and the parent returns an empty list.
        if (access(folder.c_str(), W_OK) == 0)
            _exit(1);
        std::string lines;
        for (const Store& store : stores)
        {
            bool stored = false;
            const std::vector<LogCapture::Entry> reports = ReportsDuring(
                [&] { stored = StoreBytesToFile(store.data.data(), store.data.size(), store.path); });
            lines += stored ? "stored" : "refused";
            // A refused store reads, for example, "refused: Failed to open file at path:
            // locked/shut.bin". A store without reports is the bare result word.
            for (const LogCapture::Entry& report : reports)
                lines += ": " + report.message;
            lines += "\n";
        }
        (void)!write(results[1], lines.data(), lines.size());
        // _exit skips exit handlers and the stdio buffers copied from the parent, which would
        // otherwise be flushed twice.
        _exit(0);
    }
    // While the parent holds this end open the pipe never reports its end, and the read below
    // would wait forever.
    close(results[1]);
    const std::string text = ReadUntilClosed(results[0]);
    int status = 0;
    // Waiting comes after reading: a child blocked on a full pipe could not exit. The status is
    // not examined, since a child that gave up shows as empty text.
    waitpid(child, &status, 0);
    std::vector<std::string> lines;
    // Each newline ends one line; text after the last newline would be dropped.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Relative paths resolve against a fresh temporary folder.
class FileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        // The base directory is process-wide, so the old one is kept for TearDown to put back.
        m_SavedBase = GetBaseDirectory();
        SetBaseDirectory(m_Folder.Path());
    }
    void TearDown() override { SetBaseDirectory(m_SavedBase); }

    std::string Write(const std::string& name, const std::string& contents) const
    {
        return m_Folder.Write(name, contents);
    }
    // Creates missing parents as well, accepts a folder that already exists, and returns the
    // absolute path.
    std::string Folder(const std::string& name) const
    {
        fs::create_directories(m_Folder / name);
        return m_Folder / name;
    }

    // Joining a name to it gives an absolute path, which tests use to check a result without the
    // base directory. TearDown restores the old base before this member is destroyed.
    TemporaryFolder m_Folder;

private:
    std::string m_SavedBase;
};

TEST(FilePaths, RelativePathsJoinTheBaseDirectory)
{
    std::string saved = GetBaseDirectory();
    SetBaseDirectory("/data");
    // An empty path gives the base itself without a trailing slash, a trailing slash in the input
    // survives, and absolute paths ignore the base.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b", "/data/a/b"}, {"/x", "/x"}, {"", "/data"}, {"a/", "/data/a/"}, {"/", "/"}};
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(absolute, MakeAbsolutePath(path)) << path;
    // With an empty base nothing is prepended, not even a slash, which would turn "a/b" into an
    // absolute path.
    SetBaseDirectory("");
    EXPECT_EQ("a/b", MakeAbsolutePath("a/b"));
    SetBaseDirectory(saved);

    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath("./a"));
    EXPECT_TRUE(IsAbsolutePath("/"));
    EXPECT_TRUE(IsAbsolutePath("/a"));
}

TEST_F(FileTest, FailedOpenReportsThePathAsPassed)
{
    File file;
    bool opened = true;
    std::vector<LogCapture::Entry> reports =
        ReportsDuring([&] { opened = file.Open("missing/file.bin", File::kReadPermission); });
    EXPECT_FALSE(opened);
    EXPECT_FALSE(file.IsOpen());
    // The handle keeps the path of a failed open, as passed and not as resolved.
    EXPECT_EQ("missing/file.bin", file.GetPath());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("Failed to open file at path: missing/file.bin", reports[0].message);
    EXPECT_EQ(kLogModeError, reports[0].mode);
    EXPECT_EQ("Runtime/Utilities/File.cpp", reports[0].file);

    // Read and write needs an existing file; write creates one.
    reports = ReportsDuring([&] { opened = file.Open("new.bin", File::kReadWritePermission); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(1u, reports.size());
    EXPECT_TRUE(file.Open("new.bin", File::kWritePermission));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(Exists(m_Folder / "new.bin"));
}

TEST_F(FileTest, ReadsAndWritesAtPositions)
{
    File file;
    ASSERT_TRUE(file.Open("data.bin", File::kWritePermission));
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(10, file.GetPosition());
    ASSERT_TRUE(file.Close());

    ASSERT_TRUE(file.Open("data.bin", File::kReadPermission));
    char buffer[16] = {};
    // Three bytes from 5 leave the position at 8. The 16-byte read then gets only the 2 that
    // remain and stops at 10, and the next read returns 0 without an error.
    EXPECT_EQ(3u, file.ReadAt(5, buffer, 3));
    EXPECT_EQ("567", std::string(buffer, 3));
    EXPECT_EQ(8, file.GetPosition());
    EXPECT_EQ(2u, file.Read(buffer, sizeof(buffer))); // short at the end
    EXPECT_EQ("89", std::string(buffer, 2));
    EXPECT_EQ(10, file.GetPosition());
    EXPECT_EQ(0u, file.Read(buffer, sizeof(buffer)));
    EXPECT_EQ(2u, file.ReadAt(2, buffer, 2));
    EXPECT_EQ("23", std::string(buffer, 2));

    EXPECT_EQ(0u, file.ReadAt(-5, buffer, 2)); // a failed seek
    // After a failed seek the position is unknown, which -1 records. ReadAt(0) below recovers,
    // because its seek succeeds.
    EXPECT_EQ(-1, file.GetPosition());
    EXPECT_EQ(0u, file.ReadAt(-1, buffer, 2)); // -1 never counts as the current position
    EXPECT_EQ(2u, file.ReadAt(0, buffer, 2));
    EXPECT_EQ("01", std::string(buffer, 2));
    EXPECT_TRUE(file.Close());
}

// A FIFO cannot seek, so a positioned read on one succeeds only when it
// does not seek.
TEST_F(FileTest, ReadAtTheCurrentPositionDoesNotSeek)
{
    std::string fifo = m_Folder / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opening a FIFO for both reading and writing does not wait for a partner on Linux. It also
    // provides the writer that the read-only open below would otherwise wait for.
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(6, write(writer, "abcdef", 6));

    File file;
    ASSERT_TRUE(file.Open("fifo", File::kReadPermission));
    char buffer[3];
    EXPECT_EQ(3u, file.ReadAt(0, buffer, 3));
    EXPECT_EQ("abc", std::string(buffer, 3));
    // The first read moved the tracked position to 3, so this offset matches it and no seek is
    // tried.
    EXPECT_EQ(3u, file.ReadAt(3, buffer, 3));
    EXPECT_EQ("def", std::string(buffer, 3));
    EXPECT_EQ(0u, file.ReadAt(1, buffer, 1)); // needs a seek, which fails
    EXPECT_EQ(-1, file.GetPosition());
    EXPECT_TRUE(file.Close());
    close(writer);
}

TEST_F(FileTest, SwitchingBetweenReadingAndWritingKeepsPositions)
{
    Write("data.bin", "0123456789");
    File file;
    ASSERT_TRUE(file.Open("data.bin", File::kReadWritePermission));
    // C streams need a seek or flush between reading and writing, which File must supply. Trace:
    // read 0-1, write XY at 2-3, read "45" at 4-5, write Z at 6, read '7' at 7. The last two calls
    // name no offset and rely on the position alone.
    char buffer[2];
    EXPECT_EQ(2u, file.ReadAt(0, buffer, 2));
    EXPECT_TRUE(file.WriteAt(2, "XY", 2));
    EXPECT_EQ(2u, file.ReadAt(4, buffer, 2));
    EXPECT_EQ("45", std::string(buffer, 2));
    EXPECT_TRUE(file.Write("Z", 1));
    EXPECT_EQ(1u, file.Read(buffer, 1));
    EXPECT_EQ('7', buffer[0]);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ("01XY45Z789", ReadAll(m_Folder / "data.bin"));
}

TEST_F(FileTest, SetFileLengthActsOnTheOpenFile)
{
    // The working directory is not the base directory: the open file is the
    // one in the base directory.
    ASSERT_NE(fs::current_path().string(), m_Folder.Path());
    // The last check looks for this name in the working directory, so the process ID keeps it from
    // matching another run's file.
    const std::string name = "set-length-" + std::to_string(getpid()) + ".bin";
    File file;
    ASSERT_TRUE(file.Open(name, File::kWritePermission));
    EXPECT_TRUE(file.Write("0123456789", 10)); // still buffered
    // The ten buffered bytes must reach the file before it is cut. Otherwise the close would write
    // them afterwards and undo the new length.
    EXPECT_TRUE(file.SetFileLength(4));
    EXPECT_EQ(4, GetFileLength(name));
    // Growing from 4 to 100 adds 96 zero bytes; the digits cut off earlier must not come back.
    EXPECT_TRUE(file.SetFileLength(100));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(100, GetFileLength(name));
    EXPECT_EQ(std::string("0123") + std::string(96, '\0'), ReadAll(m_Folder / name));
    EXPECT_FALSE(Exists(name));
}

TEST_F(FileTest, AnUnopenedHandleReportsEachOperation)
{
    File file;
    char buffer[4];
    // Reads are turned into a bool by comparing the count with 0, so that all operations can share
    // one loop and one expected outcome.
    const std::pair<std::function<bool()>, const char*> cases[] = {
        {[&] { return file.Read(buffer, 4) != 0; }, "Reading failed because the file was not opened"},
        {[&] { return file.ReadAt(0, buffer, 4) != 0; }, "Reading failed because the file was not opened"},
        {[&] { return file.Write("x", 1); }, "Writing failed because the file was not opened"},
        {[&] { return file.WriteAt(0, "x", 1); }, "Writing failed because the file was not opened"},
        {[&] { return file.Lock(File::kSharedLock, false); },
         "Locking failed because the file was not opened"},
        {[&] { return file.SetFileLength(0); }, "Setting the length failed because the file was not opened"},
    };
    for (const auto& [operation, message] : cases)
    {
        bool succeeded = true;
        std::vector<LogCapture::Entry> reports = ReportsDuring([&] { succeeded = operation(); });
        EXPECT_FALSE(succeeded) << message;
        EXPECT_EQ(std::vector<std::string>{message}, Messages(reports));
    }
    EXPECT_TRUE(file.Close()); // closing nothing is fine
}

TEST_F(FileTest, AFailedCloseIsReportedAsAFailure)
{
    File file;
    bool closed = true;
    std::vector<LogCapture::Entry> reports = ReportsDuring(
        [&]
        {
            // Linux lets /dev/full be opened but fails each write to it for lack of space, so the
            // error appears only when buffered data is flushed.
            ASSERT_TRUE(file.Open("/dev/full", File::kWritePermission));
            EXPECT_TRUE(file.Write("buffered", 8)); // stdio holds it until the close
            closed = file.Close();
        });
    EXPECT_FALSE(closed);
    EXPECT_EQ(std::vector<std::string>{"Closing file /dev/full"}, Messages(reports));
    // The handle is released even though closing failed, so the same object can be opened again
    // below.
    EXPECT_FALSE(file.IsOpen());

    // Too much for the buffer fails at the write itself.
    std::string large(1 << 20, 'x');
    // At 1 MiB the data cannot wait in the buffer, so Write itself meets the error. The reports of
    // this step are not compared.
    bool written = true;
    ReportsDuring(
        [&]
        {
            ASSERT_TRUE(file.Open("/dev/full", File::kWritePermission));
            written = file.Write(large.data(), large.size());
            file.Close();
        });
    EXPECT_FALSE(written);

    bool stored = true;
    reports = ReportsDuring([&] { stored = StoreBytesToFile("data", 4, "/dev/full"); });
    EXPECT_FALSE(stored);
    // The message names /dev/full and no temporary file, so the device was written directly and
    // not replaced.
    EXPECT_EQ(std::vector<std::string>{"Closing file /dev/full"}, Messages(reports));
}

TEST_F(FileTest, StoreBytesToFileReplacesTheWholeFile)
{
    EXPECT_TRUE(StoreBytesToFile("first", 5, "stored.bin"));
    EXPECT_EQ("first", ReadAll(m_Folder / "stored.bin"));

    // The mode is changed by hand so that the check after the second store shows whether the old
    // file's permissions carry over to the new contents.
    ASSERT_EQ(0, chmod((m_Folder / "stored.bin").c_str(), 0640));
    EXPECT_TRUE(StoreBytesToFile("second!", 7, "stored.bin"));
    EXPECT_EQ("second!", ReadAll(m_Folder / "stored.bin"));
    struct stat status;
    ASSERT_EQ(0, stat((m_Folder / "stored.bin").c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 0777);

    // Zero bytes is a valid store and leaves an empty file.
    EXPECT_TRUE(StoreBytesToFile("", 0, "empty.bin"));
    EXPECT_EQ(0, GetFileLength("empty.bin"));

    // Through a symbolic link the target is replaced and the link stays.
    ASSERT_EQ(0, symlink("stored.bin", (m_Folder / "link").c_str()));
    EXPECT_TRUE(StoreBytesToFile("third", 5, "link"));
    EXPECT_TRUE(fs::is_symlink(m_Folder / "link"));
    EXPECT_EQ("third", ReadAll(m_Folder / "stored.bin"));

    // The exact listing also proves that no temporary file stays behind after successful stores.
    EXPECT_EQ((std::set<std::string>{"empty.bin", "link", "stored.bin"}), NamesIn(m_Folder.Path()));

    bool stored = true;
    std::vector<LogCapture::Entry> reports =
        ReportsDuring([&] { stored = StoreBytesToFile("x", 1, "no/folder.bin"); });
    EXPECT_FALSE(stored);
    EXPECT_EQ(std::vector<std::string>{"Failed to open file at path: no/folder.bin"}, Messages(reports));
}

// A writable file in a folder that refuses new entries is written in place;
// what cannot be written is refused with the path that failed.
TEST_F(FileTest, StoreBytesToFileWritesInPlaceWhereTheFolderRefusesNewEntries)
{
    // The unprivileged child must be able to pass through this folder to reach "locked" inside it.
    ASSERT_EQ(0, chmod(m_Folder.Path().c_str(), 0755));
    Write("locked/open.bin", "old contents");
    Write("locked/shut.bin", "old contents");
    ASSERT_EQ(0, chmod((m_Folder / "locked/open.bin").c_str(), 0666));
    ASSERT_EQ(0, chmod((m_Folder / "locked/shut.bin").c_str(), 0444));
    // Write permission goes last, after the files exist and have their own modes. Without it no
    // temporary file can be created beside them.
    ASSERT_EQ(0, chmod((m_Folder / "locked").c_str(), 0555));

    const std::vector<std::string> results = StoreWhereTheFolderRefusesNewEntries(
        m_Folder / "locked",
        {{"locked/open.bin", "new"}, {"locked/shut.bin", "new"}, {"locked/new.bin", "new"}});
    // Made writable again before any check or skip can leave the test, so that the folder's
    // contents can be removed.
    chmod((m_Folder / "locked").c_str(), 0755);
    if (results.empty())
        GTEST_SKIP() << "no user for whom the folder is read-only";

    // The refusals name the path as the caller passed it. The last listing confirms that the
    // refused new file was not created.
    EXPECT_EQ(results,
              (std::vector<std::string>{"stored", "refused: Failed to open file at path: locked/shut.bin",
                                        "refused: Failed to open file at path: locked/new.bin"}));
    EXPECT_EQ("new", ReadAll(m_Folder / "locked/open.bin"));
    EXPECT_EQ("old contents", ReadAll(m_Folder / "locked/shut.bin"));
    EXPECT_EQ((std::set<std::string>{"open.bin", "shut.bin"}), NamesIn(m_Folder / "locked"));
}

TEST_F(FileTest, StoreBytesToFileKeepsHardLinks)
{
    Write("first.bin", "old contents");
    // Renaming a temporary file over first.bin would give that name a new file and leave
    // second.bin with the old contents. A file with several names must therefore be written in
    // place, and its link count stays 2.
    ASSERT_EQ(0, link((m_Folder / "first.bin").c_str(), (m_Folder / "second.bin").c_str()));
    EXPECT_TRUE(StoreBytesToFile("new", 3, "first.bin"));
    EXPECT_EQ("new", ReadAll(m_Folder / "second.bin"));
    struct stat status;
    ASSERT_EQ(0, stat((m_Folder / "first.bin").c_str(), &status));
    EXPECT_EQ(2u, status.st_nlink);
}

TEST_F(FileTest, AFailedStoreLeavesTheOldFileWhole)
{
    Write("kept.bin", "old contents");
    // A file size limit makes the write fail part way, as a full disk would.
    signal(SIGXFSZ, SIG_IGN);
    // Exceeding the limit raises SIGXFSZ, whose default action ends the process; with the signal
    // ignored the write returns an error instead.
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Sixteen bytes
    // is enough for the 12 already in the file but far below the 1000 to be stored.
    limit.rlim_cur = 16;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    std::string data(1000, 'n');
    bool stored = true;
    std::vector<LogCapture::Entry> reports =
        ReportsDuring([&] { stored = StoreBytesToFile(data.data(), data.size(), "kept.bin"); });
    // The limit applies to the whole process, so it is lifted before anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(stored);
    // The report names the file that failed: the temporary one.
    ASSERT_EQ(1u, reports.size());
    // The message begins with the absolute path of a ".tmp-" file in the target's folder and ends
    // with the name the caller passed.
    EXPECT_EQ(0u, reports[0].message.rfind("Writing to file " + (m_Folder / ".tmp-"), 0))
        << reports[0].message;
    EXPECT_TRUE(reports[0].message.ends_with(" to replace kept.bin")) << reports[0].message;
    EXPECT_EQ("old contents", ReadAll(m_Folder / "kept.bin"));
    EXPECT_EQ(std::set<std::string>{"kept.bin"}, NamesIn(m_Folder.Path())); // no temporary file left
}

TEST_F(FileTest, LoadFileIntoStringTakesRegularFilesOnly)
{
    Write("empty", "");
    // The explicit length keeps the embedded NUL, and FF is not valid UTF-8: contents must come
    // back byte for byte, not as text.
    Write("binary", std::string("a\0b\xFF", 4));
    Folder("folder");
    ASSERT_EQ(0, mkfifo((m_Folder / "fifo").c_str(), 0600)); // no writer: opening must not wait

    struct Case
    {
        std::string path;
        bool loaded;
        std::string contents;
        bool reported;
    };
    // A missing file fails silently, while an existing path of the wrong kind is reported.
    // /dev/zero would never come to an end if it were read.
    const Case cases[] = {
        {"empty", true, "", false},
        {"binary", true, std::string("a\0b\xFF", 4), false},
        {m_Folder / "binary", true, std::string("a\0b\xFF", 4), false},
        {"missing", false, "unchanged", false},
        {"fifo", false, "unchanged", true},
        {"/dev/zero", false, "unchanged", true},
        {"folder", false, "unchanged", true},
    };
    for (const Case& c : cases)
    {
        // A marker that must survive each failure: the output string is replaced only when the
        // load succeeds.
        std::string contents = "unchanged";
        // Starts as the opposite of the expected result, so the check cannot pass without the call
        // setting it.
        bool loaded = !c.loaded;
        std::vector<LogCapture::Entry> reports =
            ReportsDuring([&] { loaded = LoadFileIntoString(contents, c.path); });
        EXPECT_EQ(c.loaded, loaded) << c.path;
        EXPECT_EQ(c.contents, contents) << c.path;
        ASSERT_EQ(c.reported ? 1u : 0u, reports.size()) << c.path;
        if (c.reported)
        {
            EXPECT_EQ("Failed to read file at path: " + c.path + " (not a regular file)", reports[0].message);
        }
    }
}

TEST_F(FileTest, LoadFileBytesReadsTheStart)
{
    Write("abc", "abcdef");
    // Zero filling ends the three loaded bytes with a NUL, which lets the next check read the
    // buffer as a C string.
    char buffer[10] = {};
    EXPECT_TRUE(LoadFileBytes("abc", buffer, 3));
    EXPECT_EQ("abc", std::string(buffer));
    EXPECT_TRUE(LoadFileBytes("abc", buffer, 0));
    // The file has 6 bytes, so asking for 7 fails; a short read does not count as success.
    EXPECT_FALSE(LoadFileBytes("abc", buffer, 7));
    EXPECT_FALSE(LoadFileBytes("missing", buffer, 1));
}

TEST_F(FileTest, FileLengthsAreSixtyFourBit)
{
    // The cast comes before the shift, which would overflow an int. The result, 5368709120, is
    // above 4294967296, so a length cut to 32 bits would show as 1 GiB.
    const std::int64_t fiveGiB = std::int64_t(5) << 30;
    Write("large", "");
    ASSERT_TRUE(TruncateFileAtPath("large", fiveGiB)); // sparse: takes no space
    EXPECT_EQ(fiveGiB, GetFileLength("large"));
    EXPECT_EQ(fiveGiB, GetFileLength(m_Folder / "large"));

    File file;
    ASSERT_TRUE(file.Open("large", File::kReadWritePermission));
    // This is the last byte of the file, so the seek needs a 64-bit offset and the length does not
    // change.
    EXPECT_TRUE(file.WriteAt(fiveGiB - 1, "z", 1));
    char last = 0;
    EXPECT_EQ(1u, file.ReadAt(fiveGiB - 1, &last, 1));
    EXPECT_EQ('z', last);
    EXPECT_TRUE(file.Close());

    // A missing file has length 0, the same as an empty one; callers that need the difference must
    // ask for existence separately.
    EXPECT_EQ(0, GetFileLength("missing"));
    EXPECT_FALSE(TruncateFileAtPath("missing", 1));
}

TEST_F(FileTest, ExistenceTests)
{
    Write("file", "x");
    Folder("folder");
    ASSERT_EQ(0, symlink("file", (m_Folder / "fileLink").c_str()));
    ASSERT_EQ(0, symlink("folder", (m_Folder / "folderLink").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (m_Folder / "dangling").c_str()));

    struct Case
    {
        const char* path;
        bool file, directory, exists;
    };
    // The file and directory tests follow links, while PathExists accepts the link itself: the
    // dangling one exists but is neither. An empty path resolves to the base folder. "file/inside"
    // has a file where a folder is needed and counts as missing.
    const Case cases[] = {
        {"file", true, false, true},          {"folder", false, true, true},
        {"fileLink", true, false, true},      {"folderLink", false, true, true},
        {"dangling", false, false, true},     {"missing", false, false, false},
        {"file/inside", false, false, false}, {"", false, true, true},
    };
    std::vector<LogCapture::Entry> reports = ReportsDuring(
        [&]
        {
            for (const Case& c : cases)
            {
                EXPECT_EQ(c.file, FileExistsAtPath(c.path)) << c.path;
                EXPECT_EQ(c.file, IsFileAt(MakeAbsolutePath(c.path))) << c.path;
                EXPECT_EQ(c.directory, DirectoryExistsAtPath(c.path)) << c.path;
                EXPECT_EQ(c.exists, PathExists(c.path)) << c.path;
            }
        });
    EXPECT_TRUE(reports.empty()); // missing paths are no failure

    // A status query that fails otherwise is reported with errno.
    ASSERT_EQ(0, symlink("loopB", (m_Folder / "loopA").c_str()));
    // The two links point at each other, so following either fails with ELOOP. That is not the
    // same as a missing path, so it is reported while the answer is still false.
    ASSERT_EQ(0, symlink("loopA", (m_Folder / "loopB").c_str()));
    bool exists = true;
    reports = ReportsDuring([&] { exists = FileExistsAtPath("loopA"); });
    EXPECT_FALSE(exists);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("Failed to query the status of path: " + (m_Folder / "loopA"), reports[0].message);
    EXPECT_EQ(ELOOP, reports[0].errorNum);
}

TEST_F(FileTest, CreateDirectoryAt)
{
    EXPECT_TRUE(CreateDirectoryAt("made"));
    struct stat status;
    ASSERT_EQ(0, stat((m_Folder / "made").c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(0700u, status.st_mode & 0777);

    Write("made/inside", "kept");
    // An existing folder counts as success, but a file in its place does not, and missing parents
    // are not created.
    EXPECT_TRUE(CreateDirectoryAt("made")); // already there, untouched
    EXPECT_EQ("kept", ReadAll(m_Folder / "made/inside"));

    Write("file", "x");
    EXPECT_FALSE(CreateDirectoryAt("file"));
    EXPECT_EQ("x", ReadAll(m_Folder / "file"));
    EXPECT_FALSE(CreateDirectoryAt("missing/child"));
}

TEST_F(FileTest, DeleteFileAtLeavesDirectories)
{
    Write("file", "x");
    Folder("folder");
    ASSERT_EQ(0, symlink("folder", (m_Folder / "folderLink").c_str()));
    EXPECT_TRUE(DeleteFileAt("file"));
    EXPECT_FALSE(Exists(m_Folder / "file"));
    // A folder is refused, yet a link to one is deleted below, because the entry's own type
    // decides and not its target's.
    EXPECT_FALSE(DeleteFileAt("folder"));
    EXPECT_TRUE(Exists(m_Folder / "folder"));
    EXPECT_TRUE(DeleteFileAt("folderLink")); // the link, not the folder
    EXPECT_TRUE(Exists(m_Folder / "folder"));
    EXPECT_FALSE(DeleteFileAt("missing"));
}

TEST_F(FileTest, DeletePathAtRemovesLinksNotTheirTargets)
{
    Write("outside/file", "target");
    Folder("outside/folder");
    Write("outside/folder/inner", "target");

    Write("tree/a/b/c/deep", "x");
    Write("tree/.hidden", "x");
    Write("tree/a/.DS_Store", "x");
    // The two absolute links lead out of the tree. Following them while deleting would destroy the
    // contents of "outside", which is checked afterwards.
    ASSERT_EQ(0, symlink((m_Folder / "outside/file").c_str(), (m_Folder / "tree/fileLink").c_str()));
    ASSERT_EQ(0, symlink((m_Folder / "outside/folder").c_str(), (m_Folder / "tree/a/folderLink").c_str()));
    ASSERT_EQ(0, symlink("loopB", (m_Folder / "tree/loopA").c_str()));
    ASSERT_EQ(0, symlink("loopA", (m_Folder / "tree/loopB").c_str()));
    // Leads from tree/a back to tree, so a walk that followed links would keep re-entering the
    // same folders.
    ASSERT_EQ(0, symlink("..", (m_Folder / "tree/a/up").c_str()));
    ASSERT_EQ(0, mkfifo((m_Folder / "tree/a/fifo").c_str(), 0600));
    std::string deep = "tree/deep";
    // Two hundred nested folders check that the deletion copes with depth as well as with odd
    // entries.
    for (int level = 0; level < 200; ++level)
        deep += "/d";
    Folder(deep);

    EXPECT_TRUE(DeletePathAt("tree"));
    EXPECT_FALSE(Exists(m_Folder / "tree"));
    EXPECT_EQ("target", ReadAll(m_Folder / "outside/file"));
    EXPECT_EQ("target", ReadAll(m_Folder / "outside/folder/inner"));

    EXPECT_TRUE(DeletePathAt("outside/file"));
    EXPECT_FALSE(Exists(m_Folder / "outside/file"));
    EXPECT_FALSE(DeletePathAt("missing"));
    // Unlike DeletePathAt, this one returns a number in which 0 means success.
    EXPECT_NE(0, DeletePathRecursive(m_Folder / "missing"));
}

TEST_F(FileTest, ListingsSkipIgnoredNames)
{
    for (const char* name : {".DS_Store", "CVS", "a~", "b.TMP", "c.tmp2", "d", "bad\xFF"})
        Write(std::string("list/") + name, "");
    Folder("list/sub");

    // Results are added to the set, so an entry that was there before must survive.
    std::set<std::string> paths = {"already/there"};
    EXPECT_TRUE(ListDirectoryContents("list", paths));
    // Each result is the folder path as passed plus the name, so a relative request gives relative
    // paths. Names need not be valid UTF-8, and subfolders are listed without their contents.
    EXPECT_EQ((std::set<std::string>{"already/there", "list/bad\xFF", "list/c.tmp2", "list/d", "list/sub"}),
              paths);

    paths.clear();
    // The trailing slash must not be doubled when names are appended, or this lookup would fail.
    EXPECT_TRUE(ListDirectoryContents(m_Folder / "list/", paths));
    EXPECT_EQ(1u, paths.count(m_Folder / "list/d"));

    EXPECT_FALSE(ListDirectoryContents("missing", paths));
    EXPECT_FALSE(ListDirectoryContents("list/d", paths));
}

TEST(FileNames, IgnoredNames)
{
    // Ignored are the empty name, names that begin with a dot, "cvs" in any case, names that end
    // in '~' and names that end in ".tmp" in any case. The near misses show that these are
    // whole-name, prefix and suffix tests: "cvsx", "a~b" and "x.tm" stay.
    const std::pair<const char*, bool> cases[] = {
        {"", true},     {".tmp", true}, {"x.tm", false}, {"x.tmp", true},   {"X.TMP", true}, {"tmp", false},
        {"cvs", true},  {"CvS", true},  {"cvsx", false}, {"xcvs", false},   {"a~", true},    {"~", true},
        {"a~b", false}, {".git", true}, {"a.", false},   {"c.tmp2", false}, {"d", false},
    };
    for (const auto& [name, ignored] : cases)
        EXPECT_EQ(ignored, IsIgnoredFileName(name, std::strlen(name))) << name;
}

TEST_F(FileTest, LockDetection)
{
    Write("cache/entry/data", "x");
    Write("cache/other", "y");
    Write("cache/.hidden", "z");
    // Nothing has the FIFO open for writing, so a plain blocking open for reading would hang the
    // search; the link below would lead it in circles if followed.
    ASSERT_EQ(0, mkfifo((m_Folder / "cache/fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink("..", (m_Folder / "cache/entry/up").c_str()));
    EXPECT_FALSE(IsAnyFileLockedUnder("cache"));
    EXPECT_FALSE(IsAnyFileLockedUnder("missing"));

    // Another descriptor takes an exclusive lock.
    int holder = open((m_Folder / "cache/entry/data").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file description, so a second open of the same file conflicts
    // even within one process. That lets the test be both holder and rival.
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    EXPECT_TRUE(IsAnyFileLockedUnder("cache"));
    EXPECT_TRUE(IsAnyFileLockedUnder("cache/entry/data"));
    EXPECT_FALSE(IsAnyFileLockedUnder("cache/other"));
    File file;
    ASSERT_TRUE(file.Open("cache/entry/data", File::kReadPermission));
    EXPECT_FALSE(file.Lock(File::kSharedLock, false));
    ASSERT_EQ(0, flock(holder, LOCK_UN));
    EXPECT_FALSE(IsAnyFileLockedUnder("cache"));

    // Shared locks go together; an exclusive one waits for them.
    EXPECT_TRUE(file.Lock(File::kSharedLock, false));
    ASSERT_EQ(0, flock(holder, LOCK_SH | LOCK_NB));
    // A shared lock counts as locked too, although another shared lock could still be taken.
    EXPECT_TRUE(IsAnyFileLockedUnder("cache/entry"));
    EXPECT_TRUE(file.Lock(File::kUnlock, false));
    // Unlocking here gives up only this handle's lock; the holder's shared one remains.
    EXPECT_TRUE(IsAnyFileLockedUnder("cache/entry"));
    ASSERT_EQ(0, flock(holder, LOCK_UN));
    EXPECT_TRUE(file.Lock(File::kExclusiveLock, true));
    EXPECT_EQ(-1, flock(holder, LOCK_EX | LOCK_NB));
    EXPECT_TRUE(file.Close());
    // Closing the file released its exclusive lock without an explicit unlock, so the holder can
    // now take its own.
    EXPECT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
    close(holder);

    // Listings skip hidden names, so their locks do not count.
    holder = open((m_Folder / "cache/.hidden").c_str(), O_RDONLY);
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    EXPECT_FALSE(IsAnyFileLockedUnder("cache"));
    close(holder);
}

TEST_F(FileTest, CreateEmptyFileChecksTheName)
{
    Folder("in");
    auto repeat = [](const std::string& text, int count)
    {
        std::string result;
        for (int i = 0; i < count; ++i)
            result += text;
        return result;
    };
    // Names are measured twice, first in UTF-16 units and then in bytes. 254 units pass and 255 do
    // not; 86 three-byte characters are only 86 units but 258 bytes, so the byte limit refuses
    // them. The 128 four-byte characters break both limits and get the unit message.
    const std::string tooManyUnits = "str.length >= 255";
    struct Case
    {
        std::string leaf;
        bool created;
        std::string report; // empty for none
        int mode;
    };
    const Case cases[] = {
        {"short", true, "", 0},
        {repeat("a", 254), true, "", 0},
        {repeat("a", 255), false, tooManyUnits, 0x8011},
        {repeat("\xC3\xA9", 100), true, "", 0},                         // 200 bytes
        {repeat("\xF0\x9F\x98\x80", 63), true, "", 0},                  // 126 units, 252 bytes
        {repeat("\xF0\x9F\x98\x80", 128), false, tooManyUnits, 0x8011}, // 256 units
        {repeat("\xE2\x82\xAC", 86), false,
         "File name is longer than 255 bytes: " + repeat("\xE2\x82\xAC", 86), 0x8011},
        {"bad\xFF", false, "File name is not valid UTF-8: bad\xFF", kLogModeError},
    };
    for (const Case& c : cases)
    {
        bool created = !c.created;
        // The "in/" prefix does not count towards the limits: 254 letters after it still pass.
        std::vector<LogCapture::Entry> reports =
            ReportsDuring([&] { created = CreateEmptyFile("in/" + c.leaf); });
        EXPECT_EQ(c.created, created) << c.leaf.size();
        // A refused name must leave no file behind, so existence has to agree with the returned
        // value.
        EXPECT_EQ(c.created, Exists(m_Folder / ("in/" + c.leaf))) << c.leaf.size();
        if (c.created)
        {
            EXPECT_EQ(0, GetFileLength("in/" + c.leaf));
        }
        ASSERT_EQ(c.report.empty() ? 0u : 1u, reports.size()) << c.leaf.size();
        if (!c.report.empty())
        {
            EXPECT_EQ(c.report, reports[0].message);
            EXPECT_EQ(c.mode, reports[0].mode);
        }
    }

    Write("in/existing", "kept");
    // An existing file is refused and keeps its contents. A path that ends in a slash has no name
    // to create.
    EXPECT_FALSE(CreateEmptyFile("in/existing"));
    EXPECT_EQ("kept", ReadAll(m_Folder / "in/existing"));
    EXPECT_FALSE(CreateEmptyFile("missing/file"));
    EXPECT_FALSE(CreateEmptyFile("in/"));
    EXPECT_TRUE(CreateEmptyFile(m_Folder / "absolute"));
}

TEST(Bundle, IsTheExecutablesFolder)
{
    // On Linux this link names the running program, which gives the expected folder whatever the
    // working directory is.
    fs::path executable = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(executable.parent_path().string(), GetBundlePath());
    EXPECT_EQ(executable.parent_path().parent_path().string(), GetBundleParentDirectory());
}
} // namespace
