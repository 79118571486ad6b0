#include "Runtime/2D/Tilemaps/TilemapRefCountedArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kMatrixTolerance = 1e-5f;

// The matrix projection: a weighted sum of the elements with distinct weights, so that matrices
// differing in different elements rarely share a bucket. Two matrices equal within the tolerance
// have projections at most kMatrixTolerance * (sum of the weights) apart, which is the bucket
// width: their buckets are the same or neighbours.
struct MatrixProjection
{
    double weights[16];
    double bucketWidth;
    MatrixProjection()
    {
        double sum = 0.0;
        for (int i = 0; i < 16; ++i)
        {
            weights[i] = 1.0 + 0.6180339887 * i;
            sum += weights[i];
        }
        // A little wider than the bound, so rounding of the sums cannot push a pair two apart.
        bucketWidth = double(kMatrixTolerance) * sum * 1.0001;
    }
};
const MatrixProjection s_MatrixProjection;

// Buckets beyond this are folded together: such values are compared exactly in one crowded bucket
// rather than overflowing the key.
constexpr double kBucketLimit = 4.0e18;

uint32_t FloatBits(float value)
{
    // +0 and -0 compare equal, so they share a key.
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

bool TilemapColorTraits::Key(const Value& value, uint64_t& key)
{
    if (std::isnan(value.r) || std::isnan(value.g) || std::isnan(value.b) || std::isnan(value.a))
        return false;
    // Mixed so that colours differing in one channel spread over the table.
    uint64_t hash = 1469598103934665603ull;
    for (float channel : {value.r, value.g, value.b, value.a})
        hash = (hash ^ FloatBits(channel)) * 1099511628211ull;
    key = hash;
    return true;
}

bool TilemapMatrixTraits::Equal(const Value& a, const Value& b)
{
    return CompareApproximately(a, b, kMatrixTolerance);
}

bool TilemapMatrixTraits::Key(const Value& value, uint64_t& key)
{
    double projection = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(value.m_Data[i]))
            return false;
        projection += s_MatrixProjection.weights[i] * double(value.m_Data[i]);
    }
    const double bucket = std::clamp(std::floor(projection / s_MatrixProjection.bucketWidth), -kBucketLimit, kBucketLimit);
    key = uint64_t(int64_t(bucket));
    return true;
}

// Used entries are found through the value index, free ones through the free set: a free entry
// always holds the null value, and keeping thousands of them in the null value's bucket would
// make every release and reuse move the whole bucket.
template <class Traits>
void TilemapRefCountedArray<Traits>::Index(uint32_t index)
{
    const Entry& entry = m_Entries[index];
    if (entry.m_RefCount == 0)
    {
        m_Free.insert(index);
        return;
    }
    uint64_t key;
    if (!Traits::Key(entry.m_Data, key))
        return;
    IndexList& list = m_Index[key];
    list.insert(std::lower_bound(list.begin(), list.end(), index), index);
}

template <class Traits>
void TilemapRefCountedArray<Traits>::Unindex(uint32_t index)
{
    const Entry& entry = m_Entries[index];
    if (entry.m_RefCount == 0)
    {
        m_Free.erase(index);
        return;
    }
    uint64_t key;
    if (!Traits::Key(entry.m_Data, key))
        return;
    auto found = m_Index.find(key);
    if (found == m_Index.end())
        return;
    IndexList& list = found->second;
    auto position = std::lower_bound(list.begin(), list.end(), index);
    if (position != list.end() && *position == index)
        list.erase(position);
    if (list.empty())
        m_Index.erase(found);
}

template <class Traits>
void TilemapRefCountedArray<Traits>::FindFirstEqualInBucket(uint64_t key, const Value& value, uint32_t& best) const
{
    auto found = m_Index.find(key);
    if (found == m_Index.end())
        return;
    // Sorted by index: the first equal one is the lowest of this bucket.
    for (uint32_t index : found->second)
    {
        if (index >= best)
            return;
        if (Traits::Equal(m_Entries[index].m_Data, value))
        {
            best = index;
            return;
        }
    }
}

