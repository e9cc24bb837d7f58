/*
 * Serves the bytes of one file either as pinned, cached blocks or as direct copies, and both ways
 * end in ReadFromFile. Each such read first claims a slot of the open-file table shared by all
 * cachers, so another cacher's read may close this file and the next read here opens it again. The
 * file size is taken once, at construction, and bounds the blocks from then on. A block whose lock
 * count is above zero is not freed, so each lock needs its matching unlock.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace
{
struct OpenFileSlot
{
    File* file = nullptr;
    // The value of g_OpenFileStamp at the slot's last use. An empty slot keeps 0, below the stamp
    // of any used slot, so empty slots are taken first.
    UInt64 stamp = 0;
};

// Shared by every file cacher; used only under the persistent manager's lock.
OpenFileSlot g_OpenFiles[FileCacherRead::kMaxOpenFiles];
UInt64 g_OpenFileStamp = 0;

void CloseFile(File& file)
{
    if (!file.IsOpen())
        return;
    file.Lock(File::kUnlock, false);
    file.Close();
}

// Only regular files are read: a FIFO or a device would block the reader.
bool IsRegularFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void OpenFile(File& file, const std::string& path)
{
    if (!IsRegularFile(path))
    {
        ErrorString("Failed to open file at path: " + path);
        return;
    }
    // Advisory only: a file that another process holds is still read.
    if (file.Open(path, File::kReadPermission))
        file.Lock(File::kSharedLock, false);
}

// Makes the file one of the open files, closing the least recently used one
// when the table is full.
void TouchOpenFile(File& file, const std::string& path)
{
    g_OpenFileStamp++;
    for (OpenFileSlot& slot : g_OpenFiles)
    {
        if (slot.file == &file)
        {
            slot.stamp = g_OpenFileStamp;
            return;
        }
    }
    // With stamps 7, 3, 0, 0, 0 the third slot is chosen: the comparison is strict, so the first
    // of equal stamps wins.
    OpenFileSlot* oldest = &g_OpenFiles[0];
    for (OpenFileSlot& slot : g_OpenFiles)
    {
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    }
    if (oldest->file != nullptr)
        CloseFile(*oldest->file);
    // The slot is taken even if opening then fails. While it stays in the table, later touches
    // return early above and do not try to open the file again.
    oldest->file = &file;
    oldest->stamp = g_OpenFileStamp;
    OpenFile(file, path);
}
} // namespace

FileCacherRead::FileCacherRead(const std::string& path, SInt32 blockSize, int maxCachedBlocks)
    : m_BlockSize(blockSize), m_MaxCachedBlocks(static_cast<size_t>(std::max(maxCachedBlocks, 1))),
      m_Path(MakeAbsolutePath(path))
{
    AssertIf(blockSize <= 0 || blockSize % 4 != 0);
    // Size 0 leaves every block without valid bytes, so locking a block of such a path never goes
    // to the disk.
    m_FileSize = IsRegularFile(m_Path) ? ::GetFileLength(m_Path) : 0;
}

FileCacherRead::~FileCacherRead()
{
    // The table holds a raw pointer to m_File, so the slot is emptied before the member dies; a
    // later eviction would otherwise close a destroyed object.
    for (OpenFileSlot& slot : g_OpenFiles)
    {
        if (slot.file == &m_File)
        {
            CloseFile(m_File);
            slot = OpenFileSlot();
        }
    }
}

bool FileCacherRead::IsFileOpen() const
{
    for (const OpenFileSlot& slot : g_OpenFiles)
    {
        if (slot.file == &m_File)
            return m_File.IsOpen();
    }
    return false;
}

size_t FileCacherRead::ValidBytes(SInt32 block) const
{
    // Widened before multiplying, so large files do not overflow. With a size of 40000 and blocks
    // of 16384, block 2 starts at 32768 and has 7232 valid bytes, and block 3 has 0.
    const SInt64 start = static_cast<SInt64>(block) * m_BlockSize;
    return static_cast<size_t>(std::clamp<SInt64>(m_FileSize - start, 0, m_BlockSize));
}

// Does nothing when every block is pinned, so the cache may grow past its limit until
// UnlockCacheBlock brings it down again.
void FileCacherRead::FreeLeastRecentlyUsedBlock()
{
    auto oldest = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        if (it->second.lockCount == 0 &&
            (oldest == m_Blocks.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    }
    if (oldest != m_Blocks.end())
        m_Blocks.erase(oldest);
}

void FileCacherRead::ReadFromFile(void* destination, SInt64 position, size_t size)
{
    TouchOpenFile(m_File, m_Path);
    size_t done = m_File.IsOpen() ? m_File.ReadAt(position, destination, size) : 0;
    // Bytes the file no longer holds (it shrank, or a read failed) are zeros.
    std::memset(static_cast<UInt8*>(destination) + done, 0, size - done);
}

CacheBlock FileCacherRead::LockCacheBlock(SInt32 block, bool)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
    {
        if (m_Blocks.size() >= m_MaxCachedBlocks)
            FreeLeastRecentlyUsedBlock();
        CachedBlock fresh;
        const size_t valid = ValidBytes(block);
        fresh.data.reset(new UInt8[static_cast<size_t>(m_BlockSize)]);
        // The file fills the valid bytes; the rest of the block starts as zeros.
        std::memset(fresh.data.get() + valid, 0, static_cast<size_t>(m_BlockSize) - valid);
        if (valid > 0)
            ReadFromFile(fresh.data.get(), static_cast<SInt64>(block) * m_BlockSize, valid);
        found = m_Blocks.emplace(block, std::move(fresh)).first;
    }
    CachedBlock& cached = found->second;
    cached.lockCount++;
    cached.lastUse = ++m_UseCounter;

    CacheBlock result;
    result.begin = cached.data.get();
    result.validBytes = ValidBytes(block);
    result.writableBytes = static_cast<size_t>(m_BlockSize);
    return result;
}

void FileCacherRead::UnlockCacheBlock(SInt32 block)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
    {
        AssertString("Unlocking a file block that is not cached");
        return;
    }
    // True only after pins have pushed the cache over its limit. One block goes per final unlock:
    // the least recently used unpinned one, not necessarily this one.
    if (--found->second.lockCount == 0 && m_Blocks.size() > m_MaxCachedBlocks)
        FreeLeastRecentlyUsedBlock();
}

void FileCacherRead::SetFileLength(SInt64)
{
    ReportLogMessage("Never to be called", 0, __FILE__, __LINE__, kCorruptedFileLogMode, 0, 0);
}

void FileCacherRead::DirectRead(void* destination, SInt64 position, size_t size)
{
    // Reported but not refused: the read goes on, and ReadFromFile zeroes what the file cannot
    // supply.
    if (m_FileSize - position < static_cast<SInt64>(size))
        ReportLogMessage("m_FileSize - position < size", 0, __FILE__, __LINE__, kCorruptedFileLogMode, 0, 0);
    ReadFromFile(destination, position, size);
}
