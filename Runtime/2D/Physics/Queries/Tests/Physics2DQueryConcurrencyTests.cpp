// Four job threads casting camera rays into the 2D world through the physics query object while
// the main thread waits, as lens flares and the camera's picking do: with automatic
// synchronisation off the queries only read the world, so every job gets the answers the main
// thread got alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Serves as both the worker count of the queue and the number of rows scheduled. A row is also the
// index into the per-job vectors, so those must have this size too.
constexpr int32_t kConcurrentRayJobs = 4;
constexpr int32_t kRayRounds = 50;

struct CameraRay2D
{
    float origin[3];
    float direction[3];
};

struct RayAnswer2D
{
    // Both members get a value before the query runs, because the comparisons read the hit even
    // after a miss.
    bool found = false;
    PhysicsRayHit hit = {};
};

struct RayJobData2D
{
    // Borrowed and shared by all jobs, which only read it; the vector must outlive them.
    const std::vector<CameraRay2D>* rays = nullptr;
    // One list per job. A job appends to its own list alone, so no lock is needed.
    std::vector<std::vector<RayAnswer2D>> answers;
    /// Per job: answers of later rounds that differ from its first round's.
    std::vector<int32_t> changed;
};

RayAnswer2D CastCameraRay2D(const CameraRay2D& ray)
{
    RayAnswer2D answer;
    answer.found = GetPhysicsQueryInterface().GetRayIntersection2D(ray.origin, ray.direction, ~0u, &answer.hit, 100.0f);
    return answer;
}

void CastEveryRay2D(void* userData, uint32_t row)
{
    auto& data = *static_cast<RayJobData2D*>(userData);
    std::vector<RayAnswer2D>& answers = data.answers[row];
    for (int32_t round = 0; round < kRayRounds; ++round)
        for (size_t i = 0; i < data.rays->size(); ++i)
        {
            const RayAnswer2D answer = CastCameraRay2D((*data.rays)[i]);
            // The first round stores the answers and the other 49 are compared with them by found
            // flag and collider. Distances are compared later, by the main thread, for the first
            // round only.
            if (round == 0)
                answers.push_back(answer);
            else if (answer.found != answers[i].found || answer.hit.colliderInstanceID != answers[i].hit.colliderInstanceID)
                ++data.changed[row];
        }
}

TEST(Physics2DQueryConcurrency, FourJobsCastCameraRaysWhileTheMainThreadWaits)
{
    // Created before the scope and destroyed after the scope's closing brace, so the queue
    // outlives the world that the jobs query.
    CreateJobQueue("Physics2D Query Concurrency", "Worker Thread", kConcurrentRayJobs);
    {
        Physics2DTestScope scope([](MessageHandlerTable& table) { RegisterCollider2DTestHandlers(table); });
        ASSERT_TRUE(GetPhysicsQueryInterface().HasPhysics2D());
        for (int32_t i = 0; i < 60; ++i)
        {
            GameObject* node = scope.MakeNode("Box");
            // Ten columns by six rows at depths 0 to 6: i = 23 lands at (4.5, 3, 2).
            node->GetTransform()->SetPosition(Vector3f(float(i % 10) * 1.5f, float(i / 10) * 1.5f, float(i % 7)));
            if (i % 3 == 0)
                scope.Add<CircleCollider2D>(*node)->SetRadius(0.6f);
            else
                scope.Add<BoxCollider2D>(*node);
        }
        // The caller's part of the seam: synchronise once, then switch it off while jobs cast.
        GetPhysicsQueryInterface().AutoSyncTransforms2D();
        GetPhysicsQueryInterface().SetAutoSyncTransforms2D(false);

        std::vector<CameraRay2D> rays;
        // Origins form an 8 by 5 grid below every collider's depth, with slightly tilted
        // directions: i = 10 starts at (3, 1, -10) and heads along (0, -0.03, 1).
        for (int32_t i = 0; i < 40; ++i)
            rays.push_back({{float(i % 8) * 2.0f - 1.0f, float(i / 8) * 2.0f - 1.0f, -10.0f},
                {0.05f * float(i % 5), -0.03f * float(i % 3), 1.0f}});
        std::vector<RayAnswer2D> alone;
        int32_t found = 0;
        for (const CameraRay2D& ray : rays)
        {
            alone.push_back(CastCameraRay2D(ray));
            found += alone.back().found ? 1 : 0;
        }
        EXPECT_GT(found, 10) << "most rays meet a collider";

        RayJobData2D data;
        data.rays = &rays;
        // Sized before scheduling, so the jobs find their rows in place and the outer vectors
        // never reallocate under them.
        data.answers.resize(kConcurrentRayJobs);
        data.changed.assign(kConcurrentRayJobs, 0);
        JobFence fence;
        // The jobs get a bare pointer to a local, so the fence must be synced before data is read
        // or leaves scope.
        ScheduleJobForEach(fence, &CastEveryRay2D, &data, kConcurrentRayJobs);
        SyncFence(fence);
        for (int32_t row = 0; row < kConcurrentRayJobs; ++row)
        {
            SCOPED_TRACE(row);
            // Asserted, because the loop below indexes the row by ray.
            ASSERT_EQ(data.answers[size_t(row)].size(), rays.size());
            EXPECT_EQ(data.changed[size_t(row)], 0);
            for (size_t i = 0; i < rays.size(); ++i)
            {
                const RayAnswer2D& answer = data.answers[size_t(row)][i];
                EXPECT_EQ(answer.found, alone[i].found) << "ray " << i;
                EXPECT_EQ(answer.hit.colliderInstanceID, alone[i].hit.colliderInstanceID) << "ray " << i;
                // Exact equality is meant: the same ray through an unchanged world repeats the
                // same arithmetic.
                EXPECT_EQ(answer.hit.distance, alone[i].hit.distance) << "ray " << i;
            }
        }
    }
    DestroyJobQueue();
}
} // namespace
