#pragma once
// The asset-bundle cache manager: the ordered list of cache folders searched for a version, the
// one new versions are written to, and the default cache in the per-user cache folder U named
// after the application (which cannot be removed). Versions are found by URL, bundle name and
// hash, and an older naming scheme's folder is moved into the current layout when it is met.
//
//     CachingManager& manager = GetCachingManager();
//     Cache* cache; core::string folder; CacheFileNameList names;
//     if (manager.FindCachedVersion(url, name, hash, cache, folder, names)) ...
//
// The process's manager is made on first use and lives to the end of the process; tests make
// managers of their own over a scratch U and install them in its place.
//
// Main thread: the list is never locked. Each record's index is read on its own thread and guarded
// by the record's lock (Cache.h).
#include <cstdint>
#include <vector>

#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class Cache;
struct Hash128;

/// An ordered list of cache records, each holding one reference.
using CacheList = std::vector<Cache*, stl_allocator<Cache*, kMemFile>>;
/// Hashes listed by GetCachedVersions.
using CachedVersionList = std::vector<Hash128, stl_allocator<Hash128, kMemFile>>;

/// Makes a record for every folder directly under U other than "Temp" and starts reading it (with
/// startReading on a thread). A folder whose stored expiration time has passed loses its versions
/// (those not locked by another process), and the folder itself when nothing else is left in it;
/// its record is released. The others are appended to list.
void OpenAllCacheFolders(const core::string& userCacheFolder, CacheList& list, bool startReading);

class CachingManager
{
public:
    /// Runs Initialize over U with the default cache named defaultCacheName.
    CachingManager(const core::string& userCacheFolder, const core::string& defaultCacheName);
    /// Releases every record (their readers stop, their held versions are unlocked).
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    /// Releases everything held, makes the default cache, deletes the expired cache folders of U,
    /// cleans U/"Temp" and turns compression on.
    void Initialize();
    /// A new default cache U/name, appended and made current for writing; its index is read.
    void CreateDefaultCache(const core::string& name);
    /// Appends a cache on the path (backslashes read as "/"), starts reading it; its handle.
    int32_t AddCache(const core::string& path, bool readOnly);
    /// Removes the cache at the index; the default cache is refused with the warning "Cannot
    /// remove the default cache.". The default cache becomes current when the current one goes.
    bool RemoveCache(int32_t index);

    Cache* FindCacheByHandle(int32_t handle) const;
    /// Its position in the list, or -1.
    int32_t GetCacheIndexByHandle(int32_t handle) const;
    /// The first cache whose path equals path (backslashes read as "/", ASCII case ignored).
    Cache* GetCacheByPath(const core::string& path) const;
    size_t GetCacheCount() const { return m_Caches.size(); }
    /// The cache at the index, or null outside the list.
    Cache* GetCacheAt(int32_t index) const;
    /// Moves cache right before (or after) target; nothing when either is missing or both are one.
    void MoveCacheBefore(Cache* cache, Cache* target);
    void MoveCacheAfter(Cache* cache, Cache* target);

    Cache* GetCurrentCacheForWriting() const { return m_CurrentCacheForWriting; }
    /// False for a read-only cache, which is never written to (the script binding raises
    /// "The input cache '%s' is readonly." then); otherwise it becomes current.
    bool SetCurrentCacheForWriting(Cache* cache);
    Cache* GetDefaultCache() const { return m_DefaultCache; }
    /// True when every listed cache has read its index.
    bool IsReady() const;

    bool IsCompressionEnabled() const;
    void SetCompressionEnabled(bool enabled);
    const core::string& GetUserCacheFolder() const { return m_UserCacheFolder; }

    /// Looks the version up in every cache in order, then under its older name in the default
    /// cache (moved into the cache for writing when found). False also for a refused name.
    bool FindCachedVersion(const core::string& url, const core::string& bundleName, const Hash128& hash, Cache*& cache,
        core::string& versionFolder, CacheFileNameList& fileNames);
    bool IsVersionCached(const core::string& url, const core::string& bundleName, const Hash128& hash);
    /// The found version's last use becomes now (its info rewritten unless the cache is read-only).
    bool MarkAsUsed(const core::string& url, const core::string& bundleName, const Hash128& hash);
    /// The hashes of the bundle's version folders in every cache, each once, ordered by their
    /// first then last eight bytes read as little-endian numbers.
    void GetCachedVersions(const core::string& bundleName, CachedVersionList& out) const;

    /// Cache::ClearVersion in every cache; the first false is returned at once.
    bool ClearCachedVersion(const core::string& bundleName, const Hash128& hash);
    /// Cache::ClearOtherVersions in every cache; the first false is returned at once.
    bool ClearOtherCachedVersions(const core::string& bundleName, const Hash128& hash, bool keepGiven);
    /// Cache::ClearCache in every cache; the first false is returned at once and the later caches
    /// are left alone. When all succeed the cache-folder list is released.
    bool ClearCache();
    /// Cache::ClearExpiration in every cache.
    bool ClearExpiration(int64_t seconds);
    /// Releases a held version, asking every cache in order until one held it.
    bool UnlockVersion(const core::string& versionFolder);
    /// Moves a version folder to to: an existing version there is deleted first (false when it
    /// cannot be), the folder holding to is created.
    bool MoveCachedFolder(const core::string& from, const core::string& to);

    /// The records of every cache folder under U, made on first request (their indexes read).
    const CacheList& GetCacheFolderList();

private:
    void ReleaseAll();
    void ReleaseCacheFolderList();
    /// The listed cache whose folder holds the path, or null.
    Cache* FindCacheHolding(const core::string& path) const;

    CacheList m_Caches;
    Cache* m_CurrentCacheForWriting = nullptr;
    Cache* m_DefaultCache = nullptr;
    CacheList* m_CacheFolderList = nullptr;
    core::string m_UserCacheFolder;
    core::string m_DefaultCacheName;
};

/// The process's manager, made on first use over the per-user cache folder. Main thread.
CachingManager& GetCachingManager();
/// The installed manager, or null before the first use. Any thread.
CachingManager* FindCachingManager();
/// Installs manager as the process's one (null: none) and answers the previous one, which the
/// caller then owns. Main thread (tests and shut-down).
CachingManager* ExchangeCachingManager(CachingManager* manager);
