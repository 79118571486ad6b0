/*
 * Holds the process-wide pointer to the device services, constant-initialised to the neutral
 * object, so GetPluginDeviceServices can return a reference even during other objects' static
 * initialisation.
 */
#include "Runtime/Player/Plugins/PluginDeviceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit PluginDeviceServices s_NeutralPluginDeviceServices;
constinit SeamSlot<PluginDeviceServices*> s_PluginDeviceServicesSlot{&s_NeutralPluginDeviceServices};
} // namespace

void SetPluginDeviceServices(PluginDeviceServices* services)
{
    s_PluginDeviceServicesSlot.Set(services);
}

PluginDeviceServices& GetPluginDeviceServices()
{
    return *s_PluginDeviceServicesSlot.Get();
}
