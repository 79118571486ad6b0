#pragma once
// Test tool: a thread on 127.0.0.1 that forwards datagrams between two peers and, from a seeded
// schedule, drops, delays, reorders and duplicates them, keeping its own log of each decision.
// Peer A sends to GetPortForA() and receives from it; peer B likewise with GetPortForB(). The
// schedule depends on the seed and on each datagram's ordinal in its direction alone, never on
// the bytes or the timing, so a run's faults are known from the seed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Networking/Sockets/SocketAddress.h"

class UdpSocket;

struct LossyUdpRelaySchedule
{
    uint64_t seed = 1;
    /// Chances, in percent, applied in this order to each datagram.
    uint32_t dropPercent = 0;
    uint32_t reorderPercent = 0;
    uint32_t duplicatePercent = 0;
    /// Chance and length of a delay before forwarding.
    uint32_t delayPercent = 0;
    uint32_t delayMilliseconds = 0;
};

/// What the relay did with datagrams going one way.
struct LossyUdpRelayCounts
{
    uint32_t received = 0;
    uint32_t dropped = 0;
    uint32_t reordered = 0;
    uint32_t duplicated = 0;
    uint32_t delayed = 0;
    uint32_t forwarded = 0;
};

class LossyUdpRelay
{
public:
    /// Binds two ephemeral ports on 127.0.0.1; `peerA` and `peerB` are the ports the peers listen on.
    /// A `peerA` of 0 is learnt from the first datagram to GetPortForA(), so that A can take a port
    /// of the system's choice; datagrams from B before then have nowhere to go and are not counted.
    LossyUdpRelay(uint16_t peerA, uint16_t peerB, const LossyUdpRelaySchedule& schedule);
    ~LossyUdpRelay();
    LossyUdpRelay(const LossyUdpRelay&) = delete;
    LossyUdpRelay& operator=(const LossyUdpRelay&) = delete;

    bool IsRunning() const { return m_Running; }
    uint16_t GetPortForA() const { return m_PortForA; }
    uint16_t GetPortForB() const { return m_PortForB; }
    /// Counts of the direction from A to B (fromA) or B to A. Any thread.
    LossyUdpRelayCounts GetCounts(bool fromA) const;
    /// Ordinals (0-based, per direction) of the datagrams the relay dropped.
    std::vector<uint32_t> GetDroppedOrdinals(bool fromA) const;
    /// Stops the thread after it has forwarded what it holds.
    void Stop();

private:
    struct Held;
    struct Direction;
    void Run();
    void Handle(Direction& direction, const uint8_t* data, size_t length);
    void Send(Direction& direction, const uint8_t* data, size_t length);
    void ReleaseDue(Direction& direction, bool all);

    UdpSocket* m_SocketForA = nullptr;
    UdpSocket* m_SocketForB = nullptr;
    uint16_t m_PortForA = 0;
    uint16_t m_PortForB = 0;
    LossyUdpRelaySchedule m_Schedule;
    Direction* m_FromA = nullptr;
    Direction* m_FromB = nullptr;
    mutable std::mutex m_Lock;
    std::atomic<bool> m_Quit{false};
    bool m_Running = false;
    std::thread m_Thread;
};
