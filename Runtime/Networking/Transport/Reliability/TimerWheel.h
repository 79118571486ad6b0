#pragma once
// One worker's time-outs: resends of reliable messages, pings and connect retries, delayed
// acknowledgements and delayed send passes. A timer is a link embedded in the connection or
// message it belongs to, so arming, cancelling and firing are list operations that never
// allocate. The wheel has a fixed range (MaxTimerTimeout); a longer time-out fires at its far
// end. Only the owning worker thread touches a wheel.
//
//     TimerWheel wheel(config, now);
//     wheel.AddPing(connection.pingLink, config.m_PingTimeout, connection.id);
//     ...
//     wheel.Tick(clock(), handler); // runs every slot that is due, in order
//
// A worker arms, cancels and fires a timer for every message it resends, so the hot paths are
// inline and the handler is a template parameter: a tick makes no indirect call per entry.
#include <cstdint>

struct GlobalConfig;

/// The lists of a slot, in the order a due slot runs them after connect.
enum TimerListKind : uint8_t
{
    kTimerResend,
    kTimerPing,
    kTimerConnect,
    kTimerAckDelay,
    kTimerSend,
    kTimerListCount,
};

/// The two pointers of a list entry; a list's sentinel head is one alone.
struct TimerNode
{
    TimerNode* prev = nullptr;
    TimerNode* next = nullptr;
};

/// An intrusive timer: unlinked while `next` is null (`prev` means nothing then). Its owner keeps
/// it alive while it is linked.
struct TimerLink : TimerNode
{
    TimerLink() = default;
    explicit TimerLink(void* linkOwner) : owner(linkOwner) {}
    /// A record that goes away cancels its timer, so a wheel never reaches a dead link.
    ~TimerLink() { Unlink(); }
    TimerLink(const TimerLink&) = delete;
    TimerLink& operator=(const TimerLink&) = delete;

    /// The record the link is embedded in, handed back to the handler.
    void* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    /// Cancels the timer (nothing when it is not armed).
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        next = nullptr;
    }
};

/// `Tick` runs the entries of due slots through `handler.OnTimer(TimerListKind, TimerLink&,
/// uint32_t now)`. An entry is unlinked before it runs, so the handler may arm it again or cancel
/// any other entry, due or not; the handler drops entries whose host is no longer active.
class TimerWheel
{
public:
    /// Granularity MinTimerTimeout (0 is clamped to 1 with a report: slots are chosen by dividing
    /// by it), MaxTimerTimeout / MinTimerTimeout + 1 slots, the first tick at `now`.
    TimerWheel(const GlobalConfig& config, uint32_t now);
    ~TimerWheel();
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    /// False when the slots could not be allocated; every arming then fails.
    bool IsValid() const { return m_Slots != nullptr; }

    /// Each returns true when the time-out fitted the range; an entry already armed is refused
    /// without change. `connectionId` only names the entry in reports.
    bool AddResend(TimerLink& link, uint32_t timeout);
    bool AddPing(TimerLink& link, uint32_t timeout, uint32_t connectionId);
    bool AddConnect(TimerLink& link, uint32_t timeout, uint32_t connectionId);
    bool AddAckDelay(TimerLink& link, uint32_t timeout);
    /// Also gives the time the send becomes due (the wheel's now plus the time-out).
    bool AddSend(TimerLink& link, uint32_t timeout, uint32_t* dueTime);
    /// A send pass asked for without delay: it runs at the start of the next Tick, whatever the
    /// time, rather than a slot or two later. False when the link is already armed.
    bool AddSendNow(TimerLink& link);

    /// Runs every slot whose time lies before `now` (wrap-around comparison), oldest first.
    template <class Handler>
    void Tick(uint32_t now, Handler& handler);
    /// Unlinks every entry of every slot.
    void Clear();

    uint32_t GetGranularity() const { return m_Granularity; }
    uint32_t GetSlotCount() const { return m_SlotCount; }
    /// The time the last Tick was given (the creation time before the first).
    uint32_t GetNow() const { return m_Now; }

private:
    struct Slot
    {
        // Sentinel heads: an empty list points at itself.
        TimerNode lists[kTimerListCount];
        // Not a byte type: a store through one would alias the wheel's own fields and make every
        // arming reload them.
        bool nonEmpty;
    };

