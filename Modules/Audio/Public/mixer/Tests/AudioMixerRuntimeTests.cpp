// The mixer asset and its runtime on the test mixer, on a started audio manager: exposed values,
// snapshot transitions and their curves, what reaches the kit, mute and solo, suspension, the
// output routing and its loop check, refused constants, and what a source routed into a group
// renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerFastMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Modules/Audio/Public/mixer/Tests/TestMixerScope.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
using namespace TestMixer;

class AudioMixerTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        Start();
    }
};

float Gain(float decibels)
{
    return decibels <= -80.0f ? 0.0f : FastExp2(decibels * 0.05f * 3.322996f);
}

// The mixer's power of two worked out in double: 2^k (1 + 0.6822701 f + 0.31772992 f^2).
double PolynomialGain(double decibels)
{
    const double x = decibels * 0.05 * 3.322996;
    const double k = std::floor(x);
    const double f = x - k;
    return std::ldexp(1.0 + 0.6822701 * f + 0.31772992 * f * f, static_cast<int>(k));
}

bool Bypassed(FMOD::DSP* unit)
{
    bool bypass = false;
    EXPECT_EQ(unit->getBypass(&bypass), FMOD_OK);
    return bypass;
}
} // namespace

TEST_F(AudioMixerTest, TheRuntimeHasAChannelGroupPerGroupUnderTheMuteGroupUntilConnected)
{
    TestMixerScope scope;
    AudioMixerMemory& memory = scope.Runtime();
    const char* names[] = {"Master", "Music", "SFX"};
    for (uint32_t g = 0; g < kGroupCount; ++g)
    {
        ASSERT_NE(memory.channelGroups[g], nullptr);
        char name[32] = {};
        memory.channelGroups[g]->getName(name, sizeof(name));
        EXPECT_STREQ(name, names[g]);
    }
    char name[32] = {};
    memory.muteGroup->getName(name, sizeof(name));
    EXPECT_STREQ(name, "MuteGroup");
    FMOD::ChannelGroup* parent = nullptr;
    memory.channelGroups[kSFX]->getParentGroup(&parent);
    EXPECT_EQ(parent, memory.channelGroups[kMaster]);
    // Creating the runtime connects the master to the device output through "FX_UseVol".
    memory.channelGroups[kMaster]->getParentGroup(&parent);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume());
    // Every effect got its unit; only the master has a "VUFader" (the others carry an attenuation).
    for (uint32_t e = 0; e < kEffectCount; ++e)
        EXPECT_NE(memory.effects[e].unit, nullptr) << e;
    EXPECT_NE(memory.vuDSPs[kMaster], nullptr);
    EXPECT_EQ(memory.vuDSPs[kMusic], nullptr);
    EXPECT_EQ(memory.vuDSPs[kSFX], nullptr);
    // The receive and the duck each have a buffer, and each send writes into its target's.
    EXPECT_EQ(memory.effects[kSFXSendToReceive].sideChainBuffer, memory.effects[kMusicReceive].sideChainBuffer);
    EXPECT_EQ(memory.effects[kSFXSendToDuck].sideChainBuffer, memory.effects[kMusicDuck].sideChainBuffer);
    EXPECT_NE(memory.effects[kMusicReceive].sideChainBuffer, memory.effects[kMusicDuck].sideChainBuffer);
}

TEST_F(AudioMixerTest, SetFloatOverridesUntilClearedAndUnknownNamesAreReported)
{
    TestMixerScope scope;
    AudioMixer& mixer = *scope.mixer;
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -6.0f));
    float value = 0.0f;
    // Before any update the override answers.
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_EQ(value, -6.0f);
    mixer.Update(0.016f);
    EXPECT_EQ(scope.Value(kMusicVolume), -6.0f);
    EXPECT_FLOAT_EQ(scope.Runtime().faderStates[kMusic].targetGain.load(), Gain(-6.0f));

    // The override holds through every transition until it is cleared.
    mixer.TransitionToSnapshot(scope.assets->snapshots[0], 0.0f);
    mixer.Update(0.016f);
    mixer.TransitionToSnapshot(scope.Quiet(), 0.5f);
    for (int frame = 0; frame < 40; ++frame)
    {
        mixer.Update(0.016f);
        ASSERT_EQ(scope.Value(kMusicVolume), -6.0f) << frame;
    }
    mixer.TransitionToSnapshot(scope.assets->snapshots[0], 0.0f);
    mixer.Update(0.016f);
    ASSERT_TRUE(mixer.ClearFloat("MusicVol"));
    mixer.Update(0.016f);
    EXPECT_EQ(scope.Value(kMusicVolume), 0.0f);
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_EQ(value, 0.0f);

    // Names are exact: another case is another name.
    for (const char* name : {"Nope", "musicvol"})
    {
        LogCapture capture;
        value = 12.0f;
        EXPECT_FALSE(mixer.SetFloat(name, 1.0f));
        EXPECT_FALSE(mixer.GetFloat(name, &value));
        EXPECT_FALSE(mixer.ClearFloat(name));
        EXPECT_EQ(value, 12.0f);
        EXPECT_EQ(capture.CountContaining(std::string("Exposed name does not exist: ") + name), 3u) << name;
        for (const CapturedLogEntry& entry : capture.Entries())
        {
            EXPECT_EQ(entry.type, kLogTypeWarning) << entry.message;
            EXPECT_EQ(entry.instanceID, mixer.GetInstanceID()) << entry.message;
        }
    }
    EXPECT_EQ(mixer.ClearAllExposedParameters(), 1);
}

TEST_F(AudioMixerTest, ATransitionFollowsItsCurveAndTheFaderGainFollowsTheFastPower)
{
    TestMixerScope scope;
    AudioMixer& mixer = *scope.mixer;
    AudioMixerMemory& memory = scope.Runtime();
    mixer.TransitionToSnapshot(scope.Quiet(), 1.0f);
    const float delta = 0.05f;
    float progress = 0.0f;
    for (int frame = 1; frame <= 25; ++frame)
    {
        mixer.Update(delta);
        progress = std::fmin(1.0f, progress + delta / 1.0f);
        const float c = progress;
        const float expected = 0.0f + (-6.0f - 0.0f) * c * c * (3.0f - 2.0f * c);
        ASSERT_NEAR(memory.currentValues[kMusicVolume], expected, 1e-6) << frame;
        ASSERT_NEAR(memory.faderStates[kMusic].targetGain.load(),
            FastExp2(memory.currentValues[kMusicVolume] * 0.05f * 3.322996f), 1e-6)
            << frame;
        // Kind 0 for the send level: linear from 0 dB to -80 dB.
        ASSERT_NEAR(memory.currentValues[kSendToReceiveLevel], -80.0f * progress, 1e-4) << frame;
        if (frame == 10)
        {
            EXPECT_NEAR(memory.currentValues[kMusicVolume], -3.0f, 1e-6);
        }
    }
    EXPECT_EQ(memory.currentValues[kMusicVolume], -6.0f);
    EXPECT_NEAR(memory.faderStates[kMusic].targetGain.load(), PolynomialGain(-6.0), 1e-6);
}

