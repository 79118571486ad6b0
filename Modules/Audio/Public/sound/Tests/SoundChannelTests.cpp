// Sound channels: the replay of buffered parameters in its fixed order, channels that wait for
// their sound, per-channel instances, stop, the end callback, the clamps of the direct setters,
// the base frequency, the retry of a start the kit was not ready for, and a start clock that lands
// on the exact output sample.
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Tests/ScopedAudioKitEnvironment.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Tests that need a sound still opening add FMOD_NONBLOCKING to this; the others use it as it is.
constexpr FMOD_MODE kChannelSampleMode = FMOD_CREATESAMPLE | FMOD_LOOP_OFF | FMOD_2D;

// A kit channel double that records the calls made on it, with their values.
struct RecordingKitChannel
{
    // In the order the calls arrived, so that one comparison checks both the order and the values
    // of a replay.
    std::vector<std::string> calls;
    void Record(const std::string& call) { calls.push_back(call); }
    // Prints floats in the short %g form, so 400.0f becomes "400" and 0.5f "0.5", where
    // std::to_string would add trailing zeros.
    static std::string Num(float value)
    {
        char text[32];
        snprintf(text, sizeof(text), "%g", value);
        return text;
    }

    // The comma operator records first and then yields FMOD_OK, as Record itself returns nothing.
    // The bool is printed as a number, "1" for true.
    FMOD_RESULT setMute(bool mute) { return Record("setMute " + std::to_string(mute)), FMOD_OK; }
    // Only the fact of the call is recorded, since a function address has no fixed text to compare
    // with.
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK) { return Record("setCallback"), FMOD_OK; }
    FMOD_RESULT setMode(FMOD_MODE mode) { return Record("setMode " + std::to_string(mode)), FMOD_OK; }
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT)
    {
        return Record("setPosition " + std::to_string(position)), FMOD_OK;
    }
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup*) { return Record("setChannelGroup"), FMOD_OK; }
    FMOD_RESULT setPriority(int priority) { return Record("setPriority " + std::to_string(priority)), FMOD_OK; }
    // Room stands for the whole structure, so the test gives that field a value of its own.
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
    {
        return Record("setReverbProperties " + std::to_string(properties->Room)), FMOD_OK;
    }
    // The delay type goes in as its enum number, so the clock types for start, end and pause read
    // 1, 2 and 3 in the expected list.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low)
    {
        return Record("setDelay " + std::to_string(type) + " " + std::to_string(high) + " " + std::to_string(low)),
            FMOD_OK;
    }
    FMOD_RESULT setPan(float pan) { return Record("setPan " + Num(pan)), FMOD_OK; }
    // Only the x parts are kept; different ones for position and velocity show whether the two
    // were swapped.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
    {
        return Record("set3DAttributes " + Num(pos->x) + " " + Num(vel->x)), FMOD_OK;
    }
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation)
    {
        return Record("set3DConeOrientation " + Num(orientation->z)), FMOD_OK;
    }
    FMOD_RESULT set3DConeSettings(float inside, float outside, float volume)
    {
        return Record("set3DConeSettings " + Num(inside) + " " + Num(outside) + " " + Num(volume)), FMOD_OK;
    }
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance)
    {
        return Record("set3DMinMaxDistance " + Num(minDistance) + " " + Num(maxDistance)), FMOD_OK;
    }
    FMOD_RESULT set3DPanLevel(float level) { return Record("set3DPanLevel " + Num(level)), FMOD_OK; }
    FMOD_RESULT set3DSpread(float spread) { return Record("set3DSpread " + Num(spread)), FMOD_OK; }
};

// Serves as a non-null callback to buffer. The recorder notes that one was set and does not call
// it.
FMOD_RESULT IgnoreChannelCallback(FMOD::Channel*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*)
{
    return FMOD_OK;
}

