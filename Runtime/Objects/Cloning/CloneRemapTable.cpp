/*
 * Builds and searches the source-to-copy table of one clone operation. The lookup is a binary
 * search, so the table must be sorted first, and the functor turns the lookup's 0 for a miss into
 * the unchanged reference.
 */
#include "Runtime/Objects/Cloning/CloneRemapTable.h"

#include <algorithm>

CloneRemapTable MakeCloneRemapTable()
{
    return CloneRemapTable(kMemTempAlloc);
}

void SortCloneRemapTable(CloneRemapTable& table)
{
    std::sort(table.begin(), table.end(),
        [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.source < b.source; });
}

int32_t FindCloneOfInstanceID(const CloneRemapTable& table, int32_t source)
{
    const CloneRemapPair* found = std::lower_bound(table.begin(), table.end(), source,
        [](const CloneRemapPair& pair, int32_t id) { return pair.source < id; });
    // lower_bound stops at the first source not below the ID, which may be a larger one or end();
    // both count as a miss.
    return found != table.end() && found->source == source ? found->copy : 0;
}

int32_t CloneRemapFunctor::Remap(int32_t instanceID, uint32_t /*metaFlags*/)
{
    // 0 (no reference) is never collected, so it stays 0 like every other uncollected ID.
    const int32_t copy = FindCloneOfInstanceID(m_Table, instanceID);
    return copy != 0 ? copy : instanceID;
}
