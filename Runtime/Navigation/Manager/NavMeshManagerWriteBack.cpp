// The navigation manager's write-back of the crowd into the agents' Transforms: agents grouped by
// the hierarchy that holds their Transforms, whole groups handed to jobs, the notifications sent
// once every job is done.
#include <algorithm>

#include "Runtime/Core/Jobs/JobQueue.h"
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
// Jobs per thread (the calling thread counts as one): enough to even out hierarchies of
// different sizes without paying a job for every lone agent.
constexpr uint32_t kWriteBackJobsPerThread = 4;

struct WriteBackContext
{
    NavMeshManager* manager;
    float deltaTime;
    uint32_t groupCount;
    uint32_t jobCount;
};

uint32_t WriteBackJobCount(uint32_t groupCount)
{
    const int32_t workers = IsJobQueueCreated() ? GetJobQueueWorkerCount() : 0;
    if (workers <= 0)
        return std::min(groupCount, 1u);
    return std::min(groupCount, kWriteBackJobsPerThread * uint32_t(workers + 1));
}
} // namespace

void NavMeshManager::RunWriteBackJob(void* userData, uint32_t job)
{
    const WriteBackContext& context = *static_cast<const WriteBackContext*>(userData);
    NavMeshManager& manager = *context.manager;
    // Whole groups per job: the first and last group of job k follow from k alone.
    const uint32_t firstGroup = uint32_t(uint64_t(context.groupCount) * job / context.jobCount);
    const uint32_t endGroup = uint32_t(uint64_t(context.groupCount) * (job + 1) / context.jobCount);
    const uint32_t end = manager.m_WriteBackGroups[endGroup];
    for (uint32_t i = manager.m_WriteBackGroups[firstGroup]; i < end; ++i)
    {
        AgentWriteBack& entry = manager.m_WriteBacks[i];
        entry.written = entry.agent->UpdateTransformFromSimulation(*entry.hierarchy, entry.index, context.deltaTime);
    }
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
    // By hierarchy, and within one in the list's order: the order a parent and its child are
    // written in is then the same for every split into jobs.
    std::sort(m_WriteBacks.begin(), m_WriteBacks.end(), [](const AgentWriteBack& a, const AgentWriteBack& b) {
        return a.hierarchy != b.hierarchy ? std::less<const TransformHierarchy*>()(a.hierarchy, b.hierarchy)
                                          : a.order < b.order;
    });
    m_WriteBackGroups.clear();
    for (size_t i = 0; i < m_WriteBacks.size(); ++i)
        if (i == 0 || m_WriteBacks[i].hierarchy != m_WriteBacks[i - 1].hierarchy)
            m_WriteBackGroups.push_back(uint32_t(i));
    const uint32_t groupCount = uint32_t(m_WriteBackGroups.size());
    m_WriteBackGroups.push_back(uint32_t(m_WriteBacks.size()));

    WriteBackContext context{this, deltaTime, groupCount, WriteBackJobCount(groupCount)};
    JobFence fence;
    ScheduleJobForEach(fence, &NavMeshManager::RunWriteBackJob, &context, context.jobCount);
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
