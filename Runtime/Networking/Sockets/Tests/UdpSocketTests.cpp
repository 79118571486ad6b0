/*
 * Runs UdpSocket through binding, adopting a descriptor, options, sending, receiving and closing
 * on real loopback sockets. Since the sockets are non-blocking, a test that expects data first
 * waits for readability and then receives. Failures are checked by the return value, by the state
 * of the descriptor and, in some cases, by the captured log or console text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"

TEST(UdpSocket, BindToLoopbackIsNonBlockingOnAnEphemeralPort)
{
    UdpSocket socket;
    EXPECT_EQ(socket.GetFamily(), AF_INET);
    ASSERT_TRUE(socket.Bind("127.0.0.1", 0));
    EXPECT_TRUE(socket.IsOpen());
    // Port 0 was asked for, so the number the system chose has to be read back from the
    // descriptor.
    EXPECT_GT(GetSocketPort(socket.GetDescriptor()), 0);
    EXPECT_TRUE(fcntl(socket.GetDescriptor(), F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(socket.WaitForReadable(0)) << "nothing was sent";
    char buffer[8];
    unsigned char address[kSocketAddressBufferSize];
    // Goes in as the size of the address buffer and comes back as the length of the sender's
    // record.
    uint32_t length = sizeof(address);
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof(buffer), address, &length), -1);
    // With an empty queue the call returns at once with EAGAIN instead of blocking.
    EXPECT_EQ(errno, EAGAIN);
}

TEST(UdpSocket, BindRefusesTextThatIsNoUnicastAddressAndClosesTheSocket)
{
    // The first text is well formed, but inet_addr returns the same all-ones value for it as for
    // text it cannot parse.
    const char* texts[] = {"255.255.255.255", "not an address", "1.2.3"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        UdpSocket socket;
        LogCapture capture;
        // "1.2.3" is a valid inet_addr text (1.2.0.3), which no interface of this machine has.
        const bool bound = socket.Bind(text, 0);
        EXPECT_FALSE(bound);
        EXPECT_FALSE(socket.IsOpen());
        EXPECT_EQ(socket.GetDescriptor(), -1);
        // "1.2.3" gets through the parsing and fails only at the bind itself, so the wrong-address
        // message is not expected for it.
        if (std::string(text) != "1.2.3")
        {
            EXPECT_TRUE(capture.Contains(std::string("Wrong ip address {") + text + "}"));
        }
    }
}

TEST(UdpSocket, OperationsWithoutADescriptorReportAndFail)
{
    LogCapture capture;
    // The capture comes first, so that anything logged by the constructor would be seen.
    UdpSocket socket(-1);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(capture.Empty()) << "adopting no descriptor is not a failure to switch it";
    EXPECT_FALSE(socket.Bind(nullptr, 0));
    EXPECT_TRUE(capture.Contains("Socket doesn't exist"));
    EXPECT_FALSE(socket.EnableBroadcast());
    EXPECT_FALSE(socket.SetReceiveBufferSize(65536));
}

TEST(UdpSocket, AdoptedDescriptorThatCannotBeMadeNonBlockingIsClosed)
{
    // A descriptor number that is not open: fcntl fails on it as on any unusable descriptor.
    const int unused = open("/dev/null", O_RDONLY);
    ASSERT_NE(unused, -1);
    close(unused);
    LogCapture capture;
    ConsoleCapture console;
    UdpSocket socket(unused);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(capture.Contains("failed to set blocking mode"));
    // The failure is reported twice, in the log and on the console with a different text, hence
    // the two captures.
    EXPECT_NE(console.Text().find("Error: cannot set socket in non block mode\n"), std::string::npos);
}

TEST(UdpSocket, OptionsAndAShortAddressBufferOnReceive)
{
    UdpSocket receiver;
    ASSERT_TRUE(receiver.Bind("127.0.0.1", 0));
    EXPECT_TRUE(receiver.EnableBroadcast());
    EXPECT_TRUE(receiver.SetReceiveBufferSize(65536));
    EXPECT_TRUE(receiver.SetReuseAddress(true));

    UdpSocket sender;
    ASSERT_TRUE(sender.Bind("127.0.0.1", 0));
    unsigned char target[kSocketAddressBufferSize];
    // The returned record length is passed on to SendTo; the port is the one the system gave the
    // receiver.
    const int targetLength =
        ParseSocketAddress("127.0.0.1", GetSocketPort(receiver.GetDescriptor()), target, sizeof(target), AF_INET);
    ASSERT_EQ(sender.SendTo("abcdefgh", 8, target, static_cast<uint32_t>(targetLength)), 8);
    // Receiving straight away could fail with EAGAIN, as the socket does not wait by itself.
    ASSERT_TRUE(receiver.WaitForReadable(5000));

    // The sender's record does not fit: the length that comes back never exceeds the buffer.
    unsigned char address[kSocketAddressBufferSize] = {};
    // An IPv4 record has 16 bytes, so 6 cuts it short. recvfrom itself reports the full 16 in such
    // a case, so the length must be limited to 6 before a caller uses it to read the buffer.
    uint32_t length = 6;
    // Half of the eight bytes sent; the rest of a datagram is discarded and does not come with the
    // next receive.
    char buffer[4];
    EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof(buffer), address, &length), 4) << "a datagram is cut to the buffer";
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // The buffer started out as zeros, so any other value from index 6 on would be a write past
    // the given length.
    for (size_t i = 6; i < sizeof(address); ++i)
        ASSERT_EQ(address[i], 0) << "nothing written past the given length, at " << i;
}

TEST(UdpSocket, CloseIsIdempotent)
{
    UdpSocket socket;
    ASSERT_TRUE(socket.Bind(nullptr, 0));
    // The number is kept because the socket no longer gives it out once it is closed.
    const int descriptor = socket.GetDescriptor();
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(fcntl(descriptor, F_GETFL), -1) << "the descriptor is closed";
    // Has to return without closing the old number again, which by then could belong to another
    // open file.
    socket.Close();
}
