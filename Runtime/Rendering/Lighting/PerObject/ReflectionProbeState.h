#pragma once
// The two reflection probes an object blends between: each probe's cubemap ("quelt_SpecCube0",
// "quelt_SpecCube1"), its decode vector, box and position (the "quelt_SpecCube0_HDR" ..
// "quelt_SpecCube1_ProbePosition" built-ins), and the blend factor in the w of cube 0's box
// minimum. Loops compare each node's ReflectionProbeBlendData with the last one sent byte for byte
// (0.0 and -0.0 differ, a NaN equals itself), so neighbours lit by the same probes keep batching.
// One loop (or render job) and its thread.
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"

class RenderBatcher;
struct BuiltinShaderParamValues;

class ReflectionProbeState
{
public:
    /// Binds the batcher, clears the last data and writes it to the device (zero vectors, texture 0
    /// in both cube slots).
    void Init(RenderBatcher& batcher);
    /// Sends `data` when it differs from the last data sent in any byte; true when it did.
    bool Update(const ReflectionProbeBlendData& data);
    /// Update with cleared data (no probe), without comparing when the last data sent was that.
    bool UpdateCleared();
    const ReflectionProbeBlendData& GetLast() const { return m_Last; }

private:
    ReflectionProbeBlendData m_Last;
    RenderBatcher* m_Batcher = nullptr;
    /// m_Last is the cleared data.
    bool m_LastCleared = false;
};

/// The eight vectors of `data` into the device's block only.
void WriteReflectionProbeBuiltins(BuiltinShaderParamValues& builtins, const ReflectionProbeBlendData& data);
/// Flushes, then writes and queues the eight vectors (cube 0's HDR, BoxMin, BoxMax, ProbePosition,
/// then cube 1's) and binds both cubemaps in the device and for the next draws.
void ApplyReflectionProbeBlendData(RenderBatcher& batcher, const ReflectionProbeBlendData& data);
