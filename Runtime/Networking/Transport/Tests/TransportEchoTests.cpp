// Two processes on 127.0.0.1: the echo program's server and its client exchange seeded messages
// over three kinds of channel; both must see connect, every message and an orderly disconnect,
// digest the same payloads per channel and count what they sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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

TEST(TransportEcho, TwoProcessesExchangeSeededMessagesAndAgreeOnTheirDigests)
{
    const std::string program = TestProgramPath("QueltTransportEcho");
    FILE* server = popen(("'" + program + "' --server 0 2>&1").c_str(), "r");
    ASSERT_NE(server, nullptr);
    char first[128] = {};
    ASSERT_NE(fgets(first, sizeof(first), server), nullptr);
    unsigned port = 0;
    if (sscanf(first, "listening %u", &port) != 1 || port == 0)
    {
        pclose(server);
        FAIL() << first;
    }

    constexpr int kCount = 1000;
    const std::string clientCommand = "'" + program + "' --client 127.0.0.1:" + std::to_string(port) +
        " --channels reliable,unreliable_seq,reliable_frag --count " + std::to_string(kCount) + " --seed 20270103 2>&1";
    FILE* client = popen(clientCommand.c_str(), "r");
    ASSERT_NE(client, nullptr);
    const std::vector<std::string> clientLines = ReadLines(client);
    const int clientStatus = pclose(client);
    const std::vector<std::string> serverLines = ReadLines(server);
    const int serverStatus = pclose(server);
    const std::string both = "client:\n" + Joined(clientLines) + "server:\n" + Joined(serverLines);
    ASSERT_EQ(clientStatus, 0) << both;
    ASSERT_EQ(serverStatus, 0) << both;

    // The same events in the same order at both ends.
    const std::vector<std::string> events = {"event connect", "events data 1000", "event disconnect error 0"};
    EXPECT_EQ(LinesStartingWith(clientLines, "event"), events) << both;
    EXPECT_EQ(LinesStartingWith(serverLines, "event"), events) << both;
    // One digest per channel kind, alike at both ends.
    const std::vector<std::string> clientDigests = LinesStartingWith(clientLines, "sha256 ");
    EXPECT_EQ(clientDigests.size(), 3u) << both;
    EXPECT_EQ(LinesStartingWith(serverLines, "sha256 "), clientDigests) << both;
    // Each end's host counted the messages it sent (the client's, the server's echoes) and the
    // same user bytes.
    const std::vector<std::string> clientSent = LinesStartingWith(clientLines, "sent messages ");
    ASSERT_EQ(clientSent.size(), 1u) << both;
    EXPECT_EQ(clientSent[0].rfind("sent messages 1000 user bytes ", 0), 0u) << both;
    EXPECT_EQ(LinesStartingWith(serverLines, "sent messages "), clientSent) << both;
}

TEST(TransportEcho, ArgumentsOutsideTheirFormsAreRefusedWithTheUsage)
{
    const std::string program = TestProgramPath("QueltTransportEcho");
    for (const char* arguments : {"", "--server", "--server 70000", "--server -1",
             "--client 127.0.0.1 --channels reliable --count 1 --seed 1",
             "--client 127.0.0.1:1 --channels reliable,nothing --count 1 --seed 1",
             "--client 127.0.0.1:1 --channels reliable --count 0 --seed 1"})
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
