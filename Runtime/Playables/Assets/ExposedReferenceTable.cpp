/*
 * Keeps key and instance ID pairs in one array sorted by signed key, with LowerBound giving the
 * place for lookups, inserts and removals alike. Objects are resolved from their IDs at lookup, so
 * the table holds no object pointers.
 */
#include "Runtime/Playables/Assets/ExposedReferenceTable.h"

#include <algorithm>

#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

int32_t PropertyNameOf(const char* name)
{
    return int32_t(Crc32OfText(name));
}

size_t ExposedReferenceTable::LowerBound(int32_t key) const
{
    const ExposedReference* begin = m_Entries.data();
    const ExposedReference* end = begin + m_Entries.size();
    return size_t(std::lower_bound(begin, end, key, [](const ExposedReference& entry, int32_t wanted) {
        return entry.m_Key < wanted;
    }) - begin);
}

Object* ExposedReferenceTable::Get(int32_t key, bool& found) const
{
    const size_t index = LowerBound(key);
    // The bound may be the end or a larger key: among -7, 5 and 9, key 6 yields index 2, which
    // holds 9.
    found = index < m_Entries.size() && m_Entries[index].m_Key == key;
    if (!found || m_Entries[index].m_InstanceID == 0)
        return nullptr;
    return DereferencePPtr(m_Entries[index].m_InstanceID);
}

void ExposedReferenceTable::SetInstanceID(int32_t key, int32_t instanceID)
{
    const size_t index = LowerBound(key);
    if (index == m_Entries.size() || m_Entries[index].m_Key != key)
    {
        // Appended at the end and then moved to its sorted place; index stays right because
        // appending shifts nothing before it.
        m_Entries.push_back(ExposedReference{key, 0});
        MoveArrayElement(m_Entries, m_Entries.size() - 1, index);
    }
    m_Entries[index].m_InstanceID = instanceID;
}

void ExposedReferenceTable::Set(int32_t key, Object* object)
{
    SetInstanceID(key, object != nullptr ? object->GetInstanceID() : 0);
}

void ExposedReferenceTable::Remove(int32_t key)
{
    const size_t index = LowerBound(key);
    if (index < m_Entries.size() && m_Entries[index].m_Key == key)
        EraseArrayElement(m_Entries, index);
}

void ExposedReferenceTable::Assign(const dynamic_array<ExposedReference>& entries)
{
    m_Entries.clear();
    // Inserting one by one sorts the input, and a repeated key overwrites its earlier ID.
    for (const ExposedReference& entry : entries)
        SetInstanceID(entry.m_Key, entry.m_InstanceID);
}
