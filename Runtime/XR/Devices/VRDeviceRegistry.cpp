/*
 * Keeps the XR device definitions whose names the build enables and publishes the function table
 * through which devices register. A call through that table reaches RegisterVRDevice, which passes
 * the definition and the build's enabled names to the one process-wide registry. That registry is
 * created on first use and destroyed by the runtime clean-up callback, so references to it must
 * not outlive the clean-up. The table itself is static storage, filled in by the initialise
 * callback.
 */
#include "Runtime/XR/Devices/VRDeviceRegistry.h"

#include <new>

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/BuildSettings.h"

bool VRDeviceRegistry::RegisterDevice(const QueltVRDeviceDefinition& definition,
    const dynamic_array<core::string>& enabledNames)
{
    const std::string_view name = QueltVRDefinitionText(definition.name);
    bool enabled = false;
    for (const core::string& enabledName : enabledNames)
        enabled = enabled || std::string_view(enabledName.c_str(), enabledName.size()) == name;
    if (!enabled)
        return false;
    // Each registration removes the earlier entry of its name before appending, so at most one can
    // match and the loop may stop there. Registering A, B, then A again leaves B, A.
    for (size_t i = 0; i < m_Definitions.size(); ++i)
    {
        if (QueltVRDefinitionText(m_Definitions[i].name) == name)
        {
            EraseArrayElement(m_Definitions, i);
            break;
        }
    }
    return m_Definitions.push_back(definition);
}

// The result points into the array, so a later registration or Clear can invalidate it.
const QueltVRDeviceDefinition* VRDeviceRegistry::FindDeviceDefinition(std::string_view name) const
{
    for (const QueltVRDeviceDefinition& definition : m_Definitions)
        if (QueltVRDefinitionText(definition.name) == name)
            return &definition;
    return nullptr;
}

namespace
{
VRDeviceRegistry* s_VRDeviceRegistry = nullptr;
QueltVRDeviceRegistration s_VRDeviceRegistration = {};
bool s_VRDeviceRegistrationPublished = false;

// The registry's accept-or-drop result ends here; the caller of the interface gets no answer.
void RegisterDeviceThroughInterface(QueltVRDeviceDefinition definition)
{
    RegisterVRDevice(definition);
}

void SetEyeTexturesDirtyThroughInterface()
{
    GetVRDeviceInterface().SetEyeTexturesDirty();
}

void PublishDeviceRegistration(void*)
{
    s_VRDeviceRegistration.RegisterDevice = &RegisterDeviceThroughInterface;
    s_VRDeviceRegistration.SetEyeTexturesDirty = &SetEyeTexturesDirtyThroughInterface;
    // The table's functions are set before its address goes out, so whoever finds it sees both.
    RegisterPluginInterface(kQueltVRDeviceRegistrationIDHigh, kQueltVRDeviceRegistrationIDLow, &s_VRDeviceRegistration);
    s_VRDeviceRegistrationPublished = true;
}

void DestroyVRDeviceRegistry(void*)
{
    if (s_VRDeviceRegistry == nullptr)
        return;
    // The object was built by placement new in kMemVR memory, so it is destroyed and freed in two
    // steps.
    s_VRDeviceRegistry->~VRDeviceRegistry();
    FreeMemory(s_VRDeviceRegistry, kMemVR);
    s_VRDeviceRegistry = nullptr;
}

// The registration interface goes out before any plug-in or built-in device can register; the
// registry itself lives until the process's clean-up.
RegisterRuntimeInitializeAndCleanup s_PublishDeviceRegistration(&PublishDeviceRegistration, &DestroyVRDeviceRegistry, 0);
} // namespace

VRDeviceRegistry& GetVRDeviceRegistry()
{
    if (s_VRDeviceRegistry == nullptr)
        s_VRDeviceRegistry = new (AllocateMemory(sizeof(VRDeviceRegistry), alignof(VRDeviceRegistry), kMemVR))
            VRDeviceRegistry();
    return *s_VRDeviceRegistry;
}

const dynamic_array<core::string>& GetEnabledVRDeviceNames()
{
    // Static, because the function returns a reference that must outlive the call.
    static const dynamic_array<core::string> kNoNames;
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr ? settings->GetEnabledVRDevices() : kNoNames;
}

void RegisterVRDevice(const QueltVRDeviceDefinition& definition)
{
    GetVRDeviceRegistry().RegisterDevice(definition, GetEnabledVRDeviceNames());
}

const QueltVRDeviceRegistration* GetVRDeviceRegistrationInterface()
{
    return s_VRDeviceRegistrationPublished ? &s_VRDeviceRegistration : nullptr;
}
