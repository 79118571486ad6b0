// The web run of the milestone: the local HTTP server on 127.0.0.1, bounded in requests and
// lifetime, and one player that downloads from it through QueltWebRequest and WWW and logs a check
// a case. The server's own log shows what reached it: every hop of the 307 chains carried the POST
// body, the uploads arrived whole, and no peer came from elsewhere than 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/NetworkGame/Tests/NetworkGameMilestoneRuns.h"
#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// The checks of Managed/NetworkGameWebRun.cs: each case through QueltWebRequest ("request.") and
// through WWW ("www."), then the cases only QueltWebRequest has.
std::vector<std::string> ExpectedWebChecks()
{
    std::vector<std::string> checks;
    for (const char* api : {"request.", "www."})
        for (const char* name : {"bytes0", "bytes1", "bytes1MiB", "bytes8MiBChunked", "headerEcho", "repeatedHeader", "redirect301Chain",
                 "redirect307PostChain", "redirectToMissing", "status404", "status500", "uploadPost"})
            checks.push_back(std::string(api) + name);
    for (const char* name : {"request.uploadPut", "request.timeout", "request.scriptHandler8MiB", "request.scriptHandlerPreallocated",
             "request.fileHandler", "done"})
        checks.push_back(name);
    return checks;
}

} // namespace

void PlayNetworkGameWebRun(const NetworkGameDeadline& deadline)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start(200, deadline.Seconds(100))) << server.GetStartError();
    NetworkGamePlay play("QueltNetworkGameWeb");
    ASSERT_TRUE(play.Ready()) << play.Error();
    // At most a minute of the headless player's 60 frames a second, and 90 s of wall time.
    play.StartPlayer("web", "-run web -role client -frames 3600 -port " + std::to_string(server.GetPort()), deadline.Seconds(90));
    const NetworkGameProcess& player = play.Wait("web");
    ExpectNetworkGameChecks(player, ExpectedWebChecks());

    const std::vector<LoggedHttpRequest> requests = server.ReadRequestLog();
    const std::string postBody = LocalHttpServer::PatternBytes(0, 64 * 1024);
    int postHops = 0;
    int uploads = 0;
    for (const LoggedHttpRequest& request : requests)
    {
        if (request.path.rfind("/chain?code=307", 0) == 0 || request.path.rfind("/verify", 0) == 0)
        {
            ++postHops;
            EXPECT_EQ(request.method, "POST") << request.path;
            EXPECT_TRUE(request.body == postBody) << request.path << ": " << request.body.size() << " bytes";
        }
        if (request.path == "/echo" && request.method != "GET")
        {
            ++uploads;
            EXPECT_EQ(request.body.size(), 100000u) << request.method;
        }
    }
    // Two chains (QueltWebRequest's and WWW's) of three hops and their target.
    EXPECT_EQ(postHops, 8);
    EXPECT_EQ(uploads, 3);
    ExpectOnlyLoopbackPeers(server.ReadLogText(), "the local HTTP server");
    EXPECT_NE(server.ReadLogText().find("PEER 127.0.0.1:"), std::string::npos);
}
