/*
 * Keeps downloads in folders below a per-user root and counts the space taken by the one selected
 * folder. GetCachePath checks names and joins them, and most other methods start from its result,
 * where an empty path means refusal. Construction runs Reset, which removes expired folders and
 * temporary leftovers; GetCachingManager then selects the default folder and hands the manager to
 * the web streams. Selecting measures the folder on disk; after that m_SpaceUsed is only adjusted,
 * by deletions here and by AddSpaceUsed. An __info file in a cache folder holds its expiry time,
 * while one in an entry folder holds a version and file names.
 */
#include "Runtime/Misc/CachingManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kInUseError[] = "Cannot delete cache folder, because it is in use.";
const char kTempFolderName[] = "Temp";

// Whole seconds, the same unit as the delays and the stored expiry times, so they can be added and
// compared directly.
int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The whole text as a decimal number; false for anything else.
bool ParseDecimal(const std::string& text, int64_t& value)
{
    const char* end = text.data() + text.size();
    // from_chars accepts no leading blank or plus sign and reports overflow, and the test on last
    // refuses trailing characters: "12" gives 12, while "12\n" fails. In that failing case value
    // has already been set to 12, so callers must go by the result alone.
    auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && last == end && !text.empty();
}

// Joins and, when asked, creates the folder; empty once a step fails.
std::string AppendFolder(const std::string& path, const std::string& name, bool create)
{
    std::string joined = JoinPathNames(path, name);
    if (create && !CreateDirectoryAt(joined))
        return std::string();
    return joined;
}

// The cache's identity of a URL: scheme, host, port and path, without user
// information, query or fragment; scheme and host in lower case.
std::string NormalizeCacheURL(const std::string& url)
{
    // The query goes first because it may itself contain "://", "/" or "@", which would mislead
    // the searches below. Without one, find_first_of gives npos and substr takes the whole text.
    std::string normalized = url.substr(0, url.find_first_of("?#"));
    size_t schemeEnd = normalized.find("://");
    if (schemeEnd == std::string::npos)
        return normalized;
    size_t authority = schemeEnd + 3;
    size_t pathStart = std::min(normalized.find('/', authority), normalized.size());
    size_t at = normalized.rfind('@', pathStart);
    if (at != std::string::npos && at >= authority)
        normalized.erase(authority, at + 1 - authority);
    // The erase moved the path to the left. With the old offset, the lower-casing below would run
    // into the path, where letter case can tell two resources apart.
    pathStart = std::min(normalized.find('/', authority), normalized.size());
    std::transform(normalized.begin(), normalized.begin() + pathStart, normalized.begin(), LowerCaseChar);
    return normalized;
}

// 64-bit FNV-1a: stable across runs and builds, as stored names must be.
uint64_t HashText(const std::string& text)
{
    // Changing a constant, or the text hashed, renames all entries, and those already on disk
    // would no longer be found. The product wraps modulo 2^64 by design, and unsigned char keeps
    // bytes above 127 from being sign-extended.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Deletes the folder unless a file below it is locked by a download.
bool DeleteUnlessInUse(const std::string& path)
{
    // One locked file refuses the whole folder, so a delete never starts on a folder that a
    // download is seen to be using.
    if (IsAnyFileLockedUnder(path))
    {
        ErrorString(kInUseError);
        return false;
    }
    return DeletePathAt(path);
}
} // namespace

CachingManager::CachingManager()
{
    Reset();
}

// Also forgets the selected folder: CurrentFolderName falls back to the default, and the space
// count stays 0 until SelectCacheFolder measures again. Cache folders that have not expired stay
// on disk.
void CachingManager::Reset()
{
    m_ExpirationDelay = kMaxExpirationDelay;
    m_CurrentFolder = CacheFolderInfo();
    m_SpaceUsed = 0;
    m_MaximumSpace = kDefaultMaximumSpace;
    std::vector<CacheFolderInfo> scratch;
    // Called only for its side effect of deleting expired folders. The list is thrown away, and
    // sizes are not requested because each would need a walk through the whole folder.
    GetCachedFolders(scratch, false);
    ClearTempFolder();
    enabled = true;
}