TEST_F(AudioMixerTest, MinusEightyDecibelsIsSilenceAndASendAtLevelZeroIsBypassed)
{
    TestMixerScope scope;
    AudioMixer& mixer = *scope.mixer;
    AudioMixerMemory& memory = scope.Runtime();
    // The start snapshot leaves the key send at -80 dB: bypassed; the other send runs.
    EXPECT_TRUE(Bypassed(memory.effects[kSFXSendToDuck].unit));
    EXPECT_FALSE(Bypassed(memory.effects[kSFXSendToReceive].unit));
    EXPECT_EQ(memory.effects[kSFXSendToDuck].level.load(), 0.0f);
    mixer.TransitionToSnapshot(scope.Quiet(), 0.0f);
    mixer.Update(0.0f);
    EXPECT_TRUE(Bypassed(memory.effects[kSFXSendToReceive].unit));
    EXPECT_FALSE(Bypassed(memory.effects[kSFXSendToDuck].unit));
    EXPECT_EQ(memory.effects[kSFXSendToDuck].level.load(), 1.0f);
    // Attenuation, receive and duck units never are.
    for (uint32_t e : {kMasterAttenuation, kMusicReceive, kMusicDuck, kMusicAttenuation, kSFXAttenuation})
        EXPECT_FALSE(Bypassed(memory.effects[e].unit)) << e;
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -80.0f));
    mixer.Update(0.0f);
    EXPECT_EQ(memory.faderStates[kMusic].targetGain.load(), 0.0f);
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -200.0f));
    mixer.Update(0.0f);
    EXPECT_EQ(memory.faderStates[kMusic].targetGain.load(), 0.0f);
    float audibility = 1.0f;
    memory.channelGroups[kMusic]->getAudibilityFactor(&audibility);
    EXPECT_EQ(audibility, 0.0f);
}

TEST_F(AudioMixerTest, TransitionTimesProgressAndTheSameTargetOnlyChangesTheDuration)
{
    struct Row
    {
        float duration;
        float afterOneUpdate;
    };
    // 0 or negative: the target at the next update; 1 s at 0.25 s a quarter of the way (kind 1).
    const Row rows[] = {{0.0f, -6.0f}, {-1.0f, -6.0f}, {1.0f, -6.0f * 0.25f * 0.25f * (3.0f - 0.5f)}};
    for (const Row& row : rows)
    {
        TestMixerScope scope;
        scope.mixer->TransitionToSnapshot(scope.Quiet(), row.duration);
        scope.mixer->Update(0.25f);
        EXPECT_NEAR(scope.Value(kMusicVolume), row.afterOneUpdate, 1e-6) << row.duration;
    }
    TestMixerScope scope;
    AudioMixerMemory& memory = scope.Runtime();
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
    scope.mixer->Update(0.5f);
    EXPECT_EQ(memory.transitionProgress, 0.5f);
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 2.0f);
    EXPECT_EQ(memory.transitionProgress, 0.5f);
    EXPECT_EQ(memory.transitionDuration, 2.0f);
    scope.mixer->Update(0.5f);
    EXPECT_EQ(memory.transitionProgress, 0.75f);
    // Another target restarts from where the values are.
    const float reached = memory.currentValues[kMusicVolume];
    scope.mixer->TransitionToSnapshot(scope.assets->snapshots[0], 1.0f);
    EXPECT_EQ(memory.transitionProgress, 0.0f);
    EXPECT_EQ(memory.sourceValues[kMusicVolume], reached);
}

TEST_F(AudioMixerTest, WeightedTransitionsBlendLinearlyAndZeroWeightsDriveEverythingToZero)
{
    struct Row
    {
        float weights[2];
        float musicVolume;
        float duckThreshold;
    };
    const Row rows[] = {
        {{1.0f, 3.0f}, -4.5f, -10.0f},
        {{-1.0f, 2.0f}, -6.0f, -10.0f},
        {{0.0f, 0.0f}, 0.0f, 0.0f},
        {{-2.0f, 0.0f}, 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        TestMixerScope scope;
        const AudioMixerSnapshot* both[] = {scope.assets->snapshots[0], scope.Quiet()};
        scope.mixer->TransitionToSnapshots(both, row.weights, 2, 1.0f);
        scope.mixer->Update(0.5f);
        // Halfway, linearly, whatever the snapshots' own curves.
        EXPECT_NEAR(scope.Value(kMusicVolume), row.musicVolume * 0.5f, 1e-5) << row.weights[0];
        scope.mixer->Update(0.5f);
        EXPECT_NEAR(scope.Value(kMusicVolume), row.musicVolume, 1e-5) << row.weights[0];
        EXPECT_NEAR(scope.Value(kDuckThreshold), row.duckThreshold, 1e-5) << row.weights[0];
        EXPECT_NEAR(scope.Value(kMasterPitch), row.duckThreshold == 0.0f ? 0.0f : 1.0f, 1e-6);
    }
    TestMixerScope scope;
    LogCapture capture;
    AudioMixerSnapshot* nope = static_cast<AudioMixerSnapshot*>(CreateObjectOfType(AudioMixerSnapshot::GetClassTypeRecord()));
    nope->SetName("Nope");
    const AudioMixerSnapshot* listed[] = {scope.Quiet(), nope};
    const float weights[] = {1.0f, 1.0f};
    scope.mixer->TransitionToSnapshots(listed, weights, 2, 0.0f);
    scope.mixer->Update(0.1f);
    EXPECT_TRUE(capture.Contains("Snapshot name does not exist: Nope"));
    EXPECT_EQ(scope.Value(kMusicVolume), 0.0f) << "no transition starts";
    // A single transition to an unknown name goes to snapshot 0.
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 0.0f);
    scope.mixer->Update(0.1f);
    scope.mixer->TransitionToSnapshot(nope, 0.0f);
    scope.mixer->Update(0.1f);
    EXPECT_EQ(scope.Value(kMusicVolume), 0.0f);
    EXPECT_EQ(capture.CountContaining("Snapshot name does not exist: Nope"), 2u);
    EXPECT_EQ(scope.mixer->FindSnapshot("Quiet"), scope.Quiet());
    EXPECT_EQ(scope.mixer->FindSnapshot("Nope"), nullptr);
    DestroyObjectInstance(nope);
}

namespace
{
uint32_t g_CurveKind = 0;
bool BuildWithCurve(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    if (!BuildTestMixerConstant(constant, allocator))
        return false;
    constant.snapshots[1].transitionTypes[0] = g_CurveKind;
    return true;
}
bool BuildWithSendIntoAttenuation(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    if (!BuildTestMixerConstant(constant, allocator))
        return false;
    constant.effects[kSFXSendToReceive].sendTargetEffectIndex = kMasterAttenuation;
    return true;
}
bool BuildWithSoloOrMute(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    if (!BuildTestMixerConstant(constant, allocator))
        return false;
    constant.groups[kSFX].solo = g_CurveKind == 1;
    constant.groups[kMaster].mute = g_CurveKind == 2;
    constant.groups[kMusic].mute = g_CurveKind == 3;
    return true;
}
bool BuildWithQuietMusicPitch(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    if (!BuildTestMixerConstant(constant, allocator))
        return false;
    constant.snapshots[1].values[kMusicPitch] = 0.5f;
    return true;
}
} // namespace

// The blended pitch reaches Music's channel group, whose channels the kit then reads at that
// ratio (the kit's own tests render it); the other groups keep 1.
TEST_F(AudioMixerTest, AGroupsBlendedPitchReachesItsChannelGroup)
{
    TestMixerScope scope(&BuildWithQuietMusicPitch);
    AudioMixerMemory& memory = scope.Runtime();
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
    const float expected[] = {0.875f, 0.75f, 0.625f, 0.5f, 0.5f};
    for (const float pitch : expected)
    {
        scope.mixer->Update(0.25f);
        for (uint32_t g = 0; g < kGroupCount; ++g)
        {
            float kitPitch = 0.0f;
            ASSERT_NE(memory.channelGroups[g], nullptr);
            ASSERT_EQ(memory.channelGroups[g]->getPitch(&kitPitch), FMOD_OK);
            EXPECT_EQ(kitPitch, g == kMusic ? pitch : 1.0f) << g << " at " << pitch;
        }
    }
}

