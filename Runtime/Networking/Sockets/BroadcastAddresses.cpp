/*
 * Collects the IPv4 broadcast addresses of the interfaces that are up, asking the kernel through
 * ioctl calls on a throwaway UDP socket. The list query names the interfaces, then each AF_INET
 * record is asked for its flags and, if they qualify, its broadcast address. Results gather in a
 * scratch buffer, are sorted and stripped of duplicates, and reach the caller only at the end. The
 * three queries come through a table of function pointers, so the same walk runs on a substitute
 * list.
 */
#include "Runtime/Networking/Sockets/BroadcastAddresses.h"

#include <algorithm>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Sockets/Socket.h"

namespace
{
int SystemInterfaceList(int descriptor, ifconf* config)
{
    return ioctl(descriptor, SIOCGIFCONF, config);
}

int SystemInterfaceFlags(int descriptor, ifreq* request)
{
    return ioctl(descriptor, SIOCGIFFLAGS, request);
}

int SystemInterfaceBroadcastAddress(int descriptor, ifreq* request)
{
    return ioctl(descriptor, SIOCGIFBRDADDR, request);
}

// Frees the request records on every way out.
struct InterfaceRecords
{
    // Running out of memory leaves `records` null instead of aborting, so the user must test it
    // before touching the buffer.
    explicit InterfaceRecords(int capacity)
        : records(static_cast<ifreq*>(
              AllocateMemory(sizeof(ifreq) * size_t(capacity), alignof(ifreq), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)))
    {
    }
    ~InterfaceRecords()
    {
        if (records != nullptr)
            FreeMemory(records, kMemZnet);
    }
    // A copy would free the same block a second time.
    InterfaceRecords(const InterfaceRecords&) = delete;
    InterfaceRecords& operator=(const InterfaceRecords&) = delete;

    ifreq* records;
};
}

const InterfaceQueries& GetSystemInterfaceQueries()
{
    // Static storage keeps the returned reference valid for every caller, including the default
    // argument of GetBroadcastAddresses.
    static const InterfaceQueries queries = {&SystemInterfaceList, &SystemInterfaceFlags, &SystemInterfaceBroadcastAddress};
    return queries;
}

int GetBroadcastAddresses(uint32_t* addresses, int capacity, const InterfaceQueries& queries)
{
    // Nothing is sent on this socket; it only supplies the descriptor that the ioctl calls need.
    Socket query(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (query.GetDescriptor() < 0)
        return -1;
    // Must precede the size calculations, where a negative capacity would turn into a huge size_t.
    if (capacity <= 0)
        return 0;
    InterfaceRecords room(capacity);
    if (room.records == nullptr)
        return -1;
    memset(room.records, 0, sizeof(ifreq) * size_t(capacity));
    ifconf config = {};
    config.ifc_len = int(sizeof(ifreq) * size_t(capacity));
    config.ifc_req = room.records;
    if (queries.list(query.GetDescriptor(), &config) < 0)
        return -1;
    // The list may only shrink the length it was given; a longer answer is not believed.
    const int count = std::min(std::max(config.ifc_len, 0) / int(sizeof(ifreq)), capacity);

    // The distinct addresses collect in the front of the caller's array only once every query
    // has succeeded: a failure must leave it untouched.
    uint32_t* found = static_cast<uint32_t*>(
        AllocateMemory(sizeof(uint32_t) * size_t(count + 1), alignof(uint32_t), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // The one spare element above keeps the request non-zero when count is 0, so null here means
    // only a failed allocation.
    if (found == nullptr)
        return -1;
    int foundCount = 0;
    for (int i = 0; i < count; ++i)
    {
        ifreq& record = room.records[i];
        if (record.ifr_addr.sa_family != AF_INET)
            continue;
        // The query works on a fresh request holding just the name, so the listed record stays as
        // it was.
        ifreq request = {};
        memcpy(request.ifr_name, record.ifr_name, sizeof(request.ifr_name));
        if (queries.flags(query.GetDescriptor(), &request) < 0)
        {
            FreeMemory(found, kMemZnet);
            return -1;
        }
        // Test the flags before the next query: they share a union with the broadcast address,
        // which overwrites them.
        if ((request.ifr_flags & IFF_UP) == 0 || (request.ifr_flags & IFF_BROADCAST) == 0)
            continue;
        if (queries.broadcastAddress(query.GetDescriptor(), &request) < 0)
        {
            FreeMemory(found, kMemZnet);
            return -1;
        }
        sockaddr_in broadcast = {};
        memcpy(&broadcast, &request.ifr_broadaddr, sizeof(broadcast));
        found[foundCount++] = broadcast.sin_addr.s_addr;
    }
    // Sorting comes first because std::unique drops only adjacent equals: 5, 3, 5 becomes 3, 5, 5
    // and then 3, 5.
    std::sort(found, found + foundCount);
    foundCount = int(std::unique(found, found + foundCount) - found);
    // foundCount never exceeds count, which is at most capacity, so the copy fits the caller's
    // array.
    if (foundCount != 0)
        memcpy(addresses, found, sizeof(uint32_t) * size_t(foundCount));
    FreeMemory(found, kMemZnet);
    return foundCount;
}
