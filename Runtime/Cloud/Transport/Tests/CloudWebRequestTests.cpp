// The cloud's handlers and request: the borrowed body read in pieces, the sink handler's progress,
// single end and detaching; and the request over the real web layer against the local HTTP
// server: the headers and body a post carries, the status and response headers it reads back, an
// error status reaching the sink as a failure, redirects, and sends without the web system.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Transport/CloudDownloadSink.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/Transport/CloudWebRequest.h"
#include "Runtime/Cloud/Transport/DownloadHandlerSink.h"
#include "Runtime/Cloud/Transport/UploadHandlerBorrowed.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// Keeps the body it is given and counts how the transfer ended.
class RecordingSink final : public CloudDownloadSink
{
public:
    RecordingSink() : CloudDownloadSink(nullptr) {}
    uint64_t Write(const void* data, uint64_t size) override
    {
        m_Body.append(static_cast<const char*>(data), static_cast<size_t>(size));
        return size;
    }
    void SetContentLength(uint64_t length) override { m_ContentLength = length; }
    void OnComplete() override
    {
        // Counted before the base call marks the sink done, so that a thread waiting on IsDone
        // does not look at the count too early. OnFailed keeps the same order.
        ++m_Completed;
        CloudDownloadSink::OnComplete();
    }
    void OnFailed() override
    {
        ++m_Failed;
        CloudDownloadSink::OnFailed();
    }

    // The body and the length are plain fields, unlike the counters: a test with a real transfer
    // must not read them until the sink is done.
    std::string m_Body;
    uint64_t m_ContentLength = 0;
    std::atomic<int> m_Completed{0};
    std::atomic<int> m_Failed{0};
};

// Lets the requests of one test reach the local server's plain http.
struct LoopbackHttpAllowed
{
    // The switch is shared by the whole process, so the destructor turns it off even when an
    // ASSERT leaves the test early. Scopes must not be nested: the end of the inner one would
    // switch http off for the outer one too.
    LoopbackHttpAllowed() { SetCloudLoopbackHttpAllowed(true); }
    ~LoopbackHttpAllowed() { SetCloudLoopbackHttpAllowed(false); }
};

// Pumps the web layer's frames between looks at the sink, and gives up after 20 seconds so that a
// transfer that never ends fails the test instead of hanging it. The state is read once more at
// the end, so a finish right at the deadline still counts.
bool WaitForSink(WebTestScope& scope, const CloudDownloadSink& sink)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sink.IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        scope.PumpFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sink.IsDone();
}
} // namespace

TEST(CloudTransportHandlers, ABorrowedBodyIsReadInPiecesAndAnEmptyOneAborts)
{
    const char bytes[] = "0123456789";
    UploadHandlerBorrowed* upload = UploadHandlerBorrowed::Create(bytes, 10);
    ASSERT_NE(upload, nullptr);
    char buffer[8];
    std::string read;
    std::vector<uint64_t> counts;
    // Ten bytes in pieces of at most 4 give 4, 4 and the 2 left over; the fourth read gives 0,
    // which means the end and not a failure.
    for (int i = 0; i < 4; ++i)
    {
        const uint64_t count = upload->Read(buffer, 1, 4);
        counts.push_back(count);
        read.append(buffer, static_cast<size_t>(count));
    }
    EXPECT_EQ(counts, (std::vector<uint64_t>{4, 4, 2, 0}));
    EXPECT_EQ(read, "0123456789");
    EXPECT_EQ(upload->GetRemainingLength(), 0u);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 1.0f);
    upload->Rewind();
    EXPECT_EQ(upload->GetRemainingLength(), 10u);
    EXPECT_EQ(upload->GetData(), reinterpret_cast<const uint8_t*>(bytes)) << "borrowed, not copied";
    upload->Release();

    // An empty body counts as fully sent, with progress 1, yet reading from it is reported as a
    // failure and not as 0 bytes.
    UploadHandlerBorrowed* empty = UploadHandlerBorrowed::Create(nullptr, 0);
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
    EXPECT_EQ(empty->Read(buffer, 1, 4), UploadHandler::kReadFailure);
    empty->Release();
}

