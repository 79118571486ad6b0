// The video manager: the game time by real time (a first update, also after a resume, advances
// it by 0), the player list, and the pause and resume of the playing players with the application.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Video/Player/Tests/VideoPlayerTestFixture.h"

namespace
{
class VideoManagerTest : public VideoPlayerTest
{
protected:
    void SetUp() override
    {
        VideoPlayerTest::SetUp();
        GetVideoManager()->SetNowFunction(&VideoPlaybackTest::Now);
    }
    void TearDown() override
    {
        if (second != nullptr)
        {
            RemoveVideoPlayer(second);
            DestroyObjectInstance(second);
        }
        GetVideoManager()->SetNowFunction(nullptr);
        VideoPlayerTest::TearDown();
    }
    VideoPlayer* second = nullptr;
};
} // namespace

TEST_F(VideoManagerTest, TheGameTimeFollowsRealTimeFromTheFirstUpdate)
{
    VideoManager& manager = *GetVideoManager();
    const double start = manager.GetGameTime().GetTime();
    s_Now = 5.0;
    manager.Update();
    EXPECT_EQ(start, manager.GetGameTime().GetTime());
    s_Now = 5.25;
    manager.Update();
    EXPECT_DOUBLE_EQ(start + 0.25, manager.GetGameTime().GetTime());
    manager.SetPaused(true);
    manager.SetPaused(false);
    s_Now = 9.0;
    manager.Update();
    EXPECT_DOUBLE_EQ(start + 0.25, manager.GetGameTime().GetTime());
    s_Now = 9.5;
    manager.Update();
    EXPECT_DOUBLE_EQ(start + 0.75, manager.GetGameTime().GetTime());
}

TEST_F(VideoManagerTest, APlayerJoinsOnceAndANullOneIsRefused)
{
    VideoManager& manager = *GetVideoManager();
    const size_t before = manager.GetPlayerCount();
    AddVideoPlayer(player);
    EXPECT_EQ(before, manager.GetPlayerCount());
    LogCapture log;
    manager.AddVideoPlayer(nullptr);
    EXPECT_EQ(1u, log.CountContaining("VideoManager::AddVideoPlayer() : Invalid VideoPlayer"));
    EXPECT_EQ(before, manager.GetPlayerCount());
    // The manager is the module's interface and runs from the player loop while it exists.
    EXPECT_TRUE(GetVideoModuleInterface().IsModulePresent());
    EXPECT_NE(nullptr, GetPlayerLoopSlots().entries[kPlayerLoopEntryVideoUpdate]);
}

TEST_F(VideoManagerTest, APauseStopsThePlayingPlayersAndTheResumeStartsOnlyThoseStillListed)
{
    UseClip(30);
    player->SetWaitForFirstFrame(false);
    player->Play();
    second = static_cast<VideoPlayer*>(CreateObjectOfType(VideoPlayer::GetClassTypeRecord()));
    second->Reset();
    second->SetPlayOnAwake(false);
    second->SetClip(clip);
    second->SetWaitForFirstFrame(false);
    second->Play();
    AddVideoPlayer(second);
    VideoPlayer* idle = static_cast<VideoPlayer*>(CreateObjectOfType(VideoPlayer::GetClassTypeRecord()));
    idle->Reset();
    AddVideoPlayer(idle);
    ASSERT_TRUE(player->IsPlaying());
    ASSERT_TRUE(second->IsPlaying());

    // The application's pause reaches the manager through the module interface.
    GetVideoModuleInterface().SetPaused(true);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());
    RemoveVideoPlayer(second);
    GetVideoModuleInterface().SetPaused(false);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());
    EXPECT_EQ(nullptr, idle->GetPlayback());
    RemoveVideoPlayer(idle);
    DestroyObjectInstance(idle);
}

// The update entry sits after the fixed steps, directly before the scripts' Update (entry 62), and
// runs the manager while it exists.
TEST_F(VideoManagerTest, TheUpdateEntryRunsAfterTheFixedStepsBeforeTheScriptsUpdate)
{
    int32_t position = -1;
    for (int32_t i = 0; i < kPlayerLoopPositionCount; ++i)
        if (kPlayerLoopOrder[i].entry == kPlayerLoopEntryVideoUpdate)
            position = i;
    ASSERT_GE(position, 0);
    ASSERT_LT(position + 1, kPlayerLoopPositionCount);
    EXPECT_EQ(PlayerLoopPhase::kAfterFixed, kPlayerLoopOrder[position].phase);
    EXPECT_EQ(62, kPlayerLoopOrder[position + 1].entry);

    VideoManager& manager = *GetVideoManager();
    const double start = manager.GetGameTime().GetTime();
    s_Now = 1.0;
    GetPlayerLoopSlots().entries[kPlayerLoopEntryVideoUpdate]();
    s_Now = 1.5;
    GetPlayerLoopSlots().entries[kPlayerLoopEntryVideoUpdate]();
    EXPECT_DOUBLE_EQ(start + 0.5, manager.GetGameTime().GetTime());
}
