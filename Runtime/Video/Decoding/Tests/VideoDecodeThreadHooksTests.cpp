#include <gtest/gtest.h>

#include <string>

#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"

namespace
{
class RecordingHooks : public VideoDecodeThreadHooks
{
public:
    int GetDecodeThreadCount() override { return 2; }
    void OnDecodeThreadStarted(const char* threadName) override { m_Started += threadName; }
    void OnDecodeThreadEnding() override { ++m_Ended; }

    std::string m_Started;
    int m_Ended = 0;
};
}

TEST(VideoDecodeThreadHooksTests, TheBuiltInHooksAnswerFourUntilOthersAreInstalled)
{
    VideoDecodeThreadHooks& builtin = GetVideoDecodeThreadHooks();
    EXPECT_EQ(4, builtin.GetDecodeThreadCount());
    builtin.OnDecodeThreadStarted("QueltVideo");
    builtin.OnDecodeThreadEnding();

    RecordingHooks recording;
    SetVideoDecodeThreadHooks(&recording);
    EXPECT_EQ(2, GetVideoDecodeThreadHooks().GetDecodeThreadCount());
    GetVideoDecodeThreadHooks().OnDecodeThreadStarted("QueltVideo");
    GetVideoDecodeThreadHooks().OnDecodeThreadEnding();
    EXPECT_EQ("QueltVideo", recording.m_Started);
    EXPECT_EQ(1, recording.m_Ended);

    ClearVideoDecodeThreadHooks();
    EXPECT_EQ(&builtin, &GetVideoDecodeThreadHooks());
    SetVideoDecodeThreadHooks(&recording);
    SetVideoDecodeThreadHooks(nullptr);
    EXPECT_EQ(&builtin, &GetVideoDecodeThreadHooks());
}
