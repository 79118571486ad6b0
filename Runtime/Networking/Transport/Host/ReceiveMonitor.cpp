#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"

void ReceiveMonitor::Reset(uint32_t now)
{
    m_Received.store(0, std::memory_order_relaxed);
    m_Dropped.store(0, std::memory_order_relaxed);
    m_ReceivedAtStart = 0;
    m_DroppedAtStart = 0;
    m_OverflowPercentage.store(0, std::memory_order_relaxed);
    m_WindowStart = now;
}

void ReceiveMonitor::OnDatagram(uint32_t now)
{
    const uint32_t received = m_Received.fetch_add(1, std::memory_order_relaxed) + 1;
    if (now - m_WindowStart <= 1000)
        return;
    const uint32_t dropped = m_Dropped.load(std::memory_order_relaxed);
    const uint32_t windowReceived = received - m_ReceivedAtStart;
    const uint32_t windowDropped = dropped - m_DroppedAtStart;
    uint32_t percentage = windowReceived != 0 ? uint32_t(double(windowDropped) / double(windowReceived) * 100.0) : 0;
    m_OverflowPercentage.store(percentage > 100 ? 100 : percentage, std::memory_order_relaxed);
    m_ReceivedAtStart = received;
    m_DroppedAtStart = dropped;
    m_WindowStart = now;
}

bool ReceiveMonitor::CountDrop(uint32_t recordsInUse, uint32_t recordLimit)
{
    if (recordsInUse < recordLimit)
        return false;
    m_Dropped.fetch_add(1, std::memory_order_relaxed);
    return true;
}