// Adds a ready-made loaded sound to the sound manager fixture. Tests that need a sound still
// opening build their handle themselves.
class SoundChannelTest : public SoundManagerTest
{
protected:
    /// A loaded sample of `frames` frames of `value` at `rate`.
    SoundHandle LoadedSound(SoundManager& sounds, SoundTestClip& clip, unsigned int frames, int16_t value,
        uint32_t rate = 48000, const char* name = "c.wav")
    {
        // The mode has no FMOD_NONBLOCKING, and tests rely on that: they read GetFMODChannel()
        // straight after CreateChannel and expect it to be there.
        return sounds.GetHandle(WriteData(name, ConstantWav(frames, value, rate)), -1, kChannelSampleMode, 0, &clip,
            false);
    }
};
} // namespace

// Fills the buffer of a channel that has no kit channel yet, then replays a copy of it into the
// recorder. That shows the order, the last value of each setting and the cleared dirty flags
// without a real kit channel.
TEST_F(SoundChannelTest, TheReplaySendsEveryDirtyGroupInItsOrderWithTheLastValuesAsStored)
{
    SoundManager& sounds = Start();
    GateOpens();
    // With the gate closed the non-blocking sound stays in its opening state, so the settings
    // below are buffered and not sent on.
    CloseGate();
    SoundTestClip clip;
    SoundHandle handle = sounds.GetHandle(WriteData("r.wav", ConstantWav(480, 1)), -1,
        kChannelSampleMode | FMOD_NONBLOCKING, 0, &clip, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    SoundChannelInstance& waiting = *channel.GetInstance();
    // Set in another order than the replay's, some twice: only the last value goes out.
    FMOD_VECTOR position{1, 0, 0};
    FMOD_VECTOR velocity{2, 0, 0};
    FMOD_VECTOR orientation{0, 0, -1};
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    reverb.Room = -300;
    // 400, 2 and -5 lie outside what the direct setters let through (360, 1 and 0). The expected
    // list has them unchanged, so neither the buffer nor the replay may clamp.
    waiting.set3DSpread(400.0f);
    waiting.set3DPanLevel(2.0f);
    waiting.set3DMinMaxDistance(-5.0f, 1.0f);
    waiting.set3DConeSettings(30.0f, 90.0f, 0.5f);
    waiting.set3DConeOrientation(&orientation);
    waiting.set3DAttributes(&position, &velocity);
    waiting.setPan(-0.25f);
    // The clock delays are set as pause, end, start, the reverse of the order in which the replay
    // must send them. Only the start has a high word other than 0, which shows that both words are
    // kept.
    waiting.setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 900);
    waiting.setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 800);
    waiting.setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 1, 700);
    // The expected list has no line for this type: the replay sends the three clock delays alone.
    waiting.setDelay(FMOD_DELAYTYPE_END_MS, 0, 5);
    waiting.setReverbProperties(&reverb);
    // Overwritten by the next call, so 7 must not show up anywhere in the recorded calls.
    waiting.setPriority(7);
    waiting.setPriority(9);
    waiting.setChannelGroup(manager->GetChannelGroup_FX_UseVolume());
    waiting.SetPositionPCM(12);
    waiting.SetPositionPCM(34);
    // Buffered as a mode, which the replay sends as "setMode 2", the value of FMOD_LOOP_NORMAL.
    waiting.SetLoop(true);
    waiting.setCallback(&IgnoreChannelCallback);
    waiting.setMute(false);
    waiting.setMute(true);
    // A copy, so the replay clears the dirty flags of this object and the readers further down
    // still ask the channel's own buffer.
    SoundChannelParameterBuffer buffer = waiting.GetParameters();
    RecordingKitChannel recorder;
    // Apply accepts the recorder although it is no FMOD::Channel, so the double needs a method for
    // each kit call the replay makes. A new call in the replay needs a new method here and a new
    // line in the expected list.
    buffer.Apply(&recorder);
    const std::vector<std::string> expected = {
        "setMute 1",
        "setCallback",
        "setMode 2",
        "setPosition 34",
        "setChannelGroup",
        "setPriority 9",
        "setReverbProperties -300",
        "setDelay 1 1 700",
        "setDelay 2 0 800",
        "setDelay 3 0 900",
        "setPan -0.25",
        "set3DAttributes 1 2",
        "set3DConeOrientation -1",
        "set3DConeSettings 30 90 0.5",
        "set3DMinMaxDistance -5 1",
        "set3DPanLevel 2",
        "set3DSpread 400",
    };
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_FALSE(buffer.anyDirty);
    // A second replay has nothing left to send.
    recorder.calls.clear();
    buffer.Apply(&recorder);
    EXPECT_TRUE(recorder.calls.empty());
    // The readers answer what is buffered while no kit channel exists.
    uint32_t high = 0;
    uint32_t low = 0;
    waiting.getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 700u);
    uint32_t pcm = 0;
    EXPECT_EQ(waiting.GetPositionPCM(&pcm), FMOD_OK);
    EXPECT_EQ(pcm, 34u);
    OpenGate();
}

