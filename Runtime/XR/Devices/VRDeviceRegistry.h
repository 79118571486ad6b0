#pragma once
// The registered XR device kinds, one definition per name, in registration order. Definitions
// reach it by value through the registration interface (QueltVRDeviceRegistration) that this file
// publishes in the plug-in interface registry, so built-in devices and native plug-ins register the
// same way. Only names the build enables ("enabledVRDevices") are kept.
//
// Main thread: registration happens at start-up, before the graphics device is created, and
// lookups when a device is loaded.
#include <string_view>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"

class VRDeviceRegistry
{
public:
    VRDeviceRegistry() : m_Definitions(kMemVR) {}

    /// Keeps `definition` when its name is one of `enabledNames` (exact, case-sensitive): an
    /// earlier definition of that name is removed and this one appended. False when dropped.
    bool RegisterDevice(const QueltVRDeviceDefinition& definition, const dynamic_array<core::string>& enabledNames);
    /// The definition named `name` exactly, or null.
    const QueltVRDeviceDefinition* FindDeviceDefinition(std::string_view name) const;
    const dynamic_array<QueltVRDeviceDefinition>& GetDefinitions() const { return m_Definitions; }
    void Clear() { m_Definitions.clear(); }

private:
    dynamic_array<QueltVRDeviceDefinition> m_Definitions;
};

/// The process's registry (created on first use, label VR, freed at the runtime clean-up).
VRDeviceRegistry& GetVRDeviceRegistry();
/// Registers into the process's registry with the build settings' enabled names (none without
/// build settings, so nothing registers).
void RegisterVRDevice(const QueltVRDeviceDefinition& definition);
/// The build settings' "enabledVRDevices", empty without build settings.
const dynamic_array<core::string>& GetEnabledVRDeviceNames();
/// The registration interface as published in the plug-in interface registry, or null before the
/// runtime initialisation that publishes it.
const QueltVRDeviceRegistration* GetVRDeviceRegistrationInterface();
