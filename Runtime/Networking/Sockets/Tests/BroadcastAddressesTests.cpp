#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "Runtime/Networking/Sockets/BroadcastAddresses.h"

namespace
{
struct FakeInterface
{
    const char* name;
    int family;
    short flags;
    const char* broadcast;
    bool flagsFail;
    bool broadcastFails;
};

// The interface list the queries below answer from.
std::vector<FakeInterface> g_FakeInterfaces;
bool g_ListFails = false;

const FakeInterface* FindFake(const ifreq* request)
{
    for (const FakeInterface& fake : g_FakeInterfaces)
    {
        if (strncmp(fake.name, request->ifr_name, IFNAMSIZ) == 0)
            return &fake;
    }
    return nullptr;
}

int FakeList(int, ifconf* config)
{
    if (g_ListFails)
    {
        errno = EINVAL;
        return -1;
    }
    const int room = config->ifc_len / int(sizeof(ifreq));
    int written = 0;
    for (const FakeInterface& fake : g_FakeInterfaces)
    {
        if (written == room)
            break;
        ifreq& record = config->ifc_req[written++];
        memset(&record, 0, sizeof(record));
        memcpy(record.ifr_name, fake.name, std::min(strlen(fake.name), size_t(IFNAMSIZ - 1)));
        record.ifr_addr.sa_family = sa_family_t(fake.family);
    }
    config->ifc_len = written * int(sizeof(ifreq));
    return 0;
}

int FakeFlags(int, ifreq* request)
{
    const FakeInterface* fake = FindFake(request);
    if (fake == nullptr || fake->flagsFail)
    {
        errno = ENODEV;
        return -1;
    }
    request->ifr_flags = fake->flags;
    return 0;
}

int FakeBroadcast(int, ifreq* request)
{
    const FakeInterface* fake = FindFake(request);
    if (fake == nullptr || fake->broadcastFails)
    {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(fake->broadcast);
    memcpy(&request->ifr_broadaddr, &address, sizeof(address));
    return 0;
}

const InterfaceQueries kFakeQueries = {&FakeList, &FakeFlags, &FakeBroadcast};

std::string AddressText(uint32_t address)
{
    in_addr in = {};
    in.s_addr = address;
    return inet_ntoa(in);
}

constexpr short kUpBroadcast = IFF_UP | IFF_BROADCAST;
}

TEST(BroadcastAddresses, UpBroadcastInterfacesGiveTheirAddressesOnceInStoredOrder)
{
    struct Case
    {
        const char* name;
        std::vector<FakeInterface> interfaces;
        int capacity;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one ethernet and loopback",
            {{"lo", AF_INET, IFF_UP | IFF_LOOPBACK, "0.0.0.0", false, false}, {"eth0", AF_INET, kUpBroadcast, "192.168.1.255", false, false}}, 16,
            {"192.168.1.255"}},
        {"two on one subnet",
            {{"eth0", AF_INET, kUpBroadcast, "10.0.0.255", false, false}, {"eth1", AF_INET, kUpBroadcast, "10.0.0.255", false, false}}, 16,
            {"10.0.0.255"}},
        {"down, IPv6 only, or without the broadcast flag",
            {{"eth0", AF_INET, IFF_BROADCAST, "10.0.0.255", false, false}, {"eth1", AF_INET6, kUpBroadcast, "10.0.1.255", false, false},
                {"tun0", AF_INET, IFF_UP, "10.0.2.255", false, false}},
            16, {}},
        // Ascending by the address as stored (network order read as a 32-bit value on this machine).
        {"in stored order",
            {{"a", AF_INET, kUpBroadcast, "10.0.0.255", false, false}, {"b", AF_INET, kUpBroadcast, "192.168.0.255", false, false},
                {"c", AF_INET, kUpBroadcast, "172.16.0.255", false, false}},
            16, {}},
        {"only as many records as the capacity",
            {{"a", AF_INET, kUpBroadcast, "10.0.0.255", false, false}, {"b", AF_INET, kUpBroadcast, "10.0.1.255", false, false},
                {"c", AF_INET, kUpBroadcast, "10.0.2.255", false, false}},
            2, {"10.0.0.255", "10.0.1.255"}},
        // An IPv6 record is skipped before its flags are asked for, so its failing query is never made.
        {"a skipped record is not queried", {{"eth1", AF_INET6, kUpBroadcast, "10.0.1.255", true, true}}, 16, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_FakeInterfaces = c.interfaces;
        g_ListFails = false;
        std::vector<uint32_t> out(size_t(c.capacity), 0xDEADBEEFu);
        const int count = GetBroadcastAddresses(out.data(), c.capacity, kFakeQueries);
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i)
            got.push_back(AddressText(out[size_t(i)]));
        if (std::string(c.name) == "in stored order")
        {
            ASSERT_EQ(count, 3);
            EXPECT_LT(out[0], out[1]);
            EXPECT_LT(out[1], out[2]);
            continue;
        }
        EXPECT_EQ(got, c.expected);
        for (size_t i = size_t(count < 0 ? 0 : count); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xDEADBEEFu) << "nothing past the count is written";
    }
}

TEST(BroadcastAddresses, AnyFailedQueryFailsTheWholeCallAndWritesNothing)
{
    struct Case
    {
        const char* name;
        bool listFails;
        std::vector<FakeInterface> interfaces;
    };
    const Case cases[] = {
        {"the interface list", true, {{"eth0", AF_INET, kUpBroadcast, "10.0.0.255", false, false}}},
        {"the flags of a later interface", false,
            {{"eth0", AF_INET, kUpBroadcast, "10.0.0.255", false, false}, {"eth1", AF_INET, kUpBroadcast, "10.0.1.255", true, false}}},
        {"a broadcast address", false,
            {{"eth0", AF_INET, kUpBroadcast, "10.0.0.255", false, false}, {"eth1", AF_INET, kUpBroadcast, "10.0.1.255", false, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_FakeInterfaces = c.interfaces;
        g_ListFails = c.listFails;
        uint32_t out[4] = {1, 2, 3, 4};
        EXPECT_EQ(GetBroadcastAddresses(out, 4, kFakeQueries), -1);
        EXPECT_EQ(out[0], 1u);
        EXPECT_EQ(out[1], 2u);
    }
    g_ListFails = false;
}

TEST(BroadcastAddresses, TheMachinesOwnListAnswersWithinItsCapacity)
{
    // Whatever this machine has: the real queries succeed and stay within the array.
    uint32_t out[16] = {};
    const int count = GetBroadcastAddresses(out, 16);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 16);
    EXPECT_EQ(GetBroadcastAddresses(out, 0), 0);
}