// Follows a channel from waiting to bound: what it answers while the sound opens, and that the
// settings made in that time reach the kit channel once it exists.
TEST_F(SoundChannelTest, AChannelMadeWhileItsSoundOpensStartsWithEverySettingMadeMeanwhile)
{
    SoundManager& sounds = Start();
    GateOpens();
    CloseGate();
    SoundTestClip clip;
    SoundHandle handle = sounds.GetHandle(WriteData("w.wav", ConstantWav(48000, 1000, 24000)), -1,
        kChannelSampleMode | FMOD_NONBLOCKING, 0, &clip, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Starts as the opposite of what is expected, as do the values around it, so a reader that
    // leaves its argument untouched fails the test.
    bool playing = true;
    bool isVirtual = false;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_EQ(channel->isVirtual(&isVirtual), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    uint32_t pcm = 1;
    EXPECT_EQ(channel->GetPositionPCM(&pcm), FMOD_OK);
    EXPECT_EQ(pcm, 0u);
    // These are plain fields; the Update calls after them are what passes a change on. While the
    // channel waits there is no kit channel to receive it, so the values must be taken up at the
    // start.
    channel->m_Volume = 0.5f;
    channel->m_VolumeScale = 0.25f;
    channel->m_Pitch = 2.0f;
    channel->UpdateVolume();
    channel->UpdatePitch();
    FMOD_VECTOR position{3, 4, 5};
    channel->set3DAttributes(&position, nullptr);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4096);
    channel->SetLoop(true);
    channel->setPriority(3);
    EXPECT_TRUE(channel->IsPending());
    OpenGate();
    // Opening the gate is not enough by itself: the kit channel appears only in one of the frames
    // that follow, so the test runs frames until it is there.
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return channel->GetFMODChannel() != nullptr; }));
    FMOD::Channel* kit = channel->GetFMODChannel();
    EXPECT_FALSE(channel->IsPending());
    float volume = 0.0f;
    float frequency = 0.0f;
    // Set to true beforehand, because a channel made with CreateChannel(false) has to end up
    // unpaused.
    bool paused = true;
    FMOD_VECTOR kitPosition{};
    uint32_t high = 1;
    uint32_t low = 0;
    FMOD_MODE mode = 0;
    int priority = 0;
    kit->getVolume(&volume);
    kit->getFrequency(&frequency);
    kit->getPaused(&paused);
    kit->get3DAttributes(&kitPosition, nullptr);
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    kit->getMode(&mode);
    kit->getPriority(&priority);
    // The volume scale counts only with its flag.
    EXPECT_EQ(volume, 0.5f);
    // The sound's own rate times the pitch: 24000 × 2 = 48000.
    EXPECT_EQ(frequency, 48000.0f);
    EXPECT_FALSE(paused);
    EXPECT_EQ(kitPosition.y, 4.0f);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 4096u);
    EXPECT_NE(mode & FMOD_LOOP_NORMAL, 0u);
    EXPECT_EQ(priority, 3);
    // With the flag on, the scale is multiplied in: 0.5 × 0.25 = 0.125. These values are exact in
    // binary, so comparing with EXPECT_EQ holds.
    channel->m_Flags = kChannelFlagUseVolumeScale;
    channel->UpdateVolume();
    kit->getVolume(&volume);
    EXPECT_EQ(volume, 0.125f);
    channel->Stop();
}

