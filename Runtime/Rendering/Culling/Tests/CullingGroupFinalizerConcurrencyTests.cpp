// Culling groups handed over by other threads (as the finaliser hands over groups whose script
// objects were dropped without Dispose) while the main thread keeps culling: each is disposed on
// the main thread before a cull, none is culled after it was freed, and the queue ends empty.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestPlanes.h"

namespace
{
constexpr int kCullingGroupFinalizerThreads = 4;
constexpr int kCullingGroupFinalizerGroupsPerThread = 64;
constexpr int32_t kCullingGroupFinalizerCamera = 4242;

void CullingGroupFinalizerCountEvents(void* userData, const CullingGroupEvent*, int32_t count)
{
    static_cast<std::atomic<int64_t>*>(userData)->fetch_add(count, std::memory_order_relaxed);
}
} // namespace

TEST(CullingGroupFinalizerConcurrency, GroupsHandedOverWhileCullingAreDisposedOnTheMainThread)
{
    LogCapture capture;
    std::vector<Sphere> spheres;
    for (int i = 0; i < 16; ++i)
        spheres.push_back(Sphere(Vector3f(float(i * 3 - 24), 0.0f, 0.0f), 1.0f));
    std::atomic<int64_t> events{0};
    std::vector<std::vector<CullingGroup*>> handedOver(kCullingGroupFinalizerThreads);
    for (std::vector<CullingGroup*>& groups : handedOver)
        for (int i = 0; i < kCullingGroupFinalizerGroupsPerThread; ++i)
        {
            CullingGroup* group = CullingGroup::Init(nullptr);
            group->SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), nullptr);
            group->SetEventReceiver(&CullingGroupFinalizerCountEvents, &events);
            group->SetTargetCamera(kCullingGroupFinalizerCamera);
            group->SetEnabled(true);
            groups.push_back(group);
        }
    ASSERT_EQ(GetCullingGroups().GetGroups().size(), size_t(kCullingGroupFinalizerThreads * kCullingGroupFinalizerGroupsPerThread));

    // One cull before any hand-over, so that the groups are seen culled while they live however the
    // threads are scheduled.
    CullResults results;
    GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), kCullingGroupFinalizerCamera, results.m_Output, results);
    ASSERT_GT(events.load(), 0) << "the groups were culled while they lived";

    std::atomic<int> started{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> finalizers;
    for (int t = 0; t < kCullingGroupFinalizerThreads; ++t)
        finalizers.emplace_back([&, t] {
            started.fetch_add(1);
            for (CullingGroup* group : handedOver[size_t(t)])
            {
                ReportLogEntry("Culling group was not disposed.", 0, "", 0, kLogModeError);
                CullingGroup::QueueDisposal(group);
                std::this_thread::yield();
            }
        });
    std::thread joiner([&] {
        for (std::thread& finalizer : finalizers)
            finalizer.join();
        done.store(true);
    });

    int culls = 0;
    while (!done.load() || CullingGroup::GetQueuedDisposalCount() != 0 || !GetCullingGroups().GetGroups().empty())
    {
        // Every cull first disposes what was handed over, then culls only what is left.
        GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), kCullingGroupFinalizerCamera, results.m_Output, results);
        ++culls;
        ASSERT_LT(culls, 10000000) << "the handed-over groups were never disposed";
    }
    joiner.join();
    EXPECT_EQ(started.load(), kCullingGroupFinalizerThreads);
    EXPECT_TRUE(GetCullingGroups().GetGroups().empty());
    EXPECT_EQ(CullingGroup::GetQueuedDisposalCount(), 0u);
    EXPECT_EQ(capture.CountContaining("Culling group was not disposed."),
        size_t(kCullingGroupFinalizerThreads * kCullingGroupFinalizerGroupsPerThread)) << "each group's error once";
}
