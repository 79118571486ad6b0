// The kit's offline mix, checked sample by sample against values computed here.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <limits>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestFaults.h"

namespace
{
constexpr int kStereo = 2;

// The test sine's frame as a centred mono sound gives it to each stereo channel.
float ExpectedSine(uint64_t index)
{
    // Scales the 16-bit sample to a float below 1 and applies the gain of a centred mono sound.
    // The 440 Hz and 48000 Hz are those of an unchanged AudioKitTestSine; tests that alter the
    // sine compute their own values.
    return static_cast<float>(AudioKitTestSineSample(index, 440.0, 48000)) / 32768.0f * kAudioKitCentreGain;
}

// A channel playing `sine` (48 kHz, which must outlive the render) from the next block on, in
// `group`; null when the kit refused a step.
FMOD::Channel* PlaySineIn(FMOD::System& system, AudioKitTestSine& sine, FMOD::ChannelGroup* group)
{
    // The channel starts paused and is released only once it sits in its group, so no block can
    // carry it through another route. The sound is not handed back; it stays with the system until
    // that is closed.
    FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    if (system.createStream("sine", FMOD_OPENUSER, &info, &sound) != FMOD_OK ||
        system.playSound(FMOD_CHANNEL_FREE, sound, true, &channel) != FMOD_OK || channel->setChannelGroup(group) != FMOD_OK ||
        channel->setPaused(false) != FMOD_OK)
        return nullptr;
    return channel;
}

// A unit that doubles and negates its input, with a gain parameter and counters of its callbacks.
struct NegatingUnit
{
    // The counters let a test see how often the kit called back, and are public because the tests
    // read them directly.
    int creates = 0;
    int releases = 0;
    int resets = 0;
    unsigned int lastPosition = 0;
    // Equal to the default in g_NegatingGain, so the unit behaves the same whether or not the kit
    // sends the default on creation.
    float gain = -2.0f;

    // The callbacks are plain static functions, so each finds its object through the user data
    // that NegatingDescription set. The pointer is used unchecked: a description without user data
    // would crash here. Create goes through it too, so the data must be in place before the first
    // callback.
    static NegatingUnit& Of(FMOD_DSP_STATE* state)
    {
        void* userData = nullptr;
        state->instance->getUserData(&userData);
        return *static_cast<NegatingUnit*>(userData);
    }
    static FMOD_RESULT Create(FMOD_DSP_STATE* state)
    {
        ++Of(state).creates;
        return FMOD_OK;
    }
    static FMOD_RESULT Release(FMOD_DSP_STATE* state)
    {
        ++Of(state).releases;
        return FMOD_OK;
    }
    static FMOD_RESULT Reset(FMOD_DSP_STATE* state)
    {
        ++Of(state).resets;
        return FMOD_OK;
    }
    // The length counts frames, and the samples are interleaved, so a stereo block of 1024 frames
    // takes 2048 steps. The output channel count is ignored: the unit writes as many channels as
    // it reads.
    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
    {
        const float gain = Of(state).gain;
        for (unsigned int index = 0; index < length * static_cast<unsigned int>(inChannels); ++index)
            out[index] = in[index] * gain;
        return FMOD_OK;
    }
    static FMOD_RESULT SetPosition(FMOD_DSP_STATE* state, unsigned int position)
    {
        Of(state).lastPosition = position;
        return FMOD_OK;
    }
    // The index is ignored because the unit has a single parameter. The range is not checked here
    // either; the kit holds the value to the description's limits before it arrives, as the
    // parameter test shows with 9 becoming 4.
    static FMOD_RESULT SetParameter(FMOD_DSP_STATE* state, int, float value)
    {
        Of(state).gain = value;
        return FMOD_OK;
    }
    static FMOD_RESULT GetParameter(FMOD_DSP_STATE* state, int, float* value, char* text)
    {
        *value = Of(state).gain;
        // Writes at most 16 characters with the terminator, so the buffer passed in must have room
        // for that many. A gain of 1.5 reads "1.50".
        snprintf(text, 16, "%.2f", static_cast<double>(Of(state).gain));
        return FMOD_OK;
    }
};

// Minimum, maximum and default come first. Descriptions keep a pointer to this table, so it lives
// at namespace scope and outlasts the units made from it.
FMOD_DSP_PARAMETERDESC g_NegatingGain = {-4.0f, 4.0f, -2.0f, "Gain", "x", "The unit's gain."};

// The description is returned by value but points at the unit, which must therefore outlive each
// DSP made from it, up to the release callback when the system closes. The empty braces leave the
// callbacks not set here null.
FMOD_DSP_DESCRIPTION NegatingDescription(NegatingUnit& unit)
{
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "Negate");
    description.version = 3;
    description.create = &NegatingUnit::Create;
    description.release = &NegatingUnit::Release;
    description.reset = &NegatingUnit::Reset;
    description.read = &NegatingUnit::Read;
    description.setposition = &NegatingUnit::SetPosition;
    description.numparameters = 1;
    description.paramdesc = &g_NegatingGain;
    description.setparameter = &NegatingUnit::SetParameter;
    description.getparameter = &NegatingUnit::GetParameter;
    description.userdata = &unit;
    return description;
}

// Joins the two halves of the clock, which counts mixed frames. Both start at 1, so a call that
// wrote nothing would give 4294967297 and fail a comparison instead of passing for a clock at
// zero.
uint64_t ReadAudioKitClock(FMOD::System& system)
{
    unsigned int high = 1;
    unsigned int low = 1;
    system.getDSPClock(&high, &low);
    // The cast comes before the shift because moving a 32-bit value by 32 bits is undefined. The
    // shift binds tighter than the or, so no brackets are needed.
    return static_cast<uint64_t>(high) << 32 | low;
}
}

