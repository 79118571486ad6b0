#pragma once
// The shared, counted arrays of a tilemap: each distinct tile asset, sprite, matrix and colour is
// stored once, and its entry counts the tile records that use it. An entry whose count is 0 is
// free; it keeps its index (released entries never move) until Compact, and Add hands it out
// again. Add keeps the choice of a plain walk from index 0 (the first equal entry, free ones
// included, else the highest free one, else a new one) but finds it through a side index, so that
// many distinct values do not make it quadratic: exact for references and colours, buckets of a
// projection checked with their neighbours for matrices equal within 1e-5.
// Main thread (the renderer's jobs read the entries while the main thread waits for them).
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

/// One shared entry: how many tile records use it, and the value.
template <class Value>
struct TilemapRefCountedData
{
    uint32_t m_RefCount = 0;
    Value m_Data{};

    static const char* GetTypeString() { return "TilemapRefCountedData"; }
    /// "m_RefCount" ("unsigned int", meta flags 0x10), then "m_Data".
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RefCount, "m_RefCount", 0x10);
        transfer.Transfer(m_Data, "m_Data");
    }
};

/// The index that means "no entry".
constexpr uint32_t kNoTilemapEntry = 0xFFFFFFFFu;

/// References (assets, sprites) by instance ID: equal when the IDs are.
struct TilemapReferenceTraits
{
    using Value = int32_t;
    static constexpr bool kApproximate = false;
    static bool Equal(Value a, Value b) { return a == b; }
    static bool Key(Value value, uint64_t& key)
    {
        key = uint32_t(value);
        return true;
    }
};

/// Colours: equal when all four components are (NaN never is).
struct TilemapColorTraits
{
    using Value = ColorRGBAf;
    static constexpr bool kApproximate = false;
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    static bool Key(const Value& value, uint64_t& key);
};

/// Matrices: equal when every element differs by at most 1e-5 (a non-finite element never is).
struct TilemapMatrixTraits
{
    using Value = Matrix4x4f;
    static constexpr bool kApproximate = true;
    static bool Equal(const Value& a, const Value& b);
    /// The bucket of the value's projection; equal values land in the same or a neighbouring one.
    static bool Key(const Value& value, uint64_t& key);
};

template <class Traits>
class TilemapRefCountedArray
{
public:
    using Value = typename Traits::Value;
    using Entry = TilemapRefCountedData<Value>;

    explicit TilemapRefCountedArray(MemLabelIdentifier label) : m_Entries(label) {}

    /// The entry that now counts one more use of `value`; its index.
    uint32_t Add(const Value& value);
    /// Drops one use; at 0 the value is reset. An index outside the array, or a free entry, is ignored.
    void Release(uint32_t index);
    /// Sets an entry's count and value at once (the asset swap); an index outside is ignored.
    void SetEntry(uint32_t index, uint32_t count, const Value& value);
    /// Moves the used entries down in order and shrinks the array; `remap` receives the new index
    /// of every used entry (its other slots hold kNoTilemapEntry). Temporary label.
    void Compact(dynamic_array<uint32_t>& remap);
    /// No entries.
    void Clear();

    size_t size() const { return m_Entries.size(); }
    bool IsValidIndex(uint32_t index) const { return index < m_Entries.size(); }
    const Entry& operator[](size_t index) const { return m_Entries[index]; }
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

    /// The entries for a reading transfer; call RebuildIndex after changing them this way.
    dynamic_array<Entry>& GetEntriesForLoading() { return m_Entries; }
    /// Builds the side index and the free list from the entries.
    void RebuildIndex();

private:
    using IndexList = std::vector<uint32_t, stl_allocator<uint32_t, kMemTilemap>>;
    using ValueIndex = std::unordered_map<uint64_t, IndexList, std::hash<uint64_t>, std::equal_to<uint64_t>,
        stl_allocator<std::pair<const uint64_t, IndexList>, kMemTilemap>>;
    using FreeSet = std::set<uint32_t, std::less<uint32_t>, stl_allocator<uint32_t, kMemTilemap>>;

    void Unindex(uint32_t index);
    void Index(uint32_t index);
    /// The lowest index whose value equals `value`; kNoTilemapEntry when none.
    uint32_t FindFirstEqual(const Value& value) const;
    void FindFirstEqualInBucket(uint64_t key, const Value& value, uint32_t& best) const;

    dynamic_array<Entry> m_Entries;
    ValueIndex m_Index;
    FreeSet m_Free;
};

using TilemapReferenceArray = TilemapRefCountedArray<TilemapReferenceTraits>;
using TilemapColorArray = TilemapRefCountedArray<TilemapColorTraits>;
using TilemapMatrixArray = TilemapRefCountedArray<TilemapMatrixTraits>;

extern template class TilemapRefCountedArray<TilemapReferenceTraits>;
extern template class TilemapRefCountedArray<TilemapColorTraits>;
extern template class TilemapRefCountedArray<TilemapMatrixTraits>;
