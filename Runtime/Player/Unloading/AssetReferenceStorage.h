#pragma once
// The one global set of asset instance IDs held through AssetReferenceHandle, each with the number
// of handles that hold it. Its unload-roots hook marks every stored ID, so an asset held by any
// handle survives UnloadUnusedAssets even when nothing serialized refers to it (the animation
// playables keep the assets they play this way).
//
// An open-addressing table of {hash, ID, count} entries with triangular probing, never more than
// two thirds full; before the first ID it is a shared read-only empty table. The set is a runtime
// static object ("AssetReferenceStorage", label AssetReference) created at runtime initialisation
// and destroyed at clean-up. Main thread.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class UnloadMarker;

class AssetReferenceStorage
{
public:
    /// An empty set whose hook joins the unload-roots list (refused, and reported, when full).
    AssetReferenceStorage();
    /// Withdraws the hook and frees the table.
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    /// One more holder of the ID (stored with count 1 when new). The ID is not 0.
    void Retain(int32_t instanceID);
    /// One holder fewer; the ID leaves the set when none is left. An ID not stored changes nothing.
    void Release(int32_t instanceID);

    /// Number of stored IDs.
    uint32_t GetCount() const { return m_Count; }
    /// Number of table entries; 0 for the shared empty table.
    uint32_t GetEntryCount() const;
    /// The holders of the ID; 0 when it is not stored.
    uint32_t GetReferenceCount(int32_t instanceID) const;
    /// Whether the unload-roots hook was accepted.
    bool IsUnloadRootRegistered() const { return m_UnloadRootRegistered; }

    /// The unload-roots hook: every stored ID, in table order, goes to MarkObjectUsed.
    static void AddReferencesToUnload(const void* storage, UnloadMarker& marker);

private:
    struct Entry
    {
        uint32_t hash;
        int32_t instanceID;
        uint32_t referenceCount;
    };

    Entry* FindEntry(uint32_t hash, int32_t instanceID) const;
    void Grow();
    bool HasSharedEmptyTable() const;

    Entry* m_Buckets;
    uint32_t m_Mask = 0;
    uint32_t m_Count = 0;
    uint32_t m_FreeBeforeGrowth = 0;
    MemLabelIdentifier m_MemoryLabel = kMemAssetReference;
    bool m_UnloadRootRegistered = false;
};

/// The global set; null before runtime initialisation and after clean-up.
AssetReferenceStorage* GetAssetReferenceStorage();
