#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(DelayedCallManager, 98)

namespace
{
void RunDelayedCallCleanup(const DelayedCall& call)
{
    if (call.cleanup != nullptr)
        call.cleanup(call.userData);
}

// The first two lines of a call's user data, which its callback reads first (a coroutine's
// record spans both). A prefetch never faults, whatever the address.
void PrefetchUserData(const void* userData)
{
    // Address arithmetic on a null pointer is undefined even when nothing is read.
    if (userData == nullptr)
        return;
    __builtin_prefetch(userData);
    __builtin_prefetch(static_cast<const char*>(userData) + 64);
}
}

// A full queue whose first call lies this far in, and half of it holes, is compacted.
constexpr uint32_t kCompactedQueueHead = 64;

DelayedCallManager::Position& DelayedCallManager::Position::operator++()
{
    const auto& calls = m_Queue->second.calls;
    uint32_t index = m_Index + 1;
    while (index < calls.size() && !calls[index].live)
        ++index;
    if (index < calls.size())
    {
        m_Index = index;
        return *this;
    }
    // Every queue in the schedule holds a call, its head the first one.
    ++m_Queue;
    m_Index = m_Queue != m_End ? m_Queue->second.head : 0;
    return *this;
}

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Queues(), m_Cursor(End()), m_PassNumber(0)
{
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::ReleaseBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::ReleaseBeforeDestroy();
}

DelayedCallManager::Position DelayedCallManager::First() const
{
    if (m_Queues.empty())
        return End();
    return Position(m_Queues.begin(), m_Queues.end(), m_Queues.begin()->second.head);
}

DelayedCallManager::Position DelayedCallManager::End() const
{
    return Position(m_Queues.end(), m_Queues.end(), 0);
}

DelayedCallManager::Position DelayedCallManager::CallDelayed(DelayedCallback callback, int32_t instanceID,
    void* userData, DelayedCallCleanup cleanup, uint32_t mode, float delay, float repeatRate)
{
    // A due time that is not a number would break the schedule's order, an infinite one is never
    // due, and a rate that is not finite makes every later due time meaningless.
    if (!std::isfinite(delay) || !std::isfinite(repeatRate))
    {
        ReportFixedPlace("A delayed call needs a finite delay and repeat rate; the call is dropped.", kLogModeError,
            "", 0, instanceID);
        if (cleanup != nullptr)
            cleanup(userData);
        return End();
    }

    const DelayedCallClockReading clocks = ReadDelayedCallClocks();
    double baseTime = std::numeric_limits<double>::max();
    if ((mode & kDelayedCallFixedStep) != 0)
        baseTime = clocks.fixedTime;
    if ((mode & kDelayedCallFrameUpdate) != 0)
        baseTime = std::min(baseTime, clocks.frameTime);
    if ((mode & (kDelayedCallFixedStep | kDelayedCallFrameUpdate)) == 0)
        baseTime = clocks.currentTime;

    DelayedCall call;
    call.dueTime = double(delay) + baseTime;
    call.earliestFrame = (mode & kDelayedCallNextFrame) != 0 ? clocks.frameCount + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeats = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.instanceID = instanceID;
    call.mode = mode;
    call.passNumber = m_PassNumber;
    return Insert(call);
}

DelayedCallManager::Position DelayedCallManager::Insert(const DelayedCall& call)
{
    // Most calls fall due no earlier than the last one scheduled (a coroutine's next frame, a
    // repeat): their queue is the last one, or a new one at the end, found without a search.
    CountModeBits(call.mode, 1);
    Queues::iterator queue = m_Queues.end();
    if (!m_Queues.empty())
    {
        const Queues::iterator last = std::prev(m_Queues.end());
        if (last->first == call.dueTime)
            queue = last;
        else if (last->first < call.dueTime)
            queue = m_Queues.try_emplace(m_Queues.end(), call.dueTime);
    }
    if (queue == m_Queues.end())
        queue = m_Queues.try_emplace(call.dueTime).first;
    DueTimeQueue& calls = queue->second;
    // A queue in the schedule always holds a call: one without is new, and takes the spare array.
    if (calls.live == 0)
        calls.calls.swap(m_SpareCalls);
    // A queue that keeps taking calls while its front drains (a paused clock holds every frame's
    // steps at one due time) drops its front holes instead of growing; one that only drains is
    // freed whole once empty.
    else if (calls.calls.size() == calls.calls.capacity() && calls.head >= kCompactedQueueHead &&
             size_t(calls.head) * 2 >= calls.calls.size())
        CompactQueue(queue);
    const uint32_t index = static_cast<uint32_t>(calls.calls.size());
    calls.calls.push_back(ScheduledCall{{call.dueTime, call}, true});
    if (calls.live == 0)
        calls.head = index;
    ++calls.live;
    ++m_CallCount;
    return Position(queue, m_Queues.end(), index);
}

