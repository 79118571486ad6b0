// The player's audio tracks: the per-track settings and their bounds, one source per track, and
// the routing a prepare gives the new playback.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Video/Player/Tests/VideoPlayerTestFixture.h"

// Calls the per-track setters with no playback behind them in the first two tests, then opens a
// real two-track file to see what a prepare hands over. The enabled flags and volumes go with the
// controlled track count, while the source list has a length of its own. A URL source lets the
// caller choose that count; a clip source takes it from the clip.
TEST_F(VideoPlayerTest, OneSourceServesOneTrackAndAFarTrackGrowsOnlyTheSources)
{
    player->SetUrl("http://host/clip.webm");
    player->SetControlledAudioTrackCount(2);
    player->SetTargetAudioSource(0, 41);
    player->SetTargetAudioSource(1, 41);
    // Giving source 41 to track 1 takes it away from track 0, which falls back to 0, the value for
    // no source.
    EXPECT_EQ(0, player->GetTargetAudioSource(0));
    EXPECT_EQ(41, player->GetTargetAudioSource(1));
    player->SetTargetAudioSource(5, 42);
    // Index 5 needs six entries, so the source list grows to six while the flags and volumes below
    // stay at two.
    EXPECT_EQ(6u, player->GetTargetAudioSourceCount());
    EXPECT_EQ(42, player->GetTargetAudioSource(5));
    EXPECT_EQ(2u, player->GetEnabledAudioTracks().size());
    EXPECT_EQ(2u, player->GetDirectAudioVolumes().size());
    EXPECT_EQ(2, player->GetControlledAudioTrackCount());
    EXPECT_EQ(0, player->GetTargetAudioSource(9));
}

TEST_F(VideoPlayerTest, TheTrackCountOfAURLSourceGrowsWithDefaultsAndAClipSourceKeepsTheClips)
{
    player->SetUrl("http://host/clip.webm");
    player->SetControlledAudioTrackCount(1);
    player->EnableAudioTrack(0, false);
    player->SetDirectAudioVolume(0, 0.25f);
    player->SetControlledAudioTrackCount(3);
    ASSERT_EQ(3, player->GetControlledAudioTrackCount());
    EXPECT_FALSE(player->IsAudioTrackEnabled(0));
    EXPECT_EQ(0.25f, player->GetDirectAudioVolume(0));
    // Growing from 1 to 3 adds tracks 1 and 2 only; track 0 has kept its false and its 0.25.
    for (uint16_t track : {1, 2})
    {
        EXPECT_TRUE(player->IsAudioTrackEnabled(track));
        EXPECT_EQ(1.0f, player->GetDirectAudioVolume(track));
        EXPECT_FALSE(player->GetDirectAudioMutes()[track]);
        EXPECT_EQ(0, player->GetTargetAudioSource(track));
    }
    // Track 3 is past the count and reads as off and silent, not as the defaults of a new track.
    EXPECT_FALSE(player->IsAudioTrackEnabled(3));
    EXPECT_EQ(0.0f, player->GetDirectAudioVolume(3));
    // The ceiling is 64: a request for 200 is cut down to it, not refused.
    player->SetControlledAudioTrackCount(200);
    EXPECT_EQ(64, player->GetControlledAudioTrackCount());

    UseClip(4);
    // UseClip sets no audio track count on its clip, so the request for 5 leaves the count at 0.
    player->SetControlledAudioTrackCount(5);
    EXPECT_EQ(0, player->GetControlledAudioTrackCount());
}

TEST_F(VideoPlayerTest, APrepareRoutesEachTrackToItsSourceAndDirectModeOnlyWarns)
{
    // UseClip declares no audio, so this clip is built by hand: two Vorbis tracks in the file and
    // a matching count of 2 on the clip.
    WebMFixtureOptions options = Clip(12);
    options.audioCodecs = {"A_VORBIS", "A_VORBIS"};
    const std::string path = Write("tracks.resource", options);
    clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
    clip->Reset();
    clip->SetMediaKind(4);
    clip->SetAudioTrackCount(2);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    clip->SetExternalResource({core::string(path.c_str()), 0, uint64_t(file.tellg())});
    player->SetClip(clip);
    ASSERT_EQ(2, player->GetControlledAudioTrackCount());
    player->SetAudioOutputMode(VideoPlayer::kAudioOutputAudioSource);
    m_Sources.sources[41] = {};
    m_Sources.sources[42] = {};
    m_Sources.sources[42].exists = false; // destroyed before the prepare
    player->SetTargetAudioSource(0, 41);
    player->SetTargetAudioSource(1, 42);
    player->Prepare();
    Frame();
    ASSERT_NE(nullptr, player->GetPlayback());
    ASSERT_TRUE(player->GetPlayback()->IsOpened());
    const auto& tracks = player->GetPlayback()->GetAudioTracks();
    ASSERT_EQ(2u, tracks.size());
    EXPECT_TRUE(tracks[0].enabled);
    EXPECT_EQ(41, tracks[0].targetSource);
    // A track whose source is gone is switched off and routed to 0, so the playback never holds
    // the stale 42.
    EXPECT_FALSE(tracks[1].enabled);
    EXPECT_EQ(0, tracks[1].targetSource);
    EXPECT_TRUE(player->GetPlayback()->IsAudioTrackEnabled(0));
    player->Stop();

    LogCapture log;
    player->SetAudioOutputMode(VideoPlayer::kAudioOutputDirect);
    player->Prepare();
    EXPECT_EQ(1u, log.CountContaining(
        "Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead."));
}
