// A source's playback on the offline output: each way of starting sounds from exactly the DSP
// sample it names, Stop silences from the next block, Pause and Play resume the same channel, a
// second Play restarts while one-shots play on, and the refusals of pitch, times and a disabled
// source.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Most tests here follow one path: run blocks, read the DSP clock, act on the source, run more
// blocks, then look at the rendered samples. The clock counts samples from the start of the
// output, so a clock value taken before an action serves directly as an index into what Rendered
// returns. Rendered comes after the last block of a test. The other tests read state instead: the
// source's channel and one-shot count, captured log messages, its cache, or the static formulas,
// which need no running output.
class AudioSourcePlaybackTest : public AudioSourceTestScope
{
};
} // namespace

TEST_F(AudioSourcePlaybackTest, PlaySoundsFromTheClockOfTheNextUpdate)
{
    Blocks(2);
    // Read before Play, because the blocks that follow move the clock on and the expected first
    // sample would be lost.
    const uint64_t clock = manager->GetDSPClock();
    m_Source->Play(0.0);
    EXPECT_TRUE(m_Source->IsPlaying());
    Blocks(4);
    const std::vector<float> samples = Rendered();
    EXPECT_EQ(FirstSound(samples), clock);
    // The clip holds a constant 8192 of 32768, which is 0.25, so a sample 100 frames in must be
    // exactly 0.25 times the centre gain.
    EXPECT_EQ(samples[clock + 100], 8192.0f / 32768.0f * kAudioKitCentreGain);
}

TEST_F(AudioSourcePlaybackTest, PlayDelayedSoundsHalfASecondOfSamplesAfterTheUpdateThatStartsIt)
{
    Blocks(1);
    const uint64_t clock = manager->GetDSPClock();
    // A negative time is a delay in seconds counted from the clock, not a DSP time: -0.5 at 48000
    // samples a second gives 24000 samples. The blocks after it must carry the output beyond that
    // point, or there is no first sound to find.
    m_Source->Play(-0.5);
    Blocks(30);
    EXPECT_EQ(FirstSound(Rendered()), clock + 24000);
}

TEST_F(AudioSourcePlaybackTest, PlayScheduledSoundsAtItsDSPTime)
{
    Blocks(3);
    // A positive time is absolute, so the quarter second is added to the current DSP time. Passing
    // 0.25 alone would name a moment counted from the start of the output.
    const double at = manager->GetDSPTime() + 0.25;
    m_Source->Play(at);
    Blocks(20);
    EXPECT_EQ(FirstSound(Rendered()), static_cast<size_t>(std::floor(48000.0 * at)));
}

TEST_F(AudioSourcePlaybackTest, StopSilencesFromTheNextBlock)
{
    m_Source->Play(0.0);
    Blocks(3);
    m_Source->Stop(true);
    EXPECT_FALSE(m_Source->IsPlaying());
    // Nothing is rendered between Stop and this read, so the value is the index of the first
    // sample that must be silent.
    const uint64_t stoppedAt = manager->GetDSPClock();
    Blocks(3);
    const std::vector<float> samples = Rendered();
    ASSERT_GT(samples.size(), stoppedAt + 2048);
    // The sample just before the stop must still sound; otherwise a source that never played would
    // pass the silence check below.
    EXPECT_NE(samples[stoppedAt - 1], 0.0f);
    for (size_t index = stoppedAt; index < stoppedAt + 2048; ++index)
        ASSERT_EQ(samples[index], 0.0f) << index;
}

