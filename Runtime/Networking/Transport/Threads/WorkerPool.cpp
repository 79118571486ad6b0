/*
 * Carries requests and received datagrams to a fixed set of worker threads, which handle them in
 * steps. A poster takes a node from the worker's free list, points it at the record and enqueues
 * it; a semaphore post then lets the thread run Step, which empties both queues and puts the nodes
 * back. PostEvent posts the semaphore itself, while PostPacket leaves that to a later Wake or
 * WakeAll. The owner is also called from the workers' destructors, so it must outlive the pool.
 */
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

namespace
{
// Gives null when memory runs out, and both callers rely on that: Prefill stops early and TakeNode
// passes the null on.
AtomicNode* AllocateNode()
{
    return static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}
}

Worker::Worker(int32_t index, WorkerOwner& owner, const GlobalConfig& global)
    : m_Index(index), m_Owner(owner), m_Wheel(global, owner.Now())
{
    Prefill(m_Events, global.m_ReactorMaximumSentMessages);
    Prefill(m_Packets, global.m_ReactorMaximumReceivedMessages);
}

// Entries that no step handled are given back here: events to the owner, packets by dropping the
// reference QueuePacket took. The nodes go to the free list first because Destroy frees nodes from
// there. No thread may still be in Step.
Worker::~Worker()
{
    if (m_Events.queue != nullptr)
    {
        while (AtomicNode* node = m_Events.queue->Dequeue())
        {
            m_Owner.ReleaseEvent(static_cast<WorkerEvent*>(node->m_Data[0]));
            m_Events.freeNodes->Push(node);
        }
    }
    if (m_Packets.queue != nullptr)
    {
        while (AtomicNode* node = m_Packets.queue->Dequeue())
        {
            static_cast<PacketBuffer*>(node->m_Data[0])->Release();
            m_Packets.freeNodes->Push(node);
        }
    }
    Destroy(m_Events);
    Destroy(m_Packets);
}

void Worker::Prefill(HandOff& handOff, uint32_t count)
{
    handOff.queue = CreateAtomicQueue(kMemZnet);
    handOff.freeNodes = CreateAtomicStack();
    for (uint32_t i = 0; i < count; ++i)
    {
        AtomicNode* node = AllocateNode();
        // A short free list is no error, since TakeNode allocates whatever is missing later.
        if (node == nullptr)
            break;
        handOff.freeNodes->Push(node);
    }
}

// With two pre-filled nodes, a third entry queued before a step runs allocates one node. Step
// later pushes it to the free list too, so the list keeps the size of the highest peak.
AtomicNode* Worker::TakeNode(HandOff& handOff)
{
    if (AtomicNode* node = handOff.freeNodes->Pop())
        return node;
    AtomicNode* node = AllocateNode();
    if (node != nullptr)
        m_AllocatedNodes.fetch_add(1, std::memory_order_relaxed);
    return node;
}

void Worker::Destroy(HandOff& handOff)
{
    if (handOff.queue != nullptr)
        DestroyAtomicQueue(handOff.queue, kMemZnet);
    if (handOff.freeNodes != nullptr)
    {
        while (AtomicNode* node = handOff.freeNodes->Pop())
            FreeMemory(node, kMemZnet);
        DestroyAtomicStack(handOff.freeNodes);
    }
}

void Worker::QueueEvent(WorkerEvent* event)
{
    AtomicNode* node = TakeNode(m_Events);
    if (node == nullptr)
    {
        // Out of memory: the request cannot reach its connection; its record goes back.
        m_Owner.ReleaseEvent(event);
        return;
    }
    node->m_Data[0] = event;
    // Counted before the node is visible, so the worker's decrement for it cannot come first and
    // take the count below zero.
    m_PendingEvents.fetch_add(1, std::memory_order_relaxed);
    m_Events.queue->Enqueue(node);
}

void Worker::QueuePacket(PacketBuffer* packet)
{
    AtomicNode* node = TakeNode(m_Packets);
    if (node == nullptr)
        return;
    // The reference is taken once a node is certain, so the early return leaves the count
    // untouched, and before the enqueue, because the worker may release the packet as soon as it
    // sees it.
    packet->AddReference();
    node->m_Data[0] = packet;
    m_PendingPackets.fetch_add(1, std::memory_order_relaxed);
    m_Packets.queue->Enqueue(node);
}

