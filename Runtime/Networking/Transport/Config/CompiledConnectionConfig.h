#pragma once
// The form of a ConnectionConfig that a host's connections read: a normalised copy with the
// values that would divide clamped, and the configuration hash both ends of a connection compare
// in the handshake. Built when a host is added; read-only afterwards, so any thread may read it.
#include <cstdint>

#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"

struct CompiledConnectionConfig
{
    /// The normalised copy; a configuration without a reliable channel has AcksType 0.
    ConnectionConfig m_Config;
    /// The CRC-32 with its bytes swapped, so that its bytes in memory are the checksum's big-endian
    /// bytes: the order a current peer sends it in.
    uint32_t m_ConfigHash = 0;

    /// The checksum as a number.
    uint32_t GetHashValue() const;
};

/// The CRC-32 of the fields both ends must agree on: the channel types, the packet and fragment
/// sizes, the time-outs, the acknowledgement window and the platform-protocol flag; nothing that
/// only paces one end.
uint32_t ComputeConnectionConfigHash(const ConnectionConfig& config);

/// Copies, normalises and hashes a configuration. A MinUpdateTimeout of 0 becomes 1 with a report:
/// the derived bandwidth and the send passes divide by it.
CompiledConnectionConfig CompileConnectionConfig(const ConnectionConfig& config);
