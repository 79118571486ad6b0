/*
 * Keeps the one process-wide pointer to the stored-object services, which the setter replaces and
 * the getter hands out.
 */
#include "Runtime/Objects/Object/StoredObjectServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const StoredObjectServices*> g_StoredObjectServices;
}

void SetStoredObjectServices(const StoredObjectServices* services)
{
    g_StoredObjectServices.Set(services);
}

const StoredObjectServices* GetStoredObjectServices()
{
    return g_StoredObjectServices.Get();
}