TEST(CloudTransportHandlers, TheSinkHandlerReportsProgressEndsOnceAndIsSilentOnceDetached)
{
    RecordingSink sink;
    DownloadHandlerSink* handler = DownloadHandlerSink::Create(&sink);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f) << "no announced length";
    EXPECT_EQ(handler->OnReceiveData("abc", 3), 3u);
    // Complete takes the only end, so the OnAbort after it is dropped. Progress then goes from 0.5
    // to 1 although no length was ever announced.
    handler->Complete();
    handler->OnAbort();
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    EXPECT_EQ(sink.m_Body, "abc");
    EXPECT_EQ(sink.m_Completed.load(), 1);
    EXPECT_EQ(sink.m_Failed.load(), 0) << "only the first end reaches the sink";
    handler->Release();

    RecordingSink quiet;
    DownloadHandlerSink* detached = DownloadHandlerSink::Create(&quiet);
    detached->OnReceiveContentLength(8);
    EXPECT_EQ(detached->OnReceiveData("abcd", 4), 4u);
    EXPECT_FLOAT_EQ(detached->GetProgress(), 0.5f);
    detached->Detach();
    EXPECT_EQ(detached->OnReceiveData("efgh", 4), 0u);
    // Neither end has been claimed yet, so it is the detached flag alone that keeps both calls
    // from the sink.
    detached->OnAbort();
    detached->Complete();
    EXPECT_EQ(quiet.m_Body, "abcd");
    EXPECT_EQ(quiet.m_ContentLength, 8u);
    EXPECT_EQ(quiet.m_Completed.load() + quiet.m_Failed.load(), 0);
    detached->Release();
}

TEST(CloudWebRequestConcurrency, APostCarriesItsHeadersAndBorrowedBodyAndReadsTheAnswer)
{
    LoopbackHttpAllowed loopback;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    WebTestScope scope;
    // Declared before the request and so destroyed after it: the request's destructor detaches the
    // handler that still points at this sink.
    RecordingSink sink;
    CloudWebRequest request;
    request.SetDownloadSink(&sink);
    request.SetUrl(core::string(server.URL("/echo").c_str()));
    // All three calls set one and the same header, since names compare without regard to case, and
    // the last value stays. The separate content type follows only the exact spelling, so it stops
    // at the second value.
    request.SetRequestHeader("Content-Type", "text/plain");
    request.SetRequestHeader("Content-Type", "application/json");
    request.SetRequestHeader("content-type", "application/x-other");
    request.SetRequestHeader("event_count", "2");
    EXPECT_EQ(request.GetContentType(), "application/json") << "only the exact spelling sets the content type";
    ASSERT_NE(request.GetRequestHeader("CONTENT-TYPE"), nullptr);
    EXPECT_EQ(*request.GetRequestHeader("CONTENT-TYPE"), "application/x-other");
    // Has to stay alive and unchanged through both posts, because the request keeps only the
    // pointer and the size.
    const std::string body = "{\"n\":1}\n{\"n\":2}\n";
    request.SetUploadData(body.data(), body.size());
    EXPECT_EQ(request.GetResponseHeaders().GetCount(), 0u);
    ASSERT_FALSE(request.SendPost());
    ASSERT_TRUE(WaitForSink(scope, sink));
    EXPECT_EQ(sink.m_Completed.load(), 1);
    EXPECT_EQ(request.GetResponseCode(), 200u);
    EXPECT_TRUE(request.IsDone());
    ASSERT_NE(request.GetResponseHeader("content-length"), nullptr);
    // The bytes the sink received must match the length the server announced. The two lookups
    // spell the name differently and find the same header.
    EXPECT_EQ(std::to_string(sink.m_Body.size()), request.GetResponseHeader("Content-Length")->c_str());

    const std::vector<LoggedHttpRequest> log = server.ReadRequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, body);
    // The upload handler was given "application/json" as its content type, yet the header set on
    // the request is what arrives.
    EXPECT_EQ(log[0].Header("Content-Type"), "application/x-other");
    EXPECT_EQ(log[0].Header("event_count"), "2");

    // The same object again: a fresh transfer with the same URL, body and headers.
    sink.Reset();
    ASSERT_FALSE(request.SendPost());
    ASSERT_TRUE(WaitForSink(scope, sink));
    EXPECT_EQ(server.ReadRequestLog().size(), 2u);
    EXPECT_EQ(server.ReadRequestLog()[1].body, body);
    request.Release();
}

