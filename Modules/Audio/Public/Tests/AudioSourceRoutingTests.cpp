// Where a source's sound goes: its dry and wet groups under the output its switches choose, the
// GameObject's filters in the wet group in component order (one added at run time at once), and
// what the dry group hands GetOutputData, against the samples the offline output wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/Filters/AudioChorusFilter.h"
#include "Modules/Audio/Public/Filters/AudioDistortionFilter.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Modules/Audio/Public/Tests/AudioTestMessageHandlers.h"

namespace
{
class AudioSourceRoutingTest : public AudioSourceTestScope
{
protected:
    void SetUp() override
    {
        RegisterAudioTestMessageHandlers();
        AudioSourceTestScope::SetUp();
    }

    template <typename T>
    T* Add(const char* className)
    {
        core::string error;
        T* component = static_cast<T*>(m_GameObject->AddComponentByName(className, &error));
        EXPECT_NE(component, nullptr) << error.c_str();
        return component;
    }

    static FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return parent;
    }

    // The units from the head of `group` down, as far as each has one input.
    static std::vector<FMOD::DSP*> ChainOf(FMOD::ChannelGroup* group)
    {
        std::vector<FMOD::DSP*> chain;
        FMOD::DSP* unit = nullptr;
        group->getDSPHead(&unit);
        while (unit != nullptr)
        {
            chain.push_back(unit);
            FMOD::DSP* below = nullptr;
            int inputs = 0;
            unit->getNumInputs(&inputs);
            if (inputs != 1 || unit->getInput(0, &below, nullptr) != FMOD_OK)
                break;
            unit = below;
        }
        return chain;
    }
};
} // namespace

TEST_F(AudioSourceRoutingTest, TheSwitchesChooseTheWetGroupsOutputAndBypassingEffectsMovesTheDryGroup)
{
    m_Source->Play(0.0);
    FMOD::ChannelGroup* dry = m_Source->GetDryGroup();
    FMOD::ChannelGroup* wet = m_Source->GetWetGroup();
    ASSERT_NE(dry, nullptr);
    ASSERT_NE(wet, nullptr);
    char name[32] = {};
    dry->getName(name, sizeof(name));
    EXPECT_STREQ(name, "ASrcDryGroup");
    wet->getName(name, sizeof(name));
    EXPECT_STREQ(name, "ASrcWetGroup");
    int channels = 0;
    dry->getNumChannels(&channels);
    EXPECT_EQ(channels, 1);

    struct Row
    {
        bool bypassListenerEffects;
        bool ignoreListenerVolume;
        FMOD::ChannelGroup* target;
    };
    const Row rows[] = {{false, false, manager->GetChannelGroup_FX_UseVolume()},
        {false, true, manager->GetChannelGroup_FX_IgnoreVolume()}, {true, false, manager->GetChannelGroup_NoFX_UseVolume()},
        {true, true, manager->GetChannelGroup_NoFX_IgnoreVolume()}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.bypassListenerEffects << row.ignoreListenerVolume);
        m_Source->SetBypassListenerEffects(row.bypassListenerEffects);
        m_Source->SetIgnoreListenerVolume(row.ignoreListenerVolume);
        EXPECT_EQ(ParentOf(wet), row.target);
        EXPECT_EQ(ParentOf(dry), wet);
        m_Source->SetBypassEffects(true);
        EXPECT_EQ(ParentOf(dry), row.target);
        EXPECT_EQ(ParentOf(wet), row.target);
        m_Source->SetBypassEffects(false);
        EXPECT_EQ(ParentOf(dry), wet);
        // The updates keep the channel in the dry group.
        Blocks(1);
        dry->getNumChannels(&channels);
        EXPECT_EQ(channels, 1);
    }
}

