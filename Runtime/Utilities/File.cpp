/*
 * Wraps POSIX calls and stdio streams for whole-file, positioned and directory work. Relative
 * paths are joined to a shared base directory, which must be set before they are used. File owns
 * one stream and records its offset and last direction, so that it can skip needless seeks yet
 * reposition between reading and writing. StoreBytesToFile resolves links, then either renames a
 * temporary file over the target or writes in place through File. The lock scan builds on the
 * directory listing, while deletion does its own walk so that hidden names go too.
 */
#include "Runtime/Utilities/File.h"

#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_BaseDirectory;

// Reports of internal limits ("a file name of 255 characters or more").
const int kLogModeInternalError = 0x8011;
const std::size_t kMaxLeafUTF16Units = 255;

// Both tables are indexed by File::Mode, so their entries must keep the order of its values 0, 1
// and 2. The open flags do the creating and emptying, because fdopen with "wb" does not truncate.
const int kOpenFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR};
const char* const kStreamModes[] = {"rb", "wb", "r+b"};

// Opens as fopen does with the mode's string, except that a FIFO without a
// peer does not block the open and the descriptor is not inherited by child
// processes (which would hold its locks).
FILE* OpenStream(const std::string& absolutePath, File::Mode mode)
{
    int fd = open(absolutePath.c_str(), kOpenFlags[mode] | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    // Non-blocking mode is wanted for the open alone and is cleared here, so that later reads and
    // writes wait as usual. If fcntl or fdopen fails, the descriptor still belongs to this
    // function and is closed below.
    int flags = fcntl(fd, F_GETFL);
    FILE* stream = nullptr;
    if (flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1)
        stream = fdopen(fd, kStreamModes[mode]);
    if (stream == nullptr)
        close(fd);
    return stream;
}

// Whole-file reads take regular files only: a FIFO or a device has no size
// to read up to.
FILE* OpenRegularFileForReading(const std::string& path, struct stat& status)
{
    FILE* stream = OpenStream(MakeAbsolutePath(path), File::kReadPermission);
    if (stream == nullptr)
        return nullptr;
    // The status comes from the open descriptor, so the size belongs to this very file even if the
    // path is renamed meanwhile. On success the caller owns the stream and must fclose it.
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode))
        return stream;
    fclose(stream);
    ErrorString("Failed to read file at path: " + path + " (not a regular file)");
    return nullptr;
}

// False for a missing path; other failures are reported.
bool QueryStatus(const std::string& absolutePath, struct stat& status)
{
    if (stat(absolutePath.c_str(), &status) == 0)
        return true;
    // Saved at once, since building the message may change errno. ENOTDIR counts as missing too:
    // it arises for "a/b" when "a" is a file.
    int error = errno;
    if (error != ENOENT && error != ENOTDIR)
        ReportLogMessageString("Failed to query the status of path: " + absolutePath, error, __FILE__,
                               __LINE__, kLogModeError, 0, 0);
    return false;
}

// The folder an absolute (or base-relative) path lies in, for the file system.
std::string ParentFolderOf(const std::string& path)
{
    std::string parent = GetParentPath(path);
    if (parent.empty())
        return IsAbsolutePath(path) ? "/" : ".";
    return parent;
}