TEST_F(AudioMixerTest, KindFourJumpsOnTheFirstUpdateAndKindFiveAtTheEnd)
{
    struct Row
    {
        uint32_t kind;
        float atQuarter;
        float atHalf;
    };
    const Row rows[] = {{4, -6.0f, -6.0f}, {5, 0.0f, 0.0f}, {3, -6.0f * 0.5f, -6.0f * std::sqrt(0.5f)},
        {2, -6.0f / 16.0f, -6.0f / 4.0f}, {9, 0.0f, 0.0f}};
    for (const Row& row : rows)
    {
        g_CurveKind = row.kind;
        TestMixerScope scope(&BuildWithCurve);
        scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
        scope.mixer->Update(0.25f);
        EXPECT_NEAR(scope.Value(kMusicVolume), row.atQuarter, 1e-6) << row.kind;
        scope.mixer->Update(0.25f);
        EXPECT_NEAR(scope.Value(kMusicVolume), row.atHalf, 1e-6) << row.kind;
        scope.mixer->Update(0.5f);
        EXPECT_EQ(scope.Value(kMusicVolume), row.kind == 9 ? 0.0f : -6.0f) << row.kind;
    }
}

TEST_F(AudioMixerTest, OnlyChangedParametersReachTheKit)
{
    TestMixerScope scope;
    AudioMixerMemory& memory = scope.Runtime();
    scope.mixer->Update(0.016f);
    const uint64_t settled = memory.parameterKitCalls;
    for (int frame = 0; frame < 10; ++frame)
        scope.mixer->Update(0.016f);
    EXPECT_EQ(memory.parameterKitCalls, settled);
    // One exposed volume: one audibility call (the group's fader applies its gain).
    ASSERT_TRUE(scope.mixer->SetFloat("MusicVol", -3.0f));
    scope.mixer->Update(0.016f);
    EXPECT_EQ(memory.parameterKitCalls, settled + 1);
}

TEST_F(AudioMixerTest, ASendIntoAnEffectWithoutASideChainGetsNoUnitAndNoMessage)
{
    LogCapture capture;
    TestMixerScope scope(&BuildWithSendIntoAttenuation);
    AudioMixerMemory& memory = scope.Runtime();
    EXPECT_EQ(memory.effects[kSFXSendToReceive].unit, nullptr);
    EXPECT_NE(memory.effects[kSFXSendToDuck].unit, nullptr);
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
}

TEST_F(AudioMixerTest, SoloAndMuteRouteSilencedGroupsIntoTheMuteGroup)
{
    struct Row
    {
        uint32_t setting;
        bool silenced[kGroupCount];
    };
    // 1: solo SFX (its ancestor Master is silenced too, it still carries SFX on); 2: mute Master;
    // 3: mute Music.
    const Row rows[] = {{0, {false, false, false}}, {1, {true, true, false}}, {2, {true, true, true}},
        {3, {false, true, false}}};
    for (const Row& row : rows)
    {
        g_CurveKind = row.setting;
        TestMixerScope scope(&BuildWithSoloOrMute);
        AudioMixerMemory& memory = scope.Runtime();
        for (uint32_t g = 0; g < kGroupCount; ++g)
        {
            EXPECT_EQ(memory.silencedGroups[g] != 0, row.silenced[g]) << row.setting << " group " << g;
            FMOD::ChannelGroup* expected = row.silenced[g] ? memory.muteGroup : memory.channelGroups[g];
            EXPECT_EQ(scope.mixer->GetGroupChannelGroup(GroupGUID(g)), expected) << row.setting << " group " << g;
        }
    }
    g_CurveKind = 0;
    TestMixerScope scope;
    GUID unknown = GroupGUID(7);
    EXPECT_EQ(scope.mixer->GetGroupChannelGroup(unknown), nullptr);
}

TEST_F(AudioMixerTest, FindMatchingGroupsGivesTheAssetsInTreeOrder)
{
    TestMixerScope scope;
    struct Row
    {
        const char* text;
        std::vector<uint32_t> groups;
    };
    const Row rows[] = {{"Master", {kMaster, kMusic, kSFX}}, {"Music", {kMusic}}, {"/SFX", {kSFX}}, {"sfx", {}},
        {"", {kMaster, kMusic, kSFX}}};
    for (const Row& row : rows)
    {
        dynamic_array<AudioMixerGroup*> found(kMemTempAlloc);
        found.push_back(nullptr);
        scope.mixer->FindMatchingGroups(row.text, found);
        ASSERT_EQ(found.size(), row.groups.size()) << row.text;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], scope.assets->groups[row.groups[i]]) << row.text;
    }
}

TEST_F(AudioMixerTest, ANewIdleMixerStartsSuspendedUnlessSuspensionIsOff)
{
    {
        TestMixerScope scope;
        ASSERT_TRUE(scope.mixer->EnsureRuntime());
        EXPECT_TRUE(scope.mixer->IsSuspended());
        EXPECT_EQ(scope.Runtime().vuStates[kMaster].countdown.load(), -1);
        // Woken with nothing playing, it gets no fresh countdown and so stays awake.
        scope.mixer->ResumeProcessing();
        EXPECT_FALSE(scope.mixer->IsSuspended());
        for (int block = 0; block < 5; ++block)
            scope.mixer->Update(0.02f);
        EXPECT_FALSE(scope.mixer->IsSuspended());
    }
    AudioMixer* mixer = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
    mixer->Reset();
    mixer->SetSuspend(false, -80.0f);
    mixer->AdoptConstant(&BuildTestMixerConstant);
    ASSERT_TRUE(mixer->EnsureRuntime());
    EXPECT_FALSE(mixer->IsSuspended());
    for (int block = 0; block < 60; ++block)
    {
        manager->GetFMODSystem()->update();
        mixer->Update(0.02f);
    }
    EXPECT_FALSE(mixer->IsSuspended());
    DestroyObjectInstance(mixer);
}

namespace
{
bool BuildParentPastGroups(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    const bool built = BuildTestMixerConstant(constant, allocator);
    constant.groups[kSFX].parentConstantIndex = 9;
    return built;
}
bool BuildSendPastEffects(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    const bool built = BuildTestMixerConstant(constant, allocator);
    constant.effects[kSFXSendToReceive].sendTargetEffectIndex = 40;
    return built;
}
bool BuildNamesCut(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    const bool built = BuildTestMixerConstant(constant, allocator);
    constant.groupNameBufferSize = 8;
    return built;
}
} // namespace

TEST_F(AudioMixerTest, ARefusedConstantAnswersMixerIsNotInitializedOnEveryCall)
{
    for (auto build : {&BuildParentPastGroups, &BuildSendPastEffects, &BuildNamesCut})
    {
        TestMixerScope scope(build);
        EXPECT_FALSE(scope.mixer->HasValidConstant());
        LogCapture capture;
        float value = 3.0f;
        EXPECT_FALSE(scope.mixer->SetFloat("MusicVol", -6.0f));
        EXPECT_FALSE(scope.mixer->GetFloat("MusicVol", &value));
        EXPECT_FALSE(scope.mixer->ClearFloat("MusicVol"));
        scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
        scope.mixer->Update(0.1f);
        EXPECT_EQ(scope.mixer->GetGroupChannelGroup(GroupGUID(kMusic)), nullptr);
        EXPECT_EQ(value, 3.0f);
        EXPECT_EQ(scope.mixer->GetRuntime(), nullptr);
        EXPECT_EQ(capture.CountContaining("Mixer is not initialized"), 6u);
    }
}

