#pragma once
// The one place the cloud services learn about the machine, the build and the running
// application: clock readings, fresh session ids, versions, machine, graphics and XR facts (through
// ConnectPlatformServices), the system language and 64-bit values kept in the player preferences.
// Every query reads its source at the moment of the call; nothing is cached here. Unavailable texts
// are empty; masks are laid out as their functions say. The caller's thread (the preference
// operations on the main thread).
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class AdvertisingIdentifierCallback;

namespace ConnectPlatformInfo
{
/// A random id seeded by the time of day: its high half is its low half with the top bit cleared.
uint64_t NewSessionId();
/// The same from a given seed (the low 32 bits of the time of day in nanoseconds).
uint64_t SessionIdFromSeed(uint32_t seed);
/// A transaction's id from the cloud wall clock (its microseconds as nanoseconds seed the same
/// generator as the session id), so a test that sets the clock knows the id.
uint64_t NewTransactionId();
/// Milliseconds since 1970 from the time of day; 0 when the clock cannot be read.
int64_t NowMs();
/// UTC minus local time in milliseconds (negative east of UTC).
int32_t LocalTimeOffsetMs();

const char* GetEngineVersion();
core::string GetApplicationVersion();
core::string GetApplicationIdentifier();
core::string GetInstallerName();
/// "store", "dev_release", "adhoc", "enterprise", "editor" for install modes 1 to 5, else empty.
core::string GetInstallModeText();
core::string InstallModeText(int32_t mode);
bool IsRootedOrJailbroken();
bool IsDebugBuild();
core::string GetBuildVersion();
core::string GetBuildGuidText();
/// Null without build settings.
const dynamic_array<core::string>* GetBuildTags();
/// Empty without build settings.
dynamic_array<core::string> GetEnabledVRDevices();
/// "development" for a debug build, "release" otherwise; empty without build settings.
core::string GetBuildTypeText();
core::string GetProductGuidText();
core::string GetCloudProjectId();
int32_t GetRuntimePlatform();
core::string GetPlatformName();
core::string GetDeviceUniqueIdentifier();

core::string GetOperatingSystem();
core::string GetProcessorModel();
int32_t GetProcessorCount();
int32_t GetProcessorFrequencyMHz();
int32_t GetPhysicalMemoryMB();
core::string GetDeviceModel();
core::string GetDeviceName();
/// Always "0 x 0", whatever the screen.
core::string GetScreenText();
/// Truncated toward zero; 0 without a screen manager.
int32_t GetScreenDpi();
core::string GetSystemLanguageCode();
/// Bit 7: audio output (the only sensor bit a desktop can have).
uint32_t GetSensorMask();
/// Bits 0/1 a debug or a release build (none without build settings), 3 a build without shadows,
/// 6, 7 and 31 always, 8-17 the processor's features, 24-25 the device's depth and shadow-map
/// render textures.
uint32_t GetPlatformFlags();

core::string GetGraphicsDeviceName();
core::string GetGraphicsDeviceVendor();
int32_t GetGraphicsDeviceId();
int32_t GetGraphicsVendorId();
/// The version text without the driver text (and the character before it).
core::string GetGraphicsVersion();
core::string GraphicsVersionWithoutDriver(const core::string& version, const core::string& driver);
core::string GetGraphicsDriver();
int32_t GetGraphicsMemoryMB();
int32_t GetGraphicsShaderLevel();
int32_t GetGraphicsDeviceType();
/// Odd on every device: bit 0 is always set.
uint32_t GetTextureFormatMask();
uint32_t GetRenderTextureFormatMask();
uint32_t GetGraphicsFlags();
int32_t GetMaxTextureSize();
uint32_t GetCopyTextureSupport();
int32_t GetMaxCubemapSize();
int32_t GetRenderTargetCount();

core::string GetXRDeviceName();
core::string GetXRDeviceModel();
float GetXRRefreshRate();
float GetXRFieldOfView();
/// -1 without a device.
float GetXRAspectRatio();
float GetXRRenderScale();
Vector3f GetXRPlayAreaDimensions();
Vector3f GetXRTrackedAreaDimensions();
/// The list is left untouched without a device.
void GetXRPlayAreaGeometry(dynamic_array<Vector3f>& points);
void GetXRTrackedAreaGeometry(dynamic_array<Vector3f>& points);

bool IsAdvertisingPlatform();
bool HasAdvertisingIdService();
/// Joins the pending advertising-identifier requests; true when answered at once from the cache.
bool RequestAdvertisingIdentifier(AdvertisingIdentifierCallback* callback);
void SetPrefString(const core::string& key, const core::string& value);
core::string GetPrefString(const core::string& key, const core::string& defaultValue);
/// Kept as decimal text.
void SetPrefUInt64(const core::string& key, uint64_t value);
uint64_t GetPrefUInt64(const core::string& key, uint64_t defaultValue);
} // namespace ConnectPlatformInfo
