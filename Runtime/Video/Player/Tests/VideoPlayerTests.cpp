// The video player component: its settings and their checks, and its control over a real WebM
// clip on the module's playbacks (no decode threads: the test serves the decoding), with the events
// it delivers recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Player/Tests/VideoPlayerTestFixture.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/Manager/VideoManager.h"

namespace
{
using Kind = VideoPlayerEvent::Kind;
} // namespace

// Checks the component from its bare settings up to playing, seeking and failing on real files.
// Setters and Play queue events on the player, and an update of the players delivers them to the
// recorder, so tests read either the pending queue or the recorded kinds depending on whether an
// update has run. Tests that need a picture call Frame, which finishes the open and serves the
// decoding before that update. Those that clear the recorder halfway do it so that their last
// checks see only what the second half raised.
TEST_F(VideoPlayerTest, ANewPlayerHasTheConstructorSettingsAndTheStoredFormInOrder)
{
    // Render mode and aspect ratio are compared as plain numbers, so renumbering either enum fails
    // here too; both are stored as ints.
    EXPECT_EQ(5, player->GetRenderMode());
    EXPECT_EQ(2, player->GetAspectRatio());
    EXPECT_TRUE(player->GetWaitForFirstFrame());
    EXPECT_TRUE(player->GetSkipOnDrop());
    EXPECT_FALSE(player->IsLooping());
    EXPECT_EQ(1.0f, player->GetPlaybackSpeed());
    TypeTree tree;
    BuildStoredTree(tree, *player, "VideoPlayer");
    std::vector<std::pair<std::string, std::string>> fields;
    // Only the direct children of the root are walked, so a vector counts as one field and its
    // element type is not compared.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.emplace_back(child.Name(), child.Type());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_GameObject", "PPtr<GameObject>"},
        {"m_Enabled", "UInt8"},
        {"m_VideoClip", "PPtr<VideoClip>"},
        {"m_TargetCameraAlpha", "float"},
        {"m_TargetCamera", "PPtr<Camera>"},
        {"m_TargetTexture", "PPtr<RenderTexture>"},
        {"m_TimeReference", "int"},
        {"m_TargetMaterialRenderer", "PPtr<Renderer>"},
        {"m_TargetMaterialProperty", "string"},
        {"m_RenderMode", "int"},
        {"m_AspectRatio", "int"},
        {"m_DataSource", "int"},
        {"m_PlaybackSpeed", "float"},
        {"m_AudioOutputMode", "int"},
        {"m_TargetAudioSources", "vector"},
        {"m_DirectAudioVolumes", "vector"},
        {"m_Url", "string"},
        {"m_EnabledAudioTracks", "vector"},
        {"m_DirectAudioMutes", "vector"},
        {"m_ControlledAudioTrackCount", "UInt16"},
        {"m_PlayOnAwake", "bool"},
        {"m_SkipOnDrop", "bool"},
        {"m_Looping", "bool"},
        {"m_WaitForFirstFrame", "bool"},
        {"m_FrameReadyEventEnabled", "bool"},
    };
    // The lists are compared whole, so a field that is added, dropped, renamed, retyped or moved
    // fails the test.
    EXPECT_EQ(expected, fields);
}

