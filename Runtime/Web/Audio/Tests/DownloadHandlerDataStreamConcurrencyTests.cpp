/*
 * Exercises the data stream while another party is filling its handler. The first test holds the
 * stream's lock on one thread while a second appends, and checks that the data neither moves nor
 * grows until the unlock. The second polls a slow download from a local server and compares the
 * stream's total with the expected size on the way and the exact size at the end. Both create the
 * stream directly, without an audio module.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Web/Audio/DownloadHandlerDataStream.h"
#include "Runtime/Web/Audio/DownloadHandlerMovieTexture.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// A reader holding the stream's lock must never see the buffer move: growth waits for it.
TEST(DownloadHandlerDataStreamConcurrency, GrowingTheBufferWaitsForAReaderHoldingTheLock)
{
    DownloadHandlerMovieTexture* handler = DownloadHandlerMovieTexture::Create();
    DownloadHandlerDataStream* stream = DownloadHandlerDataStream::Create(*handler);
    const std::vector<uint8_t> first(64, 1);
    handler->OnReceiveData(first.data(), first.size());

    stream->Lock();
    const uint8_t* seen = stream->GetData();
    std::atomic<bool> started{false};
    std::atomic<bool> grown{false};
    // 1 MiB against the 64 bytes already held, so that the append needs a larger buffer.
    const std::vector<uint8_t> big(1 << 20, 2);
    std::thread transfer([&] {
        started.store(true);
        handler->OnReceiveData(big.data(), big.size());
        grown.store(true);
    });
    while (!started.load())
        std::this_thread::yield();
    // The flag shows only that the thread runs; the pause gives it time to reach the lock. A
    // thread delayed for longer makes the check weaker but cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool grewWhileLocked = grown.load();
    EXPECT_FALSE(grewWhileLocked);
    EXPECT_EQ(stream->GetData(), seen);
    if (!grewWhileLocked)
    {
        EXPECT_EQ(stream->GetSize(), 64u);
    }
    // The unlock has to come before the join: the writer is waiting for this lock, and joining
    // first would never return.
    stream->Unlock();
    transfer.join();
    EXPECT_EQ(stream->GetSize(), 64u + (1u << 20));
    stream->Release();
    handler->Release();
}

// A movie reads its download while the server still sends it: until the body is complete the
// stream's total is what the handler expects (the announced length, or without one the buffer's
// capacity), afterwards the exact length.
TEST(DownloadHandlerDataStreamConcurrency, WhileTheBodyTricklesInTheTotalIsTheExpectedSizeThenTheExactOne)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    WebTestScope scope;
    // At 20000 bytes a piece this makes 12 pieces, and with 25 ms pauses the transfer takes long
    // enough to be polled many times.
    constexpr uint32_t kLength = 240000;
    struct Row
    {
        const char* name;
        const char* chunked;
        bool announced;
    };
    const Row rows[] = {
        {"with a Content-Length", "0", true},
        {"chunked, without one", "1", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        DownloadHandlerMovieTexture* handler = DownloadHandlerMovieTexture::Create();
        DownloadHandlerDataStream* stream = DownloadHandlerDataStream::Create(*handler);
        WebRequest* request = scope.NewRequest(server.URL(
            "/trickle?length=" + std::to_string(kLength) + "&piece=20000&pause_ms=25&chunked=" + row.chunked));
        request->SetDownloadHandler(handler);
        ASSERT_EQ(request->Send(), 0);

        std::set<uint32_t> partialSizes;
        // A stalled transfer ends the polling after 20 seconds instead of hanging the test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stream->IsDone() && std::chrono::steady_clock::now() < limit)
        {
            scope.PumpFrame();
            // The readings are taken under one lock so that no buffer growth falls between them;
            // otherwise the total could belong to an older capacity than the one it is compared
            // with.
            stream->Lock();
            const uint32_t size = stream->GetSize();
            const uint32_t total = stream->GetTotalSize();
            const uint64_t capacity = handler->GetCapacity();
            const bool done = stream->IsDone();
            stream->Unlock();
            // Only a partial body is of use here. Once done the total is the exact length, and
            // before the first byte the announced length may not be known yet.
            if (done || size == 0 || size >= kLength)
                continue;
            // A set, so polling the same size repeatedly counts once towards the two distinct
            // sizes required below.
            partialSizes.insert(size);
            const uint64_t expected = row.announced ? kLength : capacity;
            EXPECT_EQ(total, expected) << "at " << size << " bytes";
            EXPECT_GE(total, size);
            // Leaves after the first mismatch, so that one fault is not reported again on each
            // poll.
            if (total != expected || total < size)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(scope.RunUntilDone(*request));
        // The handler saw the body grow, not arrive at once.
        EXPECT_GE(partialSizes.size(), 2u);
        EXPECT_TRUE(stream->IsDone());
        EXPECT_EQ(stream->GetTotalSize(), kLength);
        EXPECT_EQ(stream->GetSize(), kLength);
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(stream->GetData()), kLength) ==
                    LocalHttpServer::PatternBytes(0, kLength));
        // The request goes first; the stream keeps the handler.
        request->Release();
        // This drops the reference from Create. The stream took its own, so the size can still be
        // read afterwards.
        handler->Release();
        EXPECT_EQ(stream->GetSize(), kLength);
        stream->Release();
    }
}
} // namespace
