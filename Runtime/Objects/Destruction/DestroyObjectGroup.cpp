#include "Runtime/Objects/Destruction/DestroyObjectGroup.h"

#include <atomic>

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
std::atomic<uint64_t> g_DestroyObjectGroupLockCount{0};
}

void DestroyObjectGroup(Object* const* objects, size_t count, const int32_t* instanceIDs)
{
    ObjectRegistryAutoLock lock;
    g_DestroyObjectGroupLockCount.fetch_add(1, std::memory_order_relaxed);
    // Destructors run under the lock too: a loading thread must not register an object under an
    // ID that is still being torn down.
    for (size_t index = 0; index < count; ++index)
    {
        Object* object = objects[index];
        if (object == nullptr)
            continue;
        // Unregistering erases the ID, so an object already destroyed no longer resolves to itself.
        if (instanceIDs != nullptr && FindRegisteredObject(instanceIDs[index]) != object)
            continue;
        object->UnregisterAndFireEvents();
        DeleteObjectWithoutUnregister(object);
    }
}

uint64_t GetDestroyObjectGroupLockCount()
{
    return g_DestroyObjectGroupLockCount.load(std::memory_order_relaxed);
}
