/*
 * Holds the pointer to the installed services and hands out a constant table of null members while
 * there is none, so callers test single members and not the table itself.
 */
#include "Runtime/Player/Unloading/UnloadUnusedAssetsServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// Constant initialisation makes both objects usable before any dynamic initialiser runs.
constinit const UnloadUnusedAssetsServices g_NeutralUnloadServices{};
constinit SeamSlot<const UnloadUnusedAssetsServices*> g_UnloadServices;
} // namespace

void SetUnloadUnusedAssetsServices(const UnloadUnusedAssetsServices* services)
{
    g_UnloadServices.Set(services);
}

const UnloadUnusedAssetsServices& GetUnloadUnusedAssetsServices()
{
    const UnloadUnusedAssetsServices* services = g_UnloadServices.Get();
    return services != nullptr ? *services : g_NeutralUnloadServices;
}

bool HasUnloadLivenessWalk()
{
    const UnloadUnusedAssetsServices& services = GetUnloadUnusedAssetsServices();
    // One missing member rules out the walk, since a started walk calls the others without testing
    // them.
    return services.beginLivenessWalk != nullptr && services.addLivenessFromRoot != nullptr &&
        services.addLivenessFromStatics != nullptr && services.endLivenessWalk != nullptr;
}