TEST(CloudWebRequestConcurrency, AnErrorStatusFailsTheSinkAndARedirectAnswersTheLastCode)
{
    LoopbackHttpAllowed loopback;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    WebTestScope scope;
    struct Row
    {
        const char* path;
        uint32_t code;
        bool failed;
    };
    const std::string target = server.URL("/status?code=204");
    // In the redirect, %3F and %3D encode "?" and "=", so that "/status?code=204" travels as a
    // single query value. Its 302 must not reach the sink as an end: the row expects the final 204
    // and no failure. The error rows expect a failed sink while the status can still be read from
    // the request.
    const Row rows[] = {{"/status?code=503", 503, true}, {"/status?code=404", 404, true},
        {"/redirect?code=302&location=/status%3Fcode%3D204", 204, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        RecordingSink sink;
        CloudWebRequest request;
        request.SetDownloadSink(&sink);
        request.SetUrl(core::string(server.URL(row.path).c_str()));
        ASSERT_FALSE(request.SendGet());
        ASSERT_TRUE(WaitForSink(scope, sink));
        EXPECT_EQ(sink.HasFailed(), row.failed);
        EXPECT_EQ(request.GetResponseCode(), row.code);
    }
}

TEST(CloudWebRequest, WithoutTheWebSystemASendDoesNotStartAndAnAbortBeforeAnySendDoesNothing)
{
    CloudWebRequest idle;
    // No web request has been made yet, so Abort returns at once, and IsDone is false because
    // nothing has run.
    idle.Abort();
    EXPECT_FALSE(idle.IsDone());
    EXPECT_EQ(idle.GetResponseCode(), 0u);

    RecordingSink sink;
    CloudWebRequest request;
    request.SetDownloadSink(&sink);
    // An https URL passes the endpoint policy, so the send gets as far as the web request manager.
    // Plain http would be refused earlier, with a different warning.
    request.SetUrl(core::string("https://127.0.0.1:9/never"));
    // A precondition of the test: with the web system initialized, the send below could start.
    ASSERT_FALSE(GetWebRequestManager()->IsInitialized());
    LogCapture log;
    EXPECT_TRUE(request.SendPost());
    EXPECT_TRUE(log.Contains("Cannot create web request without initializing the system"));
    EXPECT_FALSE(request.IsDone());
    EXPECT_EQ(request.GetResponseCode(), 0u);
    EXPECT_FALSE(sink.IsDone()) << "the sink is told nothing";
}

TEST(CloudWebRequestConcurrency, OnlyHttpsEndpointsAreReachedAndPlainHttpOnlyToTheLoopbackInTestMode)
{
    struct Row
    {
        const char* url;
        bool normally;
        bool inTestMode;
    };
    const Row rows[] = {{"https://events.example/v1", true, true}, {"HTTPS://events.example", true, true},
        {"https://", false, false}, {"http://events.example/v1", false, false}, {"http://127.0.0.1:8080/x", false, true},
        {"http://127.0.0.1", false, true}, {"http://127.0.0.10/x", false, false}, {"http://127.0.0.1.evil.example/", false, false},
        {"ftp://events.example", false, false}, {"", false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(IsCloudEndpointAllowed(core::string(row.url)), row.normally);
        // Made only after the first check and gone at the end of the turn, so each row is first
        // judged with plain http off.
        LoopbackHttpAllowed loopback;
        EXPECT_EQ(IsCloudEndpointAllowed(core::string(row.url)), row.inTestMode);
    }
    // A refused endpoint is a send that does not start, with a warning naming it.
    WebTestScope scope;
    RecordingSink sink;
    CloudWebRequest request;
    request.SetDownloadSink(&sink);
    request.SetUrl(core::string("http://events.example/v1"));
    LogCapture log;
    EXPECT_TRUE(request.SendPost());
    EXPECT_TRUE(log.Contains("Cloud request refused: 'http://events.example/v1' is not an https endpoint."));
    // The refusal comes before a download handler is made, so nothing is there to tell the sink. A
    // caller has to go by what SendPost returns; waiting for the sink would not end.
    EXPECT_FALSE(sink.IsDone());
}
