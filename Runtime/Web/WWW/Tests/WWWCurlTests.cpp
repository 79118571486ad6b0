/*
 * Runs the libcurl download against a local HTTP server and checks what a caller sees: body bytes,
 * error texts, transfer results, buffer capacity and threads. The fixture starts one server per
 * test; Get starts a download through the public factory, and Body blocks until it has ended.
 * Tests that need a transfer in flight use the slow "/trickle" answer and wait for its first bytes
 * before they act. The server's request log shows what really went over the wire, including that
 * refused requests and excess redirects never reach it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <curl/curl.h>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Web/WWW/WWWCurl.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// The threads of this process now.
int WWWCurlThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        // Linux lists each thread of the process as one entry here; "." and ".." are skipped. If
        // the folder cannot be opened the count stays 0.
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

class WWWCurlConcurrencyTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Server.Start(200, 120)) << m_Server.GetStartError(); }

    // Null data with length -1 makes a plain GET. The caller owns the result and must Release it.
    WWW* Get(const std::string& path) { return WWW::Create(m_Server.URL(path).c_str(), nullptr, -1, WWWHeaders(), false, WWWCacheKey(), 0); }
    static std::string Body(WWW& download)
    {
        // GetData blocks until the transfer has ended, so the size read after it is final. Null
        // data gives an empty string.
        const uint8_t* data = download.GetData();
        return data != nullptr ? std::string(reinterpret_cast<const char*>(data), download.GetSize()) : std::string();
    }
    // Waits (bounded) until the download received at least one byte.
    static bool WaitForFirstBytes(WWW& download)
    {
        // At most 5000 sleeps of 1 ms, so a dead server fails the test after some seconds instead
        // of hanging it.
        for (int i = 0; i < 5000 && download.GetPartialSize() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return download.GetPartialSize() != 0;
    }

    LocalHttpServer m_Server;
};

TEST_F(WWWCurlConcurrencyTest, AMebibyteArrivesByteForByteIntoABufferSizedOnce)
{
    constexpr size_t kLength = 1 << 20;
    WWW* download = Get("/bytes?length=1048576");
    EXPECT_EQ(download->GetType(), 0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of a mebibyte each.
    EXPECT_TRUE(Body(*download) == LocalHttpServer::PatternBytes(0, kLength));
    EXPECT_EQ(download->GetError(), nullptr);
    EXPECT_TRUE(download->IsDone());
    EXPECT_EQ(download->GetProgress(), 1.0f);
    EXPECT_EQ(download->GetETA(), 0.0);
    // A capacity of exactly 1048576 shows that the buffer was reserved from Content-Length and did
    // not grow while the data came in.
    EXPECT_EQ(static_cast<WWWCurl*>(download)->GetCapacity(), kLength);
    const std::string headers = download->GetResponseHeaders().c_str();
    // The double line end is expected: one comes with the header line, the other is added by
    // HeaderLine.
    EXPECT_NE(headers.find("Content-Length: 1048576\r\n\r\n"), std::string::npos);
    // The request went out through WWW::Create's header rule and the backend's agent.
    const LoggedHttpRequest request = m_Server.ReadRequestLog().at(0);
    EXPECT_EQ(request.Header("X-Quelt-Version"), GetEngineVersion());
    // rfind with position 0 looks only at the start, so this is a prefix check.
    EXPECT_EQ(request.Header("User-Agent").rfind("QueltPlayer/", 0), 0u);
    download->Release();
}

TEST_F(WWWCurlConcurrencyTest, TheLastResponsesStatusLineDecidesTheError)
{
    struct Row
    {
        const char* name;
        std::string path;
        const char* error;
        std::string body;
    };
    // The error text is the status line after its first blank, up to the line feed, hence the
    // trailing "\r". In the redirect rows "%3F" and "%3D" keep the inner query inside the location
    // parameter.
    const Row rows[] = {
        {"404", "/status?code=404", "404 Not Found\r", "status 404"},
        {"500", "/status?code=500", "500 Internal Server Error\r", "status 500"},
        {"302 to a 404", "/redirect?code=302&location=/status%3Fcode%3D404", "404 Not Found\r", "status 404"},
        {"302 to a 200", "/redirect?code=302&location=/bytes%3Flength%3D3", nullptr, LocalHttpServer::PatternBytes(0, 3)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WWW* download = Get(row.path);
        // The body is still received.
        EXPECT_EQ(Body(*download), row.body);
        if (row.error == nullptr)
        {
            EXPECT_EQ(download->GetError(), nullptr);
        }
        else
        {
            EXPECT_STREQ(download->GetError(), row.error);
        }
        download->Release();
    }
}

TEST_F(WWWCurlConcurrencyTest, RedirectsStayOnHttp)
{
    // The server's own port, so only the scheme rule can refuse the hop.
    const std::string rows[] = {"ftp://127.0.0.1:" + std::to_string(m_Server.GetPort()) + "/x",
        "gopher://127.0.0.1:" + std::to_string(m_Server.GetPort()) + "/x"};
    for (const std::string& target : rows)
    {
        SCOPED_TRACE(target);
        WWW* download = Get("/redirect?code=302&location=" + target);
        download->BlockUntilDone();
        EXPECT_NE(download->GetError(), nullptr);
        EXPECT_EQ(static_cast<WWWCurl*>(download)->GetTransferResult(), 1); // unsupported protocol
        download->Release();
    }
}

TEST_F(WWWCurlConcurrencyTest, ThirtyTwoRedirectsAreFollowedAndTheThirtyThirdEndsTheDownload)
{
    const size_t before = m_Server.ReadRequestLog().size();
    WWW* chain = Get("/chain?code=302&hops=32&to=/bytes%3Flength%3D5");
    EXPECT_EQ(Body(*chain), LocalHttpServer::PatternBytes(0, 5));
    EXPECT_EQ(chain->GetError(), nullptr);
    chain->Release();
    // 32 redirect answers plus the final body make 33 requests.
    EXPECT_EQ(m_Server.ReadRequestLog().size(), before + 33);

    WWW* loop = Get("/chain?code=302&loop=1");
    loop->BlockUntilDone();
    EXPECT_EQ(static_cast<WWWCurl*>(loop)->GetTransferResult(), CURLE_TOO_MANY_REDIRECTS);
    ASSERT_NE(loop->GetError(), nullptr);
    EXPECT_EQ(std::string(loop->GetError()).rfind(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS), 0), 0u) << loop->GetError();
    loop->Release();
    // The first answer and its 32 followed redirects, no more.
    EXPECT_EQ(m_Server.ReadRequestLog().size(), before + 33 + 33);
}

TEST_F(WWWCurlConcurrencyTest, AHugeAnnouncedLengthReservesNoMoreThanTheUpFrontLimit)
{
    // Announces 4,000,000,000 bytes but sends 1000, then closes.
    WWW* download = Get("/short?length=4000000000&sent=1000");
    download->BlockUntilDone();
    EXPECT_LE(static_cast<WWWCurl*>(download)->GetCapacity(), kWWWCurlMaxUpFrontReserve);
    // Bytes that came in before the failure are kept.
    EXPECT_EQ(download->GetPartialSize(), 1000u);
    // The connection closed early: a transfer error.
    EXPECT_NE(download->GetError(), nullptr);
    download->Release();
}

TEST_F(WWWCurlConcurrencyTest, BadPostArgumentsFailAtOnceWithoutAThread)
{
    struct Row
    {
        const uint8_t* data;
        int32_t length;
        const char* error;
    };
    const uint8_t bytes[] = {1, 2, 3};
    const Row rows[] = {
        {nullptr, 3, "Internal error when creating request. Post data is NULL but length is larger than 0"},
        {bytes, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.error);
        WWW* download = WWW::Create(m_Server.URL("/echo").c_str(), row.data, row.length, WWWHeaders(), false, WWWCacheKey(), 0);
        // Checked right after Create without any wait: a refused request is finished before the
        // factory returns.
        EXPECT_TRUE(download->IsDownloadThreadDone());
        EXPECT_TRUE(download->IsDone());
        EXPECT_STREQ(download->GetError(), row.error);
        EXPECT_EQ(static_cast<WWWCurl*>(download)->GetTransferResult(), -1);
        download->Release();
    }
    EXPECT_TRUE(m_Server.ReadRequestLog().empty());
}

TEST_F(WWWCurlConcurrencyTest, PostBytesAreSentAndANegativeLengthMakesAGet)
{
    const std::string body(70000, 'p');
    WWW* post = WWW::Create(m_Server.URL("/echo").c_str(), reinterpret_cast<const uint8_t*>(body.data()),
        static_cast<int32_t>(body.size()), WWWHeaders(), false, WWWCacheKey(), 0);
    // The same pointer with length -1: the data is ignored and no body is sent.
    WWW* get = WWW::Create(m_Server.URL("/echo").c_str(), reinterpret_cast<const uint8_t*>(body.data()), -1, WWWHeaders(),
        false, WWWCacheKey(), 0);
    post->BlockUntilDone();
    get->BlockUntilDone();
    EXPECT_EQ(post->GetUploadProgress(), 1.0f);
    EXPECT_EQ(Body(*post).rfind("POST /echo", 0), 0u);
    EXPECT_EQ(Body(*get).rfind("GET /echo", 0), 0u);
    bool postSeen = false;
    for (const LoggedHttpRequest& request : m_Server.ReadRequestLog())
    {
        // Both requests run at once, so their order in the log is not fixed; the POST is found by
        // its method.
        if (request.method != "POST")
            continue;
        postSeen = true;
        EXPECT_TRUE(request.body == body);
        EXPECT_FALSE(request.HasHeader("Expect"));
    }
    // Without this the checks in the loop would pass when no POST had been logged.
    EXPECT_TRUE(postSeen);
    post->Release();
    get->Release();
}

TEST_F(WWWCurlConcurrencyTest, CancelMidTransferStopsTheThreadWithTheCancelText)
{
    // 400 pieces with a pause of 10 ms each take about 4 seconds, long enough to cancel in
    // between.
    WWW* download = Get("/trickle?length=400000&piece=1000&pause_ms=10");
    ASSERT_TRUE(WaitForFirstBytes(*download));
    {
        // The download is still running and has no error yet, so the "not completed" message is
        // due.
        LogCapture capture;
        EXPECT_FALSE(download->HasDownloadedOrMayBlock());
        EXPECT_TRUE(capture.Contains("You are trying to load data from a www stream which has not completed the download "
                                     "yet.\nYou need to yield the download or wait until isDone returns true."));
    }
    const auto start = std::chrono::steady_clock::now();
    download->Cancel();
    download->BlockUntilDone();
    // The uncancelled transfer would need about 4 seconds, so staying under 2 shows that the
    // cancel ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(download->IsDownloadThreadDone());
    EXPECT_STREQ(download->GetError(), "WWW request was cancelled");
    EXPECT_LT(download->GetPartialSize(), 400000u);
    {
        // After the cancel the error takes precedence and its text is appended to the message.
        LogCapture capture;
        EXPECT_FALSE(download->HasDownloadedOrMayBlock());
        EXPECT_TRUE(capture.Contains("You are trying to load data from a www stream which had the following error when "
                                     "downloading.\nWWW request was cancelled"));
    }
    download->Release();
}

TEST_F(WWWCurlConcurrencyTest, ReleasingAnUnfinishedDownloadLeavesNoThread)
{
    // Counted with the server already started, so the threads it has by now belong to the
    // baseline.
    const int before = WWWCurlThreadCount();
    WWW* download = Get("/trickle?length=400000&piece=1000&pause_ms=10");
    ASSERT_TRUE(WaitForFirstBytes(*download));
    EXPECT_GT(WWWCurlThreadCount(), before);
    download->Release();
    // Release must have joined the download thread before it returned; there is no waiting here.
    EXPECT_EQ(WWWCurlThreadCount(), before);
}
} // namespace
