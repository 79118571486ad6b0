// The internal calls of the managed SystemInfo class: what the player reports about the machine,
// the operating system and the graphics device. Every value is asked afresh: the capabilities come
// from the device layer's record and the machine's answers from the platform layer, both through
// the script platform services; the rest are constants of this desktop player.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/System/PhysicalMemory.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"

namespace
{
// This player's values of the managed OperatingSystemFamily and DeviceType enumerations.
constexpr int32_t kSystemInfoOperatingSystemFamilyLinux = 3;
constexpr int32_t kSystemInfoDeviceTypeDesktop = 3;
// The threading mode of the threaded client with its worker thread.
constexpr int32_t kSystemInfoGfxThreadingMultiThreaded = 1;
// The shader capability bits the feature queries read.
constexpr uint32_t kSystemInfoShaderCaps2DArrays = 0x400;
// Each of these masks is a single bit, so a query ANDs it with shaderCaps and compares with zero.
// For shaderCaps 0x4400 the 2D array and compute queries answer true, the instancing and cubemap
// array ones false; the record's default of 1 answers false to all four.
constexpr uint32_t kSystemInfoShaderCapsInstancing = 0x800;
constexpr uint32_t kSystemInfoShaderCapsCubemapArrays = 0x2000;
constexpr uint32_t kSystemInfoShaderCapsCompute = 0x4000;
// The formats the format tables hold.
constexpr int32_t kSystemInfoFirstTextureFormat = 1;
// Inclusive, unlike the count below: 63 is still a valid texture format.
constexpr int32_t kSystemInfoLastTextureFormat = 63;
// A count, since render texture formats start at 0: the valid ones are 0 to 27.
constexpr uint32_t kSystemInfoRenderTextureFormatCount = 28;

// Returns a whole copy of the record, its three strings included, even when the caller wants a
// single field. Two properties read in a row come from two separate copies.
ScriptGraphicsCaps SystemInfoCaps()
{
    // Starts with the record's defaults, which remain in any field the services leave alone.
    ScriptGraphicsCaps caps;
    GetScriptPlatformServices().GetGraphicsCaps(caps);
    return caps;
}

// Callers pass temporaries; these live until the end of the calling expression, long enough for
// the conversion to read the characters.
ScriptingStringPtr SystemInfoText(const core::string& text)
{
    return ScriptingStringFromUTF8(text.c_str());
}

// A build without shadows has none, whatever the device can do.
bool SystemInfoSupportsShadows()
{
    // Only loaded build settings can refuse shadows. While there are none, the answer is left to
    // the services.
    const BuildSettings* build = GetBuildSettingsForReading();
    if (build != nullptr && !build->HasShadows())
        return false;
    return GetScriptPlatformServices().SupportsShadows();
}

// No battery, no sensors: a desktop.

float SystemInfo_get_batteryLevel() { return -1.0f; }
int32_t SystemInfo_get_batteryStatus() { return 0; }

ScriptingStringPtr SystemInfo_get_operatingSystem()
{
    return SystemInfoText(GetScriptPlatformServices().GetOperatingSystem());
}

int32_t SystemInfo_get_operatingSystemFamily()
{
    return kSystemInfoOperatingSystemFamilyLinux;
}

ScriptingStringPtr SystemInfo_get_processorType()
{
    return SystemInfoText(GetScriptPlatformServices().GetProcessorType());
}

int32_t SystemInfo_get_processorFrequency()
{
    return GetScriptPlatformServices().GetProcessorFrequencyMHz();
}

int32_t SystemInfo_get_processorCount()
{
    return GetScriptPlatformServices().GetProcessorCount();
}

int32_t SystemInfo_get_systemMemorySize()
{
    return static_cast<int32_t>(GetPhysicalMemoryMB());
}

// The graphics device.

int32_t SystemInfo_get_graphicsMemorySize()
{
    // The conversion drops the fraction: 2047.9 MB is reported as 2047, the default of 16.0 as 16.
    return static_cast<int32_t>(SystemInfoCaps().videoMemoryMB);
}

ScriptingStringPtr SystemInfo_get_graphicsDeviceName()
{
    return SystemInfoText(SystemInfoCaps().rendererString);
}

ScriptingStringPtr SystemInfo_get_graphicsDeviceVendor()
{
    return SystemInfoText(SystemInfoCaps().vendorString);
}

int32_t SystemInfo_get_graphicsDeviceID() { return SystemInfoCaps().rendererID; }
int32_t SystemInfo_get_graphicsDeviceVendorID() { return SystemInfoCaps().vendorID; }

// Asked of the services directly because the renderer is that of the calling thread's device and
// is not a field of the capabilities record.
int32_t SystemInfo_get_graphicsDeviceType()
{
    return GetScriptPlatformServices().GetGraphicsDeviceType();
}

// The record stores the opposite sense, so its default of false is reported as true.
bool SystemInfo_get_graphicsUVStartsAtTop() { return !SystemInfoCaps().uvStartsAtBottom; }

ScriptingStringPtr SystemInfo_get_graphicsDeviceVersion()
{
    return SystemInfoText(SystemInfoCaps().fixedVersionString);
}

int32_t SystemInfo_get_graphicsShaderLevel() { return SystemInfoCaps().shaderLevel; }

bool SystemInfo_get_graphicsMultiThreaded()
{
    // Compares with one exact mode, so any other threading mode reads as not multi-threaded.
    return GetGfxDeviceServices().GetThreadingMode() == kSystemInfoGfxThreadingMultiThreaded;
}

bool SystemInfo_get_supportsShadows()
{
    return SystemInfoSupportsShadows();
}

bool SystemInfo_get_supportsRawShadowDepthSampling()
{
    // Both conditions must hold. The record's flag is true by default, yet the headless services
    // still yield false here because they report no shadows.
    return SystemInfoCaps().supportsRawShadowDepthSampling && SystemInfoSupportsShadows();
}

bool SystemInfo_get_supportsRenderTextures() { return true; }

bool SystemInfo_get_supportsMotionVectors()
{
    return GetScriptPlatformServices().SupportsMotionVectors();
}

bool SystemInfo_get_supportsRenderToCubemap() { return SystemInfoCaps().supportsRenderToCubemap; }
// Derived from the render texture support level: the default of 0 means no image effects, any
// positive level means they are available.
bool SystemInfo_get_supportsImageEffects() { return SystemInfoCaps().renderTextureSupport > 0; }
bool SystemInfo_get_supports3DTextures() { return SystemInfoCaps().supports3DTextures; }
bool SystemInfo_get_supports2DArrayTextures() { return (SystemInfoCaps().shaderCaps & kSystemInfoShaderCaps2DArrays) != 0; }
bool SystemInfo_get_supports3DRenderTextures() { return SystemInfoCaps().supports3DRenderTextures; }
bool SystemInfo_get_supportsCubemapArrayTextures() { return (SystemInfoCaps().shaderCaps & kSystemInfoShaderCapsCubemapArrays) != 0; }
int32_t SystemInfo_get_copyTextureSupport() { return SystemInfoCaps().copyTextureSupport; }
bool SystemInfo_get_supportsComputeShaders() { return (SystemInfoCaps().shaderCaps & kSystemInfoShaderCapsCompute) != 0; }
bool SystemInfo_get_supportsInstancing() { return (SystemInfoCaps().shaderCaps & kSystemInfoShaderCapsInstancing) != 0; }
// The managed property is a flag while the record holds a number; any non-zero value counts as
// support.
bool SystemInfo_get_supportsSparseTextures() { return SystemInfoCaps().sparseTextureSupport != 0; }
int32_t SystemInfo_get_supportedRenderTargetCount() { return SystemInfoCaps().maxMRTs; }
bool SystemInfo_get_usesReversedZBuffer() { return SystemInfoCaps().usesReversedZBuffer; }
// The managed property is an integer, hence 1 and not true.
int32_t SystemInfo_get_supportsStencil() { return 1; }

bool SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    // The cast lets one comparison reject both ends: -1 becomes 4294967295, and 28 is the first
    // value too large. This check keeps the services' precondition that only formats 0 to 27 reach
    // them.
    if (static_cast<uint32_t>(format) >= kSystemInfoRenderTextureFormatCount)
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return GetScriptPlatformServices().SupportsRenderTextureFormat(format);
}

