// The bounded processes' helper that every network game run relies on: a process past its bound
// is killed and flagged, a FAIL, a missing check or a bad exit status fails the test, and only
// loopback peers pass the address check.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"

namespace
{
TEST(NetworkGamePlayTest, AProgramPastItsBoundIsKilledAndFlagged)
{
    NetworkGamePlay play("QueltNetworkGamePlay");
    ASSERT_TRUE(play.Ready()) << play.Error();
    const auto start = std::chrono::steady_clock::now();
    // The child the shell leaves behind goes with its group.
    play.StartProgram("sleeper", "sleep 30 & echo started; wait", 1);
    play.StartProgram("quick", "echo 'CHECK one PASS'; exit 3", 10);
    const NetworkGameProcess& sleeper = play.Wait("sleeper");
    const NetworkGameProcess& quick = play.Wait("quick");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(sleeper.outlivedBound);
    EXPECT_NE(sleeper.log.find("started"), std::string::npos) << sleeper.log;
    EXPECT_FALSE(quick.outlivedBound);
    EXPECT_EQ(quick.exitStatus, 3);
    EXPECT_NONFATAL_FAILURE(ExpectNetworkGameChecks(quick, {"one"}), "exit status");
    // Killed at its bound, it ended by a signal; the bound alone fails it too.
    EXPECT_EQ(sleeper.exitStatus, 128 + 9);
    NetworkGameProcess late = sleeper;
    late.exitStatus = 0;
    EXPECT_NONFATAL_FAILURE(ExpectNetworkGameChecks(late, {}), "still ran after its 1 s bound");
    EXPECT_EQ(play.Wait("never started").exitStatus, -1);
}

TEST(NetworkGamePlayTest, ChecksFailOnAFailLineAndOnAMissingPass)
{
    NetworkGameProcess process;
    process.name = "player";
    process.exitStatus = 0;
    process.log = "CHECK a PASS\nCHECK b FAIL got 3 expected 4\nnoise CHECK c PASS\nCHECK d PASSED\n";
    const std::vector<NetworkGameCheckLine> checks = ReadNetworkGameChecks(process.log);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[1].name, "b");
    EXPECT_FALSE(checks[1].passed);
    EXPECT_EQ(checks[1].detail, "got 3 expected 4");
    EXPECT_NONFATAL_FAILURE(ExpectNetworkGameChecks(process, {"a"}), "CHECK b FAIL got 3 expected 4");
    process.log = "CHECK a PASS\n";
    ExpectNetworkGameChecks(process, {"a"});
    // A check only mentioned, or of another word than PASS, is not one that passed.
    for (const char* missing : {"c", "d", "e"})
        EXPECT_NONFATAL_FAILURE(ExpectNetworkGameChecks(process, {missing}), std::string("no CHECK ") + missing + " PASS");
}

TEST(NetworkGamePlayTest, OnlyLoopbackAndUnspecifiedAddressesPass)
{
    struct Case
    {
        const char* log;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"peer 127.0.0.1:5000 connected, listening on 0.0.0.0:23466", {}},
        {"peer 10.0.0.7:5000 connected\nthen 127.0.0.1 and 192.168.1.20", {"10.0.0.7", "192.168.1.20"}},
        // A version of four parts inside a longer dotted run is no address.
        {"engine 2026.1.0.3.4 and mono 6.8.0.105.1", {}},
        {"PEER 127.0.0.2:41000", {"127.0.0.2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NonLoopbackAddresses(c.log), c.found) << c.log;
    EXPECT_NONFATAL_FAILURE(ExpectOnlyLoopbackPeers("from 10.1.2.3:80", "the master"), "the master saw the peer address 10.1.2.3");
}
} // namespace
