#include "Runtime/Player/Startup/GfxDeviceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// The base class's answers are the null device's.
constinit GfxDeviceServices s_NullDeviceServices;
constinit SeamSlot<GfxDeviceServices*> s_DeviceServicesSlot{&s_NullDeviceServices};
} // namespace

core::string GfxDeviceServices::CheckGraphicsRequirements() const
{
    return core::string();
}

void SetGfxDeviceServices(GfxDeviceServices* services)
{
    s_DeviceServicesSlot.Set(services);
}

GfxDeviceServices& GetGfxDeviceServices()
{
    return *s_DeviceServicesSlot.Get();
}

bool CreateGfxDevice()
{
    GfxDeviceServices& services = GetGfxDeviceServices();
    return services.HasDevice() || services.CreateMainDevice();
}

void DestroyGfxDevice()
{
    GetGfxDeviceServices().DestroyDevice();
}
