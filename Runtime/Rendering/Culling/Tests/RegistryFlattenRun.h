#pragma once
// Test, benchmark and harness helper: every renderer of the registry flattened into one
// render-node queue as the frame's queue building will do it, which comes with the cameras: the
// registry's nodes split into job ranges, each job making the items of its own nodes and running
// their renderer type's job callback on its own nodes and page cursor (on the job queue's workers,
// or on the calling thread without any), the items a job defers flattened afterwards by the type's
// main-thread callback into the job's next nodes, and the nodes of all jobs packed to the front,
// job by job. The item and range storage is kept between runs, so a warm run allocates only what
// the callbacks do. Main thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"

class RegistryFlattenRun
{
public:
    /// The renderer update a frame runs before culling: the changed transforms dispatched to their
    /// renderer types, then every type's per-frame update.
    static void UpdateRenderers(RendererRegistry& registry)
    {
        DispatchTransformChanges(registry);
        UpdateAllRendererTypes(registry);
    }

    /// Flattens every node with a renderer (placeholders and queued removals are skipped) into
    /// `queue`, which is cleaned up first; answers the node count. Split as the queue building
    /// splits (CalculateRenderNodeJobRanges), `minimumPerJob` items a job at least.
    uint32_t Flatten(RendererRegistry& registry, RenderNodeQueue& queue, int64_t minimumPerJob = 64)
    {
        queue.Cleanup();
        // Made in the jobs, each into the slots of its own nodes: a pass over every node before
        // them was a serial part as long as a worker's share once several run.
        const uint32_t nodeCount = static_cast<uint32_t>(registry.GetNodeCount());
        m_Nodes = registry.GetNodes().data();
        m_Items.resize_uninitialized(nodeCount);
        // The callbacks construct each node they write; the slots left over are truncated below.
        if (nodeCount == 0 || queue.AddUnconstructedNodes(nodeCount) < 0)
            return 0;

        const int32_t jobCount = CalculateRenderNodeJobRanges(m_Ranges, nodeCount, minimumPerJob);
        for (int32_t job = 0; job < jobCount; ++job)
        {
            RenderBatchBuilder& builder = m_Builders[job];
            builder.m_Queue = &queue;
            builder.m_FirstNode = static_cast<uint32_t>(m_Ranges[job].m_Start);
            builder.m_PageCursor = &queue.GetPageCursor(static_cast<uint32_t>(job) + 1);
            builder.m_Items = m_Items.data() + m_Ranges[job].m_Start;
            builder.m_ItemCount = 0;
            builder.m_Position = 0;
            builder.m_NodeCount = 0;
            builder.m_Deferred.resize_uninitialized(0);
        }
        JobFence fence;
        ScheduleJobForEach(fence, &RunJob, this, static_cast<uint32_t>(jobCount));
        SyncFence(fence);

        // The deferred items of each job, on this thread, into the job's next free nodes; then
        // each job's nodes moved down behind the previous job's.
        uint32_t written = 0;
        for (int32_t job = 0; job < jobCount; ++job)
        {
            RenderBatchBuilder& builder = m_Builders[job];
            for (const uint32_t deferred : builder.m_Deferred)
            {
                RenderBatchBuilder single;
                single.m_Queue = &queue;
                single.m_FirstNode = builder.m_FirstNode + builder.m_NodeCount;
                single.m_PageCursor = &queue.GetPageCursor(0);
                single.m_Items = builder.m_Items + deferred;
                single.m_ItemCount = 1;
                const RenderNodeCallbacks& callbacks = GetRenderNodeCallbacks(single.m_Items->m_Renderer->GetRendererType());
                if (callbacks.m_MainThread != nullptr)
                    callbacks.m_MainThread(single);
                builder.m_NodeCount += single.m_NodeCount;
            }
            if (builder.m_FirstNode != written && builder.m_NodeCount != 0)
                std::memmove(static_cast<void*>(queue.GetNodes() + written),
                    static_cast<const void*>(queue.GetNodes() + builder.m_FirstNode), sizeof(RenderNode) * builder.m_NodeCount);
            written += builder.m_NodeCount;
        }
        queue.TruncateNodes(written);
        m_LastJobCount = jobCount;
        return written;
    }

    int32_t GetLastJobCount() const { return m_LastJobCount; }
    /// Items deferred to the main thread in the last run.
    uint32_t GetLastDeferredCount() const
    {
        uint32_t count = 0;
        for (int32_t job = 0; job < m_LastJobCount; ++job)
            count += static_cast<uint32_t>(m_Builders[job].m_Deferred.size());
        return count;
    }

private:
    static void RunJob(void* userData, uint32_t job)
    {
        RegistryFlattenRun& run = *static_cast<RegistryFlattenRun*>(userData);
        RenderBatchBuilder& builder = run.m_Builders[job];
        // Placeholders and queued removals get no item; the job's items start at its first node's.
        RenderBatchItem* items = run.m_Items.data() + run.m_Ranges[job].m_Start;
        const CullingNode* nodes = run.m_Nodes + run.m_Ranges[job].m_Start;
        uint32_t itemCount = 0;
        for (int64_t n = 0; n < run.m_Ranges[job].m_Count; ++n)
        {
            if (nodes[n].m_Renderer == nullptr || nodes[n].IsPendingRemoval())
                continue;
            RenderBatchItem item;
            item.m_Renderer = nodes[n].m_Renderer;
            item.m_Layer = nodes[n].m_Layer;
            items[itemCount++] = item;
        }
        builder.m_ItemCount = itemCount;
        while (builder.HasItem())
        {
            const uint32_t before = builder.m_Position;
            const RenderNodeCallbacks& callbacks = GetRenderNodeCallbacks(builder.GetCurrentItem().m_Renderer->GetRendererType());
            if (callbacks.m_Job != nullptr)
                callbacks.m_Job(builder);
            // A type without a job callback, or one that handled nothing, goes to the main thread.
            if (builder.m_Position == before)
            {
                builder.AppendNode();
                ++builder.m_Position;
            }
        }
    }

    /// One slot per registry node; each job fills the front of its range's slots.
    dynamic_array<RenderBatchItem> m_Items{kMemRenderer};
    const CullingNode* m_Nodes = nullptr;
    JobRange m_Ranges[kMaxRenderNodeJobs] = {};
    RenderBatchBuilder m_Builders[kMaxRenderNodeJobs];
    int32_t m_LastJobCount = 0;
};
