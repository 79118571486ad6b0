/*
 * Runs asynchronous builds through a queue whose single builder worker does the jobs, while
 * updates on the test's thread complete the operations and apply their tiles. To catch an
 * operation before its job starts, a test warms the queue up, parks the worker on a latch, starts
 * the build, hands the operation to the latch and only then cancels. The queue and the caller each
 * hold a reference to a pending operation, so the tests release their own. Every case is checked
 * against the asset's tile bytes or tile count, the callback tallies or the operation's state.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildQueue.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/Tests/ShapeScene.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
using namespace NavBuild;

// The ground-plane values come first and the height last: by default y -0.1 with height 0.2 spans
// -0.2 to 0, so the walkable top lies at 0.
NavMeshBuildSource QueueBox(float x, float z, float sx, float sz, float y = -0.1f, float sy = 0.2f)
{
    return BoxBuildSourceAt(x, y, z, sx, sy, sz);
}

using QueueBlobs = std::vector<std::vector<uint8_t>>;

// Counts instead of flags, so a callback that runs twice shows up. One tally can serve several
// operations, as in the test of Clear.
struct BuildCallbackCounts
{
    int completions = 0;
    int cleanups = 0;
};

void CountBuildCompletion(Object*, void* counts)
{
    ++static_cast<BuildCallbackCounts*>(counts)->completions;
}

void CountBuildCleanup(void* counts)
{
    ++static_cast<BuildCallbackCounts*>(counts)->cleanups;
}

// Holds the builder's single worker until the operation it watches has been cancelled.
struct BuilderLatch
{
    // Written by the test while the worker polls it, hence atomic. Null means no operation has
    // been named yet, and the worker keeps waiting.
    std::atomic<NavMeshBuildOperation*> watched{nullptr};
    // Set by the worker on entry, which tells the test that the only worker is now occupied.
    std::atomic<bool> holding{false};
};

void HoldBuilderUntilCancelled(void* data)
{
    BuilderLatch& latch = *static_cast<BuilderLatch*>(data);
    latch.holding.store(true);
    for (;;)
    {
        NavMeshBuildOperation* operation = latch.watched.load();
        // Cancelling clears an operation's target, and that is the signal to leave. If no
        // operation is stored, or the stored one is never cancelled, the loop doesn't end. The
        // operation and the latch must both outlive this job, so tests wait for its fence before
        // releasing either.
        if (operation != nullptr && operation->GetTarget() == nullptr)
            return;
        Thread::Sleep(0);
    }
}

// Each case runs with no global job queue (the tile jobs run on the builder thread) and with
// three workers taking them.
// Whether a job of the builder's queue finishes without this thread's help.
bool BuilderJobFinishes(const JobFence& fence)
{
    return PollUntil([&] { return IsFenceDone(fence); });
}

// Spans 0 to 16 along x and z, three tiles of 5.33 m each way. The small floor spans 0.5 to 5.5,
// so a test can tell from the tiles which of the two builds was applied.
const std::vector<NavMeshBuildSource> kQueueFloor = {QueueBox(8, 8, 16, 16)};
const std::vector<NavMeshBuildSource> kQueueSmallFloor = {QueueBox(3, 3, 5, 5)};

// The parameter is the worker count of the global job queue; 0 means that no such queue is
// created.
class NavMeshBuildQueueConcurrency : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Created before the build queue and destroyed after it, because builder jobs may hand
        // tile jobs to these workers until the build queue has gone.
        if (GetParam() > 0)
            CreateJobQueue("Navigation Test Jobs", "Navigation Worker", GetParam());
        // Held in an optional so that a test can destroy the queue halfway and put a new one in
        // its place.
        m_Queue.emplace();
        m_Settings.manualTileSize = 1;
        m_Settings.tileSize = 32; // 5.33 m tiles
    }
    void TearDown() override
    {
        // The queue is cleared and destroyed before the assets, so no pending operation is left
        // that targets an asset being destroyed.
        m_Queue->Clear();
        m_Queue.reset();
        for (NavMeshData* asset : m_Assets)
            DestroyObjectInstance(asset);
        if (GetParam() > 0)
            DestroyJobQueue();
    }

    NavMeshData* NewAsset()
    {
        // The fixture owns the assets. Growing the vector moves only the pointers, so references
        // that tests hold to earlier assets stay valid.
        m_Assets.push_back(static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord())));
        return m_Assets.back();
    }

    static QueueBlobs TilesOf(const NavMeshData& asset)
    {
        QueueBlobs blobs;
        for (const NavMeshTileData& tile : asset.GetTiles())
            blobs.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
        return blobs;
    }

    NavMeshBuildOperation* StartBuild(NavMeshData& asset, const std::vector<NavMeshBuildSource>& sources)
    {
        // The operation comes back with a reference for the caller, who must release it besides
        // the one the queue keeps.
        return CreateBuildOperation(*m_Queue, asset, m_Settings, sources.data(), sources.size(), m_Bounds);
    }

    // Runs the frame update until the operation is done.
    bool Complete(const NavMeshBuildOperation& operation)
    {
        // Update has to run inside the poll: a finished job alone doesn't make an operation done.
        // It may complete other pending operations along the way.
        return PollUntil([&] {
            m_Queue->Update();
            return operation.IsDone();
        });
    }

    // One build of `asset` run to completion: the builder thread exists after it.
    void WarmUp(NavMeshData& asset)
    {
        // HoldBuilder uses the builder queue without a null check, and that queue is null until
        // the first asynchronous build, so tests that hold the worker call this first.
        NavMeshBuildOperation* warmUp = StartBuild(asset, kQueueSmallFloor);
        ASSERT_TRUE(Complete(*warmUp));
        warmUp->Release();
    }

    // Holds the builder's one worker on `latch` until the operation it watches is cancelled.
    JobFence HoldBuilder(BuilderLatch& latch)
    {
        JobQueue* builder = m_Queue->GetBuilderQueue();
        // The latch is passed by address, so the caller has to see the returned fence done before
        // its latch leaves scope.
        return builder->ScheduleGroup(&HoldBuilderUntilCancelled, &latch, builder->GetDefaultDependency(), 0);
    }

    NavMeshBuildSettings m_Settings;
    const AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(100, 50, 100)};
    std::optional<NavMeshBuildQueue> m_Queue;
    std::vector<NavMeshData*> m_Assets;
};

TEST_P(NavMeshBuildQueueConcurrency, TheBuilderThreadStartsWithTheFirstAsynchronousBuildAndMatchesTheSynchronousOne)
{
    NavMeshData& synchronous = *NewAsset();
    ASSERT_TRUE(UpdateNavMeshDataSync(synchronous, m_Settings, kQueueFloor.data(), kQueueFloor.size(), m_Bounds, nullptr));
    EXPECT_EQ(synchronous.GetTiles().size(), 9u);
    // A synchronous build alone doesn't start the builder; its queue appears with the asynchronous
    // build below.
    EXPECT_EQ(m_Queue->GetBuilderQueue(), nullptr);

    NavMeshData& asynchronous = *NewAsset();
    NavMeshBuildOperation* operation = StartBuild(asynchronous, kQueueFloor);
    ASSERT_NE(operation, nullptr);
    JobQueue* builder = m_Queue->GetBuilderQueue();
    ASSERT_NE(builder, nullptr);
    EXPECT_STREQ(builder->GetGroupName(), "NavMesh Builder");
    ASSERT_EQ(builder->GetWorkerCount(), 1);
    EXPECT_STREQ(builder->GetWorker(0)->GetName(), "Worker Thread");
    EXPECT_EQ(builder->GetWorker(0)->GetPriority(), kBelowNormalPriority);
    ASSERT_TRUE(Complete(*operation));
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(TilesOf(asynchronous), TilesOf(synchronous));
    EXPECT_EQ(operation->GetReferenceCount(), 1); // the queue dropped its own
    operation->Release();

    // The stack the worker really runs on: the system's default would be megabytes.
    size_t stackSize = 0;
    JobFence fence = builder->ScheduleGroup(
        [](void* out) {
            pthread_attr_t attributes;
            // On failure the size stays 0, so the lower bound below fails instead of passing
            // unmeasured.
            if (pthread_getattr_np(pthread_self(), &attributes) != 0)
                return;
            pthread_attr_getstacksize(&attributes, static_cast<size_t*>(out));
            pthread_attr_destroy(&attributes);
        },
        &stackSize, builder->GetDefaultDependency(), 0);
    // The worker writes the size through a plain pointer, so it may be read only once the fence is
    // done.
    ASSERT_TRUE(BuilderJobFinishes(fence));
    EXPECT_GE(stackSize, kNavMeshBuilderStackSize);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtimes give threads larger stacks of their own.
    EXPECT_LT(stackSize, 2 * kNavMeshBuilderStackSize);
#endif
}

TEST_P(NavMeshBuildQueueConcurrency, ASecondBuildOfOneAssetCancelsTheFirstAndOnlyItsResultsAreApplied)
{
    NavMeshData& expected = *NewAsset();
    UpdateNavMeshDataSync(expected, m_Settings, kQueueSmallFloor.data(), kQueueSmallFloor.size(), m_Bounds, nullptr);
    NavMeshData& other = *NewAsset();

    NavMeshData& asset = *NewAsset();
    BuildCallbackCounts firstCounts, secondCounts;
    NavMeshBuildOperation* first = StartBuild(asset, kQueueFloor);
    first->SetCompletionCallback(&CountBuildCompletion, &asset, &firstCounts, &CountBuildCleanup);
    NavMeshBuildOperation* unrelated = StartBuild(other, kQueueFloor);
    NavMeshBuildOperation* second = StartBuild(asset, kQueueSmallFloor);
    second->SetCompletionCallback(&CountBuildCompletion, &asset, &secondCounts, &CountBuildCleanup);
    // No update has run since the first build started, so it is still pending however far its job
    // got, and starting the second build on the same asset cancels it. The operation on the other
    // asset keeps its target.
    EXPECT_EQ(first->GetTarget(), nullptr);
    EXPECT_EQ(unrelated->GetTarget(), &other);
    EXPECT_EQ(second->GetTarget(), &asset);

    ASSERT_TRUE(Complete(*second));
    ASSERT_TRUE(Complete(*first));
    ASSERT_TRUE(Complete(*unrelated));
    EXPECT_EQ(first->GetProgress(), 1.0f);
    EXPECT_EQ(TilesOf(asset), TilesOf(expected));
    EXPECT_EQ(other.GetTiles().size(), 9u);
    // A cancelled operation still gets its completion callback and clean-up, once each; only its
    // tiles are withheld.
    EXPECT_EQ(firstCounts.completions, 1);
    EXPECT_EQ(firstCounts.cleanups, 1);
    EXPECT_EQ(secondCounts.completions, 1);
    EXPECT_TRUE(m_Queue->GetPendingOperations().empty());
    for (NavMeshBuildOperation* operation : {first, unrelated, second})
        operation->Release();
}

// A cancel waits for the operation's job (so the asset may go right after); the job of a cancelled
// operation builds nothing and completion applies nothing.
TEST_P(NavMeshBuildQueueConcurrency, CancellingWaitsForTheJobAndCompletesWithoutApplying)
{
    NavMeshData& asset = *NewAsset();
    WarmUp(asset);
    const QueueBlobs before = TilesOf(asset);
    // With tiles already stored, the later comparisons can show that the cancelled build neither
    // replaced nor removed them.
    ASSERT_FALSE(before.empty());

    BuilderLatch latch;
    // Queued before the build, so the builder's one worker is taken and the operation's job has to
    // wait behind it.
    JobFence held = HoldBuilder(latch);
    NavMeshBuildOperation* operation = StartBuild(asset, kQueueFloor);
    BuildCallbackCounts counts;
    operation->SetCompletionCallback(&CountBuildCompletion, &asset, &counts, &CountBuildCleanup);
    // Once the worker is known to be in the latch, the checks for "not started" can't race with
    // it.
    ASSERT_TRUE(PollUntil([&] { return latch.holding.load(); }));
    EXPECT_FALSE(operation->HasStarted());
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    m_Queue->Update(); // not started: stays pending
    EXPECT_FALSE(operation->IsDone());
    ASSERT_EQ(m_Queue->GetPendingOperations().size(), 1u);

    // This must come before the cancel, which waits for the operation's job, itself stuck behind
    // the latch. The cancel clears the target, the latch lets go, the job runs and the cancel
    // returns; with nothing stored here, both sides would wait forever.
    latch.watched.store(operation);
    m_Queue->CancelBuilds(&asset);
    EXPECT_TRUE(operation->HasStarted());
    // The cancel leaves completion to the next update, which also runs the callback.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(TilesOf(asset), before);
    ASSERT_TRUE(BuilderJobFinishes(held));

    m_Queue->Update();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(counts.completions, 1);
    EXPECT_EQ(TilesOf(asset), before);
    EXPECT_TRUE(m_Queue->GetPendingOperations().empty());
    operation->Release();
}

// A synchronous build cancels the asset's pending asynchronous builds (waiting for one whose job
// runs) before it replaces the tiles, so the older request never applies over it.
TEST_P(NavMeshBuildQueueConcurrency, ASynchronousBuildCancelsThePendingAsynchronousBuildsOfItsAsset)
{
    NavMeshData& expected = *NewAsset();
    UpdateNavMeshDataSync(expected, m_Settings, kQueueSmallFloor.data(), kQueueSmallFloor.size(), m_Bounds, nullptr);
    NavMeshData& asset = *NewAsset();
    NavMeshData& other = *NewAsset();
    WarmUp(asset);

    BuilderLatch latch;
    JobFence held = HoldBuilder(latch);
    NavMeshBuildOperation* pending = StartBuild(asset, kQueueFloor);
    NavMeshBuildOperation* unrelated = StartBuild(other, kQueueFloor);
    ASSERT_TRUE(PollUntil([&] { return latch.holding.load(); }));
    // Stored first for the same reason as in the cancel test: the synchronous build waits for this
    // operation's job.
    latch.watched.store(pending);

    // Passing the queue is what lets this build find and cancel the pending ones; other calls pass
    // null or leave it out.
    ASSERT_TRUE(UpdateNavMeshDataSync(asset, m_Settings, kQueueSmallFloor.data(), kQueueSmallFloor.size(), m_Bounds, nullptr,
        &*m_Queue));
    EXPECT_EQ(pending->GetTarget(), nullptr);
    EXPECT_TRUE(pending->HasStarted());
    EXPECT_EQ(unrelated->GetTarget(), &other);
    ASSERT_TRUE(BuilderJobFinishes(held));
    ASSERT_TRUE(Complete(*pending));
    ASSERT_TRUE(Complete(*unrelated));
    // Checked after the older operation has completed, the moment at which it could have
    // overwritten the newer tiles.
    EXPECT_EQ(TilesOf(asset), TilesOf(expected));
    EXPECT_EQ(other.GetTiles().size(), 9u);
    pending->Release();
    unrelated->Release();
}

TEST_P(NavMeshBuildQueueConcurrency, ClearRunsCleanUpCallbacksButNoCompletionCallbacks)
{
    NavMeshData& asset = *NewAsset();
    NavMeshData& other = *NewAsset();
    WarmUp(asset);

    BuilderLatch latch;
    JobFence held = HoldBuilder(latch);
    BuildCallbackCounts counts;
    NavMeshBuildOperation* first = StartBuild(asset, kQueueFloor);
    NavMeshBuildOperation* second = StartBuild(other, kQueueFloor);
    first->SetCompletionCallback(&CountBuildCompletion, &asset, &counts, &CountBuildCleanup);
    second->SetCompletionCallback(&CountBuildCompletion, &other, &counts, &CountBuildCleanup);
    // Clear waits for both jobs, which sit behind the latch, so the latch must know what to watch
    // by then.
    latch.watched.store(first);

    m_Queue->Clear();
    ASSERT_TRUE(BuilderJobFinishes(held));
    EXPECT_TRUE(m_Queue->GetPendingOperations().empty());
    // Both operations share the tally, so 2 means one clean-up each.
    EXPECT_EQ(counts.cleanups, 2);
    EXPECT_EQ(counts.completions, 0);
    EXPECT_TRUE(first->HasStarted());
    EXPECT_TRUE(second->HasStarted());
    EXPECT_FALSE(first->HasCompletionCallback());
    EXPECT_TRUE(other.GetTiles().empty());
    EXPECT_EQ(first->GetReferenceCount(), 1);
    first->Release();
    second->Release();
}
TEST_P(NavMeshBuildQueueConcurrency, DestroyingTheQueueLetsItsJobsFinishAndDropsItsReferences)
{
    NavMeshData& asset = *NewAsset();
    NavMeshBuildOperation* operation = StartBuild(asset, kQueueFloor);
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    // Destruction waits for the job, yet the operation survives it through the test's own
    // reference.
    m_Queue.reset();
    EXPECT_TRUE(operation->HasStarted());
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    EXPECT_TRUE(asset.GetTiles().empty()); // never completed, so never applied
    operation->Release();
    // TearDown calls Clear through the optional, so it must hold a queue again.
    m_Queue.emplace();
}

// With 0 the tile jobs stay on the builder thread; with 3 they can spread over the global workers.
INSTANTIATE_TEST_SUITE_P(Workers, NavMeshBuildQueueConcurrency, testing::Values(0, 3));
} // namespace
