#include "Runtime/Serialization/StoredObjects/PendingObjectTable.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
// Refused as keys: no caller stores them, and the table keeps that as part of its contract.
constexpr int32_t kEmptyKey = -1;
constexpr int32_t kErasedKey = -2;

bool IsMarker(int32_t instanceID)
{
    return instanceID == kEmptyKey || instanceID == kErasedKey;
}
} // namespace

PendingObjectTable::PendingObjectTable()
    : m_Map(kMemSerialization, kMinimumBuckets), m_Blocks(kMemSerialization), m_FreeRecords(kMemSerialization)
{
}

PendingObjectTable::~PendingObjectTable()
{
    FreeRecords();
}

PendingObject* PendingObjectTable::Find(int32_t instanceID) const
{
    if (IsMarker(instanceID))
        return nullptr;
    PendingObject* const* entry = m_Map.Find(instanceID);
    return entry != nullptr ? *entry : nullptr;
}

PendingObject* PendingObjectTable::Insert(const PendingObject& record)
{
    if (IsMarker(record.instanceID))
        return nullptr;
    if (PendingObject* existing = Find(record.instanceID))
        return existing;
    ShrinkIfSparse();
    PendingObject* entry = new (TakeRecordStorage()) PendingObject(record);
    m_Map.Set(record.instanceID, entry);
    return entry;
}

bool PendingObjectTable::Erase(int32_t instanceID)
{
    PendingObject* entry = Find(instanceID);
    if (entry == nullptr)
        return false;
    m_Map.Erase(instanceID);
    entry->~PendingObject();
    m_FreeRecords.push_back(entry);
    m_ErasedSinceInsert = true;
    return true;
}

void PendingObjectTable::Reset()
{
    FreeRecords();
    m_Map.Clear();
    m_ErasedSinceInsert = false;
}

void PendingObjectTable::ShrinkIfSparse()
{
    if (!m_ErasedSinceInsert)
        return;
    m_ErasedSinceInsert = false;
    const size_t live = m_Map.Size();
    size_t size = m_Map.SlotCount();
    if (live >= size / 5 || size <= kMinimumBuckets)
        return;
    size /= 2;
    while (size > kMinimumBuckets && live < size / 5)
        size /= 2;
    m_Map.Resize(size);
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
