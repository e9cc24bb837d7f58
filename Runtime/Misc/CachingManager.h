#pragma once
// The download cache's folder tree under the user's caches folder: cache
// folders with their expiry and space limit, one entry folder per URL, and
// the temporary folders of downloads being written.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"
#include "Runtime/Misc/AssetBundle.h"

struct CacheFolderInfo
{
    static constexpr int64_t kNeverExpires = 2147483647;
    std::string name;
    int64_t spaceUsed = 0;
    int64_t expires = kNeverExpires;
};

class CachingManager final : public DownloadCache
{
public:
    static constexpr int64_t kMaxExpirationDelay = 12960000;
    // Until the game selects a folder: entries are never stored in the root
    // itself, and caching works with a bounded space.
    static constexpr const char* kDefaultFolderName = "Shared";
    static constexpr int64_t kDefaultMaximumSpace = int64_t(1) << 30;

    CachingManager();

    // Drops expired cache folders and abandoned temporary folders.
    void Reset();

    // The cache root; empty when the user has no caches folder, so that
    // nothing is written relative to the working folder.
    static std::string GetCacheRoot();
    // Empty when there is no root, for a folder name that is not one plain
    // folder of the root, or when a URL is given whose entry name
    // would be empty (the entry would be the cache folder itself).
    std::string GetCachePath(const std::string& folder, const std::string& url, bool create) const;
    std::string GetCacheEntryPath(const std::string& url, bool create) const;
    // The entry folder's name: the URL's leaf in file-name form and a hash of
    // the whole URL, so that URLs sharing a leaf keep entries of their own.
    // Empty when the leaf is.
    static std::string GetCacheEntryName(const std::string& url);
    // The name older players gave the entry: the leaf alone.
    static std::string GetLegacyCacheEntryName(const std::string& url);

    bool CleanCache();
    bool CleanNamedCache(const std::string& folder);
    bool DeleteFromCache(const std::string& url) override;
    // The entry's version and file names, in index order. False with the
    // reason when there is no entry or its index is unreadable or damaged.
    bool ReadEntryIndex(const std::string& url, CachedBundleFiles& files, std::string& error) const;
    // -1 when the entry or its index is missing or unreadable.
    int GetVersionFromCache(const std::string& url) const;

    bool SetExpirationDelay(int64_t seconds);
    int64_t GetExpirationDelay() const { return m_ExpirationDelay; }
    bool WriteCacheIndex(const std::string& folder, CacheFolderInfo& info, int64_t delay);
    bool GetCachedFolderInfo(const std::string& folder, CacheFolderInfo& info, bool withSize) const;
    // Deletes the expired folders it meets.
    void GetCachedFolders(std::vector<CacheFolderInfo>& folders, bool withSize);
    static int64_t GetFolderSize(const std::string& path);
    void ClearTempFolder();

    // Makes the folder current with its space limit; false for a name that
    // is not a plain folder name of the root.
    bool SelectCacheFolder(const std::string& folder, int64_t maximumSpace);
    const CacheFolderInfo& GetCurrentFolder() const { return m_CurrentFolder; }
    int64_t GetSpaceUsed() const { return m_SpaceUsed; }
    int64_t GetMaximumSpace() const { return m_MaximumSpace; }

    bool enabled = true;

    // DownloadCache
    std::string GetCachePath(const std::string& url) override { return GetCacheEntryPath(url, false); }
    std::string GetTemporaryFolder() override;
    bool CreateCacheFolder() override;
    int64_t GetFreeSpace() override { return m_MaximumSpace - m_SpaceUsed; }
    void AddSpaceUsed(int64_t bytes) override { m_SpaceUsed += bytes; }

private:
    // The selected folder, or the default one.
    const std::string& CurrentFolderName() const;
    // False when there is no such folder or it is in use.
    bool DeleteEntryFolder(const std::string& path);

    int64_t m_ExpirationDelay = kMaxExpirationDelay;
    int64_t m_MaximumSpace = kDefaultMaximumSpace;
    CacheFolderInfo m_CurrentFolder;
    // Decompression threads add to it while the main thread reads it.
    std::atomic<int64_t> m_SpaceUsed{0};
};

// Created on first use with the default folder selected, and then serves the
// web streams' disk caches.
CachingManager& GetCachingManager();
