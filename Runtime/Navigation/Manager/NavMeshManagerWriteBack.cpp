// The navigation manager's write-back of the crowd into the agents' Transforms: agents grouped by
// the hierarchy that holds their Transforms, whole groups handed to jobs, the notifications sent
// once every job is done.
#include <algorithm>
#include <functional>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

namespace
{
struct WriteBackContext
{
    NavMeshManager* manager;
    float deltaTime;
    uint32_t starts[kWriteBackMaxJobs + 1];
};
} // namespace

void NavMeshManager::RunWriteBackJob(void* userData, uint32_t job)
{
    const WriteBackContext& context = *static_cast<const WriteBackContext*>(userData);
    NavMeshManager& manager = *context.manager;
    for (uint32_t i = context.starts[job]; i < context.starts[job + 1]; ++i)
    {
        AgentWriteBack& entry = manager.m_WriteBacks[i];
        entry.written = entry.agent->UpdateTransformFromSimulation(*entry.hierarchy, entry.index, context.deltaTime);
    }
}

uint32_t SplitWriteBackJobs(const TransformHierarchy* const* hierarchies, uint32_t count, uint32_t* starts)
{
    const uint32_t jobs = std::min(count / 10 + 1, kWriteBackMaxJobs);
    uint32_t made = 0;
    uint32_t start = 0;
    starts[0] = 0;
    for (uint32_t k = 0; k < jobs && start < count; ++k)
    {
        uint32_t end = start + (count - start) / (jobs - k);
        // A hierarchy is written by one job only: the end moves past the rest of it.
        while (end > start && end < count && hierarchies[end] == hierarchies[end - 1])
            ++end;
        if (end == start)
            continue;
        starts[++made] = end;
        start = end;
    }
    return made;
}

void NavMeshManager::WriteBackAgentTransforms(float deltaTime)
{
    m_WriteBacks.clear();
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        NavMeshAgent* agent = m_Agents[i];
        Transform* transform = GetTransformOfObject(agent);
        if (agent->GetCrowdHandle() == 0 || transform == nullptr)
            continue;
        EnsureTransformHierarchy(*transform);
        m_WriteBacks.push_back(AgentWriteBack{transform->GetHierarchy(), transform->GetHierarchyIndex(), int32_t(i),
            transform->GetInstanceID(), 0, agent});
    }
    // By hierarchy, then by slot (two agents on one GameObject by their place in the list): the
    // agents of one hierarchy lie together, and in the same order for every split into jobs.
    std::sort(m_WriteBacks.begin(), m_WriteBacks.end(), [](const AgentWriteBack& a, const AgentWriteBack& b) {
        if (a.hierarchy != b.hierarchy)
            return std::less<const TransformHierarchy*>()(a.hierarchy, b.hierarchy);
        return a.index != b.index ? a.index < b.index : a.order < b.order;
    });
    m_WriteBackHierarchies.resize_uninitialized(m_WriteBacks.size());
    for (size_t i = 0; i < m_WriteBacks.size(); ++i)
        m_WriteBackHierarchies[i] = m_WriteBacks[i].hierarchy;

    WriteBackContext context{this, deltaTime, {}};
    m_LastWriteBackJobCount =
        SplitWriteBackJobs(m_WriteBackHierarchies.data(), uint32_t(m_WriteBacks.size()), context.starts);
    JobFence fence;
    ScheduleJobForEach(fence, &NavMeshManager::RunWriteBackJob, &context, m_LastWriteBackJobCount);
    SyncFence(fence);

    // The messages may reach scripts that destroy Transforms further down the list: each is found
    // again by its ID. An agent under another written agent heard of its change with that one's
    // subtree and is only queued.
    for (const AgentWriteBack& entry : m_WriteBacks)
    {
        Transform* transform = entry.written != 0 ? FindLiveTransform(entry.transformID) : nullptr;
        if (transform == nullptr || transform->GetHierarchy() == nullptr)
            continue;
        if (transform->GetHierarchy()->pendingChangeFlags[transform->GetHierarchyIndex()] != 0)
            transform->SendTransformChanged(0);
        else
            transform->QueueForDispatch();
    }
    // The agents' own writes are not moves to follow next frame.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && NavMeshAgent::GetAgentPositionSystem() >= 0)
        dispatch->DiscardChanges(uint64_t(1) << NavMeshAgent::GetAgentPositionSystem());
}
