/*
 * Finds the machine's IPv4 addresses in two ways. GetLocalIPs walks the interface list, while
 * GetLocalIP lets the system choose a route by connecting a datagram socket and reads back the
 * local end, using the list only when that fails. HavePublicAddress classifies the listed
 * addresses by numeric range. The one piece of shared state is the atomic probe address.
 */
#include "Runtime/Networking/Legacy/LocalAddresses.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Networking/Kit/SystemAddress.h"

namespace
{
// A documentation-range address: connecting a datagram socket to it only asks the system for its
// route, and no host there could answer if something were sent.
constexpr const char* kDefaultProbeAddress = "198.51.100.1";
// Held in network byte order; 0 stands for the default probe address.
std::atomic<in_addr_t> s_ProbeAddress{0};

in_addr_t ProbeAddress()
{
    const in_addr_t address = s_ProbeAddress.load();
    return address != 0 ? address : inet_addr(kDefaultProbeAddress);
}

core::string FirstListedOrDefault()
{
    LocalIPList list;
    if (GetLocalIPs(list) > 0)
        return core::string(list[0]);
    return core::string("0.0.0.0");
}

bool IsInRange(uint32_t address, const char* first, const char* last)
{
    return address >= ntohl(inet_addr(first)) && address <= ntohl(inet_addr(last));
}
}

int GetLocalIPs(LocalIPList& list)
{
    memset(list, 0, sizeof(LocalIPList));
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (const ifaddrs* entry = interfaces; entry != nullptr && count < kMaxLocalIPs; entry = entry->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        memset(list[count], 0, kLocalIPLength);
        if (inet_ntop(AF_INET, &address->sin_addr, list[count], kLocalIPLength) == nullptr)
        {
            PrintConsole("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        // Loopback is wiped and the count is not advanced, so the next interface takes the same
        // slot and the list has no gaps.
        if (strcmp(list[count], "127.0.0.1") == 0)
        {
            memset(list[count], 0, kLocalIPLength);
            continue;
        }
        ++count;
    }
    freeifaddrs(interfaces);
    return count;
}

void SetLocalIPProbeAddress(const char* address)
{
    s_ProbeAddress.store(address != nullptr ? inet_addr(address) : 0);
}

core::string GetLocalIP()
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (descriptor <= 0)
    {
        perror("GetLocalIP: Error setting socket");
        if (descriptor == 0)
            close(descriptor);
        return core::string("0.0.0.0");
    }
    sockaddr_in probe = {};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(80);
    probe.sin_addr.s_addr = ProbeAddress();
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&probe), sizeof(probe)) != 0)
    {
        perror("GetLocalIP: Error during connect");
        close(descriptor);
        return FirstListedOrDefault();
    }
    sockaddr_in local = {};
    socklen_t length = sizeof(local);
    // The connect above made the system bind the socket to the address of the route's interface;
    // this reads that choice back.
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        perror("GetLocalIP: Error using getsockname");
        close(descriptor);
        return FirstListedOrDefault();
    }
    close(descriptor);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
    return core::string(text);
}

bool HavePublicAddress(const LocalIPList& list, int count)
{
    for (int i = 0; i < count && i < kMaxLocalIPs; ++i)
    {
        // One byte longer than an entry, so the copy is terminated even if the entry fills all 16
        // bytes.
        char text[kLocalIPLength + 1] = {};
        memcpy(text, list[i], kLocalIPLength);
        const uint32_t address = ntohl(inet_addr(text));
        const bool isPrivate = IsInRange(address, "169.254.0.1", "169.254.255.254") ||
            IsInRange(address, "10.0.0.1", "10.255.255.254") || IsInRange(address, "172.16.0.1", "172.31.255.254") ||
            IsInRange(address, "192.168.0.1", "192.168.255.254") || address == ntohl(inet_addr("127.0.0.1"));
        // Any public address answers, not only the last listed one.
        if (!isPrivate)
            return true;
    }
    return false;
}

bool HavePublicAddress()
{
    LocalIPList list;
    const int count = GetLocalIPs(list);
    return HavePublicAddress(list, count);
}

void ResolveServerAddress(NetKit::SystemAddress& address, const char* defaultHost, const char* errorText)
{
    if (address.binaryAddress != 0)
        return;
    // Resolving works on a copy and only the binary address is taken over, so a failure leaves the
    // caller's address untouched and its port is kept either way.
    NetKit::SystemAddress resolved = address;
    if (resolved.SetFromText(defaultHost, address.port))
        address.binaryAddress = resolved.binaryAddress;
    else
        ReportError(errorText != nullptr ? errorText : "");
}