TEST_F(AudioMixerTest, WithAudioDisabledEveryRunTimeOperationReturnsAtOnce)
{
    TestMixerScope scope;
    manager->SetDisableAudio(true);
    LogCapture capture;
    float value = 3.0f;
    EXPECT_FALSE(scope.mixer->SetFloat("MusicVol", -6.0f));
    EXPECT_FALSE(scope.mixer->GetFloat("MusicVol", &value));
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
    scope.mixer->Update(0.1f);
    scope.mixer->SetOutputGroup(scope.assets->groups[kMusic]->GetInstanceID());
    dynamic_array<AudioMixerGroup*> found(kMemTempAlloc);
    scope.mixer->FindMatchingGroups("Master", found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(scope.mixer->GetOutputGroup(), 0);
    EXPECT_EQ(scope.mixer->GetRuntime(), nullptr);
    EXPECT_EQ(value, 3.0f);
    EXPECT_TRUE(capture.Empty());
    // Finding a snapshot needs no run time.
    EXPECT_EQ(scope.mixer->FindSnapshot("Quiet"), scope.Quiet());
    manager->SetDisableAudio(false);
}

TEST_F(AudioMixerTest, OutputRoutingRefusesLoopsAndNoneGoesToTheDeviceOutput)
{
    TestMixerScope first;
    TestMixerScope second;
    LogCapture capture;
    // Into a group of itself.
    first.mixer->SetOutputGroup(first.assets->groups[kSFX]->GetInstanceID());
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>{"Cannot set Output Mixer for AudioMixer: TestMixer, creates curcular routing."});
    EXPECT_EQ(first.mixer->GetOutputGroup(), 0);
    // First into second's Music: first's master joins that channel group.
    first.mixer->SetOutputGroup(second.assets->groups[kMusic]->GetInstanceID());
    FMOD::ChannelGroup* parent = nullptr;
    first.Runtime().channelGroups[kMaster]->getParentGroup(&parent);
    EXPECT_EQ(parent, second.Runtime().channelGroups[kMusic]);
    // Second back into first closes a loop.
    capture.Clear();
    second.mixer->SetOutputGroup(first.assets->groups[kMaster]->GetInstanceID());
    EXPECT_EQ(capture.CountContaining("creates curcular routing."), 1u);
    EXPECT_EQ(second.mixer->GetOutputGroup(), 0);
    first.mixer->SetOutputGroup(0);
    first.Runtime().channelGroups[kMaster]->getParentGroup(&parent);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerTest, DestroyingAnOutputMixerReleasesItsDependentsEvenWhenTheirRoutingLoops)
{
    TestMixerScope a;
    TestMixerScope b;
    TestMixerScope c;
    TestMixerScope d;
    // a into b, b into c, c into d's Music; then d's Music claims to be a's (inconsistent stored
    // data, which the loop check never sees): a -> b -> c -> a.
    a.mixer->SetOutputGroup(b.assets->groups[kMusic]->GetInstanceID());
    b.mixer->SetOutputGroup(c.assets->groups[kMusic]->GetInstanceID());
    c.mixer->SetOutputGroup(d.assets->groups[kMusic]->GetInstanceID());
    d.assets->groups[kMusic]->SetAudioMixer(a.mixer->GetInstanceID());
    ASSERT_NE(b.mixer->GetRuntime(), nullptr);
    ASSERT_NE(d.mixer->GetRuntime(), nullptr);
    a.mixer->ReleaseBeforeDestroy();
    EXPECT_EQ(b.mixer->GetRuntime(), nullptr);
    EXPECT_EQ(c.mixer->GetRuntime(), nullptr);
    EXPECT_FALSE(b.mixer->HasValidConstant());
    EXPECT_NE(d.mixer->GetRuntime(), nullptr) << "not routed into the destroyed mixer";
    LogCapture capture;
    float value = 0.0f;
    EXPECT_FALSE(b.mixer->GetFloat("MusicVol", &value));
    EXPECT_TRUE(capture.Contains("Mixer is not initialized"));
}

// A source with a constant level routed into Music renders its level times Music's gain, once
// the fader has reached it.
class AudioMixerRenderTest : public AudioSourceTestScope
{
protected:
    // A second of a 440 Hz cosine at 48 kHz, loaded as the source's clip; `tone` gets its samples.
    // A cosine, so that the first sample already sounds and marks the start.
    AudioClip* LoadTone(std::vector<int16_t>& tone)
    {
        constexpr unsigned int kFrames = 48000;
        tone.assign(kFrames, 0);
        std::string data;
        for (unsigned int frame = 0; frame < kFrames; ++frame)
        {
            tone[frame] = static_cast<int16_t>(
                std::lround(12000.0 * std::cos(2.0 * 3.14159265358979323846 * 440.0 * frame / 48000.0)));
            AppendFileSoundLittle(data, static_cast<uint16_t>(tone[frame]), 2);
        }
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        clip->m_Resource =
            WriteData("tone.wav", MakeFileSoundWav(1, 1, 48000, 16, data, static_cast<uint32_t>(data.size())));
        clip->m_Frequency = 48000;
        clip->m_Channels = 1;
        clip->m_Length = 1.0f;
        EXPECT_TRUE(clip->LoadAudioData());
        EXPECT_TRUE(RunFramesUntil(*manager->GetSoundManager(),
            [&] { return clip->GetSound().GetLoadState() == SoundHandleShared::kLoadStateLoaded; }));
        m_Source->SetClipInstanceID(clip->GetInstanceID());
        return clip;
    }
    // Before Rendered, which destroys the source.
    void StopTone()
    {
        m_Source->Stop(true);
        m_Source->SetClipInstanceID(0);
    }
    static void UnloadTone(AudioClip* clip)
    {
        clip->UnloadAudioData();
        DestroyObjectInstance(clip);
    }
};

// Music's fader as the test sees it: from each block start on, the gain the mixer set before that
// block is reached by a linear ramp over the block, stepped in float from wherever the last ramp
// ended; a target within 0.001 of 1 passes the block untouched and the next ramp starts from 1.
// `targets` holds (first frame, target) in order; the gain of every frame from `first` on.
// Music's gain as rendered, sample by sample over [begin, end): the rendered sample over the clip's
// times the centre pan, read only where the tone is loud enough for the float samples to resolve it.
void ExpectRenderedGain(const std::vector<float>& samples, const std::vector<int16_t>& tone, size_t start,
    size_t begin, size_t end, double gain)
{
    ASSERT_LE(end, samples.size());
    ASSERT_LE(end - start, tone.size());
    size_t read = 0;
    for (size_t index = begin; index < end; ++index)
    {
        const double dry = tone[index - start] / 32768.0 * kAudioKitCentreGain;
        if (std::fabs(dry) < 0.1)
            continue;
        ASSERT_NEAR(samples[index] / dry, gain, 1e-6) << index;
        ++read;
    }
    EXPECT_GT(read, (end - begin) / 4) << "too few loud samples to read the gain from";
}

std::vector<float> FaderGains(const std::vector<std::pair<size_t, float>>& targets, size_t frames)
{
    std::vector<float> gains(frames, 1.0f);
    float current = 1.0f;
    for (size_t k = 0; k < targets.size(); ++k)
    {
        const size_t begin = targets[k].first;
        const size_t end = k + 1 < targets.size() ? targets[k + 1].first : frames;
        const float target = targets[k].second;
        for (size_t block = begin; block < end; block += 1024)
        {
            const size_t stop = std::min(block + 1024, frames);
            if (std::fabs(target - 1.0f) < 0.001f)
            {
                current = 1.0f;
                continue;
            }
            const float step = (target - current) / 1024.0f;
            for (size_t frame = block; frame < stop; ++frame)
                gains[frame] = current + step * static_cast<float>(frame - block);
            current = target;
        }
    }
    return gains;
}