TEST_F(AudioSourceRoutingTest, TheFiltersStackInTheWetGroupInComponentOrderAndALateOneJoinsAtOnce)
{
    AudioEchoFilter* echo = Add<AudioEchoFilter>("AudioEchoFilter");
    AudioHighPassFilter* highPass = Add<AudioHighPassFilter>("AudioHighPassFilter");
    ASSERT_NE(echo, nullptr);
    ASSERT_NE(highPass, nullptr);
    m_Source->Play(0.0);
    FMOD::ChannelGroup* wet = m_Source->GetWetGroup();
    ASSERT_NE(wet, nullptr);
    std::vector<FMOD::DSP*> chain = ChainOf(wet);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], highPass->GetDSP());
    EXPECT_EQ(chain[1], echo->GetDSP());
    const size_t below = chain.size() - 2;

    AudioChorusFilter* chorus = Add<AudioChorusFilter>("AudioChorusFilter");
    ASSERT_NE(chorus, nullptr);
    chain = ChainOf(wet);
    ASSERT_EQ(chain.size(), below + 3);
    EXPECT_EQ(chain[0], chorus->GetDSP());
    EXPECT_EQ(chain[1], highPass->GetDSP());
    EXPECT_EQ(chain[2], echo->GetDSP());

    // Disabled, the chorus keeps its place and is bypassed; bypassing the effects switches every
    // built-in unit off.
    chorus->SetEnabled(false);
    EXPECT_EQ(ChainOf(wet), chain);
    bool bypass = false;
    chorus->GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    m_Source->SetBypassEffects(true);
    bool active = true;
    echo->GetDSP()->getActive(&active);
    EXPECT_FALSE(active);
    m_Source->SetBypassEffects(false);
    echo->GetDSP()->getActive(&active);
    EXPECT_TRUE(active);

    // Stopping takes the units out of the graph; playing again puts them back.
    m_Source->Stop(true);
    int outputs = -1;
    echo->GetDSP()->getNumOutputs(&outputs);
    EXPECT_EQ(outputs, 0);
    m_Source->Play(0.0);
    const std::vector<FMOD::DSP*> replayed = ChainOf(wet);
    ASSERT_GE(replayed.size(), 3u);
    EXPECT_EQ(std::vector<FMOD::DSP*>(replayed.begin(), replayed.begin() + 3), std::vector<FMOD::DSP*>(chain.begin(), chain.begin() + 3));
}

TEST_F(AudioSourceRoutingTest, TheSoundPassesTheWetGroupsFiltersUnlessTheEffectsAreBypassed)
{
    AudioDistortionFilter* distortion = Add<AudioDistortionFilter>("AudioDistortionFilter");
    ASSERT_NE(distortion, nullptr);
    m_Source->Play(0.0);
    Blocks(3);
    const uint64_t bypassedAt = manager->GetDSPClock();
    m_Source->SetBypassEffects(true);
    Blocks(3);
    const std::vector<float> samples = Rendered();
    ASSERT_GT(samples.size(), bypassedAt + 1024);
    // The default level 0.5 drives the waveshaper with k = 2.
    const double x = static_cast<double>(kAudioSourceTestLevel) * kAudioKitCentreGain;
    EXPECT_NEAR(samples[1024], 3.0 * x / (1.0 + 2.0 * x), 1e-6);
    EXPECT_NEAR(samples[bypassedAt + 512], x, 1e-6);
}

TEST_F(AudioSourceRoutingTest, OutputDataIsWhatTheDryGroupPutOutAndZerosBeforeTheSourcePlayed)
{
    std::vector<float> data(1024, 1.0f);
    EXPECT_TRUE(m_Source->GetOutputData(data.data(), 1024, 0));
    EXPECT_EQ(data, std::vector<float>(1024, 0.0f));
    data.assign(1024, 1.0f);
    EXPECT_TRUE(m_Source->GetSpectrumData(data.data(), 1024, 0, 3));
    EXPECT_EQ(data, std::vector<float>(1024, 0.0f));

    // An effect on the source changes what is heard, not the dry data.
    ASSERT_NE(Add<AudioDistortionFilter>("AudioDistortionFilter"), nullptr);
    m_Source->Play(0.0);
    EXPECT_TRUE(m_Source->GetOutputData(data.data(), 16, 0));
    Blocks(4);
    EXPECT_TRUE(m_Source->GetOutputData(data.data(), 1024, 1));
    const float dry = kAudioSourceTestLevel * kAudioKitCentreGain;
    for (size_t index = 0; index < data.size(); ++index)
        ASSERT_FLOAT_EQ(data[index], dry) << index;
    // A channel the mix does not have is refused, and the array left as zeros.
    data.assign(8, 1.0f);
    EXPECT_FALSE(m_Source->GetOutputData(data.data(), 8, 2));
    EXPECT_EQ(data, std::vector<float>(8, 0.0f));
    std::vector<float> spectrum(256);
    EXPECT_TRUE(m_Source->GetSpectrumData(spectrum.data(), 256, 0, 0));
    // A constant level: everything in the first bin, at twice the level (the one-sided scale).
    EXPECT_NEAR(spectrum[0], 2.0f * dry, 1e-5);
    EXPECT_NEAR(spectrum[5], 0.0f, 1e-5);
}