std::string CachingManager::GetCacheRoot()
{
    std::string base = GetUserBaseFolder("XDG_CACHE_HOME", ".cache");
    return base.empty() ? base : JoinPathNames(base, "mivra");
}

// Stops at one of three depths: the root for an empty folder name, the cache folder for an empty
// URL, otherwise the entry. Since an empty folder name gives the root and not an error, methods
// that delete or write must refuse that name themselves. Without create, the path may name
// something that does not exist.
std::string CachingManager::GetCachePath(const std::string& folder, const std::string& url, bool create) const
{
    std::string root = GetCacheRoot();
    if (root.empty() || (create && !CreateFoldersPrivate(root)))
        return std::string();
    if (folder.empty())
        return root;
    if (!IsCacheFileName(folder))
        return std::string();
    std::string path = AppendFolder(root, folder, create);
    if (url.empty() || path.empty())
        return path;
    std::string entry = GetCacheEntryName(url);
    if (!IsCacheFileName(entry))
        return std::string();
    return AppendFolder(path, entry, create);
}

std::string CachingManager::GetCacheEntryName(const std::string& url)
{
    // An empty leaf would make the cache folder itself the entry: every
    // other entry would be deleted with it. (The name escapes '_', so it
    // never meets an index or lock file.)
    std::string normalized = NormalizeCacheURL(url);
    std::string leaf = MakeFileNameFromURL(GetPathLeafName(normalized));
    if (leaf.empty())
        return leaf;
    // The hash is padded to 16 digits, so a hash of 0x2a ends the name with "-000000000000002a".
    // It covers the normalized URL, so two URLs that differ only in their query share an entry.
    return leaf + FormatString("-%016llx", static_cast<unsigned long long>(HashText(normalized)));
}

std::string CachingManager::GetLegacyCacheEntryName(const std::string& url)
{
    // Takes the URL as given, without normalizing it, because the result has to match folder names
    // already on disk.
    return MakeFileNameFromURL(GetPathLeafName(url));
}

const std::string& CachingManager::CurrentFolderName() const
{
    static const std::string defaultName = kDefaultFolderName;
    return m_CurrentFolder.name.empty() ? defaultName : m_CurrentFolder.name;
}

std::string CachingManager::GetCacheEntryPath(const std::string& url, bool create) const
{
    // No URL names no entry, rather than the cache folder itself.
    if (url.empty())
        return std::string();
    return GetCachePath(CurrentFolderName(), url, create);
}

bool CachingManager::CleanCache()
{
    if (!CleanNamedCache(CurrentFolderName()))
        return false;
    // Reset only after the delete succeeded; a refused delete leaves the files, and so the count,
    // in place.
    m_SpaceUsed = 0;
    return true;
}

bool CachingManager::CleanNamedCache(const std::string& folder)
{
    std::string path = GetCachePath(folder, std::string(), false);
    // An empty folder name gives the root as path, and deleting that would take all cache folders
    // with it.
    if (path.empty() || folder.empty())
        return false;
    // A folder that does not exist counts as cleaned.
    return !DirectoryExistsAtPath(path) || DeleteUnlessInUse(path);
}

bool CachingManager::DeleteFromCache(const std::string& url)
{
    // An entry stored under the URL's leaf alone, as older players named
    // them, may be this URL's but cannot tell: it is never read again, and
    // goes with the entry that replaces it.
    std::string legacyEntry = GetLegacyCacheEntryName(url);
    if (!url.empty() && IsCacheFileName(legacyEntry))
        DeleteEntryFolder(GetCachePath(CurrentFolderName(), std::string(), false) + "/" + legacyEntry);
    // Only this result is returned. Whether an entry under the older name was deleted does not
    // show in it.
    return DeleteEntryFolder(GetCacheEntryPath(url, false));
}

bool CachingManager::DeleteEntryFolder(const std::string& path)
{
    if (path.empty() || !DirectoryExistsAtPath(path))
        return false;
    // Measured before the delete, since nothing is left to measure afterwards, and subtracted only
    // if the delete succeeds.
    int64_t size = GetFolderSize(path);
    if (!DeleteUnlessInUse(path))
        return false;
    m_SpaceUsed -= size;
    return true;
}

