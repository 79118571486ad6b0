#pragma once
// The share of received user packets the transport dropped for lack of receive records, over
// windows of about a second; the pings report it to the peer, whose sender slows down. The
// receiving thread counts datagrams, the workers count drops, atomically.
#include <atomic>
#include <cstdint>

class ReceiveMonitor
{
public:
    /// Clears the counts and starts a window at `now`.
    void Reset(uint32_t now);
    /// One datagram of at least a header's size at `now`; closes the window after 1000 ms.
    void OnDatagram(uint32_t now);
    /// Asked before `count` received messages are kept: true (they are dropped and counted) when
    /// the `waiting` ones, queued for the application, leave no room for them under `limit`.
    /// Nothing waiting always leaves room, so that a block larger than the limit still gets through.
    bool CountDrop(uint32_t waiting, uint32_t count, uint32_t limit);
    /// CountDrop's rule, without counting.
    static bool HasRoom(uint32_t waiting, uint32_t count, uint32_t limit) { return waiting == 0 || uint64_t(waiting) + count <= limit; }
    /// Datagrams counted and drops counted since the last Reset.
    uint32_t ReceivedCount() const { return m_Received.load(std::memory_order_relaxed); }
    uint32_t DroppedCount() const { return m_Dropped.load(std::memory_order_relaxed); }
    /// 0 to 100, of the last completed window.
    uint32_t OverflowPercentage() const { return m_OverflowPercentage.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_Received{0};
    std::atomic<uint32_t> m_Dropped{0};
    // Atomic too: the reactor's wake-up resets the window from the script thread while the
    // receiving thread counts.
    std::atomic<uint32_t> m_ReceivedAtStart{0};
    std::atomic<uint32_t> m_DroppedAtStart{0};
    std::atomic<uint32_t> m_OverflowPercentage{0};
    std::atomic<uint32_t> m_WindowStart{0};
};
