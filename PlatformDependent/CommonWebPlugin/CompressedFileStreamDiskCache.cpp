/*
 * Unpacks a web archive's files into a temporary folder of its own and moves that folder into the
 * download cache at the end. Construction asks the cache to delete the URL's old entry, then
 * creates and locks the folder. Decoded bytes are held in memory until the directory window is
 * full; after that each piece is split among the files it covers. Finish writes the index,
 * replaces the cache entry under a lock and reports the space used. After an error Finish does
 * nothing, and the destructor removes a folder that was never committed.
 */
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Runtime/Utilities/GUID.h"

namespace
{
const char kSpaceError[] = "Not enough space in cache to write file.";
const char kWriteError[] = "Couldn't write to cache file!";
const char kLockedError[] = "Cache directory is currently locked for writing.";
const char kLockError[] = "Couldn't obtain cache write lock.";
const char kExistsError[] = "Data already exists. Aborting.";
const char kIndexError[] = "Couldn't write cache header file";
const char kMoveError[] = "Couldn't move cache data into place.";
} // namespace

bool IsCacheFileName(const std::string& name)
{
    // Path separators and dot names could lead out of the folder, and line breaks would split a
    // name in the index, which has one name per line.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of("/\\\r\n") == std::string::npos;
}

bool IsArchivedFileName(const std::string& name)
{
    // The index and lock files lie in the same folder, so an archived file may not take their
    // names.
    return IsCacheFileName(name) && name != kIndexFileName && name != kLockFileName;
}

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& url, int version,
                                                             DownloadCache& cache)
    : m_Cache(cache), m_URL(url), m_Version(version)
{
    m_Cache.DeleteFromCache(m_URL);
    std::string temporary = m_Cache.GetTemporaryFolder();
    GUID guid;
    guid.Init();
    // The fresh GUID keeps two downloads from sharing a folder.
    if (!temporary.empty())
        m_TempFolder = temporary + "/" + GUIDToString(guid);
    // Each step needs the one before it. The error set here makes later Feed and Finish calls
    // return at once.
    if (m_TempFolder.empty() || !CreateFoldersPrivate(m_TempFolder) ||
        !m_TempLockFile.Open(m_TempFolder + "/" + kLockFileName, File::kWritePermission) ||
        !m_TempLockFile.Lock(File::kExclusiveLock, false))
        SetError(kWriteError);
}

CompressedFileStreamDiskCache::~CompressedFileStreamDiskCache()
{
    // After a commit the folder has become the cache entry and must stay.
    if (m_Committed || m_TempFolder.empty() || !DirectoryExistsAtPath(m_TempFolder))
        return;
    // Both files are closed first, since some platforms refuse to delete files that are open.
    m_OutputFile.Close();
    m_TempLockFile.Close();
    DeletePathAt(m_TempFolder);
}

void CompressedFileStreamDiskCache::AddFile(const std::string& name, uint32_t begin, uint32_t end)
{
    if (!IsArchivedFileName(name))
        return SetError(kWriteError);
    // Listed before its bytes are written, because WritePiece places them by these ranges.
    m_Directory[name] = ArchiveFileEntry{end, nullptr, begin};
    // No piece ever holds a byte of an empty file: it is made now.
    File empty;
    if (begin == end && !(empty.Open(m_TempFolder + "/" + name, File::kWritePermission) && empty.Close()))
        SetError(kWriteError);
}

void CompressedFileStreamDiskCache::OnDecompressed(size_t count)
{
    uint32_t start = GetDecompressedSize();
    uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(start) + count, GetTotalSize()));
    if (end <= start)
        return;
    if (m_DirectoryRead)
        return WritePiece(OutputBuffer(), start, end);
    // Asked once, at the first output, before any archived file is created.
    if (start == 0 && GetTotalSize() > m_Cache.GetFreeSpace())
        return SetError(kSpaceError);
    // The files are written once the whole window has arrived: the directory
    // is then read from the same bytes, however the body was cut.
    m_HeldBytes.insert(m_HeldBytes.end(), OutputBuffer(), OutputBuffer() + (end - start));
    // The size test comes first: with the full window at hand a directory that runs out is
    // malformed, not incomplete.
    if (m_HeldBytes.size() < GetDirectoryWindow() ||
        ReadDirectory(m_HeldBytes.data(), m_HeldBytes.size()) != DirectoryStatus::kComplete ||
        GetError() != nullptr)
        return;
    m_DirectoryRead = true;
    const std::vector<uint8_t> held = std::move(m_HeldBytes);
    m_HeldBytes = {};
    // The held bytes begin at offset 0 and include the current piece, so nothing decoded so far is
    // skipped.
    WritePiece(held.data(), 0, static_cast<uint32_t>(held.size()));
}

