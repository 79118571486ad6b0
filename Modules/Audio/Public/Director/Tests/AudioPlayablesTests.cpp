// The audio playables on a started audio manager (offline output) and a playable graph manager of
// the test's own: the channel-group tree the walks build, the output's application, the clip's
// scheduling on the DSP clock and the mixer's unit, down to the rendered samples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Manager/Tests/FakeMixerClock.h"

namespace
{
// An audio playable of inputs (a branch that is not a mixer) that writes down its walk records.
class RecordingAudioPlayable final : public AudioPlayable
{
public:
    void OnApplyWeight(float weight) override { m_Weights.push_back(weight); }
    std::vector<float> m_Weights;
};

// Holds copies of the fields, because the walk's record is gone by the time a test looks at them.
struct WalkVisit
{
    const Playable* playable;
    const AudioPlayable* parent;
    float weight;
    float chainWeight;
    bool needsOwnGroup;
};

// The visitor's hooks are plain function pointers and can capture nothing, so the destination is
// passed through this pointer. It is set only while Walk runs.
std::vector<WalkVisit>* s_Visits = nullptr;

void RecordVisit(AudioPlayableWalkData& data)
{
    s_Visits->push_back(WalkVisit{data.curr, data.parentAudioPlayable, data.weight, data.chainWeight,
        data.needsOwnGroup});
}

// Returns the before-hook visits in walk order, the top first when it is an audio playable. The
// after hook stays null, and the record's defaults start the weights at 1. With port -1 every
// input of the top is followed.
std::vector<WalkVisit> Walk(Playable& top, int32_t outputPort = -1)
{
    std::vector<WalkVisit> visits;
    s_Visits = &visits;
    AudioPlayableVisitor visitor;
    visitor.before = &RecordVisit;
    AudioPlayableWalkData data;
    data.curr = &top;
    data.outputPort = outputPort;
    TraverseAudioPlayables(visitor, data);
    s_Visits = nullptr;
    return visits;
}

// A null group or a failed call is reported without ending the test; the result is then null, so
// the caller's comparison with a real parent fails as well.
FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    EXPECT_NE(group, nullptr);
    if (group != nullptr)
    {
        EXPECT_EQ(group->getParentGroup(&parent), FMOD_OK);
    }
    return parent;
}

std::string NameOf(FMOD::ChannelGroup* group)
{
    char name[64] = {};
    if (group != nullptr)
        group->getName(name, sizeof(name));
    return name;
}

// Starts at -1 so that a failed call cannot pass for an empty group. Counts direct children only,
// which is why the tests can tell a group below NoFX from one nested deeper. The group must not be
// null.
int GroupCount(FMOD::ChannelGroup* group)
{
    int count = -1;
    group->getNumGroups(&count);
    return count;
}

// Reads the mix from the first output connection of the group's head unit, which is its link into
// the parent group. Any step that fails leaves -1, a value no test expects.
float HeadMix(FMOD::ChannelGroup* group)
{
    FMOD::DSP* head = nullptr;
    FMOD::DSPConnection* connection = nullptr;
    float mix = -1.0f;
    if (group != nullptr && group->getDSPHead(&head) == FMOD_OK && head->getOutput(0, nullptr, &connection) == FMOD_OK)
        connection->getMix(&mix);
    return mix;
}