TEST(AudioKitErrorTextTest, EveryResultHasItsOwnTextAndOthersAreUnknown)
{
    EXPECT_STREQ(AudioKitErrorText(FMOD_OK), "No errors.");
    // The space at the end belongs to the text and is compared with the rest.
    EXPECT_STREQ(AudioKitErrorText(FMOD_ERR_INVALID_PARAM), "An invalid parameter was passed to this function. ");
    EXPECT_STREQ(AudioKitErrorText(FMOD_ERR_INVALID_HANDLE), "An invalid object handle was used. ");
    // The values lie in gaps as well as beyond the ends: 21 falls between the known 20 and 22, and
    // 81 follows the known 80. A plain range check in the lookup would not pass.
    for (int outside : {-1, 1, 21, 81, 100000})
        EXPECT_STREQ(AudioKitErrorText(outside), "Unknown error.") << outside;
    // Each result is compared with each other one, so two codes that share a text by mistake fail
    // here. A new code with a text of its own belongs in this list.
    const int results[] = {10, 19, 20, 22, 23, 25, 31, 33, 35, 36, 37, 43, 54, 60, 79, 80};
    for (int result : results)
    {
        EXPECT_STRNE(AudioKitErrorText(result), "Unknown error.") << result;
        for (int other : results)
        {
            if (other != result)
            {
                EXPECT_STRNE(AudioKitErrorText(result), AudioKitErrorText(other)) << result << " " << other;
            }
        }
    }
}

TEST_F(AudioKitTest, AUserStreamSoundsFromItsStartClockAndMatchesItsSine)
{
    const std::string file = ScratchPath("sine.wav");
    StartWavSystem(file);
    unsigned int length = 0;
    int buffers = 0;
    m_System->getDSPBufferSize(&length, &buffers);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(buffers, 4);

    AudioKitTestSine sine;
    FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER | FMOD_LOOP_OFF, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    // Frame 2348 lies 300 frames into the third block, so the start has to be exact to the frame
    // and not rounded to a block edge.
    const uint64_t start = 2 * 1024 + 300;
    // The clock is given as a high and a low half, and this start fits in the low one. It is set
    // while the channel is still paused, so nothing can sound before the delay holds.
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, static_cast<unsigned int>(start)), FMOD_OK);
    channel->setPaused(false);

    const int blocks = 8;
    for (int block = 0; block < blocks; ++block)
        m_System->update();
    EXPECT_EQ(ReadAudioKitClock(*m_System), static_cast<uint64_t>(blocks) * 1024);
    // Asking for 0 more blocks returns what the eight updates have already written, from the first
    // frame on.
    const std::vector<float> samples = RenderBlocks(file, 0);
    ASSERT_EQ(samples.size(), static_cast<size_t>(blocks) * 1024 * kStereo);
    for (size_t frame = 0; frame < start; ++frame)
    {
        ASSERT_EQ(samples[frame * 2], 0.0f) << frame;
        ASSERT_EQ(samples[frame * 2 + 1], 0.0f) << frame;
    }
    // The test sine does not begin at zero, which is what makes a start one frame late show up.
    // The loop below then checks its phase: output frame 2348 must be sine frame 0.
    EXPECT_NE(samples[start * 2], 0.0f);
    for (size_t frame = start; frame < blocks * 1024u; ++frame)
    {
        ASSERT_NEAR(samples[frame * 2], ExpectedSine(frame - start), 1e-6) << frame;
        ASSERT_NEAR(samples[frame * 2 + 1], ExpectedSine(frame - start), 1e-6) << frame;
    }
}

TEST_F(AudioKitTest, AStreamEndsAtItsLengthAndItsChannelIsFreed)
{
    const std::string file = ScratchPath("end.wav");
    StartWavSystem(file);
    AudioKitTestSine sine;
    // 1500 frames fill the first block and 476 frames of the second; the other 548 frames of that
    // block must be silence.
    FMOD_CREATESOUNDEXINFO info = sine.Info(1500);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("short", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // One block leaves 476 frames unread, so the channel must still report that it plays.
    m_System->update();
    bool playing = false;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    m_System->update();
    // The second block ran out of data; the update after it reclaims the channel.
    m_System->update();
    // The pointer may still be called after its channel was reclaimed; it answers with an invalid
    // handle rather than with a stale state.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    const std::vector<float> samples = RenderBlocks(file, 0);
    ASSERT_EQ(samples.size(), 3u * 1024 * kStereo);
    // Frame 1499 is the last of the stream, so the end may come neither early here nor late in the
    // loop below.
    EXPECT_NEAR(samples[1499 * 2], ExpectedSine(1499), 1e-6);
    for (size_t frame = 1500; frame < 3 * 1024; ++frame)
        ASSERT_EQ(samples[frame * 2], 0.0f) << frame;
}

TEST_F(AudioKitTest, ABypassedUnitPassesItsInputAndAnActiveOneProcessesIt)
{
    const std::string file = ScratchPath("bypass.wav");
    StartWavSystem(file);
    // The unit must outlive the system's hold on it. Its callbacks run while blocks are mixed and
    // once more when RenderBlocks closes the system, which the release count at the end relies on.
    NegatingUnit unit;
    FMOD_DSP_DESCRIPTION description = NegatingDescription(unit);
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &dsp), FMOD_OK);
    EXPECT_EQ(unit.creates, 1);
    // Added to the system and not to a group, the unit works on the whole mix.
    ASSERT_EQ(m_System->addDSP(dsp, nullptr), FMOD_OK);

    AudioKitTestSine sine;
    FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    m_System->update();
    m_System->update();
    // Switched between two updates, the bypass takes effect from the next block on, so the change
    // falls exactly at frame 2048.
    ASSERT_EQ(dsp->setBypass(true), FMOD_OK);
    m_System->update();
    m_System->update();
    const std::vector<float> samples = RenderBlocks(file, 0);
    ASSERT_EQ(samples.size(), 4u * 1024 * kStereo);
    for (size_t frame = 0; frame < 4 * 1024; ++frame)
    {
        // Doubling and negating are exact in floating point, so the samples are compared for
        // equality and not within a tolerance.
        const float expected = frame < 2048 ? ExpectedSine(frame) * -2.0f : ExpectedSine(frame);
        ASSERT_EQ(samples[frame * 2 + 1], expected) << frame;
    }
    // Closing the system released the unit it held.
    EXPECT_EQ(unit.releases, 1);
}

