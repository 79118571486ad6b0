// A frame of the HLRT manager (unthreaded: its solve step on the calling thread) over 40 systems
// of 60 clusters and a probe set, against the kit's three solver stages run directly over the same
// systems (aim: the manager adds little); the kit allocations a frame makes after warm-up are
// counted (aim: 0).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/UpdateManagerScene.h"

namespace
{
constexpr uint32_t kFrameBenchmarkSystems = 40;
constexpr uint32_t kFrameBenchmarkClusters = 60;

// The systems are held by pointer, so their addresses stay put when the vector grows. Both
// benchmarks hand out pointers or references into them.
struct FrameBenchmarkScene
{
    FrameBenchmarkScene()
    {
        for (uint32_t s = 0; s < kFrameBenchmarkSystems; ++s)
            m_Systems.push_back(std::make_unique<EnclosureSystem>(s + 1, kFrameBenchmarkClusters, 0.5f, 0.2f));
    }
    std::vector<std::unique_ptr<EnclosureSystem>> m_Systems;
};

void BM_HLRTManagerFrame(benchmark::State& state)
{
    // Declared before the scene and the probe set, so it exists before them and is destroyed after
    // them.
    CountingGeoAllocator allocator;
    FrameBenchmarkScene scene;
    // The probe set is tied to the first system through its id and has that system's cluster
    // count.
    ClusterProbeSet probes({99, 99}, scene.m_Systems[0]->Id(), kFrameBenchmarkClusters);
    Enlighten::UpdateManagerProperties properties;
    properties.m_UseCommandThread = false;
    HLRTManager* manager = CreateHLRTManager(properties);
    if (manager == nullptr)
    {
        state.SkipWithError("no manager");
        return;
    }
    for (auto& system : scene.m_Systems)
        AddEnclosure(*manager, *system);
    AddClusterProbeSet(*manager, probes);
    // One frame runs before the count is read, so what the first frame allocates to set itself up
    // is not charged to the timed ones.
    manager->Update();
    const uint64_t allocations = allocator.GetAllocationCount();
    for (auto _ : state)
    {
        manager->Update();
        benchmark::DoNotOptimize(scene.m_Systems[0]->m_Irradiance[0]);
    }
    // Growth since the warm-up divided by the frames run: 500 allocations over 1,000 frames would
    // show as 0.5. It is read before Release, so tearing the manager down does not enter the
    // count.
    state.counters["kitAllocationsPerFrame"] = double(allocator.GetAllocationCount() - allocations) / double(state.iterations());
    // The manager is a raw pointer and has to be released by hand. The scene and the probes it was
    // given are locals that are still alive here.
    manager->Release();
}

// The same systems and probe set solved by the stages alone, their tasks built once.
void BM_SolverStagesAlone(benchmark::State& state)
{
    CountingGeoAllocator allocator;
    FrameBenchmarkScene scene;
    ClusterProbeSet probes({99, 99}, scene.m_Systems[0]->Id(), kFrameBenchmarkClusters);
    std::vector<Enlighten::SystemSolutionSpace*> spaces;
    std::vector<Enlighten::SystemSolveTask> tasks;
    std::vector<const Enlighten::InputWorkspace*> occluders;
    for (auto& system : scene.m_Systems)
    {
        // Irradiance only, as the manager's solve type 0 asks.
        Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount] = {};
        outputs[Enlighten::kSolutionOutputIrradiance] = system->m_Outputs[Enlighten::kSolutionOutputIrradiance];
        // The space comes back as a raw pointer owned by this function. It is kept in spaces until
        // the loop at the end releases it.
        spaces.push_back(Enlighten::AllocateSystemSolutionSpace(
            &system->m_Scene.m_Core, outputs, Enlighten::kIrradianceOutputRGB9E5, 5));
        Enlighten::SystemSolveTask task;
        task.m_Workspace = &system->m_Scene.m_Workspace;
        task.m_Core = &system->m_Scene.m_Core;
        task.m_Albedo = system->m_Scene.m_Albedo;
        task.m_Emission = system->m_Scene.m_Emission;
        task.m_Space = spaces.back();
        task.m_UpdateDirectLight = false;
        task.m_SeesEnvironment = false;
        tasks.push_back(task);
        // Each system's workspace also goes into the occluder list, so the frame sees all 40 of
        // them as occluders.
        occluders.push_back(task.m_Workspace);
    }
    // The probe set was built with the id of system 0, so the solution it reads is the one in that
    // system's space.
    const Enlighten::RadiositySolution* solutions[1] = {spaces[0]->m_Solution};
    Enlighten::ProbeSetSolveTask probeTask;
    probeTask.m_Core = &probes.m_Core;
    probeTask.m_Solutions = solutions;
    probeTask.m_SolutionCount = 1;
    probeTask.m_Output = probes.m_Output.data();
    probeTask.m_OutputCount = probes.m_Output.size();
    probeTask.m_SeesEnvironment = false;
    Enlighten::SolveFrame frame;
    // The frame only points at the arrays, so their addresses are taken after the last push_back.
    // A later one could move the storage and leave the frame with stale pointers.
    frame.m_Systems = tasks.data();
    frame.m_SystemCount = uint32_t(tasks.size());
    frame.m_ProbeSets = &probeTask;
    frame.m_ProbeSetCount = 1;
    frame.m_Occluders = occluders.data();
    frame.m_OccluderCount = uint32_t(occluders.size());
    for (auto _ : state)
    {
        Enlighten::RunSolverStages(nullptr, frame);
        benchmark::DoNotOptimize(scene.m_Systems[0]->m_Irradiance[0]);
    }
    // Released after the last solve, because the probe task reads a solution that belongs to the
    // first space.
    for (Enlighten::SystemSolutionSpace* space : spaces)
        Enlighten::ReleaseSystemSolutionSpace(space);
}
} // namespace

BENCHMARK(BM_HLRTManagerFrame)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SolverStagesAlone)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

const bool s_HLRTFrameRatio = BenchmarkTimesReporter::RegisterRatio("BM_HLRTManagerFrame", "BM_SolverStagesAlone");