// Loops because write may accept fewer bytes than asked: with 10 bytes and a first write of 4, the
// pointer moves by 4 and 6 remain. An interrupted call is repeated, and a length of 0 succeeds
// without a call.
bool WriteAll(int fd, const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        ssize_t written = write(fd, bytes, length);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// A folder that lets us write its files but not add or rename entries.
bool IsRefusedByTheFolder(int error)
{
    return error == EACCES || error == EPERM;
}

enum class Replacement
{
    kDone,
    kFailed,
    // The folder does not allow it: write the file in place instead.
    kNotAllowed,
};

// Writes a hidden temporary file beside the target and renames it over the
// target, so that the target holds either its old or its new bytes.
Replacement ReplaceFile(const std::string& target, const struct stat* existing, const void* data,
                        std::size_t length, const std::string& path)
{
    GUID unique;
    unique.Init();
    std::string temporary = JoinPathNames(ParentFolderOf(target), ".tmp-" + GUIDToString(unique));
    // O_EXCL makes the open fail rather than reuse a file of that name. The temporary lies in the
    // target's own folder because rename cannot cross file systems.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        const int error = errno;
        // Nothing to lose without an old file: the in-place write reports it.
        if (existing == nullptr || IsRefusedByTheFolder(error))
            return Replacement::kNotAllowed;
        ReportLogMessageString("Failed to open file at path: " + temporary + " to replace " + path, error,
                               __FILE__, __LINE__, kLogModeError, 0, 0);
        return Replacement::kFailed;
    }
    // The old file's permission bits are copied, since open gave the new file 0666 cut by the
    // umask. fsync comes before the rename, so that the target's name does not move to data still
    // waiting to reach the disk.
    bool written = (existing == nullptr || fchmod(fd, existing->st_mode & 07777) == 0) &&
                   WriteAll(fd, data, length) && fsync(fd) == 0;
    if (close(fd) != 0)
        written = false;
    if (!written)
    {
        unlink(temporary.c_str());
        ErrorString("Writing to file " + temporary + " to replace " + path);
        return Replacement::kFailed;
    }
    if (rename(temporary.c_str(), target.c_str()) == 0)
        return Replacement::kDone;
    const int error = errno;
    unlink(temporary.c_str());
    if (IsRefusedByTheFolder(error))
        return Replacement::kNotAllowed;
    ReportLogMessageString("Renaming file " + temporary + " to " + target, error, __FILE__, __LINE__,
                           kLogModeError, 0, 0);
    return Replacement::kFailed;
}

// Opening empties the target at once, so a failure midway leaves it short. Close runs before
// written is tested, since buffered bytes may fail only at the flush in fclose.
bool WriteInPlace(const void* data, std::size_t length, const std::string& path)
{
    File file;
    bool written = file.Open(path, File::kWritePermission) && file.Write(data, length);
    return file.Close() && written;
}

// The file a path ends at, through any symbolic links; the path itself when
// nothing is there yet.
std::string ResolveLinks(const std::string& absolutePath)
{
    char* resolved = realpath(absolutePath.c_str(), nullptr);
    if (resolved == nullptr)
        return absolutePath;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Links are followed for the path itself but not below it, so the walk
// stays inside the tree.
bool IsPathInUse(const std::string& path, bool followLinks)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat status;
    if ((followLinks ? stat(absolute.c_str(), &status) : lstat(absolute.c_str(), &status)) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
    {
        // A directory that cannot be listed counts as not in use, and names that IsIgnoredFileName
        // matches are not examined.
        std::set<std::string> paths;
        if (!ListDirectoryContents(path, paths))
            return false;
        for (const std::string& entry : paths)
            if (IsPathInUse(entry, false))
                return true;
        return false;
    }
    if (!S_ISREG(status.st_mode))
        return false;

    // A new open has its own flock ownership, so a lock held through another File in this process
    // is seen too. The exclusive request fails against shared and exclusive holders alike. A
    // regular file that cannot be opened for reading counts as in use.
    File file;
    if (!file.Open(path, File::kReadPermission))
        return true;
    bool locked = !file.Lock(File::kExclusiveLock, false);
    if (!locked)
        file.Lock(File::kUnlock, false);
    file.Close();
    return locked;
}
} // namespace

std::string GetBaseDirectory()
{
    return g_BaseDirectory;
}

