/*
 * Checks how SystemAddress turns text into an address and back, which texts it refuses, and what
 * its equality compares.
 */
#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/SystemAddress.h"

TEST(KitSystemAddress, TextBothWaysAndTheUnassignedAddress)
{
    struct Row
    {
        const char* host;
        bool parses;
        const char* text;
    };
    const Row rows[] = {
        {"127.0.0.1", true, "127.0.0.1:7000"},
        {"10.0.0.255", true, "10.0.0.255:7000"},
        {"localhost", true, "127.0.0.1:7000"},
        {"", false, nullptr},
        {nullptr, false, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.host != nullptr ? row.host : "(null)");
        NetKit::SystemAddress address;
        EXPECT_EQ(address.SetFromText(row.host, 7000), row.parses);
        if (row.parses)
        {
            EXPECT_EQ(address.ToString(), row.text);
            EXPECT_FALSE(address.IsUnassigned());
        }
        else
            EXPECT_TRUE(address.IsUnassigned()) << "a refused text leaves the address as it was";
    }
    NetKit::SystemAddress address;
    ASSERT_TRUE(address.SetFromText("192.168.1.20", 50005));
    EXPECT_EQ(address.ToString(false), "192.168.1.20");
    // The binary address lies as in memory: the first byte is the first number.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&address.binaryAddress)[0], 192);
    // systemIndex takes no part in equality: the copy gets slot 3 and still equals the original,
    // so addresses from different sources can be compared.
    NetKit::SystemAddress sameOtherSlot = address;
    sameOtherSlot.systemIndex = 3;
    EXPECT_EQ(address, sameOtherSlot);
    EXPECT_EQ(NetKit::KitGuid{1234567890123ull}.ToString(), "1234567890123");
}
