#pragma once
// The machine's own IPv4 addresses: the interface list, the address outgoing traffic leaves from
// and whether any of them is public. Any thread.
#include "Runtime/Memory/Containers/String.h"

namespace NetKit
{
struct SystemAddress;
}

/// Entries of the local address list, each dotted IPv4 text padded with NUL bytes.
constexpr int kMaxLocalIPs = 10;
constexpr int kLocalIPLength = 16;
using LocalIPList = char[kMaxLocalIPs][kLocalIPLength];

/// Fills the list (zeroed first) with the IPv4 addresses of the interfaces that are up, in the
/// system's order, except 127.0.0.1; the count.
int GetLocalIPs(LocalIPList& list);

/// The local address the system picks for traffic to the probe address (no datagram is sent);
/// failing that the first listed address, else "0.0.0.0".
core::string GetLocalIP();
/// The address GetLocalIP routes towards (dotted IPv4 text; null restores the default).
void SetLocalIPProbeAddress(const char* address);

/// True when any listed address lies outside the private, link-local and loopback ranges.
bool HavePublicAddress();
bool HavePublicAddress(const LocalIPList& list, int count);

/// A kit address left at binary address 0 takes the IPv4 address of `defaultHost` (its port kept);
/// when the host does not resolve, `errorText` is reported as an error and the address stays 0. An
/// address already set is left alone.
void ResolveServerAddress(NetKit::SystemAddress& address, const char* defaultHost, const char* errorText);
