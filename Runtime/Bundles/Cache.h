#pragma once
// One folder of the asset-bundle cache (the record the caching code keeps per folder) and its
// in-memory index: the versions found in it or
// written into it, ordered by last-used time, with the bytes they occupy and the versions this
// process holds ("__lock" locked, so other processes see them in use too). A record is reference
// counted: the list that holds it owns one reference, a cache writer takes one while it writes;
// the last Release destroys it, after its index reader has stopped.
//
// The index is read by a "ReadCacheIndex" thread when the record is opened on a folder; versions
// whose last use is older than the expiration delay are deleted by it. Every change of the index,
// the occupied bytes or the in-use table takes the record's lock; ready, occupied and the limits
// are read without it.
//
// Deletions never leave the cache folder: a version folder is deleted only when it lies inside the
// cache folder once links are resolved, holds a version info "__info" that reads as one and no
// process (this one included) holds its "__lock". A read-only cache is never written to nor deleted from.
//
// Main thread, except the reader and what load operations call while they write (the index
// operations and the space operations, each under the lock).
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Player/Caching/CacheStringLess.h"

class CacheLockFile;
struct Hash128;

/// The label of records made without one, and of their tables' nodes.
constexpr MemLabelIdentifier kCacheDefaultLabel = kMemFile;
/// The longest expiration delay, in seconds (150 days), and the delay of a new record.
inline constexpr int32_t kCacheMaximumExpirationDelay = 12960000;
/// The disk space a new record may fill, in bytes; the manager lifts the limit on the records it
/// opens (kCacheUnlimitedDiskSpace).
constexpr int64_t kCacheDefaultMaximumAvailableDiskSpace = 2147483647;
/// No limit: the largest signed 64-bit value.
constexpr int64_t kCacheUnlimitedDiskSpace = INT64_MAX;

/// One indexed version.
struct CacheIndexEntry
{
    core::string path;
    uint64_t size = 0;
    int64_t time = 0;
};

class Cache
{
public:
    /// A new record under kCacheDefaultLabel: one reference, the next identifier, empty path and
    /// name, an empty index, not ready, writable, the default limits. Main thread.
    Cache();
    /// A new record under `label`. Main thread.
    explicit Cache(MemLabelIdentifier label);
    /// Stops the reader and releases every held version.
    ~Cache();
    /// A record allocated under `label`, holding the caller's reference; null when out of memory.
    static Cache* Create(MemLabelIdentifier label = kCacheDefaultLabel);
    /// The identifier the next record will get. Main thread.
    static int32_t PeekNextCacheIdentifier();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    /// Takes one more reference. Any thread.
    void Retain();
    /// Drops one reference; the last one destroys a record made by Create and frees it under its
    /// label (a record constructed in place is left to its owner). Any thread.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemoryLabel; }

