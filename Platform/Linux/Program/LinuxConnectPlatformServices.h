#pragma once
// The cloud services' answers on this machine: the platform layer's machine facts, the screen
// manager's density, the audio output, and the graphics device's capability record.
#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"

class LinuxConnectPlatformServices final : public ConnectPlatformServices
{
public:
    core::string GetOperatingSystem() const override;
    core::string GetProcessorModel() const override;
    int32_t GetProcessorCount() const override;
    int32_t GetProcessorFrequencyMHz() const override;
    int32_t GetPhysicalMemoryMB() const override;
    core::string GetDeviceModel() const override;
    core::string GetDeviceName() const override;
    core::string GetDeviceUniqueIdentifier() const override;
    bool GetScreenDpi(float& dpi) const override;
    bool SupportsAudioOutput() const override { return true; }
    bool GetGraphicsFacts(ConnectGraphicsFacts& facts) const override;
    bool GetFrameDrawCounts(int32_t& drawCalls, int32_t& batches) const override;
    bool SupportsTextureFormat(int32_t format) const override;
    bool SupportsRenderTextureFormat(int32_t format) const override;
};