// The kit hands the 64-bit sample clock over in two 32-bit halves. The high half is widened before
// the shift: hi 1 and lo 5 give 4294967301, while shifting the 32-bit value by 32 would be
// undefined.
uint64_t Delay(const AudioClipPlayable& clip, FMOD_DELAYTYPE type)
{
    uint32_t hi = 0, lo = 0;
    SoundChannelInstance* instance = clip.GetChannel().GetInstance();
    EXPECT_NE(instance, nullptr);
    if (instance != nullptr)
        instance->getDelay(type, &hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

// Position in PCM samples at the clip's own rate. A missing instance also yields 0, so the
// expectation above the read keeps a test that expects 0 from passing without a channel.
uint32_t Position(const AudioClipPlayable& clip)
{
    uint32_t position = 0;
    SoundChannelInstance* instance = clip.GetChannel().GetInstance();
    EXPECT_NE(instance, nullptr);
    if (instance != nullptr)
        instance->GetPositionPCM(&position);
    return position;
}
} // namespace

class AudioPlayablesTest : public AudioSourceTestScope
{
protected:
    void SetUp() override
    {
        // The kit has to run before the module interface and the graph scope are set up on top of
        // it; TearDown goes the opposite way.
        AudioSourceTestScope::SetUp();
        RegisterAudioModuleInterface();
        m_Playables.emplace();
        m_Graph = &m_Playables->NewGraph();
        // The mixer has run once: a DSP clock of 0 means no frame was handed over.
        Blocks(1);
    }
    void TearDown() override
    {
        // The playables go first, while the manager and the clips they refer to still exist. The
        // clips made by NewClip follow, and the base scope closes the audio manager last.
        m_Playables.reset();
        UnregisterAudioModuleInterface();
        for (AudioClip* clip : m_MoreClips)
            DestroyObjectInstance(clip);
        AudioSourceTestScope::TearDown();
    }

    // A loaded mono clip of `frames` frames at `rate`, every sample `value`.
    AudioClip& NewClip(unsigned int frames, int16_t value, int32_t rate)
    {
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        // The running count keeps the file names apart: clip0.wav, clip1.wav and so on.
        const std::string name = "clip" + std::to_string(m_MoreClips.size()) + ".wav";
        clip->m_Resource = WriteData(name.c_str(), ConstantWav(frames, value, uint32_t(rate)));
        clip->m_Frequency = rate;
        clip->m_Channels = 1;
        // Length in seconds; 88200 frames at 44100 give 2.0.
        clip->m_Length = float(double(frames) / double(rate));
        m_MoreClips.push_back(clip);
        EXPECT_TRUE(clip->LoadAudioData());
        // Loading finishes over the manager's frames, so the helper runs them until the sound is
        // loaded. Tests can then expect a channel in the very next frame.
        EXPECT_TRUE(RunFramesUntil(*manager->GetSoundManager(),
            [&] { return clip->GetSound().GetLoadState() == SoundHandleShared::kLoadStateLoaded; }));
        return *clip;
    }
    AudioClipPlayable& NewClipPlayable(AudioClip* clip, bool looped = false)
    {
        auto* playable = CreatePlayable<AudioClipPlayable>(*m_Graph);
        playable->SetClip(clip);
        playable->SetLooped(looped);
        return *playable;
    }
    template<class T>
    T& NewBranch(int32_t inputs)
    {
        T* playable = CreatePlayable<T>(*m_Graph);
        playable->SetInputCount(inputs);
        return *playable;
    }
    void Connect(Playable& source, Playable& destination, int32_t port, float weight)
    {
        // The source's output port is always 0 here; tests that need another port call the graph
        // directly. A failed assertion leaves only this helper, not the test. The weight is set
        // after the connection has been made.
        ASSERT_TRUE(m_Graph->Connect(&source, &destination, 0, port));
        destination.SetInputWeight(port, weight);
    }
    AudioPlayableOutput& NewOutput(Playable& source)
    {
        AudioPlayableOutput* output = CreatePlayableOutput<AudioPlayableOutput>(*m_Graph, 0u);
        EXPECT_TRUE(output->SetSourcePlayable(&source));
        return *output;
    }
    void Play()
    {
        m_Graph->Play();
        // Handles the graph commands at once, so that the graph is already playing when a test
        // calls its first Frame.
        m_Playables->Manager().ProcessGraphCommands();
    }
    // One player frame: the audio update (loop entry 79), then the graphs' preparation and phase 5.
    void Frame(float delta = 0.0f)
    {
        // The mixer moves before the graphs are prepared, so the frame sees the new DSP clock. The
        // default delta of 0 leaves local times and delays where they are, which lets tests expect
        // exact schedules.
        Blocks(1);
        PlayablesTestEnvironment::s_DeltaTime = delta;
        PlayablesTestEnvironment::s_UnscaledDeltaTime = delta;
        m_Playables->Manager().PrepareFrameUpdate();
        m_Playables->Manager().EvaluatePhase(2);
        // Kept between the two phases because this is the clock phase 5 schedules on; tests add
        // their expected delays to it.
        m_FrameClock = m_Playables->Manager().GetFrameClock().GetSamplePositionFor(kGraphUpdateDSPClock);
        m_Playables->Manager().EvaluatePhase(5);
    }
    FMOD::ChannelGroup* NoFX() const { return manager->GetChannelGroup_NoFX_UseVolume(); }

    std::optional<PlayablesTestScope> m_Playables;
    PlayableGraph* m_Graph = nullptr;
    std::vector<AudioClip*> m_MoreClips;
    uint64_t m_FrameClock = 0;
};

// The frame clock on the audio module's own mixer: frames of one block's time while the mixer runs
// one block a frame, stands still for a frame, then races four blocks ahead. Each frame the
// manager's clock holds what the same step gives for the mixer's readings, and the DSP rules show
// in the real counters: the first frame takes the mixer's clock with a delta of 0, a mixer that
// keeps leading is made up once its drift passes half a buffer, a still mixer keeps the drift,
// and a game counter more than two buffers behind jumps to the mixer's clock.
TEST_F(AudioPlayablesTest, TheFrameClockFollowsTheMixersOwnClock)
{
    const uint32_t rate = uint32_t(manager->GetOutputSampleRate());
    const uint32_t length = uint32_t(manager->GetRunningDSPBufferSize());
    ASSERT_GT(rate, 0u);
    ASSERT_GT(length, 0u);
    // The time of one mixer block, so that game time and mixer advance at the same pace whenever
    // one block runs per frame. A buffer of 1024 at 48000 would give about 21.3 ms.
    const float delta = float(length) / float(rate);
    // Frame 3 runs no block and frame 5 runs four; the cases of the switch below depend on these
    // positions.
    const int blocksBeforeFrame[] = {1, 1, 1, 0, 1, 4, 1, 1};
    // The real mixer's readings, replayed to a clock stepped apart from the manager's.
    FakeMixerClock mixer;
    mixer.m_Rate = rate;
    mixer.m_BufferLength = length;
    // Only the mixer's readings and the frame delta reach the twin, so an equal result shows that
    // the manager passed the real readings on unchanged.
    GraphClock twin;
    twin.m_UnscaledDeltaTime = delta;
    double previousAhead = 0.0;
    for (size_t frame = 0; frame < std::size(blocksBeforeFrame); ++frame)
    {
        Blocks(blocksBeforeFrame[frame]);
        PlayablesTestEnvironment::s_UnscaledDeltaTime = delta;
        m_Playables->Manager().PrepareFrameUpdate();
        const GraphClock& clock = m_Playables->Manager().GetFrameClock();
        const uint64_t dspClock = manager->GetDSPClock();
        // The twin's state before the step, needed to show in frame 3 that the drift did not move.
        const GraphClock before = twin;
        mixer.Replay(twin, dspClock);

        // No tolerance, even for the fractions: both clocks take the same readings and deltas, so
        // they must agree to the last bit.
        EXPECT_EQ(clock.m_LastDSPClock, dspClock) << "frame " << frame;
        EXPECT_EQ(clock.m_SampleRate, rate) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPBufferLength, length) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPSampleTime, twin.m_DSPSampleTime) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPSampleFraction, twin.m_DSPSampleFraction) << "frame " << frame;
        EXPECT_EQ(clock.m_GameSampleTime, twin.m_GameSampleTime) << "frame " << frame;
        EXPECT_EQ(clock.m_GameSampleFraction, twin.m_GameSampleFraction) << "frame " << frame;
        EXPECT_EQ(clock.m_Drift, twin.m_Drift) << "frame " << frame;
        EXPECT_EQ(clock.m_DSPDeltaTime, twin.m_DSPDeltaTime) << "frame " << frame;

        // Signed distance of the DSP counter from the mixer. Both are unsigned, and subtracting
        // them directly would wrap whenever the counter is behind.
        const double ahead = double(clock.m_DSPSampleTime) - double(dspClock);
        switch (frame)
        {
        case 0:
            EXPECT_EQ(clock.m_DSPSampleTime, dspClock);
            EXPECT_EQ(clock.m_DSPDeltaTime, 0.0f);
            break;
        case 1:
            EXPECT_LE(std::fabs(ahead), 1.0);
            EXPECT_NEAR(clock.m_DSPDeltaTime, delta, 1e-6);
            break;
        case 2:
            // The mixer has led by a block twice: the drift passes half a buffer and is made up.
            EXPECT_GT(clock.m_Drift, double(length) / 2.0);
            EXPECT_GT(clock.m_DSPDeltaTime, delta);
            break;
        case 3:
            EXPECT_EQ(clock.m_Drift, before.m_Drift) << "a still mixer keeps the drift";
            // With the mixer standing still the whole advance shows up as lead: for a buffer of
            // 1024 the distance must grow by at least 1023, one sample being allowed for rounding.
            EXPECT_GE(ahead - previousAhead, double(length) - 1.0) << "the DSP counter still moves on";
            break;
        case 5:
            EXPECT_EQ(clock.m_GameSampleTime, dspClock) << "the game counter jumps to the mixer";
            EXPECT_EQ(clock.m_GameSampleFraction, 0.0);
            break;
        // Frames 4, 6 and 7 are covered by the comparison with the twin alone.
        default: break;
        }
        previousAhead = ahead;
    }
}

