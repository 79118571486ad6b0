// The kit's channel controls beyond volume and pitch: loop points, the pause clock, the end
// callback, and sounds opened on the open thread.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <vector>

#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Checks channel behaviour from the samples a WAV-writing system produces. Most tests write a ramp
// file, play it, mix in blocks of 1024 frames and read the output back. As each ramp frame has its
// own value, an output sample tells exactly which source frame was heard, so positions, loops and
// pauses are compared frame by frame. Each update mixes one block, and RenderBlocks adds the
// number of blocks it is given before it returns everything written so far. Output is interleaved,
// so frame i of the left channel is at i times this constant.
constexpr size_t kControlStereo = 2;

// A mono PCM16 WAV whose frame i holds i × 8 (so frame i reads as i / 4096).
std::string RampWav(unsigned int frames)
{
    std::string data;
    // The value has to stay below 32768 to read as positive 16-bit PCM, so a ramp may hold at most
    // 4096 frames. The longest one used here, 4000 frames, ends at 31992.
    for (unsigned int frame = 0; frame < frames; ++frame)
        AppendFileSoundLittle(data, static_cast<uint16_t>(frame * 8), 2);
    return MakeFileSoundWav(1, 1, 48000, 16, data, static_cast<uint32_t>(data.size()));
}

// The ramp's frame as it reaches each stereo channel.
float RampValue(unsigned int frame)
{
    // Frame times 8 over 32768 is exact in float, so the only rounding is in the gain
    // multiplication. That lets the tests compare with equality instead of a tolerance.
    return static_cast<float>(frame * 8) / 32768.0f * kAudioKitCentreGain;
}

// What one channel's callback saw. Each channel points to its own record through its user data, so
// two channels sharing the callback are counted apart.
struct EndRecord
{
    int ends = 0;
    FMOD::Channel* channel = nullptr;
};

// Dereferences the user data unchecked, so a channel needs its EndRecord set before this can be
// called. Other callback types leave the count alone but still store the channel.
FMOD_RESULT RecordEnd(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    void* userData = nullptr;
    channel->getUserData(&userData);
    EndRecord& record = *static_cast<EndRecord*>(userData);
    record.ends += type == FMOD_CHANNEL_CALLBACKTYPE_END ? 1 : 0;
    record.channel = channel;
    return FMOD_OK;
}
} // namespace

TEST_F(AudioKitTest, ALoopingChannelGoesRoundBetweenTheLoopPointsOnceItReachesTheEnd)
{
    const std::string file = ScratchPath("loop.wav");
    StartWavSystem(file);
    const std::string sound = ScratchPath("ramp.wav");
    WriteFileSoundBytes(sound, RampWav(1000));
    FMOD::Sound* ramp = nullptr;
    ASSERT_EQ(m_System->createSound(sound.c_str(), FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, nullptr, &ramp), FMOD_OK);
    // Refused because the start lies after the end. The next call is refused because the ramp's
    // last frame is 999 and a start of 1000 is already outside it.
    EXPECT_EQ(ramp->setLoopPoints(600, FMOD_TIMEUNIT_PCM, 500, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(ramp->setLoopPoints(1000, FMOD_TIMEUNIT_PCM, 2000, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(ramp->setLoopPoints(100, FMOD_TIMEUNIT_PCM, 5000, FMOD_TIMEUNIT_PCM), FMOD_OK);
    unsigned int start = 0;
    unsigned int end = 0;
    ramp->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM);
    // An end past the sound is its last frame.
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(end, 999u);
    // Both points are inclusive, so the loop is 200 frames long, 100 to 299.
    ASSERT_EQ(ramp->setLoopPoints(100, FMOD_TIMEUNIT_PCM, 299, FMOD_TIMEUNIT_PCM), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, ramp, false, &channel), FMOD_OK);
    const std::vector<float> samples = RenderBlocks(file, 1);
    ASSERT_EQ(samples.size(), 1024u * kControlStereo);
    for (unsigned int frame = 0; frame < 1024; ++frame)
    {
        // Frames 0 to 299 play straight through, including the part before the loop start. Frame
        // 300 then maps to 100 + 200 % 200 = 100, and frame 1023 to 100 + 923 % 200 = 223.
        const unsigned int expected = frame < 300 ? frame : 100 + (frame - 100) % 200;
        ASSERT_EQ(samples[frame * kControlStereo], RampValue(expected)) << frame;
    }
}

TEST_F(AudioKitTest, APauseClockHoldsTheChannelWhereItIsUntilItIsUnpaused)
{
    const std::string file = ScratchPath("pause.wav");
    StartWavSystem(file);
    const std::string sound = ScratchPath("ramp.wav");
    WriteFileSoundBytes(sound, RampWav(4000));
    FMOD::Sound* ramp = nullptr;
    ASSERT_EQ(m_System->createSound(sound.c_str(), FMOD_CREATESAMPLE, nullptr, &ramp), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, ramp, false, &channel), FMOD_OK);
    // The clock is passed as high and low 32-bit halves. 700 falls inside the first block, so the
    // pause has to take effect in the middle of a block and not at its edge.
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 700), FMOD_OK);
    m_System->update();
    bool paused = false;
    channel->getPaused(&paused);
    EXPECT_TRUE(paused);
    // A whole block mixed while the channel is paused, which gives output frames 1024 to 2047 that
    // have to be silent.
    m_System->update();
    channel->setPaused(false);
    const std::vector<float> samples = RenderBlocks(file, 1);
    // Two updates above and one block from RenderBlocks.
    ASSERT_EQ(samples.size(), 3u * 1024 * kControlStereo);
    EXPECT_EQ(samples[699 * kControlStereo], RampValue(699));
    for (unsigned int frame = 700; frame < 2048; ++frame)
        ASSERT_EQ(samples[frame * kControlStereo], 0.0f) << frame;
    // The ramp goes on at frame 700, so neither the rest of the first block nor the second one
    // used up any of the sound. The pause clock, by now long past, does not hold the channel
    // again.
    EXPECT_EQ(samples[2048 * kControlStereo], RampValue(700));
}

