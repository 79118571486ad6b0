// The runtime manager's frame with nothing changed, over a converged scene of 64 systems in 4
// atlases and a probe set, waited for, against an empty loop over the same containers with the
// same wait for the kit (aim: within 2x); the commands and solve steps such a frame sends the kit
// (aim: 0, no layer traffic), the engine-side heap allocations it makes on the main thread after
// warm-up, and the kit's on every thread, are counted (aim: 0). And the light step's difference
// of 1,000 lights by content hash, one of them changed every frame, against std::set_difference
// both ways over the sorted hashes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
constexpr int kManagerBenchmarkSystems = 64;
constexpr int kManagerBenchmarkAtlases = 4;
constexpr int kManagerBenchmarkAtlasSize = 64;
constexpr uint64_t kLightDiffBenchmarkLights = 1000;

// The scene, its folder and the settings that map it, made once for the program.
struct ManagerBenchmarkScene
{
    ManagerBenchmarkScene()
    {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        FillGlobalManagerTableTypes();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        char root[] = "/tmp/quelt-gi-manager-bench-XXXXXX";
        if (mkdtemp(root) == nullptr)
            return;
        folder = (std::string(root) + "/GI/level0").c_str();
        std::string text;
        for (int s = 0; s < kManagerBenchmarkSystems; ++s)
        {
            // A row of small panels, one system each, facing a panel row of the next system.
            text += "system s" + std::to_string(s) + "\nalbedo 0.5 0.5 0.5\nemission 0.1 0.1 0.1\n";
            text += "rect " + std::to_string(s) + " 0 " + std::to_string(s % 2) + "  0.5 0 0  0 0.5 0\n";
        }
        text += "probes p 0 0.5 0.5  8 0.5 0.5\n";
        GIPrecomputeScene scene;
        std::string error;
        GIPrecomputeOptions options;
        options.m_ClusterSize = 0.5f;
        options.m_RayCount = 16;
        if (!ParseGIPrecomputeScene(text, scene, error) || !RunGIPrecompute(scene, options, folder, result, error))
            return;
        settings = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        settings->Reset();
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (int a = 0; a < kManagerBenchmarkAtlases; ++a)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = kManagerBenchmarkAtlasSize;
            atlas.atlasHash.hashData.u64[0] = uint64_t(a + 1);
            atlas.firstSystemId = a * (kManagerBenchmarkSystems / kManagerBenchmarkAtlases);
            mapping.m_SystemAtlases.push_back(atlas);
        }
        int32_t x = 0;
        int32_t y = 0;
        for (int s = 0; s < kManagerBenchmarkSystems; ++s)
        {
            const GIPrecomputeSystemResult& system = result.m_Systems[size_t(s)];
            if (s % (kManagerBenchmarkSystems / kManagerBenchmarkAtlases) == 0)
                x = y = 0;
            if (x + int32_t(system.m_OutputWidth) > kManagerBenchmarkAtlasSize)
                x = 0, y += 8;
            EnlightenSystemInformation information;
            information.atlasIndex = s / (kManagerBenchmarkSystems / kManagerBenchmarkAtlases);
            information.atlasOffsetX = x;
            information.atlasOffsetY = y;
            information.inputSystemHash = information.radiositySystemHash = system.m_Hash;
            mapping.m_Systems.push_back(information);
            x += int32_t(system.m_OutputWidth) + 1;
        }
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, settings);
        ready = true;
    }

    NullGfxDevice* device = nullptr;
    core::string folder;
    GIPrecomputeResult result;
    LightmapSettings* settings = nullptr;
    bool ready = false;
};

ManagerBenchmarkScene& GetManagerBenchmarkScene()
{
    static ManagerBenchmarkScene s_Scene;
    return s_Scene;
}

// A manager holding the scene, converged, so that a frame has nothing left to do.
std::unique_ptr<EnlightenRuntimeManager> MakeConvergedManager()
{
    ManagerBenchmarkScene& scene = GetManagerBenchmarkScene();
    auto gi = std::make_unique<EnlightenRuntimeManager>(2);
    gi->LoadSceneGIDataFromFolder(0, false, scene.folder, false);
    gi->GetMaterialUpdates().PendingMaterialUpdates().Clear();
    for (const auto& [guid, system] : gi->GetSystems())
        gi->GetMaterialUpdates().QueueAlbedoUpdate(guid);
    gi->UpdateUntilConverged(1000);
    // Converged and coherent: nothing in the kit asks for another solve.
    gi->GetUpdateManager()->EnqueueSetUpdateCount(0);
    gi->FlushUpdateManager();
    return gi;
}

void BM_RuntimeManagerIdleFrame(benchmark::State& state)
{
    if (!GetManagerBenchmarkScene().ready)
    {
        state.SkipWithError("no scene");
        return;
    }
    CountingGeoAllocator allocator;
    std::unique_ptr<EnlightenRuntimeManager> gi = MakeConvergedManager();
    if (gi->GetSystems().size() != size_t(kManagerBenchmarkSystems) || !gi->IsConverged())
    {
        state.SkipWithError("the scene did not load or converge");
        return;
    }
    // Warm-up: the per-frame scratch reaches its size.
    for (int i = 0; i < 4; ++i)
    {
        gi->Update();
        gi->FlushUpdateManager();
    }
    const HLRTManager& kit = *gi->PeekUpdateManager();
    const uint64_t kitCommands = kit.GetQueuedCommandCount();
    const uint64_t kitSteps = kit.GetQueuedSolveStepCount();
    const uint64_t engineAllocations = GetThreadAllocationCount();
    const uint64_t kitAllocations = allocator.GetAllocationCount();
    for (auto _ : state)
    {
        // Waited for, so that no frame is skipped behind a solve still running.
        gi->Update();
        gi->FlushUpdateManager();
        benchmark::DoNotOptimize(gi->GetSolveStepCount());
    }
    state.counters["engineAllocationsPerFrame"] =
        double(GetThreadAllocationCount() - engineAllocations) / double(state.iterations());
    state.counters["kitCommandsPerFrame"] = double(kit.GetQueuedCommandCount() - kitCommands) / double(state.iterations());
    state.counters["kitStepsPerFrame"] = double(kit.GetQueuedSolveStepCount() - kitSteps) / double(state.iterations());
    gi->FlushUpdateManager();
    state.counters["kitAllocationsPerFrame"] = double(allocator.GetAllocationCount() - kitAllocations) / double(state.iterations());
    gi.reset();
}