TEST_F(AudioKitTest, ConnectionMixesAndGroupVolumesScaleExactly)
{
    struct Case
    {
        const char* name;
        float mix;
        float volume;
        bool mute;
        float expectedScale;
    };
    // The scales are zero or powers of two, so the product is exact whichever factor is applied
    // first. The row "both" gives 0.5 * 0.5 = 0.25, which tells a product from a choice of one of
    // the two.
    const Case cases[] = {
        {"half mix", 0.5f, 1.0f, false, 0.5f},
        {"quarter volume", 1.0f, 0.25f, false, 0.25f},
        {"both", 0.5f, 0.5f, false, 0.25f},
        {"silent mix", 0.0f, 1.0f, false, 0.0f},
        {"muted", 1.0f, 1.0f, true, 0.0f},
    };
    for (const Case& row : cases)
    {
        const std::string file = ScratchPath("mix.wav");
        StartWavSystem(file);
        FMOD::ChannelGroup* master = nullptr;
        m_System->getMasterChannelGroup(&master);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(m_System->createChannelGroup("scaled", &group), FMOD_OK);
        ASSERT_EQ(master->addGroup(group), FMOD_OK);
        FMOD::DSP* head = nullptr;
        ASSERT_EQ(group->getDSPHead(&head), FMOD_OK);
        FMOD::DSPConnection* connection = nullptr;
        // The first output of the group's head is its link into the master group it was just added
        // to. The mix set on this link is a separate factor from the group's volume.
        ASSERT_EQ(head->getOutput(0, nullptr, &connection), FMOD_OK);
        ASSERT_EQ(connection->setMix(row.mix), FMOD_OK);
        ASSERT_EQ(group->setVolume(row.volume), FMOD_OK);
        group->setMute(row.mute);

        AudioKitTestSine sine;
        ASSERT_NE(PlaySineIn(*m_System, sine, group), nullptr) << row.name;
        const std::vector<float> samples = RenderBlocks(file, 2);
        ASSERT_EQ(samples.size(), 2u * 1024 * kStereo) << row.name;
        for (size_t frame = 0; frame < 2048; ++frame)
            ASSERT_EQ(samples[frame * 2], ExpectedSine(frame) * row.expectedScale) << row.name << " " << frame;
        // The system goes before the sine of this round does, since its stream reads from the
        // sine. Clearing the pointer keeps the released system from being used again; the next row
        // starts a new one.
        m_System->release();
        m_System = nullptr;
    }
}

