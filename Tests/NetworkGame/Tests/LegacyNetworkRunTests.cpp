// The legacy networking run of the milestone: the master server and three players on 127.0.0.1 (a
// server that registers, a client that finds it in the host list, a client that joins once the
// server sent its buffered RPC), each bounded in wall time and the players in frames too. Besides every player's
// checks, the positions the client's transform took are compared here with the ones the server
// logged, and the server's and master server's logs may name no peer but 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tests/NetworkGame/Tests/NetworkGameMilestoneRuns.h"
#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Polls `ready` every 50 ms until it holds or `seconds` passed; answers whether it held.
bool WaitFor(const std::function<bool()>& ready, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

struct LoggedPosition
{
    int index = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The lines "LEGACY <word> <index> <x> <y> <z>" of a log, in order.
std::vector<LoggedPosition> LoggedPositions(const std::string& log, const std::string& word)
{
    std::vector<LoggedPosition> positions;
    std::istringstream lines(log);
    const std::string prefix = "LEGACY " + word + " ";
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find(prefix);
        if (at == std::string::npos)
            continue;
        std::istringstream fields(line.substr(at + prefix.size()));
        LoggedPosition position;
        if (fields >> position.index >> position.x >> position.y >> position.z)
            positions.push_back(position);
    }
    return positions;
}

} // namespace

void PlayNetworkGameLegacyRun(const NetworkGameDeadline& deadline)
{
    NetworkGamePlay play("QueltNetworkGameLegacy");
    ASSERT_TRUE(play.Ready()) << play.Error();
    const std::string masterServer = NetworkGameProgramPath("QueltNetworkServer");
    ASSERT_FALSE(masterServer.empty());
    const std::string masterLog = play.Folder() + "/master-server.log";
    const int masterSeconds = deadline.Seconds(90);
    play.StartProgram("master",
        "'" + masterServer + "' --role master --port 0 --lifetime " + std::to_string(masterSeconds) + " --log '" + masterLog + "'",
        masterSeconds);
    int masterPort = 0;
    ASSERT_TRUE(WaitFor([&] { return sscanf(ReadFile(masterLog).c_str(), "master on 127.0.0.1:%d", &masterPort) == 1; },
        deadline.Seconds(10)))
        << play.Stop("master").log;
    const std::string common = "-run legacy -frames 3000 -master " + std::to_string(masterPort);
    // The server takes a port the system picks and logs it; the clients are told it, so that the
    // client can check the port the host list gives.
    play.StartPlayer("server", common + " -port 0 -seconds 45 -role server", deadline.Seconds(60));
    int serverPort = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::string log = play.ReadLog("server");
        const size_t at = log.find("listening on port ");
        return at != std::string::npos && sscanf(log.c_str() + at, "listening on port %d", &serverPort) == 1 && serverPort > 0;
    }, deadline.Seconds(20))) << play.Wait("server").log;
    const std::string toServer = common + " -port " + std::to_string(serverPort);
    play.StartPlayer("client", toServer + " -seconds 45 -role client", deadline.Seconds(60));
    // The late client may join only once the server holds the buffered call.
    const bool buffered = WaitFor([&] { return play.ReadLog("server").find("LEGACY buffered sent") != std::string::npos; },
        deadline.Seconds(45));
    EXPECT_TRUE(buffered) << play.ReadLog("server");
    if (buffered)
        play.StartPlayer("late", toServer + " -seconds 20 -role late", deadline.Seconds(30));

    const NetworkGameProcess& server = play.Wait("server");
    const NetworkGameProcess& client = play.Wait("client");
    ExpectNetworkGameChecks(server, {"legacyView", "legacyServerStarted", "legacyRegistered", "legacyPlayerConnected",
        "legacyLatePlayerConnected", "legacyRepliesArrived", "legacyDisconnected", "done"});
    ExpectNetworkGameChecks(client, {"legacyView", "legacyHostListed", "legacyConnecting", "legacyConnected", "legacyRpcsArrived",
        "legacyTransformFollowed", "legacyBufferedLive", "legacyDisconnected", "done"});
    if (buffered)
    {
        const NetworkGameProcess& late = play.Wait("late");
        ExpectNetworkGameChecks(late, {"legacyView", "legacyConnecting", "legacyConnected", "legacyBufferedLate", "legacyLateState",
            "legacyDisconnected", "done"});
        EXPECT_NE(late.log.find("OnConnectedToServer"), std::string::npos);
        ExpectOnlyLoopbackPeers(late.log, "the late client");
    }
    EXPECT_NE(server.log.find("OnPlayerConnected"), std::string::npos);
    EXPECT_NE(client.log.find("OnConnectedToServer"), std::string::npos);
    EXPECT_NE(client.log.find("OnDisconnectedFromServer"), std::string::npos);
    EXPECT_NE(server.log.find("OnDisconnectedFromServer"), std::string::npos);

    // The client's transform took exactly the positions the server logged, in order.
    const std::vector<LoggedPosition> sent = LoggedPositions(server.log, "sent");
    const std::vector<LoggedPosition> seen = LoggedPositions(client.log, "seen");
    EXPECT_EQ(sent.size(), 12u);
    ASSERT_EQ(seen.size(), sent.size()) << client.log;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_NEAR(seen[i].x, sent[i].x, 1e-4) << "position " << i + 1;
        EXPECT_NEAR(seen[i].y, sent[i].y, 1e-4) << "position " << i + 1;
        EXPECT_NEAR(seen[i].z, sent[i].z, 1e-4) << "position " << i + 1;
    }

    play.Stop("master");
    const std::string masterText = ReadFile(masterLog);
    EXPECT_NE(masterText.find("master on 127.0.0.1:"), std::string::npos) << masterText;
    // The directory names its peers: the registering server and the asking client.
    EXPECT_TRUE(std::regex_search(masterText, std::regex("peer 127\\.0\\.0\\.1:\\d+ registered a 'QueltLegacyNetworkRun' host")))
        << masterText;
    EXPECT_TRUE(std::regex_search(masterText, std::regex("peer 127\\.0\\.0\\.1:\\d+ asked for the 'QueltLegacyNetworkRun' hosts")))
        << masterText;
    ExpectOnlyLoopbackPeers(masterText, "the master server");
    ExpectOnlyLoopbackPeers(server.log, "the server");
    ExpectOnlyLoopbackPeers(client.log, "the client");
    // The server's log shows whom it connected to.
    EXPECT_NE(server.log.find("127.0.0.1:"), std::string::npos);
}