namespace
{
// One real voice: of two playing sources the less important one is virtual.
class AudioSourceVirtualTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        RegisterAudioTestMessageHandlers();
        SoundManagerTest::SetUp();
        Start(8, 1);
        m_Clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        m_Clip->Reset();
        ASSERT_TRUE(m_Clip->InitScriptClip("level", 96000, 1, 48000, false));
    }
    void TearDown() override
    {
        for (GameObject* speaker : m_Speakers)
            DestroyObject(speaker);
        DestroyObjectInstance(m_Clip);
        SoundManagerTest::TearDown();
    }
    AudioSource* Speaker(int32_t priority)
    {
        GameObject& speaker = CreateGameObject("Speaker", {"Transform", "AudioSource", "AudioEchoFilter"});
        m_Speakers.push_back(&speaker);
        auto* source = static_cast<AudioSource*>(FindComponentOfType(speaker, *AudioSource::GetClassTypeRecord()));
        source->SetClipInstanceID(m_Clip->GetInstanceID());
        source->SetLoop(true);
        source->SetPriority(priority);
        return source;
    }
    static bool EchoActive(AudioSource& source)
    {
        auto* echo = static_cast<AudioEchoFilter*>(
            FindComponentOfType(*source.GetGameObjectPtr(), *AudioEchoFilter::GetClassTypeRecord()));
        bool active = false;
        return echo != nullptr && echo->GetDSP() != nullptr && echo->GetDSP()->getActive(&active) == FMOD_OK && active;
    }
    AudioClip* m_Clip = nullptr;
    std::vector<GameObject*> m_Speakers;
};
} // namespace

// The filters of a source whose every channel is virtual stop running, and start again once one
// of its channels sounds.
TEST_F(AudioSourceVirtualTest, AllVirtualChannelsSwitchTheSourcesFiltersOffUntilOneSounds)
{
    AudioSource* first = Speaker(0);
    AudioSource* second = Speaker(200);
    first->Play(0.0);
    second->Play(0.0);
    manager->Update();
    EXPECT_TRUE(EchoActive(*first));
    EXPECT_FALSE(EchoActive(*second));
    // A filter chain built again keeps the state.
    second->ApplyFilterChain();
    EXPECT_FALSE(EchoActive(*second));
    first->Stop(true);
    manager->Update();
    EXPECT_TRUE(EchoActive(*second));
    // A silent source's filters are off; played again, its first block is filtered already.
    second->Stop(true);
    manager->Update();
    second->Play(0.0);
    EXPECT_TRUE(EchoActive(*second));
    // The same after a one-shot that ended by itself.
    second->Stop(true);
    auto* shortClip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    shortClip->Reset();
    ASSERT_TRUE(shortClip->InitScriptClip("short", 512, 1, 48000, false));
    second->PlayOneShot(*shortClip, 1.0f);
    for (int frame = 0; frame < 20 && second->GetOneShotCount() > 0; ++frame)
        manager->Update();
    EXPECT_EQ(second->GetOneShotCount(), 0u);
    manager->Update();
    second->PlayOneShot(*shortClip, 1.0f);
    EXPECT_TRUE(EchoActive(*second));
    second->Stop(true);
    DestroyObjectInstance(shortClip);
}
