/*
 * Keeps the one installed services pointer in a constant-initialised slot, so a lookup made during
 * static initialisation already finds a constructed slot.
 */
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ProceduralMaterialServices*> g_ProceduralMaterialServices;
}

void SetProceduralMaterialServices(const ProceduralMaterialServices* services)
{
    g_ProceduralMaterialServices.Set(services);
}

const ProceduralMaterialServices* GetProceduralMaterialServices()
{
    return g_ProceduralMaterialServices.Get();
}