// Works on a bound channel, where a setter reaches the kit at once. The kit's own getters show the
// clamped values, while GetParameters shows what was stored.
TEST_F(SoundChannelTest, PitchOnePlaysAtTheSoundsOwnRateAndTheDirectSettersClamp)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    SoundHandle handle = LoadedSound(sounds, clip, 2205, 1000, 22050);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(channel->m_BaseFrequency, 22050.0f);
    float frequency = 0.0f;
    kit->getFrequency(&frequency);
    EXPECT_EQ(frequency, 22050.0f);
    // Doppler multiplies the base frequency on top of the pitch, which is still at its starting
    // value: 22050 × 0.5 = 11025.
    channel->m_DopplerPitch = 0.5f;
    channel->UpdatePitch();
    kit->getFrequency(&frequency);
    EXPECT_EQ(frequency, 11025.0f);

    EXPECT_EQ(channel->set3DMinMaxDistance(-5.0f, 1.0f), FMOD_OK);
    float minDistance = 1;
    float maxDistance = 0;
    kit->get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_EQ(minDistance, 0.0f);
    EXPECT_EQ(maxDistance, 1.0f);
    // Only the value sent to the kit is clamped to 0; the buffer keeps the -5 it was given.
    EXPECT_EQ(channel->GetParameters().minDist, -5.0f);
    // Comparisons with NaN are false, so a clamp written as "if below 0, use 0" would let it
    // through. Both distances must come out as 0.
    channel->set3DMinMaxDistance(std::nanf(""), -2.0f);
    kit->get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_EQ(minDistance, 0.0f);
    EXPECT_EQ(maxDistance, 0.0f);
    float level = 0;
    EXPECT_EQ(channel->set3DPanLevel(2.0f), FMOD_OK);
    kit->get3DPanLevel(&level);
    EXPECT_EQ(level, 1.0f);
    float spread = 0;
    EXPECT_EQ(channel->set3DSpread(400.0f), FMOD_OK);
    kit->get3DSpread(&spread);
    EXPECT_EQ(spread, 360.0f);
    // Bound, nothing is left to replay.
    EXPECT_FALSE(channel->GetParameters().IsDirty(SoundChannelParameterBuffer::kDirtyDistances));
    // getDelay answers the buffered words even while the kit channel runs.
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 99999);
    // Changes the kit's delay past the wrapper, so that the two differ: reading 99999 proves the
    // buffer answered, reading 5 would mean the kit did.
    kit->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 5);
    uint32_t high = 1;
    uint32_t low = 0;
    channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &high, &low);
    EXPECT_EQ(low, 99999u);
    channel->Stop();
}

