#pragma once
// The list of enabled light probe proxy volumes and the per-volume records renderers read, made
// when rendering starts and destroyed at its shutdown. Once a frame, before culling, Update brings
// every volume's box, grid and texture up to date and publishes one record per volume in list
// order; render nodes name a volume by that position. Automatic volumes are marked for a refill
// whenever the scene's light probes change. Main thread; the lookup also from flatten jobs while
// the manager is not changed.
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

    /// The frame's update: with volumes listed, BeginFrame, then per volume its box, its grid and,
    /// when the frame may use volumes and it is dirty or refreshed every frame, its textures, fill
    /// and upload; then its record. Without volumes the frame has no records.
    void Update();
    /// Empties the records and decides whether this frame uses volumes: the scene has light probes
    /// with data, the device supports volumes and the active tier enables them.
    void BeginFrame();
    /// Volumes are used this frame and at least one record was published.
    bool IsActive() const { return m_Enabled && !m_RenderData.empty(); }

    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    dynamic_array<LightProbeProxyVolumeRenderData>& GetRenderData() { return m_RenderData; }
    /// The record of list position `index`, or the default record outside the list.
    LightProbeProxyVolumeRenderData GetRenderDataAt(int32_t index) const;
    /// Whether this frame uses volumes; a renderer finds none while it is off.
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    /// Destroys every listed volume's textures (the engine's clean-up before the device goes).
    void ReleaseBuffers();

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes{kMemDynamicArray};
    dynamic_array<LightProbeProxyVolumeRenderData> m_RenderData{kMemRenderer};
    // No frame has ruled volumes out before the first BeginFrame.
    bool m_Enabled = true;
};

/// Entry `index` of a frame's records (the manager's or a render loop's copy), or the default
/// record for -1 or a position past them.
LightProbeProxyVolumeRenderData GetLightProbeProxyVolumeRenderData(
    const dynamic_array<LightProbeProxyVolumeRenderData>& records, int32_t index);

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
