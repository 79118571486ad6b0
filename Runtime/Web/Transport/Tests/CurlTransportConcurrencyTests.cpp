#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/UploadHandlerRaw.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestAsyncOperation.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Requests/WebResponse.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Runtime/Web/Transport/CurlSetup.h"
#include "Runtime/Web/Transport/CurlTransferScheduler.h"
#include "Runtime/Web/Transport/CurlTransport.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
class CurlTransportConcurrencyTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Server.Start()) << m_Server.GetStartError(); }

    // A request with a buffer handler (unless told otherwise) for a path of the local server.
    WebRequest* NewRequest(const std::string& path, bool withBuffer = true)
    {
        WebRequest* request = m_Scope.NewRequest(m_Server.URL(path));
        if (request != nullptr && withBuffer)
        {
            DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
            request->SetDownloadHandler(buffer);
            buffer->Release();
        }
        return request;
    }

    // Sends and runs the request to its end.
    bool SendAndWait(WebRequest& request)
    {
        if (request.Send() != kWebErrorNone)
            return false;
        return m_Scope.RunUntilDone(request);
    }

    static std::string Body(const WebRequest& request)
    {
        const DownloadHandler* handler = request.GetDownloadHandler();
        return std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength());
    }

    static void SetBody(WebRequest& request, const std::string& body)
    {
        UploadHandlerRaw* upload = UploadHandlerRaw::Create(body.data(), body.size());
        request.SetUploadHandler(upload);
        upload->Release();
    }

    LocalHttpServer m_Server;
    WebTestScope m_Scope;
};

// A buffer that notes whether any data came before the content length.
class OrderRecordingBuffer final : public DownloadHandlerBuffer
{
public:
    static OrderRecordingBuffer* Create()
    {
        void* block = AllocateMemory(sizeof(OrderRecordingBuffer), alignof(OrderRecordingBuffer), kMemWebRequest);
        return block != nullptr ? new (block) OrderRecordingBuffer() : nullptr;
    }
    uint64_t OnReceiveData(const void* data, uint64_t length) override
    {
        if (length != 0 && !m_LengthSeen.load())
            m_DataBeforeLength.store(true);
        return DownloadHandlerBuffer::OnReceiveData(data, length);
    }
    void OnReceiveContentLength(uint64_t length) override
    {
        m_LengthSeen.store(true);
        DownloadHandlerBuffer::OnReceiveContentLength(length);
    }

    std::atomic<bool> m_LengthSeen{false};
    std::atomic<bool> m_DataBeforeLength{false};
};

bool HasNoExpectation(const LoggedHttpRequest& logged)
{
    return logged.Header("Expect").empty();
}
} // namespace

TEST_F(CurlTransportConcurrencyTest, AGetOfAMebibyteArrivesWholeIdentityOrChunked)
{
    for (const char* chunked : {"0", "1"})
    {
        SCOPED_TRACE(chunked);
        WebRequest* request = NewRequest(std::string("/bytes?length=1048576&chunked=") + chunked);
        ASSERT_NE(nullptr, request);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(WebRequest::kStateDone, request->GetState());
        EXPECT_EQ(kWebErrorNone, request->GetError());
        EXPECT_EQ(200, request->GetResponseCode());
        EXPECT_TRUE(Body(*request) == LocalHttpServer::PatternBytes(0, 1048576));
        EXPECT_FLOAT_EQ(1.0f, request->GetDownloadProgress());
        request->Release();
    }
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(2u, log.size());
    for (const LoggedHttpRequest& logged : log)
    {
        EXPECT_EQ("GET", logged.method);
        EXPECT_EQ(CurlTransport::GetUserAgent(), logged.Header("User-Agent"));
        EXPECT_EQ(GetEngineVersionText(), logged.Header("X-Quelt-Version"));
        EXPECT_TRUE(HasNoExpectation(logged));
        EXPECT_FALSE(logged.HasHeader("Transfer-Encoding"));
    }
    EXPECT_EQ(std::string("QueltPlayer/") + GetEngineVersionText() + " (QueltWebRequest/1.0, libcurl/7.51.0-DEV)",
        CurlTransport::GetUserAgent());
}

