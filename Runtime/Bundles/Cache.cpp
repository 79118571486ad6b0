/*
 * Keeps the index of one cache folder in step with the version folders on disk. A background pass
 * scans the folder and hands each version found to AddIndexEntry, which deletes it or files it
 * under its last-used time; the space and expiration calls later walk that map from its oldest end
 * and let TryEvict decide on each entry. m_Lock guards the map and the in-use table, and its
 * holder takes it again in places, so it must be re-enterable. m_Ready has two roles: it reports
 * that the pass is over, and setting it early tells a running pass to stop.
 */
#include "Runtime/Bundles/Cache.h"

#include <new>

#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Bundles/CacheLockFile.h"
#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Bundles/CachingFolders.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/Hash128Text.h"

namespace
{
// Read and written back without a lock: records are made on the main thread only. Every record
// takes a number, the short-lived ones made while folders are scanned too.
int32_t s_NextCacheIdentifier = 0;

// Hands out the current number and then advances the counter: the first record gets 0, the next 1.
int32_t TakeCacheIdentifier()
{
    const int32_t identifier = s_NextCacheIdentifier;
    s_NextCacheIdentifier = identifier + 1;
    return identifier;
}

core::string CacheLockFilePath(const core::string& versionFolder)
{
    return AppendPathName(versionFolder, core::string("__lock"));
}

void ReportCachedVersionInUse(const core::string& bundleName, const char* hashText)
{
    ReportWarning(FormatString("AssetBundle '%s' with hash '%s' is still in use. ", bundleName.c_str(), hashText).c_str());
}
} // namespace

Cache::Cache() : Cache(kCacheDefaultLabel)
{
}

Cache::Cache(MemLabelIdentifier label) : m_MemoryLabel(label), m_Handle(TakeCacheIdentifier())
{
    m_Reader.SetName("ReadCacheIndex");
}

Cache* Cache::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemoryForLabel(sizeof(Cache), alignof(Cache), label, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // The constructor leaves m_OwnsAllocation false, so the flag is set here, where the block is
    // known to come from AllocateMemoryForLabel and can be freed by Release.
    Cache* cache = new (block) Cache(label);
    cache->m_OwnsAllocation = true;
    return cache;
}

int32_t Cache::PeekNextCacheIdentifier()
{
    return s_NextCacheIdentifier;
}

Cache::~Cache()
{
    // Setting ready first makes a reader still walking the folder stop at its next entry.
    m_Ready.store(true, std::memory_order_release);
    m_Reader.WaitForExit(true);
    InUseMap held;
    {
        MutexAutoLock lock(m_Lock);
        // The table is emptied under the lock, and the lock files are then closed from the local
        // copy without holding it.
        held.swap(m_InUse);
    }
    for (auto& [path, file] : held)
        ReleaseLockFile(file);
}

void Cache::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void Cache::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference:
    // going from 2 to 1 returns 2 and leaves the record alone.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1 || !m_OwnsAllocation)
        return;
    // The label is copied out first because the member no longer exists once the destructor has
    // run, and FreeMemory still needs it.
    const MemLabelIdentifier label = m_MemoryLabel;
    this->~Cache();
    FreeMemory(this, label);
}

void Cache::SetPath(const core::string& path)
{
    m_Path = path;
    m_Name = GetLastPathNameComponent(path);
}

