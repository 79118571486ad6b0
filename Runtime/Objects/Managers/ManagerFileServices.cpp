/*
 * Keeps the pointer to the installed services in one process-wide slot that is ready before any
 * dynamic initialiser runs.
 */
#include "Runtime/Objects/Managers/ManagerFileServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ManagerFileServices*> g_ManagerFileServices;
}

void SetManagerFileServices(const ManagerFileServices* services)
{
    g_ManagerFileServices.Set(services);
}

const ManagerFileServices* GetManagerFileServices()
{
    return g_ManagerFileServices.Get();
}
