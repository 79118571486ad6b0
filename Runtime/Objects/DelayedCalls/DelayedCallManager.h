#pragma once
// The calls that engine code schedules for a later time or frame on behalf of an object: the next
// step of a script coroutine, Invoke and InvokeRepeating, the first Start of a script behaviour,
// the polling of a legacy download and the delayed destruction of an object. Each call names its
// object by instance ID; a call whose object no longer exists when it falls due is dropped (its
// clean-up runs, its callback does not).
//
// The player loop runs the manager once per phase (start of frame, fixed step, twice in the frame
// update, end of frame), each time with the phase's mask; a call runs only in the phases its mode
// allows. Calls run in due-time order, calls of equal due time in the order they were scheduled.
//
// A global manager: class 98, GlobalManagerTable slot 8 (GetDelayedCallManager). It stores no
// fields. It lives for the whole run, so calls survive scene changes until their object is gone;
// before it is destroyed it clears its schedule, which still carries out the calls that ask to run
// on clearing (a pending delayed destroy).
//
// Main thread only. The cursor and the pass number make the schedule safe against callbacks that
// schedule or cancel calls while a pass runs, not against other threads.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"

/// The mode bits of a call.
enum DelayedCallMode : uint32_t
{
    /// May run in the fixed-step pass; the delay counts on the fixed-step clock.
    kDelayedCallFixedStep = 1,
    /// May run in the frame-update passes; the delay counts on the frame clock.
    kDelayedCallFrameUpdate = 2,
    /// May run in the start-of-frame pass.
    kDelayedCallStartOfFrame = 4,
    /// Not before the next frame.
    kDelayedCallNextFrame = 8,
    /// May run in the end-of-frame pass.
    kDelayedCallEndOfFrame = 32,
    /// When the schedule is cleared, the callback still runs for a loaded object.
    kDelayedCallRunOnClear = 64,
};

/// The mode of a delayed destroy: both clocks' passes, and carried out on clearing.
constexpr uint32_t kDelayedDestroyMode = kDelayedCallFixedStep | kDelayedCallFrameUpdate | kDelayedCallRunOnClear;

/// Runs a call: (object, user data). For a call that does not repeat, 1 means the user data is
/// finished with (its clean-up runs).
using DelayedCallback = int32_t (*)(Object* object, void* userData);
/// Releases a call's user data.
using DelayedCallCleanup = void (*)(void* userData);
/// Chooses among an object's calls when cancelling: (user data, predicate data).
using DelayedCallPredicate = bool (*)(void* userData, void* predicateData);

/// One scheduled call.
struct DelayedCall
{
    /// Seconds on the clock chosen at scheduling.
    double dueTime = 0.0;
    /// Not run while the frame count is below it; -1 for no frame condition.
    int32_t earliestFrame = -1;
    /// Seconds added to the due time at every run of a repeating call.
    float repeatRate = 0.0f;
    /// True when the repeat rate is not zero.
    bool repeats = false;
    /// Handed to the callback and the clean-up; not owned by the manager.
    void* userData = nullptr;
    DelayedCallback callback = nullptr;
    /// Or null.
    DelayedCallCleanup cleanup = nullptr;
    /// The object the call belongs to.
    int32_t instanceID = 0;
    /// DelayedCallMode bits.
    uint32_t mode = 0;
    /// The manager's pass number when the call was scheduled: it never runs in that pass.
    uint32_t passNumber = 0;
};

class DelayedCallManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

    // The schedule is a multimap from due time to call, equal times in the order of insertion,
    // kept as one queue of calls per due time. The calls a frame schedules mostly share their due
    // time (every coroutine step waiting for the next frame falls due at the same frame time), so a
    // pass walks and refills plain arrays in order instead of a tree of nodes spread over the heap.
    // A removed call leaves a hole that the walks pass over; a queue goes once its last call does.
    struct ScheduledCall
    {
        std::pair<double, DelayedCall> entry;
        bool live;
    };
    struct DueTimeQueue
    {
        std::vector<ScheduledCall, stl_allocator<ScheduledCall, kMemManager>> calls;
        // The first call still scheduled; every call before it was removed.
        uint32_t head = 0;
        // The calls still scheduled; the queue never stays in the schedule with none.
        uint32_t live = 0;
    };
    using Queues = std::map<double, DueTimeQueue, std::less<double>,
        stl_allocator<std::pair<const double, DueTimeQueue>, kMemManager>>;