TEST_F(AudioMixerRenderTest, ASourceRoutedToMusicIsScaledByTheExposedVolume)
{
    std::vector<float> samples;
    {
        TestMixerScope scope;
        m_Source->SetOutputAudioMixerGroup(scope.assets->groups[kMusic]->GetInstanceID());
        ASSERT_TRUE(scope.mixer->SetFloat("MusicVol", -6.0f));
        scope.mixer->Update(0.0f);
        m_Source->Play(0.0);
        for (int block = 0; block < 6; ++block)
        {
            manager->Update();
            manager->GetSoundManager()->Update();
            scope.mixer->Update(0.02f);
        }
        EXPECT_FALSE(scope.mixer->IsSuspended());
        samples = Rendered();
    }
    // The group gain is the polynomial's, a little under the exact 10^(-6/20) = 0.501187.
    EXPECT_NEAR(Gain(-6.0f), PolynomialGain(-6.0), 1e-6);
    EXPECT_NEAR(Gain(-6.0f), 0.501, 1e-4);
    const size_t start = FirstSound(samples);
    ASSERT_LT(start + 4096, samples.size());
    // Past the fader's first ramp and the duck's fade-in.
    const double expected = static_cast<double>(kAudioSourceTestLevel) * kAudioKitCentreGain * Gain(-6.0f);
    for (size_t index = start + 2048; index < start + 4096; ++index)
        ASSERT_NEAR(samples[index], expected, 1e-5) << index;
}

// A 440 Hz tone routed to Music: every rendered sample is the clip's sample times the source's
// centre pan times Music's fader gain, which holds 1 at 0 dB and, from the block after "MusicVol"
// goes to -6 dB, ramps linearly over that block to the polynomial gain and stays there.
TEST_F(AudioMixerRenderTest, AToneRoutedToMusicFollowsTheFaderGainFrameByFrame)
{
    std::vector<int16_t> tone;
    AudioClip* clip = LoadTone(tone);

    std::vector<float> samples;
    uint64_t change = 0;
    {
        TestMixerScope scope;
        m_Source->SetOutputAudioMixerGroup(scope.assets->groups[kMusic]->GetInstanceID());
        scope.mixer->Update(0.0f);
        m_Source->Play(0.0);
        for (int block = 0; block < 4; ++block)
        {
            Blocks(1);
            scope.mixer->Update(0.02f);
        }
        ASSERT_TRUE(scope.mixer->SetFloat("MusicVol", -6.0f));
        scope.mixer->Update(0.02f);
        change = manager->GetDSPClock();
        for (int block = 0; block < 4; ++block)
        {
            Blocks(1);
            scope.mixer->Update(0.02f);
        }
        StopTone();
        samples = Rendered();
    }
    UnloadTone(clip);

    const float target = Gain(-6.0f);
    EXPECT_NEAR(target, PolynomialGain(-6.0), 1e-6);
    EXPECT_NEAR(target, 0.501, 1e-3);
    const size_t start = FirstSound(samples);
    ASSERT_LT(start, change);
    ASSERT_LE(change + 3 * 1024, samples.size());
    // The fader's own ramp: from 1 by (target - 1) / 1024 a frame, then held at the target.
    std::vector<float> gain(samples.size(), 1.0f);
    const float step = (target - 1.0f) / 1024.0f;
    for (size_t index = change; index < gain.size(); ++index)
        gain[index] = index < change + 1024 ? 1.0f + step * static_cast<float>(index - change) : target;
    for (size_t index = start; index < change + 3 * 1024; ++index)
    {
        const double clipSample = tone[index - start] / 32768.0;
        // Music's duck is as new as the mixer, whose first block is the tone's: it fades in by an
        // eighth per frame.
        const double duck = std::min(1.0, static_cast<double>(index - start + 1) / 8.0);
        ASSERT_NEAR(samples[index], clipSample * kAudioKitCentreGain * duck * gain[index], 1e-5) << index << " of " << change;
    }
    ExpectRenderedGain(samples, tone, start, change + 1024, change + 3 * 1024, PolynomialGain(-6.0));
}

// The tone on Music across run-time control, the mixer stepped 0.02 s after each block: every
// rendered sample is the clip's times the centre pan, the duck's fade-in and Music's fader, whose
// each block ramps to the gain of the volume the step before it reached.
class AudioMixerRenderControlTest : public AudioMixerRenderTest
{
protected:
    static constexpr float kDelta = 0.02f;

    // `act` runs before each of `steps` mixer updates; `decibels(step)` is Music's volume after it.
    template<class Act, class Decibels>
    void ExpectMusicFollows(int steps, Act act, Decibels decibels)
    {
        std::vector<int16_t> tone;
        AudioClip* clip = LoadTone(tone);
        std::vector<float> samples;
        std::vector<uint64_t> clocks;
        {
            TestMixerScope scope;
            m_Source->SetOutputAudioMixerGroup(scope.assets->groups[kMusic]->GetInstanceID());
            scope.mixer->Update(0.0f);
            m_Source->Play(0.0);
            Blocks(1);
            for (int step = 0; step < steps; ++step)
            {
                act(scope, step);
                scope.mixer->Update(kDelta);
                clocks.push_back(manager->GetDSPClock());
                Blocks(1);
            }
            StopTone();
            samples = Rendered();
        }
        UnloadTone(clip);

        std::vector<std::pair<size_t, float>> targets;
        for (int step = 0; step < steps; ++step)
            targets.emplace_back(static_cast<size_t>(clocks[step]), static_cast<float>(PolynomialGain(decibels(step))));
        const size_t start = FirstSound(samples);
        ASSERT_LT(start, clocks.front());
        ASSERT_LE(clocks.back() + 1024, samples.size());
        const std::vector<float> gains = FaderGains(targets, samples.size());
        EXPECT_EQ(targets.back().second, static_cast<float>(PolynomialGain(-6.0)));
        // The transition ended steps before the last block, which goes out at -6 dB's gain itself.
        ExpectRenderedGain(samples, tone, start, clocks.back(), clocks.back() + 1024, PolynomialGain(-6.0));
        for (size_t index = start; index < clocks.back() + 1024; ++index)
        {
            const double clipSample = tone[index - start] / 32768.0;
            const double duck = std::min(1.0, static_cast<double>(index - start + 1) / 8.0);
            ASSERT_NEAR(samples[index], clipSample * kAudioKitCentreGain * duck * gains[index], 1e-5) << index;
        }
    }
};

// The same tone across a transition to "Quiet" over 0.2 s: Music's volume follows the smooth curve
// from 0 to -6 dB, progress advancing by delta / duration a step.
TEST_F(AudioMixerRenderControlTest, AToneOnMusicFollowsASnapshotTransitionAlongItsCurve)
{
    constexpr float kDuration = 0.2f;
    ExpectMusicFollows(
        13,
        [](TestMixerScope& scope, int step) {
            if (step == 0)
                scope.mixer->TransitionToSnapshot(scope.Quiet(), kDuration);
        },
        [](int step) {
            float progress = 0.0f;
            for (int s = 0; s <= step; ++s)
                progress = std::fmin(1.0f, progress + kDelta / kDuration);
            const double c = progress;
            return -6.0 * c * c * (3.0 - 2.0 * c);
        });
}

