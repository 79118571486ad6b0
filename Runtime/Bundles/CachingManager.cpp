/*
 * Keeps the ordered list of cache records and answers lookups, moves and clears by walking that
 * list from the front. A lookup turns URL, bundle name and hash into one relative path, tries it
 * in each cache, and last tries the older folder name in the default cache, moving a hit into the
 * cache current for writing. The list owns one reference per record; the default and current
 * pointers only borrow from it, so they must change before a record they name is released. A
 * second list, built on request, owns separate records for the folders under the user cache
 * folder.
 */
#include "Runtime/Bundles/CachingManager.h"

#include <algorithm>

#include "Runtime/Bundles/AssetBundleOutputCompression.h"
#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Bundles/CachingFolders.h"
#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Player/Caching/DefaultCacheFolder.h"

namespace
{
// Null until GetCachingManager makes a manager or ExchangeCachingManager installs one.
CachingManager* g_CachingManager = nullptr;

void ListCacheSubfolders(const core::string& folder, FileListing& listing)
{
    // The two flags drop hidden and visible files alike, which leaves only folders in the listing.
    // Without a file system the listing stays as it was.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->EnumerateFolder(folder.c_str(), listing, kListingSkipHiddenFiles | kListingSkipVisibleFiles);
}

// The manager's records have no size limit until a script sets one.
Cache* NewManagedCache(const core::string& userCacheFolder)
{
    // The reference that comes with the new record passes to the caller, who releases it or stores
    // it in a list that does.
    Cache* cache = Cache::Create();
    cache->SetUserCacheFolder(userCacheFolder);
    cache->SetMaximumAvailableDiskSpace(kCacheUnlimitedDiskSpace);
    return cache;
}

// A strict order for std::sort: the second word counts only when the first words are equal, so (1,
// 9) comes before (2, 0), and (2, 0) before (2, 5). Equal hashes compare false both ways and end
// up side by side.
bool CachedVersionOrder(const Hash128& left, const Hash128& right)
{
    // The words are read as the little-endian numbers the hash's bytes make on this machine.
    if (left.hashData.u64[0] != right.hashData.u64[0])
        return left.hashData.u64[0] < right.hashData.u64[0];
    return left.hashData.u64[1] < right.hashData.u64[1];
}
} // namespace

void OpenAllCacheFolders(const core::string& userCacheFolder, CacheList& list, bool startReading)
{
    const core::string root = GetCachingFolder(userCacheFolder, core::string(), false);
    // With no folder on disk there is nothing to open, and the list is left unchanged.
    if (root.empty() || !IsDirectoryCreated(root))
        return;
    FileListing listing(kMemTempAlloc);
    ListCacheSubfolders(root, listing);
    // Read once, so that every folder is judged against the same moment.
    const int64_t now = GetUnixTime();
    for (const FileListingEntry& entry : listing)
    {
        const core::string path(entry.m_Path);
        // The temporary folder is no cache; Initialize has it cleaned by CleanCachingTempFolder
        // instead.
        if (GetLastPathNameComponent(path) == "Temp")
            continue;
        Cache* cache = NewManagedCache(userCacheFolder);
        cache->SetPath(path);
        cache->StartReadingIndex(startReading);
        // The comparison is strict: a folder expiring at 100 is kept while now is 100 and deleted
        // from 101 on.
        if (cache->GetExpirationTime() < now)
        {
            DeleteCacheFolderVersions(path);
            cache->Release();
            continue;
        }
        // The record's reference passes to the list, whose owner must release it.
        list.push_back(cache);
    }
}

// Both names are stored before the body runs, because Initialize reads them from the members.
CachingManager::CachingManager(const core::string& userCacheFolder, const core::string& defaultCacheName)
    : m_UserCacheFolder(userCacheFolder)
    , m_DefaultCacheName(defaultCacheName)
{
    Initialize();
}

CachingManager::~CachingManager()
{
    ReleaseAll();
}

void CachingManager::ReleaseCacheFolderList()
{
    if (m_CacheFolderList == nullptr)
        return;
    for (Cache* cache : *m_CacheFolderList)
        cache->Release();
    delete m_CacheFolderList;
    // Null marks the list as not built, so the next GetCacheFolderList scans the disk again.
    m_CacheFolderList = nullptr;
}

