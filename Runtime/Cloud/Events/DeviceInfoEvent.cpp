#include "Runtime/Cloud/Events/DeviceInfoEvent.h"

#include <cstring>

#include <xxhash.h>

#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
void WriteStringList(JsonWriteTransfer& transfer, dynamic_array<core::string>& list, const char* name)
{
    JsonValue* parent = transfer.GetCurrentNode();
    JsonValue array(rapidjson::kArrayType);
    for (core::string& text : list)
    {
        JsonValue element(rapidjson::kObjectType);
        transfer.SetCurrentNode(&element);
        JsonSetString(transfer, text.c_str());
        JsonAddMember(transfer, array, "data", element);
        JsonValueFree(element);
    }
    transfer.SetCurrentNode(parent);
    JsonAddMember(transfer, *parent, name, array);
    JsonValueFree(array);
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

void DeviceInfoEvent::ToJson(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::ToJson(transfer);
    if (!m_AdvertisingIdentifier.empty())
    {
        transfer.Transfer(m_AdvertisingIdentifier, "adsid");
        transfer.Transfer(m_AdvertisingTracking, "ads_tracking");
        return;
    }
    transfer.Transfer(m_OperatingSystem, "os_ver");
    transfer.Transfer(m_AppVersion, "app_ver");
    transfer.Transfer(m_RootedOrJailbroken, "rooted_jailbroken");
    transfer.Transfer(m_DebugBuild, "debug_build");
    if (!m_XRDeviceName.empty())
        transfer.Transfer(m_XRDeviceName, "vr_device_name");
    if (!m_XRDeviceModel.empty())
        transfer.Transfer(m_XRDeviceModel, "vr_device_model");
    if (!m_EnabledVRDevices.empty())
        WriteStringList(transfer, m_EnabledVRDevices, "vr_devices");
    if (!m_BuildTags.empty())
        WriteStringList(transfer, m_BuildTags, "build_tags");
    transfer.Transfer(m_DeviceInfoHash, "device_info_hash");
    transfer.Transfer(m_Make, "make");
    transfer.Transfer(m_Model, "model");
    transfer.Transfer(m_DeviceName, "device_name");
    transfer.Transfer(m_Processor, "cpu");
    transfer.Transfer(m_ProcessorCount, "cpu_count");
    transfer.Transfer(m_ProcessorFrequencyMHz, "cpu_freq");
    transfer.Transfer(m_MemoryMB, "ram");
    transfer.Transfer(m_GraphicsMemoryMB, "vram");
    transfer.Transfer(m_Screen, "screen");
    transfer.Transfer(m_Dpi, "dpi");
    transfer.Transfer(m_Language, "lang");
    transfer.Transfer(m_Sensors, "sensors");
    transfer.Transfer(m_Flags, "flags");
    transfer.Transfer(m_AppName, "app_name");
    transfer.Transfer(m_InstallMode, "app_install_mode");
    transfer.Transfer(m_InstallStore, "app_install_store");
    transfer.Transfer(m_BuildVersion, "app_build_ver");
    transfer.Transfer(m_BuildType, "license_type");
    transfer.Transfer(m_GraphicsDeviceId, "gfx_device_id");
    transfer.Transfer(m_GraphicsVendorId, "gfx_device_vendor_id");
    transfer.Transfer(m_GraphicsName, "gfx_name");
    transfer.Transfer(m_GraphicsVendor, "gfx_vendor");
    transfer.Transfer(m_GraphicsVersion, "gfx_ver");
    transfer.Transfer(m_GraphicsDriver, "gfx_driver");
    transfer.Transfer(m_ShaderLevel, "gfx_shader");
    transfer.Transfer(m_GraphicsDeviceType, "gfx_api");
    transfer.Transfer(m_TextureFormats, "gfx_tex");
    transfer.Transfer(m_RenderTextureFormats, "gfx_rt");
    transfer.Transfer(m_GraphicsFlags, "gfx_flags");
    transfer.Transfer(m_MaxTextureSize, "max_texture_size");
    transfer.Transfer(m_CopyTextureSupport, "copy_texture_support");
    transfer.Transfer(m_MaxCubemapSize, "max_cubemap_size");
    transfer.Transfer(m_RenderTargetCount, "render_target_count");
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