// The duck's static curve in double: the gain it settles at for a steady key of power `power`
// with the test mixer's parameters (threshold -10 dB, ratio 2, make-up 0 dB, knee 10 dB).
double SettledDuckGain(double power)
{
    const double threshold = -10.0, ratio = 2.0, makeUp = 0.0, knee = 10.0;
    const double slope = (1.0 / ratio - 1.0) * 0.5;
    const double kneeFactor = 0.025 * slope / knee;
    const double x = power * std::pow(10.0, -0.1 * threshold);
    const double kneeLow = std::pow(10.0, -0.1 * knee);
    double curve = 1.0;
    if (x >= 1.0 / kneeLow)
        curve = std::pow(x, slope);
    else if (x >= kneeLow)
        curve = std::pow(10.0, kneeFactor * std::pow(10.0 * std::log10(x) + knee, 2.0));
    return std::pow(10.0, 0.05 * makeUp) * curve;
}

// "Quiet" opens SFX's key send into Music's duck and closes the send into the receive: with a
// steady level on both groups, Music comes out lowered by the duck's curve for SFX's level.
TEST_F(AudioMixerRenderTest, TheDuckOnMusicLowersItByItsCurveForTheLevelOfSFX)
{
    std::vector<float> samples;
    {
        TestMixerScope scope;
        GameObject& effects = CreateGameObject("Effects", {"Transform", "AudioSource"});
        auto* sfx = static_cast<AudioSource*>(FindComponentOfType(effects, *AudioSource::GetClassTypeRecord()));
        ASSERT_NE(sfx, nullptr);
        sfx->SetClipInstanceID(m_Clip->GetInstanceID());
        m_Source->SetOutputAudioMixerGroup(scope.assets->groups[kMusic]->GetInstanceID());
        sfx->SetOutputAudioMixerGroup(scope.assets->groups[kSFX]->GetInstanceID());
        scope.mixer->TransitionToSnapshot(scope.Quiet(), 0.0f);
        scope.mixer->Update(0.0f);
        m_Source->Play(0.0);
        sfx->Play(0.0);
        // Past the detector's attack (0.1 s per channel) many times over.
        for (int block = 0; block < 40; ++block)
        {
            Blocks(1);
            scope.mixer->Update(0.02f);
        }
        EXPECT_FALSE(scope.mixer->IsSuspended());
        DestroyObject(&effects);
        samples = Rendered();
    }
    const double level = static_cast<double>(kAudioSourceTestLevel) * kAudioKitCentreGain;
    const double duck = SettledDuckGain(level * level);
    // Inside the knee: a small but clear cut, which a duck keyed by silence would not make.
    ASSERT_LT(duck, 0.99);
    ASSERT_GT(duck, 0.9);
    const double expected = level * duck * Gain(-6.0f) + level;
    const size_t start = FirstSound(samples);
    ASSERT_LT(start + 40 * 1024, samples.size());
    for (size_t index = start + 30 * 1024; index < start + 40 * 1024; ++index)
        ASSERT_NEAR(samples[index], expected, 1e-4) << index;
}

TEST_F(AudioMixerRenderTest, TheMixerSuspendsAfterASecondOfSilenceAndWakesForTheNextSound)
{
    TestMixerScope scope;
    m_Source->SetOutputAudioMixerGroup(scope.assets->groups[kMusic]->GetInstanceID());
    EXPECT_FALSE(scope.mixer->IsSuspended()) << "a source joining the mixer wakes it";
    m_Source->Play(0.0);
    for (int block = 0; block < 4; ++block)
    {
        Blocks(1);
        scope.mixer->Update(0.02f);
    }
    EXPECT_FALSE(scope.mixer->IsSuspended());
    EXPECT_EQ(scope.Runtime().vuStates[kMaster].countdown.load(), 48000);
    m_Source->Stop(true);
    int blocks = 0;
    while (!scope.mixer->IsSuspended() && blocks < 200)
    {
        Blocks(1);
        scope.mixer->Update(0.02f);
        ++blocks;
    }
    EXPECT_TRUE(scope.mixer->IsSuspended());
    // Not before a second of blocks of 1024 samples has been mixed.
    EXPECT_GE(blocks, 47);
    EXPECT_LT(blocks, 200);
    m_Source->Play(0.0);
    Blocks(1);
    scope.mixer->Update(0.02f);
    EXPECT_FALSE(scope.mixer->IsSuspended());
    m_Source->SetOutputAudioMixerGroup(0);
}

// The suspend threshold is the power 10^(dB / 10) the master's measured level is compared with:
// a level just under it suspends an idle mixer whose hold has run out, one just over it does not.
// The rows sit within 0.1 % of the power, closer than a polynomial power of two gets.
TEST_F(AudioMixerTest, TheSuspendThresholdIsThePowerOfItsDecibels)
{
    struct Case
    {
        bool enable;
        float decibels;
        float level;
        bool suspends;
    };
    const Case cases[] = {
        {true, -80.0f, 0.999e-8f, true},
        {true, -80.0f, 1.001e-8f, false},
        {true, -40.0f, 0.999e-4f, true},
        {true, -40.0f, 1.001e-4f, false},
        {false, -80.0f, 0.0f, false},
    };
    for (const Case& row : cases)
    {
        TestMixerScope scope;
        scope.mixer->SetSuspend(row.enable, row.decibels);
        AudioMixerMemory& memory = scope.Runtime();
        scope.mixer->ResumeProcessing();
        ASSERT_FALSE(scope.mixer->IsSuspended()) << row.decibels << " " << row.level;
        // Metering is on as though blocks had been mixed with suspension in mind.
        memory.vuStates[kMaster].flags.fetch_or(kGroupFaderMeasureLevel);
        memory.vuStates[kMaster].level = row.level;
        memory.vuStates[kMaster].countdown = 0;
        scope.mixer->Update(0.02f);
        EXPECT_EQ(scope.mixer->IsSuspended(), row.suspends) << row.enable << " " << row.decibels << " " << row.level;
    }
}

TEST_F(AudioMixerTest, TheMixerIsStoredWithItsConstantAndReadBackOnBothPaths)
{
    TestMixerScope scope;
    scope.mixer->SetSuspend(false, -40.0f);
    scope.mixer->SetUpdateMode(1);
    StoredObject stored;
    BuildStoredTree(stored.tree, *scope.mixer, "AudioMixer");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*scope.mixer);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_OutputGroup:PPtr<AudioMixerGroup>",
                          "m_MasterGroup:PPtr<AudioMixerGroup>", "m_Snapshots:vector",
                          "m_StartSnapshot:PPtr<AudioMixerSnapshot>", "m_SuspendThreshold:float", "m_EnableSuspend:bool",
                          "m_UpdateMode:int", "m_MixerConstant:AudioMixerConstant"}));
    for (bool typeChecked : {false, true})
    {
        auto* read = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
        if (typeChecked)
            EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "AudioMixer").outOfRange);
        else
            EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, *read).outOfRange);
        EXPECT_TRUE(read->HasValidConstant()) << typeChecked;
        EXPECT_EQ(read->GetUpdateMode(), 1);
        EXPECT_EQ(read->GetMasterGroup(), scope.mixer->GetMasterGroup());
        EXPECT_EQ(read->FindSnapshot("Quiet"), scope.Quiet());
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored.bytes) << typeChecked;
        // Read again into the same object: the old arrays are given back first ("Audio" is
        // checked when the scope ends).
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, *read);
        ASSERT_TRUE(read->SetFloat("MusicVol", -6.0f));
        DestroyObjectInstance(read);
    }
    // A mixer without a constant says so when written, and keeps the empty record it wrote.
    auto* empty = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
    empty->SetName("Bare");
    LogCapture capture;
    WriteStoredBytes<BinaryStreamWriteTransfer>(*empty);
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>{"Unable to generate valid runtime data for serialization of AudioMixer: Bare."});
    EXPECT_NE(empty->GetConstant(), nullptr);
    DestroyObjectInstance(empty);
    // A stored constant that fails its checks is kept out of use.
    TestMixerScope spoiled(&BuildParentPastGroups);
    const std::vector<uint8_t> bad = WriteStoredBytes<BinaryStreamWriteTransfer>(*spoiled.mixer);
    auto* read = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
    ReadStoredBytes<BinaryStreamReadTransfer>(bad, *read);
    EXPECT_FALSE(read->HasValidConstant());
    EXPECT_FALSE(read->EnsureRuntime());
    DestroyObjectInstance(read);
}