TEST_F(AudioKitTest, ASoundAtHalfTheMixRateIsInterpolatedLinearly)
{
    const std::string file = ScratchPath("resample.wav");
    StartWavSystem(file);
    AudioKitTestSine sine;
    // The rate belongs to the sine, while the argument of Info is the length in frames, so this is
    // one second of sound. The channel must then report 24000 Hz as its own frequency.
    sine.rate = 24000;
    FMOD_CREATESOUNDEXINFO info = sine.Info(24000);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("slow", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    float frequency = 0.0f;
    channel->getFrequency(&frequency);
    EXPECT_EQ(frequency, 24000.0f);
    const std::vector<float> samples = RenderBlocks(file, 3);
    ASSERT_EQ(samples.size(), 3u * 1024 * kStereo);
    for (size_t frame = 0; frame < 3 * 1024; ++frame)
    {
        // Two output frames are made for each source frame. Output frame 4 falls on source frame
        // 2, and frame 5 halfway between frames 2 and 3, so it is their mean.
        const float a = static_cast<float>(AudioKitTestSineSample(frame / 2, 440.0, 24000)) / 32768.0f;
        const float b = static_cast<float>(AudioKitTestSineSample(frame / 2 + 1, 440.0, 24000)) / 32768.0f;
        const float expected = (frame % 2 == 0 ? a : a + (b - a) * 0.5f) * kAudioKitCentreGain;
        ASSERT_NEAR(samples[frame * 2], expected, 1e-6) << frame;
    }
}

TEST_F(AudioKitTest, AGroupsPitchResamplesEveryChannelBelowItByTheProductOfThePitchesAbove)
{
    struct Case
    {
        const char* name;
        float outerPitch;
        float innerPitch;
        double ratio;
    };
    // The ratio is the product of both pitches. In the nested row 2.0 * 0.25 = 0.5, a value
    // neither group has by itself, so ignoring one of them fails the row.
    const Case cases[] = {
        {"half", 1.0f, 0.5f, 0.5},
        {"one and a half", 1.0f, 1.5f, 1.5},
        {"nested groups multiply", 2.0f, 0.25f, 0.5},
        {"zero holds the first frame", 1.0f, 0.0f, 0.0},
    };
    for (const Case& row : cases)
    {
        const std::string file = ScratchPath("pitch.wav");
        StartWavSystem(file);
        FMOD::ChannelGroup* master = nullptr;
        m_System->getMasterChannelGroup(&master);
        FMOD::ChannelGroup* outer = nullptr;
        FMOD::ChannelGroup* inner = nullptr;
        ASSERT_EQ(m_System->createChannelGroup("outer", &outer), FMOD_OK);
        ASSERT_EQ(m_System->createChannelGroup("inner", &inner), FMOD_OK);
        ASSERT_EQ(master->addGroup(outer), FMOD_OK);
        ASSERT_EQ(outer->addGroup(inner), FMOD_OK);
        // The pitches are set before the channel exists, so it has to take them up when it joins
        // the inner group, not just when a pitch changes.
        ASSERT_EQ(outer->setPitch(row.outerPitch), FMOD_OK);
        ASSERT_EQ(inner->setPitch(row.innerPitch), FMOD_OK);

        AudioKitTestSine sine;
        FMOD::Channel* channel = PlaySineIn(*m_System, sine, inner);
        ASSERT_NE(channel, nullptr) << row.name;
        // The channel's own frequency is not the group's to change.
        float frequency = 0.0f;
        channel->getFrequency(&frequency);
        EXPECT_EQ(frequency, 48000.0f) << row.name;
        const std::vector<float> samples = RenderBlocks(file, 3);
        ASSERT_EQ(samples.size(), 3u * 1024 * kStereo) << row.name;
        for (size_t frame = 0; frame < 3 * 1024; ++frame)
        {
            // Every ratio here is exact in binary, so the read position is exact too.
            const double position = static_cast<double>(frame) * row.ratio;
            // The whole part picks the source frame and the rest weighs it against the next one.
            // At ratio 1.5, output frame 3 reads position 4.5, the mean of source frames 4 and 5.
            // At ratio 0 the position never leaves frame 0.
            const uint64_t index = static_cast<uint64_t>(position);
            const float fraction = static_cast<float>(position - static_cast<double>(index));
            const float a = static_cast<float>(AudioKitTestSineSample(index, 440.0, 48000)) / 32768.0f;
            const float b = static_cast<float>(AudioKitTestSineSample(index + 1, 440.0, 48000)) / 32768.0f;
            ASSERT_NEAR(samples[frame * 2], (a + (b - a) * fraction) * kAudioKitCentreGain, 1e-6)
                << row.name << " " << frame;
        }
        m_System->release();
        m_System = nullptr;
    }
}

TEST_F(AudioKitTest, AGroupRefusesABadPitchAndKeepsItsLast)
{
    StartWavSystem(ScratchPath("pitch-refused.wav"));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("group", &group), FMOD_OK);
    float pitch = 0.0f;
    ASSERT_EQ(group->getPitch(&pitch), FMOD_OK);
    EXPECT_EQ(pitch, 1.0f);
    ASSERT_EQ(group->setPitch(0.75f), FMOD_OK);
    // Values that are not finite get a result of their own, apart from the one for a negative
    // pitch. Zero is no error: the test above uses it to hold a sound.
    EXPECT_EQ(group->setPitch(std::numeric_limits<float>::quiet_NaN()), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(group->setPitch(std::numeric_limits<float>::infinity()), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(group->setPitch(-1.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(group->getPitch(nullptr), FMOD_ERR_INVALID_PARAM);
    // Read again after the refusals, to show that none of them changed the pitch set before.
    ASSERT_EQ(group->getPitch(&pitch), FMOD_OK);
    EXPECT_EQ(pitch, 0.75f);
}

TEST_F(AudioKitTest, GroupsFormATreeInTheOrderTheyWereAdded)
{
    StartWavSystem(ScratchPath("tree.wav"));
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), FMOD_OK);
    const char* names[] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
    FMOD::ChannelGroup* groups[4] = {};
    for (int index = 0; index < 4; ++index)
        ASSERT_EQ(m_System->createChannelGroup(names[index], &groups[index]), FMOD_OK);
    // The tree has two branches of two levels: the first group holds the second and the third
    // holds the fourth, both under the master.
    ASSERT_EQ(master->addGroup(groups[0]), FMOD_OK);
    ASSERT_EQ(groups[0]->addGroup(groups[1]), FMOD_OK);
    ASSERT_EQ(master->addGroup(groups[2]), FMOD_OK);
    ASSERT_EQ(groups[2]->addGroup(groups[3]), FMOD_OK);
    // A group cannot go under its own descendant, nor under itself.
    EXPECT_EQ(groups[1]->addGroup(groups[0]), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(groups[0]->addGroup(groups[0]), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(groups[0]->addGroup(master), FMOD_ERR_INVALID_PARAM);

    int count = 0;
    master->getNumGroups(&count);
    // Four groups were made, but the count covers direct children, and two of the groups sit one
    // level further down.
    ASSERT_EQ(count, 2);
    char name[64];
    FMOD::ChannelGroup* child = nullptr;
    master->getGroup(0, &child);
    child->getName(name, sizeof(name));
    EXPECT_STREQ(name, "FX_IgnoreVol");
    master->getGroup(1, &child);
    child->getName(name, sizeof(name));
    EXPECT_STREQ(name, "NoFX_IgnoreVol");
    FMOD::ChannelGroup* parent = nullptr;
    groups[3]->getParentGroup(&parent);
    EXPECT_EQ(parent, groups[2]);
    // The master group belongs to the system, so a caller cannot release it.
    EXPECT_EQ(master->release(), FMOD_ERR_INVALID_HANDLE);
    // The short name buffer gets the name's start.
    groups[1]->getName(name, 4);
    EXPECT_STREQ(name, "FX_");
}

TEST_F(AudioKitTest, AUnitRefusesAnInputThatWouldCloseALoop)
{
    StartWavSystem(ScratchPath("loop.wav"));
    FMOD::DSP* first = nullptr;
    FMOD::DSP* second = nullptr;
    ASSERT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_MIXER, &first), FMOD_OK);
    ASSERT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_MIXER, &second), FMOD_OK);
    ASSERT_EQ(first->addInput(second, nullptr), FMOD_OK);
    // The second unit already feeds the first, so this link would make each wait for the other's
    // output. The next call is the shortest such loop, a unit fed by itself.
    EXPECT_EQ(second->addInput(first, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(first->addInput(first, nullptr), FMOD_ERR_INVALID_PARAM);
    int inputs = 0;
    first->getNumInputs(&inputs);
    // The refused calls must leave no half-made connection behind.
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(first->getInput(1, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    first->getType(&type);
    EXPECT_EQ(type, FMOD_DSP_TYPE_MIXER);
    EXPECT_EQ(m_System->createDSPByType(static_cast<FMOD_DSP_TYPE>(99), &first), FMOD_ERR_UNSUPPORTED);
}

TEST_F(AudioKitTest, AUserUnitsCallbacksParametersAndInfoReachItsDescription)
{
    // A system that was created but never initialised refuses to make units, and can still be
    // released. The same description serves again below.
    FMOD::System* early = nullptr;
    ASSERT_EQ(FMOD::System_Create(&early), FMOD_OK);
    NegatingUnit unit;
    FMOD_DSP_DESCRIPTION description = NegatingDescription(unit);
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(early->createDSP(&description, &dsp), FMOD_ERR_UNINITIALIZED);
    early->release();

    StartWavSystem(ScratchPath("unit.wav"));
    ASSERT_EQ(m_System->createDSP(&description, &dsp), FMOD_OK);
    EXPECT_EQ(dsp->setParameter(0, 1.5f), FMOD_OK);
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(dsp->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
    EXPECT_EQ(value, 1.5f);
    EXPECT_STREQ(text, "1.50");
    // Values are held to the parameter's range; indices outside the table and non-numbers refused.
    dsp->setParameter(0, 9.0f);
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 4.0f);
    // The description declares one parameter, so index 0 is the last valid one.
    EXPECT_EQ(dsp->setParameter(1, 0.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(dsp->setParameter(0, NAN), FMOD_ERR_INVALID_FLOAT);
    char name[32] = {};
    unsigned int version = 0;
    // Outputs the caller has no use for may be null.
    dsp->getInfo(name, &version, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "Negate");
    EXPECT_EQ(version, 3u);
    char parameterName[16] = {};
    float minimum = 0.0f;
    float maximum = 0.0f;
    EXPECT_EQ(dsp->getParameterInfo(0, parameterName, nullptr, nullptr, 0, &minimum, &maximum), FMOD_OK);
    EXPECT_STREQ(parameterName, "Gain");
    EXPECT_EQ(minimum, -4.0f);
    EXPECT_EQ(maximum, 4.0f);
    dsp->reset();
    dsp->setPosition(77);
    EXPECT_EQ(unit.resets, 1);
    EXPECT_EQ(unit.lastPosition, 77u);
    // The flag starts as true, so the call has to write it. A unit that was created but never put
    // into the mix is inactive.
    bool active = true;
    dsp->getActive(&active);
    EXPECT_FALSE(active);
    // Closing the system releases the units it still holds.
    m_System->close();
    EXPECT_EQ(unit.releases, 1);
}

TEST_F(AudioKitTest, TheEnvironmentChoosesTheOfflineOutput)
{
    struct Case
    {
        const char* value;
        FMOD_OUTPUTTYPE expected;
        bool writesFile;
    };
    const std::string file = ScratchPath("environment.wav");
    // The table below keeps a pointer into this string, so it has to live unchanged until the loop
    // ends.
    const std::string wav = "wav-fast:" + file;
    const Case cases[] = {
        {"nosound-fast", FMOD_OUTPUTTYPE_NOSOUND_NRT, false},
        {wav.c_str(), FMOD_OUTPUTTYPE_WAVWRITER_NRT, true},
    };
    for (const Case& row : cases)
    {
        // The variable stays set from creation through init, so it counts at whichever of the two
        // steps the kit reads it.
        setenv("QUELT_AUDIO_KIT_OUTPUT", row.value, 1);
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        // The output the caller asks for gives way to the environment's.
        m_System->setOutput(FMOD_OUTPUTTYPE_ALSA);
        int drivers = 0;
        EXPECT_EQ(m_System->getNumDrivers(&drivers), FMOD_OK);
        EXPECT_EQ(drivers, 1);
        const FMOD_RESULT result = m_System->init(16, FMOD_INIT_NORMAL, nullptr);
        // Cleared before the result is asserted, so a failed init does not leave the setting to
        // the tests that run after it.
        unsetenv("QUELT_AUDIO_KIT_OUTPUT");
        ASSERT_EQ(result, FMOD_OK) << row.value;
        FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
        m_System->getOutput(&type);
        EXPECT_EQ(type, row.expected) << row.value;
        // Offline, each update mixes exactly one block, so the clock moves by 1024 frames at a
        // time and does not depend on real time.
        for (int update = 1; update <= 5; ++update)
        {
            m_System->update();
            EXPECT_EQ(ReadAudioKitClock(*m_System), static_cast<uint64_t>(update) * 1024) << row.value;
        }
        m_System->release();
        m_System = nullptr;
        // Read after the release, when the writer is done with the file.
        if (row.writesFile)
        {
            // Five blocks of stereo silence.
            const std::vector<float> samples = ReadAudioKitTestFloats(file, 44);
            ASSERT_EQ(samples.size(), 5u * 1024 * kStereo);
            for (float sample : samples)
                ASSERT_EQ(sample, 0.0f);
        }
    }
}

TEST_F(AudioKitTest, BadCallsAreRefusedWithTheirResults)
{
    ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
    EXPECT_EQ(m_System->setDSPBufferSize(0, 4), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->setSoftwareFormat(1000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR),
        FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->update(), FMOD_ERR_UNINITIALIZED);
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(m_System->getMasterChannelGroup(&master), FMOD_ERR_UNINITIALIZED);
    m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    // Two channels are the limit that the last part of this test runs into.
    ASSERT_EQ(m_System->init(2, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(m_System->init(2, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);
    // The block size is fixed once the system runs; changes to it must come before init.
    EXPECT_EQ(m_System->setDSPBufferSize(512, 4), FMOD_ERR_INITIALIZED);

    AudioKitTestSine sine;
    FMOD_CREATESOUNDEXINFO info = sine.Info(100);
    // Not the size of the structure, so the kit cannot tell its layout. The info is built afresh
    // for each case below, which leaves one wrong field at a time to explain the result.
    info.cbsize = 100;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound("bad", FMOD_OPENUSER, &info, &sound), FMOD_ERR_INVALID_PARAM);
    info = sine.Info(100);
    info.format = FMOD_SOUND_FORMAT_NONE;
    EXPECT_EQ(m_System->createSound("bad", FMOD_OPENUSER, &info, &sound), FMOD_ERR_FORMAT);
    info = sine.Info(100);
    info.numchannels = 9;
    EXPECT_EQ(m_System->createSound("bad", FMOD_OPENUSER, &info, &sound), FMOD_ERR_FORMAT);
    info = sine.Info(0);
    EXPECT_EQ(m_System->createSound("bad", FMOD_OPENUSER, &info, &sound), FMOD_ERR_INVALID_PARAM);
    // Without the user flag the name is taken as a file, and none is there.
    EXPECT_EQ(m_System->createSound("file.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);

    // Two channels: the third sound finds none free.
    info = sine.Info(100);
    // Made as a sample, because a stream could not play on two channels at once. The channels stay
    // paused and still count as taken.
    ASSERT_EQ(m_System->createSound("sample", FMOD_OPENUSER | FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(channel->setVolume(INFINITY), FMOD_ERR_INVALID_FLOAT);
}

TEST_F(AudioKitTest, AnArmedFaultFailsItsCallOnce)
{
    // The fault is armed for the named call while the object lives, and replaces its result the
    // first time.
    AudioKitTestFaults faults("init", FMOD_ERR_OUTPUT_INIT);
    ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
    m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    EXPECT_EQ(m_System->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT);
    EXPECT_FALSE(m_System->IsInitialized());
    // The failed attempt must leave the system in a state from which init can run again, without
    // creating a new one.
    EXPECT_EQ(m_System->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
}

TEST_F(AudioKitTest, TheWavWriterFailsToStartWithoutAFile)
{
    ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
    m_System->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT);
    // The writer takes its file name from init's last argument, so null leaves it nowhere to
    // write.
    EXPECT_EQ(m_System->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT);
    // The folders do not exist and the writer does not create them, so the file cannot be opened.
    // The string is a local variable because the call below needs its characters to stay alive.
    const std::string missing = ScratchPath("no/such/folder.wav");
    EXPECT_EQ(m_System->init(4, FMOD_INIT_NORMAL, const_cast<char*>(missing.c_str())), FMOD_ERR_OUTPUT_INIT);
    EXPECT_FALSE(m_System->IsInitialized());
}

TEST_F(AudioKitTest, TheEchoRepeatsItsInputAfterItsDelayAtTheDecayLevel)
{
    const std::string file = ScratchPath("echo.wav");
    StartWavSystem(file, 256);
    FMOD::DSP* echo = nullptr;
    ASSERT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_ECHO, &echo), FMOD_OK);
    char name[32] = {};
    echo->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "FMOD Echo");
    // 10 ms at 48000 Hz: 480 frames.
    ASSERT_EQ(echo->setParameter(0, 10.0f), FMOD_OK);
    ASSERT_EQ(echo->setParameter(1, 0.5f), FMOD_OK);
    // The parameters set are the delay, the decay from one repeat to the next and the level at
    // which the echo is added. The level of the direct sound is left alone, so the impulse itself
    // passes unscaled.
    ASSERT_EQ(echo->setParameter(4, 0.25f), FMOD_OK);
    ASSERT_EQ(m_System->addDSP(echo, nullptr), FMOD_OK);

    // A one-frame impulse of 0.5 at frame 0.
    struct Impulse
    {
        static FMOD_RESULT Read(FMOD::Sound*, void* data, unsigned int length)
        {
            // The flag is static because the stream is read piece by piece, and only the first
            // piece may carry the impulse.
            static bool first = true;
            // The length is in bytes, and zero bytes are also the float 0.0, so this clears the
            // piece whatever its size.
            memset(data, 0, length);
            if (first)
                static_cast<float*>(data)[0] = 0.5f;
            first = false;
            return FMOD_OK;
        }
    };
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // In bytes: 48000 mono frames of 4-byte floats, one second, far more than the 2048 frames
    // rendered below.
    info.length = 48000 * 4;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.decodebuffersize = 256;
    info.pcmreadcallback = &Impulse::Read;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("impulse", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> samples = RenderBlocks(file, 8);
    ASSERT_EQ(samples.size(), 8u * 256 * kStereo);
    for (size_t frame = 0; frame < 8 * 256; ++frame)
    {
        // The impulse, then its echo every 480 frames, each repeat fed back at half the level.
        float expected = 0.0f;
        // The repeats fall at frames 480, 960, 1440 and 1920. The one at 960 is 0.5 * 0.25 * 0.5 =
        // 0.0625 times the centre gain. The factors are powers of two, so equality holds, and any
        // other frame must be exactly zero.
        if (frame == 0)
            expected = 0.5f * kAudioKitCentreGain;
        else if (frame % 480 == 0)
            expected = 0.5f * kAudioKitCentreGain * 0.25f * std::pow(0.5f, static_cast<float>(frame / 480 - 1));
        ASSERT_EQ(samples[frame * 2], expected) << frame;
    }
}

TEST_F(AudioKitTest, ReleasingASoundStopsEveryChannelThatPlaysIt)
{
    const std::string file = ScratchPath("release.wav");
    StartWavSystem(file);
    // Both kinds run in the same system and file, one after the other. Each round mixes one block
    // with the sound and one without it, which makes four blocks before the last.
    for (const FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(kind == FMOD_CREATESAMPLE ? "sample" : "stream");
        AudioKitTestSine sine;
        FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound("sine", FMOD_OPENUSER | kind, &info, &sound), FMOD_OK);
        // A sample sounds on any number of channels at once, a stream on one.
        const int channels = kind == FMOD_CREATESAMPLE ? 2 : 1;
        FMOD::Channel* playing[2] = {};
        for (int index = 0; index < channels; ++index)
            ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &playing[index]), FMOD_OK);
        m_System->update();
        // Releasing acts at once: the handles are invalid before another update, unlike a stream
        // that runs out and keeps its channel until a later update reclaims it.
        ASSERT_EQ(sound->release(), FMOD_OK);
        for (int index = 0; index < channels; ++index)
        {
            bool isPlaying = true;
            EXPECT_EQ(playing[index]->isPlaying(&isPlaying), FMOD_ERR_INVALID_HANDLE) << index;
        }
        // The next blocks mix without the sound.
        m_System->update();
    }
    const std::vector<float> samples = RenderBlocks(file, 1);
    ASSERT_EQ(samples.size(), 5u * 1024 * kStereo);
    // The fifth block begins at float 8192, and it is the one compared here. Sound left over from
    // either round would show in it.
    for (size_t index = 4 * 1024 * kStereo; index < samples.size(); ++index)
        ASSERT_EQ(samples[index], 0.0f) << index;
}

namespace
{
// Scales like ExpectedSine but takes the frequency, so that two inputs of a mix can be told apart.
float SineAt(uint64_t frame, double frequency)
{
    return static_cast<float>(AudioKitTestSineSample(frame, frequency, 48000)) / 32768.0f * kAudioKitCentreGain;
}
}

// A mixer unit on a group's top takes further inputs, each summed at its connection's mix, which a
// change between blocks moves at the next block; the input walk reports them in the order made.
TEST_F(AudioKitTest, AMixerUnitOnAGroupsTopSumsItsInputsAtTheirConnectionMixes)
{
    const std::string file = ScratchPath("mixerunit.wav");
    StartWavSystem(file);
    FMOD::ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    FMOD::ChannelGroup* top = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("top", &top), FMOD_OK);
    ASSERT_EQ(master->addGroup(top), FMOD_OK);
    FMOD::DSP* mixer = nullptr;
    ASSERT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_MIXER, &mixer), FMOD_OK);
    ASSERT_EQ(top->addDSP(mixer, nullptr), FMOD_OK);

    const double frequencies[2] = {440.0, 660.0};
    // Different mixes, so that connections swapped by mistake give a wrong sum.
    const float mixes[2] = {0.25f, 0.5f};
    // Declared outside the loop because the streams go on reading from the sines until the system
    // is closed.
    AudioKitTestSine sines[2];
    FMOD::ChannelGroup* inputs[2] = {};
    FMOD::DSPConnection* connections[2] = {};
    for (int index = 0; index < 2; ++index)
    {
        ASSERT_EQ(m_System->createChannelGroup(index == 0 ? "a" : "b", &inputs[index]), FMOD_OK);
        FMOD::DSP* head = nullptr;
        inputs[index]->getDSPHead(&head);
        // The two groups are never added to a parent, so the mixer unit is their route to the
        // output. The sum checked at the end would be too large if they also reached the master
        // directly.
        ASSERT_EQ(mixer->addInput(head, &connections[index]), FMOD_OK);
        ASSERT_NE(connections[index], nullptr);
        ASSERT_EQ(connections[index]->setMix(mixes[index]), FMOD_OK);
        sines[index].frequency = frequencies[index];
        FMOD_CREATESOUNDEXINFO info = sines[index].Info(48000);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setChannelGroup(inputs[index]), FMOD_OK);
        channel->setPaused(false);
    }

    // The walk: the group's own fader first (the unit was stacked on it), then the two inputs.
    int count = 0;
    ASSERT_EQ(mixer->getNumInputs(&count), FMOD_OK);
    ASSERT_EQ(count, 3);
    FMOD::DSP* fader = nullptr;
    FMOD::DSPConnection* faderConnection = nullptr;
    ASSERT_EQ(mixer->getInput(0, &fader, &faderConnection), FMOD_OK);
    EXPECT_EQ(fader, &top->Fader());
    for (int index = 0; index < 2; ++index)
    {
        FMOD::DSP* input = nullptr;
        FMOD::DSPConnection* connection = nullptr;
        ASSERT_EQ(mixer->getInput(index + 1, &input, &connection), FMOD_OK);
        FMOD::DSP* head = nullptr;
        inputs[index]->getDSPHead(&head);
        // The walk must give back the very unit and connection that addInput joined, not copies,
        // so a mix set through one pointer is seen through the other.
        EXPECT_EQ(input, head);
        EXPECT_EQ(connection, connections[index]);
        float mix = 0.0f;
        connection->getMix(&mix);
        EXPECT_EQ(mix, mixes[index]);
        FMOD::DSP* output = nullptr;
        // Seen from the connection, the output is the unit that takes the signal in, here the
        // mixer.
        connection->getOutputUnit(&output);
        EXPECT_EQ(output, mixer);
    }

    m_System->update();
    // Set between the two updates, the mix counts from frame 1024 on. The other input has to go on
    // unchanged.
    ASSERT_EQ(connections[0]->setMix(0.0f), FMOD_OK);
    m_System->update();
    m_System->close();
    const std::vector<float> samples = ReadAudioKitTestFloats(file, 44);
    ASSERT_EQ(samples.size(), 2u * 1024 * kStereo);
    for (size_t frame = 0; frame < 2048; ++frame)
    {
        // Frame 1023 still holds both sines, at a quarter and a half; from frame 1024 on just the
        // 660 Hz one is left. The sum is rounded, hence a tolerance instead of equality.
        const float first = frame < 1024 ? SineAt(frame, 440.0) * 0.25f : 0.0f;
        const float expected = first + SineAt(frame, 660.0) * 0.5f;
        ASSERT_NEAR(samples[frame * 2], expected, 1e-6f) << frame;
    }
}

// What the mixer's suspension relies on: a group whose head is inactive gives silence and pulls
// nothing below it, so its stream waits where it was and goes on from there when woken.
TEST_F(AudioKitTest, AnInactiveHeadSilencesItsGroupAndHoldsItsStreams)
{
    const std::string file = ScratchPath("inactive.wav");
    StartWavSystem(file);
    FMOD::ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("idle", &group), FMOD_OK);
    ASSERT_EQ(master->addGroup(group), FMOD_OK);
    AudioKitTestSine sine;
    FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    channel->setPaused(false);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), FMOD_OK);

    // Three blocks are mixed: one sounding, one with the head asleep and one after it was woken.
    m_System->update();
    ASSERT_EQ(head->setActive(false), FMOD_OK);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active);
    m_System->update();
    ASSERT_EQ(head->setActive(true), FMOD_OK);
    m_System->update();
    m_System->close();
    const std::vector<float> samples = ReadAudioKitTestFloats(file, 44);
    ASSERT_EQ(samples.size(), 3u * 1024 * kStereo);
    for (size_t frame = 0; frame < 3 * 1024; ++frame)
    {
        // The stream stood still for a block, so output frame 2048 must carry sine frame 1024. Had
        // it run on in silence, frame 2048 would carry sine frame 2048 instead.
        float expected = 0.0f;
        if (frame < 1024)
            expected = ExpectedSine(frame);
        else if (frame >= 2048)
            expected = ExpectedSine(frame - 1024);
        ASSERT_EQ(samples[frame * 2], expected) << frame;
    }
}