bool CachingManager::ReadEntryIndex(const std::string& url, CachedBundleFiles& files,
                                    std::string& error) const
{
    std::string path = GetCacheEntryPath(url, false);
    if (path.empty())
    {
        error = "Cannot find cache folder for " + url;
        return false;
    }
    std::string index;
    if (!LoadFileIntoString(index, path + "/__info"))
    {
        error = "Cannot read __info file.";
        return false;
    }
    std::vector<std::string> lines;
    // Splits at line breaks, skips empty lines and accepts a last line without a break:
    // "3\n\ndata\n" gives "3" and "data". Without a further break, end becomes the text's size,
    // and start then passes it and ends the loop.
    for (size_t start = 0; start < index.size();)
    {
        size_t end = std::min(index.find('\n', start), index.size());
        if (end > start)
            lines.push_back(index.substr(start, end - start));
        start = end + 1;
    }
    int64_t version = 0;
    // The names are opened inside the entry: one outside it is not ours.
    bool namesValid =
        std::all_of(lines.begin() + std::min<size_t>(1, lines.size()), lines.end(), IsArchivedFileName);
    // At least two lines are needed, the version and one file name. The range test has to come
    // before the cast to int: "2147483648" parses as 64 bits but is refused here.
    if (lines.size() < 2 || !ParseDecimal(lines[0], version) || version < INT32_MIN || version > INT32_MAX ||
        !namesValid)
    {
        error = "__info format wrong.";
        return false;
    }
    // The output is written only after all checks, so a failed read leaves the caller's files
    // untouched.
    files.version = static_cast<int>(version);
    files.fileNames.assign(lines.begin() + 1, lines.end());
    return true;
}

int CachingManager::GetVersionFromCache(const std::string& url) const
{
    CachedBundleFiles files;
    std::string error;
    return ReadEntryIndex(url, files, error) ? files.version : -1;
}

bool CachingManager::SetExpirationDelay(int64_t seconds)
{
    if (seconds > kMaxExpirationDelay)
    {
        ErrorString(FormatString("Cache expiration may not be higher then %d",
                                 static_cast<int>(kMaxExpirationDelay)));
        // A delay that is too long is reported but still takes effect, cut to 12960000 seconds,
        // which is 150 days.
        seconds = kMaxExpirationDelay;
    }
    m_ExpirationDelay = seconds;
    // Writes the index at once, so the new delay counts from now. This creates the folder if
    // needed, and the delay stays set even when the write fails.
    return WriteCacheIndex(CurrentFolderName(), m_CurrentFolder, m_ExpirationDelay);
}

bool CachingManager::WriteCacheIndex(const std::string& folder, CacheFolderInfo& info, int64_t delay)
{
    // At time 1000 a delay of 60 gives 1060, stored as "1060\n". The caller's info takes the new
    // time even if the write below fails.
    info.expires = Now() + delay;
    std::string path = GetCachePath(folder, std::string(), true);
    std::string text = FormatString("%lld\n", static_cast<long long>(info.expires));
    if (path.empty() || folder.empty() || !StoreBytesToFile(text.data(), text.size(), path + "/__info"))
    {
        ErrorString("Couldn't write cache index.");
        return false;
    }
    return true;
}

bool CachingManager::GetCachedFolderInfo(const std::string& folder, CacheFolderInfo& info,
                                         bool withSize) const
{
    // Clears info before copying the name, so folder must not refer to info.name.
    info = CacheFolderInfo();
    info.name = folder;
    std::string path = GetCachePath(folder, std::string(), false);
    std::string text;
    int64_t expires = 0;
    // An unreadable index means the folder never expires.
    if (!path.empty() && LoadFileIntoString(text, path + "/__info"))
    {
        // WriteCacheIndex ends the number with a line break, which ParseDecimal would refuse.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Parsed into a local variable, because a refused text may still have changed it; info
        // keeps kNeverExpires in that case.
        if (ParseDecimal(text, expires))
            info.expires = expires;
    }
    if (withSize && !path.empty())
        info.spaceUsed = GetFolderSize(path);
    return true;
}

