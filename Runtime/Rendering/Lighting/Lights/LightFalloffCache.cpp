/*
 * Keeps falloff tables in a vector that is sorted lazily: appending marks it dirty, and the next
 * lookup sorts and removes duplicates before its binary search. Each stored pointer accounts for
 * one reference, given back when the entry is dropped or the cache is cleared.
 */
#include "Runtime/Rendering/Lighting/Lights/LightFalloffCache.h"

#include <algorithm>

LightFalloffTable* LightFalloffCache::Find(const LightFalloffKey& key)
{
    if (m_Dirty)
        SortAndRemoveDuplicates();
    LightFalloffTable** found = std::lower_bound(m_Tables.begin(), m_Tables.end(), key,
        [](const LightFalloffTable* table, const LightFalloffKey& searched) { return table->GetKey() < searched; });
    // The search yields the first key not below the wanted one, which may be a larger key, so
    // equality still has to be tested.
    if (found == m_Tables.end() || !((*found)->GetKey() == key))
        return nullptr;
    return *found;
}

bool LightFalloffCache::Append(LightFalloffTable& table)
{
    if (!m_Tables.push_back(&table))
        return false;
    // Taken only after the push succeeded, so a failed append leaves the count unchanged.
    table.AddReference();
    m_Dirty = true;
    return true;
}

void LightFalloffCache::SortAndRemoveDuplicates()
{
    m_Dirty = false;
    if (m_Tables.size() < 2)
        return;
    std::sort(m_Tables.begin(), m_Tables.end(),
        [](const LightFalloffTable* a, const LightFalloffTable* b) { return a->GetKey() < b->GetKey(); });
    // Entries before this index are unique. For sorted keys A A B C C, the second A is released, B
    // and C move to slots 1 and 2, the last C is released, and the size becomes 3.
    size_t kept = 1;
    for (size_t i = 1; i < m_Tables.size(); ++i)
    {
        if (m_Tables[i]->GetKey() == m_Tables[kept - 1]->GetKey())
            m_Tables[i]->Release();
        else
            m_Tables[kept++] = m_Tables[i];
    }
    m_Tables.resize_uninitialized(kept);
}

void LightFalloffCache::Clear()
{
    for (LightFalloffTable* table : m_Tables)
        table->Release();
    m_Tables.clear();
    m_Tables.shrink_to_fit();
    m_Dirty = false;
}
