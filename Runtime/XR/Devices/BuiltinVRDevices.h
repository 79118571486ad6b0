#pragma once
// The device kinds the player carries itself: "OpenVR" (Runtime/XR/OpenVR: a head-mounted display
// through the VR runtime "openvr_api"), the stereo display ("stereo": stereoscopic output without a
// head-mounted display), the mock head-mounted display ("split": fixed optics, no tracking) and the
// placeholder "None", which stands for "no device" in a device list. Each registers through the
// registration interface in the plug-in interface registry, as a plug-in would. Main thread.
#include <cstdint>

struct PluginInterfaceRegistry;
struct QueltVRDeviceDefinition;

/// Registers "OpenVR" (the head-mounted display of the VR runtime "openvr_api"); answers its name.
const char* RegisterOpenVRDevice(PluginInterfaceRegistry* registry);
/// Registers "stereo"; answers its name.
const char* RegisterStereoDisplayDevice(PluginInterfaceRegistry* registry);
/// Registers "split"; answers its name.
const char* RegisterMockHMDDevice(PluginInterfaceRegistry* registry);
/// Registers the built-in kinds, then "None" (so a list built from the registry ends with it).
void RegisterBuiltinDevices();

/// A zeroed definition with its name and display name: what every built-in kind starts from.
QueltVRDeviceDefinition MakeBuiltinDefinition(const char* name, const char* displayName);
/// Hands `definition` to the registration interface found in `registry`; false without one.
bool RegisterBuiltinDefinition(PluginInterfaceRegistry* registry, const QueltVRDeviceDefinition& definition);

/// The mock display's fixed eye texture size.
constexpr int32_t kMockHMDEyeTextureWidth = 1512;
constexpr int32_t kMockHMDEyeTextureHeight = 1680;
/// Vertices (and indices) of each of the mock display's hidden-area meshes.
constexpr int32_t kMockHMDOcclusionVertexCount = 78;
