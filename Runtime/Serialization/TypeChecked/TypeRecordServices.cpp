/*
 * Passes a services pointer through one process-wide slot: the setter replaces it, the getter
 * returns what is held.
 */
#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const TypeRecordServices*> g_TypeRecordServices;
}

void SetTypeRecordServices(const TypeRecordServices* services)
{
    g_TypeRecordServices.Set(services);
}

const TypeRecordServices* GetTypeRecordServices()
{
    return g_TypeRecordServices.Get();
}