TEST_F(AudioPlayablesTest, AMixerOfTwoClipsBuildsItsGroupTreeWithTheInputWeights)
{
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    AudioClipPlayable& first = NewClipPlayable(m_Clip);
    AudioClipPlayable& second = NewClipPlayable(m_Clip);
    Connect(first, mixer, 0, 0.25f);
    Connect(second, mixer, 1, 0.75f);
    NewOutput(mixer);
    Play();
    // Counted before the first frame, since the groups are only made when the output is applied.
    const int before = GroupCount(NoFX());
    Frame();

    ASSERT_TRUE(mixer.OwnsChannelGroup());
    EXPECT_EQ(NameOf(mixer.GetChannelGroup()), "AudioPlayable Group");
    EXPECT_EQ(ParentOf(mixer.GetChannelGroup()), NoFX());
    // One more, not three: only the mixer's group hangs directly below NoFX, and the clips' groups
    // hang below the mixer's.
    EXPECT_EQ(GroupCount(NoFX()), before + 1);
    for (AudioClipPlayable* clip : {&first, &second})
    {
        ASSERT_TRUE(clip->OwnsChannelGroup());
        EXPECT_EQ(NameOf(clip->GetChannelGroup()), "AudioPlayable Group");
        EXPECT_EQ(ParentOf(clip->GetChannelGroup()), mixer.GetChannelGroup());
        // The group's own mix stays at 1 because the input weight goes to the channel's volume.
        // Applied in both places, 0.25 would be heard as 0.0625.
        EXPECT_EQ(HeadMix(clip->GetChannelGroup()), 1.0f);
        ASSERT_NE(clip->GetChannel().GetInstance(), nullptr);
    }
    EXPECT_EQ(first.GetChannel()->m_Volume, 0.25f);
    EXPECT_EQ(second.GetChannel()->m_Volume, 0.75f);
    EXPECT_TRUE(mixer.GetApplyAudibilityFactor());
    float factor = 0.0f;
    mixer.GetChannelGroup()->getAudibilityFactor(&factor);
    EXPECT_EQ(factor, 1.0f);
    // The mixer unit heads the mixer's group and carries the top's weight.
    FMOD::DSP* head = nullptr;
    mixer.GetChannelGroup()->getDSPHead(&head);
    EXPECT_EQ(head, mixer.GetDSP());
    float mix = 0.0f;
    ASSERT_NE(mixer.GetDSPConnection(), nullptr);
    mixer.GetDSPConnection()->getMix(&mix);
    EXPECT_EQ(mix, 1.0f);
    // Later frames build nothing.
    Frame();
    EXPECT_EQ(GroupCount(NoFX()), before + 1);
    EXPECT_EQ(GroupCount(mixer.GetChannelGroup()), 2);
}

TEST_F(AudioPlayablesTest, WalkRecordsCarryWeightsChainWeightsAndGroupNeeds)
{
    // M (two inputs) -> N (script, weight 0.5 on its one input) -> C1; M -> C2; A (one input) -> B.
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    Playable* script = CreatePlayable<Playable>(*m_Graph, kPlayableKindScript);
    script->SetInputCount(1);
    AudioClipPlayable& c1 = NewClipPlayable(m_Clip);
    AudioClipPlayable& c2 = NewClipPlayable(m_Clip);
    Connect(c1, *script, 0, 0.5f);
    Connect(*script, mixer, 0, 0.4f);
    Connect(c2, mixer, 1, 0.6f);
    RecordingAudioPlayable& a = NewBranch<RecordingAudioPlayable>(1);
    AudioClipPlayable& b = NewClipPlayable(m_Clip);
    Connect(b, a, 0, 0.3f);

    // Four playables are walked but three are visited: the script playable gets no hook, though
    // its input weight still counts.
    const std::vector<WalkVisit> mixed = Walk(mixer);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[1].playable, &c1);
    EXPECT_EQ(mixed[1].parent, &mixer);
    // The weight restarts at the mixer's input with 0.4 and is multiplied by 0.5 through the
    // script playable, giving 0.2. The chain weight restarts there too, because the mixer has
    // several inputs.
    EXPECT_FLOAT_EQ(mixed[1].weight, 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(mixed[1].chainWeight, 0.4f * 0.5f);
    // The need for a group arises at the mixer's two inputs and is handed down through the script
    // playable to the first audio playable.
    EXPECT_TRUE(mixed[1].needsOwnGroup);
    EXPECT_EQ(mixed[2].playable, &c2);
    EXPECT_FLOAT_EQ(mixed[2].weight, 0.6f);
    EXPECT_TRUE(mixed[2].needsOwnGroup);

    const std::vector<WalkVisit> chain = Walk(a);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].parent, &a);
    // The top's weight is 1 and its single input carries 0.3, so weight and chain weight agree. A
    // single input also means that the clip can share the top's group.
    EXPECT_FLOAT_EQ(chain[1].weight, 0.3f);
    EXPECT_FLOAT_EQ(chain[1].chainWeight, 0.3f);
    EXPECT_FALSE(chain[1].needsOwnGroup);
    // An output port out of range walks the top alone.
    EXPECT_EQ(Walk(mixer, 5).size(), 1u);
    // Through port 1 the mixer's input 1 alone is followed: the mixer and the second clip.
    EXPECT_EQ(Walk(mixer, 1).size(), 2u);
}

TEST_F(AudioPlayablesTest, APlayableReachedThroughItsSecondOutputPortWalksOnlyItsSecondInput)
{
    RecordingAudioPlayable& top = NewBranch<RecordingAudioPlayable>(1);
    RecordingAudioPlayable& twoPorts = NewBranch<RecordingAudioPlayable>(2);
    twoPorts.SetOutputCount(2);
    AudioClipPlayable& onFirst = NewClipPlayable(m_Clip);
    AudioClipPlayable& onSecond = NewClipPlayable(m_Clip);
    Connect(onFirst, twoPorts, 0, 1.0f);
    Connect(onSecond, twoPorts, 1, 1.0f);
    // Connected directly because the helper always uses output port 0, and this test needs port 1.
    ASSERT_TRUE(m_Graph->Connect(&twoPorts, &top, 1, 0));
    const std::vector<WalkVisit> visits = Walk(top);
    // The top, the two-port playable and the clip on input 1. The clip on input 0 is connected but
    // never reached.
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[1].playable, &twoPorts);
    EXPECT_EQ(visits[2].playable, &onSecond);
}

TEST_F(AudioPlayablesTest, ALoopOfPlayablesIsWalkedOnceAndReported)
{
    // The graph refuses loops; data that closes one behind its back must still end the walk.
    RecordingAudioPlayable& a = NewBranch<RecordingAudioPlayable>(1);
    RecordingAudioPlayable& b = NewBranch<RecordingAudioPlayable>(1);
    Connect(b, a, 0, 1.0f);
    // The qualified call sets the input on the playable itself and so passes by the graph's check
    // for loops.
    ASSERT_TRUE(b.Playable::ConnectInput(&a, 0));
    LogCapture capture;
    const std::vector<WalkVisit> visits = Walk(a);
    // Each of the two is visited once; when the walk meets the first again on its own path, it
    // turns back.
    EXPECT_EQ(visits.size(), 2u);
    EXPECT_TRUE(capture.Contains("Audio playables: a playable feeds into itself; the loop is not walked."));
    // Opens the loop again before the graph is torn down.
    b.Playable::ConnectInput(nullptr, 0);
}

