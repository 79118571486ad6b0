/*
 * Puts the player's own device kinds into the registry by the same route a plug-in takes.
 * RegisterBuiltinDevices passes the interface registry to each kind's function, whose definition
 * starts zeroed in MakeBuiltinDefinition and goes in through RegisterBuiltinDefinition. Without a
 * registration interface that hand-over does nothing but answer false.
 */
#include "Runtime/XR/Devices/BuiltinVRDevices.h"

#include <cstring>

#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"

namespace
{
const QueltVRDeviceRegistration* FindRegistration(PluginInterfaceRegistry* registry)
{
    if (registry == nullptr || registry->GetInterfaceSplit == nullptr)
        return nullptr;
    return static_cast<const QueltVRDeviceRegistration*>(
        registry->GetInterfaceSplit(kQueltVRDeviceRegistrationIDHigh, kQueltVRDeviceRegistrationIDLow));
}
} // namespace

void RegisterBuiltinDevices()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    RegisterOpenVRDevice(registry);
    RegisterStereoDisplayDevice(registry);
    RegisterMockHMDDevice(registry);

    const QueltVRDeviceRegistration* registration = FindRegistration(registry);
    if (registration == nullptr || registration->RegisterDevice == nullptr)
        return;
    // Comes after the other kinds to stay at the end of the list. Only the two texts are set, so
    // initialize and isPresent are null and must be checked before a call.
    registration->RegisterDevice(MakeBuiltinDefinition("None", "None"));
}

QueltVRDeviceDefinition MakeBuiltinDefinition(const char* name, const char* displayName)
{
    QueltVRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    SetQueltVRDefinitionText(definition.name, name);
    SetQueltVRDefinitionText(definition.displayName, displayName);
    return definition;
}

bool RegisterBuiltinDefinition(PluginInterfaceRegistry* registry, const QueltVRDeviceDefinition& definition)
{
    const QueltVRDeviceRegistration* registration = FindRegistration(registry);
    if (registration == nullptr || registration->RegisterDevice == nullptr)
        return false;
    registration->RegisterDevice(definition);
    return true;
}