void CachingManager::ReleaseAll()
{
    ReleaseCacheFolderList();
    for (Cache* cache : m_Caches)
        cache->Release();
    m_Caches.clear();
    // These two point at records the loop above may just have destroyed, so they are cleared with
    // the list.
    m_CurrentCacheForWriting = nullptr;
    m_DefaultCache = nullptr;
}

void CachingManager::Initialize()
{
    // Does nothing on the constructor's call. On a later call, cache pointers and the folder list
    // handed out before become invalid.
    ReleaseAll();
    CreateDefaultCache(m_DefaultCacheName);
    CacheList opened;
    OpenAllCacheFolders(m_UserCacheFolder, opened, false);
    // The scan was run for its deletion of expired folders; the surviving records are not kept, so
    // their references are given up here.
    for (Cache* cache : opened)
        cache->Release();
    CleanCachingTempFolder(m_UserCacheFolder);
    SetCompressionEnabled(true);
}

void CachingManager::CreateDefaultCache(const core::string& name)
{
    Cache* cache = NewManagedCache(m_UserCacheFolder);
    cache->SetPath(GetCachingFolder(m_UserCacheFolder, name, false));
    // The list takes over the creation reference; the default and current pointers add none. An
    // earlier default cache would stay listed as an ordinary, removable one.
    m_Caches.push_back(cache);
    m_DefaultCache = cache;
    m_CurrentCacheForWriting = cache;
    cache->StartReadingIndex(true);
}

int32_t CachingManager::AddCache(const core::string& path, bool readOnly)
{
    core::string converted(path);
    ConvertBackslashesToSlashes(converted);
    Cache* cache = NewManagedCache(m_UserCacheFolder);
    cache->SetReadOnly(readOnly);
    cache->SetPath(converted);
    // Appended last, so lookups try it after the caches already listed.
    m_Caches.push_back(cache);
    cache->StartReadingIndex(true);
    // The handle is returned rather than the position, which shifts when caches are moved or
    // removed.
    return cache->GetHandle();
}

bool CachingManager::RemoveCache(int32_t index)
{
    // Also checks the range, so the erase below can use the index as it stands.
    Cache* cache = GetCacheAt(index);
    if (cache == nullptr)
        return false;
    if (cache == m_DefaultCache)
    {
        ReportWarning("Cannot remove the default cache.");
        return false;
    }
    // Done before the release, so that the current pointer never names a record that is gone.
    if (cache == m_CurrentCacheForWriting)
        m_CurrentCacheForWriting = m_DefaultCache;
    // Later caches move down one place: removing index 1 from A, B, C leaves C at index 1.
    m_Caches.erase(m_Caches.begin() + index);
    cache->Release();
    return true;
}

Cache* CachingManager::FindCacheByHandle(int32_t handle) const
{
    const int32_t index = GetCacheIndexByHandle(handle);
    return index >= 0 ? m_Caches[static_cast<size_t>(index)] : nullptr;
}

int32_t CachingManager::GetCacheIndexByHandle(int32_t handle) const
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i]->GetHandle() == handle)
            return static_cast<int32_t>(i);
    }
    return -1;
}

Cache* CachingManager::GetCacheByPath(const core::string& path) const
{
    core::string converted(path);
    ConvertBackslashesToSlashes(converted);
    for (Cache* cache : m_Caches)
    {
        // The whole path must match: "C:\Caches\One" is converted to "C:/Caches/One" and then
        // matches "c:/caches/one".
        if (StrICmp(cache->GetPath().c_str(), converted.c_str()) == 0)
            return cache;
    }
    return nullptr;
}

Cache* CachingManager::GetCacheAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Caches.size())
        return nullptr;
    return m_Caches[static_cast<size_t>(index)];
}

