#pragma once
// One caster-drawing job of a light's shadow map: the casters of one cube face or cascade with the
// pass context they are drawn under. The device runs the jobs, in parallel when graphics jobs are
// on, and each holds its record by an atomic count under "TempJobAlloc": whoever drops the last
// reference destroys it, a worker thread included. A job holds a reference on the shadow record
// it draws from, so a device that runs it after the map's rendering returned still reads a live
// record.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

struct ShadowCasterRenderJob final : RenderJobContext
{
    /// A job with one reference for cube face or cascade `groupIndex`, drawing under a copy of
    /// `context`, with no casters yet; it takes a reference on `shadowMap` when given. Main thread.
    static ShadowCasterRenderJob* Create(const GlobalShaderState& context, int32_t groupIndex, bool allowDynamicBatching,
        ShadowMapData* shadowMap = nullptr);

    ShadowCasterRenderJob(const ShadowCasterRenderJob&) = delete;
    ShadowCasterRenderJob& operator=(const ShadowCasterRenderJob&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the caster list, the pass context and the record and
    /// drops the shadow record's reference. Any thread that holds a reference; a device that ran
    /// the job calls it once for the reference it was handed.
    void Release() override;
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }
    /// The device calls it after running the job; a caster job has nothing left to do then.
    void OnJobCompleted() {}
    /// Replaces the caster list with a copy of [first, last).
    void AssignParts(const ShadowCasterPart* first, const ShadowCasterPart* last);

    MemLabelIdentifier m_MemoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> m_ReferenceCount{1};
    /// The record the job draws from (m_Device, set by the device that runs it, is the context's).
    ShadowMapData* m_ShadowMap = nullptr;
    /// The copy's storage is the job's own label: a job is made per cascade or face every frame,
    /// and its copy of the global sheet would otherwise take the heap each time.
    GlobalShaderState m_PassContext{GlobalShaderState::WorkingCopy(), kMemTempJobAlloc};
    dynamic_array<ShadowCasterPart> m_Parts{kMemTempJobAlloc};
    bool m_AllowDynamicBatching = false;
    /// The cube face or the cascade the job draws.
    int32_t m_GroupIndex = 0;

private:
    ShadowCasterRenderJob() = default;
    ~ShadowCasterRenderJob() override;
};
