// The culling-group jobs on 0, 1, 3 and 7 workers: every sphere of every group gets the state
// the main-thread loop gives it, whatever the split of the groups' spheres into jobs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestPlanes.h"

namespace
{
TEST(CullingGroupJobsConcurrency, JobStatesEqualTheMainThreadLoopSphereForSphere)
{
    EnsureAllClassesRegistered();
    // A fixed seed gives the same spheres on each run, so a failing group and sphere index can be
    // reproduced.
    std::mt19937 random(132);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    std::uniform_real_distribution<float> radius(0.0f, 4.0f);
    // Sizes around the job minimum, one group without spheres and one whose count is cut to
    // fewer than its array holds.
    const uint32_t sizes[] = {1000, 3, 0, 700, 255, 2049, 513};
    std::vector<std::vector<Sphere>> spheres;
    std::vector<CullingGroup*> groups;
    const float distances[2] = {5.0f, 20.0f};
    for (size_t g = 0; g < std::size(sizes); ++g)
    {
        // Growth of the outer vector moves the inner ones but keeps their buffers, so the sphere
        // pointers handed to earlier groups stay valid.
        spheres.emplace_back(sizes[g]);
        for (Sphere& sphere : spheres.back())
            sphere = Sphere(Vector3f(coordinate(random), coordinate(random), coordinate(random)), radius(random));
        CullingGroup* group = CullingGroup::Init(nullptr);
        group->SetEnabled(true);
        group->SetTargetCamera(int32_t(g));
        if (sizes[g] > 0)
            group->SetBoundingSpheres(spheres.back().data(), sizes[g], nullptr);
        // The last group has 513 spheres but only 400 count, which leaves 113 states that the jobs
        // must not touch.
        if (g == 6)
            group->SetBoundingSphereCount(400);
        // Groups with an even index get distance bands and the others none, so both kinds run in
        // the same schedule.
        if (g % 2 == 0)
            group->SetBoundingDistances(distances, 2);
        group->SetDistanceReferencePoint(Vector3f(coordinate(random), 0.0f, 0.0f));
        groups.push_back(group);
    }
    const CullingParameters parameters = CullingGroupSlabParameters();

    std::vector<std::vector<uint8_t>> expected;
    for (CullingGroup* group : groups)
    {
        // The reference states come from the direct loop with the same parameters, before any job
        // queue exists.
        group->UpdateStates(parameters);
        expected.emplace_back(group->GetStates().begin(), group->GetStates().end());
    }
    // With 0 workers no queue is created at all, and the scheduled culling must still be finished
    // once SyncFence returns.
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("CullingGroup Test Jobs", "CullingGroup Worker", workers);
        // Overwrites the states of the previous pass; otherwise a sphere that the jobs skipped
        // would still hold its correct old value and go unnoticed.
        for (CullingGroup* group : groups)
            for (uint8_t& state : const_cast<dynamic_array<uint8_t>&>(group->GetStates()))
                state = 0x55;
        {
            CullResults results;
            JobFence fence;
            GetCullingGroups().ScheduleCullingJob(parameters, results.m_Output, fence);
            // The wait comes before the results leave scope, since the jobs were given their
            // output, and before the states are read.
            SyncFence(fence);
        }
        for (size_t g = 0; g < groups.size(); ++g)
        {
            const dynamic_array<uint8_t>& states = groups[g]->GetStates();
            const size_t used = g == 6 ? 400 : states.size();
            for (size_t i = 0; i < used; ++i)
                ASSERT_EQ(states[i], expected[g][i]) << "group " << g << " sphere " << i;
            for (size_t i = used; i < states.size(); ++i)
                ASSERT_EQ(states[i], 0x55) << "beyond the count nothing is written: group " << g << " sphere " << i;
        }
        if (workers > 0)
            DestroyJobQueue();
    }
    for (CullingGroup* group : groups)
        CullingGroup::Dispose(group);
}

TEST(CullingGroupJobsConcurrency, ASphereOfRadiusOneSevenFromTheReferenceIsInBandOne)
{
    EnsureAllClassesRegistered();
    CullingGroup* group = CullingGroup::Init(nullptr);
    group->SetEnabled(true);
    Sphere sphere(Vector3f(7.0f, 0.0f, 0.0f), 1.0f);
    group->SetBoundingSpheres(&sphere, 1, nullptr);
    const float distances[2] = {5.0f, 10.0f};
    group->SetBoundingDistances(distances, 2);
    group->SetDistanceReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
    {
        CullResults results;
        JobFence fence;
        GetCullingGroups().ScheduleCullingJob(CullingGroupSlabParameters(), results.m_Output, fence);
        SyncFence(fence);
    }
    // The squared distance less the squared radius is 7 * 7 - 1 * 1 = 48, which lies between 5 * 5
    // = 25 and 10 * 10 = 100, hence band 1. The mask removes the other bits of the state, so
    // visibility does not affect the check.
    EXPECT_EQ(group->GetStates()[0] & CullingGroup::kDistanceBandMask, 1) << "25 < 48 < 100";
    CullingGroup::Dispose(group);
}
} // namespace