void CachingManager::MoveCacheBefore(Cache* cache, Cache* target)
{
    auto from = std::find(m_Caches.begin(), m_Caches.end(), cache);
    if (cache == target || from == m_Caches.end() || std::find(m_Caches.begin(), m_Caches.end(), target) == m_Caches.end())
        return;
    m_Caches.erase(from);
    // The target is searched for again because the erase shifted the elements. Moving D before B
    // in A, B, C, D first leaves A, B, C and then gives A, D, B, C.
    m_Caches.insert(std::find(m_Caches.begin(), m_Caches.end(), target), cache);
}

void CachingManager::MoveCacheAfter(Cache* cache, Cache* target)
{
    auto from = std::find(m_Caches.begin(), m_Caches.end(), cache);
    if (cache == target || from == m_Caches.end() || std::find(m_Caches.begin(), m_Caches.end(), target) == m_Caches.end())
        return;
    m_Caches.erase(from);
    // Moving A after C in A, B, C, D first leaves B, C, D and then gives B, C, A, D. When the
    // target is last, the position is end() and the insert appends.
    m_Caches.insert(std::find(m_Caches.begin(), m_Caches.end(), target) + 1, cache);
}

bool CachingManager::SetCurrentCacheForWriting(Cache* cache)
{
    // On refusal the previous cache stays current.
    if (cache == nullptr || cache->IsReadOnly())
        return false;
    m_CurrentCacheForWriting = cache;
    return true;
}

bool CachingManager::IsReady() const
{
    // An empty list counts as ready.
    for (const Cache* cache : m_Caches)
    {
        if (!cache->IsReady())
            return false;
    }
    return true;
}

bool CachingManager::IsCompressionEnabled() const
{
    return IsAssetBundleOutputCompressionEnabled();
}

void CachingManager::SetCompressionEnabled(bool enabled)
{
    SetAssetBundleOutputCompressionEnabled(enabled);
}

bool CachingManager::FindCachedVersion(const core::string& url, const core::string& bundleName, const Hash128& hash,
    Cache*& cache, core::string& versionFolder, CacheFileNameList& fileNames)
{
    // Stays null unless the version is found, so a null cache goes with every false result. The
    // folder and file names may have been written by then and mean nothing on false.
    cache = nullptr;
    const core::string relative = GetCachedVersionRelativePath(url, bundleName, hash);
    if (relative.empty())
        return false;
    for (Cache* candidate : m_Caches)
    {
        versionFolder = candidate->GetPathFor(relative, false);
        // The folder counts as a cached version only when its info file can be read; otherwise the
        // next cache is tried.
        if (!versionFolder.empty() && ReadCacheInfoFile(versionFolder, nullptr, &fileNames))
        {
            cache = candidate;
            return true;
        }
    }
    // The older folder name is built from the URL, so a lookup by bundle name alone ends here.
    if (url.empty() || m_DefaultCache == nullptr || m_CurrentCacheForWriting == nullptr)
        return false;
    const core::string oldFolder = AppendPathName(m_DefaultCache->GetPath(), GetLegacyCacheFolderName(url, hash));
    if (!ReadCacheInfoFile(oldFolder, nullptr, &fileNames))
        return false;
    // The file names were read from the old folder before the move; only the folder and the cache
    // change to the new place.
    versionFolder = m_CurrentCacheForWriting->GetPathFor(relative, false);
    if (!MoveCachedFolder(oldFolder, versionFolder))
        return false;
    cache = m_CurrentCacheForWriting;
    return true;
}

bool CachingManager::IsVersionCached(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    Cache* cache = nullptr;
    core::string versionFolder;
    CacheFileNameList fileNames;
    // Shares the full lookup, so even this question can move an older folder into the current
    // layout.
    return FindCachedVersion(url, bundleName, hash, cache, versionFolder, fileNames);
}

bool CachingManager::MarkAsUsed(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    Cache* cache = nullptr;
    core::string versionFolder;
    CacheFileNameList fileNames;
    if (!FindCachedVersion(url, bundleName, hash, cache, versionFolder, fileNames))
        return false;
    const int64_t now = GetUnixTime();
    // A read-only cache gets no write to disk, but its record still receives the new time below.
    if (!cache->IsReadOnly())
        WriteCacheInfoFile(versionFolder, fileNames, now);
    cache->UpdateEntryTime(versionFolder, now);
    return true;
}

