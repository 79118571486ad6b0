#pragma once
// Test helper: the web request module as a test needs it. The scope starts the file system and the
// background worker when they do not run and initialises the manager; on leaving it waits for the
// transfer job to end, shuts the manager down and checks that the test left no "WebRequest" or
// "Curl" memory behind.
//
//     WebTestScope scope;
//     WebRequest* request = scope.NewRequest("http://127.0.0.1:...");
//     request->Send();
//     ASSERT_TRUE(scope.RunUntilDone(*request));
//
// Main thread; the scope plays the player loop's part by draining the main-thread queue.
#include <chrono>
#include <cstdint>
#include <string>

class WebRequest;

class WebTestScope
{
public:
    WebTestScope();
    ~WebTestScope();
    WebTestScope(const WebTestScope&) = delete;
    WebTestScope& operator=(const WebTestScope&) = delete;

    /// A new request for the URL (the caller releases it).
    WebRequest* NewRequest(const std::string& url);
    /// One frame's share of main-thread work: the manager's pump, then the main-thread queue.
    void PumpFrame();
    /// Pumps frames until the request is done; false when it was not within the limit.
    bool RunUntilDone(WebRequest& request, std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
    /// Pumps frames until the transfer job has ended.
    bool WaitForTransfersIdle();

private:
    bool m_OwnsBackgroundWorker = false;
    bool m_OwnsFileSystem = false;
    int64_t m_WebRequestBytesAtStart = 0;
};
