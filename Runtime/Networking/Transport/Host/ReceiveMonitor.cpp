/*
 * Counts received datagrams and drops as running totals and turns them into a percentage once per
 * window. A window is the difference between the totals and their values at its start, so closing
 * one never clears the totals. Only an arriving datagram closes a window; in silence the last
 * percentage stands.
 */
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"

void ReceiveMonitor::Reset(uint32_t now)
{
    m_Received.store(0, std::memory_order_relaxed);
    m_Dropped.store(0, std::memory_order_relaxed);
    m_ReceivedAtStart.store(0, std::memory_order_relaxed);
    m_DroppedAtStart.store(0, std::memory_order_relaxed);
    m_OverflowPercentage.store(0, std::memory_order_relaxed);
    m_WindowStart.store(now, std::memory_order_relaxed);
}

void ReceiveMonitor::OnDatagram(uint32_t now)
{
    const uint32_t received = m_Received.fetch_add(1, std::memory_order_relaxed) + 1;
    // Unsigned subtraction stays right when the clock wraps. Exactly 1000 ms still belongs to the
    // window; 1001 closes it.
    if (now - m_WindowStart.load(std::memory_order_relaxed) <= 1000)
        return;
    const uint32_t dropped = m_Dropped.load(std::memory_order_relaxed);
    const uint32_t windowReceived = received - m_ReceivedAtStart.load(std::memory_order_relaxed);
    const uint32_t windowDropped = dropped - m_DroppedAtStart.load(std::memory_order_relaxed);
    // 200 received and 30 dropped give 15. Drops are counted on other threads and may belong to
    // datagrams of an earlier window, so the ratio can pass 100 and is capped.
    uint32_t percentage = windowReceived != 0 ? uint32_t(double(windowDropped) / double(windowReceived) * 100.0) : 0;
    m_OverflowPercentage.store(percentage > 100 ? 100 : percentage, std::memory_order_relaxed);
    m_ReceivedAtStart.store(received, std::memory_order_relaxed);
    m_DroppedAtStart.store(dropped, std::memory_order_relaxed);
    m_WindowStart.store(now, std::memory_order_relaxed);
}

bool ReceiveMonitor::CountDrop(uint32_t waiting, uint32_t count, uint32_t limit)
{
    if (HasRoom(waiting, count, limit))
        return false;
    // One refused call counts as one drop, whatever `count` is. With a limit of 128 and 120
    // waiting, 8 more fit and 9 do not.
    m_Dropped.fetch_add(1, std::memory_order_relaxed);
    return true;
}
