/*
 * Drives the memory output's frame pool on one thread, with a fake decoder and a fake playback in
 * place of a clip and its player. A typical test queues decoded frames through Fill, asks
 * SelectFrame for the one that suits a clock time, hands it to Present and then checks how many
 * frames are still ready. The expected numbers rest on the fakes: unless m_Times is set, frame n
 * is stamped n / 30 seconds and its first image byte is n.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/Video/Output/Tests/FakeVideoMediaSources.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"

namespace
{
// Records what reached the screen; a target with nowhere to copy to answers false.
class RecordingTarget : public VideoMediaPresentTarget
{
public:
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t pass) override
    {
        m_Passes.push_back(pass);
        m_FirstBytes.push_back(frame.mainImage.data[0]);
        return m_CanCopy;
    }
    // Leaves m_Passes alone, so that list grows only when the output took the plane path.
    bool CopyRGBA(const VideoMediaFrame& frame) override
    {
        m_FirstBytes.push_back(frame.mainImage.data[0]);
        return m_CanCopy;
    }
    bool m_CanCopy = true;
    std::vector<int32_t> m_Passes;
    // One entry per call, added before the answer is returned, so a refused copy is recorded too.
    std::vector<uint8_t> m_FirstBytes;
};

// Asserts only that the pool had a free frame for each decode: DecodeIntoFreeFrame also answers
// true when the decode itself fails. A failed ASSERT leaves this helper but not the calling test,
// which runs on with fewer frames queued.
void Fill(VideoMediaMemoryOutput& output, FakeVideoMediaOutputPlayback& playback, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        int64_t index = -1;
        ASSERT_TRUE(output.DecodeIntoFreeFrame(playback, index));
    }
}
}

TEST(VideoMediaMemoryOutputTests, PoolHoldsSixteenFramesOrTheClipsFrameCount)
{
    struct Case
    {
        int64_t frameCount;
        size_t requested;
        size_t pool;
    };
    // The pool is the smallest of the request, sixteen and the clip's frame count: 64 requested of
    // 300 frames gives 16, and 16 requested of 5 frames gives 5. A count of 0 or -1 gives an empty
    // pool, so a negative count must not be turned into a huge unsigned size.
    const Case cases[] = {{300, 16, 16}, {300, 64, 16}, {5, 16, 5}, {300, 4, 4}, {0, 16, 0}, {-1, 16, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "frames " << c.frameCount << " requested " << c.requested);
        FakeVideoMediaDecoder decoder(8, 8, c.frameCount);
        VideoMediaMemoryOutput output(decoder, true, c.requested);
        EXPECT_EQ(c.pool, output.GetPoolSize());
    }
}

// Half of five rounds down to two, so one ready frame is not enough and the second one tips it.
// Half full does not stop decoding; only a pool with no free frame refuses, and then
// DecodeIntoFreeFrame answers false.
TEST(VideoMediaMemoryOutputTests, FiveFramePoolIsHalfFullAtTwoAndFullAtFive)
{
    FakeVideoMediaDecoder decoder(8, 8, 5);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, true, kVideoMediaOutputPoolSize);
    ASSERT_EQ(5u, output.GetPoolSize());
    Fill(output, playback, 1);
    EXPECT_FALSE(output.IsHalfFull());
    Fill(output, playback, 1);
    EXPECT_TRUE(output.IsHalfFull());
    EXPECT_TRUE(output.CanAcceptFrame());
    Fill(output, playback, 3);
    EXPECT_EQ(5u, output.GetReadyFrameCount());
    EXPECT_FALSE(output.CanAcceptFrame());
    int64_t index = -1;
    EXPECT_FALSE(output.DecodeIntoFreeFrame(playback, index));
}

TEST(VideoMediaMemoryOutputTests, ImageSizesFollowTheModeAlphaAndChroma)
{
    struct Case
    {
        const char* name;
        bool wantPlanes;
        int32_t kind;
        int32_t alphaMode;
        bool planar;
        bool planeMode;
        int32_t mainStride, mainHeight, uWidth, uHeight, vWidth;
    };
    // The odd height of 7 shows the rounding. Separate chroma planes round up, (7 + 1) / 2 = 4
    // rows of 5 bytes, while interleaved chroma rounds down to 3 rows of 10 bytes and leaves the
    // third plane empty. Stored alpha doubles the widths, 10 to 20 and 5 to 10. RGBA takes 4 bytes
    // a pixel, so 40 a row, and has no chroma images.
    const Case cases[] = {
        {"planes", true, 4, kVideoAlphaNone, true, true, 10, 7, 5, 4, 5},
        {"planes with alpha", true, 4, kVideoAlphaSeparate, true, true, 20, 7, 10, 4, 10},
        {"planes with side-by-side alpha", true, 4, kVideoAlphaSideBySide, true, true, 20, 7, 10, 4, 10},
        {"requested alpha is not alpha", true, 4, kVideoAlphaRequested, true, true, 10, 7, 5, 4, 5},
        {"interleaved chroma", true, 4, kVideoAlphaNone, false, true, 10, 7, 10, 3, 0},
        {"RGBA", false, 4, kVideoAlphaSeparate, true, false, 40, 7, 0, 0, 0},
        {"a kind the GPU does not compose", true, 6, kVideoAlphaNone, true, false, 40, 7, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeVideoMediaDecoder decoder(10, 7, 3);
        decoder.m_Info.m_Kind = c.kind;
        decoder.m_Info.SetAlphaMode(c.alphaMode);
        decoder.m_Planar = c.planar;
        FakeVideoMediaOutputPlayback playback;
        VideoMediaMemoryOutput output(decoder, c.wantPlanes, kVideoMediaOutputPoolSize);
        EXPECT_EQ(c.planeMode, output.IsPlaneMode());
        Fill(output, playback, 1);
        RecordingTarget target;
        const VideoMediaFrame* frame = output.SelectFrame(playback, 0.0);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(c.mainStride, frame->mainImage.rowStride);
        EXPECT_EQ(c.mainHeight, frame->mainImage.height);
        EXPECT_EQ(c.uWidth, frame->uImage.width);
        EXPECT_EQ(c.uHeight, frame->uImage.height);
        EXPECT_EQ(c.vWidth, frame->vImage.width);
    }
}

// The width alone fits in 32 bits, but the row does not: RGBA needs four times INT32_MAX bytes and
// planes with alpha need twice that width. Such a size, like a negative one, must end in an empty
// pool rather than in a wrapped, too small allocation.
TEST(VideoMediaMemoryOutputTests, ASizeThatOverflowsGetsNoFrames)
{
    FakeVideoMediaDecoder rgba(INT32_MAX, 1, 3);
    EXPECT_EQ(0u, VideoMediaMemoryOutput(rgba, false, 16).GetPoolSize());
    FakeVideoMediaDecoder alpha(INT32_MAX, 1, 3);
    alpha.m_Info.SetAlphaMode(kVideoAlphaSeparate);
    EXPECT_EQ(0u, VideoMediaMemoryOutput(alpha, true, 16).GetPoolSize());
    FakeVideoMediaDecoder negative(-4, 4, 3);
    EXPECT_EQ(0u, VideoMediaMemoryOutput(negative, true, 16).GetPoolSize());
}

// The answers are indices into the pass table of VideoDecodePasses.h, so renumbering that enum
// breaks them: 0 to 2 are the three-plane passes, 5 and 6 the semi-planar ones. Kind matters only
// for three planes with alpha, where 4 gives pass 1 but 0 and 1 give pass 2.
TEST(VideoMediaMemoryOutputTests, CompositionPassFollowsChromaAlphaAndKind)
{
    EXPECT_EQ(0, GetVideoMediaCompositionPass(true, false, 4));
    EXPECT_EQ(1, GetVideoMediaCompositionPass(true, true, 4));
    EXPECT_EQ(2, GetVideoMediaCompositionPass(true, true, 0));
    EXPECT_EQ(2, GetVideoMediaCompositionPass(true, true, 1));
    EXPECT_EQ(5, GetVideoMediaCompositionPass(false, false, 4));
    EXPECT_EQ(6, GetVideoMediaCompositionPass(false, true, 0));
}

TEST(VideoMediaMemoryOutputTests, AFailedDecodeLeavesTheFrameFree)
{
    FakeVideoMediaDecoder decoder(8, 8, 3);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, true, 16);
    decoder.m_FailNext = true;
    int64_t index = -1;
    // True here means that a free frame was tried, not that a picture arrived; the ready count
    // below tells the two apart.
    EXPECT_TRUE(output.DecodeIntoFreeFrame(playback, index));
    EXPECT_EQ(0, index);
    EXPECT_EQ(0u, output.GetReadyFrameCount());
    // A three-frame clip has a pool of three, so three more decodes fit only if the failed one
    // gave its frame back. The oldest time of 0.0 then shows that nothing stale was queued ahead
    // of the good frames.
    Fill(output, playback, 3);
    EXPECT_EQ(3u, output.GetReadyFrameCount());
    double oldest = -1.0;
    ASSERT_TRUE(output.GetOldestReadyFrameTime(oldest));
    EXPECT_EQ(0.0, oldest);
}

TEST(VideoMediaMemoryOutputTests, LoopingSelectsTheFrameAfterTheLoopPoint)
{
    FakeVideoMediaDecoder decoder(8, 8, 100);
    // The queue straddles the loop point, its second time being smaller than its first. The search
    // shifts both by 9.9 - 0.1 = 9.8 so that they read in order; the clock at 0.15 is then 0.05
    // past the second frame, which beats the first.
    decoder.m_Times = {9.9, 0.1};
    FakeVideoMediaOutputPlayback playback;
    playback.m_Looping = true;
    VideoMediaMemoryOutput output(decoder, true, 16);
    Fill(output, playback, 2);
    const VideoMediaFrame* frame = output.SelectFrame(playback, 0.15);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(0.1, frame->time);
    EXPECT_EQ(1, frame->frame);
    EXPECT_TRUE(playback.m_Seeks.empty());
}

TEST(VideoMediaMemoryOutputTests, AFrameASecondLateAsksForACatchUpSeekUnlessItIsTheLast)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    decoder.m_Times = {1.0};
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, true, 16);
    Fill(output, playback, 1);
    EXPECT_EQ(nullptr, output.SelectFrame(playback, 2.0));
    ASSERT_EQ(1u, playback.m_Seeks.size());
    // The lead is twenty frames at normal speed: 20 / 30 = 2/3 of a second past the clock. The
    // frame is a full second late, far over the tolerance of 5 / 30, so it is skipped and not
    // returned.
    EXPECT_DOUBLE_EQ(2.0 + 2.0 / 3.0, playback.m_Seeks[0]);

    playback.m_Seeks.clear();
    // With a clip of one frame, index 0 is the last. Seeking ahead could not find anything newer,
    // so the late frame is shown instead.
    playback.m_FrameCount = 1;
    EXPECT_NE(nullptr, output.SelectFrame(playback, 2.0));
    EXPECT_TRUE(playback.m_Seeks.empty());
}

TEST(VideoMediaMemoryOutputTests, PresentingWhilePausedKeepsTheFramesQueued)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    playback.m_Playing = false;
    VideoMediaMemoryOutput output(decoder, true, 16);
    Fill(output, playback, 4);
    RecordingTarget target;
    const VideoMediaFrame* frame = output.SelectFrame(playback, 2.0 / 30.0);
    ASSERT_NE(nullptr, frame);
    int64_t shown = -1;
    EXPECT_TRUE(output.Present(target, frame, playback, shown));
    EXPECT_EQ(2, shown);
    EXPECT_EQ(4u, output.GetReadyFrameCount());
    // Selecting again must give the very same frame, since a paused player may present it
    // repeatedly.
    EXPECT_EQ(frame, output.SelectFrame(playback, 2.0 / 30.0));

    // Playing, the shown frame and every earlier one are released; the later ones stay.
    playback.m_Playing = true;
    EXPECT_TRUE(output.Present(target, frame, playback, shown));
    EXPECT_EQ(1u, output.GetReadyFrameCount());
    double oldest = 0.0;
    ASSERT_TRUE(output.GetOldestReadyFrameTime(oldest));
    EXPECT_DOUBLE_EQ(3.0 / 30.0, oldest);
    // Both presents, paused and playing, drew frame 2 with pass 0; the null frame below adds
    // nothing and answers false.
    EXPECT_EQ((std::vector<int32_t>{0, 0}), target.m_Passes);
    EXPECT_EQ((std::vector<uint8_t>{2, 2}), target.m_FirstBytes);
    EXPECT_FALSE(output.Present(target, nullptr, playback, shown));
}

TEST(VideoMediaMemoryOutputTests, ReleasedFramesAreRefilledAfterTheQueuedOnes)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, false, 3);
    Fill(output, playback, 3);
    // The clock at 0.5 is past the frame time 0.0, so exactly frame 0 is released and its storage
    // is the only one free for the next decode.
    output.ReleaseFramesThrough(playback, 0.0, 0.5);
    EXPECT_EQ(2u, output.GetReadyFrameCount());
    Fill(output, playback, 1);
    // Queue order is fill order: frame 1, 2, then the refilled 3.
    RecordingTarget target;
    int64_t shown = -1;
    // The refill sits in the storage that held frame 0, so walking the pool by position would give
    // 3, 1, 2. Presenting 1, 2, 3 proves that order comes from the queue, and each present
    // releases its frame, which leaves none at the end.
    for (int64_t expected = 1; expected <= 3; ++expected)
    {
        const VideoMediaFrame* frame = output.SelectFrame(playback, static_cast<double>(expected) / 30.0);
        ASSERT_NE(nullptr, frame);
        EXPECT_TRUE(output.Present(target, frame, playback, shown));
        EXPECT_EQ(expected, shown);
    }
    EXPECT_EQ(0u, output.GetReadyFrameCount());
}

TEST(VideoMediaMemoryOutputTests, ReleaseWaitsUntilTheClockHasPassedTheFrame)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, true, 4);
    Fill(output, playback, 4);
    // A clock equal to the frame's time releases nothing, because that frame is still the one on
    // show. Half a frame later, at 1.5 / 30, frames 0 and 1 go together and two remain.
    output.ReleaseFramesThrough(playback, 1.0 / 30.0, 1.0 / 30.0);
    EXPECT_EQ(4u, output.GetReadyFrameCount());
    output.ReleaseFramesThrough(playback, 1.0 / 30.0, 1.5 / 30.0);
    EXPECT_EQ(2u, output.GetReadyFrameCount());
}

TEST(VideoMediaMemoryOutputTests, ATargetWithNowhereToCopyShowsNothingButStillReleases)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, false, 4);
    Fill(output, playback, 2);
    RecordingTarget target;
    target.m_CanCopy = false;
    int64_t shown = -1;
    // Present answers true for having handled a frame, while shown stays at -1 because the copy
    // was refused. The release does not depend on the copy, so a target that cannot draw does not
    // stall the queue.
    EXPECT_TRUE(output.Present(target, output.SelectFrame(playback, 0.0), playback, shown));
    EXPECT_EQ(-1, shown);
    EXPECT_EQ(1u, output.GetReadyFrameCount());
}

TEST(VideoMediaMemoryOutputTests, AFrameFreedBySeekingReleasesNothingWhenPresented)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, true, 4);
    Fill(output, playback, 2);
    const VideoMediaFrame* frame = output.SelectFrame(playback, 1.0 / 30.0);
    ASSERT_NE(nullptr, frame);
    // A seek frees the pool and the next decode lands in another frame before the present.
    output.ClearFrames();
    Fill(output, playback, 1);
    // Guards the setup: had the refill landed in the frame still held here, Present would be right
    // to release it and the final count would prove nothing.
    ASSERT_FALSE(frame->ready);
    RecordingTarget target;
    int64_t shown = -1;
    EXPECT_TRUE(output.Present(target, frame, playback, shown));
    EXPECT_EQ(1u, output.GetReadyFrameCount());
}

TEST(VideoMediaMemoryOutputTests, EnabledAudioTracksKeepTheirSamplesWithTheFrame)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    playback.m_AudioTracks = 2;
    // Bit n of the mask enables track n, so only track 1 is decoded. The fake's sample on it is
    // 1000 plus the frame index, hence 1001 for frame 1.
    playback.m_EnabledTracks = 0b10;
    VideoMediaMemoryOutput output(decoder, true, 2);
    Fill(output, playback, 2);
    const VideoMediaFrame* frame = output.SelectFrame(playback, 1.0 / 30.0);
    ASSERT_NE(nullptr, frame);
    const dynamic_array<float>* enabled = output.GetFrameAudio(frame, 1);
    ASSERT_NE(nullptr, enabled);
    ASSERT_EQ(1u, enabled->size());
    EXPECT_EQ(1001.0f, (*enabled)[0]);
    // A disabled track that exists gives an empty buffer, while a track number past the last, or a
    // null frame, gives null. Callers need to tell these apart.
    const dynamic_array<float>* disabled = output.GetFrameAudio(frame, 0);
    ASSERT_NE(nullptr, disabled);
    EXPECT_TRUE(disabled->empty());
    EXPECT_EQ(nullptr, output.GetFrameAudio(frame, 2));
    EXPECT_EQ(nullptr, output.GetFrameAudio(nullptr, 1));

    // A reused frame holds only its new decode's samples.
    int64_t shown = -1;
    RecordingTarget target;
    // Presenting frame 1 also frees frame 0, so the two decodes that follow reuse the whole pool
    // of two. A size of 1 with the value 1003 shows that the old samples were cleared and not
    // appended to.
    output.Present(target, frame, playback, shown);
    Fill(output, playback, 2);
    const VideoMediaFrame* later = output.SelectFrame(playback, 3.0 / 30.0);
    ASSERT_NE(nullptr, later);
    const dynamic_array<float>* reused = output.GetFrameAudio(later, 1);
    ASSERT_EQ(1u, reused->size());
    EXPECT_EQ(1003.0f, (*reused)[0]);
}

// Stopping drops the pool itself, not just the queued frames. Calls made afterwards must still be
// answered, with false or null, rather than touch frames that are gone.
TEST(VideoMediaMemoryOutputTests, StopEmptiesThePool)
{
    FakeVideoMediaDecoder decoder(8, 8, 300);
    FakeVideoMediaOutputPlayback playback;
    VideoMediaMemoryOutput output(decoder, true, 16);
    Fill(output, playback, 3);
    output.Stop();
    EXPECT_EQ(0u, output.GetPoolSize());
    EXPECT_FALSE(output.CanAcceptFrame());
    int64_t index = -1;
    EXPECT_FALSE(output.DecodeIntoFreeFrame(playback, index));
    EXPECT_EQ(nullptr, output.SelectFrame(playback, 0.0));
    double oldest = 0.0;
    EXPECT_FALSE(output.GetOldestReadyFrameTime(oldest));
}