TEST_F(AudioKitTest, ASideChainBufferHoldsABlockOfTheWiderOfTheMixAndTheWidestInput)
{
    struct Case
    {
        int maxInputChannels;
        unsigned int blockLength;
        size_t floats;
    };
    // The test system mixes in stereo.
    const Case cases[] = {{8, 1024, 8 * 1024}, {1, 1024, 2 * 1024}, {6, 256, 6 * 256}};
    for (const Case& row : cases)
    {
        // Built by hand because the widest input has to be chosen. The buffer size and the format
        // are set before init, which fixes them.
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
        ASSERT_EQ(m_System->setDSPBufferSize(row.blockLength, 4), FMOD_OK);
        ASSERT_EQ(m_System->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, row.maxInputChannels,
                      FMOD_DSP_RESAMPLER_LINEAR),
            FMOD_OK);
        ASSERT_EQ(m_System->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        // The expected sizes assume a stereo mix, so this is checked first.
        ASSERT_EQ(m_System->MixChannels(), 2);
        // The wider of the two counts is multiplied by the block length. With inputs of one
        // channel the stereo mix is wider, giving 2 * 1024 = 2048 floats; with six channels and
        // blocks of 256 it is 1536.
        EXPECT_EQ(m_System->SideChainBufferFloats(), row.floats) << row.maxInputChannels;
        m_System->release();
        m_System = nullptr;
    }
}
