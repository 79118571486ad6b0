#include "Runtime/GfxDevice/Services/MeshDrawServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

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

// The device's reference on a geometry it read while recording is dropped through the meshes'
// services; a threaded device records the release and gets here on its worker.
void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    const MeshDrawServices* services = GetMeshDrawServices();
    if (data != nullptr && services != nullptr)
        services->m_Release(*data);
}
