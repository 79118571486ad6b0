/*
 * Insertion, lookup and removal by binary search in a vector that is sorted and free of duplicates
 * between calls.
 */
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"

bool SortedGuidVector::Insert(const Geo::GeoGuid& guid)
{
    Geo::GeoGuid* at = std::lower_bound(m_Guids.begin(), m_Guids.end(), guid);
    if (at != m_Guids.end() && *at == guid)
        return false;
    // Taken before push_back, which may move the array and leave `at` dangling.
    const size_t index = size_t(at - m_Guids.begin());
    m_Guids.push_back(guid);
    // Turns the appended element into place: {1, 5, 3} becomes {1, 3, 5}.
    std::rotate(m_Guids.begin() + index, m_Guids.end() - 1, m_Guids.end());
    return true;
}

bool SortedGuidVector::Contains(const Geo::GeoGuid& guid) const
{
    return std::binary_search(m_Guids.begin(), m_Guids.end(), guid);
}

bool SortedGuidVector::Erase(const Geo::GeoGuid& guid)
{
    Geo::GeoGuid* at = std::lower_bound(m_Guids.begin(), m_Guids.end(), guid);
    if (at == m_Guids.end() || !(*at == guid))
        return false;
    std::rotate(at, at + 1, m_Guids.end());
    m_Guids.pop_back();
    return true;
}
