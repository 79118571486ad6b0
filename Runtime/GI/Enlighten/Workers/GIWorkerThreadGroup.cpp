#include "Runtime/GI/Enlighten/Workers/GIWorkerThreadGroup.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"

// One worker's mailbox. The command thread writes the task before posting the start semaphore;
// the worker reads it after its wait and clears it before posting the done semaphore, which the
// command thread waits for before writing it again: the two semaphores order every access.
struct GIWorkerSlot
{
    Thread* m_Thread = nullptr;
    Enlighten::ThreadGroupTask* m_Task = nullptr;
    Semaphore m_Start;
    Semaphore m_Done;
    // Set by a worker whose start wait failed: it ran nothing and ended, so the stage is lost.
    std::atomic<bool> m_Failed{false};
};

namespace
{
bool WaitForWorkerDone(Semaphore& done)
{
    return done.WaitForSignalOrFail();
}

std::atomic<GIWorkerDoneWait> g_GIWorkerDoneWait{&WaitForWorkerDone};

template <class T>
T* NewGIObject()
{
    void* block = AllocateMemory(sizeof(T), 16, kMemGI, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) T() : nullptr;
}

template <class T>
void DeleteGIObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemGI);
}

void* EnlightenWorkerThreadMain(void* data)
{
    GIWorkerSlot& slot = *static_cast<GIWorkerSlot*>(data);
    Thread& thread = *slot.m_Thread;
    PrintConsole("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(pthread_self()),
        static_cast<int>(thread.GetPriority()));
    for (;;)
    {
        if (thread.IsQuitSignaled())
            return nullptr;
        if (!slot.m_Start.WaitForSignalOrFail())
        {
            // Going on as if started would read a task the command thread may not have written;
            // the worker ends instead and lets the waiting stage know.
            slot.m_Failed.store(true, std::memory_order_relaxed);
            slot.m_Done.Signal();
            return nullptr;
        }
        if (thread.IsQuitSignaled())
            return nullptr;
        if (slot.m_Task != nullptr)
            Enlighten::RunThreadGroupTask(*slot.m_Task);
        slot.m_Task = nullptr;
        slot.m_Start.Recreate();
        slot.m_Done.Signal();
    }
}
} // namespace

void SetGIWorkerDoneWait(GIWorkerDoneWait wait)
{
    g_GIWorkerDoneWait.store(wait != nullptr ? wait : &WaitForWorkerDone);
}

int32_t GetEnlightenWorkerThreadCount(int32_t processorCount, int32_t usagePercent)
{
    const int32_t processors = processorCount > 0 ? processorCount : 1;
    const float fraction = std::clamp(static_cast<float>(usagePercent) / 100.0f, 0.0f, 1.0f);
    const int32_t scaled = static_cast<int32_t>(static_cast<float>(processors) * fraction);
    return std::max(1, std::min(processors, scaled));
}

GIWorkerThreadGroup* GIWorkerThreadGroup::Create(int32_t threadCount)
{
    void* block = AllocateMemory(sizeof(GIWorkerThreadGroup), 16, kMemGI, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) GIWorkerThreadGroup(threadCount) : nullptr;
}

GIWorkerThreadGroup::GIWorkerThreadGroup(int32_t threadCount)
    : m_ThreadCount(threadCount > 0 ? threadCount : 1), m_Threads(kMemDynamicArray), m_Slots(kMemDynamicArray)
{
}

GIWorkerThreadGroup::~GIWorkerThreadGroup()
{
    Stop();
}

void GIWorkerThreadGroup::Release()
{
    this->~GIWorkerThreadGroup();
    FreeMemory(this, kMemGI);
}

void GIWorkerThreadGroup::Start()
{
    Stop();
    m_Threads.resize_initialized(m_ThreadCount, nullptr);
    m_Slots.resize_initialized(m_ThreadCount, nullptr);
    for (Thread*& thread : m_Threads)
        thread = NewGIObject<Thread>();
    for (GIWorkerSlot*& slot : m_Slots)
        slot = NewGIObject<GIWorkerSlot>();

    PrintConsole("Setting up %d worker threads for Enlighten.\n", GetNumThreads());
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        GIWorkerSlot* slot = m_Slots[i];
        if (slot == nullptr || m_Threads[i] == nullptr)
            continue;
        slot->m_Task = nullptr;
        slot->m_Thread = m_Threads[i];
        slot->m_Start.Recreate();
        m_Threads[i]->SetName("EnlightenWorker");
        // Below the engine threads' level, applied as the thread starts: the owner sets it, as the
        // thread's contract asks, so the worker never writes its own record.
        m_Threads[i]->SetPriority(kBelowNormalPriority);
        // Stack size 0: the system's default thread attributes, not the engine's 64 KiB default.
        m_Threads[i]->Run(&EnlightenWorkerThreadMain, slot, 0, -1);
    }
    m_Running = true;
}

void GIWorkerThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        thread->SignalQuit();
        if (i < m_Slots.size() && m_Slots[i] != nullptr)
            m_Slots[i]->m_Start.Signal();
        thread->WaitForExit(true);
    }
    for (Thread*& thread : m_Threads)
    {
        DeleteGIObject(thread);
        thread = nullptr;
    }
    for (GIWorkerSlot*& slot : m_Slots)
    {
        DeleteGIObject(slot);
        slot = nullptr;
    }
    m_Running = false;
}

bool GIWorkerThreadGroup::RunTasks(Enlighten::ThreadGroupTask* tasks, const char*)
{
    if (!m_Running)
        return false;
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        GIWorkerSlot* slot = m_Slots[i];
        if (slot == nullptr || !m_Threads[i]->IsRunning())
            continue;
        slot->m_Task = &tasks[i];
        slot->m_Done.Recreate();
        slot->m_Start.Signal();
    }
    bool completed = true;
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        GIWorkerSlot* slot = m_Slots[i];
        if (slot == nullptr || !m_Threads[i]->IsRunning())
        {
            // A worker that could not be made or started never runs its record.
            completed = false;
            continue;
        }
        if (!g_GIWorkerDoneWait.load()(slot->m_Done) || slot->m_Failed.load(std::memory_order_relaxed))
            completed = false;
    }
    // A worker whose done post was not seen may still run its record: joining every worker before
    // returning keeps the caller from reusing records a worker still reads.
    if (!completed)
        Stop();
    return completed;
}
