// The transport run of the milestone: two pairs of players on 127.0.0.1 drive the transport from
// their scripts and send each other 1,000 seeded messages on a reliable, an unreliable sequenced
// and a reliable fragmented channel; one pair over UDP through a relay that drops, reorders and
// duplicates from a seeded schedule, one pair over websockets. Every check is the scripts' own (see
// Managed/TransportRun.cs); the run bounds the players and reads their checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Networking/Transport/Tests/FreeLoopbackPort.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Tests/NetworkGame/Tests/NetworkGameMilestoneRuns.h"
#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"

namespace
{

// A listening end on a port of 127.0.0.1 that nothing held a moment ago; answers the name of the
// player that holds it, or "" after the last attempt. The scripts have no getter of a host's port,
// so the port is picked here and bound by the player seconds later: a test running beside this one
// may take it meanwhile. The player's host check then fails and the end starts again on another.
std::string StartListeningEnd(NetworkGamePlay& play, const std::string& name, int type, const std::string& options,
    const NetworkGameDeadline& deadline, int seconds, int& port)
{
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        port = FreeLoopbackPort(type);
        if (port == 0)
            continue;
        const std::string player = attempt == 0 ? name : name + "Again" + std::to_string(attempt);
        play.StartPlayer(player, options + " -port " + std::to_string(port), deadline.Seconds(seconds));
        bool hosted = false;
        const auto decided = [&] {
            for (const NetworkGameCheckLine& check : ReadNetworkGameChecks(play.ReadLog(player)))
                if (check.name == "host")
                {
                    hosted = check.passed;
                    return true;
                }
            return false;
        };
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(deadline.Seconds(seconds));
        while (!decided() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (hosted)
            return player;
        // Reaped, so that its log is kept with the others for a failure's reader.
        play.Stop(player);
    }
    port = 0;
    return "";
}

// What every end of either pair checks, in the order it logs them.
const std::vector<std::string> kEveryEndsChecks = {"host", "connect", "stream", "reliable_in_order", "fragmented_in_order",
    "reliable_sha256", "fragmented_sha256", "sequenced_sha256", "sequenced_losses", "statistics", "disconnect", "done"};

} // namespace

void PlayNetworkGameTransportRun(const NetworkGameDeadline& deadline)
{
    NetworkGamePlay play("QueltNetworkGameTransport");
    ASSERT_TRUE(play.Ready()) << play.Error();

    const std::string common = "-run transport -frames 3600 -seed 210 -count 1000 -largest 65527 ";
    constexpr int kSeconds = 100;
    // The listening ends hold their ports before anything is told them; the connecting ends and
    // the relay take ports of the system's choice.
    int listenPort = 0;
    int webSocketPort = 0;
    const std::string udpListen =
        StartListeningEnd(play, "udpListen", SOCK_DGRAM, common + "-role listen -way udp", deadline, kSeconds, listenPort);
    ASSERT_FALSE(udpListen.empty()) << play.ReadLog("udpListen");
    const std::string wsListen =
        StartListeningEnd(play, "wsListen", SOCK_STREAM, common + "-role listen -way ws", deadline, kSeconds, webSocketPort);
    ASSERT_FALSE(wsListen.empty()) << play.ReadLog("wsListen");
    LossyUdpRelaySchedule schedule;
    schedule.seed = 210;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    schedule.duplicatePercent = 1;
    LossyUdpRelay relay(0, uint16_t(listenPort), schedule);
    ASSERT_TRUE(relay.IsRunning());
    play.StartPlayer("udpConnect", common + "-role connect -way udp -port 0 -peerPort " + std::to_string(relay.GetPortForA()),
        deadline.Seconds(kSeconds));
    play.StartPlayer("wsConnect", common + "-role connect -way ws -port 0 -peerPort " + std::to_string(webSocketPort),
        deadline.Seconds(kSeconds));
    for (const std::string& name : {udpListen, std::string("udpConnect"), wsListen, std::string("wsConnect")})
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