void CachingManager::GetCachedVersions(const core::string& bundleName, CachedVersionList& out) const
{
    const core::string bundleFolderName = GetCachedBundleFolderName(core::string(), bundleName);
    if (bundleFolderName.empty())
        return;
    CachedVersionList found;
    for (const Cache* cache : m_Caches)
    {
        FileListing listing(kMemTempAlloc);
        ListCacheSubfolders(cache->GetPathFor(bundleFolderName, false), listing);
        for (const FileListingEntry& entry : listing)
            found.push_back(StringToHash128(GetLastPathNameComponent(core::string(entry.m_Path))));
    }
    // std::unique drops only neighbouring duplicates, so a hash present in two caches must be
    // sorted together first.
    std::sort(found.begin(), found.end(), &CachedVersionOrder);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Working on a local list keeps entries already in out untouched and in front.
    out.insert(out.end(), found.begin(), found.end());
}

bool CachingManager::ClearCachedVersion(const core::string& bundleName, const Hash128& hash)
{
    for (Cache* cache : m_Caches)
    {
        if (!cache->ClearVersion(bundleName, hash))
            return false;
    }
    return true;
}

bool CachingManager::ClearOtherCachedVersions(const core::string& bundleName, const Hash128& hash, bool keepGiven)
{
    for (Cache* cache : m_Caches)
    {
        if (!cache->ClearOtherVersions(bundleName, hash, keepGiven))
            return false;
    }
    return true;
}

bool CachingManager::ClearCache()
{
    for (Cache* cache : m_Caches)
    {
        // Caches earlier in the list stay cleared when a later one fails.
        if (!cache->ClearCache())
            return false;
    }
    // Its records describe folders as they were before the clearing; references from
    // GetCacheFolderList end here.
    ReleaseCacheFolderList();
    return true;
}

bool CachingManager::ClearExpiration(int64_t seconds)
{
    for (Cache* cache : m_Caches)
        cache->ClearExpiration(seconds);
    return true;
}

bool CachingManager::UnlockVersion(const core::string& versionFolder)
{
    for (Cache* cache : m_Caches)
    {
        if (cache->UnlockVersion(versionFolder))
            return true;
    }
    return false;
}

Cache* CachingManager::FindCacheHolding(const core::string& path) const
{
    for (Cache* cache : m_Caches)
    {
        if (IsPathInsideCacheFolder(path, cache->GetPath()))
            return cache;
    }
    return nullptr;
}

bool CachingManager::MoveCachedFolder(const core::string& from, const core::string& to)
{
    if (IsFileOrDirectoryCreated(to))
    {
        // An existing target is deleted only when it lies inside a listed cache; anywhere else the
        // move is refused.
        Cache* holder = FindCacheHolding(to);
        if (holder == nullptr || !DeleteCacheVersionFolder(to, holder->GetPath()))
            return false;
    }
    // Only the parent is created; the last folder of the path comes from the move itself.
    const core::string parent = DeleteLastPathNameComponent(to);
    if (!parent.empty() && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    return MoveCacheFile(from, to);
}

const CacheList& CachingManager::GetCacheFolderList()
{
    if (m_CacheFolderList == nullptr)
    {
        m_CacheFolderList = new CacheList();
        // These records are separate from those in m_Caches, even for the same folder. Expired
        // folders are deleted during this first request too.
        OpenAllCacheFolders(m_UserCacheFolder, *m_CacheFolderList, true);
    }
    return *m_CacheFolderList;
}

CachingManager& GetCachingManager()
{
    // Also true after ExchangeCachingManager installed null, in which case a new manager is made.
    if (g_CachingManager == nullptr)
    {
        core::string folder;
        g_CachingManager = new CachingManager(GetDefaultCacheFolder(folder), GetCacheFolderName());
    }
    return *g_CachingManager;
}

CachingManager* FindCachingManager()
{
    return g_CachingManager;
}

CachingManager* ExchangeCachingManager(CachingManager* manager)
{
    CachingManager* previous = g_CachingManager;
    g_CachingManager = manager;
    return previous;
}
