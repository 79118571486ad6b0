#pragma once
// One caster-drawing job of a light's shadow map: the casters of one cube face or cascade with the
// pass context they are drawn under. The device runs the jobs, in parallel when graphics jobs are
// on, and each holds its record by an atomic count under "TempJobAlloc": whoever drops the last
// reference destroys it, a worker thread included.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

class GfxDevice;

struct ShadowCasterRenderJob
{
    /// A job with one reference for cube face or cascade `groupIndex`, drawing under a copy of
    /// `context`, with no casters yet. Main thread.
    static ShadowCasterRenderJob* Create(const GlobalShaderState& context, int32_t groupIndex, bool allowDynamicBatching);

    ShadowCasterRenderJob(const ShadowCasterRenderJob&) = delete;
    ShadowCasterRenderJob& operator=(const ShadowCasterRenderJob&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the caster list, the pass context and the record. Any
    /// thread that holds a reference.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }
    /// The device calls it after running the job; a caster job has nothing left to do then.
    void OnJobCompleted() {}
    /// Replaces the caster list with a copy of [first, last).
    void AssignParts(const ShadowCasterPart* first, const ShadowCasterPart* last);

    MemLabelIdentifier m_MemoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> m_ReferenceCount{1};
    /// The device that runs the job; set by that device.
    GfxDevice* m_Device = nullptr;
    GlobalShaderState m_PassContext{GlobalShaderState::WorkingCopy()};
    dynamic_array<ShadowCasterPart> m_Parts{kMemTempJobAlloc};
    bool m_AllowDynamicBatching = false;
    /// The cube face or the cascade the job draws.
    int32_t m_GroupIndex = 0;

private:
    ShadowCasterRenderJob() = default;
    ~ShadowCasterRenderJob() = default;
};
