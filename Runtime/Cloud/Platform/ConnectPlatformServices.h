#pragma once
// What the cloud services learn of the machine, its graphics device and its XR device, through
// one seam: the default answers are those of a headless machine (empty texts, one processor, no
// screen, no graphics device, no XR device). The player program installs the machine and device
// answers at start-up; tests install fakes and flip one capability at a time.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// The graphics device's facts, each mask bit's capability under its own name.
struct ConnectGraphicsFacts
{
    core::string deviceName;
    core::string deviceVendor;
    int32_t deviceId = 0;
    int32_t vendorId = 0;
    core::string version;
    core::string driver;
    int32_t memoryMB = 0;
    int32_t shaderLevel = 0;
    int32_t deviceType = 0;
    int32_t maxTextureSize = 0;
    uint32_t copyTextureSupport = 0;
    int32_t maxCubemapSize = 0;
    int32_t renderTargetCount = 0;
    bool fullNonPowerOfTwo = false;
    bool computeShaders = false;
    bool instancing = false;
    bool renderToCubemap = false;
    bool deviceShadows = false;
    bool sparseTextures = false;
    bool halfVertexFormat = false;
    bool vertexFormat4 = false;
    bool sRGBTextures = false;
    bool vendorHint = false;
    bool defaultOnCapability = false;
    bool timerQueries = false;
    bool textures3D = false;
    bool multiThreaded = false;
    bool textures2DArray = false;
    bool cubemapArrays = false;
    bool imageEffects = false;
    bool motionVectors = false;
    bool reversedDepth = false;
    bool uvStartsAtTop = false;
    bool rawShadowDepthSampling = false;
    bool renderTextures3D = false;
    bool depthTextures = false;
    bool shadowMapRenderTextures = false;
};

/// An XR device's facts while one is present.
struct ConnectXRFacts
{
    bool active = false;
    core::string familyName;
    core::string model;
    float refreshRate = 0.0f;
    float fieldOfView = 0.0f;
    float aspectRatio = 0.0f;
    float renderScale = 0.0f;
    Vector3f playAreaDimensions;
    Vector3f trackedAreaDimensions;
    dynamic_array<Vector3f> playAreaGeometry;
    dynamic_array<Vector3f> trackedAreaGeometry;
};

/// Told of the XR device's changes: the user's presence, the display's aspect ratio and the set of
/// active controllers (the last only from a device that tracks controllers).
class ConnectXRListener
{
public:
    virtual void OnXRUserPresenceChanged(int32_t presence) = 0;
    virtual void OnXRAspectRatioChanged(float aspectRatio) = 0;
    virtual void OnXRControllersChanged(const dynamic_array<core::string>& names) = 0;

protected:
    ~ConnectXRListener() = default;
};

class ConnectPlatformServices
{
public:
    virtual ~ConnectPlatformServices() = default;

    virtual core::string GetOperatingSystem() const { return core::string(); }
    virtual core::string GetProcessorModel() const { return core::string(); }
    virtual int32_t GetProcessorCount() const { return 1; }
    virtual int32_t GetProcessorFrequencyMHz() const { return 0; }
    virtual int32_t GetPhysicalMemoryMB() const { return 0; }
    virtual core::string GetDeviceModel() const { return core::string(); }
    virtual core::string GetDeviceName() const { return core::string(); }
    virtual core::string GetDeviceUniqueIdentifier() const { return core::string(); }
    /// False without a screen manager.
    virtual bool GetScreenDpi(float& dpi) const
    {
        (void)dpi;
        return false;
    }
    virtual bool SupportsAudioOutput() const { return false; }

    /// False without a graphics device; the facts are then left as they are.
    virtual bool GetGraphicsFacts(ConnectGraphicsFacts& facts) const
    {
        (void)facts;
        return false;
    }
    /// The draw calls and batches the graphics device counted in the last finished frame; false
    /// (and both left) without a device.
    virtual bool GetFrameDrawCounts(int32_t& drawCalls, int32_t& batches) const
    {
        (void)drawCalls;
        (void)batches;
        return false;
    }
    virtual bool SupportsTextureFormat(int32_t format) const
    {
        (void)format;
        return false;
    }
    virtual bool SupportsRenderTextureFormat(int32_t format) const
    {
        (void)format;
        return false;
    }
    /// False without an XR device.
    virtual bool GetXRFacts(ConnectXRFacts& facts) const
    {
        (void)facts;
        return false;
    }
    /// Whether an XR device interface exists to listen to.
    virtual bool HasXRDeviceInterface() const { return false; }
    virtual bool TracksXRControllers() const { return false; }
    /// Adds the listener to the device's change lists (the controllers' only when `controllers`);
    /// false, with the registry's message, when a list is full.
    virtual bool AddXRListener(ConnectXRListener* listener, bool controllers) const
    {
        (void)listener;
        (void)controllers;
        return false;
    }
    virtual void RemoveXRListener(ConnectXRListener* listener, bool controllers) const
    {
        (void)listener;
        (void)controllers;
    }
};

/// The installed services, or the headless defaults. Any thread once installed.
const ConnectPlatformServices& GetConnectPlatformServices();
/// Installs the services (kept, not copied); null restores the defaults. Main thread.
void SetConnectPlatformServices(const ConnectPlatformServices* services);
