// How far past their 7,999,999 ns budgets the runtime manager's two queue steps run, with 200
// systems queued, on the GL device (llvmpipe): each system's albedo and emission go through its
// renderer's Meta pass, so a frame's material step renders as many systems as fit its budget and
// ends the frame's GI step.
//
// Material step: a frame is one Update with every system queued again; the time reported is that
// frame's wall time less the budget (the work before the step, a convergence walk, counts against
// the step). Peer: one system's Meta-pass render and hand-over, the work the step repeats per
// system. The ratio is the overshoot in system costs (aim: under 1: the step looks at the clock
// after every system).
//
// Albedo step: a frame is one Update with every system's hand-over queued and the material queue
// empty. A hand-over costs about a microsecond, so 200 of them fit the budget: the step reaches it
// only when the main thread loses the core meanwhile, and only such a frame (one that left systems
// queued) counts an overshoot, its whole frame less the budget (the frame's lights, uploads and
// solve command count against the step). Peer: one system's hand-over. The ratio is printed only
// when some frame reached the budget; "framesStoppedByBudget" counts them.
//
// Measured on two cores (taskset -c 1,2): pinned to one, the kit's command thread and the
// rasteriser's threads share the main thread's core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Benchmarks/GIMetaQuadWorld.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/HandOver/GIAlbedoHandOver.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Materials/GIApplyAlbedo.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
constexpr int kOvershootSystems = 200;
constexpr int kOvershootAtlases = 4;
constexpr int kOvershootAtlasSize = 512;
constexpr int kOvershootFrames = 40;

using OvershootClock = std::chrono::steady_clock;

// 200 panels of 8 x 8 units, one system each (34 x 34 output texels, rendered at 68 x 68), in
// four atlases, every system holding the world's Meta quad as its one renderer.
struct OvershootScene
{
    OvershootScene()
    {
        world = GetGIMetaQuadWorld();
        if (!world->failure.empty())
        {
            failure = world->failure;
            return;
        }
        FillGlobalManagerTableTypes();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        char root[] = "/tmp/quelt-gi-overshoot-bench-XXXXXX";
        if (mkdtemp(root) == nullptr)
        {
            failure = "no scratch folder for the GI data";
            return;
        }
        folder = (std::string(root) + "/GI/level0").c_str();
        std::string text;
        for (int s = 0; s < kOvershootSystems; ++s)
        {
            text += "system s" + std::to_string(s) + "\nalbedo 0.5 0.5 0.5\nemission 0.1 0.1 0.1\n";
            text += "rect " + std::to_string(9 * s) + " 0 " + std::to_string(s % 2) + "  4 0 0  0 4 0\n";
        }
        GIPrecomputeScene scene;
        std::string error;
        GIPrecomputeOptions options;
        options.m_ClusterSize = 0.25f;
        options.m_RayCount = 4;
        if (!ParseGIPrecomputeScene(text, scene, error) || !RunGIPrecompute(scene, options, folder, result, error))
        {
            failure = "the GI data was not written: " + error;
            return;
        }
        settings = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        settings->Reset();
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        constexpr int kPerAtlas = kOvershootSystems / kOvershootAtlases;
        for (int a = 0; a < kOvershootAtlases; ++a)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = kOvershootAtlasSize;
            atlas.atlasHash.hashData.u64[0] = uint64_t(a + 1);
            atlas.firstSystemId = a * kPerAtlas;
            mapping.m_SystemAtlases.push_back(atlas);
        }
        int32_t x = 0;
        int32_t y = 0;
        for (int s = 0; s < kOvershootSystems; ++s)
        {
            const GIPrecomputeSystemResult& system = result.m_Systems[size_t(s)];
            if (s % kPerAtlas == 0)
                x = y = 0;
            if (x + int32_t(system.m_OutputWidth) > kOvershootAtlasSize)
                x = 0, y += int32_t(system.m_OutputHeight) + 1;
            EnlightenSystemInformation information;
            information.atlasIndex = s / kPerAtlas;
            information.atlasOffsetX = x;
            information.atlasOffsetY = y;
            information.inputSystemHash = information.radiositySystemHash = system.m_Hash;
            information.rendererIndex = uint32_t(s);
            information.rendererSize = 1;
            mapping.m_Systems.push_back(information);
            x += int32_t(system.m_OutputWidth) + 1;

            EnlightenRendererInformation renderer;
            renderer.renderer = world->rendererID;
            renderer.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
            renderer.systemId = s;
            mapping.m_Renderers.push_back(renderer);
        }
        mapping.RebuildRendererLookup();
    }

    GIMetaQuadWorld* world = nullptr;
    std::string failure;
    core::string folder;
    GIPrecomputeResult result;
    LightmapSettings* settings = nullptr;
};