TEST_F(VideoPlayerTest, SettersKeepTheirRules)
{
    // NaN is in the list because it fails every ordered comparison: a floor written as "if speed <
    // 0.001" would let it through. The last value is the floor itself, which must stay as it is.
    for (float speed : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.001f})
    {
        player->SetPlaybackSpeed(speed);
        EXPECT_EQ(0.001f, player->GetPlaybackSpeed()) << speed;
    }
    player->SetPlaybackSpeed(2.5f);
    EXPECT_EQ(2.5f, player->GetPlaybackSpeed());
    // The request for 0 is ignored and the time source stays 1, in line with CanSetTimeSource
    // returning false.
    player->SetTimeSource(0);
    EXPECT_EQ(1, player->GetTimeSource());
    EXPECT_FALSE(player->CanSetTimeSource());

    // A URL that is not WebM changes nothing and raises one error event.
    player->SetUrl("http://host/movie.mp4");
    EXPECT_EQ(VideoPlayer::kSourceVideoClip, player->GetSource());
    // No update has run, so the event is still in the player's own queue. The count of one also
    // shows that the setters above queued nothing.
    ASSERT_EQ(1u, player->GetPendingEvents().size());
    EXPECT_EQ(Kind::kErrorReceived, player->GetPendingEvents()[0].kind);
    EXPECT_STREQ("Can't play movie [http://host/movie.mp4]", player->GetPendingEvents()[0].message.c_str());

    // A WebM URL is taken trimmed; a clip then switches the source back and url reads empty.
    player->SetUrl(" \thttp://host/movie.webm?x=1\t ");
    EXPECT_EQ(VideoPlayer::kSourceUrl, player->GetSource());
    EXPECT_EQ("http://host/movie.webm?x=1", player->GetUrl());
    UseClip(4);
    EXPECT_EQ(VideoPlayer::kSourceVideoClip, player->GetSource());
    EXPECT_EQ("", player->GetUrl());
    // Clearing the clip does not bring the earlier URL back as the source.
    player->SetClip(nullptr);
    EXPECT_EQ(VideoPlayer::kSourceVideoClip, player->GetSource());
}

TEST_F(VideoPlayerTest, AClipSourceWithoutClipEmptiesTheTrackArraysAndARunTimePlayerIsRouted)
{
    player->PostReset();
    // No game object: script-only output into an audio source.
    EXPECT_EQ(VideoPlayer::kAPIOnly, player->GetRenderMode());
    EXPECT_EQ(VideoPlayer::kAudioOutputAudioSource, player->GetAudioOutputMode());
    EXPECT_EQ(1, player->GetControlledAudioTrackCount());
    EXPECT_EQ(1u, player->GetEnabledAudioTracks().size());
    // The source is a clip but none is set, so the one track PostReset gave is taken away again
    // and the arrays shrink with the count.
    player->CheckConsistency();
    EXPECT_EQ(0, player->GetControlledAudioTrackCount());
    EXPECT_TRUE(player->GetEnabledAudioTracks().empty());
    EXPECT_TRUE(player->GetDirectAudioVolumes().empty());
}

