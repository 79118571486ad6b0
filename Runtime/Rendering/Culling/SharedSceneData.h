#pragma once
// What everything that draws one view shares: the view's render node queues, a copy of its
// visible lights with references of its own, and the per-view lighting inputs. One per culling
// result at most, built on demand; the render passes and the render thread that draw the view
// hold references, and the last release frees it. Counts change atomically (any thread); the
// contents are written once on the main thread before the record is shared.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

struct PerObjectLightsOutput;

struct SharedSceneData
{
    SharedSceneData() = default;
    SharedSceneData(const SharedSceneData&) = delete;
    SharedSceneData& operator=(const SharedSceneData&) = delete;

    /// Another holder.
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last waits for the per-object light jobs, releases the copied
    /// light references, cleans up both queues and frees the record under its label. Any thread
    /// that holds a reference.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    MemLabelIdentifier m_MemLabel = kMemTempJobAlloc;
    std::atomic<int32_t> m_RefCount{1};
    /// The view's render nodes.
    RenderNodeQueue m_RenderNodeQueue{kMemTempJobAlloc};
    /// The nodes the render pipeline's draw commands use.
    RenderNodeQueue m_PipelineRenderNodeQueue{kMemTempJobAlloc};
    VisibleLightList m_VisibleLights;
    /// Per-object light lists of the render nodes (null for a view without visible lights), and
    /// the fence of the jobs that fill them: readers wait on it.
    PerObjectLightsOutput* m_PerObjectLights = nullptr;
    JobFence m_PerObjectLightsFence;
    LightProbeContext m_LightProbeContext;
};