// Covers both ways a channel ends on Stop: while it has no kit channel, and when it has one. The
// manager's channel count must be 0 right after each Stop, with no Update between.
TEST_F(SoundChannelTest, StopDestroysAWaitingChannelAtOnceAndABoundOneThroughTheKitsEnd)
{
    SoundManager& sounds = Start();
    GateOpens();
    CloseGate();
    SoundTestClip clip;
    SoundHandle opening = sounds.GetHandle(WriteData("s.wav", ConstantWav(480, 1)), -1,
        kChannelSampleMode | FMOD_NONBLOCKING, 0, &clip, false);
    SoundChannel waiting = opening.CreateChannel(false);
    // A second reference to the same channel, to show that Stop invalidates every one of them and
    // not just the one it was called through.
    SoundChannel copy = waiting;
    ASSERT_TRUE(waiting.IsValid());
    EXPECT_EQ(sounds.GetChannelCount(), 1u);
    waiting->Stop();
    EXPECT_FALSE(waiting.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(sounds.GetChannelCount(), 0u);
    OpenGate();

    // Uses a file name of its own, apart from the sound that was opening above.
    SoundHandle loaded = LoadedSound(sounds, clip, 480, 1, 48000, "s2.wav");
    SoundChannel bound = loaded.CreateChannel(true);
    ASSERT_NE(bound->GetFMODChannel(), nullptr);
    bound->Stop();
    EXPECT_FALSE(bound.IsValid());
    EXPECT_EQ(sounds.GetChannelCount(), 0u);
}

TEST_F(SoundChannelTest, TheKitsEndCallbackFromSystemUpdateRemovesAChannelThatRanOut)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    SoundHandle handle = LoadedSound(sounds, clip, 1500, 1000);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Taken while the handle is at hand, to read the reference count after the channel is gone.
    SoundHandle::Instance* instance = handle.GetInstance();
    // 1500 frames end within the second block of 1024.
    manager->Update();
    // One block has played 1024 of the 1500 frames, so 476 are left and the channel has to live
    // on.
    EXPECT_TRUE(channel.IsValid());
    // This block holds the last 476 frames. One more update follows before the check, so the test
    // does not fix which of the two removes the channel.
    manager->Update();
    manager->Update();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(sounds.GetChannelCount(), 0u);
    // The channel's reference went with it: the clip's handle is the sound's last.
    EXPECT_EQ(instance->GetSelf()->GetReferenceCount(), 2);
}

// The first channel uses the clip's own instance; the second makes a sibling, linked into a ring
// with it. Once the sibling's users are gone, the ring must close again.
TEST_F(SoundChannelTest, EveryFurtherChannelOfAPerChannelSoundGetsItsOwnInstance)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("p.wav", ConstantWav(4800, 10));
    SoundHandle clipHandle = sounds.GetHandle(resource, -1, kChannelSampleMode, kSoundFlagInstancePerChannel, &clip, false);
    // CreateChannel can point the handle it is called on at another instance. The copy takes that
    // change, while clipHandle stays on the first instance for comparison.
    SoundHandle handle = clipHandle;
    SoundChannel first = handle.CreateChannel(true);
    EXPECT_EQ(handle.GetInstance(), clipHandle.GetInstance());
    SoundChannel second = handle.CreateChannel(true);
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(handle.GetInstance(), clipHandle.GetInstance());
    EXPECT_EQ(second->GetSoundHandle().GetInstance(), handle.GetInstance());
    // The sibling's next entry is the clip's instance, so the two form a ring. An instance alone
    // in its ring is its own next sibling.
    EXPECT_EQ(handle.GetInstance()->GetNextSibling(), clipHandle.GetInstance());
    EXPECT_NE(first->GetFMODChannel(), second->GetFMODChannel());
    // Both channels have to end first, because a channel holds a reference to its sound and would
    // keep the sibling alive.
    first->Stop();
    second->Stop();
    // The sibling's last handle goes: it is released, and the ring is the clip's instance alone.
    handle.Release();
    sounds.Update();
    EXPECT_EQ(clipHandle.GetInstance()->GetNextSibling(), clipHandle.GetInstance());
}

// Here the sound counts as loaded but the kit answers that it is not ready. The channel must stay
// pending, be tried again on later updates and then start with the settings it has by that time.
TEST_F(SoundChannelTest, AStartTheKitWasNotReadyForIsRetriedUntilItSounds)
{
    SoundManager& sounds = Start();
    GateOpens();
    CloseGate();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("n.wav", ConstantWav(4800, 1000));
    SoundHandle handle;
    // A sound made from its own description counts as loaded at once, while the kit still opens it.
    ASSERT_EQ(sounds.CreateSoundInternal(resource.m_Source.c_str(), kChannelSampleMode | FMOD_NONBLOCKING, nullptr,
                  handle, 0, &clip),
        FMOD_OK);
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    // Capturing begins just before the channel is made, so the one entry expected comes from that
    // first failed start.
    LogCapture capture;
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->IsPending());
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message,
        std::string("Streaming system overload -- deferring playback. FMOD Error: ") + AudioKitErrorText(FMOD_ERR_NOTREADY));
    // Set without UpdateVolume while the channel is pending; the later start has to pick it up
    // from the field.
    channel->m_Volume = 0.75f;
    // The gate is still closed, so this update cannot start the channel and must leave it pending
    // instead of dropping it.
    sounds.Update();
    EXPECT_TRUE(channel->IsPending());
    OpenGate();
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return !channel->IsPending(); }));
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    float volume = 0.0f;
    channel->GetFMODChannel()->getVolume(&volume);
    EXPECT_EQ(volume, 0.75f);
    // Still the single entry from the first attempt: the retries add no further messages, however
    // many frames they take.
    EXPECT_EQ(capture.Entries().size(), 1u);
    channel->Stop();
}