public:
    /// A scheduled call's position, read as a (due time, call) pair; the schedule's end for a call
    /// that was refused. It stays valid until the schedule next changes.
    class Position
    {
    public:
        Position() = default;
        const std::pair<double, DelayedCall>& operator*() const { return Slot().entry; }
        const std::pair<double, DelayedCall>* operator->() const { return &Slot().entry; }
        Position& operator++();
        bool operator==(const Position& other) const { return m_Queue == other.m_Queue && m_Index == other.m_Index; }

    private:
        friend class DelayedCallManager;
        Position(Queues::iterator queue, Queues::iterator end, uint32_t index)
            : m_Queue(queue), m_End(end), m_Index(index)
        {
        }
        ScheduledCall& Slot() const { return m_Queue->second.calls[m_Index]; }

        Queues::iterator m_Queue;
        Queues::iterator m_End;
        uint32_t m_Index = 0;
    };
    /// The schedule in order, for reading.
    class ScheduleView
    {
    public:
        Position begin() const { return m_Manager->First(); }
        Position end() const { return m_Manager->End(); }
        size_t size() const { return m_Manager->m_CallCount; }
        bool empty() const { return m_Manager->m_CallCount == 0; }

    private:
        friend class DelayedCallManager;
        explicit ScheduleView(const DelayedCallManager& manager) : m_Manager(&manager) {}
        const DelayedCallManager* m_Manager;
    };

    /// Empty schedule, pass number 0, cursor at the end.
    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Frees whatever is left without running callbacks or clean-ups.
    ~DelayedCallManager() override;

    /// ClearAll, then the GameManager's release (the manager leaves its table slot).
    void ReleaseBeforeDestroy() override;

    /// Schedules `callback` for the object: due `delay` seconds from the clock the mode picks,
    /// repeating every `repeatRate` seconds when that is not zero. A delay or rate that is not
    /// finite is refused: reported, the clean-up runs at once, and the schedule's end is returned.
    Position CallDelayed(DelayedCallback callback, int32_t instanceID, void* userData, DelayedCallCleanup cleanup,
        uint32_t mode, float delay, float repeatRate);
    /// Runs the due calls of one pass: those whose mode shares a bit with `mask`.
    virtual void Update(int32_t mask);

    /// Removes the object's calls made through `callback` (and, with a predicate, whose user data
    /// it accepts), running their clean-ups.
    void CancelCallDelayed(int32_t instanceID, DelayedCallback callback, DelayedCallPredicate predicate,
        void* predicateData);
    /// Removes the object's calls made through either callback (`second` may be null).
    void CancelCallDelayed2(int32_t instanceID, DelayedCallback first, DelayedCallback second);
    /// Removes every call of the object.
    void CancelAllCallsOfObject(int32_t instanceID);
    /// Whether the object has a call made through `callback` (whose user data the predicate
    /// accepts, with one).
    bool HasDelayedCall(int32_t instanceID, DelayedCallback callback, DelayedCallPredicate predicate,
        void* predicateData) const;
    /// Runs, for each call in order, the callback of a call with kDelayedCallRunOnClear whose
    /// object is loaded, then its clean-up; the schedule ends empty.
    void ClearAll();

    // Readings, for the player and tests.

    ScheduleView GetSchedule() const { return ScheduleView(*this); }
    uint32_t GetPassNumber() const { return m_PassNumber; }
    /// The end of the schedule, to compare CallDelayed's answer with.
    Position GetScheduleEnd() const { return End(); }

private:
    // The positions of a running cancel walk or query: the call it asks about and the next one.
    // Clean-ups and predicates run inside the walk and may schedule or cancel again, so the walks
    // in progress are chained: a compaction moves both positions with their calls, and a removal
    // moves the next one past its entry and takes the asked-about one away (the end).
    struct ScheduleWalk
    {
        Position current;
        Position next;
        ScheduleWalk* outer;
    };

    // The positions are read through the (mutable) queues even from the const readings.
    Position First() const;
    Position End() const;
    DelayedCall& CallAt(const Position& position) const { return position.Slot().entry.second; }
    // Adds the call after every call of equal or earlier due time.
    Position Insert(const DelayedCall& call);
    // Every removal from the schedule, so that the mode counts stay true. The cursor and the
    // walks never go on from the removed call (RemoveCall moves them first).
    void Erase(Position position);
    // Drops the holes in front of a queue's first call, moving the cursor and the walks that
    // stand in it; every other position into the queue is stale after it.
    void CompactQueue(Queues::iterator queue);
    void CountModeBits(uint32_t mode, int32_t change);
    // At least the number of scheduled calls whose mode shares a bit with the mask.
    int64_t CountCallsSharingModeBit(uint32_t mask) const;
    // Removes the entry, first moving the cursor and every walk past it when they are on it.
    void RemoveCall(Position position);
    // The cancel walk: every call of the object that `matches` accepts is removed, clean-up run.
    template <class Matches>
    void CancelMatching(int32_t instanceID, const Matches& matches);

    mutable Queues m_Queues;
    // The array of the last queue that emptied, kept for the next due time: a frame's coroutine
    // steps fill a new queue while the last frame's drains, so two arrays take turns.
    std::vector<ScheduledCall, stl_allocator<ScheduledCall, kMemManager>> m_SpareCalls;
    size_t m_CallCount = 0;
    Position m_Cursor;
    uint32_t m_PassNumber;
    // Mutable: the query walks as a cancel does.
    mutable ScheduleWalk* m_Walks = nullptr;
    // How many scheduled calls have each mode bit set.
    int32_t m_CallsWithModeBit[32] = {};
};

/// The manager of GlobalManagerTable slot 8, or null while none is loaded. Main thread.
DelayedCallManager* GetDelayedCallManager();

/// Destroys the object (DestroyObject) after `delay` seconds, counted on both clocks; a null object
/// schedules a call for instance ID 0, dropped when due. Nothing happens while no manager exists.
void DestroyObjectDelayed(Object* object, float delay);
/// The callback of a delayed destroy: destroys the object unless its hide flags forbid it
/// (CheckDestroyAllowed logs that), answers 0.
int32_t DestroyObjectDelayedCallback(Object* object, void* userData);
