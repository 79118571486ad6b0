/*
 * Keeps timers in circular linked lists, one per timer kind in each time slot, plus a separate
 * send-now list. The constructor sizes and allocates the slots, TakeDue moves a whole slot's lists
 * to the caller, and Clear unlinks whatever remains. The list heads are part of the wheel and
 * linked nodes point at them, so nodes must be unlinked before the slots are freed.
 */
#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"

namespace
{
void TimerListInit(TimerNode& head)
{
    // An empty list is a head that points at itself; the loops and tests below rely on this
    // instead of null.
    head.prev = &head;
    head.next = &head;
}
}

TimerWheel::TimerWheel(const GlobalConfig& config, uint32_t now) : m_NextTick(now), m_Now(now)
{
    // Done before the allocation can fail, because Clear walks this list even when there are no
    // slots.
    TimerListInit(m_SendNow);
    m_Granularity = config.m_MinTimerTimeout;
    // The granularity divides the longest timeout below, so it must not be 0.
    if (m_Granularity == 0)
    {
        ReportError("MinTimerTimeout {0} is out of range, min {1}; 1 will be used");
        m_Granularity = 1;
    }
    // This is 2^64 / granularity rounded up; for a granularity of 1 the sum would wrap to 0.
    if (m_Granularity > 1)
        m_Reciprocal = UINT64_MAX / m_Granularity + 1;
    // The extra slot holds the longest timeout itself: a maximum of 500 at granularity 10 gives 51
    // slots, 0 to 50.
    const uint32_t slotCount = config.m_MaxTimerTimeout / m_Granularity + 1;
    m_Slots = static_cast<Slot*>(
        AllocateMemory(sizeof(Slot) * size_t(slotCount), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Slots == nullptr)
    {
        ReportError("TimerWheel: out of memory for the timer slots");
        return;
    }
    m_SlotCount = slotCount;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        // The memory is raw, so each slot is constructed in place. Its heads store their own
        // addresses, so the array must not be moved afterwards.
        Slot* slot = new (&m_Slots[i]) Slot();
        for (TimerNode& head : slot->lists)
            TimerListInit(head);
        slot->nonEmpty = false;
    }
}

TimerWheel::~TimerWheel()
{
    Clear();
    if (m_Slots != nullptr)
        FreeMemory(m_Slots, kMemZnet);
}

bool TimerWheel::RefuseLinked(TimerListKind kind, uint32_t connectionId)
{
    // The result is false either way; the kind only selects the message.
    if (!IsValid())
        return false;
    switch (kind)
    {
        case kTimerResend:
            ReportError("Event has already in the list");
            break;
        case kTimerPing:
            ReportError(FormatString("AddPing: Connection {%u} has already in the list", connectionId).c_str());
            break;
        case kTimerConnect:
            ReportError(FormatString("AddConnection: Connection {%u} has already in the list", connectionId).c_str());
            break;
        default:
            break;
    }
    return false;
}

bool TimerWheel::ArmFar(TimerLink& link, TimerListKind kind, uint32_t timeout)
{
    if (!IsValid())
        return false;
    switch (kind)
    {
        case kTimerResend:
            ReportError(FormatString("Requested timeout for RTO timer is too big: {%u}", timeout).c_str());
            break;
        case kTimerConnect:
            ReportError(FormatString("Requested timeout for connecting request is to big: {%u}", timeout).c_str());
            break;
        case kTimerPing:
        case kTimerAckDelay:
            ReportError(FormatString("Requested timeout for ping is to big: {%u}", timeout).c_str());
            break;
        default:
            break;
    }
    // False does not mean the timer was dropped: on a valid wheel it is still linked, with the
    // last slot in place of the requested timeout.
    Link(link, kind, m_SlotCount - 1);
    return false;
}

// The caller supplies kTimerListCount heads in `due`, whose old contents are overwritten. Only the
// ends of each list are relinked, so the cost does not depend on the number of timers.
void TimerWheel::TakeDue(Slot& slot, TimerNode* due)
{
    for (int kind = 0; kind < kTimerListCount; ++kind)
    {
        TimerNode& from = slot.lists[kind];
        TimerNode& to = due[kind];
        // Copying an empty head would leave `to` pointing into the slot, so it is initialised
        // instead.
        if (from.next == &from)
        {
            TimerListInit(to);
            continue;
        }
        to.next = from.next;
        to.prev = from.prev;
        // The first and last nodes still point at the slot's head and have to be turned to the new
        // one.
        to.next->prev = &to;
        to.prev->next = &to;
        TimerListInit(from);
    }
    slot.nonEmpty = false;
}

void TimerWheel::Clear()
{
    while (m_SendNow.next != &m_SendNow)
        static_cast<TimerLink*>(m_SendNow.next)->Unlink();
    if (!IsValid())
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        for (TimerNode& head : m_Slots[i].lists)
        {
            while (head.next != &head)
                static_cast<TimerLink*>(head.next)->Unlink();
        }
        m_Slots[i].nonEmpty = false;
    }
}
