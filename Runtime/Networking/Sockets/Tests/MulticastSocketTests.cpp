#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/MulticastSocket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"

namespace
{
int ReadIntOption(int descriptor, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof(value);
    if (getsockopt(descriptor, level, option, &value, &length) != 0)
        return -1;
    // One-byte options come back in the low byte.
    return length == 1 ? int(*reinterpret_cast<unsigned char*>(&value)) : value;
}

// Inside a fresh network namespace: only the loopback interface, brought up, with the multicast
// range routed through it, so no datagram of the test can leave the namespace.
bool PrepareOwnNamespace()
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 && unshare(CLONE_NEWNET) != 0)
        return false;
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
        return false;
    ifreq request = {};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ready = ioctl(descriptor, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    ready = ready && ioctl(descriptor, SIOCSIFFLAGS, &request) == 0;
    rtentry route = {};
    sockaddr_in* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = inet_addr("224.0.0.0");
    sockaddr_in* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = inet_addr("240.0.0.0");
    char device[] = "lo";
    route.rt_dev = device;
    route.rt_flags = RTF_UP;
    ready = ready && ioctl(descriptor, SIOCADDRT, &route) == 0;
    close(descriptor);
    return ready;
}

// Runs in the forked child: 0 when every step held, else the number of the step that failed.
int MulticastRoundTrip()
{
    if (!PrepareOwnNamespace())
        return 100;
    MulticastSocket receiver;
    MulticastSocket sender;
    if (!receiver.SetGroup("239.255.42.99", 47999, false) || !sender.SetGroup("239.255.42.99", 47999, false))
        return 1;
    if (!receiver.Join() || !receiver.IsBound())
        return 2;
    // A second membership of the same group is refused; the socket was bound only once.
    {
        LogCapture capture;
        if (receiver.Join() || !capture.Contains("unable to join multicast group") || capture.Contains("bind failed"))
            return 3;
    }
    if (!sender.SetTTL(0) || !sender.SetLoop(true))
        return 4;
    const char message[] = "group";
    if (sender.Send(message, sizeof(message)) != int(sizeof(message)))
        return 5;
    char buffer[32] = {};
    if (!receiver.WaitForReadable(1000) || receiver.Receive(buffer, sizeof(buffer)) != int(sizeof(message)) || strcmp(buffer, message) != 0)
        return 6;
    if (receiver.WaitForReadable(50))
        return 7; // once only
    if (!receiver.Leave())
        return 8;
    if (sender.Send(message, sizeof(message)) != int(sizeof(message)))
        return 9;
    if (receiver.WaitForReadable(100))
        return 10; // not after leaving
    return 0;
}
}

TEST(MulticastSocket, OptionsReachTheSocketWithTheTimeToLiveCutToEightBits)
{
    MulticastSocket socket;
    ASSERT_GE(socket.GetDescriptor(), 0);
    EXPECT_EQ(ReadIntOption(socket.GetDescriptor(), SOL_SOCKET, SO_REUSEADDR), 1) << "several processes may join one group";
    EXPECT_TRUE(socket.SetTTL(300));
    EXPECT_EQ(ReadIntOption(socket.GetDescriptor(), IPPROTO_IP, IP_MULTICAST_TTL), 44);
    EXPECT_TRUE(socket.SetLoop(false));
    EXPECT_EQ(ReadIntOption(socket.GetDescriptor(), IPPROTO_IP, IP_MULTICAST_LOOP), 0);
    EXPECT_TRUE(socket.SetLoop(true));
    EXPECT_EQ(ReadIntOption(socket.GetDescriptor(), IPPROTO_IP, IP_MULTICAST_LOOP), 1);
    EXPECT_TRUE(socket.SetBroadcast(true));
    EXPECT_EQ(ReadIntOption(socket.GetDescriptor(), SOL_SOCKET, SO_BROADCAST), 1);

    EXPECT_TRUE(socket.SetGroup("239.1.2.3", 7777, false));
    EXPECT_TRUE(fcntl(socket.GetDescriptor(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(socket.SetGroup("239.1.2.3", 7777, true));
    EXPECT_FALSE(fcntl(socket.GetDescriptor(), F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(socket.IsBound()) << "only a join binds";
}

TEST(MulticastSocket, FailuresAreReportedAndLeaveTheSocketUsable)
{
    MulticastSocket socket;
    LogCapture capture;
    // Never joined: the platform refuses to drop a membership it does not have.
    ASSERT_TRUE(socket.SetGroup("239.1.2.3", 0, false));
    EXPECT_FALSE(socket.Leave());
    EXPECT_TRUE(capture.Contains("Socket: unable to disband multicast group, error: "));
    // Not a group address: the membership request is refused, after the bind.
    ASSERT_TRUE(socket.SetGroup("10.1.2.3", 0, false));
    EXPECT_FALSE(socket.Join());
    EXPECT_TRUE(capture.Contains("Socket: unable to join multicast group, error: "));
    EXPECT_TRUE(socket.IsBound());
    EXPECT_TRUE(socket.SetTTL(1)) << "still usable";
}

TEST(MulticastSocket, AJoinedSocketReceivesTheGroupsDatagramOnceAndNotAfterLeaving)
{
    // In a child process, so that the namespace of its own leaves this one untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(MulticastRoundTrip());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "multicast not tested: no network namespace of the test's own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}
