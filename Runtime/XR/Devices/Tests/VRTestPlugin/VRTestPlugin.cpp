// A native plug-in that registers XR devices the way a device vendor's plug-in would: in
// QueltPluginLoad it finds the device registration interface in the interface registry and
// registers two definitions by value.
//
//   "PluginHMD"   a well-behaved head-mounted display whose answers the test sets through
//                 QueltVRTestPluginSetAnswers (initialise result, presence).
//   64 x 'G'      a hostile device: its name and display name fill their 64 bytes with no
//                 terminator, and its initialise function writes nonsense into every field of the
//                 block it is given (an unterminated model name, NaN and infinite floats, huge,
//                 negative and out-of-table sizes, counts and codes).
//
// The plug-in includes only the two record headers; it links nothing of the engine.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

namespace
{
bool s_InitializeAnswer = true;
bool s_Present = true;
int s_InitializeCalls = 0;

bool PluginHMDInitialize(VRDeviceCallbacks* block, bool)
{
    ++s_InitializeCalls;
    if (!s_InitializeAnswer)
        return false;
    std::strcpy(block->modelName, "Plugin HMD");
    block->fieldOfView = 100.0f;
    block->aspect = 0.9f;
    block->refreshRate = 90.0f;
    return true;
}

bool PluginHMDIsPresent()
{
    return s_Present;
}

bool HostileInitialize(VRDeviceCallbacks* block, bool)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::memset(block->modelName, 'M', sizeof(block->modelName));
    block->fieldOfView = nan;
    block->aspect = infinity;
    block->eyeViewportOffset[0] = nan;
    block->eyeViewportScale[0] = -infinity;
    block->refreshRate = nan;
    block->supportedLayouts = -1;
    block->eyeTextureWidth = 0x7fffffff;
    block->eyeTextureHeight = -5;
    block->eyeTextureSetCount = 100000;
    block->eyeTextureColorFormat = 9999;
    block->eyeTextureDepthCode = 77;
    block->eyeTextureRequestFlags = -1;
    block->deviceViewMode = 12345;
    block->frameSyncMode = 99;
    block->vulkanHandOffMode = -7;
    block->renderScaleIncrement = nan;
    return true;
}

bool HostileIsPresent()
{
    return true;
}

void RegisterDefinitions(PluginInterfaceRegistry* registry)
{
    if (registry == nullptr || registry->GetInterfaceSplit == nullptr)
        return;
    const QueltVRDeviceRegistration* registration = static_cast<const QueltVRDeviceRegistration*>(
        registry->GetInterfaceSplit(kQueltVRDeviceRegistrationIDHigh, kQueltVRDeviceRegistrationIDLow));
    if (registration == nullptr || registration->RegisterDevice == nullptr)
        return;

    QueltVRDeviceDefinition hmd;
    std::memset(&hmd, 0, sizeof(hmd));
    std::strcpy(hmd.name, "PluginHMD");
    std::strcpy(hmd.displayName, "Plug-in HMD");
    hmd.initialize = &PluginHMDInitialize;
    hmd.isPresent = &PluginHMDIsPresent;
    registration->RegisterDevice(hmd);

    QueltVRDeviceDefinition hostile;
    std::memset(&hostile, 0, sizeof(hostile));
    std::memset(hostile.name, 'G', sizeof(hostile.name));
    std::memset(hostile.displayName, 'D', sizeof(hostile.displayName));
    hostile.initialize = &HostileInitialize;
    hostile.isPresent = &HostileIsPresent;
    registration->RegisterDevice(hostile);
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void QueltPluginLoad(PluginInterfaceRegistry* registry)
{
    RegisterDefinitions(registry);
}

/// Sets what "PluginHMD" answers from now on.
__attribute__((visibility("default"))) void QueltVRTestPluginSetAnswers(bool initialize, bool present)
{
    s_InitializeAnswer = initialize;
    s_Present = present;
}

/// Registers both definitions again (the registry keeps the later one of a name).
__attribute__((visibility("default"))) void QueltVRTestPluginRegisterAgain(PluginInterfaceRegistry* registry)
{
    RegisterDefinitions(registry);
}

__attribute__((visibility("default"))) int QueltVRTestPluginInitializeCalls()
{
    return s_InitializeCalls;
}

} // extern "C"
