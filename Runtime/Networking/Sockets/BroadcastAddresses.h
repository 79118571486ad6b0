#pragma once
// The broadcast addresses of the machine's IPv4 interfaces that are up, for discovery packets.
#include <cstdint>

struct ifconf;
struct ifreq;

/// The interface queries, each an ioctl result (-1 with errno on failure); tests put in their own
/// interface list.
struct InterfaceQueries
{
    /// SIOCGIFCONF: fills the records of `config`'s buffer and sets its length.
    int (*list)(int descriptor, ifconf* config);
    /// SIOCGIFFLAGS and SIOCGIFBRDADDR on the named interface.
    int (*flags)(int descriptor, ifreq* request);
    int (*broadcastAddress)(int descriptor, ifreq* request);
};

const InterfaceQueries& GetSystemInterfaceQueries();

/// Writes each distinct broadcast address (network byte order, ascending by its stored 32-bit
/// value) of the AF_INET interfaces with IFF_UP and IFF_BROADCAST among the first `capacity`
/// interface records, and returns their count. Any failed query gives -1 and writes nothing.
int GetBroadcastAddresses(uint32_t* addresses, int capacity, const InterfaceQueries& queries = GetSystemInterfaceQueries());