void Cache::StartReadingIndex(bool startThread)
{
    // The default goes in before ReadInfoFile, so a time stored in the folder's info overrides it
    // and a missing or unreadable one leaves it standing.
    m_ExpirationTime.store(GetUnixTime() + GetExpirationDelay(), std::memory_order_relaxed);
    ReadInfoFile();
    if (!startThread)
    {
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    // A reader of an earlier pass is stopped and joined before the thread object is reused.
    m_Ready.store(true, std::memory_order_release);
    // The join has to come before m_Ready is cleared: the old reader's last act is to set it to
    // true, which would otherwise make the new reader stop at its first entry.
    m_Reader.WaitForExit(true);
    m_Ready.store(false, std::memory_order_release);
    {
        MutexAutoLock lock(m_Lock);
        m_Occupied.store(0, std::memory_order_relaxed);
        m_Entries.clear();
    }
    // If the thread does not start, nobody else would set ready, so it is set here and the record
    // carries on with the emptied index.
    if (!m_Reader.Run(&Cache::ReadCacheIndexThreadMain, this))
        m_Ready.store(true, std::memory_order_release);
}

void Cache::WaitForIndexRead()
{
    m_Reader.WaitForExit(false);
}

// Runs on the reader thread with the record as its argument; the destructor joins the thread, so
// the record outlives the pass. The folder is listed in full first, and the entries are then added
// one at a time, each under its own short hold of the lock, so other threads can use the index in
// between. A pass that is cut short still writes the info file and still ends by setting ready.
void* Cache::ReadCacheIndexThreadMain(void* data)
{
    Cache& cache = *static_cast<Cache*>(data);
    CacheFolderSizes sizes;
    ScanCacheFolder(cache.m_Path, sizes, true);
    for (const auto& [path, size] : sizes)
    {
        if (cache.IsReady())
            break;
        cache.AddIndexEntry(path, size);
        if (cache.m_Reader.IsQuitSignaled())
            break;
    }
    // WriteInfoFile locks m_Lock again inside this hold. Ready is set last, so whoever sees it
    // also sees the finished index.
    MutexAutoLock lock(cache.m_Lock);
    if (!cache.m_ReadOnly && IsDirectoryCreated(cache.m_Path))
        cache.WriteInfoFile(false);
    cache.m_Ready.store(true, std::memory_order_release);
    return nullptr;
}

void Cache::ReadInfoFile()
{
    core::string text;
    if (!ReadCacheTextFile(AppendPathName(m_Path, core::string("__info")), text))
        return;
    const CacheInfoFields fields = ParseCacheInfoText(text.c_str(), text.size());
    if (fields.hasExpiration)
        m_ExpirationTime.store(fields.expirationTime, std::memory_order_relaxed);
}

void Cache::WriteInfoFile(bool refreshExpiration)
{
    if (m_ReadOnly)
        return;
    MutexAutoLock lock(m_Lock);
    if (refreshExpiration)
        m_ExpirationTime.store(GetUnixTime() + GetExpirationDelay(), std::memory_order_relaxed);
    // The map is ordered by time, so its first key is the oldest last use; an empty index writes
    // 0.
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->first;
    WriteCacheTextFile(AppendPathName(m_Path, core::string("__info")), BuildCacheInfoText(GetExpirationTime(), oldest));
}

core::string Cache::GetPathFor(const core::string& relative, bool create) const
{
    // An empty relative path yields the cache folder itself, which is why the clearing methods
    // test for an empty name before they call this.
    const core::string path = relative.empty() ? m_Path : AppendPathName(m_Path, relative);
    return create ? EnsureDirectoryExists(path) : path;
}

void Cache::AddIndexEntry(const core::string& versionFolder, uint64_t size)
{
    // Stays 0 unless the version's info supplies a time. The test below wants a time above 0, so a
    // version without one is not treated as expired but is indexed at the old end. With a delay of
    // 100 and now at 1000, a version used at 899 is expired and one used at 900 is kept.
    int64_t time = 0;
    ReadCacheInfoFile(versionFolder, &time, nullptr);
    // An expired version still in use somewhere is indexed instead, as the oldest: it goes once free.
    if (time > 0 && time < GetUnixTime() - GetExpirationDelay() && !m_ReadOnly &&
        DeleteCacheVersionFolder(versionFolder, m_Path))
        return;
    MutexAutoLock lock(m_Lock);
    // Clearing and eviction delete under the lock: a version gone by now went after the reader listed it,
    // and indexing it would count its bytes for good.
    if (!IsDirectoryCreated(versionFolder))
        return;
    // One entry per folder: the reader, which lists the folder once at its start, may meet a version
    // a load wrote meanwhile, and a version written again over an older one replaces it.
    RemoveIndexEntry(versionFolder);
    // RemoveIndexEntry has already taken off the size of a replaced entry, so a version rewritten
    // from 40 to 60 bytes raises the total by 20.
    m_Occupied.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    // A multimap inserts after the entries of an equal time: versions used in the same second
    // leave in the order they came.
    m_Entries.insert({time, CacheIndexEntry{versionFolder, size, time}});
}

// The index is keyed by time, not path, so finding a folder means a walk through all entries until
// it matches.
void Cache::UpdateEntryTime(const core::string& versionFolder, int64_t time)
{
    MutexAutoLock lock(m_Lock);
    for (auto entry = m_Entries.begin(); entry != m_Entries.end(); ++entry)
    {
        if (entry->second.path == versionFolder)
        {
            // A key in the map cannot be changed in place. The entry is copied before the erase
            // destroys it, and its time field is updated along with the key so that the two stay
            // equal.
            CacheIndexEntry moved = entry->second;
            moved.time = time;
            m_Entries.erase(entry);
            m_Entries.insert({time, moved});
            return;
        }
    }
}

void Cache::TouchFolder(const core::string& folder)
{
    UpdateEntryTime(folder, GetUnixTime());
    TouchFile(folder);
}

void Cache::GetIndexEntries(std::vector<CacheIndexEntry>& out) const
{
    MutexAutoLock lock(m_Lock);
    out.clear();
    for (const auto& entry : m_Entries)
        out.push_back(entry.second);
}

// Takes no lock itself; the caller must hold m_Lock so that the map and the occupied total change
// together. An unknown path changes nothing.
void Cache::RemoveIndexEntry(const core::string& versionFolder)
{
    for (auto entry = m_Entries.begin(); entry != m_Entries.end(); ++entry)
    {
        if (entry->second.path == versionFolder)
        {
            m_Occupied.fetch_sub(static_cast<int64_t>(entry->second.size), std::memory_order_relaxed);
            m_Entries.erase(entry);
            return;
        }
    }
}

bool Cache::LockVersion(const core::string& versionFolder)
{
    MutexAutoLock lock(m_Lock);
    // Holds are not counted: locking a path twice leaves one table entry, and a single
    // UnlockVersion ends the hold for both callers.
    if (m_InUse.find(versionFolder) != m_InUse.end())
        return true;
    // A read-only cache gets no lock file: the version is held by this process alone.
    CacheLockFile* file = nullptr;
    if (!m_ReadOnly)
    {
        void* memory = AllocateMemory(sizeof(CacheLockFile), alignof(CacheLockFile), kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
        file = new (memory) CacheLockFile();
        // The table keeps the path whether or not the lock was granted: the version is this
        // process's either way. Without the lock nothing is deleted on release: the file is then
        // another holder's.
        file->Acquire(CacheLockFilePath(versionFolder), false);
    }
    // For a read-only cache the stored pointer is null, which ReleaseLockFile accepts; the path
    // alone marks the version as in use.
    m_InUse.emplace(versionFolder, file);
    return true;
}

bool Cache::UnlockVersion(const core::string& versionFolder)
{
    CacheLockFile* file = nullptr;
    {
        MutexAutoLock lock(m_Lock);
        auto held = m_InUse.find(versionFolder);
        if (held == m_InUse.end())
            return false;
        file = held->second;
        // Once the entry is erased, this call alone owns the lock file, so it can be closed after
        // the lock is dropped.
        m_InUse.erase(held);
    }
    ReleaseLockFile(file);
    return true;
}

// Undoes the placement new of LockVersion: destructor first, then the memory goes back under
// kMemFile, the label it was allocated with.
void Cache::ReleaseLockFile(CacheLockFile* file)
{
    if (file == nullptr)
        return;
    file->~CacheLockFile();
    FreeMemory(file, kMemFile);
}

bool Cache::HasVersionsInUse() const
{
    MutexAutoLock lock(m_Lock);
    return !m_InUse.empty();
}

// Moves the iterator on in both outcomes, past a kept entry or to the one after an erased entry,
// so callers loop without an increment of their own. The in-use table is checked as well as the
// lock file because LockVersion records a path even when its file lock was not granted. The
// occupied total drops only after the folder has really been deleted.
bool Cache::TryEvict(EntryMap::iterator& entry)
{
    const core::string& path = entry->second.path;
    if (!IsDirectoryCreated(path) || m_InUse.find(path) != m_InUse.end() || IsFileLocked(path) ||
        !DeleteCacheVersionFolder(path, m_Path))
    {
        ++entry;
        return false;
    }
    // The size is read before the erase, which also ends the life of the string that path refers
    // to.
    m_Occupied.fetch_sub(static_cast<int64_t>(entry->second.size), std::memory_order_relaxed);
    entry = m_Entries.erase(entry);
    return true;
}

bool Cache::ClearVersion(const core::string& bundleName, const Hash128& hash)
{
    if (m_ReadOnly)
        return true;
    const core::string relative = GetCachedVersionRelativePath(core::string(), bundleName, hash);
    // A refused name names nothing that could have been cached.
    if (relative.empty())
        return true;
    const core::string versionFolder = GetPathFor(relative, false);
    // Held from the lock check through the deletion, so no other thread of this process can enter
    // the version in the table in between through LockVersion.
    MutexAutoLock lock(m_Lock);
    if (!IsDirectoryCreated(versionFolder))
        return true;
    if (IsFileLocked(versionFolder))
    {
        ReportCachedVersionInUse(bundleName, Hash128ToString(hash).c_str());
        return false;
    }
    RemoveIndexEntry(versionFolder);
    DeleteCacheVersionFolder(versionFolder, m_Path);
    return true;
}

bool Cache::ClearOtherVersions(const core::string& bundleName, const Hash128& hash, bool keepGiven)
{
    if (m_ReadOnly)
        return true;
    const core::string bundleFolderName = GetCachedBundleFolderName(core::string(), bundleName);
    // An empty name would make GetPathFor return the cache folder itself, and the loop below would
    // then run over the folders in it instead of one bundle's versions.
    if (bundleFolderName.empty())
        return true;
    const core::string bundleFolder = GetPathFor(bundleFolderName, false);
    MutexAutoLock lock(m_Lock);
    // The listing is complete before the loop starts, so deleting folders does not disturb the
    // walk. Both kinds of files are skipped, which leaves the version folders.
    FileListing listing(kMemTempAlloc);
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->EnumerateFolder(bundleFolder.c_str(), listing, kListingSkipHiddenFiles | kListingSkipVisibleFiles);
    for (const FileListingEntry& listed : listing)
    {
        const core::string path(listed.m_Path);
        const core::string name = GetLastPathNameComponent(path);
        // Version folders are named by their hash, so the name is parsed back to find the one to
        // keep.
        if (keepGiven && StringToHash128(name) == hash)
            continue;
        if (IsFileLocked(path))
        {
            ReportCachedVersionInUse(bundleName, name.c_str());
            // Versions deleted earlier in the loop stay deleted; false does not mean that nothing
            // changed.
            return false;
        }
        RemoveIndexEntry(path);
        DeleteCacheVersionFolder(path, m_Path);
    }
    return true;
}

bool Cache::ClearCache()
{
    if (m_ReadOnly)
        return true;
    if (!IsReady())
    {
        // The reader is stopped before m_Lock is taken. It needs that lock for each entry and for
        // its last step, so joining it while holding the lock could wait forever.
        m_Reader.SignalQuit();
        m_Reader.WaitForExit(true);
    }
    MutexAutoLock lock(m_Lock);
    if (!m_InUse.empty())
        return false;
    if (IsDirectoryCreated(m_Path))
    {
        if (IsFileLocked(m_Path))
            return false;
        if (!DeleteCacheFolderVersions(m_Path))
            return false;
    }
    // Reached only when the deletion succeeded or there was no folder; the early returns leave the
    // index and the total as they were.
    m_Occupied.store(0, std::memory_order_relaxed);
    m_Entries.clear();
    EnsureDirectoryExists(m_Path);
    return true;
}

bool Cache::ClearExpiration(int64_t seconds)
{
    // A read-only cache keeps even its expired versions: it is not this player's to change.
    if (m_ReadOnly)
        return true;
    MutexAutoLock lock(m_Lock);
    const int64_t cutoff = GetUnixTime() - seconds;
    // Entries are in time order, so the walk ends at the first one that is recent enough. With now
    // at 1000 and seconds at 300 the cutoff is 700: an entry of 650 is tried, one of 700 stays.
    // Entries in use are passed over and the result is still true.
    for (auto entry = m_Entries.begin(); entry != m_Entries.end() && entry->first < cutoff;)
        TryEvict(entry);
    return true;
}

uint64_t Cache::GetSpaceFreeBelowMaximum() const
{
    const int64_t maximum = GetMaximumAvailableDiskSpace();
    const int64_t occupied = GetOccupied();
    // The comparison comes before the unsigned conversion: with 120 occupied and a maximum of 100,
    // the difference of -20 would otherwise turn into a huge amount of room.
    return occupied < maximum ? static_cast<uint64_t>(maximum - occupied) : 0;
}

uint64_t Cache::GetSpaceFree()
{
    const uint64_t limit = GetSpaceFreeBelowMaximum();
    const core::string folder = EnsureDirectoryExists(m_UserCacheFolder);
    uint64_t available = 0;
    FileSystem* fileSystem = GetFileSystem();
    // If the folder or the file system cannot be asked, the limit alone is the answer.
    if (!folder.empty() && fileSystem != nullptr && fileSystem->GetAvailableSpace(folder.c_str(), available))
        return available < limit ? available : limit;
    return limit;
}

bool Cache::MakeSpace(int64_t bytes)
{
    MutexAutoLock lock(m_Lock);
    if (!m_ReadOnly)
    {
        // The room is worked out anew on each turn, since TryEvict lowers the occupied total. With
        // a maximum of 100, 90 occupied and 30 wanted, entries go until at most 70 are occupied.
        // If entries in use block that, the walk reaches the end and the result is false.
        for (auto entry = m_Entries.begin();
             entry != m_Entries.end() && GetMaximumAvailableDiskSpace() - GetOccupied() < bytes;)
            TryEvict(entry);
    }
    return bytes <= GetMaximumAvailableDiskSpace() - GetOccupied();
}

bool Cache::MakeSpaceOnDisk(uint64_t bytes)
{
    MutexAutoLock lock(m_Lock);
    // The free space is asked for once, and the indexed size of each evicted version is then added
    // to it. Starting at 50 with 120 wanted, evicting two versions of 40 gives 130 and ends the
    // loop.
    uint64_t free = GetSpaceFree();
    if (!m_ReadOnly)
    {
        for (auto entry = m_Entries.begin(); entry != m_Entries.end() && free < bytes;)
        {
            // Copied beforehand because a successful TryEvict erases the entry and moves the
            // iterator on.
            const uint64_t size = entry->second.size;
            if (TryEvict(entry))
                free += size;
        }
    }
    return free >= bytes;
}

void SetCacheExpirationDelay(Cache& cache, int32_t seconds)
{
    if (seconds > kCacheMaximumExpirationDelay)
    {
        ReportError(FormatString("Cache expiration may not be higher then %d", kCacheMaximumExpirationDelay).c_str());
        seconds = kCacheMaximumExpirationDelay;
    }
    // Stored before the write below, because WriteInfoFile(true) computes the new expiration from
    // this delay. For a read-only cache or a missing folder only the delay changes, and the
    // current expiration time stays.
    cache.StoreExpirationDelay(seconds);
    if (!cache.IsReadOnly() && IsDirectoryCreated(cache.GetPath()))
        cache.WriteInfoFile(true);
}
