#include "Runtime/2D/Physics/Contacts/Contact2DTable.h"

#include <utility>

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
    m_Table.set_empty_key(Contact2DPairIDs{0, 0});
    m_Table.set_deleted_key(Contact2DPairIDs{-1, -1});
}

Contact2DRecord* Contact2DTable::Find(const Contact2DKey& key)
{
    iterator found = m_Table.find(Contact2DPairIDs{key.idA, key.idB});
    return found != m_Table.end() ? &m_Records[found->second].record : nullptr;
}

Contact2DRecord& Contact2DTable::Insert(const Contact2DKey& key)
{
    uint32_t place;
    if (!m_FreeRecords.empty())
    {
        place = m_FreeRecords.back();
        m_FreeRecords.pop_back();
    }
    else
    {
        place = static_cast<uint32_t>(m_Records.size());
        m_Records.emplace_back();
    }
    const Contact2DPairIDs ids{key.idA, key.idB};
    m_Table.insert(std::make_pair(ids, place));
    m_OutOfWalkOrder = true;
    Contact2DStoredRecord& stored = m_Records[place];
    stored.ids = ids;
    stored.live = true;
    // A reused place keeps its point array's memory.
    Contact2DRecord& record = stored.record;
    record.points.clear();
    record.points.reserve(Contact2DRecord::kInitialPointSets);
    record.state = kContact2DNone;
    record.touchCount = 0;
    record.bodyA = nullptr;
    record.bodyB = nullptr;
    record.colliderA = key.colliderA;
    record.colliderB = key.colliderB;
    record.enabled = false;
    record.isTrigger = false;
    record.recreating = false;
    record.receiver = nullptr;
    return record;
}

void Contact2DTable::EraseStored(uint32_t place)
{
    Contact2DStoredRecord& stored = m_Records[place];
    stored.live = false;
    stored.record.points.clear();
    m_FreeRecords.push_back(place);
    m_OutOfWalkOrder = true;
}

void Contact2DTable::Erase(iterator at)
{
    EraseStored(at->second);
    m_Table.erase(at);
}

void Contact2DTable::PlaceRecordsInWalkOrder()
{
    if (!m_OutOfWalkOrder)
        return;
    m_OutOfWalkOrder = false;
    // Live records move (taking their point arrays) into bucket order; the places of erased ones
    // follow them, still free, so that their arrays' memory serves the next insertions.
    m_SpareRecords.clear();
    m_SpareRecords.reserve(m_Records.size());
    for (iterator it = m_Table.begin(); it != m_Table.end(); ++it)
    {
        m_SpareRecords.emplace_back(std::move(m_Records[it->second]));
        it->second = static_cast<uint32_t>(m_SpareRecords.size() - 1);
    }
    m_FreeRecords.clear();
    for (Contact2DStoredRecord& stored : m_Records)
        if (!stored.live)
        {
            m_FreeRecords.push_back(static_cast<uint32_t>(m_SpareRecords.size()));
            m_SpareRecords.emplace_back(std::move(stored));
        }
    m_Records.swap(m_SpareRecords);
}

// The table's own clear drops it to its four-bucket minimum; erasing keeps the rule that it
// shrinks at the next insertion and never below its starting size.
void Contact2DTable::Clear()
{
    for (iterator it = m_Table.begin(); it != m_Table.end(); ++it)
        Erase(it);
}