TEST_F(SoundChannelTest, PlayingADisposedSoundIsAnError)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    SoundHandle handle = LoadedSound(sounds, clip, 480, 1);
    SoundHandle::Instance* instance = handle.GetInstance();
    // A second handle on the same instance, held across the dispose and the attempt to play.
    SoundHandle keep(instance);
    sounds.DisposeSound(instance);
    // Begins after the dispose, so only what CreateChannel logs is counted.
    LogCapture capture;
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Error: Trying to play disposed sound!\n");
}

// Sends the kit's output to a WAV file, so a test can check the mixed samples themselves.
class SoundChannelOutputTest : public SoundChannelTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the output is chosen before the test body calls
        // Start().
        SoundChannelTest::SetUp();
        m_Wav = UseWavOutput("out.wav");
    }
    // Path of the output file, kept so the test can read it back after the kit has closed it.
    std::string m_Wav;
};

// Schedules a constant signal at a chosen clock and looks for its edges in the file. Because the
// signal is constant, its first and last frames have known values and one frame off in either
// direction shows.
TEST_F(SoundChannelOutputTest, AStartClockGivesTheFirstNonZeroOutputSampleAtExactlyThatClock)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    SoundHandle handle = LoadedSound(sounds, clip, 3000, 16384);
    manager->Update();
    // 1537 frames ahead is 1024 + 513, not a whole number of blocks, so a start rounded to blocks
    // would miss the expected frame.
    const uint64_t start = manager->GetDSPClock() + 1500 + 37;
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // The 64-bit clock is split into its high and low 32-bit words. No update runs between
    // CreateChannel and this call, so nothing is mixed before the delay is set.
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start));
    // Six blocks of 1024 make 6144 frames, which covers the 1537 of delay and the 3000 of sound,
    // 4537 together.
    for (int block = 0; block < 6; ++block)
    {
        manager->Update();
        sounds.Update();
    }
    // The channel and the sound handle are given up before CloseFMOD takes the sound manager down.
    channel = SoundChannel();
    handle.Release();
    // The sound manager goes first, then the kit closes the file.
    manager->CloseFMOD();
    const std::vector<float> samples = ReadAudioKitTestFloats(m_Wav, 44);
    ASSERT_GE(samples.size(), static_cast<size_t>(2 * (start + 3000)));
    // Stays at the end of the samples if all are silent, so the comparison with the start clock
    // then fails.
    size_t first = samples.size();
    for (size_t at = 0; at < samples.size(); ++at)
    {
        // Compared with exact zero, so even the faintest output ahead of the start counts as too
        // early.
        if (samples[at] != 0.0f)
        {
            first = at;
            break;
        }
    }
    // Two floats make up a frame, and the division maps either of them to the frame's number.
    EXPECT_EQ(first / 2, start);
    // A 16-bit 16384 is 0.5 of full scale (16384 / 32768), here multiplied by the gain of a
    // centred channel.
    EXPECT_EQ(samples[2 * start], 0.5f * kAudioKitCentreGain);
    // The sound covers frames start to start + 2999; the + 1 picks the second channel of the last
    // one.
    EXPECT_EQ(samples[2 * (start + 2999) + 1], 0.5f * kAudioKitCentreGain);
    // The frame right after the sound must be silent again, so the end is exact too.
    EXPECT_EQ(samples[2 * (start + 3000)], 0.0f);
}
