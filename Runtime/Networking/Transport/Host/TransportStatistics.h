#pragma once
// What the scripts read about a host and its connections. A connection's figures are its
// session's: they start from nothing when its slot is freed, while a host's totals keep the
// sessions that ended.
#include <cstdint>

/// The figures of one connected connection.
struct ConnectionStatistics
{
    /// Milliseconds, from the newest ping that echoed one of ours.
    uint32_t roundTripTime = 0;
    uint32_t lostPackets = 0;
    /// Packets that reached us plus the ones lost on the way.
    uint32_t expectedPackets = 0;
    /// What the peer's last ping reported of our packets.
    uint8_t networkLossPercent = 0;
    uint8_t overflowLossPercent = 0;
    /// Bytes per second the pacing allows now.
    uint32_t allowedBandwidth = 0;
    /// The outgoing figures, as for a host.
    uint32_t packets = 0;
    uint32_t messages = 0;
    uint32_t userBytes = 0;
    uint32_t systemBytes = 0;
    uint32_t fullBytes = 0;
};

/// A host's outgoing totals over every session of its connections.
struct HostStatistics
{
    /// Packets handed to the output queue.
    uint32_t packets = 0;
    /// Complete messages placed into packets, and their bytes.
    uint32_t messages = 0;
    uint32_t userBytes = 0;
    /// Bytes of the packets handed to the output queue, and with the IP and UDP headers.
    uint32_t systemBytes = 0;
    uint32_t fullBytes = 0;
};
