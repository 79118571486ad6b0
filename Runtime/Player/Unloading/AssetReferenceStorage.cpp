/*
 * Counts the holders of each instance ID in an open-addressing hash table and reports the live IDs
 * as roots when unused assets are unloaded. Retain and Release both look an ID up through
 * FindEntry; Retain calls Grow when no unused entry may be taken any more. Released IDs leave
 * deleted markers behind, which later insertions reuse and Grow drops. The constructor and
 * destructor tie the unload hook to the object's lifetime.
 */
#include "Runtime/Player/Unloading/AssetReferenceStorage.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
constexpr uint32_t kAssetReferenceEmptyHash = 0xFFFFFFFFu;
constexpr uint32_t kAssetReferenceDeletedHash = 0xFFFFFFFEu;
/// The entry count of the first real table.
constexpr uint32_t kAssetReferenceFirstTableEntries = 64;

// Read-only: probing it finds the one empty entry, and a zero free count makes the first insertion
// grow before anything is written.
struct AssetReferenceEmptyEntry
{
    // Same fields in the same order as the storage's Entry, because the table is read through an
    // Entry pointer.
    uint32_t hash;
    int32_t instanceID;
    uint32_t referenceCount;
};
constinit const AssetReferenceEmptyEntry g_AssetReferenceEmptyTable[1] = {{kAssetReferenceEmptyHash, 0, 0}};

/// The stored hash: the two low bits cleared, so it never equals the empty or deleted marker.
uint32_t AssetReferenceHash(int32_t instanceID)
{
    return JenkinsHash32(uint32_t(instanceID)) & ~3u;
}

LazyGlobalObjectSlot g_AssetReferenceStorageSlot = {nullptr, kMemAssetReference, 16, "AssetReferenceStorage"};
RegisterLazyGlobalObject<AssetReferenceStorage> g_AssetReferenceStorageRegistration(g_AssetReferenceStorageSlot);
} // namespace

AssetReferenceStorage* GetAssetReferenceStorage()
{
    return GetLazyGlobalObject<AssetReferenceStorage>(g_AssetReferenceStorageSlot);
}

