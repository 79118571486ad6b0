#include "Runtime/Objects/Destruction/DestroyObjectBatch.h"

#include <algorithm>

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"

void DestroyObjectBatch::Init(size_t expectedCount)
{
    m_Count = 0;
    m_Capacity = std::min(expectedCount, kMaxObjects);
}

void DestroyObjectBatch::Add(Object* object)
{
    // Outside the registry lock: the stored-object manager takes its own lock to forget the ID.
    if (object != nullptr && object->IsPersistent())
    {
        if (const StoredObjectServices* services = GetStoredObjectServices())
            services->forgetInstanceID(object->GetInstanceID(), 1);
    }
    if (m_Count >= m_Capacity)
    {
        Flush();
        Init(kMaxObjects);
    }
    m_Objects[m_Count++] = object;
}

void DestroyObjectBatch::Flush()
{
    DestroyObjectGroup(m_Objects, m_Count);
    // Emptied, so that a second flush cannot free the same objects twice.
    std::fill(m_Objects, m_Objects + m_Count, nullptr);
    m_Count = 0;
}
