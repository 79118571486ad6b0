/*
 * Checks the script handler's ring both through real requests to a local server and by calling its
 * methods directly. A recording receiver keeps the order, sizes and bytes of what is delivered,
 * and can limit or refuse pieces. The request tests pump frames on the test's thread while the
 * body is transferred; the direct ones call PumpMainThread themselves, and the last adds its own
 * producer thread. Tests that bind a local receiver unbind the handler before that receiver goes
 * out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Web/Handlers/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// Records every call in order, as a managed handler would see them.
class RecordingReceiver final : public ScriptDownloadReceiver
{
public:
    bool ReceiveContentLength(uint32_t length) override
    {
        calls.push_back("length " + std::to_string(length));
        return true;
    }
    bool ReceiveData(const uint8_t* data, uint32_t length) override
    {
        calls.push_back("data");
        // The bytes are copied out during the call, because the pointer leads into the ring and
        // its space may be overwritten once the call returns.
        body.append(reinterpret_cast<const char*>(data), length);
        chunkLengths.push_back(length);
        ++dataCalls;
        // A negative refuseAfter accepts everything. With 1, the first call returns true and the
        // second false, so dataCalls ends at 2.
        return refuseAfter < 0 || dataCalls <= refuseAfter;
    }
    void CompleteContent() override { calls.push_back("complete"); }
    float GetProgress() override { return progress; }
    uint32_t GetChunkLimit() const override { return chunkLimit; }

    std::vector<std::string> calls;
    std::vector<uint32_t> chunkLengths;
    std::string body;
    int dataCalls = 0;
    int refuseAfter = -1;
    uint32_t chunkLimit = 0;
    float progress = 0.0f;
};

class DownloadHandlerScriptConcurrencyTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Server.Start()) << m_Server.GetStartError(); }

    WebRequest* NewRequest(const std::string& path, DownloadHandlerScript*& handler)
    {
        handler = DownloadHandlerScript::Create();
        // Binding comes before the request exists, so the receiver is in place for the length and
        // the first bytes.
        handler->Bind(&m_Receiver);
        WebRequest* request = m_Scope.NewRequest(m_Server.URL(path));
        request->SetDownloadHandler(handler);
        return request;
    }

    LocalHttpServer m_Server;
    WebTestScope m_Scope;
    RecordingReceiver m_Receiver;
};
} // namespace

// The body comes as ten pieces of 20000 bytes with pauses between them, so delivery has to spread
// over several frames. No chunk may exceed the receiver's limit of 10000.
TEST_F(DownloadHandlerScriptConcurrencyTest, ATrickledBodyArrivesInOrderInBoundedChunksOverSeveralFrames)
{
    m_Receiver.chunkLimit = 10000;
    DownloadHandlerScript* handler = nullptr;
    WebRequest* request = NewRequest("/trickle?length=200000&piece=20000&pause_ms=20", handler);
    ASSERT_EQ(kWebErrorNone, request->Send());
    int framesWithData = 0;
    int lastCount = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        m_Scope.PumpFrame();
        // Counts frames, not calls: a frame that delivers several chunks adds one.
        framesWithData += m_Receiver.dataCalls != lastCount ? 1 : 0;
        lastCount = m_Receiver.dataCalls;
    }
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 200000-byte strings.
    EXPECT_TRUE(m_Receiver.body == LocalHttpServer::PatternBytes(0, 200000));
    EXPECT_GT(framesWithData, 1);
    for (uint32_t length : m_Receiver.chunkLengths)
        EXPECT_LE(length, 10000u);
    ASSERT_FALSE(m_Receiver.calls.empty());
    EXPECT_EQ("length 200000", m_Receiver.calls.front());
    EXPECT_EQ("complete", m_Receiver.calls.back());
    // The check on the last call would miss an earlier duplicate, so the completions are counted
    // as well.
    size_t completes = 0;
    for (const std::string& call : m_Receiver.calls)
        completes += call == "complete" ? 1 : 0;
    EXPECT_EQ(1u, completes);
    EXPECT_EQ(200000u, handler->GetBytesReceived());
    request->Release();
    handler->Release();
}

// The receiver takes the first piece and refuses the second. That makes the handler done,
// OnReceiveData returns 0 to the transfer, and the request fails with kWebErrorWriteData.
TEST_F(DownloadHandlerScriptConcurrencyTest, ARefusedPieceStopsTheDeliveryAndFailsTheRequest)
{
    m_Receiver.refuseAfter = 1;
    m_Receiver.chunkLimit = 1000;
    DownloadHandlerScript* handler = nullptr;
    WebRequest* request = NewRequest("/trickle?length=300000&piece=30000&pause_ms=10", handler);
    ASSERT_EQ(kWebErrorNone, request->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorWriteData, request->GetError());
    EXPECT_EQ(2, m_Receiver.dataCalls);
    // Twenty more frames show that the bytes still in the ring are never delivered after the
    // refusal.
    for (int frame = 0; frame < 20; ++frame)
        m_Scope.PumpFrame();
    EXPECT_EQ(2, m_Receiver.dataCalls);
    // The last recorded call is the refused piece, so no completion followed it.
    EXPECT_EQ("data", m_Receiver.calls.back());
    request->Release();
    handler->Release();
}

TEST_F(DownloadHandlerScriptConcurrencyTest, AnAbortReleasesATransferBlockedOnAFullRing)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    // Not bound: nothing drains the ring, so the transfer thread fills it and waits.
    m_Receiver.calls.clear();
    // The body is 1048576 bytes, sixteen times the ring, so the transfer cannot finish without a
    // consumer.
    WebRequest* request = m_Scope.NewRequest(m_Server.URL("/bytes?length=1048576"));
    request->SetDownloadHandler(handler);
    // The test gives up its own reference here; the request keeps the handler alive, so it can be
    // used until request->Release().
    handler->Release();
    ASSERT_EQ(kWebErrorNone, request->Send());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Frames are pumped until the ring is exactly full, the state in which the producer goes to
    // sleep.
    while (handler->GetUnreadBytes() != DownloadHandlerScript::kRingCapacity && std::chrono::steady_clock::now() < deadline)
        m_Scope.PumpFrame();
    ASSERT_EQ(DownloadHandlerScript::kRingCapacity, handler->GetUnreadBytes());
    EXPECT_TRUE(handler->IsBusy());
    request->Abort();
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    // Either code is accepted: the freed OnReceiveData returns 0, which by itself fails a request
    // with kWebErrorWriteData, while the abort has a code of its own.
    EXPECT_TRUE(request->GetError() == kWebErrorWriteData || request->GetError() == kWebErrorAborted) << request->GetError();
    EXPECT_EQ(0u, handler->OnReceiveData("x", 1));
    request->Release();
}

// A null bind ends in Unbind, which marks the handler done. Later data is then refused, and a pump
// reports at once that it is finished.
TEST(DownloadHandlerScript, BindingToNothingWarnsAndLeavesTheHandlerDone)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    ASSERT_NE(nullptr, handler);
    LogCapture capture;
    handler->Bind(nullptr);
    EXPECT_TRUE(capture.Contains("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object"));
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(0u, handler->OnReceiveData("abc", 3));
    EXPECT_TRUE(handler->PumpMainThread());
    handler->Release();
}

// An empty piece returns its own length, 0, while the handler is still open, so 0 is no sign of
// refusal here. The "abc" accepted between the two empty pieces shows that the handler has not
// ended.
TEST(DownloadHandlerScript, AnEmptyPieceIsTakenAtOnceEvenWithAnEmptyRing)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    RecordingReceiver receiver;
    handler->Bind(&receiver);
    EXPECT_EQ(0u, handler->OnReceiveData("", 0));
    EXPECT_EQ(3u, handler->OnReceiveData("abc", 3));
    EXPECT_EQ(0u, handler->OnReceiveData("", 0));
    // False means the handler is not finished and stays in the pump, even though the ring is now
    // empty.
    EXPECT_FALSE(handler->PumpMainThread());
    EXPECT_EQ("abc", receiver.body);
    handler->Unbind();
    handler->Release();
}

TEST(DownloadHandlerScript, TheLatestContentLengthIsDeliveredBeforeTheDataAndProgressIsClamped)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    RecordingReceiver receiver;
    handler->Bind(&receiver);
    handler->OnReceiveContentLength(10);
    handler->OnReceiveContentLength(5); // a later hop's length replaces one not yet delivered
    EXPECT_EQ(5u, handler->OnReceiveData("hello", 5));
    EXPECT_TRUE(handler->IsBusy());
    EXPECT_FALSE(handler->PumpMainThread());
    EXPECT_FALSE(handler->IsBusy());
    // Exactly two calls, one length and one piece: the replaced length of 10 never reaches the
    // receiver.
    ASSERT_EQ(2u, receiver.calls.size());
    EXPECT_EQ("length 5", receiver.calls[0]);
    EXPECT_EQ("hello", receiver.body);
    // One value below the range, one inside it and one above cover both clamps and the plain path.
    for (float value : {-1.0f, 0.5f, 2.0f})
    {
        receiver.progress = value;
        EXPECT_FLOAT_EQ(value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value, handler->GetProgress());
    }
    handler->Complete();
    // True comes from the delivered completion here, as Complete does not set the done flag.
    EXPECT_TRUE(handler->PumpMainThread());
    handler->Unbind();
    handler->Release();
}

// Runs the ring with a real second thread. The body is more than fifteen times the ring's size, so
// both positions wrap many times, and the limit of 7777 does not divide 65536, so some deliveries
// are cut short at the ring's end.
TEST(DownloadHandlerScriptConcurrency, AProducerAndAConsumerPassEveryByteInOrderThroughTheRing)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    RecordingReceiver receiver;
    receiver.chunkLimit = 7777;
    handler->Bind(&receiver);
    const std::string body = LocalHttpServer::PatternBytes(0, 1000003);
    std::thread producer([&] {
        // Pieces of odd sizes, wrapping the ring at every position.
        size_t offset = 0;
        size_t piece = 1;
        while (offset < body.size())
        {
            const size_t count = std::min(piece, body.size() - offset);
            // A short return means the handler is done, so the producer stops instead of offering
            // more.
            if (handler->OnReceiveData(body.data() + offset, count) != count)
                return;
            offset += count;
            // Sizes run 1, 4, 13, 40, 121 and so on. The added 1 rules out an empty piece, and the
            // upper bound of 70001 allows pieces larger than the whole ring.
            piece = piece * 3 % 70001 + 1;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only this thread touches receiver.body, since the pump calls the receiver here; the producer
    // shares nothing with it but the handler and the constant source string.
    while (receiver.body.size() < body.size() && std::chrono::steady_clock::now() < deadline)
        handler->PumpMainThread();
    producer.join();
    EXPECT_TRUE(receiver.body == body);
    handler->Unbind();
    handler->Release();
}
