#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"

namespace
{
// True when the machine can open an IPv6 socket on its IPv6 loopback.
bool HasIPv6Loopback()
{
    const int descriptor = socket(AF_INET6, SOCK_DGRAM, 0);
    if (descriptor == -1)
        return false;
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(descriptor);
    return bound;
}

bool HasIPv6()
{
    const int descriptor = socket(AF_INET6, SOCK_DGRAM, 0);
    if (descriptor == -1)
        return false;
    close(descriptor);
    return true;
}

// Receives one datagram within the wait, with the sender's address as text.
bool ReceiveOne(UdpSocket& socket, std::string& payload, std::string& sender)
{
    if (!socket.WaitForReadable(5000))
        return false;
    char buffer[64];
    unsigned char address[kSocketAddressBufferSize];
    uint32_t addressLength = sizeof(address);
    const int received = socket.ReceiveFrom(buffer, sizeof(buffer), address, &addressLength);
    if (received < 0)
        return false;
    payload.assign(buffer, static_cast<size_t>(received));
    sender = SocketAddressToString(address, addressLength).c_str();
    return true;
}

std::string LocalAddressText(int descriptor)
{
    unsigned char address[kSocketAddressBufferSize] = {};
    socklen_t length = sizeof(address);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(address), &length) != 0)
        return "";
    return SocketAddressToString(address, length).c_str();
}
}

TEST(SocketAddress, ParseSocketAddressAcceptsNumericTextInTheAskedFamilyOnly)
{
    struct Row
    {
        const char* host;
        int port;
        int family;
        int length;
        const char* text;
        const char* console;
    };
    const Row rows[] = {
        {"127.0.0.1", 80, AF_INET, 16, "127.0.0.1:80", ""},
        {"127.0.0.1", 80, AF_INET6, 28, "::ffff:127.0.0.1:80", ""},
        {"10.0.0.5", 7777, AF_INET6, 28, "::ffff:10.0.0.5:7777", ""},
        {"::1", 8080, AF_INET6, 28, "::1:8080", ""},
        {"::1", 8080, AF_INET, -1, nullptr, "getaddrinfo: "},
        // Bracketed text is how addresses are written with a port, not what the parser takes.
        {"[::1]", 8080, AF_INET6, -1, nullptr, "getaddrinfo: "},
        // Names are never resolved: only address text.
        {"localhost", 80, AF_INET, -1, nullptr, "getaddrinfo: "},
        {"host", 0, AF_INET6, -1, nullptr, "getaddrinfo: "},
        {"", 80, AF_INET, -1, nullptr, "getaddrinfo: "},
        {"10.0.0.5", 7777, 0, -1, nullptr, "invalid address {10.0.0.5} or port {7777}\n"},
        // A port beyond 16 bits is refused, not wrapped to another port.
        {"1.2.3.4", 70000, AF_INET, -1, nullptr, "invalid address {1.2.3.4} or port {70000}\n"},
        {"1.2.3.4", -1, AF_INET, -1, nullptr, "invalid address {1.2.3.4} or port {-1}\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.host) + " " + std::to_string(row.port) + " " + std::to_string(row.family));
        ConsoleCapture console;
        unsigned char buffer[kSocketAddressBufferSize];
        memset(buffer, 0xAB, sizeof(buffer));
        const int length = ParseSocketAddress(row.host, row.port, buffer, sizeof(buffer), row.family);
        EXPECT_EQ(length, row.length);
        if (row.text != nullptr)
        {
            EXPECT_EQ(std::string(SocketAddressToString(buffer, static_cast<uint32_t>(length)).c_str()), row.text);
            for (size_t i = static_cast<size_t>(length); i < sizeof(buffer); ++i)
                ASSERT_EQ(buffer[i], 0) << "the buffer is zeroed past the record, at " << i;
            EXPECT_EQ(console.Text(), "");
        }
        else
        {
            EXPECT_EQ(console.Text().rfind(row.console, 0), 0u) << console.Text();
        }
    }
    EXPECT_EQ(ParseSocketAddress(nullptr, 80, nullptr, 0, AF_INET), -1);
}

TEST(SocketAddress, ParseSocketAddressRefusesABufferTooSmallForTheRecord)
{
    unsigned char buffer[20] = {};
    EXPECT_EQ(ParseSocketAddress("::1", 80, buffer, sizeof(buffer), AF_INET6), -1);
    EXPECT_EQ(ParseSocketAddress("127.0.0.1", 80, buffer, sizeof(buffer), AF_INET), 16);
}

TEST(SocketAddress, AddressTextOfUnknownOrShortRecordsIsThePlaceholder)
{
    unsigned char record[kSocketAddressBufferSize] = {};
    record[0] = 0xFF;
    ConsoleCapture console;
    EXPECT_STREQ(SocketAddressToString(record, 16).c_str(), "xxxx:xx");
    EXPECT_EQ(console.Text().rfind("getnameinfo: ", 0), 0u);

    sockaddr_in6 six = {};
    six.sin6_family = AF_INET6;
    // A length shorter than the family's record is not read as that record.
    EXPECT_STREQ(SocketAddressToString(&six, 16).c_str(), "xxxx:xx");
    EXPECT_STREQ(SocketAddressToString(nullptr, 16).c_str(), "xxxx:xx");

    char host[64] = "unchanged";
    int port = 0;
    SocketAddressToHostAndPort(record, 16, host, sizeof(host), &port);
    EXPECT_EQ(port, -1);
    ASSERT_EQ(ParseSocketAddress("127.0.0.1", 443, record, sizeof(record), AF_INET), 16);
    SocketAddressToHostAndPort(record, 16, host, sizeof(host), &port);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, 443);
}

