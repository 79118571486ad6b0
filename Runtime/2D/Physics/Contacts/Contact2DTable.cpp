#include "Runtime/2D/Physics/Contacts/Contact2DTable.h"

#include <utility>

namespace
{
// No collider lives at either address.
Collider2D* const kEmptyCollider = nullptr;
Collider2D* EraseMarkerCollider()
{
    return reinterpret_cast<Collider2D*>(~uintptr_t{0});
}
} // namespace

Contact2DKey MakeContact2DKey(Collider2D* x, int32_t idX, Collider2D* y, int32_t idY, bool* swapped)
{
    const bool yFirst = idY < idX;
    if (swapped != nullptr)
        *swapped = yFirst;
    return yFirst ? Contact2DKey{y, x, idY, idX} : Contact2DKey{x, y, idX, idY};
}

// The table's default size is its 32 starting buckets (a size argument counts expected entries).
Contact2DTable::Contact2DTable()
{
    m_Table.set_empty_key(Contact2DKey{kEmptyCollider, kEmptyCollider, 0, 0});
    m_Table.set_deleted_key(Contact2DKey{EraseMarkerCollider(), EraseMarkerCollider(), -1, -1});
}

Contact2DRecord* Contact2DTable::Find(const Contact2DKey& key)
{
    iterator found = m_Table.find(key);
    return found != m_Table.end() ? &found->second : nullptr;
}

Contact2DRecord& Contact2DTable::Insert(const Contact2DKey& key)
{
    Contact2DRecord& record = m_Table.insert(std::make_pair(key, Contact2DRecord())).first->second;
    record.colliderA = key.colliderA;
    record.colliderB = key.colliderB;
    record.points.reserve(Contact2DRecord::kInitialPointSets);
    return record;
}

// The table's own clear drops it to its four-bucket minimum; erasing keeps the rule that it
// shrinks at the next insertion and never below its starting size.
void Contact2DTable::Clear()
{
    for (iterator it = m_Table.begin(); it != m_Table.end(); ++it)
        m_Table.erase(it);
}