// Every record a hook is handed, tagged with the hook: an output's cached list must hand exactly
// what a list built for the walk hands, in the same order, after any change to the graph.
struct HookCall
{
    // 'B' for the before hook, 'A' for the after hook, so the comparison also covers how the two
    // kinds of call are nested.
    char hook;
    const Playable* playable;
    const AudioPlayable* parent;
    int32_t outputPort;
    float weight;
    float chainWeight;
    bool needsOwnGroup;
    bool isPlaying;
    // Compares the floats exactly, so a cached walk must multiply its weights in the same order as
    // a fresh one.
    bool operator==(const HookCall&) const = default;
};

std::vector<HookCall>* s_HookCalls = nullptr;

void RecordHook(char hook, const AudioPlayableWalkData& data)
{
    s_HookCalls->push_back(HookCall{hook, data.curr, data.parentAudioPlayable, data.outputPort, data.weight,
        data.chainWeight, data.needsOwnGroup, data.isPlaying});
}

// Without a frame walk the list is built for this one call; with one, Refresh comes before Walk,
// as in an output's application. Both ways use the same hooks, so the results can be compared
// directly.
std::vector<HookCall> HookCalls(const AudioPlayableWalkData& top, AudioPlayableFrameWalk* frameWalk)
{
    std::vector<HookCall> calls;
    s_HookCalls = &calls;
    AudioPlayableVisitor visitor;
    // Without captures the lambdas convert to the visitor's plain function pointers.
    visitor.before = [](AudioPlayableWalkData& data) { RecordHook('B', data); };
    visitor.after = [](AudioPlayableWalkData& data) { RecordHook('A', data); };
    if (frameWalk != nullptr)
    {
        frameWalk->Refresh(top);
        frameWalk->Walk(visitor, top);
    }
    else
        TraverseAudioPlayables(visitor, top);
    s_HookCalls = nullptr;
    return calls;
}

TEST_F(AudioPlayablesTest, TheCachedFrameWalkHandsWhatAFreshWalkHandsAfterEveryKindOfChange)
{
    // M (two inputs) -> S (script, one input) -> C1; M -> T (two inputs, two output ports, reached
    // through port 1) -> R (one input) -> C2 on T's input 1, C3 on T's input 0 (not walked).
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    Playable* script = CreatePlayable<Playable>(*m_Graph, kPlayableKindScript);
    script->SetInputCount(1);
    RecordingAudioPlayable& twoPorts = NewBranch<RecordingAudioPlayable>(2);
    twoPorts.SetOutputCount(2);
    RecordingAudioPlayable& single = NewBranch<RecordingAudioPlayable>(1);
    AudioClipPlayable& c1 = NewClipPlayable(m_Clip);
    AudioClipPlayable& c2 = NewClipPlayable(m_Clip);
    AudioClipPlayable& c3 = NewClipPlayable(m_Clip);
    AudioClipPlayable& late = NewClipPlayable(m_Clip);
    Connect(c1, *script, 0, 0.5f);
    Connect(*script, mixer, 0, 0.4f);
    // Output port 1 leads the walk to input 1 alone, where the single-input playable will be
    // connected.
    ASSERT_TRUE(m_Graph->Connect(&twoPorts, &mixer, 1, 1));
    mixer.SetInputWeight(1, 0.6f);
    Connect(c3, twoPorts, 0, 0.7f);
    Connect(single, twoPorts, 1, 0.8f);
    Connect(c2, single, 0, 0.3f);

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    // The changes pile up on one graph, and later ones rely on earlier ones: the late clip needs
    // the input that the grown count adds. Weights and play states are read during a walk and need
    // no new list, while changes of connections and counts must make Refresh rebuild it.
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"an input weight", [&] { twoPorts.SetInputWeight(1, 0.25f); }},
        {"a weight through a non-audio playable", [&] { script->SetInputWeight(0, 0.125f); }},
        {"a play state", [&] { c1.SetPlayState(0); }},
        {"a grown input count", [&] { single.SetInputCount(2); }},
        {"a connection", [&] { Connect(late, single, 1, 0.9f); }},
        {"a disconnection", [&] { m_Graph->Disconnect(&mixer, 0); }},
        {"a destroyed playable", [&] { m_Graph->DestroyPlayable(c2.Handle()); }},
    };
    AudioPlayableWalkData top;
    top.curr = &mixer;
    // Play states are combined downwards from the top, so a top that does not play would report
    // false everywhere and hide the play-state change.
    top.isPlaying = true;
    // Lives across all the changes; a new one for each change would always build its list and
    // prove nothing about the cached one.
    AudioPlayableFrameWalk frameWalk;
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        change.apply();
        const std::vector<HookCall> fresh = HookCalls(top, nullptr);
        // Two empty lists would compare equal, so the reference must hold something.
        EXPECT_FALSE(fresh.empty());
        EXPECT_TRUE(HookCalls(top, &frameWalk) == fresh);
    }
}

TEST_F(AudioPlayablesTest, TheCachedFrameWalkStopsAtALoopAndReportsItEveryWalk)
{
    RecordingAudioPlayable& a = NewBranch<RecordingAudioPlayable>(1);
    RecordingAudioPlayable& b = NewBranch<RecordingAudioPlayable>(1);
    Connect(b, a, 0, 1.0f);
    ASSERT_TRUE(b.Playable::ConnectInput(&a, 0));
    AudioPlayableWalkData top;
    top.curr = &a;
    AudioPlayableFrameWalk frameWalk;
    for (int walk = 0; walk < 2; ++walk)
    {
        LogCapture capture;
        EXPECT_TRUE(HookCalls(top, &frameWalk) == HookCalls(top, nullptr));
        // The list ends before the loop closes: one node for each of the two playables.
        EXPECT_EQ(frameWalk.GetNodeCount(), 2u);
        // One report from the cached walk and one from the fresh walk. In the second round the
        // cached list is not built again, so its report must come from what the list remembers.
        EXPECT_EQ(capture.CountContaining("Audio playables: a playable feeds into itself; the loop is not walked."), 2u);
    }
    b.Playable::ConnectInput(nullptr, 0);
}