void Worker::Step()
{
    {
        MutexAutoLock lock(m_Lock);
        m_Wheel.Tick(m_Owner.Now(), *this);
    }
    m_Owner.ServeHosts(*this);
    while (AtomicNode* node = m_Packets.queue->Dequeue())
    {
        PacketBuffer* packet = static_cast<PacketBuffer*>(node->m_Data[0]);
        // The pointer was read first: once the node is back on the free list, a queuing thread may
        // take it and overwrite its data.
        m_Packets.freeNodes->Push(node);
        m_PendingPackets.fetch_sub(1, std::memory_order_relaxed);
        // A datagram whose host was removed or replaced since it was read is skipped, but its
        // reference is still dropped below.
        if (m_Owner.IsHostCurrent(packet->m_HostId, packet->m_HostGeneration))
            m_Owner.HandlePacket(*this, *packet);
        packet->Release();
    }
    {
        // The packets may have asked for sends at once (an acknowledgement that opened a window):
        // they go in this step, not whenever the next post comes.
        MutexAutoLock lock(m_Lock);
        m_Wheel.Tick(m_Owner.Now(), *this);
    }
    while (AtomicNode* node = m_Events.queue->Dequeue())
    {
        WorkerEvent* event = static_cast<WorkerEvent*>(node->m_Data[0]);
        m_Events.freeNodes->Push(node);
        m_PendingEvents.fetch_sub(1, std::memory_order_relaxed);
        if (m_Owner.IsHostCurrent(event->hostId, event->generation))
            m_Owner.HandleEvent(*this, *event);
        else if (m_Owner.IsRemovalHeldBy(event->hostId, m_Index))
            m_Owner.ReleaseHost(*this, event->hostId);
        m_Owner.ReleaseEvent(event);
    }
}

WorkerPool::WorkerPool(WorkerOwner& owner, const GlobalConfig& global)
    : m_Owner(owner), m_Count(std::max<uint32_t>(global.m_ThreadPoolSize, 1))
{
    m_Workers = static_cast<Worker**>(AllocateMemory(sizeof(Worker*) * m_Count, alignof(Worker*), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < m_Count; ++i)
        m_Workers[i] = new (AllocateMemory(sizeof(Worker), alignof(Worker), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__)) Worker(int32_t(i), owner, global);
    m_Threads = static_cast<WorkerThread*>(AllocateMemory(sizeof(WorkerThread) * m_Count, alignof(WorkerThread), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        WorkerThread* record = new (&m_Threads[i]) WorkerThread();
        record->worker = m_Workers[i];
        // The prefix takes 11 of the 16 characters, which leaves four digits and the terminator.
        snprintf(record->name, sizeof(record->name), "znetworker %d", int(i));
        record->thread.SetName(record->name);
    }
}

WorkerPool::~WorkerPool()
{
    // The threads use both the records and the workers, so they are joined before either is
    // destroyed.
    Stop();
    for (uint32_t i = 0; i < m_Count; ++i)
        m_Threads[i].~WorkerThread();
    FreeMemory(m_Threads, kMemZnet);
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        m_Workers[i]->~Worker();
        FreeMemory(m_Workers[i], kMemZnet);
    }
    FreeMemory(m_Workers, kMemZnet);
}

void WorkerPool::Start()
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        WorkerThread& record = m_Threads[i];
        if (record.thread.IsRunning())
            continue;
        // The new thread spins on the run flag until the store below; the signal then gives it a
        // first step without any post.
        record.thread.Run(&WorkerPool::ThreadBody, &record);
        record.run.store(1, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        record.semaphore.Signal();
    }
}

void WorkerPool::Stop()
{
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        WorkerThread& record = m_Threads[i];
        if (!record.thread.IsRunning())
            continue;
        record.run.store(1, std::memory_order_release);
        // Quit is set before the signal, so the thread that wakes finds it. A thread that was
        // waiting still runs one last step before it leaves.
        record.thread.SignalQuit();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        record.semaphore.Signal();
        record.thread.WaitForExit();
    }
}

void* WorkerPool::ThreadBody(void* argument)
{
    WorkerThread& record = *static_cast<WorkerThread*>(argument);
    while (!record.thread.IsQuitSignaled())
    {
        while (record.run.load(std::memory_order_acquire) == 0)
        {
        }
        // A failed wait is reported by the semaphore and still runs a step.
        record.semaphore.WaitForSignal();
        record.worker->Step();
        if (record.thread.IsQuitSignaled())
            break;
    }
    return nullptr;
}

int32_t WorkerPool::AssignConnection()
{
    // The script thread and the workers routing connect requests assign at once.
    MutexAutoLock lock(m_AssignLock);
    uint32_t chosen = 0;
    for (uint32_t i = 1; i < m_Count; ++i)
    {
        // The strict comparison keeps the lower index on a tie: counts 2, 1, 1 choose worker 1.
        // The counts only grow, so they tell how many connections were ever assigned, not how many
        // are open.
        if (m_Workers[i]->GetAssignedConnections() < m_Workers[chosen]->GetAssignedConnections())
            chosen = i;
    }
    m_Workers[chosen]->m_Assigned.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return int32_t(chosen);
}

void WorkerPool::PostEvent(int32_t workerIndex, WorkerEvent* event)
{
    m_Workers[workerIndex]->QueueEvent(event);
    m_Threads[workerIndex].semaphore.Signal();
}

void WorkerPool::Wake(int32_t workerIndex)
{
    m_Threads[workerIndex].semaphore.Signal();
}

void WorkerPool::WakeAll()
{
    for (uint32_t i = 0; i < m_Count; ++i)
        m_Threads[i].semaphore.Signal();
}

bool WorkerPool::PostPacket(PacketBuffer* packet)
{
    const uint8_t owner = m_Owner.FindPacketOwner(*packet);
    // 255 means no owner. With four workers, 3 is the last index accepted, and the caller keeps a
    // refused packet without any reference taken here.
    if (owner == 255 || owner >= m_Count)
        return false;
    m_Workers[owner]->QueuePacket(packet);
    return true;
}