TEST_F(AudioSourcePlaybackTest, PauseThenPlayResumesTheSameChannelAndASecondPlayRestartsBesideItsOneShots)
{
    m_Source->Play(0.0);
    Blocks(2);
    // Kept to compare identity: Play on a paused source must go on with this very instance, while
    // the later Play finds the source already playing and takes the restart path.
    SoundChannelInstance* first = m_Source->GetChannel().GetInstance();
    ASSERT_NE(first, nullptr);
    m_Source->Pause();
    EXPECT_FALSE(m_Source->IsPlaying());
    m_Source->Play(0.0);
    EXPECT_EQ(m_Source->GetChannel().GetInstance(), first);
    EXPECT_TRUE(m_Source->IsPlaying());

    m_Source->PlayOneShot(*m_Clip, 0.5f);
    EXPECT_EQ(m_Source->GetOneShotCount(), 1u);
    m_Source->Play(0.0);
    EXPECT_NE(m_Source->GetChannel().GetInstance(), nullptr);
    EXPECT_EQ(m_Source->GetOneShotCount(), 1u);
    Blocks(1);
    EXPECT_TRUE(m_Source->IsPlaying());
    // Stop takes the one-shots too.
    m_Source->Stop(true);
    EXPECT_EQ(m_Source->GetOneShotCount(), 0u);
    EXPECT_FALSE(m_Source->IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, BadTimesPitchesAndADisabledSourceAreRefusedWithTheirWarnings)
{
    LogCapture capture;
    // No channel yet: nothing to schedule.
    m_Source->SetScheduledStartTime(1.0);
    EXPECT_FALSE(m_Source->GetChannel().IsValid());
    // The two values of 1e300 are finite, yet they are refused with the same warning as NaN and
    // infinity, hence the count of 4 below. The casts are needed because NAN and INFINITY are
    // floats and a braced list in a range-for must have a single element type.
    for (const double time : {static_cast<double>(NAN), static_cast<double>(INFINITY), -1e300, 1e300})
    {
        m_Source->Play(time);
        EXPECT_FALSE(m_Source->GetChannel().IsValid()) << time;
    }
    EXPECT_EQ(capture.CountContaining("scheduled time that is not a finite number"), 4);

    struct Pitch
    {
        float pitch;
        const char* warning;
        float stored;
    };
    // The refused rows expect 1.0, the pitch held before them, so the accepted -0.5 has to come
    // last: a refused row after it would read -0.5.
    for (const Pitch& row : {Pitch{NAN, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", 1.0f},
             Pitch{INFINITY, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 1.0f},
             Pitch{-INFINITY, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", 1.0f},
             Pitch{-0.5f, nullptr, -0.5f}})
    {
        // A fresh capture for each row, so that the check for no entries at all sees only what
        // this SetPitch logged.
        LogCapture pitches;
        m_Source->SetPitch(row.pitch);
        EXPECT_EQ(m_Source->GetPitch(), row.stored) << row.pitch;
        if (row.warning != nullptr)
            EXPECT_TRUE(pitches.Contains(row.warning)) << row.pitch;
        else
            EXPECT_TRUE(pitches.Entries().empty());
    }

    m_Source->SetEnabled(false);
    LogCapture disabled;
    m_Source->Play(0.0);
    EXPECT_TRUE(disabled.Contains("Can not play a disabled audio source"));
    // No earlier Play in this test was accepted, so an invalid channel here means that the
    // disabled source started nothing.
    EXPECT_FALSE(m_Source->GetChannel().IsValid());
}

TEST_F(AudioSourcePlaybackTest, AListenerPauseMovesAScheduledStartByItsLength)
{
    Blocks(1);
    const double at = manager->GetDSPTime() + 0.5;
    m_Source->Play(at);
    Blocks(1);
    manager->SetPause(true);
    const uint64_t pausedAt = manager->GetDSPClock();
    Blocks(10);
    // The clock runs on while the manager is paused. Measuring the span keeps the block length out
    // of the test: if it were 10240 samples, a start due at sample 24000 would be heard at 34240.
    const uint64_t span = manager->GetDSPClock() - pausedAt;
    manager->SetPause(false);
    Blocks(40);
    EXPECT_EQ(FirstSound(Rendered()), static_cast<size_t>(std::floor(48000.0 * at)) + span);
}

TEST_F(AudioSourcePlaybackTest, TheRolloffCallbackAnswersTheAttenuationItsChannelCarriesAndOneForOthers)
{
    m_Source->Play(0.0);
    Blocks(1);
    SoundChannelInstance* instance = m_Source->GetChannel().GetInstance();
    ASSERT_NE(instance, nullptr);
    FMOD::Channel* kitChannel = instance->GetFMODChannel();
    ASSERT_NE(kitChannel, nullptr);
    // The distance passed in does not decide the answer: the same 5.0 gives 1.0 here and 0.25 once
    // the instance's attenuation has been stored.
    EXPECT_EQ(AudioManager::RolloffCallback(kitChannel, 5.0f), 1.0f);
    instance->m_DistanceAttenuation.store(0.25f);
    EXPECT_EQ(AudioManager::RolloffCallback(kitChannel, 5.0f), 0.25f);
    // A channel whose user data is someone else's, or none.
    void* engine = nullptr;
    // The channel's own user data is saved here and put back at the end. No update runs in
    // between, and the pointer to the local variable must not outlive the test.
    kitChannel->getUserData(&engine);
    int other = 7;
    kitChannel->setUserData(&other);
    EXPECT_EQ(AudioManager::RolloffCallback(kitChannel, 5.0f), 1.0f);
    kitChannel->setUserData(nullptr);
    EXPECT_EQ(AudioManager::RolloffCallback(kitChannel, 5.0f), 1.0f);
    EXPECT_EQ(AudioManager::RolloffCallback(nullptr, 5.0f), 1.0f);
    kitChannel->setUserData(engine);
}

TEST_F(AudioSourcePlaybackTest, AFully3DSourceSoundsAtItsAttenuationPannedTowardsItsSide)
{
    // The listener at the origin facing +z; the source at (3, 0, 4): distance 5, logarithmic from
    // 1 (attenuation 0.2), and 0.6 of the way to the right.
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    m_GameObject->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 4.0f));
    m_Source->SetSpatialBlend(1.0f);
    Blocks(1);
    const uint64_t clock = manager->GetDSPClock();
    m_Source->Play(0.0);
    EXPECT_FLOAT_EQ(m_Source->GetCache().distance, 5.0f);
    EXPECT_FLOAT_EQ(m_Source->GetCache().attenuation, 0.2f);
    Blocks(4);
    DestroyObject(&ears);
    const std::string wav = m_Wav;
    // Called for its effect on the output, with its samples dropped: the test needs both sides, so
    // it reads the file itself as interleaved left and right values.
    Rendered();
    const std::vector<float> stereo = ReadAudioKitTestFloats(wav, 44);
    // A pan from -1 to 1 maps to an angle from 0 to a quarter turn. For 0.6 that is 72 degrees,
    // with gains of about 0.309 left and 0.951 right, whose squares add up to 1. After the level
    // 0.25 and the attenuation 0.2, about 0.0155 and 0.0476 are expected.
    const double angle = (0.6 + 1.0) * M_PI / 4.0;
    const double value = 8192.0 / 32768.0;
    const size_t frame = clock + 1500;
    ASSERT_LT(2 * frame + 1, stereo.size());
    EXPECT_NEAR(stereo[2 * frame], value * 0.2 * std::cos(angle), 1e-6);
    EXPECT_NEAR(stereo[2 * frame + 1], value * 0.2 * std::sin(angle), 1e-6);
}

TEST(AudioSourceSendTest, TheReverbSendAndTheDopplerPitchFollowTheirFormulas)
{
    struct Mix
    {
        float mix;
        int32_t room;
    };
    // Up to a mix of 1 the room is 2000 * log10(mix), in hundredths of a decibel: 0.5 gives -602
    // and 1.0 gives 0. Zero and NaN land on the floor of -10000. Above 1 the law is steeper, since
    // the logarithm alone would give about 83 at 1.1, not 1000, and 2.0 stays at that ceiling.
    for (const Mix& row : {Mix{0.5f, -602}, Mix{0.0f, -10000}, Mix{1.1f, 1000}, Mix{1.0f, 0}, Mix{2.0f, 1000}, Mix{NAN, -10000}})
        EXPECT_EQ(AudioSource::ReverbZoneMixToRoom(row.mix), row.room) << row.mix;
    // Closing at 34 units a second along the line to the listener: 1.1.
    const Vector3f towards(0.0f, 0.0f, -34.0f);
    const Vector3f away(0.0f, 0.0f, 10.0f);
    // (340 + 34) / 340 = 1.1. Only the direction of the second vector counts, not its length of
    // 10.
    EXPECT_FLOAT_EQ(AudioSource::ComputeDopplerPitch(1.0f, 1.0f, 1.0f, towards, away), 1.1f);
    EXPECT_EQ(AudioSource::ComputeDopplerPitch(0.0f, 1.0f, 1.0f, towards, away), 1.0f);
    EXPECT_EQ(AudioSource::ComputeDopplerPitch(1.0f, 1.0f, 0.0f, towards, away), 1.0f);
    // With the source on top of the listener there is no direction to project the velocity on, so
    // the pitch stays 1.
    EXPECT_EQ(AudioSource::ComputeDopplerPitch(1.0f, 1.0f, 1.0f, towards, Vector3f(0.0f, 0.0f, 0.0f)), 1.0f);
    // Receding faster than sound does not turn the pitch round.
    EXPECT_GT(AudioSource::ComputeDopplerPitch(1.0f, 1.0f, 1.0f, Vector3f(0.0f, 0.0f, 1000.0f), away), 0.0f);
}

TEST_F(AudioSourcePlaybackTest, ADopplerLevelChangeIsHeardFromTheSecondUpdate)
{
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    m_Source->SetSpatialBlend(1.0f);
    m_Source->SetDopplerLevel(0.0f);
    m_GameObject->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    // UpdateCache is called by hand so that each call is exactly one update. This first one
    // records z = 10 while the level is still 0.
    m_Source->UpdateCache();
    m_Source->SetDopplerLevel(2.0f);
    // Moving towards the listener by 1 unit in an update of inverse delta time 1.
    m_GameObject->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 9.0f));
    m_Source->UpdateCache();
    // This step and the next both move the source by 1 unit, so the different pitches come from
    // the number of updates since the level changed, not from the speed.
    EXPECT_EQ(m_Source->GetCache().dopplerPitch, 1.0f);
    m_GameObject->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 8.0f));
    m_Source->UpdateCache();
    EXPECT_FLOAT_EQ(m_Source->GetCache().dopplerPitch, (340.0f + 2.0f) / 340.0f);
    // A position that is not a number is heard at the listener for that update.
    m_GameObject->GetTransform()->SetPosition(Vector3f(NAN, 0.0f, 0.0f));
    m_Source->UpdateCache();
    EXPECT_EQ(m_Source->GetCache().distance, 0.0f);
    EXPECT_EQ(m_Source->GetCache().attenuation, 1.0f);
    // The cached position must stay finite, so that the NaN is not carried on to whatever reads
    // the cache.
    EXPECT_TRUE(std::isfinite(m_Source->GetCache().position.x));
    DestroyObject(&ears);
}
