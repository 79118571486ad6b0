// A frame of forward per-object lighting as the forward loop does it per object: 10,000 objects,
// each with its list of the view's 8 lights (from the per-object light lists), split into
// per-pixel, vertex and SH lights, its vertex and main lights written through the batcher on the
// null device, then its binding states: LOD fade, probe SH, probe occlusion and reflection blend.
// Objects stand in groups of 10 at one place, so neighbours share their lights; every fifth group
// fades out.
//
// Two things must hold, or the benchmark fails: after the first (warm-up) frame a frame allocates
// nothing (every allocation is counted), and the values uploaded (queued for the draws) are exactly
// the offline lower bound: per built-in, one upload each time the object sequence changes it,
// counted from the device's block after every object in a first, untimed pass (identical objects
// give one upload per value). The peer copies the same lists into one flat array: the least a pass
// over them costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

namespace
{
constexpr uint32_t kForwardBenchObjects = 10000;
constexpr uint32_t kForwardBenchGroup = 10;
constexpr uint32_t kForwardBenchLights = 8;
constexpr int32_t kForwardBenchPixelLights = 2;

std::atomic<uint64_t> g_ForwardBenchAllocations{0};

void CountForwardBenchAllocation(size_t, MemLabelIdentifier)
{
    g_ForwardBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

/// The view's lights and the objects' lists, built once with the per-object light lists.
struct ForwardBenchScene
{
    ForwardBenchScene()
    {
        for (uint32_t i = 0; i < kForwardBenchLights; ++i)
        {
            SharedLightData* data = SharedLightData::Create(kMemDefault);
            data->Reset();
            data->m_Type = kLightPoint;
            data->m_Range = 400.0f;
            data->m_Intensity = 1.0f + 0.25f * float(i);
            data->m_Color = ColorRGBAf(1.0f, 0.8f - 0.05f * float(i), 0.5f, 1.0f);
            const Vector3f position(12.5f * float(i), 3.0f, 40.0f - 9.0f * float(i));
            data->localToWorld.SetTR(position, Quaternionf());
            data->worldToLocal.SetTRInverse(position, Quaternionf());
            data->PrecalcDerivedValues();
            VisibleLight visible;
            visible.m_LightData = data;
            visible.m_LightType = kLightPoint;
            visible.m_CullingMask = 0xFFFFFFFFu;
            visible.m_Position = position;
            visible.m_Range = data->m_Range;
            visible.m_WorldBounds = AABB(position, Vector3f(400.0f, 400.0f, 400.0f));
            lights.m_Lights.push_back(visible);
        }
        lights.m_KindCounts[2] = kForwardBenchLights;

        queue.AddNodes(kForwardBenchObjects);
        for (uint32_t n = 0; n < kForwardBenchObjects; ++n)
        {
            const uint32_t group = n / kForwardBenchGroup;
            const Vector3f centre(float(group % 40) * 2.5f, 0.0f, float(group / 40) * 0.4f);
            RenderNode& node = queue.GetNode(n);
            node.m_RendererData.m_WorldBounds = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.m_LODFade = group % 5 == 4 ? 0.5f : 0.0f;
            node.m_RendererData.m_LocalBounds = node.m_RendererData.m_WorldBounds;
        }
        JobFence fence;
        SchedulePerObjectLights(1, queue, lights, lists, fence);
        SyncFence(fence);
    }
    ~ForwardBenchScene() { SharedLightDataArray::Release(lights.m_Lights); }

    const LightEntry* ListOf(uint32_t node, int32_t& count) const
    {
        const uint32_t begin = lists.offsets[node] & kPerObjectLightsOffsetMask;
        const uint32_t end = lists.offsets[node + 1] & kPerObjectLightsOffsetMask;
        count = int32_t(end - begin);
        return lists.entries.data() + begin;
    }
    bool Ready() const { return lists.offsets.size() == kForwardBenchObjects + 1; }

    VisibleLightList lights;
    RenderNodeQueue queue{kMemRenderer};
    PerObjectLightsOutput lists;
    /// No probes: the ambient SH of a scene lit by its lights only.
    LightProbeContext probes;
};

/// The binding states of one loop invocation, made at the start of its frame.
struct ForwardBenchStates
{
    explicit ForwardBenchStates(RenderBatcher& batcher) : occlusion(batcher)
    {
        lodFade.Init(batcher);
        sh.Init(batcher);
        reflection.Init(batcher);
        ClearReflectionProbeBlendData(defaultBlend);
    }
    LodFadeState lodFade;
    LightProbeSHState sh;
    ProbeOcclusionSetter occlusion;
    ReflectionProbeState reflection;
    ReflectionProbeBlendData defaultBlend;
};

/// One object's lighting, as the loop sets it before the object's draw; returns the values it
/// queued for the draw.
uint32_t SetupForwardBenchObject(const ForwardBenchScene& scene, uint32_t index, ForwardLightSetBuffer& sets,
    ForwardLightBindings& bindings, ForwardBenchStates& states, GlobalShaderState& context,
    const ForwardLightSetSettings& settings)
{
    const RenderNode& node = scene.queue.GetNode(index);
    int32_t count = 0;
    const LightEntry* list = scene.ListOf(index, count);
    const ForwardLightSet* set = ComputeForwardLightSet(sets, list, count, scene.lights, node, false, 0.0f, settings);
    if (set != nullptr)
        SetupVertexAndMainLights(*set, bindings, context, ForwardLightDefaultTextures {});
    states.lodFade.Set(node.m_LODFade);
    ApplyLightProbeSH(states.sh, scene.probes, node, false);
    ApplyLightProbeOcclusion(states.occlusion, scene.probes, node, false);
    states.reflection.Update(states.defaultBlend);
    // The draw that follows applies the per-draw values it was given.
    RenderBatcher& batcher = bindings.GetBatcher();
    const uint32_t queued = batcher.GetPendingProperties().GetAppendedCount();
    batcher.ApplyPendingProperties();
    return queued;
}

/// Per built-in, how often the block changed between consecutive objects: what any writer must upload.
uint64_t CountBlockChanges(const BuiltinShaderParamValues& before, const BuiltinShaderParamValues& after)
{
    uint64_t changes = 0;
    for (int32_t i = 0; i < kBuiltinVectorParamCount; ++i)
        changes += std::memcmp(&before.m_Vectors[i], &after.m_Vectors[i], sizeof(Vector4f)) != 0;
    for (int32_t i = 0; i < kBuiltinMatrixParamCount; ++i)
        changes += std::memcmp(&before.m_Matrices[i], &after.m_Matrices[i], sizeof(Matrix4x4f)) != 0;
    return changes;
}

void BM_ForwardLightSetFrame(benchmark::State& state)
{
    SetGfxDevice(CreateNullGfxDevice());
    {
        const auto scene = std::make_unique<ForwardBenchScene>();
        if (!scene->Ready())
            state.SkipWithError("the per-object light lists were not built");
        else
        {
            auto sets = std::make_unique<ForwardLightSetBuffer>();
            GlobalShaderState context(GlobalShaderState::WorkingCopy {});
            RenderBatcher batcher(scene->queue.GetNodes(), false, false, false);
            ForwardLightBindings bindings(batcher);
            ForwardLightSetSettings settings;
            settings.maxPixelLights = kForwardBenchPixelLights;
            settings.probes = &scene->probes;
            BuiltinShaderParamValues& block = batcher.GetDevice()->GetBuiltinParamValues();

            // The untimed first frame warms the pages and counts the lower bound.
            uint64_t lowerBound = 0;
            uint64_t uploads = 0;
            {
                sets->BeginFrame();
                ForwardBenchStates states(batcher);
                auto previous = std::make_unique<BuiltinShaderParamValues>(block);
                for (uint32_t n = 0; n < kForwardBenchObjects; ++n)
                {
                    uploads += SetupForwardBenchObject(*scene, n, *sets, bindings, states, context, settings);
                    lowerBound += CountBlockChanges(*previous, block);
                    *previous = block;
                }
            }
            if (uploads != lowerBound)
                state.SkipWithError("the uploads were not the offline lower bound");

            uint64_t timedUploads = 0;
            g_ForwardBenchAllocations = 0;
            SetAllocationCountHook(&CountForwardBenchAllocation);
            for (auto _ : state)
            {
                sets->BeginFrame();
                ForwardBenchStates states(batcher);
                for (uint32_t n = 0; n < kForwardBenchObjects; ++n)
                    timedUploads += SetupForwardBenchObject(*scene, n, *sets, bindings, states, context, settings);
            }
            SetAllocationCountHook(nullptr);
            const double frames = double(state.iterations());
            state.counters["allocations/frame"] = double(g_ForwardBenchAllocations.load()) / frames;
            // A timed frame starts from the last object's values, not the block's first ones: its
            // count can differ from the bound by the first object's changes.
            state.counters["uploads/frame"] = double(timedUploads) / frames;
            state.counters["lower bound"] = double(lowerBound);
            if (g_ForwardBenchAllocations.load() != 0)
                state.SkipWithError("a frame after the warm-up allocated");
            state.SetItemsProcessed(int64_t(state.iterations()) * kForwardBenchObjects);
        }
    }
    DestroyMainGfxDevice();
}

void BM_ForwardLightListCopy(benchmark::State& state)
{
    const auto scene = std::make_unique<ForwardBenchScene>();
    dynamic_array<LightEntry> flat(kMemTempAlloc);
    flat.reserve(kForwardBenchObjects * kForwardBenchLights);
    for (auto _ : state)
    {
        flat.clear();
        for (uint32_t n = 0; scene->Ready() && n < kForwardBenchObjects; ++n)
        {
            int32_t count = 0;
            const LightEntry* list = scene->ListOf(n, count);
            for (int32_t i = 0; i < count; ++i)
                flat.push_back(list[i]);
        }
        benchmark::DoNotOptimize(flat.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kForwardBenchObjects);
}

const bool g_ForwardLightSetRatio = BenchmarkTimesReporter::RegisterRatio("BM_ForwardLightSetFrame", "BM_ForwardLightListCopy");
} // namespace

BENCHMARK(BM_ForwardLightSetFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardLightListCopy)->Unit(benchmark::kMillisecond);