// What a frame with nothing changed must at least look at: every system's convergence and atlas
// flags, every probe set's output counter, every atlas texture's dirty flag; and the same wait
// for the kit's command thread the frame above makes.
void BM_IdleFrameContainerWalk(benchmark::State& state)
{
    if (!GetManagerBenchmarkScene().ready)
    {
        state.SkipWithError("no scene");
        return;
    }
    CountingGeoAllocator allocator;
    std::unique_ptr<EnlightenRuntimeManager> gi = MakeConvergedManager();
    for (auto _ : state)
    {
        int32_t seen = 0;
        for (const auto& [guid, system] : gi->GetSystems())
        {
            seen += system->IsConverged() ? 1 : 0;
            if (const AtlasTextureSet* atlas = system->GetAtlas())
                seen += atlas->IsDirty(0) ? 1 : 0;
        }
        for (const auto& [guid, entry] : gi->GetProbeSets())
            seen += int32_t(entry.m_ProbeSet->GetOutputCounter() & 1u);
        for (const auto& [guid, set] : gi->GetAtlasTextures().Sets())
            for (int32_t t = 0; t < AtlasTextureSet::kTextureCount; ++t)
                seen += set->IsDirty(t) ? 1 : 0;
        gi->FlushUpdateManager();
        benchmark::DoNotOptimize(seen);
    }
    gi.reset();
}

Geo::GeoGuid LightDiffBenchmarkGuid(uint64_t index)
{
    return {index * 0x9E3779B97F4A7C15ull, index ^ 0x5555};
}

// Frame f: every light as gathered (in gathering order, not sorted), light f % N with a new hash.
void BM_RuntimeManagerLightDiff(benchmark::State& state)
{
    SortedGuidSet<GILightEntry> held(kMemGI);
    SortedGuidSet<GILightEntry> gathered(kMemGI);
    for (uint64_t i = 0; i < kLightDiffBenchmarkLights; ++i)
        held.Add({LightDiffBenchmarkGuid(i), int32_t(i)});
    held.GetContentHash();
    dynamic_array<GILightEntry> added(kMemGI);
    dynamic_array<GILightEntry> removed(kMemGI);
    added.reserve(kLightDiffBenchmarkLights);
    removed.reserve(kLightDiffBenchmarkLights);
    uint64_t frame = 0;
    for (auto _ : state)
    {
        const uint64_t changed = frame % kLightDiffBenchmarkLights;
        gathered.Reset();
        added.clear();
        removed.clear();
        for (uint64_t i = 0; i < kLightDiffBenchmarkLights; ++i)
            gathered.Add({i == changed ? LightDiffBenchmarkGuid(i + (frame + 1) * kLightDiffBenchmarkLights)
                                       : LightDiffBenchmarkGuid(i),
                int32_t(i)});
        benchmark::DoNotOptimize(held.Difference(gathered, added, removed));
        ++frame;
    }
}

void BM_StdSetDifferenceOfLightHashes(benchmark::State& state)
{
    std::vector<Geo::GeoGuid> held;
    for (uint64_t i = 0; i < kLightDiffBenchmarkLights; ++i)
        held.push_back(LightDiffBenchmarkGuid(i));
    std::sort(held.begin(), held.end());
    std::vector<Geo::GeoGuid> gathered;
    std::vector<Geo::GeoGuid> added;
    std::vector<Geo::GeoGuid> removed;
    gathered.reserve(kLightDiffBenchmarkLights);
    added.reserve(kLightDiffBenchmarkLights);
    removed.reserve(kLightDiffBenchmarkLights);
    uint64_t frame = 0;
    for (auto _ : state)
    {
        const uint64_t changed = frame % kLightDiffBenchmarkLights;
        gathered.clear();
        added.clear();
        removed.clear();
        for (uint64_t i = 0; i < kLightDiffBenchmarkLights; ++i)
            gathered.push_back(i == changed ? LightDiffBenchmarkGuid(i + (frame + 1) * kLightDiffBenchmarkLights)
                                            : LightDiffBenchmarkGuid(i));
        std::sort(gathered.begin(), gathered.end());
        std::set_difference(gathered.begin(), gathered.end(), held.begin(), held.end(), std::back_inserter(added));
        std::set_difference(held.begin(), held.end(), gathered.begin(), gathered.end(), std::back_inserter(removed));
        benchmark::DoNotOptimize(added.size() + removed.size());
        ++frame;
    }
}
} // namespace

BENCHMARK(BM_RuntimeManagerIdleFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IdleFrameContainerWalk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RuntimeManagerLightDiff)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StdSetDifferenceOfLightHashes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

const bool s_IdleFrameRatio = BenchmarkTimesReporter::RegisterRatio("BM_RuntimeManagerIdleFrame", "BM_IdleFrameContainerWalk");
const bool s_LightDiffRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_RuntimeManagerLightDiff", "BM_StdSetDifferenceOfLightHashes");