TEST_F(VideoPlayerTest, PlayWaitingForTheFirstFrameStartsAgainOncePrepared)
{
    UseClip(12);
    player->Play();
    ASSERT_NE(nullptr, player->GetPlayback());
    // A playback exists at once, but its clock stands still until the first frame is ready.
    EXPECT_FALSE(player->GetPlayback()->IsPlaying());
    // This update delivers the queued event without the open and decode work that Frame does.
    UpdateVideoPlayers();
    EXPECT_EQ(std::vector<Kind> {Kind::kStarted}, m_Events.kinds);
    // The bound makes a player that never gets prepared fail the assert below instead of hanging
    // the run.
    for (int i = 0; i < 4 && !player->IsPrepared(); ++i)
        Frame();
    ASSERT_TRUE(player->IsPrepared());
    // The second start comes before the prepare event: the player starts itself again once the
    // frame is there. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<Kind> {Kind::kStarted, Kind::kStarted, Kind::kPrepareCompleted}), m_Events.kinds);
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(VideoPlayerTest, APlayRepeatedWhileWaitingForTheFirstFrameIsNotStartedTwice)
{
    UseClip(12);
    player->Play();
    // The second call finds a start already waiting and must add neither an event now nor a
    // further start after the prepare.
    player->Play();
    UpdateVideoPlayers();
    EXPECT_EQ(std::vector<Kind> {Kind::kStarted}, m_Events.kinds);
    for (int i = 0; i < 4 && !player->IsPrepared(); ++i)
        Frame();
    ASSERT_TRUE(player->IsPrepared());
    EXPECT_EQ((std::vector<Kind> {Kind::kStarted, Kind::kStarted, Kind::kPrepareCompleted}), m_Events.kinds);
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(VideoPlayerTest, PlayWithoutWaitingStartsTheClockAtOnce)
{
    UseClip(12);
    player->SetWaitForFirstFrame(false);
    player->Play();
    ASSERT_NE(nullptr, player->GetPlayback());
    // No Frame has run yet: without the wait, Play itself starts the clock, even before the file
    // has been opened and decoded.
    EXPECT_TRUE(player->GetPlayback()->IsPlaying());
}

TEST_F(VideoPlayerTest, AFrameSetBeforePrepareIsSoughtWithoutASeekEventAndPauseDiscardsIt)
{
    UseClip(12);
    // There is no playback to seek yet, so the player keeps the frame and applies it during the
    // prepare.
    player->SetFrame(7);
    player->Prepare();
    for (int i = 0; i < 4 && !player->IsPrepared(); ++i)
        Frame();
    ASSERT_TRUE(player->IsPrepared());
    // At 30 frames per second frame 7 begins at 7 / 30, about 0.2333 seconds.
    EXPECT_NEAR(7.0 / 30.0, player->GetTime(), 1e-9);
    EXPECT_EQ(7, player->GetFrame());
    for (Kind kind : m_Events.kinds)
        EXPECT_NE(Kind::kSeekCompleted, kind);
    // Stopping first means the time below is again set ahead of a prepare, as the frame was.
    player->Stop();

    player->SetTime(0.2);
    // Pause drops the waiting time; without it the second prepare would end at 0.2 and not at 0.
    player->Pause();
    player->Prepare();
    for (int i = 0; i < 4 && !player->IsPrepared(); ++i)
        Frame();
    EXPECT_EQ(0.0, player->GetTime());
}

TEST_F(VideoPlayerTest, PlayOnTheLastFrameOfAClipThatDoesNotLoopSeeksToTheStart)
{
    UseClip(12);
    player->SetWaitForFirstFrame(false);
    player->Play();
    for (int i = 0; i < 4 && !player->IsPrepared(); ++i)
        Frame();
    // The clip has 12 frames, numbered 0 to 11, so this is the last one.
    player->SetFrame(11);
    Frame();
    Frame();
    EXPECT_EQ(11, player->GetFrame());
    player->Pause();
    // The seek to frame 11 may have left its own completion event, which would satisfy the last
    // check without any seek to the start.
    m_Events.kinds.clear();
    player->Play();
    Frame();
    Frame();
    EXPECT_EQ(0, player->GetFrame());
    EXPECT_NE(m_Events.kinds.end(), std::find(m_Events.kinds.begin(), m_Events.kinds.end(), Kind::kSeekCompleted));
}

// Played again after its end paused it, the clip plays on from the start: the end it still reads
// before the seek to 0 completes pauses it no second time.
TEST_F(VideoPlayerTest, PlayAfterTheEndOfAClipThatDoesNotLoopPlaysOnFromTheStart)
{
    UseClip(12);
    player->SetWaitForFirstFrame(false);
    player->Play();
    for (int i = 0; i < 4 && !player->IsPrepared(); ++i)
        Frame();
    player->SetFrame(11);
    // Frame 11 runs from 11 / 30 to 12 / 30, about 33 ms of real time, so the end should come
    // after some seven sleeps. The 200 rounds only bound the wait.
    for (int i = 0; i < 200 && player->IsPlaying(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Frame();
    }
    ASSERT_FALSE(player->IsPlaying());
    // The end is reported once even though the clip does not loop, and it also pauses the player.
    EXPECT_EQ(1, std::count(m_Events.kinds.begin(), m_Events.kinds.end(), Kind::kLoopPointReached));
    m_Events.kinds.clear();
    player->Play();
    // Four sleeps of 2 ms are far less than the 367 ms the clip needs to get from its start to
    // frame 11, so a frame below 11 shows that the seek took effect.
    for (int i = 0; i < 4; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
    }
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_LT(player->GetFrame(), 11);
    EXPECT_EQ(0, std::count(m_Events.kinds.begin(), m_Events.kinds.end(), Kind::kLoopPointReached));
}

TEST_F(VideoPlayerTest, AnUnplayableSourceReportsItsError)
{
    const std::string bad = m_Folder + "/bad.resource";
    std::ofstream(bad, std::ios::binary) << std::string(200, 'x');
    clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
    clip->Reset();
    clip->SetOriginalPath("Assets/bad.webm");
    clip->SetMediaKind(4);
    // The range matches the 200 bytes in the file, so it is the content that cannot be played, not
    // the range.
    clip->SetExternalResource({core::string(bad.c_str()), 0, 200});
    player->SetClip(clip);
    LogCapture log;
    player->Prepare();
    Frame();
    Frame();
    EXPECT_EQ(nullptr, player->GetPlayback());
    ASSERT_FALSE(m_Events.messages.empty());
    // The message names the clip's original path, not the resource file that was read.
    EXPECT_EQ("Can't play movie : Assets/bad.webm", m_Events.messages.back());

    // A clip whose resource lies past its file is refused by the stream.
    clip->SetExternalResource({core::string(bad.c_str()), 1000, 10});
    // Without this, the identical message from the first failure would pass the check below.
    m_Events.messages.clear();
    player->Prepare();
    Frame();
    Frame();
    ASSERT_FALSE(m_Events.messages.empty());
    EXPECT_EQ("Can't play movie : Assets/bad.webm", m_Events.messages.back());
}

TEST_F(VideoPlayerTest, TheExternalReferenceTimeIsSetOnlyInExternalMode)
{
    LogCapture log;
    player->SetTimeReference(VideoPlayer::kTimeReferenceGameTime);
    player->SetExternalReferenceTime(3.0);
    // In game time mode the call leaves the value at 0 and logs one message; the same call
    // succeeds after the switch to external mode.
    EXPECT_EQ(0.0, player->GetExternalReferenceTime());
    EXPECT_EQ(1u, log.CountContaining("VideoPlayer::SetExternalReferenceTime : Only in kExternalTimeReference can the clock be set."));
    player->SetTimeReference(VideoPlayer::kTimeReferenceExternal);
    player->SetExternalReferenceTime(3.0);
    EXPECT_EQ(3.0, player->GetExternalReferenceTime());
}

// A player added at run time takes its output from the components beside it: a renderer's
// material before a camera's far plane, else a render texture; its first track goes to an audio
// source there when one exists.
TEST_F(VideoPlayerTest, APlayerAddedBesideARendererAndACameraOverridesTheMaterial)
{
    struct Case
    {
        const char* name;
        std::initializer_list<const char*> components;
        int32_t renderMode;
        bool targetsCamera;
    };
    // VideoPlayer comes last in each list, after the components it picks its output from. The
    // first case has a camera too, but the renderer wins and the camera must not become the
    // target.
    const Case cases[] = {
        {"renderer and camera", {"Transform", "MeshRenderer", "Camera", "VideoPlayer"}, VideoPlayer::kMaterialOverride, false},
        {"camera", {"Transform", "Camera", "VideoPlayer"}, VideoPlayer::kCameraFarPlane, true},
        {"nothing else", {"Transform", "VideoPlayer"}, VideoPlayer::kRenderTexture, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& gameObject = CreateGameObject("video", c.components);
        auto* added = static_cast<VideoPlayer*>(FindComponentOfType(gameObject, *VideoPlayer::GetClassTypeRecord()));
        ASSERT_NE(nullptr, added);
        EXPECT_EQ(c.renderMode, added->GetRenderMode());
        // The mode is AudioSource in all three cases, although none of them has an audio source
        // beside the player.
        EXPECT_EQ(VideoPlayer::kAudioOutputAudioSource, added->GetAudioOutputMode());
        const TypeRecord* camera = FindTypeByName("Camera");
        ASSERT_NE(nullptr, camera);
        // Only the camera case expects an instance ID; the others expect 0, which means no target
        // camera.
        EXPECT_EQ(c.targetsCamera ? InstanceIDOrZero(FindComponentOfType(gameObject, *camera)) : 0, added->GetTargetCamera());
        EXPECT_EQ(1, added->GetControlledAudioTrackCount());
        // The fixture's TearDown destroys only its own player and clip, so each case has to remove
        // the object it made.
        DestroyGameObject(gameObject);
    }
}
