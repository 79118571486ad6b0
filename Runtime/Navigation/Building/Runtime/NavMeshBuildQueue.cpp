#include "Runtime/Navigation/Building/Runtime/NavMeshBuildQueue.h"

#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"
#include "Runtime/Navigation/Data/NavMeshData.h"

namespace NavBuild
{
namespace
{
constexpr uint64_t kNavMeshBuilderTempAllocatorSize = 64 * 1024;
constexpr uint32_t kNavMeshBuilderQueueFlags = 3;
constexpr int32_t kNavMeshBuilderThreadPriority = 1;

bool BuildWithCheckedSettings(const NavMeshData& data, NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& localBounds)
{
    NavMeshBuildSettings checked;
    ValidateNavMeshBuildSettings(checked, nullptr, settings, localBounds);
    const float centre[3] = {localBounds.m_Center.x, localBounds.m_Center.y, localBounds.m_Center.z};
    const float extent[3] = {localBounds.m_Extent.x, localBounds.m_Extent.y, localBounds.m_Extent.z};
    return BuildNavMeshData(data.GetTiles(), state, checked, centre, extent);
}
} // namespace

NavMeshBuildOperation::NavMeshBuildOperation(MemLabelIdentifier label, NavMeshData* target, const NavMeshBuildSettings& settings,
    const AABB& localBounds)
    : AsyncOperation(label), m_Target(target), m_Settings(settings), m_LocalBounds(localBounds)
{
}

NavMeshBuildOperation::~NavMeshBuildOperation()
{
    FreeBuildState(m_State);
}

float NavMeshBuildOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    // Before the job has run, the builder thread may still be laying out the results.
    return HasStarted() ? GetBuildProgress(m_State) : 0.0f;
}

void NavMeshBuildOperation::BuildJob(void* data)
{
    NavMeshBuildOperation& operation = *static_cast<NavMeshBuildOperation*>(data);
    // A cancelled operation leaves its state to the main thread, which frees it at completion.
    if (const NavMeshData* target = operation.m_Target.load(std::memory_order_acquire))
        BuildWithCheckedSettings(*target, *operation.m_State, operation.m_Settings, operation.m_LocalBounds);
    operation.m_Started.store(1, std::memory_order_release);
}

NavMeshBuildQueue::NavMeshBuildQueue(BuildApplyTarget* applyTarget) : m_ApplyTarget(applyTarget), m_Pending(kMemAI)
{
}

NavMeshBuildQueue::~NavMeshBuildQueue()
{
    if (m_JobQueue != nullptr)
    {
        m_JobQueue->Shutdown(JobQueue::kQuitWhenIdle);
        m_JobQueue->~JobQueue();
        FreeMemory(m_JobQueue, kMemAI);
        m_JobQueue = nullptr;
    }
    for (NavMeshBuildOperation* operation : m_Pending)
        operation->Release();
    m_Pending.clear();
}

void NavMeshBuildQueue::CancelOperation(NavMeshBuildOperation& operation)
{
    // The job reads the target once when it starts, and the build's jobs skip their work once the
    // flag is seen; the tile jobs already running are waited for at completion.
    operation.m_Target.store(nullptr, std::memory_order_release);
    operation.m_State->cancel.store(1, std::memory_order_release);
}

void NavMeshBuildQueue::Enqueue(NavMeshBuildOperation& operation)
{
    if (m_JobQueue == nullptr)
    {
        void* memory = AllocateMemory(sizeof(JobQueue), alignof(JobQueue), kMemAI);
        m_JobQueue = new (memory) JobQueue(1, kNavMeshBuilderTempAllocatorSize, -1, kNavMeshBuilderQueueFlags,
            "NavMesh Builder", "Worker Thread", kNavMeshBuilderStackSize);
        m_JobQueue->SetThreadPriority(kNavMeshBuilderThreadPriority);
    }
    const NavMeshData* target = operation.GetTarget();
    for (NavMeshBuildOperation* pending : m_Pending)
        if (target != nullptr && pending->GetTarget() == target)
            CancelOperation(*pending);
    operation.AddReference();
    m_Pending.push_back(&operation);
    operation.m_JobFence =
        m_JobQueue->ScheduleGroup(&NavMeshBuildOperation::BuildJob, &operation, m_JobQueue->GetDefaultDependency(), 0);
    // A job the queue could not take never runs: the operation completes as cancelled.
    if (operation.m_JobFence.IsEmpty())
    {
        CancelOperation(operation);
        operation.m_Started.store(1, std::memory_order_release);
    }
}

