#include "Runtime/Core/Jobs/BackgroundWorker.h"

#include <chrono>
#include <new>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

// A request travels as the first two data words of a queue node: {function, user data}. The
// request queue moves data words from node to node and hands back a different node than the one
// enqueued (see AtomicQueue.h), so keeping the request in the words themselves means no node
// ever has to find "its" request again; nodes simply circulate between the pool and the queue.
// A job travels the same way, {function, user data, worker} in a node of the same pool, so that
// the worker can count it from scheduling until its function has returned.

namespace
{
BackgroundWorker* g_BackgroundWorker = nullptr;

constexpr uint64_t kBackgroundTempAllocatorSize = 32768;
constexpr uint32_t kBackgroundQueueFlags = 2;
const char* const kBackgroundWorkerName = "BackgroundWorker";
} // namespace

int32_t BackgroundWorker::WorkerCountFor(int32_t usableProcessors)
{
    if (usableProcessors < 1)
        return 1;
    return usableProcessors < kMaxWorkerCount ? usableProcessors : kMaxWorkerCount;
}

BackgroundWorker::BackgroundWorker() : m_RequestLabel(kMemThread)
{
    void* memory = AllocateMemory(sizeof(JobQueue), alignof(JobQueue), kMemJobScheduler, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (memory != nullptr)
    {
        m_Queue = new (memory) JobQueue(WorkerCountFor(GetUsableProcessorCount()), kBackgroundTempAllocatorSize, -1,
            kBackgroundQueueFlags, kBackgroundWorkerName, kBackgroundWorkerName);
        m_Queue->SetThreadPriority(kLowPriority);
    }
    m_Requests = CreateAtomicQueue(m_RequestLabel);
    m_RequestPool = CreateAtomicStack();
}

BackgroundWorker::~BackgroundWorker()
{
    if (m_Queue != nullptr)
    {
        m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
        m_Queue->~JobQueue();
        FreeMemory(m_Queue, kMemJobScheduler);
        m_Queue = nullptr;
    }
    // Requests nobody ran any more are dropped, not called: their main-thread step is over.
    if (m_Requests != nullptr && m_RequestPool != nullptr)
    {
        for (AtomicNode* node = m_Requests->Dequeue(); node != nullptr; node = m_Requests->Dequeue())
            m_RequestPool->Push(node);
    }
    if (m_RequestPool != nullptr)
    {
        for (AtomicNode* node = m_RequestPool->Pop(); node != nullptr; node = m_RequestPool->Pop())
            FreeMemory(node, m_RequestLabel);
        DestroyAtomicStack(m_RequestPool);
        m_RequestPool = nullptr;
    }
    if (m_Requests != nullptr)
    {
        DestroyAtomicQueue(m_Requests, m_RequestLabel);
        m_Requests = nullptr;
    }
}

AtomicNode* BackgroundWorker::TakeNode()
{
    if (m_RequestPool == nullptr)
        return nullptr;
    AtomicNode* node = m_RequestPool->Pop();
    if (node == nullptr)
    {
        void* memory = AllocateMemory(sizeof(AtomicNode), 16, m_RequestLabel, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        node = new (memory) AtomicNode();
    }
    return node;
}

void BackgroundWorker::RunCountedJob(void* data)
{
    AtomicNode* node = static_cast<AtomicNode*>(data);
    const JobFunction function = reinterpret_cast<JobFunction>(__atomic_load_n(&node->m_Data[0], __ATOMIC_RELAXED));
    void* userData = __atomic_load_n(&node->m_Data[1], __ATOMIC_RELAXED);
    BackgroundWorker* worker = static_cast<BackgroundWorker*>(__atomic_load_n(&node->m_Data[2], __ATOMIC_RELAXED));
    worker->m_RequestPool->Push(node);
    function(userData);
    // After the function: a job it scheduled was counted before this one stops counting, so the
    // count never touches 0 while work is still on its way.
    worker->FinishCountedJob();
}

void BackgroundWorker::FinishCountedJob()
{
    m_UnfinishedJobs.fetch_sub(1, std::memory_order_release);
    // Wakes WaitForAllJobs, which sleeps until the count changes.
    m_UnfinishedJobs.notify_all();
}

JobFence BackgroundWorker::ScheduleJobDepends(JobFunction function, void* userData, const JobFence& dependsOn)
{
    if (m_Queue == nullptr)
        return JobFence();
    AtomicNode* node = TakeNode();
    // Without memory for the node the job still runs, only WaitForAllJobs does not see it.
    if (node == nullptr)
        return m_Queue->ScheduleGroup(function, userData, dependsOn, kJobScheduleDefault);
    __atomic_store_n(&node->m_Data[0], reinterpret_cast<void*>(function), __ATOMIC_RELAXED);
    __atomic_store_n(&node->m_Data[1], userData, __ATOMIC_RELAXED);
    __atomic_store_n(&node->m_Data[2], static_cast<void*>(this), __ATOMIC_RELAXED);
    m_UnfinishedJobs.fetch_add(1, std::memory_order_relaxed);
    const JobFence fence = m_Queue->ScheduleGroup(&BackgroundWorker::RunCountedJob, node, dependsOn, kJobScheduleDefault);
    if (fence.IsEmpty())
    {
        // Refused: the job will never run.
        m_RequestPool->Push(node);
        FinishCountedJob();
    }
    return fence;
}

void BackgroundWorker::WaitForAllJobs()
{
    if (m_Queue == nullptr)
        return;
    for (int32_t unfinished = m_UnfinishedJobs.load(std::memory_order_acquire); unfinished != 0;
         unfinished = m_UnfinishedJobs.load(std::memory_order_acquire))
    {
        // The workers' blocking work stays off the waiting thread, unless the workers are gone:
        // then nobody else would run it. What is left then may wait for work running outside this
        // worker, which wakes nobody, so that rare case looks again after a short sleep.
        if (m_Queue->GetQuitMode() != JobQueue::kQuitNone)
        {
            if (!m_Queue->ExecuteOneJob())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Every finished job changes the count and wakes this wait, and so does Stop.
        m_UnfinishedJobs.wait(unfinished, std::memory_order_acquire);
    }
}

void BackgroundWorker::QueueRequest(JobFunction function, void* userData)
{
    if (m_Requests == nullptr || m_RequestPool == nullptr)
        return;
    AtomicNode* node = TakeNode();
    if (node == nullptr)
        return;
    // Atomic stores: a consumer with a stale view may read these words while its swap fails.
    __atomic_store_n(&node->m_Data[0], reinterpret_cast<void*>(function), __ATOMIC_RELAXED);
    __atomic_store_n(&node->m_Data[1], userData, __ATOMIC_RELAXED);
    m_Requests->Enqueue(node);
}

void BackgroundWorker::ProcessRequests()
{
    if (m_Requests == nullptr)
        return;
    for (AtomicNode* node = m_Requests->Dequeue(); node != nullptr; node = m_Requests->Dequeue())
    {
        const JobFunction function = reinterpret_cast<JobFunction>(node->m_Data[0]);
        void* userData = node->m_Data[1];
        // The node goes back first: the request may queue further requests, which reuse it.
        m_RequestPool->Push(node);
        function(userData);
    }
}

void BackgroundWorker::Stop()
{
    if (m_Queue != nullptr)
        m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
    // A thread in WaitForAllJobs takes over what the stopped workers left.
    m_UnfinishedJobs.notify_all();
}

void CreateBackgroundWorker()
{
    if (g_BackgroundWorker != nullptr)
    {
        ReportError("CreateBackgroundWorker: the background worker exists already");
        return;
    }
    void* memory = AllocateMemory(sizeof(BackgroundWorker), alignof(BackgroundWorker), kMemJobScheduler,
        kAllocateOptionNone, __FILE__, __LINE__);
    if (memory != nullptr)
        g_BackgroundWorker = new (memory) BackgroundWorker();
}

void DestroyBackgroundWorker()
{
    BackgroundWorker* worker = g_BackgroundWorker;
    if (worker == nullptr)
        return;
    g_BackgroundWorker = nullptr;
    worker->~BackgroundWorker();
    FreeMemory(worker, kMemJobScheduler);
}

BackgroundWorker* GetBackgroundWorker()
{
    return g_BackgroundWorker;
}