TEST_F(AudioPlayablesTest, AChainSharesItsTopsGroupAndAMixerBelowItTakesTheInputWeight)
{
    RecordingAudioPlayable& a = NewBranch<RecordingAudioPlayable>(1);
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    AudioClipPlayable& c1 = NewClipPlayable(m_Clip);
    AudioClipPlayable& c2 = NewClipPlayable(m_Clip);
    Connect(mixer, a, 0, 0.8f);
    Connect(c1, mixer, 0, 0.5f);
    Connect(c2, mixer, 1, 0.5f);
    NewOutput(a);
    Play();
    // The first frame goes through the rebuild, the second through the frame's walk alone. Both
    // must leave the same groups and weights.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame();
        ASSERT_TRUE(a.OwnsChannelGroup());
        EXPECT_EQ(ParentOf(a.GetChannelGroup()), NoFX());
        EXPECT_FALSE(mixer.OwnsChannelGroup());
        // The top has a single input, so the mixer uses the top's group and puts its unit at the
        // head of it.
        EXPECT_EQ(mixer.GetChannelGroup(), a.GetChannelGroup());
        EXPECT_FALSE(a.GetApplyAudibilityFactor());
        FMOD::DSP* head = nullptr;
        a.GetChannelGroup()->getDSPHead(&head);
        EXPECT_EQ(head, mixer.GetDSP());
        float mix = 0.0f;
        ASSERT_NE(mixer.GetDSPConnection(), nullptr);
        mixer.GetDSPConnection()->getMix(&mix);
        // The mixer has no group of its own to carry a weight, so its input weight of 0.8 sits on
        // its unit's connection.
        EXPECT_FLOAT_EQ(mix, 0.8f) << "frame " << frame;
        // The mixer has two inputs, so the clips get groups of their own, placed below the group
        // the mixer shares.
        EXPECT_EQ(ParentOf(c1.GetChannelGroup()), a.GetChannelGroup());
        EXPECT_FLOAT_EQ(c1.GetChannel()->m_Volume, 0.5f);
    }
    ASSERT_FALSE(a.m_Weights.empty());
    // The last walk's weight for the top: nothing lies above it, so it is 1 whatever its input
    // carries.
    EXPECT_EQ(a.m_Weights.back(), 1.0f);
}

TEST_F(AudioPlayablesTest, AnInputThatStopsNeedingAGroupSharesItsParentsAndItsOwnInputsMoveUp)
{
    // M -> (X -> (G1, G2), C): when M loses C, X shares M's group and G1, G2 move under it while
    // X's old group, given up in the same walk, is freed only after the second walk.
    RecordingAudioPlayable& m = NewBranch<RecordingAudioPlayable>(2);
    AudioMixerPlayable& x = NewBranch<AudioMixerPlayable>(2);
    // Looped, so that no channel can run out by itself between the frames.
    AudioClipPlayable& g1 = NewClipPlayable(m_Clip, true);
    AudioClipPlayable& g2 = NewClipPlayable(m_Clip, true);
    AudioClipPlayable& c = NewClipPlayable(m_Clip, true);
    Connect(g1, x, 0, 1.0f);
    Connect(g2, x, 1, 1.0f);
    Connect(x, m, 0, 1.0f);
    Connect(c, m, 1, 1.0f);
    NewOutput(m);
    Play();
    Frame();
    ASSERT_TRUE(x.OwnsChannelGroup());
    // Kept for comparing addresses before the rebuild only; the group is released during the next
    // frame, and the pointer must not be used after that.
    FMOD::ChannelGroup* xGroup = x.GetChannelGroup();
    EXPECT_EQ(ParentOf(g1.GetChannelGroup()), xGroup);
    EXPECT_EQ(GroupCount(m.GetChannelGroup()), 2);
    SoundChannelInstance* playing = g1.GetChannel().GetInstance();
    ASSERT_NE(playing, nullptr);

    m_Graph->Disconnect(&m, 1);
    // Removing the port as well leaves M with one input, which is what lets X share M's group.
    ASSERT_TRUE(m.SetInputCount(1));
    Frame();
    EXPECT_FALSE(x.OwnsChannelGroup());
    EXPECT_EQ(x.GetChannelGroup(), m.GetChannelGroup());
    for (AudioClipPlayable* leaf : {&g1, &g2})
    {
        EXPECT_TRUE(leaf->OwnsChannelGroup());
        EXPECT_EQ(ParentOf(leaf->GetChannelGroup()), m.GetChannelGroup());
        EXPECT_EQ(HeadMix(leaf->GetChannelGroup()), 1.0f);
    }
    // X's group is gone and M now holds G1's, G2's and C's (C's sub-graph keeps its group).
    EXPECT_EQ(GroupCount(m.GetChannelGroup()), 3);
    // Moving a group must not restart what plays in it, so the channel instance stays the same.
    EXPECT_EQ(g1.GetChannel().GetInstance(), playing);
    EXPECT_TRUE(g1.GetIsPlaying());
    EXPECT_EQ(ParentOf(c.GetChannelGroup()), m.GetChannelGroup());
}

TEST_F(AudioPlayablesTest, AClipWithoutATargetPlaysUnderNoFXAndATargetSetLaterTakesItsGroupOver)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    AudioPlayableOutput& output = NewOutput(clip);
    EXPECT_EQ(output.GetTarget(), nullptr);
    Play();
    const int before = GroupCount(NoFX());
    Frame();
    ASSERT_TRUE(clip.OwnsChannelGroup());
    EXPECT_EQ(ParentOf(clip.GetChannelGroup()), NoFX());
    EXPECT_EQ(GroupCount(NoFX()), before + 1);
    Frame();
    // Without a change the second frame makes no further group.
    EXPECT_EQ(GroupCount(NoFX()), before + 1);
    SoundChannelInstance* instance = clip.GetChannel().GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(clip.GetIsPlaying());

    GetAudioModuleInterface().SetAudioOutputTarget(output, m_Source->GetInstanceID());
    // The setter only raises the flag; the groups move in the next application.
    EXPECT_TRUE(output.IsTargetChanged());
    EXPECT_EQ(output.GetTarget(), m_Source);
    Frame();
    ASSERT_NE(m_Source->GetDryGroup(), nullptr);
    EXPECT_EQ(ParentOf(clip.GetChannelGroup()), m_Source->GetDryGroup());
    // Back to the count from before the first frame: the clip's group was moved to the source, not
    // made a second time.
    EXPECT_EQ(GroupCount(NoFX()), before);
    EXPECT_EQ(clip.GetChannel().GetInstance(), instance);
    EXPECT_TRUE(clip.GetIsPlaying());
    // The channel is lent to the source's next update, which places it but leaves it in the
    // playable's group, at the playable's weight scaled by the source's volume.
    EXPECT_EQ(m_Source->GetLentChannelCount(), 1u);
    m_Source->SetVolume(0.5f);
    // Blocks without a graph pass, so that only the audio manager's side runs and takes the lent
    // channel.
    Blocks(1);
    EXPECT_EQ(m_Source->GetLentChannelCount(), 0u);
    FMOD::ChannelGroup* playing = nullptr;
    ASSERT_NE(instance->GetFMODChannel(), nullptr);
    instance->GetFMODChannel()->getChannelGroup(&playing);
    EXPECT_EQ(playing, clip.GetChannelGroup());
    float volume = 0.0f;
    instance->GetFMODChannel()->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    // The source's volume of 0.5 reaches the kit's channel only. The instance keeps the playable's
    // weight of 1.0, so later updates do not multiply the volume in again.
    EXPECT_EQ(instance->m_Volume, 1.0f);
    // The same target again still asks for a rebuild.
    output.SetTarget(m_Source->GetInstanceID());
    EXPECT_TRUE(output.IsTargetChanged());
}