bool SystemInfo_SupportsTextureFormat(int32_t format)
{
    // The range starts at 1, so the unsigned shortcut of the render texture check would let 0
    // through; both bounds are compared instead. Formats 0 and 64 raise, 1 and 63 are passed on.
    if (format < kSystemInfoFirstTextureFormat || format > kSystemInfoLastTextureFormat)
        RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return GetScriptPlatformServices().SupportsTextureFormat(format);
}

int32_t SystemInfo_get_npotSupport() { return SystemInfoCaps().npotSupport; }

// The machine's identity.

ScriptingStringPtr SystemInfo_get_deviceUniqueIdentifier()
{
    // Empty while the headless services are installed, as are the device name, the processor type
    // and the operating system's name.
    return SystemInfoText(GetScriptPlatformServices().GetDeviceUniqueIdentifier());
}

ScriptingStringPtr SystemInfo_get_deviceName()
{
    return SystemInfoText(GetScriptPlatformServices().GetDeviceName());
}

ScriptingStringPtr SystemInfo_get_deviceModel()
{
    return ScriptingStringFromUTF8("PC");
}

bool SystemInfo_get_supportsAccelerometer() { return false; }
bool SystemInfo_get_supportsGyroscope() { return false; }
bool SystemInfo_get_supportsLocationService() { return false; }
bool SystemInfo_get_supportsVibration() { return false; }

// Without an audio module there is no sound output at all.
bool SystemInfo_get_supportsAudio()
{
    const AudioModuleInterface& audio = GetAudioModuleInterface();
    // The module's presence is tested first, and the drivers are counted only when it is there. A
    // module that is present but finds no output driver still gives false.
    return audio.IsModulePresent() && audio.GetOutputDriverCount() > 0;
}

int32_t SystemInfo_get_deviceType() { return kSystemInfoDeviceTypeDesktop; }
int32_t SystemInfo_get_maxTextureSize() { return SystemInfoCaps().maxTextureSize; }
int32_t SystemInfo_get_maxCubemapSize() { return SystemInfoCaps().maxCubemapSize; }
// Like the two limits above, this is the record's value unchanged; before a device fills the
// record the three read 256, 64 and 128.
int32_t SystemInfo_get_maxRenderTextureSize() { return SystemInfoCaps().maxRenderTextureSize; }
} // namespace

#include "SystemInfoBindings.gen.h"
