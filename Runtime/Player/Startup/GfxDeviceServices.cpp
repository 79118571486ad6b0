#include "Runtime/Player/Startup/GfxDeviceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// The base class's answers are the null device's.
constinit GfxDeviceServices s_NullDeviceServices;
constinit SeamSlot<GfxDeviceServices*> s_DeviceServicesSlot{&s_NullDeviceServices};
GfxDeviceOptions s_DeviceOptions;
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

GfxDeviceOptions& GetGfxDeviceOptions()
{
    return s_DeviceOptions;
}

// Skeleton until the device options and choice are built.
void ParseGfxDeviceOptions()
{
}

bool CreateGfxDevice()
{
    return GetGfxDeviceServices().CreateDeviceForRenderer(kGfxRendererNull, s_DeviceOptions.glContextVersionIndex, nullptr);
}

void DestroyGfxDevice()
{
    GetGfxDeviceServices().DestroyDevice();
}
