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

/// An intrusive timer: unlinked while `next` is null. Its owner keeps it alive while it is linked.
struct TimerLink
{
    TimerLink() = default;
    explicit TimerLink(void* linkOwner) : owner(linkOwner) {}
    /// A record that goes away cancels its timer, so a wheel never reaches a dead link.
    ~TimerLink() { Unlink(); }
    TimerLink(const TimerLink&) = delete;
    TimerLink& operator=(const TimerLink&) = delete;

    TimerLink* prev = nullptr;
    TimerLink* next = nullptr;
    /// The record the link is embedded in, handed back to the handler.
    void* owner = nullptr;
    TimerListKind kind = kTimerResend;

    bool IsLinked() const { return next != nullptr; }
    /// Cancels the timer (nothing when it is not armed).
    void Unlink();
};

/// Runs the entries of due slots. An entry is unlinked before it runs, so the handler may arm it
/// again; the handler drops entries whose host is no longer active.
class TimerHandler
{
public:
    virtual ~TimerHandler() = default;
    virtual void OnTimer(TimerListKind kind, TimerLink& link, uint32_t now) = 0;
};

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

    /// Runs every slot whose time lies before `now` (wrap-around comparison), oldest first.
    void Tick(uint32_t now, TimerHandler& handler);
    /// Unlinks every entry of every slot.
    void Clear();

    uint32_t GetGranularity() const { return m_Granularity; }
    uint32_t GetSlotCount() const { return m_SlotCount; }
    /// The time the last Tick was given (the creation time before the first).
    uint32_t GetNow() const { return m_Now; }

private:
    struct Slot;
    /// Links the entry into the slot `timeout` away; false when it went to the far slot instead.
    bool Arm(TimerLink& link, TimerListKind kind, uint32_t timeout);

    uint32_t m_Granularity;
    uint32_t m_SlotCount;
    uint32_t m_Current = 0;
    uint32_t m_NextTick;
    uint32_t m_Now;
    Slot* m_Slots = nullptr;
};
