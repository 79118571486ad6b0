/*
 * Holds one process-wide pointer to the mesh drawing services, which one side sets and the other
 * fetches.
 */
#include "Runtime/GfxDevice/MeshDrawServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const MeshDrawServices*> g_MeshDrawServices;
} // namespace

void SetMeshDrawServices(const MeshDrawServices* services)
{
    g_MeshDrawServices.Set(services);
}

const MeshDrawServices* GetMeshDrawServices()
{
    return g_MeshDrawServices.Get();
}
