#pragma once
// Which light probe proxy volume lights the objects a loop draws. An object's volume record
// (LightProbeProxyVolumeRenderData) becomes the built-ins "quelt_ProbeVolumeMin",
// "quelt_ProbeVolumeSizeInv", "quelt_ProbeVolumeParams" (mode, local-space flag, texel width),
// "quelt_ProbeVolumeWorldToObject" and the coefficient texture "quelt_ProbeVolumeSH"; the state
// re-sends them only when the node's volume index changes, since nodes of one volume share its
// record within a frame. Mode 1 samples the volume, mode 0 (no volume) the plain probe SH.
// One loop (or render job) and its thread.
#include <cstdint>

class RenderBatcher;
struct LightProbeProxyVolumeRenderData;

class ProbeVolumeState
{
public:
    /// Binds the batcher; writes `defaultRecord` (the record of no volume) in mode 0 to its device
    /// only and forgets the last index (-1).
    void Init(RenderBatcher& batcher, const LightProbeProxyVolumeRenderData& defaultRecord);
    /// The node's volume: sends `record` (mode 1, or 0 for index -1) when `volumeIndex` differs
    /// from the last one; true when it did.
    bool Update(int16_t volumeIndex, const LightProbeProxyVolumeRenderData& record);
    int16_t GetLastIndex() const { return m_LastIndex; }

private:
    int16_t m_LastIndex = -1;
    RenderBatcher* m_Batcher = nullptr;
};

/// Flushes, then writes and queues one record with `mode` (0 or 1).
void ApplyProbeVolumeRecord(RenderBatcher& batcher, const LightProbeProxyVolumeRenderData& record, uint8_t mode);