// The scene made current for one benchmark run: its settings are the ones the manager reads and
// the GL device draws; the settings and devices of the benchmarks interleaved with it come back
// afterwards. Made before the run's manager, so that it goes after it.
class OvershootSceneUse
{
public:
    OvershootSceneUse()
        : m_Settings(GetGlobalManagerByIndex(kGlobalManagerLightmapSettings))
    {
        static OvershootScene s_Scene;
        m_Scene = &s_Scene;
        if (s_Scene.failure.empty())
        {
            GetGIMetaQuadWorld();
            SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, s_Scene.settings);
        }
    }
    ~OvershootSceneUse()
    {
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Settings);
    }
    OvershootSceneUse(const OvershootSceneUse&) = delete;
    OvershootSceneUse& operator=(const OvershootSceneUse&) = delete;
    OvershootScene& Scene() { return *m_Scene; }

private:
    GIMetaQuadDeviceUse m_Devices;
    GameManager* m_Settings;
    OvershootScene* m_Scene = nullptr;
};

// A manager holding the 200 systems with both queues empty and nothing left to solve; null, with
// the run skipped, when the scene was not made or its systems did not all load.
std::unique_ptr<EnlightenRuntimeManager> MakeOvershootManager(benchmark::State& state, OvershootScene& scene)
{
    if (!scene.failure.empty())
    {
        state.SkipWithError(scene.failure.c_str());
        return nullptr;
    }
    auto gi = std::make_unique<EnlightenRuntimeManager>(2);
    gi->LoadSceneGIDataFromFolder(0, false, scene.folder, false);
    gi->GetMaterialUpdates().Clear();
    HLRTManager* kit = gi->GetUpdateManager();
    if (kit == nullptr || gi->GetSystems().size() != size_t(kOvershootSystems))
    {
        state.SkipWithError("the 200 systems did not load");
        return nullptr;
    }
    kit->EnqueueSetUpdateCount(0);
    // The first frame rebuilds the kit for the graphics settings' worker count; the measured
    // frames find it as it is.
    gi->Update();
    gi->FlushUpdateManager();
    return gi;
}

double OvershootSecondsSince(OvershootClock::time_point start)
{
    return std::chrono::duration<double>(OvershootClock::now() - start).count();
}

constexpr double kOvershootBudgetSeconds = double(kGIQueueStepBudgetNs) * 1e-9;

void BM_GIMaterialStepOvershoot200(benchmark::State& state)
{
    OvershootSceneUse use;
    OvershootScene& scene = use.Scene();
    std::unique_ptr<EnlightenRuntimeManager> gi = MakeOvershootManager(state, scene);
    if (gi == nullptr)
        return;
    SortedGuidVector& materials = gi->GetMaterialUpdates().PendingMaterialUpdates();
    double rendered = 0.0;
    double overshootInSystems = 0.0;
    GfxDevice& device = *scene.world->device;
    device.BeginFrame();
    for (auto _ : state)
    {
        gi->RequestAllMaterialUpdates();
        gi->GetMaterialUpdates().PendingAlbedoUpdates().Clear();
        const OvershootClock::time_point start = OvershootClock::now();
        gi->Update();
        const double frame = OvershootSecondsSince(start);
        const size_t left = materials.Guids().size();
        if (left == 0)
        {
            state.SkipWithError("the 200 systems fit the material step's budget");
            break;
        }
        const double systems = double(kOvershootSystems - int(left));
        rendered += systems;
        overshootInSystems += (frame - kOvershootBudgetSeconds) / (frame / systems);
        state.SetIterationTime(frame - kOvershootBudgetSeconds);
    }
    device.EndFrame();
    state.counters["systemsPerFrame"] = rendered / double(state.iterations());
    // Against the mean system cost of the same frame.
    state.counters["overshootInFrameSystemCosts"] = overshootInSystems / double(state.iterations());
    gi->GetMaterialUpdates().Clear();
}

