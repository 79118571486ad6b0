#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"

struct TimerWheel::Slot
{
    // Sentinel heads: an empty list points at itself.
    TimerLink lists[kTimerListCount];
    uint8_t nonEmpty;
};

namespace
{
void TimerListInit(TimerLink& head)
{
    head.prev = &head;
    head.next = &head;
}

void TimerListAppend(TimerLink& head, TimerLink& link)
{
    link.prev = head.prev;
    link.next = &head;
    head.prev->next = &link;
    head.prev = &link;
}

// Moves every entry of `from` to `to` (empty before), leaving `from` empty.
void TimerListSplice(TimerLink& from, TimerLink& to)
{
    TimerListInit(to);
    if (from.next == &from)
        return;
    to.next = from.next;
    to.prev = from.prev;
    to.next->prev = &to;
    to.prev->next = &to;
    TimerListInit(from);
}

// Serial time comparison: a lies after b.
bool TimerTimeAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}
}

void TimerLink::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

TimerWheel::TimerWheel(const GlobalConfig& config, uint32_t now) : m_NextTick(now), m_Now(now)
{
    m_Granularity = config.m_MinTimerTimeout;
    if (m_Granularity == 0)
    {
        ReportError("MinTimerTimeout {0} is out of range, min {1}; 1 will be used");
        m_Granularity = 1;
    }
    m_SlotCount = config.m_MaxTimerTimeout / m_Granularity + 1;
    m_Slots = static_cast<Slot*>(
        AllocateMemory(sizeof(Slot) * size_t(m_SlotCount), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Slots == nullptr)
    {
        ReportError("TimerWheel: out of memory for the timer slots");
        return;
    }
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        Slot* slot = new (&m_Slots[i]) Slot();
        for (TimerLink& head : slot->lists)
            TimerListInit(head);
        slot->nonEmpty = 0;
    }
}

TimerWheel::~TimerWheel()
{
    Clear();
    if (m_Slots != nullptr)
        FreeMemory(m_Slots, kMemZnet);
}

bool TimerWheel::Arm(TimerLink& link, TimerListKind kind, uint32_t timeout)
{
    // The default granularity of 1 ms needs no division; both indices lie below the slot count,
    // so one subtraction wraps their sum.
    uint32_t steps = m_Granularity == 1 ? timeout : timeout / m_Granularity;
    if (steps == 0)
        steps = 1;
    const bool fits = steps < m_SlotCount;
    if (!fits)
        steps = m_SlotCount - 1;
    uint32_t index = m_Current + steps;
    if (index >= m_SlotCount)
        index -= m_SlotCount;
    Slot& slot = m_Slots[index];
    link.kind = kind;
    TimerListAppend(slot.lists[kind], link);
    slot.nonEmpty = 1;
    return fits;
}

bool TimerWheel::AddResend(TimerLink& link, uint32_t timeout)
{
    if (!IsValid())
        return false;
    if (link.IsLinked())
    {
        ReportError("Event has already in the list");
        return false;
    }
    if (!Arm(link, kTimerResend, timeout))
    {
        ReportError(FormatString("Requested timeout for RTO timer is too big: {%u}", timeout).c_str());
        return false;
    }
    return true;
}

bool TimerWheel::AddPing(TimerLink& link, uint32_t timeout, uint32_t connectionId)
{
    if (!IsValid())
        return false;
    if (link.IsLinked())
    {
        ReportError(FormatString("AddPing: Connection {%u} has already in the list", connectionId).c_str());
        return false;
    }
    if (!Arm(link, kTimerPing, timeout))
    {
        ReportError(FormatString("Requested timeout for ping is to big: {%u}", timeout).c_str());
        return false;
    }
    return true;
}

bool TimerWheel::AddConnect(TimerLink& link, uint32_t timeout, uint32_t connectionId)
{
    if (!IsValid())
        return false;
    if (link.IsLinked())
    {
        ReportError(FormatString("AddConnection: Connection {%u} has already in the list", connectionId).c_str());
        return false;
    }
    if (!Arm(link, kTimerConnect, timeout))
    {
        ReportError(FormatString("Requested timeout for connecting request is to big: {%u}", timeout).c_str());
        return false;
    }
    return true;
}

bool TimerWheel::AddAckDelay(TimerLink& link, uint32_t timeout)
{
    if (!IsValid() || link.IsLinked())
        return false;
    if (!Arm(link, kTimerAckDelay, timeout))
    {
        ReportError(FormatString("Requested timeout for ping is to big: {%u}", timeout).c_str());
        return false;
    }
    return true;
}

bool TimerWheel::AddSend(TimerLink& link, uint32_t timeout, uint32_t* dueTime)
{
    if (!IsValid() || link.IsLinked())
        return false;
    const bool fits = Arm(link, kTimerSend, timeout);
    if (dueTime != nullptr)
        *dueTime = m_Now + timeout;
    return fits;
}

void TimerWheel::Tick(uint32_t now, TimerHandler& handler)
{
    m_Now = now;
    if (!IsValid())
        return;
    static constexpr TimerListKind kRunOrder[] = {kTimerConnect, kTimerPing, kTimerResend, kTimerSend, kTimerAckDelay};
    while (TimerTimeAfter(now, m_NextTick))
    {
        Slot& slot = m_Slots[m_Current];
        m_NextTick += m_Granularity;
        m_Current = m_Current + 1 == m_SlotCount ? 0 : m_Current + 1;
        if (!slot.nonEmpty)
            continue;
        // The due entries are taken off the slot first: a handler that re-arms at the far end
        // of the range lands in this same slot, which must then wait a whole turn, not run now.
        TimerLink due[kTimerListCount];
        for (TimerListKind kind : kRunOrder)
            TimerListSplice(slot.lists[kind], due[kind]);
        slot.nonEmpty = 0;
        for (TimerListKind kind : kRunOrder)
        {
            TimerLink& head = due[kind];
            while (head.next != &head)
            {
                TimerLink& link = *head.next;
                link.Unlink();
                handler.OnTimer(kind, link, now);
            }
        }
        for (TimerListKind kind : kRunOrder)
        {
            if (slot.lists[kind].next != &slot.lists[kind])
                slot.nonEmpty = 1;
        }
    }
}

void TimerWheel::Clear()
{
    if (!IsValid())
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        for (TimerLink& head : m_Slots[i].lists)
        {
            while (head.next != &head)
                head.next->Unlink();
        }
        m_Slots[i].nonEmpty = 0;
    }
}
