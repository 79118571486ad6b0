#pragma once
// The kit's command thread: the update manager's commands (adding and removing systems, probe
// sets and lights, the environment, settings, solve steps) are copied into a ring on the main
// thread and run in the order given on this one thread, so the solver's state is only ever
// touched by it. Unthreaded (never started, or stopped), a command runs at once on the caller.
//
//     SolverCommandThread commands(&manager);
//     commands.Start();
//     commands.Enqueue(&AddLight, &light, sizeof(light));   // runs later, on the thread
//     commands.Flush();                                      // every earlier command has run
//     commands.Stop();                                       // runs what is queued, then joins
//
// Start, Stop, Enqueue and Flush are called from one thread (the main thread); a command must not
// enqueue or flush on its own queue.
#include <cstdint>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace Enlighten
{
class SolverCommandThread
{
public:
    /// A command: runs with the thread's context and the payload's bytes (the ring's copy, aligned
    /// to 16, when queued; the caller's own when run at once).
    using CommandFunction = void (*)(void* context, const void* payload, uint32_t size);

    static constexpr uint32_t kRingBytes = 64 * 1024;
    /// The largest payload a command may carry.
    static constexpr uint32_t kMaxPayloadBytes = kRingBytes / 2 - 16;

    explicit SolverCommandThread(void* context);
    /// Stops the thread (running what is queued).
    ~SolverCommandThread();
    SolverCommandThread(const SolverCommandThread&) = delete;
    SolverCommandThread& operator=(const SolverCommandThread&) = delete;

    /// Starts the thread ("EnlightenWorker") with its ring of kRingBytes under the label "GI"; true
    /// when it runs (also when it already did), false (unthreaded) without the memory or a thread.
    bool Start();
    /// Runs every queued command on the thread, then joins it; later commands run at once.
    void Stop();
    bool IsThreaded() const { return m_Threaded; }

    /// Queues the command with a copy of `size` bytes of `payload` (runs it at once unthreaded).
    /// Waits while the ring is full. False, running nothing, for a null function, a null payload
    /// of some size or a payload above kMaxPayloadBytes (reported).
    bool Enqueue(CommandFunction function, const void* payload, uint32_t size);
    /// Returns once every command queued before it has run.
    void Flush();

    /// Room for a command object of `size` bytes (at most kMaxPayloadBytes, aligned to 16) that
    /// `function` runs with a pointer to it; the caller constructs the object there and calls
    /// CommitCommand before anything else is queued. Threaded only: unthreaded callers run their
    /// command themselves.
    void* ReserveCommand(CommandFunction function, uint32_t size);
    /// Hands the command constructed in the reserved room to the thread and wakes it.
    void CommitCommand();

private:
    static void* ThreadEntry(void* self);
    void RunCommands();
    void EnqueueRecord(CommandFunction function, const void* payload, uint32_t size);

    void* m_Context;
    BlockingRingBuffer m_Ring;
    Thread m_Thread;
    Semaphore m_FlushDone;
    bool m_Threaded = false;
};
} // namespace Enlighten
