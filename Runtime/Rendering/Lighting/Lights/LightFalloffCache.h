#pragma once
// The light manager's store of shared falloff tables, one per distinct key. Appends only mark the
// store unsorted; the next lookup sorts once and drops later entries of an equal key (tables of
// equal keys are the same table: their samples are not compared). Every entry holds one reference,
// and every table made stays until Clear, so lights switching between a few tables never rebuild
// them. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

class LightFalloffCache
{
public:
    LightFalloffCache() = default;
    /// Releases every entry.
    ~LightFalloffCache() { Clear(); }
    LightFalloffCache(const LightFalloffCache&) = delete;
    LightFalloffCache& operator=(const LightFalloffCache&) = delete;

    /// The entry of `key` (no reference added); null when there is none.
    LightFalloffTable* Find(const LightFalloffKey& key);
    /// Appends `table`, taking one reference on it; false when the store could not grow.
    bool Append(LightFalloffTable& table);
    /// Sorts by ascending key and releases all but the first of each run of equal keys.
    void SortAndRemoveDuplicates();
    /// Releases every entry and frees the store.
    void Clear();

    int32_t GetCount() const { return static_cast<int32_t>(m_Tables.size()); }
    bool IsDirty() const { return m_Dirty; }

private:
    dynamic_array<LightFalloffTable*> m_Tables{kMemGI};
    bool m_Dirty = false;
};
