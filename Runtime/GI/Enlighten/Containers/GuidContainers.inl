#pragma once
// Template bodies of GuidContainers.h.
#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"

template <class Entry>
void SortedGuidSet<Entry>::Add(const Entry& entry)
{
    m_Entries.push_back(entry);
    MarkChanged();
}

template <class Entry>
const dynamic_array<Entry>& SortedGuidSet<Entry>::Sorted()
{
    if (!m_NeedsSorting)
        return m_Entries;
    std::sort(m_Entries.begin(), m_Entries.end(),
        [](const Entry& left, const Entry& right) { return GuidOf(left) < GuidOf(right); });
    Entry* last = std::unique(m_Entries.begin(), m_Entries.end(),
        [](const Entry& left, const Entry& right) { return GuidOf(left) == GuidOf(right); });
    m_Entries.resize_initialized(size_t(last - m_Entries.begin()));
    m_NeedsSorting = false;
    return m_Entries;
}

template <class Entry>
const Entry* SortedGuidSet<Entry>::Find(const Geo::GeoGuid& guid)
{
    const dynamic_array<Entry>& entries = Sorted();
    const Entry* found = std::lower_bound(entries.begin(), entries.end(), guid,
        [](const Entry& entry, const Geo::GeoGuid& key) { return GuidOf(entry) < key; });
    return found != entries.end() && GuidOf(*found) == guid ? found : nullptr;
}

template <class Entry>
bool SortedGuidSet<Entry>::Erase(const Geo::GeoGuid& guid)
{
    const Entry* found = Find(guid);
    if (found == nullptr)
        return false;
    const size_t index = size_t(found - m_Entries.begin());
    m_Entries[index] = m_Entries[m_Entries.size() - 1];
    m_Entries.pop_back();
    MarkChanged();
    return true;
}

template <class Entry>
size_t SortedGuidSet<Entry>::Erase(const Geo::GeoGuid* guids, size_t count)
{
    if (count == 0)
        return 0;
    int32_t stackIndices[kSortedGuidSetStackEraseKeys];
    int32_t* indices = stackIndices;
    if (count >= kSortedGuidSetStackEraseKeys)
        indices = static_cast<int32_t*>(
            AllocateMemory(count * sizeof(int32_t), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    size_t found = 0;
    const dynamic_array<Entry>& entries = Sorted();
    for (size_t i = 0; i < count; ++i)
    {
        if (const Entry* entry = Find(guids[i]))
            indices[found++] = int32_t(entry - entries.begin());
    }
    // A key listed twice is found twice: each index is erased once.
    std::sort(indices, indices + found);
    found = size_t(std::unique(indices, indices + found) - indices);
    // From the highest index down, each hole is filled by the current last entry, which lies
    // above every index still to erase.
    for (size_t i = found; i-- > 0;)
    {
        m_Entries[size_t(indices[i])] = m_Entries[m_Entries.size() - 1];
        m_Entries.pop_back();
    }
    if (found != 0)
        MarkChanged();
    if (indices != stackIndices)
        FreeMemory(indices, kMemTempAlloc);
    return found;
}

template <class Entry>
Hash128 SortedGuidSet<Entry>::GetContentHash()
{
    const dynamic_array<Entry>& entries = Sorted();
    if (!m_HashStale)
        return m_ContentHash;
    uint64_t words[2] = {0, 0};
    for (const Entry& entry : entries)
    {
        const Geo::GeoGuid guid = GuidOf(entry);
        SpookyHash128(&guid, sizeof(guid), &words[0], &words[1]);
    }
    m_ContentHash.hashData.u64[0] = words[0];
    m_ContentHash.hashData.u64[1] = words[1];
    m_HashStale = false;
    return m_ContentHash;
}

template <class Entry>
size_t SortedGuidSet<Entry>::Difference(SortedGuidSet& newer, dynamic_array<Entry>& added, dynamic_array<Entry>& removed)
{
    if (GetContentHash() == newer.GetContentHash())
        return 0;
    const dynamic_array<Entry>& old = Sorted();
    const dynamic_array<Entry>& now = newer.Sorted();
    size_t appended = 0;
    size_t i = 0;
    size_t j = 0;
    while (i < old.size() || j < now.size())
    {
        if (j == now.size() || (i < old.size() && GuidOf(old[i]) < GuidOf(now[j])))
        {
            removed.push_back(old[i++]);
            ++appended;
        }
        else if (i == old.size() || GuidOf(now[j]) < GuidOf(old[i]))
        {
            added.push_back(now[j++]);
            ++appended;
        }
        else
        {
            ++i;
            ++j;
        }
    }
    return appended;
}

template <class Entry>
void SortedGuidSet<Entry>::Absorb(SortedGuidSet& other)
{
    const dynamic_array<Entry>& incoming = other.Sorted();
    const size_t needed = m_Entries.size() + incoming.size();
    if (needed > m_Entries.capacity())
        m_Entries.reserve(std::max(needed, m_Entries.capacity() * 2));
    for (const Entry& entry : incoming)
        m_Entries.push_back(entry);
    MarkChanged();
    other.Clear();
}

template <class Entry>
void SortedGuidSet<Entry>::Reset()
{
    m_Entries.clear();
    MarkChanged();
}

template <class Entry>
void SortedGuidSet<Entry>::Clear()
{
    m_Entries.clear();
    m_Entries.shrink_to_fit();
    MarkChanged();
}
