#pragma once
// The engine's file layer. Relative paths resolve against one process-wide
// base directory, which engine start-up sets to the game's data folder.
// Failures are reported where noted and otherwise returned as false or 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <sys/file.h>

// Set once during start-up, read from any thread afterwards.
std::string GetBaseDirectory();
void SetBaseDirectory(const std::string& path);

// True when the path is non-empty and begins with '/'.
bool IsAbsolutePath(const std::string& path);
// The path itself when absolute, else joined to the base directory.
std::string MakeAbsolutePath(const std::string& path);

// The file's size; 0 when it cannot be read.
std::int64_t GetFileLength(const std::string& path);
bool TruncateFileAtPath(const std::string& path, std::int64_t length);

// A handle for sequential and positioned reads and writes with advisory
// locking. Belongs to one thread at a time; closes its stream when destroyed.
class File
{
public:
    enum Mode
    {
        kReadPermission = 0,      // "rb"
        kWritePermission = 1,     // "wb": creates or empties the file
        kReadWritePermission = 2, // "r+b": the file must exist
    };
    enum LockOperation
    {
        kSharedLock = LOCK_SH,
        kExclusiveLock = LOCK_EX,
        kUnlock = LOCK_UN,
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open stream first. A failure is reported with the path as
    // passed, which the handle keeps.
    bool Open(const std::string& path, Mode mode);
    // False, with a report, when the close fails (buffered data was lost).
    bool Close();

    // Reads up to count bytes at the stream's position; the number read
    // (short at the end of the file), 0 on a stream error.
    std::size_t Read(void* buffer, std::size_t count);
    // Seeks first unless the offset is the handle's position.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
    // True when every byte was written.
    bool Write(const void* data, std::size_t count);
    bool WriteAt(std::int64_t offset, const void* data, std::size_t count);

    // Without wait the call fails at once when another holder is in the way.
    bool Lock(LockOperation operation, bool wait);
    // Truncates or extends the open file.
    bool SetFileLength(std::int64_t length);

    bool IsOpen() const { return m_Stream != nullptr; }
    const std::string& GetPath() const { return m_Path; }
    // The handle's record of the offset; -1 after a failed operation, so the
    // next positioned operation seeks.
    std::int64_t GetPosition() const { return m_Position; }

private:
    enum Direction
    {
        kNoDirection,
        kReading,
        kWriting,
    };
    bool CheckOpen(const char* failureMessage) const;
    bool PrepareFor(Direction direction);
    bool SeekTo(std::int64_t offset);

    std::int64_t m_Position = 0;
    std::string m_Path;
    FILE* m_Stream = nullptr;
    // A stream that switches between reading and writing must be repositioned.
    Direction m_LastDirection = kNoDirection;
};

// The whole file into the string. False when the file cannot be opened (the
// string is left as it was), is not a regular file, or cannot be read whole
// (the string is then emptied).
bool LoadFileIntoString(std::string& contents, const std::string& path);
// The first count bytes; false when the file cannot be opened or is shorter.
bool LoadFileBytes(const std::string& path, void* buffer, std::size_t count);
// Replaces the file with the bytes. A regular file is replaced whole or not
// at all (a temporary file is renamed over it) where its folder allows; a
// file with other hard links, a file in a folder that refuses new entries
// and other targets, such as devices, are written in place. True only when
// every byte reached the file.
bool StoreBytesToFile(const void* data, std::size_t length, const std::string& path);

// Existence tests follow symbolic links. A status query that fails for a
// reason other than a missing path is reported with errno as the error number.
bool IsFileAt(const std::string& absolutePath);
bool FileExistsAtPath(const std::string& path);
bool DirectoryExistsAtPath(const std::string& path);
// True when the path names anything, a dangling symbolic link included.
bool PathExists(const std::string& path);

// True when the directory exists already; false when a file is in the way;
// else creates it with owner-only access (the parent must exist).
bool CreateDirectoryAt(const std::string& path);
// Creates each missing folder of an absolute path with owner-only access;
// true when the path is a directory afterwards. Reports nothing, so that the
// log itself can use it.
bool CreateFoldersPrivate(const std::string& absolutePath);
// Deletes the path only when it is not a directory.
bool DeleteFileAt(const std::string& path);
// Deletes a file, or a directory with everything below it. Symbolic links
// are removed themselves, never followed.
bool DeletePathAt(const std::string& path);
// 0 on success, else the first failing call's result.
int DeletePathRecursive(const std::string& absolutePath);

// Names that listings skip: empty, beginning with '.', "cvs" ignoring case,
// ending with '~', or longer than three characters and ending with ".tmp"
// ignoring case.
bool IsIgnoredFileName(const char* name, std::size_t length);
// Adds the joined paths of the directory's entries (but "." and ".." and the
// ignored names) to the set; false when the directory cannot be opened.
bool ListDirectoryContents(const std::string& directory, std::set<std::string>& paths);
// True when the file, or a regular file below the directory, holds a lock
// that another descriptor took. Symbolic links below the directory are not
// followed.
bool IsAnyFileLockedUnder(const std::string& path);
// Creates an empty file in an existing folder; false when anything is in
// the way. Leaf names of 255 UTF-16 units or more, of more than 255 bytes,
// or not valid UTF-8 are reported and refused.
bool CreateEmptyFile(const std::string& path);

// The folder of the player executable, which stands for the application
// bundle; computed once.
const std::string& GetBundlePath();
// The folder that holds the bundle folder.
std::string GetBundleParentDirectory();

// The per-user base folder that the XDG variable names when it is absolute,
// else HOME joined with the fallback; empty when neither is absolute, so that
// nothing is written relative to the working folder.
std::string GetUserBaseFolder(const char* variable, const char* fallbackUnderHome);