void CompressedFileStreamDiskCache::WritePiece(const uint8_t* piece, uint32_t start, uint32_t end)
{
    // One file is open at a time: entries met while another is open wait
    // for a later walk over this piece. Walking in offset order, a file
    // that ends inside the piece closes before the next one begins, however
    // their names sort.
    std::vector<const std::pair<const std::string, ArchiveFileEntry>*> pending;
    // Keeps non-empty files that share a byte with the piece. For a piece from 100 to 200, a file
    // ending at 100 is left out and one beginning at 199 is taken.
    for (const auto& entry : m_Directory)
        if (entry.second.begin < end && entry.second.end > start && entry.second.begin < entry.second.end)
            pending.push_back(&entry);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto* a, const auto* b) { return a->second.begin < b->second.begin; });
    while (!pending.empty() && GetError() == nullptr)
    {
        std::vector<const std::pair<const std::string, ArchiveFileEntry>*> waiting;
        for (const auto* entry : pending)
            if (!WritePart(entry->first, entry->second, piece, start, end))
                waiting.push_back(entry);
        // Ranges that overlap each other never get their turn.
        if (waiting.size() == pending.size())
            return SetError(kWriteError);
        pending.swap(waiting);
    }
}

// False means only that another file is open and this entry must wait. Errors return true, so that
// the caller's loop ends on GetError.
bool CompressedFileStreamDiskCache::WritePart(const std::string& name, const ArchiveFileEntry& entry,
                                              const uint8_t* piece, uint32_t start, uint32_t end)
{
    if (GetError() != nullptr)
        return true;
    // A non-empty current name means that file is open, possibly since an earlier piece.
    if (m_CurrentFileName != name)
    {
        if (!m_CurrentFileName.empty())
            return false;
        if (!m_OutputFile.Open(m_TempFolder + "/" + name, File::kWritePermission))
        {
            SetError(kWriteError);
            return true;
        }
        m_CurrentFileName = name;
    }
    // For a file from 150 to 400 and a piece from 100 to 300, this writes 150 bytes at file offset
    // 0, taken from piece + 50. The next piece, from 300 to 500, adds 100 bytes at offset 150 and
    // closes the file.
    uint32_t from = std::max(start, entry.begin);
    uint32_t to = std::min(end, entry.end);
    if (!m_OutputFile.WriteAt(from - entry.begin, piece + (from - start), to - from))
    {
        SetError(kWriteError);
        return true;
    }
    m_BytesWritten += to - from;
    if (to == entry.end)
    {
        if (!m_OutputFile.Close())
            SetError(kWriteError);
        m_CurrentFileName.clear();
    }
    return true;
}

void CompressedFileStreamDiskCache::Finish()
{
    if (GetError() != nullptr)
        return;
    std::string target = m_Cache.GetCachePath(m_URL);
    if (!m_Cache.CreateCacheFolder() || target.empty())
        return SetError(kMoveError);
    // Appended without a slash, so the lock lies beside the entry's folder and outlasts its
    // deletion below.
    std::string entryLockPath = target + kLockFileName;
    if (PathExists(entryLockPath))
    {
        // A lock file that nobody holds is a leftover and is removed; a held one means another
        // writer is at work.
        if (IsAnyFileLockedUnder(entryLockPath))
            return SetError(kLockedError);
        DeletePathAt(entryLockPath);
    }
    File entryLock;
    if (!entryLock.Open(entryLockPath, File::kWritePermission) ||
        !entryLock.Lock(File::kExclusiveLock, false))
        return SetError(kLockError);

    // The version line is followed by the names in map order, so equal contents give equal text
    // and can be compared with the stored index.
    std::string index = std::to_string(m_Version) + "\n";
    for (const auto& entry : m_Directory)
        index += entry.first + "\n";
    std::string existing;
    if (LoadFileIntoString(existing, target + "/" + kIndexFileName) && existing == index)
    {
        entryLock.Close();
        return SetError(kExistsError);
    }
    if (!StoreBytesToFile(index.data(), index.size(), m_TempFolder + "/" + kIndexFileName))
    {
        entryLock.Close();
        m_TempLockFile.Close();
        return SetError(kIndexError);
    }
    m_BytesWritten += static_cast<int64_t>(index.size());

    // A rename onto a folder that has files in it fails, so the old entry goes first.
    if (PathExists(target))
        DeletePathAt(target);
    // Closed and deleted before the move, or the lock file would end up inside the cache entry.
    m_TempLockFile.Close();
    DeleteFileAt(m_TempFolder + "/" + kLockFileName);
    if (std::rename(m_TempFolder.c_str(), target.c_str()) != 0)
    {
        entryLock.Close();
        return SetError(kMoveError);
    }
    // Set as soon as the move succeeds, so the destructor leaves the result alone.
    m_Committed = true;
    entryLock.Close();
    DeleteFileAt(entryLockPath);
    // Counted only once the entry is in place: file bytes plus index.
    m_Cache.AddSpaceUsed(m_BytesWritten);
    ReleaseDecoder();
}