// The head and the body's first bytes come in one read, before the transfer's next progress
// report: the handler still hears the length first.
TEST_F(CurlTransportConcurrencyTest, ALengthReadWithTheFirstBytesReachesTheHandlerBeforeThem)
{
    WebRequest* request = NewRequest("/trickle?length=60000&piece=20000&pause_ms=20&with_head=1", false);
    ASSERT_NE(nullptr, request);
    OrderRecordingBuffer* buffer = OrderRecordingBuffer::Create();
    request->SetDownloadHandler(buffer);
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    EXPECT_TRUE(Body(*request) == LocalHttpServer::PatternBytes(0, 60000));
    EXPECT_TRUE(buffer->m_LengthSeen.load());
    EXPECT_FALSE(buffer->m_DataBeforeLength.load());
    buffer->Release();
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, APostSendsItsTransferEncodingAndItsBody)
{
    const std::string body = LocalHttpServer::PatternBytes(100, 5000);
    for (bool chunked : {true, false})
    {
        WebRequest* request = NewRequest("/echo");
        request->SetMethod(WebRequest::kMethodPost);
        request->SetChunkedTransfer(chunked);
        SetBody(*request, body);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(WebRequest::kStateDone, request->GetState());
        EXPECT_FLOAT_EQ(1.0f, request->GetUploadProgress());
        request->Release();
    }
    // An empty POST, without a body to wait for, asks for no 100-continue.
    WebRequest* empty = NewRequest("/echo");
    empty->SetMethod(WebRequest::kMethodPost);
    empty->SetChunkedTransfer(false);
    ASSERT_TRUE(SendAndWait(*empty));
    EXPECT_EQ(WebRequest::kStateDone, empty->GetState());
    empty->Release();

    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("chunked", log[0].Header("Transfer-Encoding"));
    EXPECT_EQ("identity", log[1].Header("Transfer-Encoding"));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ("POST", log[i].method);
        EXPECT_TRUE(log[i].body == body);
        EXPECT_EQ("application/octet-stream", log[i].Header("Content-Type"));
    }
    EXPECT_EQ("POST", log[2].method);
    EXPECT_TRUE(log[2].body.empty());
    EXPECT_TRUE(HasNoExpectation(log[2]));
}

TEST_F(CurlTransportConcurrencyTest, AnUploadHandlerWithoutDataAbortsAChunkedPost)
{
    WebRequest* request = NewRequest("/echo");
    request->SetMethod(WebRequest::kMethodPost);
    SetBody(*request, std::string());
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, AnHttpErrorEndsInStateFiveWithItsBodyKept)
{
    WebRequest* request = NewRequest("/status?code=404");
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateHTTPError, request->GetState());
    EXPECT_EQ(kWebErrorHTTP, request->GetError());
    EXPECT_EQ(404, request->GetResponseCode());
    EXPECT_EQ("status 404", Body(*request));
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, A302AfterAPostGoesOnAsAGetAndWarnsWithoutADownloadHandler)
{
    for (bool withBuffer : {true, false})
    {
        SCOPED_TRACE(withBuffer);
        const std::string target = m_Server.URL("/echo");
        WebRequest* request = NewRequest("/redirect?code=302&location=" + target, withBuffer);
        request->SetMethod(WebRequest::kMethodPost);
        request->SetChunkedTransfer(false);
        SetBody(*request, "posted body");
        LogCapture capture;
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(WebRequest::kStateDone, request->GetState());
        EXPECT_EQ(WebRequest::kMethodGet, request->GetMethod());
        EXPECT_EQ(1, request->GetRedirectsFollowed());
        ASSERT_EQ(2u, request->GetResponseCount());
        EXPECT_EQ(302, request->GetResponse(0).GetResponseCode());
        EXPECT_EQ(200, request->GetResponse(1).GetResponseCode());
        const std::string warning = "Redirect to " + target + " expects a GET, but DownloadHandler is not set";
        EXPECT_EQ(withBuffer ? 0u : 1u, capture.CountContaining(warning));
        if (withBuffer)
        {
            EXPECT_EQ(0u, Body(*request).rfind("GET /echo HTTP/1.1\n", 0));
        }
        request->Release();
    }
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ("POST", log[0].method);
    EXPECT_EQ("GET", log[1].method);
    EXPECT_TRUE(log[1].body.empty());
}