    /// Slots from now to the slot a time-out goes to, at least 1; the range is not checked.
    uint32_t Steps(uint32_t timeout) const;
    /// Appends the entry to its list in the slot `steps` (below the slot count) away.
    void Link(TimerLink& link, TimerListKind kind, uint32_t steps);
    /// The cold paths, kept out of the inline ones: an armed entry refused with its report, and a
    /// time-out beyond the range reported and linked at the far end (false either way).
    bool RefuseLinked(TimerListKind kind, uint32_t connectionId);
    bool ArmFar(TimerLink& link, TimerListKind kind, uint32_t timeout);
    /// Moves the due slot's lists to `due`, leaving the slot empty for entries re-armed at the far end.
    static void TakeDue(Slot& slot, TimerNode* due);
    template <class Handler>
    static void RunDue(TimerNode& head, TimerListKind kind, uint32_t now, Handler& handler);

    uint32_t m_Granularity;
    /// 2^64 / granularity rounded up (unused at a granularity of 1).
    uint64_t m_Reciprocal = 0;
    /// 0 while the slots could not be allocated.
    uint32_t m_SlotCount = 0;
    uint32_t m_Current = 0;
    uint32_t m_NextTick;
    uint32_t m_Now;
    Slot* m_Slots = nullptr;
    /// The sends of AddSendNow, a sentinel head like a slot's lists.
    TimerNode m_SendNow;
};

inline uint32_t TimerWheel::Steps(uint32_t timeout) const
{
    // A hardware division would cost more than the rest of the arming: a coarser granularity
    // divides by multiplying with its reciprocal, exact for every 32-bit time-out. A time-out
    // below one granularity still waits for the next slot.
    const uint32_t steps = m_Granularity == 1 ? timeout : uint32_t((unsigned __int128)m_Reciprocal * timeout >> 64);
    return steps + (steps == 0);
}

inline void TimerWheel::Link(TimerLink& link, TimerListKind kind, uint32_t steps)
{
    // Both indices lie below the slot count, so one subtraction wraps their sum.
    uint32_t index = m_Current + steps;
    if (index >= m_SlotCount)
        index -= m_SlotCount;
    Slot& slot = m_Slots[index];
    TimerNode& head = slot.lists[kind];
    TimerNode* tail = head.prev;
    link.prev = tail;
    link.next = &head;
    tail->next = &link;
    head.prev = &link;
    slot.nonEmpty = true;
}

// The fast paths need no validity check of their own: a wheel without slots has a slot count of
// 0, so every arming takes the far path, which refuses it.
inline bool TimerWheel::AddResend(TimerLink& link, uint32_t timeout)
{
    if (link.IsLinked()) [[unlikely]]
        return RefuseLinked(kTimerResend, 0);
    const uint32_t steps = Steps(timeout);
    if (steps >= m_SlotCount) [[unlikely]]
        return ArmFar(link, kTimerResend, timeout);
    Link(link, kTimerResend, steps);
    return true;
}

inline bool TimerWheel::AddPing(TimerLink& link, uint32_t timeout, uint32_t connectionId)
{
    if (link.IsLinked()) [[unlikely]]
        return RefuseLinked(kTimerPing, connectionId);
    const uint32_t steps = Steps(timeout);
    if (steps >= m_SlotCount) [[unlikely]]
        return ArmFar(link, kTimerPing, timeout);
    Link(link, kTimerPing, steps);
    return true;
}

inline bool TimerWheel::AddConnect(TimerLink& link, uint32_t timeout, uint32_t connectionId)
{
    if (link.IsLinked()) [[unlikely]]
        return RefuseLinked(kTimerConnect, connectionId);
    const uint32_t steps = Steps(timeout);
    if (steps >= m_SlotCount) [[unlikely]]
        return ArmFar(link, kTimerConnect, timeout);
    Link(link, kTimerConnect, steps);
    return true;
}

