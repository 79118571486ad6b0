// The transport run: two pairs of players on 127.0.0.1 drive the transport from their scripts and
// send each other 1,000 seeded messages on a reliable, an unreliable sequenced and a reliable
// fragmented channel; one pair over UDP through a relay that drops, reorders and duplicates from a
// seeded schedule, one pair over websockets. Every check is the scripts' own (see
// Managed/TransportRun.cs); the test bounds the players and reads their checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"

namespace
{
// A port of 127.0.0.1 that nothing holds now, for a socket of `type`.
int FreePort(int type)
{
    const int socket = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (socket >= 0 && bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        close(socket);
    return port;
}

// What every end of either pair checks, in the order it logs them.
const std::vector<std::string> kEveryEndsChecks = {"host", "connect", "stream", "reliable_in_order", "fragmented_in_order",
    "reliable_sha256", "fragmented_sha256", "sequenced_sha256", "sequenced_losses", "statistics", "disconnect", "done"};

TEST(NetworkGameTransportRunTest, TwoPairsExchangeSeededMessagesThroughALossyRelayAndOverWebsockets)
{
    NetworkGamePlay play("QueltNetworkGameTransport");
    ASSERT_TRUE(play.Ready()) << play.Error();

    const int connectPort = FreePort(SOCK_DGRAM);
    int listenPort = FreePort(SOCK_DGRAM);
    while (listenPort == connectPort)
        listenPort = FreePort(SOCK_DGRAM);
    const int webSocketPort = FreePort(SOCK_STREAM);
    ASSERT_NE(connectPort, 0);
    ASSERT_NE(listenPort, 0);
    ASSERT_NE(webSocketPort, 0);
    LossyUdpRelaySchedule schedule;
    schedule.seed = 210;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    schedule.duplicatePercent = 1;
    LossyUdpRelay relay(uint16_t(connectPort), uint16_t(listenPort), schedule);
    ASSERT_TRUE(relay.IsRunning());

    const std::string common = "-run transport -frames 3600 -seed 210 -count 1000 -largest 65527 ";
    constexpr int kSeconds = 100;
    play.StartPlayer("udpListen", common + "-role listen -way udp -port " + std::to_string(listenPort), kSeconds);
    play.StartPlayer("udpConnect",
        common + "-role connect -way udp -port " + std::to_string(connectPort) + " -peerPort " + std::to_string(relay.GetPortForA()), kSeconds);
    play.StartPlayer("wsListen", common + "-role listen -way ws -port " + std::to_string(webSocketPort), kSeconds);
    play.StartPlayer("wsConnect", common + "-role connect -way ws -port 0 -peerPort " + std::to_string(webSocketPort), kSeconds);
    for (const char* name : {"udpListen", "udpConnect", "wsListen", "wsConnect"})
    {
        SCOPED_TRACE(name);
        const NetworkGameProcess& player = play.Wait(name);
        ExpectNetworkGameChecks(player, kEveryEndsChecks);
        ExpectOnlyLoopbackPeers(player.log, name);
    }
    relay.Stop();
    // The relay did what the run is about, both ways.
    for (const bool fromConnecting : {true, false})
    {
        SCOPED_TRACE(fromConnecting ? "from the connecting end" : "from the listening end");
        const LossyUdpRelayCounts counts = relay.GetCounts(fromConnecting);
        EXPECT_GT(counts.dropped, 0u);
        EXPECT_GT(counts.reordered, 0u);
        EXPECT_GT(counts.duplicated, 0u);
    }
}
} // namespace