TEST(SocketAddress, IdentifierIsTheChecksumOfTheAddressBytesThenThePort)
{
    EXPECT_EQ(SocketAddressIdentifier(nullptr), 0u);
    unsigned char record[kSocketAddressBufferSize];
    ASSERT_EQ(ParseSocketAddress("127.0.0.1", 80, record, sizeof(record), AF_INET), 16);
    const unsigned char bytes[] = {127, 0, 0, 1, 0, 0, 0, 0, 0, 80};
    EXPECT_EQ(SocketAddressIdentifier(record), Crc32End(Crc32Update(Crc32Begin(), bytes, sizeof(bytes))));

    unsigned char otherPort[kSocketAddressBufferSize];
    ASSERT_EQ(ParseSocketAddress("127.0.0.1", 81, otherPort, sizeof(otherPort), AF_INET), 16);
    EXPECT_NE(SocketAddressIdentifier(record), SocketAddressIdentifier(otherPort));
}

TEST(SocketAddress, BoundSocketWithoutHostIsDualModeOnAnEphemeralPort)
{
    errno = EINVAL;
    int family = -1;
    const int descriptor = CreateBoundUdpSocket(nullptr, 0, &family);
    ASSERT_NE(descriptor, -1);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(family, HasIPv6() ? AF_INET6 : AF_INET);
    if (family == AF_INET6)
    {
        int v6Only = 1;
        socklen_t length = sizeof(v6Only);
        ASSERT_EQ(getsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, &length), 0);
        EXPECT_EQ(v6Only, 0);
    }
    const int port = GetSocketPort(descriptor);
    EXPECT_GT(port, 0);
    EXPECT_EQ(LocalAddressText(descriptor), (family == AF_INET6 ? "::" : "0.0.0.0") + std::string(":") + std::to_string(port));
    close(descriptor);
    EXPECT_EQ(GetSocketPort(descriptor), -1) << "a closed descriptor has no port";
}

TEST(SocketAddress, BoundSocketOnTheAskedAddressOnly)
{
    int family = -1;
    const int descriptor = CreateBoundUdpSocket("127.0.0.1", 0, &family);
    ASSERT_NE(descriptor, -1);
    EXPECT_EQ(family, AF_INET);
    const int port = GetSocketPort(descriptor);
    EXPECT_EQ(LocalAddressText(descriptor), "127.0.0.1:" + std::to_string(port));
    close(descriptor);
}

TEST(SocketAddress, DatagramsFromBothLoopbacksArriveWithTheirSenderText)
{
    int family = 0;
    const int descriptor = CreateBoundUdpSocket(nullptr, 0, &family);
    ASSERT_NE(descriptor, -1);
    if (family != AF_INET6)
    {
        close(descriptor);
        GTEST_SKIP() << "this machine opens no IPv6 socket, so the dual-mode receiver cannot be made";
    }
    UdpSocket receiver(descriptor);
    receiver.SetFamily(family);
    ASSERT_TRUE(receiver.IsOpen());
    const int port = GetSocketPort(receiver.GetDescriptor());

    UdpSocket fromFour;
    ASSERT_TRUE(fromFour.Bind("127.0.0.1", 0));
    unsigned char target[kSocketAddressBufferSize];
    int targetLength = ParseSocketAddress("127.0.0.1", port, target, sizeof(target), AF_INET);
    ASSERT_EQ(targetLength, 16);
    ASSERT_EQ(fromFour.SendTo("four", 4, target, static_cast<uint32_t>(targetLength)), 4);
    std::string payload;
    std::string sender;
    ASSERT_TRUE(ReceiveOne(receiver, payload, sender));
    EXPECT_EQ(payload, "four");
    EXPECT_EQ(sender, "::ffff:127.0.0.1:" + std::to_string(GetSocketPort(fromFour.GetDescriptor())));

    if (!HasIPv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback (::1), so no datagram can come from it";
    const int sixDescriptor = socket(AF_INET6, SOCK_DGRAM, 0);
    ASSERT_NE(sixDescriptor, -1);
    UdpSocket fromSix(sixDescriptor);
    targetLength = ParseSocketAddress("::1", port, target, sizeof(target), AF_INET6);
    ASSERT_EQ(targetLength, 28);
    ASSERT_EQ(fromSix.SendTo("six", 3, target, static_cast<uint32_t>(targetLength)), 3);
    ASSERT_TRUE(ReceiveOne(receiver, payload, sender));
    EXPECT_EQ(payload, "six");
    EXPECT_EQ(sender, "::1:" + std::to_string(GetSocketPort(fromSix.GetDescriptor())));
}

TEST(SocketAddress, BindToATakenPortIsReportedOnceAndNoOtherEntryIsTried)
{
    int family = 0;
    const int first = CreateBoundUdpSocket(nullptr, 0, &family);
    ASSERT_NE(first, -1);
    const int port = GetSocketPort(first);
    ASSERT_GT(port, 0);

    LogCapture capture;
    ConsoleCapture console;
    int secondFamily = -1;
    const int second = CreateBoundUdpSocket(nullptr, static_cast<uint16_t>(port), &secondFamily);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(secondFamily, family) << "the family of the entry whose bind failed";
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, std::string("Socket: bind failed, error: ") + SocketErrorString(EADDRINUSE).c_str() + "(98)");
    EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeError));
    EXPECT_EQ(console.Text().find("cannot bind"), std::string::npos);

    // A second entry would have been the wildcard IPv4 address: it must still be free.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(probe, -1);
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<uint16_t>(port));
    if (family == AF_INET6)
    {
        // The dual-mode socket holds the IPv4 side of the port too.
        EXPECT_NE(bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    }
    close(probe);
    close(first);
}
