#pragma once
// Run-time builds of a navigation data asset, synchronous or as asynchronous operations whose
// build runs on the "NavMesh Builder" thread and whose results are applied on the main thread.
//
//     NavMeshBuildQueue queue(applyTarget);                       // owned by the navigation manager
//     NavMeshBuildOperation* operation = CreateBuildOperation(queue, asset, settings, sources, count, bounds);
//     ... each frame: queue.Update();   operation->IsDone(), operation->GetProgress() ...
//     operation->Release();                                       // the caller's reference
//
// Threads: everything here on the main thread, except the operation's job (the builder thread)
// and IsDone, which any thread may poll.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

class JobQueue;
class NavMeshData;

namespace NavBuild
{
class BuildApplyTarget;
class NavMeshBuildQueue;
struct NavMeshBuildState;
struct NavMeshBuildSource;

/// The builder thread's stack: the build steps keep their work in the build allocator and the
/// temporary allocator, not on the stack.
constexpr size_t kNavMeshBuilderStackSize = 64 * 1024;

/// One asynchronous build of an asset.
class alignas(16) NavMeshBuildOperation final : public AsyncOperation
{
public:
    NavMeshBuildOperation(MemLabelIdentifier label, NavMeshData* target, const NavMeshBuildSettings& settings,
        const AABB& localBounds);
    /// Frees the build state (waiting for its tile jobs) before the base goes.
    ~NavMeshBuildOperation() override;

    /// Whether the results have been applied (or dropped) on the main thread.
    bool IsDone() const override { return m_Done.load(std::memory_order_acquire) != 0; }
    /// 1 when done, else the share of tiles built so far.
    float GetProgress() const override;

    /// The asset the results go to; null once cancelled.
    NavMeshData* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    /// Whether the builder thread has run the operation's job.
    bool HasStarted() const { return m_Started.load(std::memory_order_acquire) != 0; }

private:
    friend class NavMeshBuildQueue;
    friend NavMeshBuildOperation* CreateBuildOperation(NavMeshBuildQueue&, NavMeshData&, const NavMeshBuildSettings&,
        const NavMeshBuildSource*, size_t, const AABB&);
    static void BuildJob(void* operation);

    // Read by the job once when it starts; cleared by the main thread on cancel.
    std::atomic<NavMeshData*> m_Target;
    NavMeshBuildSettings m_Settings;
    NavMeshBuildState* m_State = nullptr;
    AABB m_LocalBounds;
    // The builder thread's job for this operation, scheduled and synced by the main thread only.
    JobFence m_JobFence;
    // Written by the builder thread (started) or the main thread (done); the release store of
    // "started" publishes the tile fence the job wrote into the state.
    std::atomic<uint8_t> m_Started{0};
    std::atomic<uint8_t> m_Done{0};
};

/// The pending asynchronous builds and the builder thread they run on. Main thread.
class NavMeshBuildQueue
{
public:
    /// Results of completed operations also go to `applyTarget` (may be null; borrowed).
    explicit NavMeshBuildQueue(BuildApplyTarget* applyTarget = nullptr);
    /// Lets the builder thread finish its queued jobs, stops it, then drops every pending operation.
    virtual ~NavMeshBuildQueue();
    NavMeshBuildQueue(const NavMeshBuildQueue&) = delete;
    NavMeshBuildQueue& operator=(const NavMeshBuildQueue&) = delete;

    /// Cancels the pending operations of the same asset, keeps a reference to `operation` and
    /// schedules its job on the builder thread (started with the first call).
    void Enqueue(NavMeshBuildOperation& operation);
    /// Cancels every pending operation of `data` and waits until none of their jobs reads it, so
    /// the asset may be freed when this returns. The operations still complete through Update.
    void CancelBuilds(const NavMeshData* data);
    /// Completes, in order, the operations whose job ran and whose tile jobs are done: applies the
    /// results of those not cancelled, frees their state and invokes their completion callbacks.
    void Update();
    /// Shutdown: drops every pending operation, running clean-up callbacks but no completion callback.
    void Clear();

    /// The builder's job queue, null before the first asynchronous build.
    JobQueue* GetBuilderQueue() const { return m_JobQueue; }
    /// The operations not yet completed, in order.
    const dynamic_array<NavMeshBuildOperation*>& GetPendingOperations() const { return m_Pending; }

private:
    void CancelOperation(NavMeshBuildOperation& operation);

    BuildApplyTarget* m_ApplyTarget;
    JobQueue* m_JobQueue = nullptr;
    dynamic_array<NavMeshBuildOperation*> m_Pending;
};

/// Rebuilds `data` from `sources` (prepared as PrepareSources does, on the main thread) within
/// `localBounds` on the calling thread and applies the results. The asynchronous builds of `data`
/// pending on `pendingBuilds` (may be null) are cancelled first, as a second asynchronous build
/// cancels them: none reads the asset while this build replaces its tiles, and none applies older
/// results afterwards. True.
bool UpdateNavMeshDataSync(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources,
    size_t sourceCount, const AABB& localBounds, BuildApplyTarget* applyTarget, NavMeshBuildQueue* pendingBuilds = nullptr);
/// An operation (one reference, the caller's) rebuilding `data` from `sources` within
/// `localBounds`, already enqueued on `queue`; null when memory is refused. The binding wraps it
/// into its managed object.
NavMeshBuildOperation* CreateBuildOperation(NavMeshBuildQueue& queue, NavMeshData& data, const NavMeshBuildSettings& settings,
    const NavMeshBuildSource* sources, size_t sourceCount, const AABB& localBounds);
} // namespace NavBuild
