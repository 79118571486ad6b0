/*
 * Drives the update manager through its public calls, with and without its command thread, and
 * checks what its solve steps write to the scenes' outputs. Enqueue calls queue commands, Update
 * queues a solve step behind them, and FlushCommands waits until the queue has run, which makes a
 * step's results readable from the test thread. Without the thread, the same calls do their work
 * before they return. Each test declares the counting allocator before the scenes and the scenes
 * before the manager, so destruction ends the manager first, while the memory it refers to still
 * exists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Kit/EnvironmentProjection.h"
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/UpdateManagerScene.h"

namespace
{
// The manager ends through its own Release rather than delete. unique_ptr does not call the
// deleter for null, so a failed creation needs no check here.
struct ManagerRelease
{
    void operator()(Enlighten::MultithreadCpuUpdateManager* manager) const { manager->Release(); }
};
using ManagerPointer = std::unique_ptr<Enlighten::MultithreadCpuUpdateManager, ManagerRelease>;

ManagerPointer MakeManager(bool threaded)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_UseCommandThread = threaded;
    return ManagerPointer(Enlighten::CreateMultithreadCpuUpdateManager(properties));
}

// Nothing is checked on the way, so the system must already be added, its command run, and its
// solution space still attached. The reference is good only as long as that space is.
Enlighten::RadiositySolution& SolutionOf(Enlighten::MultithreadCpuUpdateManager& manager, const Geo::GeoGuid& id)
{
    return *manager.FindSystem(id)->GetSolutionSpace()->m_Solution;
}

// The sun straight down: every upward-facing cluster of an enclosure scene gets D = intensity.
Enlighten::InputLight Sun(float intensity)
{
    Enlighten::InputLight sun;
    sun.m_Type = Enlighten::kInputLightDirectional;
    // The vector is the way the rays travel, so -Y meets a normal of +Y with a cosine of 1 and the
    // intensity arrives unscaled.
    sun.m_Direction[0] = 0.0f;
    sun.m_Direction[1] = -1.0f;
    sun.m_Direction[2] = 0.0f;
    for (float& channel : sun.m_Colour)
        channel = intensity;
    return sun;
}
// A command object that changes nothing.
struct EmptyCommand
{
    void Execute(Enlighten::MultithreadCpuUpdateManager&) {}
};

// Two enclosures, a probe set over the first and a sun (the kit allocator installed first).
struct TwoSystemsAndASun
{
    bool AddTo(Enlighten::MultithreadCpuUpdateManager& manager)
    {
        // Stops at the first object that cannot be added, but the light and the step below still
        // run and the caller learns of the failure from the result. The step and flush at the end
        // let the first solve make its allocations before a caller takes a baseline count.
        const bool added = AddEnclosure(manager, m_First) != nullptr && AddEnclosure(manager, m_Second) != nullptr &&
                           AddClusterProbeSet(manager, m_Probes) != nullptr;
        manager.EnqueueAddLight({10, 0}, Sun(1.0f));
        manager.Update();
        manager.FlushCommands();
        return added;
    }

    EnclosureSystem m_First{1, 4, 0.5f, 1.0f};
    EnclosureSystem m_Second{2, 6, 0.3f, 0.5f};
    // Reads the guid of m_First, so it has to stay declared after it.
    ClusterProbeSet m_Probes{{7, 7}, m_First.Id(), 4};
};
} // namespace

TEST(MultithreadCpuUpdateManager, UnthreadedEveryCommandHasRunWhenItsCallReturns)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
    ManagerPointer manager = MakeManager(false);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsThreaded());
    ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
    // This test calls no FlushCommands, so a command left waiting would show up as a failed lookup
    // or a missing result.
    EXPECT_NE(manager->FindSolverSystem(enclosure.Id()), nullptr);
    manager->Update();
    EXPECT_FALSE(manager->IsPreviousSolveRunning());
    EXPECT_GT(enclosure.Irradiance(0), 0.0f);
    manager->EnqueueRemoveSystem(enclosure.Id());
    EXPECT_EQ(manager->FindSolverSystem(enclosure.Id()), nullptr);
    EXPECT_EQ(manager->FindSystem(enclosure.Id()), nullptr);
}

TEST(MultithreadCpuUpdateManagerConcurrency, CommandsForAnUnknownGuidDoNothing)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
    ManagerPointer manager = MakeManager(true);
    ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
    const Geo::GeoGuid unknown = {99, 99};
    manager->EnqueueSystemCall(unknown, &Enlighten::CpuSystem::SetUpdateCount, 5);
    manager->EnqueueProbeSetCall(unknown, &Enlighten::CpuProbeSet::SetUpdateCount, 5);
    manager->EnqueueRemoveSystem(unknown);
    manager->EnqueueRemoveProbeSet(unknown);
    manager->EnqueueRemoveLight(unknown);
    manager->EnqueueClearEnvironment(unknown);
    manager->FlushCommands();
    // The one real system must come through untouched: its count is still the every-frame value,
    // not the 5 sent to the unknown guid, and it still solves.
    ASSERT_NE(manager->FindSystem(enclosure.Id()), nullptr);
    EXPECT_EQ(manager->FindSystem(enclosure.Id())->GetUpdateCount(), Enlighten::kUpdateEveryFrame);
    EXPECT_GT(SolveUntilConverged(*manager, enclosure.Id()), 0);
}

TEST(MultithreadCpuUpdateManagerConcurrency, ASecondSystemOrProbeSetOfTheSameGuidIsRefused)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
    ClusterProbeSet probes({7, 7}, enclosure.Id(), 4);
    ManagerPointer manager = MakeManager(true);
    ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
    // Allocating a second system for a guid already in use succeeds; the refusal comes when it is
    // added. A refused object stays with the caller, which is why it is released by hand below.
    Enlighten::CpuSystem* second = manager->AllocateSystem(&enclosure.m_Scene.m_Core, &enclosure.m_Scene.m_Workspace, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(manager->EnqueueAddSystem(second));
    second->Release();
    EXPECT_FALSE(manager->EnqueueAddSystem(nullptr));

    auto* output = probes.m_Output.data();
    const uint64_t bytes = probes.m_Output.size() * sizeof(SphericalHarmonicsL2);
    // Both sets exist before either is added, so the shared guid is what sets the second apart.
    // The first passes to the manager once it is accepted and is not released here, while the
    // refused one is.
    Enlighten::CpuProbeSet* first = manager->AllocateProbeSet(&probes.m_Core, output, bytes);
    Enlighten::CpuProbeSet* again = manager->AllocateProbeSet(&probes.m_Core, output, bytes);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(manager->EnqueueAddProbeSet(first));
    EXPECT_FALSE(manager->EnqueueAddProbeSet(again));
    again->Release();
    // An output too small for the probes is refused at allocation.
    EXPECT_EQ(manager->AllocateProbeSet(&probes.m_Core, output, bytes - 1), nullptr);
}

TEST(MultithreadCpuUpdateManagerConcurrency, AClosedEnclosureConvergesToEmissionOverOneMinusAlbedo)
{
    struct Case
    {
        float albedo;
        float emission;
        float bounceScale;
    };
    // The expected values are 0.2 / 0.4 = 0.5, then 0.2 / 0.7 = 0.286 with the bounce halved, 1 /
    // 1 = 1 without any reflection, and 0.05 / 0.1 = 0.5 where nearly all the light comes from
    // bounces.
    const Case cases[] = {{0.6f, 0.2f, 1.0f}, {0.6f, 0.2f, 0.5f}, {0.0f, 1.0f, 1.0f}, {0.9f, 0.05f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "albedo " << c.albedo << ", bounce scale " << c.bounceScale);
        CountingGeoAllocator allocator;
        EnclosureSystem enclosure(1, 5, c.albedo, c.emission);
        ClusterProbeSet probes({7, 7}, enclosure.Id(), 5);
        ManagerPointer manager = MakeManager(true);
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.m_BounceScale = c.bounceScale;
        properties.m_IndirectOutputScale = 1.0f;
        // Queued ahead of the system, so its first solve already uses these scales.
        ASSERT_TRUE(manager->EnqueueWorkerProperties(properties));
        ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
        Enlighten::CpuProbeSet* probeSet = AddClusterProbeSet(*manager, probes);
        ASSERT_NE(probeSet, nullptr);

        EXPECT_GT(SolveUntilConverged(*manager, enclosure.Id(), 200), 0);
        // B = e + rho * s * B in a closed enclosure; a texel shows the gathered B.
        const float expected = c.emission / (1.0f - c.albedo * c.bounceScale);
        // Texels and probes must agree on the same value, within 2 percent of it because the
        // solution is approached step by step.
        for (uint32_t t = 0; t < 5; ++t)
        {
            EXPECT_NEAR(enclosure.Irradiance(t), expected, 0.02f * expected) << "texel " << t;
            EXPECT_NEAR(probes.m_Output[t].GetChannel(1)[0], expected, 0.02f * expected) << "probe " << t;
        }
        EXPECT_GT(probeSet->GetOutputCounter(), 0u);
    }
}

TEST(MultithreadCpuUpdateManagerConcurrency, UpdateCountsCountDownPerSolveAndAFullUpdateSolvesOnceMore)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
    ClusterProbeSet probes({7, 7}, enclosure.Id(), 4);
    ManagerPointer manager = MakeManager(true);
    Enlighten::CpuSystem* system = AddEnclosure(*manager, enclosure);
    Enlighten::CpuProbeSet* probeSet = AddClusterProbeSet(*manager, probes);
    ASSERT_NE(probeSet, nullptr);
    // Runs the given number of steps and returns how many of them solved the probe set, as the
    // growth of its output counter. The flush must come before the second reading, since the steps
    // run on the command thread.
    const auto frames = [&](int count) {
        const uint32_t before = probeSet->GetOutputCounter();
        for (int f = 0; f < count; ++f)
            manager->Update();
        manager->FlushCommands();
        return probeSet->GetOutputCounter() - before;
    };
    // New systems and probe sets solve every frame.
    EXPECT_EQ(frames(3), 3u);
    EXPECT_EQ(system->GetUpdateCount(), Enlighten::kUpdateEveryFrame);

    // Of the four steps the first takes the count from 2 to 1, the second from 1 to 0, and the
    // last two find nothing left, so the counter grows by 2.
    manager->EnqueueSetUpdateCount(2);
    EXPECT_EQ(frames(4), 2u);
    EXPECT_EQ(system->GetUpdateCount(), 0);
    EXPECT_EQ(probeSet->GetUpdateCount(), 0);
    // A system without solves left writes no output; a full update solves it once.
    enclosure.m_Irradiance[0] = 0;
    // The zero written above serves as a marker: it stays if no solve writes the output, and is
    // overwritten once the full update below does. Writing it from the test is possible because
    // the previous call flushed.
    EXPECT_EQ(frames(2), 0u);
    EXPECT_EQ(enclosure.m_Irradiance[0], 0u);
    manager->EnqueueFullUpdate();
    // Three steps but one solve: the full update grants a single extra one and leaves the count at
    // 0 instead of starting a new countdown.
    EXPECT_EQ(frames(3), 1u);
    EXPECT_EQ(system->GetUpdateCount(), 0);
    EXPECT_NE(enclosure.m_Irradiance[0], 0u);

    manager->EnqueueSetUpdateCount(Enlighten::kUpdateEveryFrame);
    EXPECT_EQ(frames(3), 3u);
    EXPECT_EQ(system->GetUpdateCount(), Enlighten::kUpdateEveryFrame);
}

// What the engine leans on to send no step to a converged, unchanged scene: "nothing to solve"
// holds only after a step that found nothing, until the next command of any kind.
TEST(MultithreadCpuUpdateManagerConcurrency, NothingToSolveHoldsOnlyAfterAStepThatFoundNothingUntilTheNextCommand)
{
    // Both modes must give the same answers, although a command runs inside its call in one and
    // later on another thread in the other.
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "command thread" : "unthreaded");
        CountingGeoAllocator allocator;
        EnclosureSystem enclosure(1, 4, 0.5f, 1.0f);
        EnclosureSystem withoutAlbedo(2, 4, 0.5f, 1.0f);
        ClusterProbeSet probes({7, 7}, enclosure.Id(), 4);
        ManagerPointer manager = MakeManager(threaded);
        ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
        // The flush makes sure the step has finished looking before the question is asked.
        const auto step = [&] {
            manager->Update();
            manager->FlushCommands();
            return manager->HasNothingToSolve();
        };
        EXPECT_FALSE(manager->HasNothingToSolve()) << "no step has looked yet";
        // A new system solves every frame.
        EXPECT_FALSE(step());
        EXPECT_FALSE(step());

        // With a count of 1 the next step still solves and takes the count to 0, so it does not
        // report idle. Only the step after it, which finds nothing, does.
        manager->EnqueueSetUpdateCount(1);
        EXPECT_FALSE(manager->HasNothingToSolve()) << "a command since the last step";
        EXPECT_FALSE(step()) << "its one solve";
        EXPECT_TRUE(step()) << "counted down: the step found nothing";
        const uint64_t commands = manager->GetQueuedCommandCount();
        const uint64_t steps = manager->GetQueuedSolveStepCount();
        EXPECT_TRUE(step()) << "a step queued anyway finds nothing again";
        EXPECT_EQ(manager->GetQueuedCommandCount(), commands) << "a solve step is not a command";
        EXPECT_EQ(manager->GetQueuedSolveStepCount(), steps + 1);

        // Every kind of command, even one that changes nothing a step looks at.
        const std::vector<std::pair<const char*, std::function<void()>>> commandCases = {
            {"full update", [&] { manager->EnqueueFullUpdate(); }},
            {"update count 0", [&] { manager->EnqueueSetUpdateCount(0); }},
            {"system call", [&] { manager->EnqueueSystemCall(enclosure.Id(), &Enlighten::CpuSystem::SetUpdateCount, 0); }},
            {"light", [&] { manager->EnqueueAddLight({10, 0}, Sun(1.0f)); }},
            {"light removed", [&] { manager->EnqueueRemoveLight({10, 0}); }},
            {"environment cleared", [&] { manager->EnqueueClearEnvironment({0, 8}); }},
            {"worker properties", [&] { manager->EnqueueWorkerProperties(Enlighten::UpdateManagerWorkerProperties()); }},
            {"command object", [&] { manager->EnqueueCommand(EmptyCommand()); }},
        };
        for (const auto& [name, queue] : commandCases)
        {
            SCOPED_TRACE(name);
            ASSERT_TRUE(manager->HasNothingToSolve());
            queue();
            // Asked without a flush, so queueing alone has to withdraw the answer, whether or not
            // the command has run yet.
            EXPECT_FALSE(manager->HasNothingToSolve());
            // Two steps bring the manager back to rest for the next case. The full update needs
            // both, one to solve and one to find nothing.
            step();
            step();
        }

        // A command queued behind a step that found nothing runs after it: the next step may find work.
        ASSERT_TRUE(manager->HasNothingToSolve());
        // The queue now holds an idle step followed by a full update. After the flush both have
        // run, and the idle result of the earlier step must not hide the work the later command
        // brought.
        manager->Update();
        manager->EnqueueFullUpdate();
        manager->FlushCommands();
        EXPECT_FALSE(manager->HasNothingToSolve());
        EXPECT_FALSE(step()) << "the full update's solve";
        EXPECT_TRUE(step());

        // A probe set that solves every frame keeps every step busy.
        ASSERT_NE(AddClusterProbeSet(*manager, probes), nullptr);
        EXPECT_FALSE(step());
        EXPECT_FALSE(step());
        // The enclosure's own count is already 0, so silencing the probe set is enough for the
        // very next step to find nothing.
        manager->EnqueueProbeSetCall(probes.m_Core.m_ProbeSetId, &Enlighten::CpuProbeSet::SetUpdateCount, 0);
        EXPECT_TRUE(step());

        // What a step finds counts, not the counts alone: a system without albedo solves nothing.
        Enlighten::CpuSystem* bare =
            manager->AllocateSystem(&withoutAlbedo.m_Scene.m_Core, &withoutAlbedo.m_Scene.m_Workspace, nullptr);
        ASSERT_NE(bare, nullptr);
        ASSERT_TRUE(manager->EnqueueAddSystem(bare));
        EXPECT_TRUE(step());
        // The count still asks for a solve every frame, so the idle answer above cannot have come
        // from a countdown.
        EXPECT_EQ(bare->GetUpdateCount(), Enlighten::kUpdateEveryFrame);
    }
}

TEST(MultithreadCpuUpdateManagerConcurrency, DirectLightIsRecomputedOnlyWhenTheLightsOrTheSystemsChange)
{
    CountingGeoAllocator allocator;
    EnclosureSystem first(1, 3, 0.5f, 0.0f);
    EnclosureSystem second(2, 3, 0.5f, 0.0f);
    ManagerPointer manager = MakeManager(true);
    ASSERT_NE(AddEnclosure(*manager, first), nullptr);
    manager->EnqueueAddLight({10, 0}, Sun(1.0f));
    manager->Update();
    manager->FlushCommands();
    // Kept across all the steps below, which works because this system is never removed and so
    // keeps its solution.
    Enlighten::RadiositySolution& solution = SolutionOf(*manager, first.Id());
    EXPECT_NEAR(solution.m_Direct[0][0], 1.0f, 1e-5f);

    // A marker in the direct light survives every step that changes neither lights nor systems.
    const auto markAndStep = [&](auto change) {
        // The previous call flushed, so the test can write here without a step running. The lights
        // used add up to 3 at most, so a 7 read back can only be the marker.
        for (uint32_t k = 0; k < solution.m_ClusterCount; ++k)
            solution.m_Direct[k][0] = 7.0f;
        change();
        manager->Update();
        manager->FlushCommands();
        return solution.m_Direct[0][0];
    };
    EXPECT_EQ(markAndStep([] {}), 7.0f);
    EXPECT_EQ(markAndStep([&] { manager->EnqueueFullUpdate(); }), 7.0f);
    EXPECT_EQ(markAndStep([&] { manager->EnqueueSetUpdateCount(-1); }), 7.0f);
    EXPECT_EQ(markAndStep([&] {
        Enlighten::UpdateManagerWorkerProperties properties;
        manager->EnqueueWorkerProperties(properties);
    }),
        7.0f);
    // The light sums are 1 + 2 = 3, then 1 + 0.5 = 1.5 because adding a light under a known guid
    // replaces it, then 0.5 once the first light is gone.
    EXPECT_NEAR(markAndStep([&] { manager->EnqueueAddLight({11, 0}, Sun(2.0f)); }), 3.0f, 1e-5f);
    EXPECT_NEAR(markAndStep([&] { manager->EnqueueAddLight({11, 0}, Sun(0.5f)); }), 1.5f, 1e-5f);
    EXPECT_NEAR(markAndStep([&] { manager->EnqueueRemoveLight({10, 0}); }), 0.5f, 1e-5f);
    // A new system brings no light, but its clusters may cast shadows, so the direct light is
    // computed again. The value stays 0.5 and only the marker disappears; the same holds for the
    // removal below.
    EXPECT_NEAR(markAndStep([&] { AddEnclosure(*manager, second); }), 0.5f, 1e-5f);
    EXPECT_EQ(markAndStep([] {}), 7.0f);
    EXPECT_NEAR(markAndStep([&] { manager->EnqueueRemoveSystem(second.Id()); }), 0.5f, 1e-5f);
}

TEST(MultithreadCpuUpdateManagerConcurrency, WorkerPropertiesAreRefusedUnlessTheSixthValueIsAboveZero)
{
    CountingGeoAllocator allocator;
    ManagerPointer manager = MakeManager(true);
    // NaN belongs here because every ordered comparison with it is false: a check written as
    // "refuse if at or below 0" would let it through.
    for (float value : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        LogCapture log;
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.m_BounceScale = 0.25f;
        properties.m_Parameter5 = value;
        EXPECT_FALSE(manager->EnqueueWorkerProperties(properties)) << value;
        EXPECT_TRUE(log.Contains("sixth value must be above 0"));
    }
    manager->FlushCommands();
    // The refused calls carried a bounce scale of 0.25, so finding 1 here shows that no part of
    // them was applied.
    EXPECT_EQ(manager->GetSolveSettings().m_BounceScale, 1.0f);
    Enlighten::UpdateManagerWorkerProperties properties;
    // The sixth value keeps its default, which must therefore be an accepted one.
    properties.m_BounceScale = 0.25f;
    properties.m_IndirectOutputScale = 2.0f;
    EXPECT_TRUE(manager->EnqueueWorkerProperties(properties));
    manager->FlushCommands();
    EXPECT_EQ(manager->GetSolveSettings().m_BounceScale, 0.25f);
    EXPECT_EQ(manager->GetSolveSettings().m_IndirectScale, 2.0f);
}

TEST(MultithreadCpuUpdateManagerConcurrency, TheEnvironmentLightsOnlyTheSystemsThatNameIt)
{
    // A black enclosure whose clusters see the sky openly: a texel shows S = L of a uniform sky.
    constexpr float kSky = 0.75f;
    std::vector<float> cube(Enlighten::EnvironmentCubeFloatCount(Enlighten::kEnvironmentResolution), kSky);
    const Geo::GeoGuid sky = {5, 5};
    struct Case
    {
        const char* name;
        Geo::GeoGuid systemEnvironment;
        bool clear;
        float expected;
    };
    const Case cases[] = {
        {"named", sky, false, kSky}, {"another environment", {6, 6}, false, 0.0f}, {"cleared", sky, true, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingGeoAllocator allocator;
        // Albedo and emission are 0, which leaves the sky as the only source: the texel shows 0.75
        // if the system gets it and 0 otherwise.
        EnclosureSystem enclosure(1, 3, 0.0f, 0.0f);
        for (Enlighten::ClusterEnvironmentWeights& weights : enclosure.m_Scene.m_Environment)
            weights.m_Weights[0] = 0.2820948f;
        ManagerPointer manager = MakeManager(true);
        ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
        ASSERT_TRUE(manager->EnqueueSetEnvironment(sky, Enlighten::kEnvironmentResolution, cube.data()));
        manager->EnqueueSystemCall(enclosure.Id(), &Enlighten::CpuSystem::SetEnvironmentId, c.systemEnvironment);
        // Queued after the environment was set but before the step, so the solve finds the guid
        // named by the system without an environment behind it.
        if (c.clear)
            manager->EnqueueClearEnvironment(sky);
        manager->Update();
        manager->FlushCommands();
        EXPECT_NEAR(enclosure.Irradiance(0), c.expected, 0.01f);
    }
}

TEST(MultithreadCpuUpdateManagerConcurrency, AnEnvironmentTooLargeForACommandIsRefused)
{
    CountingGeoAllocator allocator;
    ManagerPointer manager = MakeManager(true);
    // The array really holds the floats for this resolution, so its size is the ground for the
    // refusal. The two calls further down cover an empty resolution and missing data.
    std::vector<float> cube(Enlighten::EnvironmentCubeFloatCount(64), 1.0f);
    LogCapture log;
    EXPECT_FALSE(manager->EnqueueSetEnvironment({1, 1}, 64, cube.data()));
    EXPECT_TRUE(log.Contains("larger than a command"));
    EXPECT_FALSE(manager->EnqueueSetEnvironment({1, 1}, 0, cube.data()));
    EXPECT_FALSE(manager->EnqueueSetEnvironment({1, 1}, 8, nullptr));
}

TEST(MultithreadCpuUpdateManagerConcurrency, ReleasingTheManagerFreesEverythingItStillHolds)
{
    CountingGeoAllocator allocator;
    TwoSystemsAndASun scene;
    // The scenes allocate from the same allocator and outlive the manager, so the baseline is
    // their block count and not 0.
    const uint64_t scenesOnly = allocator.GetLiveBlockCount();
    {
        ManagerPointer manager = MakeManager(true);
        ASSERT_TRUE(scene.AddTo(*manager));
        // A space released before its system leaves the system without one.
        Enlighten::SystemSolutionSpace* space = manager->FindSystem(scene.m_Second.Id())->GetSolutionSpace();
        ASSERT_TRUE(manager->EnqueueReleaseSolutionSpaces(&space, 1));
        manager->FlushCommands();
        EXPECT_EQ(manager->FindSystem(scene.m_Second.Id())->GetSolutionSpace(), nullptr);
    }
    EXPECT_EQ(allocator.GetLiveBlockCount(), scenesOnly);
    EXPECT_EQ(allocator.GetForeignFreeCount(), 0u);
}

TEST(MultithreadCpuUpdateManagerConcurrency, SolveStepsAllocateNothingOnceTheTablesStoppedGrowing)
{
    CountingGeoAllocator allocator;
    TwoSystemsAndASun scene;
    ManagerPointer manager = MakeManager(true);
    ASSERT_TRUE(scene.AddTo(*manager));
    // Taken after the first step in AddTo, so the tables that grow with the systems, probes and
    // lights already have their size. The full update below puts a command under the same rule as
    // the steps.
    const uint64_t allocations = allocator.GetAllocationCount();
    for (int frame = 0; frame < 5; ++frame)
        manager->Update();
    manager->EnqueueFullUpdate();
    manager->Update();
    manager->FlushCommands();
    EXPECT_EQ(allocator.GetAllocationCount(), allocations);
}

TEST(MultithreadCpuUpdateManagerConcurrency, AWorkerCallCopiesASystemsInputLightingAfterAFlush)
{
    CountingGeoAllocator allocator;
    EnclosureSystem enclosure(1, 3, 0.5f, 0.0f);
    ManagerPointer manager = MakeManager(true);
    ASSERT_NE(AddEnclosure(*manager, enclosure), nullptr);
    manager->EnqueueAddLight({10, 0}, Sun(1.5f));
    manager->Update();
    struct Case
    {
        const char* name;
        Geo::GeoGuid system;
        bool copied;
    };
    const Case cases[] = {{"known system", enclosure.Id(), true}, {"unknown system", {42, 42}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stays null if the worker call finds no such system, which is how the second case is told
        // apart.
        float* copy = nullptr;
        Enlighten::WorkerCallParameters parameters;
        parameters.m_System = c.system;
        parameters.m_Result = &copy;
        // Runs behind the step queued above, so it sees the finished direct light. The parameters
        // carry the address of a local variable, so the flush has to come before that variable
        // goes out of scope.
        manager->EnqueueWorkerCall(&Enlighten::MultithreadCpuUpdateManager::CopyInputLighting, parameters);
        manager->FlushCommands();
        ASSERT_EQ(copy != nullptr, c.copied);
        // The copy holds four floats per cluster, the colour first and a constant 1 in the fourth.
        // The null test in the condition skips the loop for the unknown system.
        for (uint32_t k = 0; copy != nullptr && k < 3; ++k)
        {
            EXPECT_NEAR(copy[k * 4 + 0], 1.5f, 1e-5f) << "cluster " << k;
            EXPECT_NEAR(copy[k * 4 + 2], 1.5f, 1e-5f);
            EXPECT_EQ(copy[k * 4 + 3], 1.0f);
        }
        // The copy belongs to the caller and came from the kit allocator, so it goes back through
        // GeoFree, which also takes the null of the second case.
        Geo::GeoFree(copy, __FILE__, __LINE__, "InputLighting copy");
    }
}

TEST(MultithreadCpuUpdateManager, EachProbeSetSeesItsOwnSystemsSolution)
{
    CountingGeoAllocator allocator;
    EnclosureSystem dim(1, 4, 0.5f, 0.1f);
    EnclosureSystem bright(2, 5, 0.5f, 0.4f);
    ClusterProbeSet dimProbes({7, 1}, dim.Id(), 4);
    ClusterProbeSet brightProbes({7, 2}, bright.Id(), 5);
    // Names a system that is never added. The set must still be accepted, and adding it first
    // gives the two others different positions from their systems, so a mix-up by index would
    // show.
    ClusterProbeSet missingProbes({7, 3}, {123, 456}, 2);
    ManagerPointer manager = MakeManager(false);
    ASSERT_NE(AddEnclosure(*manager, dim), nullptr);
    ASSERT_NE(AddEnclosure(*manager, bright), nullptr);
    ASSERT_NE(AddClusterProbeSet(*manager, missingProbes), nullptr);
    ASSERT_NE(AddClusterProbeSet(*manager, dimProbes), nullptr);
    ASSERT_NE(AddClusterProbeSet(*manager, brightProbes), nullptr);
    ASSERT_GT(SolveUntilConverged(*manager, dim.Id()), 0);
    ASSERT_GT(SolveUntilConverged(*manager, bright.Id()), 0);
    // B = e / (1 - rho) per enclosure; a probe of a system not loaded sees nothing.
    for (const SphericalHarmonicsL2& probe : dimProbes.m_Output)
        EXPECT_NEAR(probe.GetChannel(0)[0], 0.2f, 0.004f);
    // 0.4 / (1 - 0.5) = 0.8 here against 0.1 / (1 - 0.5) = 0.2 for the dim enclosure. The values
    // lie far outside each other's 2 percent tolerance, so a probe set reading the wrong solution
    // fails.
    for (const SphericalHarmonicsL2& probe : brightProbes.m_Output)
        EXPECT_NEAR(probe.GetChannel(2)[0], 0.8f, 0.016f);
    for (const SphericalHarmonicsL2& probe : missingProbes.m_Output)
        EXPECT_EQ(probe.GetChannel(0)[0], 0.0f);
}
