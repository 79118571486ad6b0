#pragma once
// The description of the device, its operating system, the build and the graphics device. It is
// built in two stages: the first takes the few facts that make up its fingerprint,
// "device_info_hash" (XXH32 of "%s%s%s%d%d%s%s" of the operating system, application and engine
// versions, the rooted and debug flags and the XR device's name and model), and Complete takes the
// rest only when the event is to be sent. The advertising form carries nothing but the
// advertising identifier and its tracking flag.
#include <cstdint>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class DeviceInfoEvent final : public CloudServiceEvent
{
public:
    static constexpr uint32_t kHashSeed = 0x8F37154B;

    /// The first stage from the platform queries, then the hash.
    DeviceInfoEvent();
    /// The advertising form: every other field empty or 0.
    DeviceInfoEvent(const core::string& advertisingIdentifier, bool advertisingTracking);

    /// Fills the second stage from the platform queries; the hash is kept.
    void Complete();
    void ToJson(CloudEventWriter& writer) override;

    /// The hash of the first-stage fields as they are now.
    uint32_t ComputeHash() const;
    static uint32_t HashText(const char* text, size_t length);

    core::string m_OperatingSystem;
    core::string m_AppVersion;
    core::string m_EngineVersion;
    bool m_RootedOrJailbroken = false;
    bool m_DebugBuild = false;
    uint32_t m_DeviceInfoHash = 0;
    core::string m_XRDeviceName;
    core::string m_XRDeviceModel;
    dynamic_array<core::string> m_EnabledVRDevices;
    dynamic_array<core::string> m_BuildTags;
    core::string m_Make;
    core::string m_Model;
    core::string m_DeviceName;
    core::string m_Processor;
    uint32_t m_ProcessorCount = 0;
    uint32_t m_ProcessorFrequencyMHz = 0;
    uint32_t m_MemoryMB = 0;
    uint32_t m_GraphicsMemoryMB = 0;
    core::string m_Screen;
    uint32_t m_Dpi = 0;
    core::string m_Language;
    uint32_t m_Sensors = 0;
    uint32_t m_Flags = 0;
    core::string m_AppName;
    core::string m_InstallMode;
    core::string m_InstallStore;
    core::string m_BuildVersion;
    core::string m_BuildType;
    int32_t m_GraphicsDeviceId = 0;
    int32_t m_GraphicsVendorId = 0;
    core::string m_GraphicsName;
    core::string m_GraphicsVendor;
    core::string m_GraphicsVersion;
    core::string m_GraphicsDriver;
    uint32_t m_ShaderLevel = 0;
    uint32_t m_GraphicsDeviceType = 0;
    uint32_t m_TextureFormats = 0;
    uint32_t m_RenderTextureFormats = 0;
    uint32_t m_GraphicsFlags = 0;
    int32_t m_MaxTextureSize = 0;
    uint32_t m_CopyTextureSupport = 0;
    int32_t m_MaxCubemapSize = 0;
    int32_t m_RenderTargetCount = 0;
    core::string m_AdvertisingIdentifier;
    bool m_AdvertisingTracking = false;
};

/// Decides at each session start whether the device information is sent: only when one of its five
/// version and build facts differs from what it last saw, and then only when the fingerprint
/// differs from the stored one. It starts empty, so the first check in a run leaves the decision to
/// the stored fingerprint.
class DeviceInfoChangeDetector
{
public:
    void Clear();
    /// The fingerprint to store; completes the event when that differs from `stored`.
    uint32_t Check(DeviceInfoEvent& event, uint32_t stored);

private:
    core::string m_OperatingSystem;
    core::string m_AppVersion;
    core::string m_EngineVersion;
    bool m_RootedOrJailbroken = false;
    bool m_DebugBuild = false;
};
