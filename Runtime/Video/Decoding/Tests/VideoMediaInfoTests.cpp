#include <gtest/gtest.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"

TEST(VideoMediaInfoTests, AFreshInfoHasTheDefaults)
{
    VideoMediaInfo info;
    EXPECT_EQ(kVideoMediaKindDerive, info.GetMediaKind());
    EXPECT_EQ(0.0f, info.GetFrameRate());
    int32_t numerator = 0;
    int32_t denominator = 0;
    info.GetPixelAspectRatio(numerator, denominator);
    EXPECT_EQ(1, numerator);
    EXPECT_EQ(1, denominator);
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    info.GetDisplayRect(x, y, width, height);
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, -1}), (std::vector<int32_t>{x, y, width, height}));
    EXPECT_EQ(0, info.GetFrameCount());
    EXPECT_EQ(kVideoAlphaNone, info.GetAlphaMode());
    EXPECT_EQ(0, info.GetPropertyA());
    EXPECT_EQ(0, info.GetPropertyB());
    EXPECT_EQ(1, info.GetPropertyC());
    EXPECT_EQ(2, info.GetPropertyD());
    EXPECT_EQ(0, info.GetAudioTrackCount());
}

TEST(VideoMediaInfoTests, SetSizeMakesTheDisplayRectangleThePicture)
{
    VideoMediaInfo info;
    info.SetSize(320, 240);
    int32_t x = -5;
    int32_t y = -5;
    int32_t width = 0;
    int32_t height = 0;
    info.GetDisplayRect(x, y, width, height);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 320, 240}), (std::vector<int32_t>{x, y, width, height}));
}

TEST(VideoMediaInfoTests, TrackCallsPastTheCountChangeNothing)
{
    VideoMediaInfo info;
    info.SetAudioTrackCount(2);
    info.SetAudioLanguage(1, core::string("fr"));
    info.SetAudioLanguage(5, core::string("de"));
    info.SetAudioChannelCount(5, 2);
    info.SetAudioSampleRate(2, 48000);
    EXPECT_EQ(core::string(""), info.GetAudioLanguage(5));
    EXPECT_EQ(0, info.GetAudioChannelCount(5));
    EXPECT_EQ(0, info.GetAudioSampleRate(2));
    EXPECT_EQ(core::string("fr"), info.GetAudioLanguage(1));
    EXPECT_EQ(core::string(""), info.GetAudioLanguage(0));
    EXPECT_EQ(0, info.GetAudioChannelCount(0));
}

TEST(VideoMediaInfoTests, CloneCopiesEveryFieldAndShrinkingFreesTheTracks)
{
    const int64_t videoBefore = GetMemoryLabelLiveBytes(kMemVideo);
    {
        VideoMediaInfo info;
        info.SetPropertyA(7);
        info.SetSize(640, 360);
        info.SetDisplayRect(2, 4, 600, 300);
        info.SetPixelAspectRatio(4, 3);
        info.SetFrameRate(29.97f);
        info.SetPropertyB(8);
        info.SetFrameCount(290);
        info.SetAlphaMode(kVideoAlphaSideBySide);
        info.SetPropertyC(9);
        info.SetPropertyD(10);
        info.SetAudioTrackCount(3);
        info.SetAudioChannelCount(2, 6);
        info.SetAudioSampleRate(2, 44100);
        info.SetAudioLanguage(2, core::string("a language name longer than the inline text"));

        VideoMediaInfo* copy = info.Clone(kMemVideo);
        int32_t values[4] = {};
        copy->GetSize(values[0], values[1]);
        EXPECT_EQ(640, values[0]);
        EXPECT_EQ(360, values[1]);
        copy->GetDisplayRect(values[0], values[1], values[2], values[3]);
        EXPECT_EQ((std::vector<int32_t>{2, 4, 600, 300}), (std::vector<int32_t>(values, values + 4)));
        copy->GetPixelAspectRatio(values[0], values[1]);
        EXPECT_EQ(4, values[0]);
        EXPECT_EQ(3, values[1]);
        EXPECT_FLOAT_EQ(29.97f, copy->GetFrameRate());
        EXPECT_EQ(7, copy->GetPropertyA());
        EXPECT_EQ(8, copy->GetPropertyB());
        EXPECT_EQ(9, copy->GetPropertyC());
        EXPECT_EQ(10, copy->GetPropertyD());
        EXPECT_EQ(290, copy->GetFrameCount());
        EXPECT_EQ(kVideoAlphaSideBySide, copy->GetAlphaMode());
        ASSERT_EQ(3, copy->GetAudioTrackCount());
        EXPECT_EQ(6, copy->GetAudioChannelCount(2));
        EXPECT_EQ(44100, copy->GetAudioSampleRate(2));
        EXPECT_EQ(info.GetAudioLanguage(2), copy->GetAudioLanguage(2));
        EXPECT_EQ(kVideoMediaKindDerive, copy->GetMediaKind());

        copy->SetAudioTrackCount(1);
        EXPECT_EQ(core::string(""), copy->GetAudioLanguage(2));
        DestroyVideoMediaInfo(copy, kMemVideo);
    }
    EXPECT_EQ(videoBefore, GetMemoryLabelLiveBytes(kMemVideo));
}

TEST(VideoMediaDecoderTests, KindsWithoutADecoderGiveNone)
{
    for (int32_t kind : {int32_t{kVideoMediaKindPlatform}, int32_t{kVideoMediaKindOgv}, int32_t{kVideoMediaKindDerive}, -1, 99})
    {
        SCOPED_TRACE(kind);
        VideoMediaDecoder* decoder = CreateVideoMediaDecoder(kind);
        EXPECT_EQ(nullptr, decoder);
        DestroyVideoMediaDecoder(decoder);
    }
}
