/*
 * Solves a small scene of five stacked systems and a probe set through RunSolverStages, and checks
 * that the result doesn't depend on how the work is spread over threads. StagedScene owns all the
 * data and wires it into one SolveFrame by pointer; StageThreadGroup runs each stage on fresh
 * threads and records its name. SolveStagedScene drives three frames and returns the output bytes,
 * which are compared between the calling thread and several worker counts. The other tests break
 * one part, a stage or a system's records, and check what still gets solved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/GI/Kit/SolverStages.h"
#include "Runtime/GI/Kit/SystemSolutionSpace.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/KitSolverScene.h"
#include "Runtime/GI/Kit/ThreadGroup.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
// A thread group that starts one thread per worker for each stage and joins them all; it can be
// told to fail a stage.
class StageThreadGroup final : public Enlighten::IThreadGroup
{
public:
    explicit StageThreadGroup(int32_t workers) : m_Workers(workers) {}
    void Release() override {}
    void Start() override {}
    void Stop() override {}
    int32_t GetNumThreads() const override { return m_Workers; }
    bool RunTasks(Enlighten::ThreadGroupTask* tasks, const char* stageName) override
    {
        // The name is stored before the failure check, so a failing stage is counted too: with
        // m_FailingStage at 2, m_Stages ends with two names.
        m_Stages.push_back(stageName);
        if (int32_t(m_Stages.size()) == m_FailingStage)
            return false;
        std::vector<std::thread> threads;
        // Each thread captures its own copy of its task; `tasks` must hold at least m_Workers
        // entries.
        for (int32_t w = 0; w < m_Workers; ++w)
            threads.emplace_back([task = tasks[w]] { Enlighten::RunThreadGroupTask(task); });
        // Returning only after every join means a stage's writes are finished before the next
        // stage reads them.
        for (std::thread& thread : threads)
            thread.join();
        return true;
    }

    std::vector<std::string> m_Stages;
    /// The stage (counting from 1) whose RunTasks fails; 0: none.
    int32_t m_FailingStage = 0;

private:
    int32_t m_Workers;
};

// Five systems of floor clusters in a row at different heights, each gathering from its
// neighbours, lit by a slanted sun, with irradiance and directionality outputs; one probe set
// of two probes over them.
struct StagedScene
{
    static constexpr uint32_t kSystems = 5;

    StagedScene()
    {
        for (uint32_t s = 0; s < kSystems; ++s)
        {
            const uint32_t clusters = 3 + s;
            // Held by unique_ptr so that a scene keeps its address while m_Scenes grows; the
            // spaces, tasks and occluder list point into it.
            m_Scenes.push_back(std::make_unique<KitSolverScene>(clusters));
            KitSolverScene& scene = *m_Scenes.back();
            std::vector<std::vector<float>> matrix(clusters, std::vector<float>(clusters, 0.0f));
            for (uint32_t k = 0; k < clusters; ++k)
            {
                // Each cluster gathers from the next two, wrapping round: with 3 clusters, cluster
                // 2 takes 0.3 from cluster 0 and 0.1 from cluster 1. At least 3 clusters are
                // needed, or a cluster would gather from itself.
                matrix[k][(k + 1) % clusters] = 0.3f;
                matrix[k][(k + 2) % clusters] = 0.1f;
                scene.SetMaterial(k, 0.3f + 0.1f * float(k % 4), k == 0 ? 1.0f : 0.0f);
                // The height equals the system index, so system 4 is the top floor.
                scene.m_Clusters[k].m_Centre[1] = float(s);
                scene.m_Environment[k].m_Weights[0] = 0.2820948f;
            }
            scene.SetFormFactors(matrix);
            m_Irradiance.emplace_back(clusters, 0u);
            m_Directionality.emplace_back(clusters, 0u);
            Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount] = {};
            // One row of 4-byte texels, one per cluster: 12 bytes for 3 clusters. The pointer
            // survives later growth of m_Irradiance, because growing moves the inner vectors and
            // their buffers stay put.
            outputs[0] = {m_Irradiance.back().data(), clusters * 4, clusters, 1};
            outputs[1] = {m_Directionality.back().data(), clusters * 4, clusters, 1};
            m_Spaces.push_back(Enlighten::AllocateSystemSolutionSpace(&scene.m_Core, outputs, 5, 5));
            m_Occluders.push_back(&scene.m_Workspace);
        }
        for (uint32_t s = 0; s < kSystems; ++s)
        {
            Enlighten::SystemSolveTask task;
            task.m_Workspace = &m_Scenes[s]->m_Workspace;
            task.m_Core = &m_Scenes[s]->m_Core;
            task.m_Albedo = m_Scenes[s]->m_Albedo;
            task.m_Emission = m_Scenes[s]->m_Emission;
            task.m_Space = m_Spaces[s];
            m_Tasks.push_back(task);
            // A failed allocation leaves a null solution here instead of a crash; SolveStagedScene
            // then reports the null space.
            m_Solutions.push_back(m_Spaces[s] != nullptr ? m_Spaces[s]->m_Solution : nullptr);
        }
        m_Sun.m_Type = Enlighten::kInputLightDirectional;
        m_Sun.m_Direction[0] = -0.5f;
        m_Sun.m_Direction[1] = -0.8f;
        m_Sun.m_Direction[2] = 0.2f;
        m_Sun.m_Colour[0] = 1.0f;
        m_Sun.m_Colour[1] = 0.8f;
        m_Sun.m_Colour[2] = 0.6f;
        m_Sky.SetZero();
        for (int c = 0; c < 3; ++c)
            m_Sky.GetChannel(c)[0] = 0.5f + 0.2f * float(c);

        // Start and count into the entries: probe 0 uses entries 0 and 1, probe 1 uses entry 2.
        m_ProbeRanges = {{0, 2}, {2, 1}};
        m_ProbeEntries.resize(3);
        // Pairs of system and cluster, each cluster within its system's 3 + s: cluster 2 of system
        // 3 is one of 6.
        const uint32_t entries[3][2] = {{0, 1}, {3, 2}, {4, 0}};
        for (int e = 0; e < 3; ++e)
        {
            m_ProbeEntries[e].m_System = entries[e][0];
            m_ProbeEntries[e].m_Cluster = entries[e][1];
            // Every weight is nonzero and differs between entries: entry 0 starts at 0.05, entry 2
            // ends at 0.05 * 11 = 0.55.
            for (int i = 0; i < 9; ++i)
                m_ProbeEntries[e].m_Weights[i] = 0.05f * float(i + 1 + e);
        }
        m_ProbeEnvironment.resize(2, Enlighten::ClusterEnvironmentWeights{});
        // Only probe 1 takes light from the sky; the weights of probe 0 stay zero.
        m_ProbeEnvironment[1].m_Weights[0] = 0.3f;
        m_ProbeCore.m_ProbeCount = 2;
        m_ProbeCore.m_SystemCount = kSystems;
        m_ProbeCore.m_EntryCount = 3;
        m_ProbeCore.m_ProbeEntries = m_ProbeRanges.data();
        m_ProbeCore.m_Entries = m_ProbeEntries.data();
        m_ProbeCore.m_Environment = m_ProbeEnvironment.data();
        m_ProbeTask.m_Core = &m_ProbeCore;
        m_ProbeTask.m_Solutions = m_Solutions.data();
        m_ProbeTask.m_SolutionCount = kSystems;
        m_ProbeTask.m_Output = m_Probes;
        m_ProbeTask.m_OutputCount = 2;

        // The frame points into this object's own members, so the vectors must not be resized
        // after this and the scene must stay where it was built. Tests can still edit a task in
        // place, and the frame sees the change.
        m_Frame.m_Systems = m_Tasks.data();
        m_Frame.m_SystemCount = kSystems;
        m_Frame.m_ProbeSets = &m_ProbeTask;
        m_Frame.m_ProbeSetCount = 1;
        m_Frame.m_Lights = &m_Sun;
        m_Frame.m_LightCount = 1;
        m_Frame.m_Occluders = m_Occluders.data();
        m_Frame.m_OccluderCount = kSystems;
        m_Frame.m_Environment = &m_Sky;
    }
    ~StagedScene()
    {
        // Runs before any member is destroyed, so the cores and output buffers the spaces were
        // made with still exist.
        for (Enlighten::SystemSolutionSpace* space : m_Spaces)
            Enlighten::ReleaseSystemSolutionSpace(space);
    }

    /// Every output's bytes, in one array.
    std::vector<uint8_t> Outputs() const
    {
        // System by system, irradiance then directionality, then the probes: 25 clusters give 200
        // bytes of texels ahead of the probe data.
        std::vector<uint8_t> bytes;
        for (uint32_t s = 0; s < kSystems; ++s)
        {
            const auto append = [&](const std::vector<uint32_t>& texels) {
                const uint8_t* begin = reinterpret_cast<const uint8_t*>(texels.data());
                bytes.insert(bytes.end(), begin, begin + texels.size() * 4);
            };
            append(m_Irradiance[s]);
            append(m_Directionality[s]);
        }
        const uint8_t* probes = reinterpret_cast<const uint8_t*>(m_Probes);
        bytes.insert(bytes.end(), probes, probes + sizeof(m_Probes));
        return bytes;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    CountingGeoAllocator m_Allocator;
    std::vector<std::unique_ptr<KitSolverScene>> m_Scenes;
    std::vector<std::vector<uint32_t>> m_Irradiance, m_Directionality;
    std::vector<Enlighten::SystemSolutionSpace*> m_Spaces;
    std::vector<const Enlighten::InputWorkspace*> m_Occluders;
    std::vector<Enlighten::SystemSolveTask> m_Tasks;
    std::vector<const Enlighten::RadiositySolution*> m_Solutions;
    Enlighten::InputLight m_Sun;
    SphericalHarmonicsL2 m_Sky;
    std::vector<Enlighten::FormFactorRange> m_ProbeRanges;
    std::vector<Enlighten::ProbeClusterEntry> m_ProbeEntries;
    std::vector<Enlighten::ClusterEnvironmentWeights> m_ProbeEnvironment;
    Enlighten::RadProbeSetCore m_ProbeCore;
    Enlighten::ProbeSetSolveTask m_ProbeTask;
    SphericalHarmonicsL2 m_Probes[2] = {};
    Enlighten::SolveFrame m_Frame;
};

// Three frames of the scene on `group` (null: the calling thread); every output's bytes.
std::vector<uint8_t> SolveStagedScene(Enlighten::IThreadGroup* group)
{
    StagedScene scene;
    for (Enlighten::SystemSolutionSpace* space : scene.m_Spaces)
        EXPECT_NE(space, nullptr);
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_TRUE(Enlighten::RunSolverStages(group, scene.m_Frame));
        for (const Enlighten::SystemSolveTask& task : scene.m_Tasks)
            EXPECT_TRUE(task.m_Solved);
        EXPECT_TRUE(scene.m_ProbeTask.m_Solved);
        // Only the first frame runs with the flag as the task was built; frames two and three run
        // with it off, so the direct light checked below has to last from the first.
        for (Enlighten::SystemSolveTask& task : scene.m_Tasks)
            task.m_UpdateDirectLight = false;
    }
    // The sun lights the top floor, whose clusters glow without emission of their own; the floor
    // below it lies in its shadow.
    EXPECT_GT(scene.m_Spaces[4]->m_Solution->m_Direct[1][0], 0.0f);
    // Cluster 1 is checked because cluster 0 is the one given emission, which would make this true
    // without any light.
    EXPECT_GT(scene.m_Spaces[4]->m_Solution->m_Radiosity[1][0], 0.0f);
    EXPECT_EQ(scene.m_Spaces[2]->m_Solution->m_Direct[1][0], 0.0f);
    return scene.Outputs();
}
} // namespace

TEST(SolverStagesConcurrency, OneThreeAndSevenWorkersGiveByteIdenticalOutputsInTheThreeStages)
{
    const std::vector<uint8_t> onTheCaller = SolveStagedScene(nullptr);
    // Five systems are shared by fewer workers than systems and, with 7, by more, so some workers
    // may find nothing to do.
    for (int32_t workers : {1, 3, 7})
    {
        StageThreadGroup group(workers);
        EXPECT_EQ(SolveStagedScene(&group), onTheCaller) << workers << " workers";
        const std::vector<std::string> frame = {
            "Enlighten Input Lighting", "Enlighten Solvers", "Enlighten Dynamic Object Interpolation"};
        // Three frames of three stages; index 4, for example, is the second frame's "Enlighten
        // Solvers".
        ASSERT_EQ(group.m_Stages.size(), 9u);
        for (size_t i = 0; i < group.m_Stages.size(); ++i)
            EXPECT_EQ(group.m_Stages[i], frame[i % 3]) << i;
    }
}

TEST(SolverStagesConcurrency, AStageTheGroupCannotRunEndsTheFrame)
{
    StagedScene scene;
    StageThreadGroup group(3);
    // Stages count from 1, so this fails "Enlighten Solvers" after the input lighting has run.
    group.m_FailingStage = 2;
    EXPECT_FALSE(Enlighten::RunSolverStages(&group, scene.m_Frame));
    EXPECT_EQ(group.m_Stages.size(), 2u) << "the probe stage is not run";
    EXPECT_FALSE(scene.m_ProbeTask.m_Solved);
}

TEST(SolverStages, SystemsWithoutTheirRecordsAreNotSolvedAndTheOthersAre)
{
    StagedScene scene;
    scene.m_Tasks[1].m_Albedo = nullptr;
    // Clears only the task's pointer: m_Spaces still owns the space and releases it, and
    // m_Solutions[3] still points at its solution.
    scene.m_Tasks[3].m_Space = nullptr;
    // Taken after the scene is built, so the comparison covers the solve alone, which must add no
    // allocation to this count.
    const uint64_t allocations = scene.m_Allocator.GetAllocationCount();
    EXPECT_TRUE(Enlighten::RunSolverStages(nullptr, scene.m_Frame));
    EXPECT_EQ(scene.m_Allocator.GetAllocationCount(), allocations);
    const bool expected[StagedScene::kSystems] = {true, false, true, false, true};
    for (uint32_t s = 0; s < StagedScene::kSystems; ++s)
        EXPECT_EQ(scene.m_Tasks[s].m_Solved, expected[s]) << s;
    // Probe 0 has an entry in system 3, which was skipped, yet the set still counts as solved.
    EXPECT_TRUE(scene.m_ProbeTask.m_Solved);
}
