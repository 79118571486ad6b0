/*
 * Keeps the installed clean-up services in one slot that starts at an all-null set, so callers
 * test single members, not the set itself.
 */
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit const EngineCleanupServices g_NoEngineCleanupServices{};
constinit SeamSlot<const EngineCleanupServices*> g_EngineCleanupServices(&g_NoEngineCleanupServices);
}

void SetEngineCleanupServices(const EngineCleanupServices* services)
{
    g_EngineCleanupServices.Set(services);
}

const EngineCleanupServices& GetEngineCleanupServices()
{
    return *g_EngineCleanupServices.Get();
}