inline bool TimerWheel::AddAckDelay(TimerLink& link, uint32_t timeout)
{
    if (link.IsLinked()) [[unlikely]]
        return false;
    const uint32_t steps = Steps(timeout);
    if (steps >= m_SlotCount) [[unlikely]]
        return ArmFar(link, kTimerAckDelay, timeout);
    Link(link, kTimerAckDelay, steps);
    return true;
}

inline bool TimerWheel::AddSend(TimerLink& link, uint32_t timeout, uint32_t* dueTime)
{
    if (link.IsLinked() || !IsValid()) [[unlikely]]
        return false;
    if (dueTime != nullptr)
        *dueTime = m_Now + timeout;
    const uint32_t steps = Steps(timeout);
    if (steps >= m_SlotCount) [[unlikely]]
        return ArmFar(link, kTimerSend, timeout);
    Link(link, kTimerSend, steps);
    return true;
}

inline bool TimerWheel::AddSendNow(TimerLink& link)
{
    if (link.IsLinked() || !IsValid()) [[unlikely]]
        return false;
    TimerNode* tail = m_SendNow.prev;
    link.prev = tail;
    link.next = &m_SendNow;
    tail->next = &link;
    m_SendNow.prev = &link;
    return true;
}

template <class Handler>
void TimerWheel::RunDue(TimerNode& head, TimerListKind kind, uint32_t now, Handler& handler)
{
    // Always the first entry left: a handler that cancels a later due entry unlinks it from this
    // list, so it is never reached.
    //
    // The walk is a chain of dependent loads, and a slot's entries rarely share cache lines, so
    // each step would wait for the load before it. Records armed together often lie at a steady
    // stride (pool blocks, the connection table), so the next entry is guessed by repeating the
    // last step and the guess is checked against the loaded link. While the guesses hold, the
    // processor runs ahead on them and the loads of many entries overlap. Records with no steady
    // stride make the check fail every time, which the branch predictor learns, so they walk as
    // fast as without the guess; the entry used is always the loaded one.
    uintptr_t step = 0;
    while (head.next != &head)
    {
        TimerNode* node = head.next;
        TimerNode* after = node->next;
        TimerNode* guess = reinterpret_cast<TimerNode*>(reinterpret_cast<uintptr_t>(node) + step);
        if (after == guess) [[likely]]
        {
            // Hides that the two are equal, so the compiler keeps the guess (known without the
            // load) rather than folding it back into the loaded value.
            asm("" : "+r"(guess));
            after = guess;
        }
        else
            step = reinterpret_cast<uintptr_t>(after) - reinterpret_cast<uintptr_t>(node);
        head.next = after;
        after->prev = &head;
        node->next = nullptr;
        handler.OnTimer(kind, static_cast<TimerLink&>(*node), now);
    }
}

template <class Handler>
void TimerWheel::Tick(uint32_t now, Handler& handler)
{
    m_Now = now;
    if (!IsValid())
        return;
    if (m_SendNow.next != &m_SendNow)
    {
        // Taken off first, like a due slot: a pass that asks again waits for the next Tick.
        TimerNode due;
        due.next = m_SendNow.next;
        due.prev = m_SendNow.prev;
        due.next->prev = &due;
        due.prev->next = &due;
        m_SendNow.next = &m_SendNow;
        m_SendNow.prev = &m_SendNow;
        RunDue(due, kTimerSend, now, handler);
    }
    while (static_cast<int32_t>(now - m_NextTick) > 0)
    {
        Slot& slot = m_Slots[m_Current];
        m_NextTick += m_Granularity;
        m_Current = m_Current + 1 == m_SlotCount ? 0 : m_Current + 1;
        if (!slot.nonEmpty)
            continue;
        // The due entries are taken off the slot first: a handler that re-arms at the far end
        // of the range lands in this same slot, which must then wait a whole turn, not run now.
        // Such an arming sets the slot's flag again.
        TimerNode due[kTimerListCount];
        TakeDue(slot, due);
        RunDue(due[kTimerConnect], kTimerConnect, now, handler);
        RunDue(due[kTimerPing], kTimerPing, now, handler);
        RunDue(due[kTimerResend], kTimerResend, now, handler);
        RunDue(due[kTimerSend], kTimerSend, now, handler);
        RunDue(due[kTimerAckDelay], kTimerAckDelay, now, handler);
    }
}