template <class Traits>
uint32_t TilemapRefCountedArray<Traits>::FindFirstEqual(const Value& value) const
{
    uint64_t key;
    if (!Traits::Key(value, key))
        return kNoTilemapEntry;
    uint32_t best = kNoTilemapEntry;
    FindFirstEqualInBucket(key, value, best);
    if constexpr (Traits::kApproximate)
    {
        FindFirstEqualInBucket(key - 1, value, best);
        FindFirstEqualInBucket(key + 1, value, best);
    }
    // Every free entry holds the null value: the lowest of them is the first equal free one.
    if (!m_Free.empty() && *m_Free.begin() < best && Traits::Equal(Value{}, value))
        best = *m_Free.begin();
    return best;
}

template <class Traits>
uint32_t TilemapRefCountedArray<Traits>::Add(const Value& value)
{
    uint32_t chosen = FindFirstEqual(value);
    if (chosen == kNoTilemapEntry && !m_Free.empty())
        chosen = *m_Free.rbegin();
    if (chosen == kNoTilemapEntry)
    {
        // Capacity doubles from 1, as the array's own growth does.
        m_Entries.push_back(Entry{});
        chosen = uint32_t(m_Entries.size() - 1);
        m_Entries[chosen].m_RefCount = 1;
        m_Entries[chosen].m_Data = value;
        Index(chosen);
        return chosen;
    }
    Entry& entry = m_Entries[chosen];
    uint64_t oldKey = 0;
    uint64_t newKey = 0;
    const bool oldIndexed = Traits::Key(entry.m_Data, oldKey);
    const bool newIndexed = Traits::Key(value, newKey);
    if (entry.m_RefCount == 0 || oldIndexed != newIndexed || oldKey != newKey)
    {
        Unindex(chosen);
        entry.m_RefCount += 1;
        entry.m_Data = value;
        Index(chosen);
        return chosen;
    }
    // The usual case, another use of a value already there: the index stays as it is, and nothing
    // is allocated.
    entry.m_RefCount += 1;
    entry.m_Data = value;
    return chosen;
}

template <class Traits>
void TilemapRefCountedArray<Traits>::Release(uint32_t index)
{
    if (!IsValidIndex(index) || m_Entries[index].m_RefCount == 0)
        return;
    Entry& entry = m_Entries[index];
    if (entry.m_RefCount > 1)
    {
        entry.m_RefCount -= 1;
        return;
    }
    Unindex(index);
    entry.m_RefCount = 0;
    entry.m_Data = Value{};
    Index(index);
}

template <class Traits>
void TilemapRefCountedArray<Traits>::SetEntry(uint32_t index, uint32_t count, const Value& value)
{
    if (!IsValidIndex(index))
        return;
    Unindex(index);
    m_Entries[index].m_RefCount = count;
    m_Entries[index].m_Data = value;
    Index(index);
}

template <class Traits>
void TilemapRefCountedArray<Traits>::Compact(dynamic_array<uint32_t>& remap)
{
    remap.clear();
    remap.resize_initialized(m_Entries.size(), kNoTilemapEntry);
    size_t kept = 0;
    for (size_t index = 0; index < m_Entries.size(); ++index)
    {
        if (m_Entries[index].m_RefCount == 0)
            continue;
        if (index != kept)
            std::swap(m_Entries[kept], m_Entries[index]);
        remap[index] = uint32_t(kept);
        ++kept;
    }
    m_Entries.resize_initialized(kept);
    RebuildIndex();
}

template <class Traits>
void TilemapRefCountedArray<Traits>::Clear()
{
    m_Entries.clear();
    m_Index.clear();
    m_Free.clear();
}

template <class Traits>
void TilemapRefCountedArray<Traits>::RebuildIndex()
{
    m_Index.clear();
    m_Free.clear();
    for (size_t index = 0; index < m_Entries.size(); ++index)
        Index(uint32_t(index));
}

template class TilemapRefCountedArray<TilemapReferenceTraits>;
template class TilemapRefCountedArray<TilemapColorTraits>;
template class TilemapRefCountedArray<TilemapMatrixTraits>;
