/*
 * Checks the helpers that list this machine's IPv4 addresses, find the local address facing a
 * probe address, decide whether a list holds a public one, and fill an unset server address from a
 * default host. The tests share no fixture, and each builds its own input. The probe address is
 * the exception: it is set in one call and used by a later one, so the test that sets it passes
 * nullptr when done.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Kit/SystemAddress.h"
#include "Runtime/Networking/Legacy/LocalAddresses.h"

namespace
{
// Entries after the given addresses stay empty because the whole list is cleared first. The caller
// passes at most kMaxLocalIPs addresses.
void FillList(LocalIPList& list, std::initializer_list<const char*> addresses)
{
    memset(list, 0, sizeof(LocalIPList));
    int index = 0;
    for (const char* address : addresses)
        snprintf(list[index++], kLocalIPLength, "%s", address);
}
}

TEST(LocalAddresses, InterfaceListHoldsDottedAddressesWithoutTheLoopbackHost)
{
    LocalIPList list;
    // The list is filled with a non-zero byte first, so the zeros checked below can only have been
    // written by GetLocalIPs.
    memset(list, 0x7F, sizeof(list));
    const int count = GetLocalIPs(list);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, kMaxLocalIPs);
    for (int i = 0; i < kMaxLocalIPs; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i][kLocalIPLength - 1], 0) << "every entry ends in NUL";
        if (i >= count)
        {
            EXPECT_EQ(list[i][0], 0) << "unused entries stay zeroed";
            continue;
        }
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, list[i], &parsed), 1) << list[i];
        EXPECT_STRNE(list[i], "127.0.0.1");
    }
}

TEST(LocalAddresses, LocalAddressTowardsALoopbackProbeIsTheLoopback)
{
    SetLocalIPProbeAddress("127.0.0.1");
    EXPECT_STREQ(GetLocalIP().c_str(), "127.0.0.1");
    SetLocalIPProbeAddress(nullptr);
}

TEST(LocalAddresses, AnyPublicAddressInTheListMakesItPublic)
{
    struct Row
    {
        std::initializer_list<const char*> addresses;
        bool isPublic;
    };
    const Row rows[] = {
        {{}, false},
        {{"127.0.0.1"}, false},
        {{"10.1.2.3", "192.168.1.4", "172.20.0.1", "169.254.3.3"}, false},
        {{"8.8.4.4"}, true},
        // The public address is not the last: it still counts.
        {{"203.0.113.9", "192.168.1.4"}, true},
        {{"172.32.0.1"}, true},
        {{"127.0.1.1"}, true},
    };
    for (const Row& row : rows)
    {
        LocalIPList list;
        FillList(list, row.addresses);
        SCOPED_TRACE(row.addresses.size() != 0 ? list[0] : "none");
        EXPECT_EQ(HavePublicAddress(list, static_cast<int>(row.addresses.size())), row.isPublic);
    }
}

// Only hosts that resolve without leaving the machine: numeric text, the hosts file's "localhost",
// and texts refused before any lookup.
TEST(LocalAddresses, ADefaultHostFillsOnlyAnUnsetServerAddress)
{
    struct Row
    {
        const char* name;
        const char* presetAddress;
        const char* defaultHost;
        const char* expected;
        bool reported;
    };
    const Row rows[] = {
        {"numeric default", nullptr, "127.0.0.1", "127.0.0.1:50005", false},
        {"host name", nullptr, "localhost", "127.0.0.1:50005", false},
        {"address set before", "10.1.2.3", "127.0.0.1", "10.1.2.3:50005", false},
        {"empty host", nullptr, "", "0.0.0.0:50005", true},
        {"no host", nullptr, nullptr, "0.0.0.0:50005", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NetKit::SystemAddress address;
        // A zero binary address is what "unset" means here. The port is set beforehand, and each
        // expected text ends in 50005 to show that resolving leaves it alone.
        address.binaryAddress = 0;
        address.port = 50005;
        if (row.presetAddress != nullptr)
        {
            ASSERT_TRUE(address.SetFromText(row.presetAddress, 50005));
        }
        // The capture starts after the preset address is parsed, so its entries come from
        // ResolveServerAddress alone.
        LogCapture log;
        ResolveServerAddress(address, row.defaultHost, "Cannot resolve facilitator address");
        EXPECT_EQ(std::string(address.ToString().c_str()), row.expected);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (row.reported)
        {
            // The count is asserted first, since entries[0] is read next.
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].message, "Cannot resolve facilitator address");
            EXPECT_EQ(entries[0].type, kLogTypeError);
        }
        else
            EXPECT_TRUE(entries.empty());
    }
}
