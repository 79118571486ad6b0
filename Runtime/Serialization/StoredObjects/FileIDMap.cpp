/*
 * Keeps pairs sorted by key with no key twice: Find and Set share one binary search, and Set
 * inserts in place.
 */
#include "Runtime/Serialization/StoredObjects/FileIDMap.h"

#include <algorithm>

namespace
{
bool FileIDPairKeyLess(const FileIDMap::Pair& pair, int32_t key)
{
    return pair.key < key;
}
} // namespace

FileIDMap::FileIDMap() : m_Pairs(kMemSerialization)
{
}

bool FileIDMap::Find(int32_t key, int32_t& value) const
{
    const Pair* found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, FileIDPairKeyLess);
    if (found == m_Pairs.end() || found->key != key)
        return false;
    value = found->value;
    return true;
}

void FileIDMap::Set(int32_t key, int32_t value)
{
    Pair* found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, FileIDPairKeyLess);
    if (found != m_Pairs.end() && found->key == key)
    {
        found->value = value;
        return;
    }
    // Taken as an index before push_back, which may move the storage and leave found dangling.
    // With keys 1 and 3, setting 2 gives position 1: the array grows to 1, 3, 2, shifts to 1, 3, 3
    // and ends as 1, 2, 3.
    const size_t position = size_t(found - m_Pairs.begin());
    m_Pairs.push_back(Pair{key, value});
    // Shift the tail up by one and drop the new pair into its sorted place.
    for (size_t i = m_Pairs.size() - 1; i > position; --i)
        m_Pairs[i] = m_Pairs[i - 1];
    m_Pairs[position] = Pair{key, value};
}

void FileIDMap::Clear()
{
    m_Pairs.clear();
    m_Pairs.shrink_to_fit();
}
