/*
 * Gives a test a running web module and checks on destruction that nothing was left behind. The
 * constructor records the memory baseline and creates only the services that are missing; the
 * destructor drains transfers, requests and jobs before it compares the counts. The wait helpers
 * act as the player loop by pumping frames, because requests need main-thread steps to finish.
 */
#include "Runtime/Web/Tests/WebTestScope.h"

#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Transport/CurlSetup.h"
#include "Runtime/Web/Transport/CurlTransferScheduler.h"

WebTestScope::WebTestScope()
{
    // Read before the set-up below, so whatever that allocates under this label must be gone again
    // at the end.
    m_WebRequestBytesAtStart = GetMemoryLabelLiveBytes(kMemWebRequest);
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        m_OwnsFileSystem = true;
    }
    if (GetBackgroundWorker() == nullptr)
    {
        CreateBackgroundWorker();
        m_OwnsBackgroundWorker = true;
    }
    GetWebRequestManager()->Initialize();
}

WebTestScope::~WebTestScope()
{
    EXPECT_TRUE(WaitForTransfersIdle());
    GetWebRequestManager()->Shutdown();
    // Requests released by their pipeline go on a worker: let the last ones finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Pumping rather than just sleeping matters: a request waiting for a main-thread step would
    // otherwise keep its reference until the deadline.
    while (GetWebRequestManager()->GetLiveRequestCount() != 0 && std::chrono::steady_clock::now() < deadline)
        PumpFrame();
    EXPECT_EQ(0u, GetWebRequestManager()->GetLiveRequestCount()) << "a request was never released";
    GetBackgroundWorker()->WaitForAllJobs();
    // Runs what the last jobs queued for the main thread, while the worker still exists.
    GetBackgroundWorker()->ProcessRequests();
    if (m_OwnsBackgroundWorker)
        DestroyBackgroundWorker();
    if (m_OwnsFileSystem)
        DestroyFileSystem();
    EXPECT_EQ(0, GetCurlGlobalUserCount());
    EXPECT_EQ(0, GetMemoryLabelLiveBytes(kMemCurl)) << "libcurl's memory outlived its last user";
    EXPECT_EQ(m_WebRequestBytesAtStart, GetMemoryLabelLiveBytes(kMemWebRequest)) << "the test left web request memory behind";
}

// The caller owns the one reference and must release it, or the destructor waits out its 20
// seconds and reports the request.
WebRequest* WebTestScope::NewRequest(const std::string& url)
{
    WebRequest* request = GetWebRequestManager()->CreateRequest();
    if (request != nullptr)
        request->SetURL(url.c_str());
    return request;
}

void WebTestScope::PumpFrame()
{
    // Same order as in the player loop, where the manager's entry comes just before the worker's
    // main-thread step.
    GetWebRequestManager()->Update();
    GetBackgroundWorker()->ProcessRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WebTestScope::RunUntilDone(WebRequest& request, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!request.IsDone())
    {
        // On a timeout the request is left running; it is not aborted here.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpFrame();
    }
    return true;
}

bool WebTestScope::WaitForTransfersIdle()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetCurlTransferScheduler()->IsRunning())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpFrame();
    }
    return true;
}