TEST_F(AudioPlayablesTest, AManualGraphAppliesEveryEvaluationWithNothingPlaying)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    NewOutput(clip);
    m_Graph->SetUpdateMode(kGraphUpdateManual);
    Play();
    for (int frame = 0; frame < 2; ++frame)
    {
        Blocks(1);
        // The evaluation passes no clock, so the output takes the mixer's. That clock is not 0,
        // because blocks have run, and the application is therefore not skipped.
        m_Graph->Evaluate(0.1);
    }
    EXPECT_TRUE(clip.OwnsChannelGroup());
    // The groups are built, but the manual mode makes the output report that nothing plays, so no
    // channel is started.
    EXPECT_EQ(clip.GetChannel().GetInstance(), nullptr);
}

TEST_F(AudioPlayablesTest, AnOutputWhoseSourceInputPortIsKWalksOnlyInputK)
{
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    AudioClipPlayable& c0 = NewClipPlayable(m_Clip);
    AudioClipPlayable& c1 = NewClipPlayable(m_Clip);
    Connect(c0, mixer, 0, 1.0f);
    Connect(c1, mixer, 1, 1.0f);
    AudioPlayableOutput& output = NewOutput(mixer);
    // The walk starts at the mixer with this port and follows input 1 only.
    output.SetSourceInputPort(1);
    Play();
    Frame();
    // Never visited, so it has no group even though it is connected.
    EXPECT_EQ(c0.GetChannelGroup(), nullptr);
    EXPECT_TRUE(c1.OwnsChannelGroup());
    EXPECT_NE(c1.GetChannel().GetInstance(), nullptr);
}

// The graph's own passes: preparing a frame hands the output the frame's clock and rate, a
// connection made below its source reaches it as a change, and its application consumes both.
TEST_F(AudioPlayablesTest, TheGraphHandsTheOutputItsFrameAndItsChangesAndTheApplicationConsumesThem)
{
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    AudioClipPlayable& first = NewClipPlayable(m_Clip);
    Connect(first, mixer, 0, 1.0f);
    AudioPlayableOutput& output = NewOutput(mixer);
    Play();
    Frame();
    // The frame just applied was consumed: a clock of 0 means that nothing waits.
    EXPECT_EQ(output.GetDSPClock(), 0u);
    EXPECT_FALSE(output.IsTargetChanged());

    // A Frame without phase 5, so the test can look at what the output was handed before the
    // application clears it.
    const auto Prepare = [&] {
        Blocks(1);
        m_Playables->Manager().PrepareFrameUpdate();
        m_Playables->Manager().EvaluatePhase(2);
    };
    Prepare();
    const GraphClock& clock = m_Playables->Manager().GetFrameClock();
    // Rules out 0 on both sides, which would let the next comparison pass without any frame handed
    // over.
    ASSERT_NE(clock.GetSamplePositionFor(m_Graph->GetUpdateMode()), 0u);
    EXPECT_EQ(output.GetDSPClock(), clock.GetSamplePositionFor(m_Graph->GetUpdateMode()));
    EXPECT_EQ(output.GetOutputSampleRate(), uint32_t(manager->GetOutputSampleRate()));
    EXPECT_FALSE(output.IsTargetChanged()) << "nothing changed below the source";
    m_Playables->Manager().EvaluatePhase(5);
    EXPECT_EQ(output.GetDSPClock(), 0u);
    EXPECT_EQ(output.GetOutputSampleRate(), 0u);

    AudioClipPlayable& second = NewClipPlayable(m_Clip);
    // The mixer already has its second port, so the connection is the only change below the
    // source.
    Connect(second, mixer, 1, 0.5f);
    Prepare();
    EXPECT_TRUE(output.IsTargetChanged()) << "a new input below the source";
    m_Playables->Manager().EvaluatePhase(5);
    EXPECT_FALSE(output.IsTargetChanged());
    EXPECT_TRUE(second.OwnsChannelGroup()) << "the change rebuilt the group tree";
}

// Uses no audio fixture, so there is no kit system to find when the output is applied.
TEST(AudioPlayableOutputWithoutAudio, ReportsAndKeepsItsFrameAndItsChange)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    AudioClipPlayable* clip = CreatePlayable<AudioClipPlayable>(graph);
    AudioPlayableOutput* output = CreatePlayableOutput<AudioPlayableOutput>(graph, 0u);
    ASSERT_TRUE(output->SetSourcePlayable(clip));
    // Raises the flag by hand, so that the test can show it survives the failed application.
    output->OnChangesApplied();
    FrameData frame;
    frame.m_SampleClock = 1000;
    frame.m_SampleRate = 48000;
    output->OnPrepareFrame(frame);
    LogCapture capture;
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    AudioPlayableOutput::OnApplyFMOD(outputs);
    EXPECT_TRUE(capture.Contains("AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System."));
    // The application gives up before it touches any output, so the clock, the rate and the change
    // flag are still what the lines above set.
    EXPECT_EQ(output->GetDSPClock(), 1000u);
    EXPECT_EQ(output->GetOutputSampleRate(), 48000u);
    EXPECT_TRUE(output->IsTargetChanged());
    EXPECT_EQ(clip->GetChannelGroup(), nullptr);
    // An output whose source was not prepared this frame drops what it was handed.
    EXPECT_EQ(output->GetTargetInstanceID(), 0);
    EXPECT_EQ(output->GetTarget(), nullptr);
}

TEST_F(AudioPlayablesTest, AStartWithoutDelayMakesUpForTheBlockBeforeTheKitStarts)
{
    AudioClip& clip44 = NewClip(88200, 8192, 44100);
    AudioClipPlayable& clip = NewClipPlayable(&clip44);
    NewOutput(clip);
    Play();
    clip.SetTime(0.5);
    Frame(0.25f);
    // The frame's delta of 0.25 does not move a time that was just set.
    EXPECT_EQ(clip.GetTime(), 0.5);
    // The seek gives 44100 * 0.5 = 22050, and the start is moved a further 1881 samples into the
    // clip, so position 23931 is expected.
    EXPECT_EQ(Position(clip), uint32_t(44100 * 0.5) + 1881u);
}