TEST_F(CurlTransportConcurrencyTest, A307ResendsTheBodyByteForByteWithTheSameHeaders)
{
    const std::string body = LocalHttpServer::PatternBytes(7, 100000);
    WebRequest* request = NewRequest("/redirect?code=307&location=/echo");
    request->SetMethod(WebRequest::kMethodPost);
    request->SetChunkedTransfer(false);
    ASSERT_EQ(kWebErrorNone, request->SetRequestHeader("X-Test", "kept", true));
    SetBody(*request, body);
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    request->Release();
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("/echo", log[1].path);
    EXPECT_EQ("POST", log[1].method);
    EXPECT_TRUE(log[1].body == body);
    for (const char* name : {"X-Test", "X-Quelt-Version", "Content-Type"})
        EXPECT_EQ(log[0].Header(name), log[1].Header(name)) << name;
}

TEST_F(CurlTransportConcurrencyTest, A301DropsTheBodyButKeepsTheMethod)
{
    WebRequest* request = NewRequest("/redirect?code=301&location=/echo");
    request->SetMethod(WebRequest::kMethodPost);
    request->SetChunkedTransfer(false);
    SetBody(*request, "dropped");
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    request->Release();
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("POST", log[1].method);
    EXPECT_TRUE(log[1].body.empty());
}

TEST_F(CurlTransportConcurrencyTest, TheResponseCodeIsReadWhileRedirectHopsAddTheirResponses)
{
    // Two hops, then a trickled body; a script may read the code every frame meanwhile.
    const auto encode = [](const std::string& text) {
        std::string encoded;
        for (char c : text)
            encoded += c == '?' ? "%3F" : c == '&' ? "%26" : c == '=' ? "%3D" : c == '%' ? "%25" : std::string(1, c);
        return encoded;
    };
    const std::string last = "/trickle?length=60000&piece=6000&pause_ms=5";
    WebRequest* request = NewRequest("/redirect?code=302&location=" + encode("/redirect?code=307&location=" + encode(last)));
    ASSERT_EQ(kWebErrorNone, request->Send());
    std::vector<int64_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        const int64_t code = request->GetResponseCode();
        if (seen.empty() || seen.back() != code)
            seen.push_back(code);
        m_Scope.PumpFrame();
    }
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    EXPECT_EQ(200, request->GetResponseCode());
    EXPECT_EQ(3u, request->GetResponseCount());
    for (int64_t code : seen)
        EXPECT_TRUE(code == 0 || code == 302 || code == 307 || code == 200) << code;
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(request->GetDownloadHandler()->GetData()),
                    request->GetDownloadHandler()->GetDataLength()) == LocalHttpServer::PatternBytes(0, 60000));
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, RedirectsThatCannotBeFollowedEndTheRequest)
{
    struct Row
    {
        std::string path;
        int32_t redirectLimit;
        int32_t error;
        size_t serverRequests;
    };
    const Row rows[] = {
        {"/redirect?code=302&location=/echo", 0, kWebErrorRedirectLimitExceeded, 1},
        {"/redirect?code=302", 32, kWebErrorInvalidRedirect, 1},
        {"/redirect?code=302&location=file:///etc/hostname", 32, kWebErrorInvalidRedirect, 1},
        {"/redirect?code=303&location=ftp://127.0.0.1/x", 32, kWebErrorInvalidRedirect, 1},
        {"/redirect?code=302&location=/redirect%3Fcode%3D302%26location%3D/echo", 1, kWebErrorRedirectLimitExceeded, 2},
    };
    size_t expectedLog = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        WebRequest* request = NewRequest(row.path);
        ASSERT_EQ(kWebErrorNone, request->SetRedirectLimit(row.redirectLimit));
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
        EXPECT_EQ(row.error, request->GetError());
        EXPECT_EQ(row.serverRequests, request->GetResponseCount());
        // The redirect's body is not the result.
        EXPECT_EQ(0u, request->GetDownloadHandler()->GetDataLength());
        request->Release();
        expectedLog += row.serverRequests;
        EXPECT_EQ(expectedLog, m_Server.ReadRequestLog().size());
    }
}

TEST_F(CurlTransportConcurrencyTest, ANewRequestFollowsThirtyTwoRedirectsAndGivesUpOnTheThirtyThird)
{
    struct Row
    {
        const char* name;
        std::string path;
        int32_t state;
        int32_t error;
        size_t responses;
    };
    const Row rows[] = {
        {"a 32-hop chain", "/chain?code=302&hops=32&to=" + std::string("/bytes%3Flength%3D5"), WebRequest::kStateDone,
            kWebErrorNone, 33},
        {"a redirect to itself", "/chain?code=302&loop=1", WebRequest::kStateFailed, kWebErrorRedirectLimitExceeded, 33},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const size_t logged = m_Server.ReadRequestLog().size();
        WebRequest* request = NewRequest(row.path);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(row.state, request->GetState());
        EXPECT_EQ(row.error, request->GetError());
        EXPECT_EQ(row.responses, request->GetResponseCount());
        EXPECT_EQ(logged + row.responses, m_Server.ReadRequestLog().size());
        if (row.error == kWebErrorNone)
        {
            EXPECT_EQ(LocalHttpServer::PatternBytes(0, 5), Body(*request));
        }
        else
        {
            EXPECT_STREQ("Redirect limit exceeded", WebRequestErrorString(row.error));
            EXPECT_EQ(0u, request->GetDownloadHandler()->GetDataLength());
        }
        request->Release();
    }
}

