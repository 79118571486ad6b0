// The web run: the local HTTP server on 127.0.0.1, bounded in requests and lifetime, and one
// player that downloads from it through QueltWebRequest and WWW and logs a check a case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
TEST(NetworkGameWebRunTest, EveryDownloadCaseChecksOutAgainstTheLocalServer)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(200, 100)) << server.GetStartError();
    NetworkGamePlay play("QueltNetworkGameWeb");
    ASSERT_TRUE(play.Ready()) << play.Error();
    play.StartPlayer("web", "-run web -role client -frames 20000 -port " + std::to_string(server.GetPort()), 90);
    const NetworkGameProcess& player = play.Wait("web");
    ExpectNetworkGameChecks(player, {"bytes0", "done"});
}
} // namespace