    /// The identifier scripts hold the record by, unique for the process.
    int32_t GetHandle() const { return m_Handle; }
    /// The per-user cache folder whose file system the free space is asked of.
    void SetUserCacheFolder(const core::string& folder) { m_UserCacheFolder = folder; }
    bool IsReadOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool readOnly) { m_ReadOnly = readOnly; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetPath() const { return m_Path; }
    /// Sets the folder and its name (the last component).
    void SetPath(const core::string& path);

    int64_t GetExpirationTime() const { return m_ExpirationTime.load(std::memory_order_relaxed); }
    int64_t GetMaximumAvailableDiskSpace() const { return m_MaximumAvailableDiskSpace.load(std::memory_order_relaxed); }
    void SetMaximumAvailableDiskSpace(int64_t bytes) { m_MaximumAvailableDiskSpace.store(bytes, std::memory_order_relaxed); }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay.load(std::memory_order_relaxed); }
    /// Stores the delay as it is (SetCacheExpirationDelay checks it).
    void StoreExpirationDelay(int32_t seconds) { m_ExpirationDelay.store(seconds, std::memory_order_relaxed); }
    int64_t GetOccupied() const { return m_Occupied.load(std::memory_order_relaxed); }
    /// The index has been read.
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }

    /// Sets the expiration to now plus the delay, reads the cache info, and with startThread starts
    /// the reader on an emptied index (without it the record is ready with an empty index).
    void StartReadingIndex(bool startThread);
    /// Waits until the reader has finished its pass (tests and the clearing).
    void WaitForIndexRead();
    /// Reads the cache info "__info" of the folder: its first line, when it is a whole number,
    /// becomes the expiration time (a damaged or cut one leaves the expiration as it is).
    void ReadInfoFile();
    /// Writes the cache info (replacing it whole, WriteCacheTextFile); with refreshExpiration the
    /// expiration becomes now plus the delay first. Nothing is written, silently, when that fails.
    void WriteInfoFile(bool refreshExpiration);

    /// The folder joined with relative; with create, passed through EnsureDirectoryExists.
    core::string GetPathFor(const core::string& relative, bool create) const;
    /// Indexes one version (replacing an entry of the same folder; nothing when the folder is gone),
    /// or deletes it when its last use is older than the delay and nobody holds it.
    void AddIndexEntry(const core::string& versionFolder, uint64_t size);
    /// Moves the first entry of that path to the new time; nothing when there is none.
    void UpdateEntryTime(const core::string& versionFolder, int64_t time);
    /// Marks a folder as used now: its index entry moves to now and the folder's own modification
    /// time is set, so eviction, oldest first, keeps it longest.
    void TouchFolder(const core::string& folder);
    /// A copy of the index, oldest first.
    void GetIndexEntries(std::vector<CacheIndexEntry>& out) const;

    /// Records the version as held by this process and locks its "__lock" shared with the other
    /// processes that use it (a held path stays as it is). True when the path is held afterwards.
    bool LockVersion(const core::string& versionFolder);
    /// Releases a held version: its "__lock" is unlocked and closed, and deleted when no other
    /// process holds it. False when the path was not held.
    bool UnlockVersion(const core::string& versionFolder);
    /// Whether this process holds versions of the cache.
    bool HasVersionsInUse() const;

    /// Deletes one version; false, with the "still in use" warning, when it is locked.
    bool ClearVersion(const core::string& bundleName, const Hash128& hash);
    /// Deletes the bundle's versions (all, or all but the given hash); stops with false at the
    /// first locked one.
    bool ClearOtherVersions(const core::string& bundleName, const Hash128& hash, bool keepGiven);
    /// Deletes every version; false when this process holds one or another process locks one.
    bool ClearCache();
    /// Deletes the versions last used more than seconds ago that are neither held nor locked.
    bool ClearExpiration(int64_t seconds);

    /// The room left below the maximum, at most the file system's free space.
    uint64_t GetSpaceFree();
    /// The room left below the maximum alone (0 when the maximum is reached).
    uint64_t GetSpaceFreeBelowMaximum() const;
    /// Evicts the oldest versions until bytes fit below the maximum; whether they fit.
    bool MakeSpace(int64_t bytes);
    /// Evicts the oldest versions until GetSpaceFree is at least bytes; whether it is.
    bool MakeSpaceOnDisk(uint64_t bytes);

private:
    using EntryMap = std::multimap<int64_t, CacheIndexEntry, std::less<int64_t>,
        stl_allocator<std::pair<const int64_t, CacheIndexEntry>, kCacheDefaultLabel>>;
    using InUseMap = std::map<core::string, CacheLockFile*, CacheStringLess,
        stl_allocator<std::pair<const core::string, CacheLockFile*>, kCacheDefaultLabel>>;

    static void* ReadCacheIndexThreadMain(void* cache);
    /// Deletes the entry's version when it may go; the entry stays when it may not. Under the lock.
    bool TryEvict(EntryMap::iterator& entry);
    /// Removes the first entry with exactly that path (occupied drops by its size). Under the lock.
    void RemoveIndexEntry(const core::string& versionFolder);
    static void ReleaseLockFile(CacheLockFile* file);

    std::atomic<int32_t> m_RefCount{1};
    MemLabelIdentifier m_MemoryLabel;
    int32_t m_Handle;
    // Set by Create: only such a record frees itself on its last release.
    bool m_OwnsAllocation = false;
    bool m_ReadOnly = false;
    core::string m_Name;
    core::string m_Path;
    core::string m_UserCacheFolder;
    // Full 64-bit seconds: a record whose reading has not started never counts as expired.
    std::atomic<int64_t> m_ExpirationTime{INT64_MAX};
    std::atomic<int64_t> m_MaximumAvailableDiskSpace{kCacheDefaultMaximumAvailableDiskSpace};
    std::atomic<int32_t> m_ExpirationDelay{kCacheMaximumExpirationDelay};

    EntryMap m_Entries;
    std::atomic<int64_t> m_Occupied{0};
    InUseMap m_InUse;
    std::atomic<bool> m_Ready{false};
    Thread m_Reader;
    mutable Mutex m_Lock;
};

/// Sets the delay, at most kCacheMaximumExpirationDelay (a larger one is reported as the error
/// "Cache expiration may not be higher then %d" and capped), and stores the new expiration time
/// when the cache is writable and its folder exists.
void SetCacheExpirationDelay(Cache& cache, int32_t seconds);
