/*
 * Stores halo entries in a vector in the order they were added and finds them by a linear search
 * on their handle.
 */
#include "Runtime/Rendering/Lighting/HaloList.h"

#include <algorithm>

int32_t HaloList::Add(const HaloEntry& entry)
{
    HaloEntry added = entry;
    // Erasing keeps the order, so handles rise from front to back and the last plus one is unused
    // in the list: 1, 2, 4 is followed by 5.
    added.handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    m_Entries.push_back(added);
    return added.handle;
}

bool HaloList::Remove(int32_t handle)
{
    const auto found =
        std::find_if(m_Entries.begin(), m_Entries.end(), [handle](const HaloEntry& entry) { return entry.handle == handle; });
    if (found == m_Entries.end())
        return false;
    m_Entries.erase(found);
    return true;
}

HaloEntry* HaloList::Find(int32_t handle)
{
    const auto found =
        std::find_if(m_Entries.begin(), m_Entries.end(), [handle](const HaloEntry& entry) { return entry.handle == handle; });
    return found != m_Entries.end() ? &*found : nullptr;
}
