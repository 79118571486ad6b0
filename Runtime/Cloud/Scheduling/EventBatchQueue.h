#pragma once
// Gathers a service's posted event lines into batches of four slots, writes the batches to their
// folders and hands finished ones to the listener (the dispatcher). A batch ends when it holds the
// maximum of events, when it has been open for the time-out, when an event asks for it, when the
// next event needs another protocol selector, or when the queue is paused, stopped or flushed.
//
//     queue.Init(root, scheduler); queue.Start(header, 300, 300);
//     queue.Post(*line);     // any producer thread; the line is added by a job on the worker
//     queue.Tick();          // main thread, once a frame: the time-out
//
// Every change to a batch runs as a job on the scheduler's one worker, so the batches need no lock;
// the fields both sides touch are atomics, and the lock guards only the header text.
#include <atomic>
#include <cstdint>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class JobScheduler;

/// Receives batches on the scheduler's worker. A listener that keeps a batch in OnBatchReady sets
/// its held-by-dispatcher flag; the queue leaves that record alone until the listener resets it.
class EventBatchListener
{
public:
    virtual void OnBatchArchived(ArchivedSession& session) = 0;
    virtual void OnBatchReady(ArchivedSession& session) = 0;

protected:
    ~EventBatchListener() = default;
};

class EventBatchQueue
{
public:
    enum State : int32_t
    {
        kStateNone = 0,
        kStateStarted = 1,
        kStatePaused = 2,
        kStateReady = 3,
    };
    static constexpr int32_t kSlotCount = 4;
    /// Lines waiting for a free slot beyond this many are dropped (counted, reported once).
    static constexpr size_t kMaxWaitingLines = 4096;

    EventBatchQueue() = default;
    /// Releases the lines still waiting for a slot.
    ~EventBatchQueue();
    EventBatchQueue(const EventBatchQueue&) = delete;
    EventBatchQueue& operator=(const EventBatchQueue&) = delete;

    bool Init(const core::string& rootFolder, JobScheduler& scheduler);
    void SetListener(EventBatchListener* listener) { m_Listener = listener; }
    bool Shutdown();
    /// From ready or paused: takes the limits (a maximum of 0 makes every batch full, a negative one
    /// none) and the header. A started queue changes nothing.
    bool Start(const core::string& headerText, int32_t maxEventsPerBatch, int32_t timeoutSeconds);
    bool Pause(bool flushNow);
    /// Back to ready; the open batch is flushed to disk by a job behind the events still queued.
    bool Stop();
    bool RequestFlush();
    /// The header of batches opened from now on.
    void SetHeaderText(const core::string& headerText);
    /// Takes a reference to the line and queues its addition; false (line untouched) unless
    /// started or paused. Any thread.
    bool Post(EventLine& line);
    /// Main thread, once a frame: flushes the armed batch once its time-out has passed.
    void Tick();

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_acquire)); }
    ArchivedSession& GetSlot(int32_t index) { return m_Slots[index]; }
    /// Events dropped because no slot freed while kMaxWaitingLines were waiting.
    uint64_t GetDroppedEventCount() const { return m_DroppedEvents.load(std::memory_order_relaxed); }

private:
    static void AddEventJob(void* line);
    static void FlushOpenBatchJob(void* queue);
    static void FlushTimedOutJob(void* session);

    bool IsStartedOrPaused() const;
    bool OpenBatch();
    bool AddEvent(EventLine& line);
    /// Adds the line to the open batch (opening one); false when every slot is busy.
    bool AddToOpenBatch(EventLine& line);
    /// Adds the lines that waited for a slot, oldest first, while slots are free.
    void AddWaitingLines();
    void FlushBatch(ArchivedSession& session);
    void FlushOpenBatch();

    std::atomic<int32_t> m_State{kStateNone};
    int32_t m_MaxEventsPerBatch = 0;
    int32_t m_TimeoutSeconds = 0;
    core::string m_HeaderText;
    Mutex m_HeaderLock;
    JobScheduler* m_Scheduler = nullptr;
    EventBatchListener* m_Listener = nullptr;
    ArchivedSession m_Slots[kSlotCount];
    std::atomic<int32_t> m_OpenSlot{kSlotCount};
    std::atomic<int32_t> m_PendingEventJobs{0};
    std::atomic<int32_t> m_TimeoutArmed{0};
    /// Slot index in the top 16 bits, created seconds below: written by the worker, read by Tick.
    std::atomic<uint64_t> m_ArmedBatch{0};
    uint64_t m_TimedBatch = 0;
    /// The batch Tick found timed out, for its flush job.
    std::atomic<uint64_t> m_TimedOutBatch{0};
    int32_t m_TimerStart = 0;
    // Worker only: lines that found every slot busy, in arrival order.
    dynamic_array<EventLine*> m_WaitingLines{kMemCloudService};
    std::atomic<uint64_t> m_DroppedEvents{0};
};
