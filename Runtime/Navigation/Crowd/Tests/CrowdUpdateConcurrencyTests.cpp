// The crowd's batches on the job system: a busy scene run with 0, 1, 3 and 7 workers gives the
// same positions and velocities, bit for bit, in every frame (neighbours are read as they were
// when each batch began, whichever job writes them).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdWorld.h"

namespace
{
class CrowdUpdateConcurrency : public CrowdWorldTest
{
protected:
    // 50 agents crossing a 20 x 20 floor with a pillar of holes in its middle, towards targets
    // on the far side; every frame's positions and velocities, in slot order.
    std::vector<float> RunScene(int frames)
    {
        m_Crowd.reset();
        m_Crowd = std::make_unique<CrowdManager>();
        EXPECT_TRUE(m_Crowd->Initialize(4));
        SetCrowdAvoidanceQualityLevels(*m_Crowd);
        EXPECT_TRUE(m_Crowd->InitQueries(&Store(), nullptr, 4096));
        uint32_t seed = 12345u;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        std::vector<CrowdHandle> handles;
        for (int i = 0; i < 50; ++i)
        {
            CrowdAgentParams params = Walker();
            params.priority = uint8_t(40 + i % 3 * 5);
            params.obstacleAvoidanceType = uint8_t(i % 5);
            const bool west = (i & 1) == 0;
            const Vector3f start(west ? 1.0f + 4.0f * next() : 15.0f + 4.0f * next(), 0, 1.0f + 18.0f * next());
            const CrowdHandle handle = Add(start, params);
            const Vector3f target(west ? 16.0f + 3.0f * next() : 1.0f + 3.0f * next(), 0, 1.0f + 18.0f * next());
            m_Crowd->RequestMoveTarget(handle, target);
            handles.push_back(handle);
        }
        std::vector<float> trace;
        for (int frame = 0; frame < frames; ++frame)
        {
            m_Crowd->Update(0.02f);
            EXPECT_EQ(m_Crowd->LastJobCount(), CrowdUpdateJobCount(GetJobQueueWorkerCount(), 50));
            for (CrowdHandle handle : handles)
            {
                const CrowdAgent& agent = *m_Crowd->GetAgent(handle);
                for (const Vector3f& v : {agent.position, agent.velocity})
                    trace.insert(trace.end(), {v.x, v.y, v.z});
                trace.push_back(float(agent.moveState));
            }
        }
        return trace;
    }
};
} // namespace

TEST_F(CrowdUpdateConcurrency, EveryWorkerCountGivesTheSameFrames)
{
    std::vector<int> holes;
    for (int z = 8; z < 12; ++z)
        for (int x = 9; x < 11; ++x)
            holes.push_back(x + z * 20);
    Floor(20, holes);
    const std::vector<float> alone = RunScene(100);
    for (int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Crowd Test Jobs", "Crowd Worker", workers);
        const std::vector<float> shared = RunScene(100);
        DestroyJobQueue();
        ASSERT_EQ(shared.size(), alone.size());
        EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(float)), 0);
    }
}

TEST_F(CrowdUpdateConcurrency, TwentyFiveAgentsOnThreeWorkersRunInJobsOf8_8And9)
{
    CrowdManager& crowd = Floor(20);
    for (int i = 0; i < 25; ++i)
        Add(Vector3f(1.5f + float(i % 5) * 3.0f, 0, 1.5f + float(i / 5) * 3.0f));
    CreateJobQueue("Crowd Test Jobs", "Crowd Worker", 3);
    crowd.Update(0.02f);
    DestroyJobQueue();
    ASSERT_EQ(crowd.LastJobCount(), 3);
    EXPECT_EQ(crowd.LastJobRunCount(0), 8);
    EXPECT_EQ(crowd.LastJobRunCount(1), 8);
    EXPECT_EQ(crowd.LastJobRunCount(2), 9);
}
