/*
 * Collected objects are held as raw pointers until Commit frees them, and no destructor commits,
 * so the last Add must be followed by Commit.
 */
#include "Runtime/Objects/Destruction/BatchDelete.h"

#include <algorithm>

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"

void BatchDelete::Init(size_t count)
{
    // Objects still waiting are dropped from the batch here, not deleted.
    m_Count = 0;
    m_Capacity = std::min(count, kMaxObjects);
}

void BatchDelete::Add(Object& object)
{
    if (object.IsPersistent())
    {
        if (const StoredObjectServices* services = GetStoredObjectServices())
            services->forgetInstanceID(object.GetInstanceID(), 1);
    }
    // With capacity 0, after Init(0) or no Init, the first Add commits nothing and raises the
    // capacity to 256.
    if (m_Count >= m_Capacity)
    {
        Commit();
        Init(kMaxObjects);
    }
    m_Objects[m_Count++] = &object;
}

void BatchDelete::Commit()
{
    ObjectRegistryAutoLock lock;
    for (size_t index = 0; index < m_Count; ++index)
    {
        Object* object = m_Objects[index];
        object->UnregisterAndFireEvents();
        DeleteObjectWithoutUnregister(object);
        m_Objects[index] = nullptr;
    }
    // Emptied, so that committing again cannot free the same objects twice.
    m_Count = 0;
}