void NavMeshBuildQueue::CancelBuilds(const NavMeshData* data)
{
    if (data == nullptr)
        return;
    for (NavMeshBuildOperation* operation : m_Pending)
    {
        if (operation->GetTarget() != data)
            continue;
        CancelOperation(*operation);
        // A job already running reads the asset's stored tiles: the caller may free the asset
        // only once it is over. One still queued behind another build is run by the wait itself,
        // and with its target cleared it only notes that it ran.
        SyncFence(operation->m_JobFence);
        CancelBuild(operation->m_State);
    }
}

void NavMeshBuildQueue::Update()
{
    dynamic_array<NavMeshBuildOperation*> completed(kMemTempAlloc);
    size_t kept = 0;
    for (NavMeshBuildOperation* operation : m_Pending)
    {
        if (operation->HasStarted() && IsBuildDone(operation->m_State))
            completed.push_back(operation);
        else
            m_Pending[kept++] = operation;
    }
    m_Pending.resize_uninitialized(kept);
    for (NavMeshBuildOperation* operation : completed)
    {
        // Set as the job's last step: its group finishes a moment later.
        SyncFence(operation->m_JobFence);
        if (NavMeshData* target = operation->GetTarget())
            ApplyBuildResults(*target, *operation->m_State, operation->m_LocalBounds, m_ApplyTarget);
        FreeBuildState(operation->m_State);
        operation->m_State = nullptr;
        operation->m_Done.store(1, std::memory_order_release);
        operation->InvokeCompletionCallbacks();
        operation->Release();
    }
}

void NavMeshBuildQueue::Clear()
{
    for (NavMeshBuildOperation* operation : m_Pending)
    {
        // Another holder may keep the operation alive, but its job must not outlive the state.
        CancelOperation(*operation);
        SyncFence(operation->m_JobFence);
        operation->CancelCallbacks();
        operation->Release();
    }
    m_Pending.clear();
}

bool UpdateNavMeshDataSync(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources,
    size_t sourceCount, const AABB& localBounds, BuildApplyTarget* applyTarget, NavMeshBuildQueue* pendingBuilds)
{
    if (pendingBuilds != nullptr)
        pendingBuilds->CancelBuilds(&data);
    NavMeshBuildState* state = CreateBuildState();
    PrepareSources(*state, sources, sourceCount, data.GetPosition(), data.GetRotation(), localBounds);
    BuildWithCheckedSettings(data, *state, settings, localBounds);
    ApplyBuildResults(data, *state, localBounds, applyTarget);
    FreeBuildState(state);
    return true;
}

NavMeshBuildOperation* CreateBuildOperation(NavMeshBuildQueue& queue, NavMeshData& data, const NavMeshBuildSettings& settings,
    const NavMeshBuildSource* sources, size_t sourceCount, const AABB& localBounds)
{
    NavMeshBuildOperation* operation = CreateAsyncOperation<NavMeshBuildOperation>(kMemAI, &data, settings, localBounds);
    if (operation == nullptr)
        return nullptr;
    operation->m_State = CreateBuildState();
    PrepareSources(*operation->m_State, sources, sourceCount, data.GetPosition(), data.GetRotation(), localBounds);
    queue.Enqueue(*operation);
    return operation;
}
} // namespace NavBuild