TEST_F(CurlTransportConcurrencyTest, CredentialHeadersDoNotFollowARedirectToAnotherHost)
{
    // Both hosts are reached through the local server as a proxy, so no name is ever resolved.
    setenv("QUELT_PROXYSERVER", m_Server.URL("").c_str(), 1);
    for (const char* target : {"http://first.invalid/echo", "http://second.invalid/echo"})
    {
        SCOPED_TRACE(target);
        WebRequest* request = m_Scope.NewRequest(std::string("http://first.invalid/redirect?code=302&location=") + target);
        request->SetRequestHeader("Authorization", "Basic dGVzdDp0ZXN0", true);
        request->SetRequestHeader("Cookie", "a=b", true);
        request->SetRequestHeader("X-Other", "kept", true);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(WebRequest::kStateDone, request->GetState());
        request->Release();
    }
    LocalHttpServer::ClearProxyEnvironment();
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ("http://first.invalid/echo", log[1].path);
    EXPECT_EQ("Basic dGVzdDp0ZXN0", log[1].Header("Authorization"));
    EXPECT_EQ("a=b", log[1].Header("Cookie"));
    EXPECT_EQ("http://second.invalid/echo", log[3].path);
    EXPECT_FALSE(log[3].HasHeader("Authorization"));
    EXPECT_FALSE(log[3].HasHeader("Cookie"));
    EXPECT_EQ("kept", log[3].Header("X-Other"));
}

TEST_F(CurlTransportConcurrencyTest, ATimeoutEndsASlowRequestInTime)
{
    WebRequest* request = NewRequest("/delay?ms=5000");
    request->SetTimeout(1500);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendAndWait(*request));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorTimeout, request->GetError());
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, AnAbortedRequestEndsInStateFourWithAbortedRequest)
{
    WebRequest* request = NewRequest("/delay?ms=4000");
    ASSERT_EQ(kWebErrorNone, request->Send());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Server.ReadRequestLog().empty() && std::chrono::steady_clock::now() < deadline)
        m_Scope.PumpFrame();
    ASSERT_EQ(WebRequest::kStateTransferring, request->GetState());
    request->Abort();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, AnEmptyCustomMethodFailsWithoutTraffic)
{
    WebRequest* request = NewRequest("/echo");
    request->SetCustomMethod("");
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorInvalidMethod, request->GetError());
    request->Release();
    WebRequest* custom = NewRequest("/echo");
    custom->SetCustomMethod("PATCH");
    SetBody(*custom, "patch body");
    custom->SetChunkedTransfer(false);
    ASSERT_TRUE(SendAndWait(*custom));
    EXPECT_EQ(WebRequest::kStateDone, custom->GetState());
    custom->Release();
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("PATCH", log[0].method);
    EXPECT_EQ("patch body", log[0].body);
}

TEST_F(CurlTransportConcurrencyTest, RequestsInFlightTogetherShareOneJobAndALaterOneStartsANewJob)
{
    CurlTransferScheduler* scheduler = GetCurlTransferScheduler();
    ASSERT_TRUE(m_Scope.WaitForTransfersIdle());
    const uint32_t jobsBefore = scheduler->GetJobsStarted();
    WebRequest* first = NewRequest("/delay?ms=700");
    WebRequest* second = NewRequest("/delay?ms=700");
    ASSERT_EQ(kWebErrorNone, first->Send());
    ASSERT_EQ(kWebErrorNone, second->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*first));
    ASSERT_TRUE(m_Scope.RunUntilDone(*second));
    EXPECT_EQ(WebRequest::kStateDone, first->GetState());
    EXPECT_EQ(WebRequest::kStateDone, second->GetState());
    EXPECT_EQ(jobsBefore + 1, scheduler->GetJobsStarted());
    ASSERT_TRUE(m_Scope.WaitForTransfersIdle());
    WebRequest* third = NewRequest("/bytes?length=10");
    ASSERT_TRUE(SendAndWait(*third));
    EXPECT_EQ(WebRequest::kStateDone, third->GetState());
    EXPECT_EQ(jobsBefore + 2, scheduler->GetJobsStarted());
    first->Release();
    second->Release();
    third->Release();
}

