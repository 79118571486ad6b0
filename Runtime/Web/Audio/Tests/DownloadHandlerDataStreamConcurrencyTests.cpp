#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Web/Audio/DownloadHandlerDataStream.h"
#include "Runtime/Web/Audio/DownloadHandlerMovieTexture.h"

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
    const std::vector<uint8_t> big(1 << 20, 2);
    std::thread transfer([&] {
        started.store(true);
        handler->OnReceiveData(big.data(), big.size());
        grown.store(true);
    });
    while (!started.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool grewWhileLocked = grown.load();
    EXPECT_FALSE(grewWhileLocked);
    EXPECT_EQ(stream->GetData(), seen);
    if (!grewWhileLocked)
    {
        EXPECT_EQ(stream->GetSize(), 64u);
    }
    stream->Unlock();
    transfer.join();
    EXPECT_EQ(stream->GetSize(), 64u + (1u << 20));
    stream->Release();
    handler->Release();
}
} // namespace