void BM_GIMaterialStepOneSystem(benchmark::State& state)
{
    OvershootSceneUse use;
    OvershootScene& scene = use.Scene();
    std::unique_ptr<EnlightenRuntimeManager> gi = MakeOvershootManager(state, scene);
    if (gi == nullptr)
        return;
    const EnlightenSceneMapping& mapping = scene.settings->GetEnlightenSceneMapping();
    GfxDevice& device = *scene.world->device;
    device.BeginFrame();
    int s = 0;
    for (auto _ : state)
    {
        const Geo::GeoGuid guid = GuidFromHash(scene.result.m_Systems[size_t(s)].m_Hash);
        if (!RenderSystemAlbedoAndEmission(*gi, guid, mapping, true))
        {
            state.SkipWithError("a system's Meta pass failed");
            break;
        }
        s = (s + 1) % kOvershootSystems;
    }
    device.EndFrame();
}

void BM_GIAlbedoStepOvershoot200(benchmark::State& state)
{
    OvershootSceneUse use;
    OvershootScene& scene = use.Scene();
    std::unique_ptr<EnlightenRuntimeManager> gi = MakeOvershootManager(state, scene);
    if (gi == nullptr)
        return;
    SortedGuidVector& albedo = gi->GetMaterialUpdates().PendingAlbedoUpdates();
    double handedOver = 0.0;
    double frames = 0.0;
    double stopped = 0.0;
    for (auto _ : state)
    {
        for (const auto& [guid, system] : gi->GetSystems())
            gi->GetMaterialUpdates().QueueAlbedoUpdate(guid);
        const OvershootClock::time_point start = OvershootClock::now();
        gi->Update();
        const double frame = OvershootSecondsSince(start);
        const size_t left = albedo.Guids().size();
        handedOver += double(kOvershootSystems - int(left));
        frames += frame;
        // Only a step that stopped on its budget ran past it; one that emptied its queue did not,
        // however long the rest of the frame took.
        const bool budgetReached = left > 0;
        stopped += budgetReached ? 1.0 : 0.0;
        state.SetIterationTime(budgetReached && frame > kOvershootBudgetSeconds ? frame - kOvershootBudgetSeconds : 0.0);
        // The solve queued at the frame's end finishes before the next frame, as on a frame that
        // is not skipped.
        gi->FlushUpdateManager();
    }
    state.counters["systemsPerFrame"] = handedOver / double(state.iterations());
    state.counters["frameMs"] = 1000.0 * frames / double(state.iterations());
    state.counters["framesStoppedByBudget"] = stopped;
    albedo.Clear();
}

void BM_GIAlbedoStepOneSystem(benchmark::State& state)
{
    OvershootSceneUse use;
    OvershootScene& scene = use.Scene();
    std::unique_ptr<EnlightenRuntimeManager> gi = MakeOvershootManager(state, scene);
    if (gi == nullptr)
        return;
    int s = 0;
    int64_t sinceFlush = 0;
    for (auto _ : state)
    {
        const Geo::GeoGuid guid = GuidFromHash(scene.result.m_Systems[size_t(s)].m_Hash);
        if (!ApplyAlbedo(*gi, guid))
        {
            state.SkipWithError("a system's hand-over failed");
            break;
        }
        s = (s + 1) % kOvershootSystems;
        // As a frame's step does: at most 200 hand-overs before the kit works them off.
        if (++sinceFlush == kOvershootSystems)
        {
            state.PauseTiming();
            gi->FlushUpdateManager();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    gi->FlushUpdateManager();
}
} // namespace

BENCHMARK(BM_GIMaterialStepOvershoot200)
    ->UseManualTime()
    ->Iterations(kOvershootFrames)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GIMaterialStepOneSystem)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GIAlbedoStepOvershoot200)
    ->UseManualTime()
    ->Iterations(kOvershootFrames)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GIAlbedoStepOneSystem)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

const bool s_MaterialOvershootRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_GIMaterialStepOvershoot200", "BM_GIMaterialStepOneSystem");
const bool s_AlbedoOvershootRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_GIAlbedoStepOvershoot200", "BM_GIAlbedoStepOneSystem");