TEST_F(AudioKitTest, TheEndCallbackIsToldOnceWhenAChannelRunsOutOrIsStopped)
{
    const std::string file = ScratchPath("end.wav");
    StartWavSystem(file);
    const std::string sound = ScratchPath("ramp.wav");
    WriteFileSoundBytes(sound, RampWav(1500));
    FMOD::Sound* ramp = nullptr;
    ASSERT_EQ(m_System->createSound(sound.c_str(), FMOD_CREATESAMPLE, nullptr, &ramp), FMOD_OK);
    EndRecord ranOut;
    EndRecord stopped;
    FMOD::Channel* first = nullptr;
    FMOD::Channel* second = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, ramp, false, &first), FMOD_OK);
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, ramp, false, &second), FMOD_OK);
    // The record goes in before the callback, which reads it without a null check.
    first->setUserData(&ranOut);
    first->setCallback(&RecordEnd);
    second->setUserData(&stopped);
    second->setCallback(&RecordEnd);
    m_System->update();
    // The sound has 1500 frames, so 476 are left after the first block of 1024 and it runs out
    // during the second.
    EXPECT_EQ(ranOut.ends, 0);
    ASSERT_EQ(second->stop(), FMOD_OK);
    // No update lies between the stop and this check, so stop itself makes the callback before it
    // returns.
    EXPECT_EQ(stopped.ends, 1);
    EXPECT_EQ(stopped.channel, second);
    // The end is told from inside the update after the block in which the sound ran out.
    m_System->update();
    EXPECT_EQ(ranOut.ends, 1);
    EXPECT_EQ(ranOut.channel, first);
    bool playing = true;
    EXPECT_EQ(first->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    // One more update, to show that an ended channel is not reported a second time.
    m_System->update();
    EXPECT_EQ(ranOut.ends, 1);
    EXPECT_EQ(stopped.ends, 1);
}

TEST_F(AudioKitTest, ANonBlockingSoundOpensOnTheOpenThreadAndAnswersNotReadyUntilThen)
{
    const std::string file = ScratchPath("open.wav");
    StartWavSystem(file);
    const std::string good = ScratchPath("good.wav");
    const std::string bad = ScratchPath("bad.wav");
    WriteFileSoundBytes(good, RampWav(480));
    WriteFileSoundBytes(bad, "RIFF....WAVEnothing");
    FMOD::Sound* opened = nullptr;
    FMOD::Sound* failed = nullptr;
    FMOD::Sound* missing = nullptr;
    FMOD::Sound* dropped = nullptr;
    // Non-blocking creation answers FMOD_OK even for the broken and the missing file below; their
    // failure shows only in the open state.
    ASSERT_EQ(m_System->createSound(good.c_str(), FMOD_CREATESAMPLE | FMOD_NONBLOCKING, nullptr, &opened), FMOD_OK);
    ASSERT_EQ(m_System->createSound(bad.c_str(), FMOD_CREATESAMPLE | FMOD_NONBLOCKING, nullptr, &failed), FMOD_OK);
    ASSERT_EQ(m_System->createSound(ScratchPath("none.wav").c_str(), FMOD_CREATESTREAM | FMOD_NONBLOCKING, nullptr,
                  &missing),
        FMOD_OK);
    // Released while queued or opening: the release waits for the open thread.
    ASSERT_EQ(m_System->createSound(good.c_str(), FMOD_CREATESAMPLE | FMOD_NONBLOCKING, nullptr, &dropped), FMOD_OK);
    EXPECT_EQ(dropped->release(), FMOD_OK);
    // Asking for the state has to succeed for a sound that failed to open as well, since the error
    // is in the state and not in the result.
    auto stateOf = [](FMOD::Sound* sound) {
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        EXPECT_EQ(sound->getOpenState(&state, nullptr, nullptr), FMOD_OK);
        return state;
    };
    // Ends once all three sounds have left the loading state. The limit of 2000 sleeps keeps a
    // stuck open from hanging the test; the state checks after the loop then fail.
    for (int wait = 0; wait < 2000 && (stateOf(opened) == FMOD_OPENSTATE_LOADING || stateOf(failed) ==
        FMOD_OPENSTATE_LOADING || stateOf(missing) == FMOD_OPENSTATE_LOADING); ++wait)
    {
        unsigned int length = 0;
        FMOD::Channel* channel = nullptr;
        if (stateOf(opened) == FMOD_OPENSTATE_LOADING)
        {
            EXPECT_EQ(opened->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_ERR_NOTREADY);
            EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, opened, true, &channel), FMOD_ERR_NOTREADY);
        }
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(stateOf(opened), FMOD_OPENSTATE_READY);
    EXPECT_EQ(stateOf(failed), FMOD_OPENSTATE_ERROR);
    EXPECT_EQ(stateOf(missing), FMOD_OPENSTATE_ERROR);
    unsigned int length = 0;
    EXPECT_EQ(opened->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, 480u);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, opened, false, &channel), FMOD_OK);
    // Playing a sound that failed to open gives the same result as playing one still loading, so
    // only the open state tells the two apart.
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, failed, false, &channel), FMOD_ERR_NOTREADY);
    const std::vector<float> samples = RenderBlocks(file, 1);
    ASSERT_EQ(samples.size(), 1024u * kControlStereo);
    // The sound's last frame, which shows that the whole file was loaded.
    EXPECT_EQ(samples[479 * kControlStereo], RampValue(479));
}

