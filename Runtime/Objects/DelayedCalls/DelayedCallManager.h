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
#include <functional>
#include <map>
#include <utility>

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

public:
    /// Due time to call, ordered; equal times in the order of insertion.
    using Schedule = std::multimap<double, DelayedCall, std::less<double>,
        stl_allocator<std::pair<const double, DelayedCall>, kMemManager>>;
    /// A scheduled call's position; the schedule's end for a call that was refused.
    using Position = Schedule::iterator;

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

    const Schedule& GetSchedule() const { return m_Schedule; }
    uint32_t GetPassNumber() const { return m_PassNumber; }
    /// The end of the schedule, to compare CallDelayed's answer with.
    Position GetScheduleEnd() { return m_Schedule.end(); }

private:
    // The next position of a running cancel walk. Clean-ups run inside the walk and may cancel
    // again, so the walks in progress are chained and every removal moves them past its entry.
    struct CancelWalk
    {
        Position next;
        CancelWalk* outer;
    };

    // Adds the call after every call of equal or earlier due time.
    Position Insert(const DelayedCall& call);
    // Every removal from the schedule, so that the mode counts stay true.
    void Erase(Position position);
    void CountModeBits(uint32_t mode, int32_t change);
    // At least the number of scheduled calls whose mode shares a bit with the mask.
    int64_t CountCallsSharingModeBit(uint32_t mask) const;
    // Removes the entry, first moving the cursor and every cancel walk past it when they are on it.
    void RemoveCall(Position position);
    // The cancel walk: every call of the object that `matches` accepts is removed, clean-up run.
    template <class Matches>
    void CancelMatching(int32_t instanceID, const Matches& matches);

    Schedule m_Schedule;
    // The node of the last call removed, kept for the next insert: a pass removes each due call
    // and its callback mostly schedules the next one at once (a coroutine's next step), which
    // then takes this node, still in the cache, instead of a free and an allocation.
    Schedule::node_type m_SpareNode;
    Position m_Cursor;
    uint32_t m_PassNumber;
    CancelWalk* m_CancelWalks = nullptr;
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