void SetBaseDirectory(const std::string& path)
{
    g_BaseDirectory = path;
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string MakeAbsolutePath(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    return JoinPathNames(g_BaseDirectory, path);
}

std::int64_t GetFileLength(const std::string& path)
{
    struct stat status;
    if (stat(MakeAbsolutePath(path).c_str(), &status) != 0)
        return 0;
    return status.st_size;
}

bool TruncateFileAtPath(const std::string& path, std::int64_t length)
{
    return truncate(MakeAbsolutePath(path).c_str(), length) == 0;
}

File::~File()
{
    Close();
}

bool File::Open(const std::string& path, Mode mode)
{
    Close();
    // Set before the attempt and kept when it fails, so GetPath still names the file that could
    // not be opened.
    m_Path = path;
    m_Stream = OpenStream(MakeAbsolutePath(path), mode);
    if (m_Stream == nullptr)
    {
        ErrorString("Failed to open file at path: " + path);
        return false;
    }
    return true;
}

bool File::Close()
{
    bool closed = true;
    if (m_Stream != nullptr && fclose(m_Stream) != 0)
    {
        ErrorString("Closing file " + m_Path);
        closed = false;
    }
    // Cleared even after a failed fclose, which ends the stream anyway, so that the pointer is not
    // closed twice. A repeated Close then does nothing and returns true.
    m_Stream = nullptr;
    m_Path.clear();
    m_Position = 0;
    m_LastDirection = kNoDirection;
    return closed;
}

bool File::CheckOpen(const char* failureMessage) const
{
    if (m_Stream != nullptr)
        return true;
    ErrorString(failureMessage);
    return false;
}

// Seeking by 0 from the current offset meets the C rule for switching direction without moving the
// stream. The seek may have to flush written bytes and so can fail; the offset then becomes
// unknown (-1) and the direction is forgotten.
bool File::PrepareFor(Direction direction)
{
    if (m_LastDirection != kNoDirection && m_LastDirection != direction && fseeko(m_Stream, 0, SEEK_CUR) != 0)
    {
        m_Position = -1;
        m_LastDirection = kNoDirection;
        return false;
    }
    m_LastDirection = direction;
    return true;
}

// Skipping a needless seek lets sequential ReadAt calls keep the stream's buffer. The test for
// offset >= 0 stops a request for -1 from matching the unknown position. After a write of 10 bytes
// at 0, ReadAt at 10 does no seek here and PrepareFor makes the switch; a real seek clears the
// direction because it serves as that switch.
bool File::SeekTo(std::int64_t offset)
{
    if (offset == m_Position && offset >= 0)
        return true;
    if (fseeko(m_Stream, offset, SEEK_SET) != 0)
    {
        m_Position = -1;
        return false;
    }
    m_Position = offset;
    m_LastDirection = kNoDirection;
    return true;
}

std::size_t File::Read(void* buffer, std::size_t count)
{
    if (!CheckOpen("Reading failed because the file was not opened") || !PrepareFor(kReading))
        return 0;
    std::size_t got = fread(buffer, 1, count, m_Stream);
    if (got < count)
    {
        // A short count means the end or an error, and ferror must tell which before clearerr
        // wipes both marks. Clearing the end mark lets a later call read bytes appended since.
        bool failed = ferror(m_Stream) != 0;
        clearerr(m_Stream);
        if (failed)
        {
            // The stream may have moved by part of the request.
            m_Position = -1;
            return 0;
        }
    }
    // An unknown position stays -1; adding the count to it would give a false offset that SeekTo
    // could match.
    if (m_Position >= 0)
        m_Position += static_cast<std::int64_t>(got);
    return got;
}

std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t count)
{
    if (!CheckOpen("Reading failed because the file was not opened") || !SeekTo(offset))
        return 0;
    return Read(buffer, count);
}

// Success means that the stream took the bytes; some may still be buffered, and a later flush can
// fail, which Close reports.
bool File::Write(const void* data, std::size_t count)
{
    if (!CheckOpen("Writing failed because the file was not opened") || !PrepareFor(kWriting))
        return false;
    if (fwrite(data, 1, count, m_Stream) != count)
    {
        clearerr(m_Stream);
        m_Position = -1;
        return false;
    }
    if (m_Position >= 0)
        m_Position += static_cast<std::int64_t>(count);
    return true;
}

bool File::WriteAt(std::int64_t offset, const void* data, std::size_t count)
{
    if (!CheckOpen("Writing failed because the file was not opened") || !SeekTo(offset))
        return false;
    return Write(data, count);
}

