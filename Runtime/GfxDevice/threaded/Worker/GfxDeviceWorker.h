#pragma once
// The worker behind a client device: it owns the real device, replays the client's command
// queue on it (on the thread "QueltGfxDeviceWorker" when the client is threaded) and gives the
// main thread the semaphores it waits on for synchronous operations, presents and CPU fences.
//
//     // main thread                                 // worker thread (RunCommands)
//     writer.WriteCommandId(kGfxCommandFinishRendering);
//     writer.Publish();                              ... executes FinishRendering ...
//     worker.WaitForCommandDone();                   posts m_CommandDone
//
// A stream holding something no writer produces (an id without an entry, a count above the
// worker's fixed arrays, an item that cannot be in the queue) stops the worker with a fatal
// error naming the id and the last command; it never reads on. On the worker thread that ends the
// process, since the client would otherwise wait for the stopped worker forever.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class AtomicQueue;
class BlockingRingBuffer;
class GfxDevice;
class Thread;

/// Size of the worker thread's temporary allocator.
constexpr size_t kGfxWorkerTempAllocatorSize = 262144;
/// The worker releases its queue at least this often (in commands).
constexpr int kGfxWorkerReleaseInterval = 64;
/// The worker thread's name.
constexpr const char* kGfxWorkerThreadName = "QueltGfxDeviceWorker";

/// Answers of RunCommandLoop.
enum GfxCommandLoopAnswer : int32_t
{
    kGfxCommandLoopContinue = 0,
    kGfxCommandLoopStop = 1,
};

class GfxDeviceWorker
{
public:
    /// A worker over the client's main queue (may be null for a client without one). Main thread.
    explicit GfxDeviceWorker(BlockingRingBuffer* queue);
    /// Joins the thread (after the quit command), destroys the real device and the semaphores.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    /// Executes commands from `queue` until one stops it (quit, end of a block or job queue, or
    /// bad input); releases the queue every 64 commands and before it waits for the next command or
    /// the rest of one.
    /// The executing thread.
    virtual void RunCommands(BlockingRingBuffer& queue);
    /// Reports an id without an entry: "Gfx command not handled: %d (Last command: %d)".
    virtual void OnUnknownCommand(int32_t id, BlockingRingBuffer& queue);
    /// Any processor.
    virtual int32_t GetThreadAffinity() const { return -1; }
    /// The normal priority level of Thread.
    virtual int32_t GetThreadPriority() const { return 2; }

    /// Executes the next command of `queue`: kGfxCommandLoopStop when the queue's execution ends.
    /// The thread that owns the real device.
    int32_t RunCommandLoop(BlockingRingBuffer& queue);
    /// Runs a recorded block's bytes until its end command. The thread that owns the real device.
    void ReplayBlock(const void* bytes, uint32_t size);
    /// Reads a data block of the current command (see GfxCommandReader::ReadDataBlock); streamed
    /// bytes land in the worker's scratch array.
    const void* ReadDataBlock(GfxCommandReader& reader, uint64_t size, bool byReference);

    /// Starts the thread "QueltGfxDeviceWorker" after the real device was attached; the real
    /// device's ownership moves to it. Main thread.
    bool StartThread();

    /// Waits until the worker executed the synchronous command just published. Client thread.
    void WaitForCommandDone() { WaitForSemaphore(m_CommandDone); }
    /// Waits until the pending present that asked for a signal was executed. Client thread.
    void WaitForPresent() { WaitForSemaphore(m_PresentDone); }
    /// Waits until the CPU fence `fence` was executed; a fence already passed returns at once.
    /// Client thread.
    void WaitForFence(uint32_t fence);
    /// Number of CPU fence commands executed (0 skipped on wrap-around). Any thread.
    uint32_t GetFenceCounter() const { return m_FenceCounter.load(std::memory_order_acquire); }
    /// Posts a semaphore, reporting a failure. Any thread.
    static void SignalSemaphore(Semaphore& semaphore) { semaphore.Signal(); }
    /// Copies the statistics the last SynchronizeFrameStats command published. Any thread.
    void GetFrameStats(GfxDeviceStats& out);

    void SetRealDevice(GfxDevice* device) { m_RealDevice = device; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    /// The requests of off-thread GPU program creation, served by command 10185.
    AtomicQueue* GetProgramRequests() const { return m_ProgramRequests; }
    BlockingRingBuffer* GetQueue() const { return m_Queue; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    /// The id executed last (0 at first). The executing thread.
    int32_t GetLastCommand() const { return m_LastCommand; }
    /// True once bad input stopped the worker. Any thread, after the executing thread stopped.
    bool HasStoppedOnBadInput() const { return m_StoppedOnBadInput.load(std::memory_order_acquire); }

private:
    friend struct GfxCommandExecution;
    /// How far ExecuteCommands runs.
    enum GfxExecutionRun
    {
        /// The next command only.
        kGfxExecuteOneCommand,
        /// Until a command stops the queue's execution.
        kGfxExecuteUntilStop,
        /// Until a command stops it, marking the queue consumed before each command and releasing
        /// it every kGfxWorkerReleaseInterval commands.
        kGfxExecuteReleasingQueue,
    };
    /// Executes commands of `queue` as `run` says: kGfxCommandLoopStop when the queue's execution
    /// ends. The thread that owns the real device.
    int32_t ExecuteCommands(BlockingRingBuffer& queue, GfxExecutionRun run);
    /// Executes the next command of the reader's queue (GfxCommandExecution.cpp alone).
    template<class Sink>
    int32_t ExecuteCommand(GfxCommandReader& reader, Sink& sink);
    /// Reports an id without an entry through OnUnknownCommand and marks the worker stopped.
    int32_t StopOnUnknownCommand(int32_t id, GfxCommandReader& reader);
    static void* WorkerThreadMain(void* worker);
    static void WaitForSemaphore(Semaphore& semaphore) { semaphore.WaitForSignal(); }
    /// Reports the fatal error for `id` and marks the worker stopped.
    void StopOnBadInput(int32_t id, const char* reason);

    dynamic_array<uint8_t> m_Scratch;
    Semaphore m_PresentDone;
    Semaphore m_FenceSignal;
    Semaphore m_CommandDone;
    Mutex m_StatsMutex;
    GfxDeviceStats m_Stats;
    int32_t m_LastCommand = 0;
    /// The job device whose queue just ended; given back once its queue's bytes are released.
    void* m_EndedJobDevice = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    BlockingRingBuffer* m_Queue = nullptr;
    std::atomic<uint32_t> m_FenceCounter{0};
    AtomicQueue* m_ProgramRequests = nullptr;
    std::atomic<bool> m_StoppedOnBadInput{false};
};

/// Installs what command 10184 calls to hand a job device back to its client's list (null: nothing).
void SetGfxJobDeviceReleaseFunction(void (*release)(void* jobDevice));
