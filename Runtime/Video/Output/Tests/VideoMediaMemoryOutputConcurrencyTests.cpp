#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Video/Output/Tests/FakeVideoMediaSources.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"

namespace
{
// Reads every byte of the shown planes, so a frame the decode thread is still writing would be a
// data race the thread sanitizer reports and a torn picture this check sees.
class CheckingTarget : public VideoMediaPresentTarget
{
public:
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t) override
    {
        const VideoImage* planes[] = {&frame.mainImage, &frame.uImage, &frame.vImage};
        for (const VideoImage* plane : planes)
            for (int32_t i = 0; i < plane->rowStride * plane->height; ++i)
                if (plane->data[i] != static_cast<uint8_t>(frame.frame))
                    ++m_TornBytes;
        return true;
    }
    bool CopyRGBA(const VideoMediaFrame&) override { return false; }
    int64_t m_TornBytes = 0;
};
}

TEST(VideoMediaMemoryOutputConcurrencyTests, ADecodeThreadFillsWhileTheMainThreadPresentsEveryFrameInOrder)
{
    const int64_t frameCount = 200;
    FakeVideoMediaDecoder decoder(16, 8, frameCount);
    FakeVideoMediaOutputPlayback playback;
    playback.m_FrameCount = frameCount;
    playback.m_AudioTracks = 1;
    playback.m_EnabledTracks = 1;
    VideoMediaMemoryOutput output(decoder, true, kVideoMediaOutputPoolSize);

    std::atomic<bool> stop{false};
    std::thread decodeThread([&] {
        while (!stop.load())
        {
            int64_t index = 0;
            if (!output.CanAcceptFrame() || !output.DecodeIntoFreeFrame(playback, index))
                std::this_thread::yield();
        }
    });

    CheckingTarget target;
    int64_t expected = 0;
    int64_t outOfOrder = 0;
    while (expected < frameCount)
    {
        // The clock stands on the next frame until it is shown: the test never depends on speed.
        const double t = static_cast<double>(expected) / 30.0;
        const VideoMediaFrame* frame = output.SelectFrame(playback, t);
        if (frame == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        int64_t shown = -1;
        output.Present(target, frame, playback, shown);
        if (shown != expected)
            ++outOfOrder;
        expected = shown + 1;
    }
    stop.store(true);
    decodeThread.join();

    EXPECT_EQ(0, outOfOrder);
    EXPECT_EQ(0, target.m_TornBytes);
    EXPECT_TRUE(playback.m_Seeks.empty());
}
