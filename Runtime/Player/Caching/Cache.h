#pragma once
// One folder of the asset-bundle cache: the record the caching code keeps per cache folder. This
// file fixes how a record starts out (empty, not ready, with the default limits) and how it lives
// (reference-counted; the last release frees it under its own label). Reading the folder's index,
// adding, expiring and clearing bundles fill the record later.
//
// Records are made on the main thread (the identifier counter has no lock); the reference count
// may be changed from any thread.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Player/Caching/CacheStringLess.h"

/// The label of records made without one, and of their maps' nodes.
constexpr MemLabelIdentifier kCacheDefaultLabel = kMemFile;
/// The identifier the first record of the process gets; each later record gets one more.
constexpr int32_t kFirstCacheIdentifier = 1;
/// The disk space a new record may fill, in bytes.
constexpr int64_t kCacheDefaultMaximumAvailableDiskSpace = 2147483647;
/// Seconds an unused bundle stays in a new record: 150 days.
constexpr int32_t kCacheDefaultExpirationDelay = 12960000;

/// One cached bundle of a cache folder, as the folder's index lists it.
struct CachedBundle
{
    /// The bundle's folder inside the cache folder.
    core::string m_Folder;
    /// Bytes on disk.
    int64_t m_Size = 0;
    /// Seconds since the epoch of the last use.
    int64_t m_LastAccessTime = 0;
};

/// Cached bundles by name, in byte order.
using CachedBundleMap = std::map<core::string, CachedBundle, CacheStringLess,
    stl_allocator<std::pair<const core::string, CachedBundle>, kCacheDefaultLabel>>;

/// One cache folder's record.
class Cache
{
public:
    /// A new record under kCacheDefaultLabel. Main thread.
    Cache();
    /// A new record under `label`. Main thread.
    explicit Cache(MemLabelIdentifier label);
    ~Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    /// A record allocated under `label`, holding the caller's reference; null when out of memory.
    static Cache* Create(MemLabelIdentifier label = kCacheDefaultLabel);
    /// The identifier the next record will get. Main thread.
    static int32_t PeekNextCacheIdentifier();

    /// Adds a reference. Any thread.
    void Retain();
    /// Drops a reference; the last one destroys a record made by Create and frees it under its
    /// label (a record constructed in place is left to its owner). Any thread.
    void Release();
    /// The current number of references. Any thread.
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    /// The label the record was made under.
    MemLabelIdentifier GetMemoryLabel() const { return m_MemoryLabel; }
    /// The record's identifier, unique for the process.
    int32_t GetCacheIdentifier() const { return m_CacheIdentifier; }
    /// The cache folder; empty until one is chosen.
    const core::string& GetPath() const { return m_Path; }
    /// The name scripts know the cache by; empty until one is given.
    const core::string& GetName() const { return m_Name; }
    /// The bundles the folder holds, by name.
    const CachedBundleMap& GetCachedBundles() const { return m_CachedBundles; }
    /// Bundles whose removal waits until nothing uses them.
    const CachedBundleMap& GetPendingRemovals() const { return m_PendingRemovals; }
    /// The bytes the folder may fill.
    int64_t GetMaximumAvailableDiskSpace() const { return m_MaximumAvailableDiskSpace; }
    /// The bytes the folder's bundles fill.
    int64_t GetBytesUsed() const { return m_BytesUsed; }
    /// Seconds an unused bundle is kept.
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    /// True once the folder's index has been read.
    bool IsReady() const { return m_Ready; }
    /// True when the folder may not be written.
    bool IsReadOnly() const { return m_ReadOnly; }

private:
    std::atomic<int32_t> m_ReferenceCount {1};
    MemLabelIdentifier m_MemoryLabel;
    int32_t m_CacheIdentifier;
    core::string m_Path {kMemString};
    core::string m_Name {kMemString};
    CachedBundleMap m_CachedBundles;
    CachedBundleMap m_PendingRemovals;
    int64_t m_MaximumAvailableDiskSpace = kCacheDefaultMaximumAvailableDiskSpace;
    int64_t m_BytesUsed = 0;
    int32_t m_ExpirationDelay = kCacheDefaultExpirationDelay;
    bool m_Ready = false;
    bool m_ReadOnly = false;
    // Set by Create: only such a record frees itself on its last release.
    bool m_OwnsAllocation = false;
};