AssetReferenceStorage::AssetReferenceStorage()
    // The shared table is never written through this pointer (see Retain and Grow).
    : m_Buckets(reinterpret_cast<Entry*>(const_cast<AssetReferenceEmptyEntry*>(g_AssetReferenceEmptyTable)))
{
    m_UnloadRootRegistered = GetCallbackRegistry().unloadUnusedAssets.Register(&AddReferencesToUnload, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    // Withdraws the same function and pointer pair that was registered, so the registry does not
    // keep a pointer to a destroyed storage.
    if (m_UnloadRootRegistered)
        GetCallbackRegistry().unloadUnusedAssets.Unregister(&AddReferencesToUnload, this);
    if (!HasSharedEmptyTable())
        FreeMemory(m_Buckets, m_MemoryLabel);
}

bool AssetReferenceStorage::HasSharedEmptyTable() const
{
    return m_Buckets == reinterpret_cast<const Entry*>(g_AssetReferenceEmptyTable);
}

uint32_t AssetReferenceStorage::GetEntryCount() const
{
    return HasSharedEmptyTable() ? 0 : m_Mask + 1;
}

AssetReferenceStorage::Entry* AssetReferenceStorage::FindEntry(uint32_t hash, int32_t instanceID) const
{
    // The shift drops the two bits that are zero in every stored hash; without it only every
    // fourth entry would be a starting point.
    uint32_t index = (hash >> 2) & m_Mask;
    // Steps of 1, 2, 3 and so on visit every entry of a power-of-two table. The walk ends because
    // the growth limit, which counts deleted entries too, always leaves some empty.
    for (uint32_t step = 1;; ++step)
    {
        Entry& entry = m_Buckets[index];
        if (entry.hash == kAssetReferenceEmptyHash)
            return nullptr;
        if (entry.hash == hash && entry.instanceID == instanceID)
            return &entry;
        index = (index + step) & m_Mask;
    }
}

uint32_t AssetReferenceStorage::GetReferenceCount(int32_t instanceID) const
{
    const Entry* entry = FindEntry(AssetReferenceHash(instanceID), instanceID);
    return entry != nullptr ? entry->referenceCount : 0;
}

void AssetReferenceStorage::Retain(int32_t instanceID)
{
    const uint32_t hash = AssetReferenceHash(instanceID);
    if (Entry* entry = FindEntry(hash, instanceID))
    {
        ++entry->referenceCount;
        return;
    }
    if (m_FreeBeforeGrowth == 0)
        Grow();

    // The ID is known to be absent, so this walk only seeks a place: the first deleted entry on
    // the path, else the empty one that ends it. It starts after Grow, which may have changed the
    // mask.
    uint32_t index = (hash >> 2) & m_Mask;
    Entry* deleted = nullptr;
    for (uint32_t step = 1;; ++step)
    {
        Entry& entry = m_Buckets[index];
        if (entry.hash == kAssetReferenceEmptyHash)
            break;
        if (entry.hash == kAssetReferenceDeletedHash && deleted == nullptr)
            deleted = &entry;
        index = (index + step) & m_Mask;
    }
    Entry* target = deleted;
    if (target == nullptr)
    {
        target = &m_Buckets[index];
        // Only taking an empty entry uses up the allowance; a reused deleted entry was already
        // charged for.
        --m_FreeBeforeGrowth;
    }
    *target = Entry{hash, instanceID, 0};
    ++m_Count;
    target->referenceCount = 1;
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    Entry* entry = FindEntry(AssetReferenceHash(instanceID), instanceID);
    if (entry == nullptr)
        return;
    if (--entry->referenceCount == 0)
    {
        // Marked deleted, not empty, since an empty entry would end the search for IDs stored
        // further along the same path.
        entry->hash = kAssetReferenceDeletedHash;
        --m_Count;
    }
}

void AssetReferenceStorage::Grow()
{
    const uint32_t oldEntries = GetEntryCount();
    uint32_t newEntries = oldEntries == 0 ? kAssetReferenceFirstTableEntries : oldEntries * 2;
    // A table that filled up with deleted entries while few IDs are live is rebuilt at its size:
    // doubling it would make the memory grow with every ID ever held, not with those held now.
    if (oldEntries != 0 && uint64_t(m_Count) * 3 < oldEntries)
        newEntries = oldEntries;

    Entry* buckets = static_cast<Entry*>(AllocateMemory(sizeof(Entry) * newEntries, alignof(Entry), m_MemoryLabel));
    for (uint32_t index = 0; index < newEntries; ++index)
        buckets[index] = Entry{kAssetReferenceEmptyHash, 0, 0};
    const uint32_t mask = newEntries - 1;
    for (uint32_t old = 0; old < oldEntries; ++old)
    {
        const Entry& entry = m_Buckets[old];
        if (entry.hash == kAssetReferenceEmptyHash || entry.hash == kAssetReferenceDeletedHash)
            continue;
        // The stored hash is reused, and no IDs are compared because each live ID occurs once in
        // the old table.
        uint32_t index = (entry.hash >> 2) & mask;
        for (uint32_t step = 1; buckets[index].hash != kAssetReferenceEmptyHash; ++step)
            index = (index + step) & mask;
        buckets[index] = entry;
    }
    if (!HasSharedEmptyTable())
        FreeMemory(m_Buckets, m_MemoryLabel);
    m_Buckets = buckets;
    m_Mask = mask;
    // Deleted entries are gone, so only live IDs count against the two thirds. The first table of
    // 64 allows 42 insertions; with 21 live IDs it is rebuilt at 64 with 21 left, with 22 it
    // doubles to 128 with 63 left.
    m_FreeBeforeGrowth = newEntries * 2 / 3 - m_Count;
}

void AssetReferenceStorage::AddReferencesToUnload(const void* storage, UnloadMarker& marker)
{
    const AssetReferenceStorage& self = *static_cast<const AssetReferenceStorage*>(storage);
    // Zero for the shared empty table, so nothing is marked before the first ID is stored.
    const uint32_t entries = self.GetEntryCount();
    for (uint32_t index = 0; index < entries; ++index)
    {
        const Entry& entry = self.m_Buckets[index];
        if (entry.hash != kAssetReferenceEmptyHash && entry.hash != kAssetReferenceDeletedHash)
            MarkObjectUsed(entry.instanceID, marker);
    }
}