TEST_F(CurlTransportConcurrencyTest, ABodyCutShortEndsWithUnknownErrorAndKeepsWhatArrived)
{
    WebRequest* request = NewRequest("/short?length=1000&sent=400");
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorUnknown, request->GetError());
    EXPECT_TRUE(Body(*request) == LocalHttpServer::PatternBytes(0, 400));
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, AnAnnouncedTerabyteDoesNotReserveATerabyte)
{
    WebRequest* request = NewRequest("/short?length=1099511627776&sent=100");
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_LE(request->GetDownloadHandler()->GetCapacity(), DownloadHandlerBuffer::kMaxReservedLength);
    EXPECT_EQ(100u, request->GetDownloadHandler()->GetDataLength());
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, RepeatedResponseHeadersAreJoined)
{
    WebRequest* request = NewRequest("/headers?name=X-Repeated&count=3");
    ASSERT_TRUE(SendAndWait(*request));
    ASSERT_EQ(1u, request->GetResponseCount());
    const core::string* value = request->GetResponse(0).GetHeaders().Find("x-repeated");
    ASSERT_NE(nullptr, value);
    EXPECT_STREQ("v0,v1,v2", value->c_str());
    request->Release();
}

TEST_F(CurlTransportConcurrencyTest, ARequestReleasedRightAfterSendingStillCompletes)
{
    WebRequest* request = NewRequest("/bytes?length=20000");
    DownloadHandler* handler = request->GetDownloadHandler();
    handler->AddRef();
    ASSERT_EQ(kWebErrorNone, request->Send());
    EXPECT_EQ(kWebErrorAlreadySent, request->Send());
    request->Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetWebRequestManager()->GetLiveRequestCount() != 0 && std::chrono::steady_clock::now() < deadline)
        m_Scope.PumpFrame();
    EXPECT_EQ(0u, GetWebRequestManager()->GetLiveRequestCount());
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(20000u, handler->GetDataLength());
    handler->Release();
}

TEST_F(CurlTransportConcurrencyTest, ShutdownAbortsOnlyTheRequestInFlightAndLibcurlLivesOnUntilTheLastRequest)
{
    WebRequest* idle = NewRequest("/echo");
    WebRequest* flying = NewRequest("/delay?ms=4000");
    ASSERT_EQ(kWebErrorNone, flying->Send());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Server.ReadRequestLog().empty() && std::chrono::steady_clock::now() < deadline)
        m_Scope.PumpFrame();
    ASSERT_EQ(WebRequest::kStateTransferring, flying->GetState());
    GetWebRequestManager()->Shutdown();
    ASSERT_TRUE(m_Scope.RunUntilDone(*flying));
    EXPECT_EQ(kWebErrorAborted, flying->GetError());
    EXPECT_EQ(WebRequest::kStateCreated, idle->GetState());
    EXPECT_GT(GetCurlGlobalUserCount(), 0);
    flying->Release();
    ASSERT_TRUE(m_Scope.WaitForTransfersIdle());
    EXPECT_GT(GetCurlGlobalUserCount(), 0);
    idle->Release();
    EXPECT_EQ(0, GetCurlGlobalUserCount());
    // libcurl's global state comes back with the next user.
    GetWebRequestManager()->Initialize();
    WebRequest* again = NewRequest("/bytes?length=64");
    ASSERT_TRUE(SendAndWait(*again));
    EXPECT_EQ(WebRequest::kStateDone, again->GetState());
    EXPECT_TRUE(Body(*again) == LocalHttpServer::PatternBytes(0, 64));
    again->Release();
}

