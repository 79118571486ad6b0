// Two processes on 127.0.0.1: the echo program's server and its client exchange seeded messages
// over three kinds of channel, directly, through a lossy relay and over websockets; both must see
// connect, the same messages and a disconnect, digest the same payloads per channel and count
// what they sent as their hosts did.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Networking/Transport/Tests/FreeLoopbackPort.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Tests/TestPaths.h"

namespace
{
std::vector<std::string> ReadLines(FILE* stream)
{
    std::vector<std::string> lines;
    char line[512];
    while (fgets(line, sizeof(line), stream) != nullptr)
    {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << "\n";
    return text.str();
}
} // namespace


/// The rest of the only line that starts with `prefix`, or "(none)".
std::string After(const std::vector<std::string>& lines, const std::string& prefix)
{
    const std::vector<std::string> found = LinesStartingWith(lines, prefix);
    return found.size() == 1 ? found[0].substr(prefix.size()) : "(none)";
}

struct EchoWay
{
    const char* name;
    bool websocket;
    bool lossy;
};

TEST(TransportEcho, TwoProcessesExchangeSeededMessagesAndAgreeOnWhatArrived)
{
    const std::string program = TestProgramPath("QueltTransportEcho");
    const EchoWay ways[] = {
        {"UDP", false, false},
        {"UDP through a relay that drops, reorders and duplicates", false, true},
        {"websockets", true, false},
    };
    for (const EchoWay& way : ways)
    {
        SCOPED_TRACE(way.name);
        const std::string websocket = way.websocket ? " --websocket" : "";
        FILE* server = popen(("'" + program + "' --server 0" + websocket + " 2>&1").c_str(), "r");
        ASSERT_NE(server, nullptr);
        char first[128] = {};
        ASSERT_NE(fgets(first, sizeof(first), server), nullptr);
        unsigned port = 0;
        if (sscanf(first, "listening %u", &port) != 1 || port == 0)
        {
            pclose(server);
            FAIL() << first;
        }
        std::unique_ptr<LossyUdpRelay> relay;
        std::string bind;
        if (way.lossy)
        {
            const int clientPort = FreeLoopbackPort(SOCK_DGRAM);
            ASSERT_NE(clientPort, 0);
            LossyUdpRelaySchedule schedule;
            schedule.seed = 210;
            schedule.dropPercent = 5;
            schedule.reorderPercent = 5;
            schedule.duplicatePercent = 1;
            relay = std::make_unique<LossyUdpRelay>(uint16_t(clientPort), uint16_t(port), schedule);
            ASSERT_TRUE(relay->IsRunning());
            port = relay->GetPortForA();
            bind = " --bind " + std::to_string(clientPort);
        }

        constexpr int kCount = 1000;
        const std::string clientCommand = "'" + program + "' --client 127.0.0.1:" + std::to_string(port) +
            " --channels reliable,unreliable_seq,reliable_frag --count " + std::to_string(kCount) + " --seed 20270103" + bind + websocket +
            " 2>&1";
        FILE* client = popen(clientCommand.c_str(), "r");
        ASSERT_NE(client, nullptr);
        const std::vector<std::string> clientLines = ReadLines(client);
        const int clientStatus = pclose(client);
        const std::vector<std::string> serverLines = ReadLines(server);
        const int serverStatus = pclose(server);
        const std::string both = "client:\n" + Joined(clientLines) + "server:\n" + Joined(serverLines);
        ASSERT_EQ(clientStatus, 0) << both;
        ASSERT_EQ(serverStatus, 0) << both;

        // Both ends saw the same messages arrive at the server: every one, or all but the
        // sequenced ones the relay lost.
        const std::string delivered = After(serverLines, "events data ");
        EXPECT_EQ(After(clientLines, "events data "), delivered) << both;
        if (way.lossy)
            EXPECT_LT(std::stoi("0" + delivered), kCount) << both;
        else
            EXPECT_EQ(delivered, std::to_string(kCount)) << both;
        EXPECT_EQ(LinesStartingWith(clientLines, "event"),
            (std::vector<std::string>{"event connect", "events data " + delivered, "event disconnect error 0"}))
            << both;
        // The one disconnect datagram may be the relay's to drop: the server then times out.
        const std::string serverDisconnect = After(serverLines, "event disconnect error ");
        EXPECT_TRUE(serverDisconnect == "0" || (way.lossy && serverDisconnect == "6")) << both;
        // One digest per channel kind, alike at both ends: the sequenced one over the messages the
        // server got, which the client learns from their echoes.
        const std::vector<std::string> clientDigests = LinesStartingWith(clientLines, "sha256 ");
        EXPECT_EQ(clientDigests.size(), 3u) << both;
        EXPECT_EQ(LinesStartingWith(serverLines, "sha256 "), clientDigests) << both;
        // What each end counted as sent (the client its messages, the server its echoes) is what
        // its host counted; the websocket host keeps no figures and refuses the question.
        const std::string clientCounted = After(clientLines, "counted messages ");
        const std::string serverCounted = After(serverLines, "counted messages ");
        EXPECT_EQ(clientCounted.rfind(std::to_string(kCount) + " user bytes ", 0), 0u) << both;
        EXPECT_EQ(After(clientLines, "echoed messages "), serverCounted) << both;
        if (way.websocket)
        {
            EXPECT_EQ(After(clientLines, "host figures refused with error "), "1") << both;
            EXPECT_EQ(After(serverLines, "host figures refused with error "), "1") << both;
        }
        else
        {
            EXPECT_EQ(After(clientLines, "sent messages "), clientCounted) << both;
            EXPECT_EQ(After(serverLines, "sent messages "), serverCounted) << both;
        }
        if (relay)
        {
            relay->Stop();
            EXPECT_GT(relay->GetCounts(true).dropped, 0u);
            EXPECT_GT(relay->GetCounts(false).dropped, 0u);
        }
    }
}

TEST(TransportEcho, ArgumentsOutsideTheirFormsAreRefusedWithTheUsage)
{
    const std::string program = TestProgramPath("QueltTransportEcho");
    for (const char* arguments : {"", "--server", "--server 70000", "--server -1",
             "--client 127.0.0.1 --channels reliable --count 1 --seed 1",
             "--client 127.0.0.1:1 --channels reliable,nothing --count 1 --seed 1",
             "--client 127.0.0.1:1 --channels reliable --count 0 --seed 1",
             "--client 127.0.0.1:1 --channels reliable --count 1 --seed 1 --bind 0",
             "--client 127.0.0.1:1 --channels reliable --count 1 --seed 1 --port 5", "--websocket"})
    {
        SCOPED_TRACE(arguments);
        FILE* run = popen(("'" + program + "' " + arguments + " 2>&1").c_str(), "r");
        ASSERT_NE(run, nullptr);
        const std::string output = Joined(ReadLines(run));
        const int status = pclose(run);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
        EXPECT_NE(output.find("usage: QueltTransportEcho"), std::string::npos) << output;
    }
}
