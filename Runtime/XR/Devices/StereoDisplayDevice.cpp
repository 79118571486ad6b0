// "stereo": a stereoscopic display that is not worn. It keeps no state: its block says it is not
// head-mounted and that the eye offset goes to the other side.
#include <cstring>

#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

namespace
{
bool StereoDisplayInitialize(VRDeviceCallbacks* block, bool)
{
    block->notHeadMounted = true;
    block->swapEyeOffset = true;
    return true;
}

bool StereoDisplayIsPresent()
{
    return true;
}
} // namespace

const char* RegisterStereoDisplayDevice(PluginInterfaceRegistry* registry)
{
    QueltVRDeviceDefinition definition = MakeBuiltinDefinition("stereo", "Stereo Display (non head-mounted)");
    definition.stereoscopicWindow = 1;
    definition.initialize = &StereoDisplayInitialize;
    definition.isPresent = &StereoDisplayIsPresent;
    RegisterBuiltinDefinition(registry, definition);
    return "stereo";
}