TEST_F(AudioPlayablesTest, AStartDelayAtSpeedTwoStartsOnTheDSPClockWithoutCompensation)
{
    AudioClip& clip44 = NewClip(88200, 8192, 44100);
    AudioClipPlayable& clip = NewClipPlayable(&clip44);
    clip.SetSpeed(2.0);
    clip.SetStartDelay(0.5);
    NewOutput(clip);
    Play();
    Frame();
    EXPECT_EQ(clip.GetSpeed(), 2.0f);
    // The delay is in local time, so at speed 2 half a second passes in 0.25 s: 12000 samples at
    // the mixer's 48000.
    EXPECT_EQ(Delay(clip, FMOD_DELAYTYPE_DSPCLOCK_START), m_FrameClock + 12000u);
    // A delayed start has its exact place on the clock, so the clip begins at its first sample
    // with nothing to make up for.
    EXPECT_EQ(Position(clip), 0u);
    EXPECT_EQ(clip.GetChannel()->m_Pitch, 2.0f);
}

TEST_F(AudioPlayablesTest, ALoopingClipSeekingPastItsEndStartsAtTheRemainder)
{
    // 1000 frames at 1000 Hz: the clip lasts exactly one second, and a position in samples reads
    // as milliseconds.
    AudioClip& shortClip = NewClip(1000, 8192, 1000);
    AudioClipPlayable& clip = NewClipPlayable(&shortClip, true);
    // With a delay nothing is made up for at the start, so the position shows the wrapped seek
    // alone.
    clip.SetStartDelay(1.0);
    NewOutput(clip);
    Play();
    clip.SetTime(2.5);
    Frame();
    // 2.5 s in a loop of one second leaves 0.5 s, which is 500 samples.
    EXPECT_EQ(Position(clip), 500u);
}

TEST_F(AudioPlayablesTest, ASpeedChangeReschedulesFromTheCurrentClockAndKeepsThePitch)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    clip.SetStartDelay(1.0);
    NewOutput(clip);
    Play();
    Frame();
    // One second at 48000, counted from the clock this frame was prepared with.
    EXPECT_EQ(Delay(clip, FMOD_DELAYTYPE_DSPCLOCK_START), m_FrameClock + 48000u);
    SoundChannelInstance* instance = clip.GetChannel().GetInstance();
    clip.SetSpeed(1.5);
    Frame();
    EXPECT_EQ(clip.GetChannel().GetInstance(), instance);
    // Both frames have a delta of 0, so the whole second of delay is still left. At speed 1.5 it
    // takes 1 / 1.5 s, or 32000 samples, counted from the new frame's clock; adding 0.5 rounds
    // before the cast cuts the fraction off.
    EXPECT_EQ(Delay(clip, FMOD_DELAYTYPE_DSPCLOCK_START), m_FrameClock + uint64_t(48000.0 * (1.0 / 1.5) + 0.5));
    EXPECT_EQ(clip.GetChannel()->m_Pitch, 1.0f);
}

TEST_F(AudioPlayablesTest, ANewClipOnAPlayingPlayableStaysSilentUntilTheNextSeek)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    NewOutput(clip);
    Play();
    Frame();
    ASSERT_TRUE(clip.GetIsPlaying());
    AudioClip& other = NewClip(4800, 100, 48000);
    clip.SetClip(&other);
    // Two frames, to show that the new clip is not merely late by one.
    Frame();
    Frame();
    EXPECT_FALSE(clip.GetIsPlaying());
    // Setting the time counts as a seek even when it is 0.0, and that starts the new clip.
    clip.SetTime(0.0);
    Frame();
    EXPECT_TRUE(clip.GetIsPlaying());
}

TEST_F(AudioPlayablesTest, AGraphThatStopsPlayingEndsTheChannelAtTheFramesClock)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    NewOutput(clip);
    Play();
    Frame();
    ASSERT_TRUE(clip.GetIsPlaying());
    // In manual mode the output hands its playables a playing state of false, although the clip
    // itself is still set to play.
    m_Graph->SetUpdateMode(kGraphUpdateManual);
    Blocks(1);
    m_Graph->Evaluate(0.0);
    // An end clock of 0 on both sides would prove nothing.
    ASSERT_NE(manager->GetDSPClock(), 0u);
    // The hand-made evaluation passes no clock, so the frame's clock is the manager's, and the
    // mixer has not moved since.
    EXPECT_EQ(Delay(clip, FMOD_DELAYTYPE_DSPCLOCK_END), manager->GetDSPClock());
}

TEST_F(AudioPlayablesTest, PausingTheClipStopsItsChannelAndPlayingAgainStartsAFreshOne)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    NewOutput(clip);
    Play();
    Frame();
    ASSERT_TRUE(clip.GetIsPlaying());
    // The clip is the output's source, so its own play state decides what the whole walk is told.
    clip.SetPlayState(0);
    Frame();
    EXPECT_EQ(clip.GetChannel().GetInstance(), nullptr);
    clip.SetPlayState(1);
    Frame();
    EXPECT_TRUE(clip.GetIsPlaying());
}

TEST_F(AudioPlayablesTest, APlayerPauseStopsTheChannelAndDestroyingThePlayableFreesItsGroup)
{
    AudioClipPlayable& clip = NewClipPlayable(m_Clip);
    NewOutput(clip);
    Play();
    Frame();
    ASSERT_TRUE(clip.GetIsPlaying());
    m_Playables->Manager().BroadcastPause(true);
    // The channel is already gone here, with no frame in between: the broadcast itself stops it.
    EXPECT_EQ(clip.GetChannel().GetInstance(), nullptr);
    m_Playables->Manager().BroadcastPause(false);
    Frame();
    ASSERT_TRUE(clip.GetIsPlaying());
    const int groups = GroupCount(NoFX());
    // A copy of the handle, because the playable that holds the original is about to be destroyed.
    const SoundChannel channel = clip.GetChannel();
    m_Graph->DestroyPlayable(clip.Handle());
    // Destroying only queues the playable; the flush carries it out, and after it the reference to
    // the clip must not be used.
    m_Graph->FlushPendingDestroys();
    EXPECT_EQ(channel.GetInstance(), nullptr);
    EXPECT_EQ(GroupCount(NoFX()), groups - 1);
}

