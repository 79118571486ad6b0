#include "Runtime/Player/Loop/FrameDeviceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit FrameDeviceServices s_NeutralDeviceServices;
constinit SeamSlot<FrameDeviceServices*> s_DeviceServicesSlot{&s_NeutralDeviceServices};
} // namespace

void SetFrameDeviceServices(FrameDeviceServices* services)
{
    s_DeviceServicesSlot.Set(services);
}

FrameDeviceServices& GetFrameDeviceServices()
{
    return *s_DeviceServicesSlot.Get();
}
