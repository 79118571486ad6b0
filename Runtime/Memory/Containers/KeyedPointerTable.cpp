/*
 * Scans the keys in order, so a lookup is linear.
 */
#include "Runtime/Memory/Containers/KeyedPointerTable.h"

void* KeyedPointerTable::Find(uint32_t key) const
{
    for (uint64_t i = 0; i < m_Count; ++i)
    {
        if (m_Keys[i] == key)
            return m_Pointers[i];
    }
    return nullptr;
}
