#include "Runtime/Cloud/Events/DeviceInfoEvent.h"

#include <cstring>

#include <xxhash.h>

#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Events/CloudEventWriter.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
void WriteStringList(CloudEventWriter& writer, const dynamic_array<core::string>& list, const char* name)
{
    writer.BeginArray(name);
    for (const core::string& text : list)
        writer.Write(nullptr, text.c_str());
    writer.EndArray();
}

uint32_t Unsigned(int32_t value)
{
    return static_cast<uint32_t>(value);
}
}

DeviceInfoEvent::DeviceInfoEvent()
    : CloudServiceEvent("deviceInfo", kCloudEventArchiveBatch)
{
    m_OperatingSystem = ConnectPlatformInfo::GetOperatingSystem();
    m_AppVersion = ConnectPlatformInfo::GetApplicationVersion();
    m_EngineVersion = ConnectPlatformInfo::GetEngineVersion();
    m_RootedOrJailbroken = ConnectPlatformInfo::IsRootedOrJailbroken();
    m_DebugBuild = ConnectPlatformInfo::IsDebugBuild();
    m_XRDeviceName = ConnectPlatformInfo::GetXRDeviceName();
    m_XRDeviceModel = ConnectPlatformInfo::GetXRDeviceModel();
    m_DeviceInfoHash = ComputeHash();
}

DeviceInfoEvent::DeviceInfoEvent(const core::string& advertisingIdentifier, bool advertisingTracking)
    : CloudServiceEvent("deviceInfo", kCloudEventArchiveBatch)
    , m_AdvertisingIdentifier(advertisingIdentifier)
    , m_AdvertisingTracking(advertisingTracking)
{
}

uint32_t DeviceInfoEvent::HashText(const char* text, size_t length)
{
    return XXH32(text, length, kHashSeed);
}

uint32_t DeviceInfoEvent::ComputeHash() const
{
    const core::string text = FormatString("%s%s%s%d%d%s%s", m_OperatingSystem.c_str(), m_AppVersion.c_str(),
        m_EngineVersion.c_str(), m_RootedOrJailbroken ? 1 : 0, m_DebugBuild ? 1 : 0, m_XRDeviceName.c_str(),
        m_XRDeviceModel.c_str());
    return HashText(text.c_str(), text.size());
}

void DeviceInfoEvent::Complete()
{
    m_Make = ConnectPlatformInfo::GetPlatformName();
    m_Model = ConnectPlatformInfo::GetDeviceModel();
    m_DeviceName = ConnectPlatformInfo::GetDeviceName();
    m_Processor = ConnectPlatformInfo::GetProcessorModel();
    m_ProcessorCount = Unsigned(ConnectPlatformInfo::GetProcessorCount());
    m_ProcessorFrequencyMHz = Unsigned(ConnectPlatformInfo::GetProcessorFrequencyMHz());
    m_MemoryMB = Unsigned(ConnectPlatformInfo::GetPhysicalMemoryMB());
    m_GraphicsMemoryMB = Unsigned(ConnectPlatformInfo::GetGraphicsMemoryMB());
    m_Screen = ConnectPlatformInfo::GetScreenText();
    m_Dpi = Unsigned(ConnectPlatformInfo::GetScreenDpi());
    m_Language = ConnectPlatformInfo::GetSystemLanguageCode();
    m_Sensors = ConnectPlatformInfo::GetSensorMask();
    m_Flags = ConnectPlatformInfo::GetPlatformFlags();
    m_AppName = ConnectPlatformInfo::GetApplicationIdentifier();
    m_InstallMode = ConnectPlatformInfo::GetInstallModeText();
    m_InstallStore = ConnectPlatformInfo::GetInstallerName();
    m_BuildVersion = ConnectPlatformInfo::GetBuildVersion();
    m_BuildType = ConnectPlatformInfo::GetBuildTypeText();
    m_EnabledVRDevices = ConnectPlatformInfo::GetEnabledVRDevices();
    if (const dynamic_array<core::string>* tags = ConnectPlatformInfo::GetBuildTags())
        m_BuildTags = *tags;
    m_GraphicsDeviceId = ConnectPlatformInfo::GetGraphicsDeviceId();
    m_GraphicsVendorId = ConnectPlatformInfo::GetGraphicsVendorId();
    m_GraphicsName = ConnectPlatformInfo::GetGraphicsDeviceName();
    m_GraphicsVendor = ConnectPlatformInfo::GetGraphicsDeviceVendor();
    m_GraphicsVersion = ConnectPlatformInfo::GetGraphicsVersion();
    m_GraphicsDriver = ConnectPlatformInfo::GetGraphicsDriver();
    m_ShaderLevel = Unsigned(ConnectPlatformInfo::GetGraphicsShaderLevel());
    m_GraphicsDeviceType = Unsigned(ConnectPlatformInfo::GetGraphicsDeviceType());
    m_TextureFormats = ConnectPlatformInfo::GetTextureFormatMask();
    m_RenderTextureFormats = ConnectPlatformInfo::GetRenderTextureFormatMask();
    m_GraphicsFlags = ConnectPlatformInfo::GetGraphicsFlags();
    m_MaxTextureSize = ConnectPlatformInfo::GetMaxTextureSize();
    m_CopyTextureSupport = ConnectPlatformInfo::GetCopyTextureSupport();
    m_MaxCubemapSize = ConnectPlatformInfo::GetMaxCubemapSize();
    m_RenderTargetCount = ConnectPlatformInfo::GetRenderTargetCount();
}

void DeviceInfoEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    if (!m_AdvertisingIdentifier.empty())
    {
        writer.Write("adsid", m_AdvertisingIdentifier);
        writer.Write("ads_tracking", m_AdvertisingTracking);
        return;
    }
    writer.Write("os_ver", m_OperatingSystem);
    writer.Write("app_ver", m_AppVersion);
    writer.Write("rooted_jailbroken", m_RootedOrJailbroken);
    writer.Write("debug_build", m_DebugBuild);
    if (!m_XRDeviceName.empty())
        writer.Write("vr_device_name", m_XRDeviceName);
    if (!m_XRDeviceModel.empty())
        writer.Write("vr_device_model", m_XRDeviceModel);
    if (!m_EnabledVRDevices.empty())
        WriteStringList(writer, m_EnabledVRDevices, "vr_devices");
    if (!m_BuildTags.empty())
        WriteStringList(writer, m_BuildTags, "build_tags");
    writer.Write("device_info_hash", m_DeviceInfoHash);
    writer.Write("make", m_Make);
    writer.Write("model", m_Model);
    writer.Write("device_name", m_DeviceName);
    writer.Write("cpu", m_Processor);
    writer.Write("cpu_count", m_ProcessorCount);
    writer.Write("cpu_freq", m_ProcessorFrequencyMHz);
    writer.Write("ram", m_MemoryMB);
    writer.Write("vram", m_GraphicsMemoryMB);
    writer.Write("screen", m_Screen);
    writer.Write("dpi", m_Dpi);
    writer.Write("lang", m_Language);
    writer.Write("sensors", m_Sensors);
    writer.Write("flags", m_Flags);
    writer.Write("app_name", m_AppName);
    writer.Write("app_install_mode", m_InstallMode);
    writer.Write("app_install_store", m_InstallStore);
    writer.Write("app_build_ver", m_BuildVersion);
    writer.Write("license_type", m_BuildType);
    writer.Write("gfx_device_id", m_GraphicsDeviceId);
    writer.Write("gfx_device_vendor_id", m_GraphicsVendorId);
    writer.Write("gfx_name", m_GraphicsName);
    writer.Write("gfx_vendor", m_GraphicsVendor);
    writer.Write("gfx_ver", m_GraphicsVersion);
    writer.Write("gfx_driver", m_GraphicsDriver);
    writer.Write("gfx_shader", m_ShaderLevel);
    writer.Write("gfx_api", m_GraphicsDeviceType);
    writer.Write("gfx_tex", m_TextureFormats);
    writer.Write("gfx_rt", m_RenderTextureFormats);
    writer.Write("gfx_flags", m_GraphicsFlags);
    writer.Write("max_texture_size", m_MaxTextureSize);
    writer.Write("copy_texture_support", m_CopyTextureSupport);
    writer.Write("max_cubemap_size", m_MaxCubemapSize);
    writer.Write("render_target_count", m_RenderTargetCount);
}

void DeviceInfoChangeDetector::Clear()
{
    m_OperatingSystem.clear();
    m_AppVersion.clear();
    m_EngineVersion.clear();
    m_RootedOrJailbroken = false;
    m_DebugBuild = false;
}

uint32_t DeviceInfoChangeDetector::Check(DeviceInfoEvent& event, uint32_t stored)
{
    bool differs = false;
    auto keepText = [&differs](core::string& kept, const core::string& seen) {
        if (kept.size() != seen.size() || std::memcmp(kept.c_str(), seen.c_str(), seen.size()) != 0)
        {
            differs = true;
            kept = seen;
        }
    };
    auto keepFlag = [&differs](bool& kept, bool seen) {
        if (kept != seen)
        {
            differs = true;
            kept = seen;
        }
    };
    keepText(m_OperatingSystem, event.m_OperatingSystem);
    keepText(m_AppVersion, event.m_AppVersion);
    keepText(m_EngineVersion, event.m_EngineVersion);
    keepFlag(m_RootedOrJailbroken, event.m_RootedOrJailbroken);
    keepFlag(m_DebugBuild, event.m_DebugBuild);
    if (!differs || stored == event.m_DeviceInfoHash)
        return stored;
    event.Complete();
    return event.m_DeviceInfoHash;
}