void CachingManager::GetCachedFolders(std::vector<CacheFolderInfo>& folders, bool withSize)
{
    folders.clear();
    std::string root = GetCacheRoot();
    std::set<std::string> entries;
    if (root.empty() || !DirectoryExistsAtPath(root) || !ListDirectoryContents(root, entries))
        return;
    int64_t now = Now();
    for (const std::string& entry : entries)
    {
        std::string name = GetPathLeafName(entry);
        // The temporary folder has no expiry of its own; ClearTempFolder empties it, going by
        // locks instead.
        if (name == kTempFolderName || !DirectoryExistsAtPath(entry))
            continue;
        folders.emplace_back();
        GetCachedFolderInfo(name, folders.back(), withSize);
        // A folder that expires at 1060 is still listed at 1060 and dropped at 1061. One that is
        // in use stays on disk but is left out of the list all the same.
        if (folders.back().expires < now)
        {
            DeleteUnlessInUse(entry);
            folders.pop_back();
        }
    }
}

// Adds up file lengths through all subfolders, not the disk blocks they occupy. A folder that
// cannot be listed counts as 0, and an entry that cannot be examined is skipped.
int64_t CachingManager::GetFolderSize(const std::string& path)
{
    std::set<std::string> entries;
    if (!ListDirectoryContents(path, entries))
        return 0;
    int64_t size = 0;
    for (const std::string& entry : entries)
    {
        struct stat status;
        // Links are not followed: their targets are not part of the cache.
        if (lstat(entry.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            size += GetFolderSize(entry);
        else if (S_ISREG(status.st_mode))
            size += status.st_size;
    }
    return size;
}

void CachingManager::ClearTempFolder()
{
    std::string temporary = GetCachePath(kTempFolderName, std::string(), false);
    std::set<std::string> entries;
    // Deletes entry by entry, so that one running download does not keep the leftovers of others.
    // The temporary folder itself remains.
    if (temporary.empty() || !ListDirectoryContents(temporary, entries))
        return;
    // A folder whose download still runs holds its lock file locked.
    for (const std::string& entry : entries)
        if (!IsAnyFileLockedUnder(entry))
            DeletePathAt(entry);
}

bool CachingManager::SelectCacheFolder(const std::string& folder, int64_t maximumSpace)
{
    // The temporary folder is refused because ClearTempFolder would delete entries stored there.
    if (!IsCacheFileName(folder) || folder == kTempFolderName)
        return false;
    GetCachedFolderInfo(folder, m_CurrentFolder, true);
    m_SpaceUsed = m_CurrentFolder.spaceUsed;
    m_MaximumSpace = maximumSpace;
    std::string path = GetCachePath(folder, std::string(), false);
    // Renews the expiry only if the folder exists. WriteCacheIndex would otherwise create it, so
    // selecting a new folder leaves nothing on disk until something is stored.
    if (!path.empty() && DirectoryExistsAtPath(path))
        WriteCacheIndex(folder, m_CurrentFolder, m_ExpirationDelay);
    return true;
}

std::string CachingManager::GetTemporaryFolder()
{
    return GetCachePath(kTempFolderName, std::string(), true);
}

bool CachingManager::CreateCacheFolder()
{
    return !GetCachePath(CurrentFolderName(), std::string(), true).empty();
}

CachingManager& GetCachingManager()
{
    // The static's initializer runs once, and other threads arriving meanwhile wait for it. The
    // manager is never deleted here, so the web streams can keep the pointer until the process
    // ends.
    static CachingManager* manager = []
    {
        CachingManager* created = new CachingManager();
        // Its size on disk, left by earlier runs, counts against the limit,
        // and using it keeps it from expiring.
        created->SelectCacheFolder(CachingManager::kDefaultFolderName, CachingManager::kDefaultMaximumSpace);
        MivraWebStream::SetDownloadCache(created);
        return created;
    }();
    return *manager;
}