TEST_F(AudioKitTest, ALoopingFileStreamGoesBackToItsStartAndOneSetNotToLoopEnds)
{
    const std::string file = ScratchPath("streamloop.wav");
    StartWavSystem(file);
    const std::string sound = ScratchPath("ramp.wav");
    WriteFileSoundBytes(sound, RampWav(300));
    FMOD::Sound* looping = nullptr;
    FMOD::Sound* once = nullptr;
    ASSERT_EQ(m_System->createStream(sound.c_str(), FMOD_LOOP_NORMAL, nullptr, &looping), FMOD_OK);
    ASSERT_EQ(m_System->createStream(sound.c_str(), FMOD_LOOP_NORMAL, nullptr, &once), FMOD_OK);
    FMOD::Channel* first = nullptr;
    FMOD::Channel* second = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, looping, false, &first), FMOD_OK);
    // Started paused so that the loop mode and volume are set before any of it is mixed.
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, once, true, &second), FMOD_OK);
    // Turns looping off on the channel alone; its sound was created with looping on.
    ASSERT_EQ(second->setMode(FMOD_LOOP_OFF), FMOD_OK);
    // Silent, so that the output is the first channel alone.
    second->setVolume(0.0f);
    second->setPaused(false);
    m_System->update();
    // It ran out within the block and the update freed it.
    bool playing = true;
    // 300 frames without a loop are used up well within the 1024 of the single update above.
    EXPECT_EQ(second->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    // Adds no block, so the output is just the one mixed above. It holds three full rounds of the
    // ramp and 124 frames of a fourth.
    const std::vector<float> samples = RenderBlocks(file, 0);
    ASSERT_EQ(samples.size(), 1024u * kControlStereo);
    for (unsigned int frame = 0; frame < 1024; ++frame)
        ASSERT_EQ(samples[frame * kControlStereo], RampValue(frame % 300)) << frame;
}

TEST_F(AudioKitTest, MovingAChannelToTheGroupItIsInKeepsItsConnectionAndAllocatesNothing)
{
    StartWavSystem(ScratchPath("group.wav"));
    const std::string sound = ScratchPath("ramp.wav");
    WriteFileSoundBytes(sound, RampWav(1500));
    FMOD::Sound* ramp = nullptr;
    ASSERT_EQ(m_System->createSound(sound.c_str(), FMOD_CREATESAMPLE, nullptr, &ramp), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, ramp, false, &channel), FMOD_OK);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("held", &group), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    // Taken after the first move, which makes the new connection and may allocate; only the
    // repeated moves are measured.
    const uint64_t before = GetThreadAllocationCount();
    for (int call = 0; call < 8; ++call)
        ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    EXPECT_EQ(GetThreadAllocationCount(), before);
    int channels = 0;
    group->getNumChannels(&channels);
    EXPECT_EQ(channels, 1);
    FMOD::DSP* fader = nullptr;
    group->getDSPHead(&fader);
    int inputs = 0;
    fader->getNumInputs(&inputs);
    // One input on the group's head unit shows that the repeated moves did not stack further
    // connections beside the first.
    EXPECT_EQ(inputs, 1);
    group->release();
}
