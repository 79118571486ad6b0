#include "Runtime/Serialization/StoredObjects/PendingObjectTable.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/OpenAddressingMap.inl"

template class OpenAddressingMap<Int32MapKeyTraits, PendingObject>;

// No reader ever runs beside the writer (the pending mutex guards both), so replaced bucket arrays
// are freed at once.
PendingObjectTable::PendingObjectTable()
    : m_Map(kMemSerialization, kMinimumMapBucketCount, false), m_Blocks(kMemSerialization), m_FreeRecords(kMemSerialization)
{
}

PendingObjectTable::~PendingObjectTable()
{
    FreeRecords();
}

PendingObject* PendingObjectTable::Find(int32_t instanceID) const
{
    if (instanceID == Int32MapKeyTraits::EmptyKey() || instanceID == Int32MapKeyTraits::DeletedKey())
        return nullptr;
    return m_Map.FindValue(instanceID);
}

PendingObject* PendingObjectTable::Insert(const PendingObject& record)
{
    if (record.instanceID == Int32MapKeyTraits::EmptyKey() || record.instanceID == Int32MapKeyTraits::DeletedKey())
        return nullptr;
    if (PendingObject* existing = m_Map.FindValue(record.instanceID))
        return existing;
    PendingObject* entry = new (TakeRecordStorage()) PendingObject(record);
    m_Map.Insert(record.instanceID, entry);
    return entry;
}

bool PendingObjectTable::Erase(int32_t instanceID)
{
    PendingObject* entry = Find(instanceID);
    if (entry == nullptr)
        return false;
    m_Map.EraseKey(instanceID);
    entry->~PendingObject();
    m_FreeRecords.push_back(entry);
    return true;
}

void PendingObjectTable::Reset()
{
    FreeRecords();
    m_Map.~Map();
    new (&m_Map) Map(kMemSerialization, kMinimumMapBucketCount, false);
}

PendingObject* PendingObjectTable::TakeRecordStorage()
{
    if (!m_FreeRecords.empty())
    {
        PendingObject* record = m_FreeRecords.back();
        m_FreeRecords.pop_back();
        return record;
    }
    if (m_UsedInLastBlock == kRecordsPerBlock)
    {
        void* memory = AllocateMemory(sizeof(PendingObject) * kRecordsPerBlock, alignof(PendingObject), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        m_Blocks.push_back(static_cast<PendingObject*>(memory));
        m_UsedInLastBlock = 0;
    }
    return m_Blocks.back() + m_UsedInLastBlock++;
}

void PendingObjectTable::FreeRecords()
{
    m_Map.ForEach([](int32_t, PendingObject* entry) { entry->~PendingObject(); });
    for (PendingObject* block : m_Blocks)
        FreeMemory(block, kMemSerialization);
    m_Blocks.clear();
    m_FreeRecords.clear();
    m_UsedInLastBlock = kRecordsPerBlock;
}