void DelayedCallManager::Erase(Position position)
{
    ScheduledCall& slot = position.Slot();
    CountModeBits(slot.entry.second.mode, -1);
    slot.live = false;
    --m_CallCount;
    DueTimeQueue& calls = position.m_Queue->second;
    if (--calls.live == 0)
    {
        // Nothing stands in an empty queue: the cursor and the walks are on scheduled calls.
        calls.calls.clear();
        if (m_SpareCalls.capacity() < calls.calls.capacity())
            m_SpareCalls.swap(calls.calls);
        m_Queues.erase(position.m_Queue);
        return;
    }
    if (position.m_Index == calls.head)
    {
        uint32_t head = calls.head + 1;
        while (!calls.calls[head].live)
            ++head;
        calls.head = head;
    }
}

void DelayedCallManager::CompactQueue(Queues::iterator queue)
{
    DueTimeQueue& calls = queue->second;
    const uint32_t removed = calls.head;
    calls.calls.erase(calls.calls.begin(), calls.calls.begin() + removed);
    calls.head = 0;
    // They stand on scheduled calls, at or after the old head.
    if (m_Cursor.m_Queue == queue)
        m_Cursor.m_Index -= removed;
    for (ScheduleWalk* walk = m_Walks; walk != nullptr; walk = walk->outer)
    {
        if (walk->next.m_Queue == queue)
            walk->next.m_Index -= removed;
        if (walk->current.m_Queue == queue)
            walk->current.m_Index -= removed;
    }
}

void DelayedCallManager::CountModeBits(uint32_t mode, int32_t change)
{
    for (uint32_t bits = mode; bits != 0; bits &= bits - 1)
        m_CallsWithModeBit[std::countr_zero(bits)] += change;
}

int64_t DelayedCallManager::CountCallsSharingModeBit(uint32_t mask) const
{
    // A call with several of the mask's bits counts once for each: the sum is never too small.
    int64_t count = 0;
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1)
        count += m_CallsWithModeBit[std::countr_zero(bits)];
    return count;
}

void DelayedCallManager::Update(int32_t mask)
{
    const DelayedCallClockReading clocks = ReadDelayedCallClocks();
    const double now = clocks.currentTime;
    const int32_t frameCount = clocks.frameCount;
    const uint32_t pass = ++m_PassNumber;
    // A pass runs only calls whose mode shares a bit with its mask and that were scheduled before
    // it; it skips every other call unchanged. Once each such call was visited, the rest of the
    // walk would change nothing: the phases with no calls of their own (the start of the frame,
    // the fixed step, the end of the frame while coroutines wait for the next frame) cost nothing,
    // and the frame update stops before the steps its own calls scheduled again. The count may
    // run high (a call cancelled before its visit), which only walks on as before.
    int64_t unvisited = CountCallsSharingModeBit(uint32_t(mask));

    const Position end = End();
    Position position = First();
    while (unvisited > 0 && position != end && !(now < position->first))
    {
        m_Cursor = position;
        ++m_Cursor;
        // The callbacks' records are spread over the heap and long out of the cache by their
        // turn: the next call's user data is fetched while this one runs.
        if (m_Cursor != end)
            PrefetchUserData(CallAt(m_Cursor).userData);
        // A copy: a callback that schedules may move the queue's array.
        const DelayedCall call = CallAt(position);
        const bool runsInThisPhase = (call.mode & uint32_t(mask)) != 0 && call.passNumber != m_PassNumber;
        if (runsInThisPhase)
            --unvisited;
        const bool skipped = !runsInThisPhase || frameCount < call.earliestFrame;
        if (!skipped)
        {
            // Only what is registered counts: an object that exists only in a file is not loaded for a call.
            Object* object = FindRegisteredObject(call.instanceID);
            if (object == nullptr)
            {
                Erase(position);
                RunDelayedCallCleanup(call);
            }
            else if (call.repeats)
            {
                DelayedCall next = call;
                next.dueTime = call.dueTime + double(call.repeatRate);
                if ((next.mode & kDelayedCallNextFrame) != 0)
                    next.earliestFrame = frameCount + 1;
                // A repeat that does not move the due time forward would be reached again by this
                // pass, and again: it waits for the next pass instead.
                if (!(next.dueTime > call.dueTime))
                    next.passNumber = m_PassNumber;
                // Landing at or after the cursor, it is reached again by this pass when still
                // due; landing before it, by the next pass. The old entry goes first: an insert
                // may compact the queue it stands in. Either order leaves the same schedule, since
                // an insert goes after every call of its due time.
                Erase(position);
                Insert(next);
                if (next.passNumber != m_PassNumber)
                    ++unvisited;
                next.callback(object, next.userData);
            }
            else
            {
                Erase(position);
                if (call.callback(object, call.userData) == 1)
                    RunDelayedCallCleanup(call);
            }
            // A callback that ran a pass of its own made this pass's calls look older: the
            // count no longer holds, and the walk goes to its end as it always did.
            if (m_PassNumber != pass)
                unvisited = std::numeric_limits<int64_t>::max();
        }
        position = m_Cursor;
    }
    m_Cursor = end;
}