bool File::Lock(LockOperation operation, bool wait)
{
    if (!CheckOpen("Locking failed because the file was not opened"))
        return false;
    int result;
    do
        result = flock(fileno(m_Stream), operation | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The offset does not move: after cutting to 10 bytes at position 50, the next sequential write
// lands at 50 and the gap from 10 reads as zeros.
bool File::SetFileLength(std::int64_t length)
{
    if (!CheckOpen("Setting the length failed because the file was not opened"))
        return false;
    // Buffered bytes written later would extend the file again.
    return fflush(m_Stream) == 0 && ftruncate(fileno(m_Stream), length) == 0;
}

bool LoadFileIntoString(std::string& contents, const std::string& path)
{
    struct stat status;
    FILE* stream = OpenRegularFileForReading(path, status);
    if (stream == nullptr)
        return false;
    std::size_t size = static_cast<std::size_t>(status.st_size);
    try
    {
        contents.resize(size);
    }
    catch (const std::exception&)
    {
        fclose(stream);
        contents.clear();
        ErrorString("Failed to read file at path: " + path + " (too large to hold in memory)");
        return false;
    }
    // The size was taken just after the open: bytes appended since are left out, and a file that
    // shrank gives a short count and fails.
    std::size_t got = fread(contents.data(), 1, size, stream);
    fclose(stream);
    if (got != size)
    {
        contents.clear();
        return false;
    }
    return true;
}

bool LoadFileBytes(const std::string& path, void* buffer, std::size_t count)
{
    struct stat status;
    FILE* stream = OpenRegularFileForReading(path, status);
    if (stream == nullptr)
        return false;
    std::size_t got = fread(buffer, 1, count, stream);
    fclose(stream);
    return got == count;
}

bool StoreBytesToFile(const void* data, std::size_t length, const std::string& path)
{
    // Without this, rename would replace a symbolic link by a regular file and leave the file it
    // points to unchanged.
    std::string target = ResolveLinks(MakeAbsolutePath(path));
    struct stat status;
    bool exists = stat(target.c_str(), &status) == 0;
    // A replacement would cut a file's other hard links off.
    if (exists && (!S_ISREG(status.st_mode) || status.st_nlink > 1))
        return WriteInPlace(data, length, path);
    // Only kNotAllowed goes on to the in-place write; after kFailed it is not tried, so the old
    // bytes stay.
    switch (ReplaceFile(target, exists ? &status : nullptr, data, length, path))
    {
    case Replacement::kDone:
        return true;
    case Replacement::kFailed:
        return false;
    case Replacement::kNotAllowed:
        break;
    }
    return WriteInPlace(data, length, path);
}

bool IsFileAt(const std::string& absolutePath)
{
    struct stat status;
    return QueryStatus(absolutePath, status) && !S_ISDIR(status.st_mode);
}

bool FileExistsAtPath(const std::string& path)
{
    return IsFileAt(MakeAbsolutePath(path));
}

bool DirectoryExistsAtPath(const std::string& path)
{
    struct stat status;
    return QueryStatus(MakeAbsolutePath(path), status) && S_ISDIR(status.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat status;
    return lstat(MakeAbsolutePath(path).c_str(), &status) == 0;
}

bool CreateDirectoryAt(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat status;
    if (stat(absolute.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    if (mkdir(absolute.c_str(), 0700) == 0)
        return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && stat(absolute.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool CreateFoldersPrivate(const std::string& absolutePath)
{
    // The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a", "/a/b" and then, when
    // find returns npos, the whole path. The mkdir results are ignored because existing folders
    // fail with EEXIST; the stat below decides.
    for (std::size_t slash = absolutePath.find('/', 1);; slash = absolutePath.find('/', slash + 1))
    {
        mkdir(absolutePath.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
    struct stat status;
    return stat(absolutePath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool DeleteFileAt(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    struct stat status;
    return lstat(absolute.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && unlink(absolute.c_str()) == 0;
}

bool DeletePathAt(const std::string& path)
{
    return DeletePathRecursive(MakeAbsolutePath(path)) == 0;
}

// Works bottom-up, because rmdir takes only an empty directory; for that reason hidden and ignored
// names are included, unlike in ListDirectoryContents. The first failure stops the walk, and
// entries deleted before it stay deleted.
int DeletePathRecursive(const std::string& absolutePath)
{
    struct stat status;
    if (int result = lstat(absolutePath.c_str(), &status); result != 0)
        return result;
    if (!S_ISDIR(status.st_mode))
        return unlink(absolutePath.c_str());

    // The names are read first, so no descriptor stays open while deeper
    // levels are deleted and removals never disturb the directory walk.
    int fd = open(absolutePath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // fdopendir takes the descriptor over only on success, and closedir then closes it; after a
    // failure it is closed here.
    DIR* directory = fd < 0 ? nullptr : fdopendir(fd);
    if (directory == nullptr)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(directory);

    for (const std::string& name : names)
        if (int result = DeletePathRecursive(JoinPathNames(absolutePath, name)); result != 0)
            return result;
    return rmdir(absolutePath.c_str());
}

bool IsIgnoredFileName(const char* name, std::size_t length)
{
    if (length == 0 || name[0] == '.' || name[length - 1] == '~')
        return true;
    if (length == 3 && CompareStringsNoCaseN(name, "cvs", 3) == 0)
        return true;
    // The suffix test starts at length - 4: "x.TMP" has 5 characters and is compared from index 1.
    return length > 3 && CompareStringsNoCaseN(name + length - 4, ".tmp", 4) == 0;
}

bool ListDirectoryContents(const std::string& directory, std::set<std::string>& paths)
{
    DIR* handle = opendir(MakeAbsolutePath(directory).c_str());
    if (handle == nullptr)
        return false;
    while (dirent* entry = readdir(handle))
        if (!IsIgnoredFileName(entry->d_name, std::strlen(entry->d_name)))
            paths.insert(JoinPathNames(directory, entry->d_name));
    closedir(handle);
    return true;
}

bool IsAnyFileLockedUnder(const std::string& path)
{
    return IsPathInUse(path, true);
}

bool CreateEmptyFile(const std::string& path)
{
    std::string absolute = MakeAbsolutePath(path);
    if (!DirectoryExistsAtPath(ParentFolderOf(absolute)))
        return false;

    std::string leaf = GetPathLeafName(absolute);
    if (!IsWellFormedUTF8(leaf.data(), leaf.size()))
    {
        ErrorString("File name is not valid UTF-8: " + leaf);
        return false;
    }
    std::vector<std::uint16_t> units;
    ConvertUTF8StringToUTF16(leaf, units);
    // The two limits differ: 100 characters of three UTF-8 bytes each are 100 units, which pass
    // here, but 300 bytes, which NAME_MAX refuses below. The longest name this check lets through
    // has 254 units.
    if (units.size() >= kMaxLeafUTF16Units)
    {
        ReportLogMessage("str.length >= 255", 0, __FILE__, __LINE__, kLogModeInternalError, 0, 0);
        return false;
    }
    if (leaf.size() > NAME_MAX)
    {
        ReportLogMessageString("File name is longer than 255 bytes: " + leaf, 0, __FILE__, __LINE__,
                               kLogModeInternalError, 0, 0);
        return false;
    }
    // O_EXCL makes the test for an existing entry and the creation one step, and it refuses a
    // dangling symbolic link too.
    int fd = open(absolute.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 && close(fd) == 0;
}

const std::string& GetBundlePath()
{
    // The initialiser of a local static runs once, even when threads call together; the empty
    // string of a failure is kept as well.
    static const std::string s_BundlePath = []
    {
        char executable[PATH_MAX];
        // readlink adds no terminating NUL and cuts a long path silently, so a completely filled
        // buffer is taken as a failure and the string is built from the length.
        ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable));
        if (length <= 0 || length == static_cast<ssize_t>(sizeof(executable)))
        {
            ErrorString("Failed to locate the player executable");
            return std::string();
        }
        return GetParentPath(std::string(executable, static_cast<std::size_t>(length)));
    }();
    return s_BundlePath;
}

std::string GetBundleParentDirectory()
{
    return GetParentPath(GetBundlePath());
}

std::string GetUserBaseFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* base = getenv(variable);
    // A relative value is treated as if the variable were unset.
    if (base != nullptr && base[0] == '/')
        return base;
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return "";
    return JoinPathNames(home, fallbackUnderHome);
}
