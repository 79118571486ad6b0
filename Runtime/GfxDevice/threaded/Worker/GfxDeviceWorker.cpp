/*
 * Runs the life of a graphics worker, from start to teardown. StartThread gives up the real device
 * on the calling thread, the new thread takes it over, and RunCommands replays the queue there
 * until a command stops it. Bad input is logged and recorded in an atomic flag, which the thread's
 * entry function turns into an abort. Clients wait on semaphores and an atomic fence counter.
 * Blocks and queues replayed without a thread go through the same ExecuteCommands.
 */
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxWaitTime.h"
#include "Runtime/Memory/Allocation.h"

GfxDeviceWorker::GfxDeviceWorker(BlockingRingBuffer* queue)
    : m_Scratch(kMemDynamicArray), m_Queue(queue), m_ProgramRequests(CreateAtomicQueue(kMemThread))
{
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The join comes before the rest because the thread uses the device and the request queue
    // until it ends. It returns only once a command has stopped the thread, so quit must already
    // be in the queue.
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        // The thread object was built by placement new in StartThread, so it is destroyed by hand
        // and freed under the same label.
        m_Thread->~Thread();
        FreeMemory(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr)
    {
        // The worker thread is gone, so the destroying thread becomes the executing one before the
        // device goes.
        SetGfxExecutionThreadId(CurrentThread::GetID());
        if (GetExecutingGfxDevice() == m_RealDevice)
            DestroyExecutingGfxDevice();
        else
            delete m_RealDevice;
        m_RealDevice = nullptr;
    }
    if (m_ProgramRequests != nullptr)
        DestroyAtomicQueue(m_ProgramRequests, kMemThread);
}

bool GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_RealDevice == nullptr || m_Queue == nullptr)
        return false;
    void* memory = AllocateMemory(sizeof(Thread), alignof(Thread), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    m_Thread = new (memory) Thread();
    m_Thread->SetName(kGfxWorkerThreadName);
    m_Thread->SetTempAllocatorSize(kGfxWorkerTempAllocatorSize);
    // Ownership must be given up before Run, since the new thread acquires it at once; the failure
    // path below takes it back.
    m_RealDevice->ReleaseThreadOwnership();
    if (!m_Thread->Run(&WorkerThreadMain, this, 0, GetThreadAffinity()))
    {
        m_Thread->~Thread();
        FreeMemory(m_Thread, kMemThread);
        m_Thread = nullptr;
        m_RealDevice->AcquireThreadOwnership();
        return false;
    }
    m_Thread->SetPriority(ThreadPriority(GetThreadPriority()));
    return true;
}

void* GfxDeviceWorker::WorkerThreadMain(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    // The system keeps 15 characters of a thread's name: tools listing the process's threads
    // show "QueltGfxDeviceW".
    char systemName[16] = {};
    // Copies 15 of the name's 20 characters; the zeroed sixteenth byte ends the string.
    memcpy(systemName, kGfxWorkerThreadName, sizeof(systemName) - 1);
    pthread_setname_np(pthread_self(), systemName);
    GfxDevice* device = worker->m_RealDevice;
    device->AcquireThreadOwnership();
    SetGfxExecutionThreadId(CurrentThread::GetID());
    // Every device the worker replays on derives from the thread-capable base.
    static_cast<ThreadCapableGfxDevice*>(device)->SetThreadedMode(true);
    // Installed before the first read so that the very first wait is counted.
    worker->m_Queue->SetReaderBlockingHook(&TrackWorkerWaitTime);
    worker->RunCommands(*worker->m_Queue);
    if (worker->HasStoppedOnBadInput())
    {
        // The client's next synchronous operation, wait for queue space or quit would wait for a
        // worker that is gone: end the process with the fatal message already reported.
        ReportFixedPlace("The graphics worker stopped on a corrupt command stream; the process ends", kLogModeFatalError);
        std::abort();
    }
    static_cast<ThreadCapableGfxDevice*>(device)->ReleaseWorkerThread();
    return nullptr;
}

void GfxDeviceWorker::RunCommands(BlockingRingBuffer& queue)
{
    ExecuteCommands(queue, kGfxExecuteReleasingQueue);
    // Frees what was consumed since the last periodic release, the stopping command included.
    queue.ReleaseReadData();
}

void GfxDeviceWorker::OnUnknownCommand(int32_t id, BlockingRingBuffer&)
{
    char message[96];
    snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", id, m_LastCommand);
    ReportFixedPlace(message, kLogModeFatalError);
}

void GfxDeviceWorker::StopOnBadInput(int32_t id, const char* reason)
{
    char message[256];
    snprintf(message, sizeof(message), "Gfx command stream is corrupt at command %d (Last command: %d): %s; the graphics worker stops",
        id, m_LastCommand, reason);
    ReportFixedPlace(message, kLogModeFatalError);
    m_StoppedOnBadInput.store(true, std::memory_order_release);
}

// The condition is tested again after each wake, as a signal may belong to an earlier fence. With
// the counter at 0xFFFFFFFE and fence 2 the difference is 4, so it waits; with the counter at 3 it
// is -1 and it returns.
void GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    // Signed difference: fence numbers wrap past 0 (which is skipped) and still compare.
    while (int32_t(fence - m_FenceCounter.load(std::memory_order_acquire)) > 0)
        m_FenceSignal.WaitForSignal();
}

void GfxDeviceWorker::GetFrameStats(GfxDeviceStats& out)
{
    MutexAutoLock lock(m_StatsMutex);
    out.CopyFrom(m_Stats);
}

void GfxDeviceWorker::ReplayBlock(const void* bytes, uint32_t size)
{
    // Each call builds its own view, so reading starts at the first byte and the same block can be
    // replayed again.
    BlockingRingBuffer view(bytes, size);
    ExecuteCommands(view, kGfxExecuteUntilStop);
}

namespace
{
void (*g_JobDeviceRelease)(void*) = nullptr;
}

void SetGfxJobDeviceReleaseFunction(void (*release)(void* jobDevice))
{
    g_JobDeviceRelease = release;
}

void (*GetGfxJobDeviceReleaseFunction())(void*)
{
    return g_JobDeviceRelease;
}
