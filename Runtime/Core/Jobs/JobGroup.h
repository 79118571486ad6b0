#pragma once
// The records behind the job queue, for the queue itself, the scheduling helpers and tests.
//
// A group's list tag is its state: with fence version V (even), tag V-2 means created (the list
// holds the group's own jobs), V-1 started (the list holds jobs of dependent groups and waiter
// entries), anything else completed. Groups and jobs come from process-wide pools and are kept
// for as long as any queue exists, so a fence read after its group was reused still finds a
// group whose tag has moved on.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Threads/AtomicList.h"
#include "Runtime/Core/Threads/AtomicNode.h"

/// Bit of JobInfo::m_Index: call the function with the iteration index.
constexpr uint32_t kJobCallWithIndex = 1u << 30;
/// The iteration-index bits of JobInfo::m_Index.
constexpr uint32_t kJobIndexMask = kJobCallWithIndex - 1;
/// Bit of JobGroup::m_Remaining set while the group's node sits in a pending queue.
constexpr uint32_t kJobGroupPendingFlag = 1u << 31;

class JobQueue;
struct JobGroup;

/// One job; the AtomicNode link chains it in the pool, the ready stack and group lists. Pooled
/// jobs are allocated on their own cache line, so workers running neighbouring jobs of one group
/// do not share a line.
struct JobInfo : AtomicNode
{
    /// A JobFunction, or a JobForEachFunction when m_Index has kJobCallWithIndex.
    void* m_Function;
    void* m_UserData;
    /// Iteration index (low 30 bits) and kJobCallWithIndex.
    uint32_t m_Index;
    /// The owning group; null for a waiter entry.
    JobGroup* m_Group;
};

/// The cache line size the job records are laid out for.
constexpr size_t kJobCacheLineSize = 64;

/// A group of jobs with its state, dependency and completion function. The fields that every
/// job of the group reads share the first cache line with the list (written when the group
/// starts and completes); the remaining count, written as jobs finish, has a line of its own.
struct alignas(kJobCacheLineSize) JobGroup
{
    /// Own jobs while created; dependent jobs and waiters while started. The tag is the state.
    AtomicList m_Jobs;
    /// The last job of the group's own chain.
    JobInfo* m_LastJob;
    JobFunction m_Completion;
    void* m_CompletionUserData;
    /// The pool node whose first data word points at this group.
    AtomicNode* m_Node;
    /// The group use that must finish first, and its version.
    JobGroup* m_Dependency;
    uint32_t m_DependencyVersion;
    /// kJobScheduleReadyAtOnce or the pending mode.
    uint32_t m_Mode;
    /// The queue that made the group and counts its jobs as queued, whichever queue runs them.
    JobQueue* m_Queue;
    /// A for-each group of many iterations has one job per worker and one for the scheduling
    /// thread instead of one per iteration; each of those jobs claims runs of m_ForEachRun
    /// iterations from m_ForEachNext until all m_ForEachCount are taken, and the thread whose run
    /// brings m_ForEachDone to the count calls m_ForEachCombine (such a group has no completion).
    JobForEachFunction m_ForEachFunction;
    void* m_ForEachUserData;
    JobFunction m_ForEachCombine;
    uint32_t m_ForEachCount;
    uint32_t m_ForEachRun;
    /// Unfinished jobs, plus 1 for a completion function, plus kJobGroupPendingFlag.
    alignas(kJobCacheLineSize) std::atomic<uint32_t> m_Remaining;
    /// The next unclaimed iteration of a claiming for-each group, on a line of its own.
    alignas(kJobCacheLineSize) std::atomic<uint32_t> m_ForEachNext;
    std::atomic<uint32_t> m_ForEachDone;

    /// The group's own jobs in order, for filling after CreateJobGroup (before submission only).
    JobInfo* FirstJob() const;
    /// The current list tag, read without a locked instruction. Any thread.
    uint32_t LoadTag() const;
};

/// The group a pool node or pending-queue node carries.
inline JobGroup* GroupOfNode(AtomicNode* node)
{
    return static_cast<JobGroup*>(__atomic_load_n(&node->m_Data[0], __ATOMIC_RELAXED));
}

/// Number of groups and jobs currently resting in the shared pools (a snapshot, for tests).
struct JobPoolCounts
{
    int64_t m_Groups;
    int64_t m_Jobs;
};
/// Counts the shared pools. Only while no thread schedules or runs jobs.
JobPoolCounts CountJobPools();
