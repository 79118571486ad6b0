#pragma once
// The list of enabled light probe proxy volumes and the per-volume records renderers read, made
// when rendering starts and destroyed at its shutdown. Automatic volumes are marked for a refill
// whenever the scene's light probes change. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"

class LightProbeProxyVolumeManager
{
public:
    LightProbeProxyVolumeManager();

    /// Appends the volume and gives it its list position.
    void Add(LightProbeProxyVolume& volume);
    /// The last volume takes the removed one's place; the removed one's index becomes -1.
    void Remove(LightProbeProxyVolume& volume);

    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    dynamic_array<LightProbeProxyVolumeRenderData>& GetRenderData() { return m_RenderData; }
    /// The record of list position `index`, or the default record outside the list.
    LightProbeProxyVolumeRenderData GetRenderDataAt(int32_t index) const;
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    /// Destroys every listed volume's textures (the engine's clean-up before the device goes).
    void ReleaseBuffers();

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes{kMemDynamicArray};
    dynamic_array<LightProbeProxyVolumeRenderData> m_RenderData{kMemRenderer};
    bool m_Enabled = false;
};

/// The manager, or null outside rendering.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();
/// Creates and publishes the manager and hears light-probe changes.
void InitializeLightProbeProxyVolumeManager();
/// Stops hearing light-probe changes, destroys the manager and clears the published pointer.
void CleanupLightProbeProxyVolumeManager();
/// Destroys the listed volumes' textures (the engine's clean-up); nothing without a manager.
void ReleaseLightProbeProxyVolumeBuffers();
/// Marks every listed volume of refresh mode 0 dirty.
void FlagAutomaticVolumesDirty();
