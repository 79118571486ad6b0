/*
 * Answers questions about the machine, the screen and the graphics device from the system
 * information, the screen manager and the GPU capabilities. The system facts are forwarded to free
 * functions. The queries that need a screen manager or a graphics device return false without one
 * and leave their outputs untouched, so a caller must check the result before using them.
 */
#include "Platform/Linux/Program/LinuxConnectPlatformServices.h"

#include "Platform/Linux/Display/ScreenManager.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/System/PhysicalMemory.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

core::string LinuxConnectPlatformServices::GetOperatingSystem() const
{
    return GetOperatingSystemName();
}

core::string LinuxConnectPlatformServices::GetProcessorModel() const
{
    return GetProcessorModelName();
}

int32_t LinuxConnectPlatformServices::GetProcessorCount() const
{
    // The "::" picks the free function; without it the name would mean this method, which would
    // call itself without end.
    return ::GetProcessorCount();
}

int32_t LinuxConnectPlatformServices::GetProcessorFrequencyMHz() const
{
    return ::GetProcessorFrequencyMHz();
}

int32_t LinuxConnectPlatformServices::GetPhysicalMemoryMB() const
{
    // A signed 32-bit count of megabytes reaches almost 2 PB, so the narrowing loses nothing on
    // real machines.
    return static_cast<int32_t>(::GetPhysicalMemoryMB());
}

core::string LinuxConnectPlatformServices::GetDeviceModel() const
{
    return core::string(::GetDeviceModel());
}

core::string LinuxConnectPlatformServices::GetDeviceName() const
{
    return core::string(GetHostName());
}

core::string LinuxConnectPlatformServices::GetDeviceUniqueIdentifier() const
{
    return core::string(::GetDeviceUniqueIdentifier());
}

bool LinuxConnectPlatformServices::GetScreenDpi(float& dpi) const
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    dpi = screen->GetDPI();
    return true;
}

bool LinuxConnectPlatformServices::GetFrameDrawCounts(int32_t& drawCalls, int32_t& batches) const
{
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
        return false;
    // The current counts are reset before the performance reports' frame hook reads them, at the
    // start of a frame (deferred present) or at the end of the last (immediate present): the
    // finished frame's are the saved copy the reset kept.
    const GfxDeviceStatCounters& counters = device->GetSavedFrameStats().GetCounters();
    drawCalls = counters.m_DrawCalls;
    batches = counters.m_Batches;
    return true;
}

bool LinuxConnectPlatformServices::GetGraphicsFacts(ConnectGraphicsFacts& facts) const
{
    const GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
        return false;
    // Nearly all facts come from this capability table; the device itself is asked only for its
    // renderer, but without a device none are reported.
    const GpuCapabilities& caps = GetGpuCapabilities();
    facts.deviceName = caps.rendererString;
    facts.deviceVendor = caps.vendorString;
    facts.deviceId = caps.rendererID;
    facts.vendorId = caps.vendorID;
    facts.version = caps.fixedVersionString;
    facts.driver = caps.extraInfoString;
    facts.memoryMB = static_cast<int32_t>(caps.videoMemoryMB);
    facts.shaderLevel = GetGraphicsShaderLevel(caps.shaderCaps);
    facts.deviceType = static_cast<int32_t>(device->GetRenderer());
    facts.maxTextureSize = caps.maxTextureSize;
    facts.copyTextureSupport = static_cast<uint32_t>(caps.copyTextureSupport);
    facts.maxCubemapSize = caps.maxCubemapSize;
    facts.renderTargetCount = caps.maxMRTs;
    // Exactly 2 counts as full support; any other level reports false.
    facts.fullNonPowerOfTwo = caps.npotSupport == 2;
    // Each of these four facts tests one bit of the shader mask: with only bit 11 set (0x800),
    // instancing is true and the other three are false.
    facts.computeShaders = (caps.shaderCaps & (1u << 14)) != 0;
    facts.instancing = (caps.shaderCaps & (1u << 11)) != 0;
    facts.textures2DArray = (caps.shaderCaps & (1u << 10)) != 0;
    facts.cubemapArrays = (caps.shaderCaps & (1u << 13)) != 0;
    facts.renderToCubemap = caps.supportsRenderToCubemap;
    facts.deviceShadows = caps.hasShadowMaps;
    facts.sparseTextures = caps.sparseTextureSupport != 0;
    facts.sRGBTextures = caps.supportsLinearRendering;
    facts.timerQueries = caps.hasTimerQuery;
    facts.textures3D = caps.supports3DTextures;
    facts.multiThreaded = GetGfxThreadingMode() == 1;
    facts.motionVectors = SupportsMotionVectors();
    facts.reversedDepth = caps.usesReversedZBuffer;
    // The capability states the opposite convention, hence the negation.
    facts.uvStartsAtTop = !caps.uvStartsAtBottom;
    facts.rawShadowDepthSampling = caps.supportsRawShadowDepthSampling;
    facts.renderTextures3D = caps.supports3DRenderTextures;
    // Constant indices into the table that SupportsRenderTextureFormat reads with a range check.
    facts.depthTextures = caps.supportsRenderTextureFormat[kRTFormatDepth];
    facts.shadowMapRenderTextures = caps.supportsRenderTextureFormat[kRTFormatShadowMap];
    return true;
}

bool LinuxConnectPlatformServices::SupportsTextureFormat(int32_t format) const
{
    // The range test must come before the table read: -1 and kTextureFormatCount return false
    // without touching the array, and kTextureFormatCount - 1 is the last index read.
    return format >= 0 && format < kTextureFormatCount && GetGpuCapabilities().supportsTextureFormat[format];
}

bool LinuxConnectPlatformServices::SupportsRenderTextureFormat(int32_t format) const
{
    // The same guard with this table's own count, so a number accepted as a texture format may be
    // out of range here.
    return format >= 0 && format < kRenderTextureFormatCount && GetGpuCapabilities().supportsRenderTextureFormat[format];
}
