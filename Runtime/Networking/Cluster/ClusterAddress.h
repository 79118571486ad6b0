#pragma once
// Cluster node addresses: "host:port", optionally after anything up to a last "/", where host
// and port hold only digits, asterisks and full stops ("*" any address, a port of "*" any port).
// Names are not resolved: cluster nodes are addressed by number.
#include <cstdint>

class TransportManager;

/// The host text (at most 23 characters) and the port; false with "Invalid IP format" (no ":")
/// or "Invalid IP or Port" (another character, a port text longer than 5, a port above 65535,
/// a host text too long) reported as errors.
bool ParseClusterAddress(const char* address, char (&host)[24], uint16_t& port);

/// A host of the cluster's topology on `manager` for `address`, or -1.
int32_t OpenClusterHost(TransportManager& manager, const char* address, int32_t maxConnections, uint16_t packetSize, uint16_t fragmentSize);