void DelayedCallManager::RemoveCall(Position position)
{
    if (m_Cursor == position)
        ++m_Cursor;
    for (ScheduleWalk* walk = m_Walks; walk != nullptr; walk = walk->outer)
    {
        if (walk->next == position)
            ++walk->next;
        if (walk->current == position)
            walk->current = End();
    }
    Erase(position);
}

template <class Matches>
void DelayedCallManager::CancelMatching(int32_t instanceID, const Matches& matches)
{
    // A clean-up may cancel the very call the walk goes on with: the walk's next position is
    // kept where RemoveCall moves it.
    const Position end = End();
    ScheduleWalk walk{end, First(), m_Walks};
    m_Walks = &walk;
    while (walk.next != end)
    {
        walk.current = walk.next;
        ++walk.next;
        // A copy: the array holding it may move under a predicate that schedules, and the call's
        // position with it (the walk keeps it where a compaction moves it).
        const DelayedCall call = CallAt(walk.current);
        if (call.instanceID == instanceID && matches(call) && walk.current != end)
        {
            RemoveCall(walk.current);
            RunDelayedCallCleanup(call);
        }
    }
    m_Walks = walk.outer;
}

void DelayedCallManager::CancelCallDelayed(int32_t instanceID, DelayedCallback callback,
    DelayedCallPredicate predicate, void* predicateData)
{
    CancelMatching(instanceID, [&](const DelayedCall& call) {
        return call.callback == callback && (predicate == nullptr || predicate(call.userData, predicateData));
    });
}

void DelayedCallManager::CancelCallDelayed2(int32_t instanceID, DelayedCallback first, DelayedCallback second)
{
    CancelMatching(instanceID, [&](const DelayedCall& call) {
        return call.callback == first || (second != nullptr && call.callback == second);
    });
}

void DelayedCallManager::CancelAllCallsOfObject(int32_t instanceID)
{
    CancelMatching(instanceID, [](const DelayedCall&) { return true; });
}

bool DelayedCallManager::HasDelayedCall(int32_t instanceID, DelayedCallback callback, DelayedCallPredicate predicate,
    void* predicateData) const
{
    // A predicate that schedules may compact the queue the walk stands in, which moves the walk.
    const Position end = End();
    ScheduleWalk walk{end, First(), m_Walks};
    m_Walks = &walk;
    bool found = false;
    while (!found && walk.next != end)
    {
        const DelayedCall call = CallAt(walk.next);
        ++walk.next;
        found = call.instanceID == instanceID && call.callback == callback &&
            (predicate == nullptr || predicate(call.userData, predicateData));
    }
    m_Walks = walk.outer;
    return found;
}

void DelayedCallManager::ClearAll()
{
    // Each call leaves the schedule before its callback runs, so callbacks that schedule or cancel
    // (a destroyed object's own clean-up) meet a consistent schedule; the cursor walk keeps cancels
    // of later calls safe.
    Position position = First();
    while (position != End())
    {
        m_Cursor = position;
        ++m_Cursor;
        const DelayedCall call = CallAt(position);
        Erase(position);
        if ((call.mode & kDelayedCallRunOnClear) != 0)
        {
            // Only what is registered counts: an object that exists only in a file is not loaded for a call.
            Object* object = FindRegisteredObject(call.instanceID);
            if (object != nullptr)
                call.callback(object, call.userData);
        }
        RunDelayedCallCleanup(call);
        position = m_Cursor;
    }
    // Calls that callbacks scheduled in front of the walk: released, not run. The cursor walks
    // them, so that a clean-up that schedules or cancels moves it as in a pass, and each leaves
    // the schedule before its clean-up runs, so that a clean-up cancelling one released before
    // it finds nothing to release twice.
    position = First();
    while (position != End())
    {
        m_Cursor = position;
        ++m_Cursor;
        const DelayedCall call = CallAt(position);
        Erase(position);
        RunDelayedCallCleanup(call);
        position = m_Cursor;
    }
    m_Queues.clear();
    m_CallCount = 0;
    std::fill(std::begin(m_CallsWithModeBit), std::end(m_CallsWithModeBit), 0);
    m_Cursor = End();
}

DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetGlobalManagerByIndex(kGlobalManagerDelayedCallManager));
}

int32_t DestroyObjectDelayedCallback(Object* object, void* userData)
{
    (void)userData;
    // The same test as an immediate destroy from a script: the hide flags may forbid it, and they
    // may have changed since the call was scheduled.
    if (CheckDestroyAllowed(object))
        DestroyObject(object);
    return 0;
}

void DestroyObjectDelayed(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    const int32_t instanceID = object != nullptr ? object->GetInstanceID() : 0;
    manager->CallDelayed(&DestroyObjectDelayedCallback, instanceID, nullptr, nullptr, kDelayedDestroyMode, delay, 0.0f);
}