namespace
{
// Music's attenuation becomes a kit type the kit cannot make (999) and SFX's a plug-in no
// library registered.
bool BuildWithUnmadeUnits(AudioMixerConstant& constant, BlobAllocator& allocator)
{
    if (!BuildTestMixerConstant(constant, allocator))
        return false;
    static const char kPlugins[] = "Missing Gain";
    void* names = allocator.Allocate(sizeof(kPlugins), 4);
    memcpy(names, kPlugins, sizeof(kPlugins));
    constant.pluginEffectNameBuffer.Set(static_cast<char*>(names));
    constant.pluginEffectNameBufferSize = sizeof(kPlugins);
    constant.effects[kMusicAttenuation].type = 999;
    constant.effects[kSFXAttenuation].type = kAudioMixerEffectFirstPlugin;
    return true;
}
} // namespace

TEST_F(AudioMixerTest, EffectsWithoutAUnitAreReportedAndLeftOut)
{
    LogCapture capture;
    TestMixerScope scope(&BuildWithUnmadeUnits);
    AudioMixerMemory& memory = scope.Runtime();
    EXPECT_EQ(memory.effects[kMusicAttenuation].unit, nullptr);
    EXPECT_EQ(memory.effects[kSFXAttenuation].unit, nullptr);
    EXPECT_NE(memory.effects[kMusicDuck].unit, nullptr);
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string>{"Could not initialise internal audio effect",
            "AudioMixer: Instantiation of DSP effect of type 999 failed. The target platform does not seem to support "
            "it.\n",
            "Audio effect Missing Gain could not be found. Check that the project contains the correct native audio "
            "plugin libraries and that the importer settings are set up correctly."}));
    // Groups whose attenuation got no unit keep their gain in a "VUFader" of their own.
    EXPECT_NE(memory.vuDSPs[kMusic], nullptr);
    EXPECT_NE(memory.vuDSPs[kSFX], nullptr);
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 0.0f);
    scope.mixer->Update(0.0f);
    EXPECT_EQ(memory.vuStates[kMusic].targetGain.load(), Gain(-6.0f));
}

TEST_F(AudioMixerTest, EachListedMixerFollowsScaledOrUnscaledTimeByItsUpdateMode)
{
    TestMixerScope normal;
    TestMixerScope unscaled;
    unscaled.mixer->SetUpdateMode(1);
    normal.mixer->TransitionToSnapshot(normal.Quiet(), 1.0f);
    unscaled.mixer->TransitionToSnapshot(unscaled.Quiet(), 1.0f);
    AudioMixer::UpdateAll(0.5f, 0.25f);
    EXPECT_EQ(normal.Runtime().transitionProgress, 0.5f);
    EXPECT_EQ(unscaled.Runtime().transitionProgress, 0.25f);
    // Only the two live mixers are listed: those of earlier tests left the list when destroyed.
    int listed = 0;
    for (AudioMixer* mixer = AudioMixer::FirstMixer(); mixer != nullptr; mixer = mixer->NextMixer())
        ++listed;
    EXPECT_EQ(listed, 2);
}

TEST_F(AudioMixerTest, ASnapshotValueSetInTheConstantIsWhatTheMixerBlendsTo)
{
    TestMixerScope scope;
    struct Row
    {
        uint32_t snapshot;
        uint32_t value;
        bool stored;
    };
    const Row rows[] = {{1, kMusicVolume, true}, {0, kParameterCount - 1, true}, {2, kMusicVolume, false},
        {0, kParameterCount, false}, {UINT32_MAX, UINT32_MAX, false}};
    for (const Row& row : rows)
        EXPECT_EQ(scope.mixer->SetSnapshotValue(row.snapshot, row.value, -12.0f), row.stored)
            << row.snapshot << " " << row.value;
    EXPECT_EQ(scope.mixer->GetConstant()->snapshots[1].values[kMusicVolume], -12.0f);
    // A transition to the changed snapshot ends at the new value.
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 0.0f);
    scope.mixer->Update(0.02f);
    EXPECT_EQ(scope.Value(kMusicVolume), -12.0f);
    // The snapshot already reached: its new value holds from the next update on, with its gain.
    ASSERT_TRUE(scope.mixer->SetSnapshotValue(1, kMusicVolume, -3.0f));
    scope.mixer->Update(0.02f);
    EXPECT_EQ(scope.Value(kMusicVolume), -3.0f);
    EXPECT_EQ(scope.Runtime().faderStates[kMusic].targetGain.load(), Gain(-3.0f));

    LogCapture capture;
    scope.mixer->ReleaseRuntimeAndConstant();
    EXPECT_FALSE(scope.mixer->SetSnapshotValue(0, kMusicVolume, -6.0f));
    EXPECT_TRUE(capture.Empty());
}

TEST_F(AudioMixerTest, AJumpReachesEverySnapshotValueAtTheNextUpdateEvenMidTransition)
{
    TestMixerScope scope;
    AudioMixerMemory& memory = scope.Runtime();
    scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
    scope.mixer->Update(0.25f);
    ASSERT_NE(scope.Value(kMusicVolume), -6.0f);
    // To the snapshot being approached and, from there, back to the first one.
    for (uint32_t snapshot : {1u, 0u})
    {
        scope.mixer->JumpToSnapshot(scope.assets->snapshots[snapshot]);
        scope.mixer->Update(0.02f);
        EXPECT_EQ(memory.transitionProgress, 1.0f);
        const float* values = scope.mixer->GetConstant()->snapshots[snapshot].values.Get();
        for (uint32_t p = 0; p < kParameterCount; ++p)
            EXPECT_EQ(memory.currentValues[p], values[p]) << snapshot << " " << p;
    }
    // An exposed override is no snapshot value: it stays.
    ASSERT_TRUE(scope.mixer->SetFloat("MusicVol", -20.0f));
    scope.mixer->JumpToSnapshot(scope.Quiet());
    scope.mixer->Update(0.02f);
    EXPECT_EQ(scope.Value(kMusicVolume), -20.0f);
}