TEST_F(AudioPlayablesTest, AKitThatClosesAndReopensUnderALiveGraphGetsItsGroupsAndUnitsRebuilt)
{
    // The kit frees every group and unit when it closes; the playables must not keep them.
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    AudioClipPlayable& first = NewClipPlayable(m_Clip, true);
    AudioClipPlayable& second = NewClipPlayable(m_Clip, true);
    Connect(first, mixer, 0, 0.5f);
    Connect(second, mixer, 1, 0.5f);
    NewOutput(mixer);
    Play();
    Frame();
    ASSERT_NE(mixer.GetDSP(), nullptr);
    // Closes the kit and opens it again while the graph stays alive, so every kit pointer from
    // before this call is invalid.
    manager->ReloadFMOD();
    EXPECT_EQ(mixer.GetDSP(), nullptr);
    EXPECT_EQ(mixer.GetChannelGroup(), nullptr);
    EXPECT_EQ(first.GetChannelGroup(), nullptr);
    // The clip's sound went with the kit and has to be loaded again before a frame can start a
    // channel on it.
    ASSERT_TRUE(m_Clip->LoadAudioData());
    ASSERT_TRUE(RunFramesUntil(*manager->GetSoundManager(),
        [&] { return m_Clip->GetSound().GetLoadState() == SoundHandleShared::kLoadStateLoaded; }));
    Frame();
    // Nothing in the graph has changed; the rebuild comes from the closing kit, which marks every
    // output as changed.
    ASSERT_TRUE(mixer.OwnsChannelGroup());
    EXPECT_EQ(ParentOf(mixer.GetChannelGroup()), NoFX());
    EXPECT_NE(mixer.GetDSP(), nullptr);
    EXPECT_EQ(ParentOf(first.GetChannelGroup()), mixer.GetChannelGroup());
    EXPECT_TRUE(first.GetIsPlaying());
    EXPECT_TRUE(second.GetIsPlaying());
}

// The settings before the first step, what each step adds and how many there are, then the values
// expected afterwards. A state of 1 is playing, 0 is paused.
struct DelayRow
{
    const char* name;
    double startDelay;
    double pauseDelay;
    double delta;
    int frames;
    double time;
    double startLeft;
    double pauseLeft;
    int32_t state;
};

class AudioClipPlayableDelayTest : public ::testing::TestWithParam<DelayRow>
{
};

TEST_P(AudioClipPlayableDelayTest, DelaysCountDownInLocalTime)
{
    const DelayRow& row = GetParam();
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    AudioClipPlayable* clip = CreatePlayable<AudioClipPlayable>(graph);
    clip->SetStartDelay(row.startDelay);
    clip->SetPauseDelay(row.pauseDelay);
    // Steps the playable's time directly, so neither a mixer nor a running graph is needed.
    for (int frame = 0; frame < row.frames; ++frame)
        clip->AdvanceLocalTime(row.delta);
    // The tolerance is for repeated subtraction: taking 0.4 from 1.0 twice does not leave exactly
    // 0.2 in binary.
    EXPECT_NEAR(clip->GetTime(), row.time, 1e-12);
    EXPECT_NEAR(clip->GetStartDelay(), row.startLeft, 1e-12);
    EXPECT_NEAR(clip->GetPauseDelay(), row.pauseLeft, 1e-12);
    EXPECT_EQ(clip->GetPlayState(), row.state);
}

// First row: three steps of 0.4 make 1.2, but the pause delay of 1.0 ends in the third, so time
// stops at 1.0 and the clip is paused. Third row: a start delay of 0.3 uses part of a step of 0.5,
// and the remaining 0.2 goes to the time. Fourth row: 0.8 - 0.5 leaves a delay of 0.3, and the
// time has not begun to move.
INSTANTIATE_TEST_SUITE_P(Rows, AudioClipPlayableDelayTest,
    ::testing::Values(DelayRow{"PauseDelayRunsOutInTheThirdFrame", 0.0, 1.0, 0.4, 3, 1.0, 0.0, 0.0, 0},
        DelayRow{"PauseDelayBeforeItRunsOut", 0.0, 1.0, 0.4, 2, 0.8, 0.0, 0.2, 1},
        DelayRow{"StartDelayShorterThanTheDelta", 0.3, 0.0, 0.5, 1, 0.2, 0.0, 0.0, 1},
        DelayRow{"StartDelayLongerThanTheDelta", 0.8, 0.0, 0.5, 1, 0.0, 0.3, 0.0, 1}),
    [](const ::testing::TestParamInfo<DelayRow>& info) { return std::string(info.param.name); });

TEST(AudioClipPlayableSettings, DelaysMarkTheChangeOnlyWhenTheyDiffer)
{
    PlayablesTestScope scope;
    AudioClipPlayable* clip = CreatePlayable<AudioClipPlayable>(scope.NewGraph());
    // A new clip already has a delay of 0, so setting it again is no change.
    clip->SetStartDelay(0.0);
    EXPECT_FALSE(clip->IsDirty());
    clip->SetStartDelay(0.5);
    EXPECT_TRUE(clip->IsDirty());
    clip->SetPauseDelay(std::nan(""));
    EXPECT_TRUE(clip->IsDirty());
    // A clip is a leaf of the graph and refuses any input.
    EXPECT_FALSE(clip->ConnectInput(clip, 0));
    EXPECT_EQ(AudioClipPlayable::SecondsToSamples(48000, 0.25), 12000u);
    // Half a sample rounds up: 44100 / 88200 = 0.5 gives 1, where cutting off would give 0.
    EXPECT_EQ(AudioClipPlayable::SecondsToSamples(44100, 1.0 / 88200.0), 1u);
}

TEST_F(AudioPlayablesTest, TheMixerRendersTheWeightedSumOfItsClips)
{
    // Two seconds of samples at half of full scale; twenty frames of 1024 samples use 20480 of the
    // 96000, so the clip cannot run out during the test.
    AudioClip& loud = NewClip(96000, 16384, 48000);
    AudioMixerPlayable& mixer = NewBranch<AudioMixerPlayable>(2);
    AudioClipPlayable& a = NewClipPlayable(m_Clip);
    AudioClipPlayable& b = NewClipPlayable(&loud);
    Connect(a, mixer, 0, 0.25f);
    Connect(b, mixer, 1, 0.75f);
    NewOutput(mixer);
    Play();
    for (int frame = 0; frame < 20; ++frame)
        Frame(1024.0f / 48000.0f);
    // The graph is dropped before the rendered sound is read; the reset in TearDown then finds the
    // optional empty and does nothing.
    m_Playables.reset();
    const std::vector<float> left = Rendered();
    const size_t first = FirstSound(left);
    // The comparison reads up to 8192 samples past the first sound, so that many must have been
    // rendered.
    ASSERT_LT(first + 8 * 1024, left.size());
    // A mono channel at pan 0 is spread by the constant-power law.
    const float pan = float(std::cos(M_PI / 4.0));
    // Each clip adds weight * level * pan. For the loud one that is 0.75 * 0.5 * 0.7071, or about
    // 0.265.
    const float expected = 0.25f * kAudioSourceTestLevel * pan + 0.75f * (16384.0f / 32768.0f) * pan;
    // The first 4096 samples after the sound sets in are left out, and the 4096 after them must
    // all hold the constant sum.
    for (size_t index = first + 4 * 1024; index < first + 8 * 1024; ++index)
        ASSERT_NEAR(left[index], expected, 1e-5f) << "sample " << index;
}