TEST_F(CurlTransportConcurrencyTest, TheProxyServerVariableCarriesRequestsAndPrintsNoPassword)
{
    const std::string proxy = "http://user:secret@127.0.0.1:" + std::to_string(m_Server.GetPort());
    setenv("QUELT_PROXYSERVER", proxy.c_str(), 1);
    setenv("QUELT_NOPROXY", "", 1);
    ConsoleCapture console;
    WebRequest* request = m_Scope.NewRequest("http://proxied.invalid/bytes?length=5");
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(buffer);
    buffer->Release();
    const bool done = SendAndWait(*request);
    LocalHttpServer::ClearProxyEnvironment();
    ASSERT_TRUE(done);
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    request->Release();
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("http://proxied.invalid/bytes?length=5", log[0].path);
    EXPECT_TRUE(log[0].HasHeader("Proxy-Authorization"));
    EXPECT_EQ(std::string::npos, console.Text().find("secret"));
    EXPECT_NE(std::string::npos, console.Text().find("Setting to: http://***@127.0.0.1:"));
}

namespace
{
std::string g_HookProxy;
std::string g_HookCredentials;

bool TestProxyFromEnvironment(const core::string&, core::string& proxy, core::string& credentials)
{
    proxy = g_HookProxy.c_str();
    credentials = g_HookCredentials.c_str();
    return true;
}
} // namespace

TEST_F(CurlTransportConcurrencyTest, TheProxyHookCarriesRequestsWithItsCredentials)
{
    g_HookProxy = "http://127.0.0.1:" + std::to_string(m_Server.GetPort());
    SetProxyFromEnvironmentHook(&TestProxyFromEnvironment);
    struct Row
    {
        std::string url;
        const char* credentials;
    };
    const Row rows[] = {
        {"http://hooked.invalid/bytes?length=3", ""},
        {"http://hooked.invalid/bytes?length=4", "user:pw"},
    };
    for (const Row& row : rows)
    {
        g_HookCredentials = row.credentials;
        WebRequest* request = m_Scope.NewRequest(row.url);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(WebRequest::kStateDone, request->GetState()) << row.url;
        request->Release();
    }
    SetProxyFromEnvironmentHook(nullptr);
    LocalHttpServer::ClearProxyEnvironment();
    const std::vector<LoggedHttpRequest> log = m_Server.ReadRequestLog();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("http://hooked.invalid/bytes?length=3", log[0].path);
    EXPECT_FALSE(log[0].HasHeader("Proxy-Authorization"));
    EXPECT_EQ("Basic dXNlcjpwdw==", log[1].Header("Proxy-Authorization"));
}

namespace
{
int g_WebOperationCompletions = 0;

void IgnoreWebOperationTarget(Object*, void*) {}

// The clean-up half runs whether or not the operation has a target object.
void CountWebOperationCompletion(void*)
{
    ++g_WebOperationCompletions;
}
} // namespace

TEST_F(CurlTransportConcurrencyTest, TheOperationCompletesOnTheMainThreadWithTheRequestsProgress)
{
    WebRequest* request = NewRequest("/bytes?length=3000");
    WebRequestAsyncOperation* operation = WebRequestAsyncOperation::Create(*request);
    ASSERT_NE(nullptr, operation);
    EXPECT_FLOAT_EQ(0.0f, operation->GetProgress());
    g_WebOperationCompletions = 0;
    operation->SetCompletionCallback(&IgnoreWebOperationTarget, nullptr, nullptr, &CountWebOperationCompletion);
    request->SetAsyncOperation(operation);
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    // The completion runs with the main-thread queue, once.
    for (int frame = 0; frame < 1000 && g_WebOperationCompletions == 0; ++frame)
        m_Scope.PumpFrame();
    EXPECT_EQ(1, g_WebOperationCompletions);
    for (int frame = 0; frame < 10; ++frame)
        m_Scope.PumpFrame();
    EXPECT_EQ(1, g_WebOperationCompletions);
    request->Release();
    operation->Release();
}

TEST_F(CurlTransportConcurrencyTest, AnOperationsProgressIsTheMeanOfTheHandlersPresent)
{
    WebRequest* request = NewRequest("/bytes?length=10", false);
    WebRequestAsyncOperation* operation = WebRequestAsyncOperation::Create(*request);
    EXPECT_FLOAT_EQ(0.0f, operation->GetProgress());
    SetBody(*request, "0123456789");
    char sent[4];
    request->GetUploadHandler()->Read(sent, 1, 4);
    EXPECT_FLOAT_EQ(0.4f, operation->GetProgress());
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    buffer->OnReceiveContentLength(10);
    buffer->OnReceiveData("01234567", 8);
    request->SetDownloadHandler(buffer);
    buffer->Release();
    EXPECT_FLOAT_EQ((0.4f + 0.8f) / 2.0f, operation->GetProgress());
    operation->Release();
    request->Release();
}