TEST_F(AudioMixerTest, GroupNamesPathsSnapshotIndicesAndBypassAreAnsweredFromTheConstant)
{
    TestMixerScope scope;
    AudioMixer& mixer = *scope.mixer;
    EXPECT_TRUE(mixer.EnsureConstant());
    EXPECT_STREQ(mixer.GetGroupName(GroupGUID(kMusic)).c_str(), "Music");
    EXPECT_STREQ(mixer.GetGroupPath(GroupGUID(kMusic)).c_str(), "/Master/Music");
    EXPECT_STREQ(mixer.GetGroupPath(GroupGUID(kMaster)).c_str(), "/Master");
    EXPECT_TRUE(mixer.GetGroupName(EffectGUID(kMusicDuck)).empty());
    EXPECT_EQ(mixer.GetSnapshotIndex(scope.Quiet()), 1);
    EXPECT_EQ(mixer.GetSnapshotIndex(nullptr), 0);
    {
        LogCapture capture;
        scope.Quiet()->SetName("Elsewhere");
        EXPECT_EQ(mixer.GetSnapshotIndex(scope.Quiet()), 0);
        EXPECT_EQ(capture.CountContaining("Snapshot name does not exist: Elsewhere"), 1u);
        scope.Quiet()->SetName("Quiet");
    }

    // Units changed behind the mixer's back get the bypass their send levels and flags call for
    // again: the key send at -80 dB is bypassed, the other send runs.
    AudioMixerMemory& memory = scope.Runtime();
    ASSERT_TRUE(Bypassed(memory.effects[kSFXSendToDuck].unit));
    ASSERT_EQ(memory.effects[kSFXSendToDuck].unit->setBypass(false), FMOD_OK);
    ASSERT_EQ(memory.effects[kSFXSendToReceive].unit->setBypass(true), FMOD_OK);
    mixer.ReapplyEffectBypass();
    EXPECT_TRUE(Bypassed(memory.effects[kSFXSendToDuck].unit));
    EXPECT_FALSE(Bypassed(memory.effects[kSFXSendToReceive].unit));

    // Without a constant (none can be made here) nothing is answered.
    mixer.ReleaseRuntimeAndConstant();
    EXPECT_FALSE(mixer.EnsureConstant());
    EXPECT_TRUE(mixer.GetGroupName(GroupGUID(kMusic)).empty());
    EXPECT_TRUE(mixer.GetGroupPath(GroupGUID(kMusic)).empty());
    mixer.ReapplyEffectBypass();
}

TEST_F(AudioMixerTest, RunTimeControlOfARefusedConstantOrWithAudioOffDoesNothing)
{
    {
        TestMixerScope scope(&BuildParentPastGroups);
        LogCapture capture;
        float decibels = 3.0f;
        EXPECT_FALSE(scope.mixer->SetSnapshotValue(0, kMusicVolume, -6.0f));
        EXPECT_FALSE(scope.mixer->GetGroupVUInfo(GroupGUID(kMusic), &decibels));
        scope.mixer->JumpToSnapshot(scope.Quiet());
        EXPECT_EQ(decibels, 3.0f);
        EXPECT_EQ(capture.CountContaining("Mixer is not initialized"), 3u);
    }
    TestMixerScope scope;
    manager->SetDisableAudio(true);
    LogCapture capture;
    float decibels = 3.0f;
    EXPECT_FALSE(scope.mixer->GetGroupVUInfo(GroupGUID(kMusic), &decibels));
    scope.mixer->JumpToSnapshot(scope.Quiet());
    EXPECT_EQ(scope.mixer->GetRuntime(), nullptr);
    EXPECT_EQ(decibels, 3.0f);
    EXPECT_TRUE(capture.Empty());
    // The constant is no run-time state: it can still be changed.
    EXPECT_TRUE(scope.mixer->SetSnapshotValue(1, kMusicVolume, -9.0f));
    manager->SetDisableAudio(false);
}

namespace
{
// The group fader's level follower as the test works it out over rendered frames: each frame's
// peak squared is followed with the coefficient that covers 99 % of a step in 0.3 s at 48 kHz.
float FollowLevel(const std::vector<float>& samples, size_t begin, size_t end)
{
    const float coefficient = 1.0f - FastExp2(FastLog2(1.0f - 0.99f) / (0.3f * 48000.0f));
    float level = 0.0f;
    for (size_t frame = begin; frame < end; ++frame)
    {
        // Centre pan: the right channel is the left one.
        const float peak = std::fabs(samples[frame]);
        level = level + (peak * peak - level) * coefficient + 1e-16f;
    }
    return level;
}
} // namespace

// The tone on Music: Music is metered from its first reading on, Master (which meters for its
// suspension) from the start, SFX carries nothing, and an unknown GUID has no meter.
TEST_F(AudioMixerRenderTest, AGroupsMeterReadsTheLevelOfWhatItSentOut)
{
    std::vector<int16_t> tone;
    AudioClip* clip = LoadTone(tone);
    std::vector<float> samples;
    uint64_t firstMetered = 0;
    uint64_t read = 0;
    float music = 0.0f, master = 0.0f, sfx = 0.0f, unknown = 5.0f;
    {
        TestMixerScope scope;
        m_Source->SetOutputAudioMixerGroup(scope.assets->groups[kMusic]->GetInstanceID());
        scope.mixer->Update(0.0f);
        m_Source->Play(0.0);
        Blocks(2);
        ASSERT_TRUE(scope.mixer->GetGroupVUInfo(GroupGUID(kMusic), &music));
        EXPECT_EQ(music, -80.0f) << "not metered before";
        firstMetered = manager->GetDSPClock();
        Blocks(5);
        read = manager->GetDSPClock();
        ASSERT_TRUE(scope.mixer->GetGroupVUInfo(GroupGUID(kMusic), &music));
        ASSERT_TRUE(scope.mixer->GetGroupVUInfo(GroupGUID(kMaster), &master));
        ASSERT_TRUE(scope.mixer->GetGroupVUInfo(GroupGUID(kSFX), &sfx));
        GUID none = GroupGUID(kSFX);
        none.data[3] ^= 0x40u;
        EXPECT_FALSE(scope.mixer->GetGroupVUInfo(none, &unknown));
        StopTone();
        samples = Rendered();
    }
    UnloadTone(clip);
    ASSERT_LE(read, samples.size());
    ASSERT_LT(FirstSound(samples), firstMetered);
    const float musicLevel = FollowLevel(samples, firstMetered, read);
    const float masterLevel = FollowLevel(samples, 0, read);
    // Five blocks reach about 5 % of the tone's power: far from both the floor and the tone.
    ASSERT_GT(musicLevel, 1e-3f);
    EXPECT_NEAR(music, 10.0 * std::log10(musicLevel), 1e-3);
    EXPECT_NEAR(master, 10.0 * std::log10(masterLevel), 1e-3);
    EXPECT_GT(master, music + 0.5f) << "Master was metered for longer";
    EXPECT_EQ(sfx, -80.0f);
    EXPECT_EQ(unknown, 5.0f);
}

// A value of the snapshot already reached, changed in the constant, is heard from the next step.
TEST_F(AudioMixerRenderControlTest, AToneOnMusicFollowsAValueChangedInTheSnapshotReached)
{
    ExpectMusicFollows(
        8,
        [](TestMixerScope& scope, int step) {
            if (step == 2)
            {
                ASSERT_TRUE(scope.mixer->SetSnapshotValue(0, kMusicVolume, -6.0f));
            }
        },
        [](int step) { return step < 2 ? 0.0 : -6.0; });
}

// A jump to "Quiet" three steps into a one-second transition to it lands on -6 dB at once.
TEST_F(AudioMixerRenderControlTest, AToneOnMusicJumpsToTheSnapshotInTheMiddleOfATransition)
{
    ExpectMusicFollows(
        8,
        [](TestMixerScope& scope, int step) {
            if (step == 0)
                scope.mixer->TransitionToSnapshot(scope.Quiet(), 1.0f);
            if (step == 3)
                scope.mixer->JumpToSnapshot(scope.Quiet());
        },
        [](int step) {
            if (step >= 3)
                return -6.0;
            float progress = 0.0f;
            for (int s = 0; s <= step; ++s)
                progress += kDelta;
            const double c = progress;
            return -6.0 * c * c * (3.0 - 2.0 * c);
        });
}
