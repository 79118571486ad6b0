// A behaviour's OnAudioFilterRead on the real managed runtime as a unit on the kit's master, on the
// offline output: the script sees each block's Length and channel count through the shared array,
// what it writes is the output, a throw is logged once per block and lets the block through, a
// disabled behaviour's unit is bypassed, and with audio off there is no unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// Runs a script's sample callback inside real mixer blocks, then checks both what the script
// counted and what reached the output. HalfLevel supplies a constant 0.5, so any change in level
// can only come from the filter. The fixture steers the script with SetMode and reads its counters
// with Take. Each manager update mixes one block, so the tests count blocks by counting updates.
// The scene must go before the kit closes, because its behaviours own units inside it.
FMOD_RESULT HalfLevel(FMOD::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    // The length arrives in bytes, so 4096 bytes are 1024 mono floats.
    for (unsigned int index = 0; index < length / sizeof(float); ++index)
        samples[index] = 0.5f;
    return FMOD_OK;
}

class ScriptAudioFilterManagedTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        // The interface is registered before the scene starts, so behaviours added later can find
        // the audio module.
        RegisterAudioModuleInterface();
        m_Scene = std::make_unique<BehaviourTestScene>();
        ASSERT_TRUE(m_Scene->Start());
        // The mode is set on the script class, not on one behaviour, so each test starts from 0
        // whatever ran before.
        SetMode(0);
    }
    void TearDown() override
    {
        // The behaviours release their units while the kit still runs.
        m_Scene.reset();
        UnregisterAudioModuleInterface();
        SoundManagerTest::TearDown();
    }

    static void SetMode(int32_t mode)
    {
        // A value type is passed to the runtime by address, so the slot holds a pointer to the int
        // itself.
        void* arguments[] = {&mode};
        CallTestScript("AudioFilterScale", "SetMode", arguments);
    }
    // Reading also restarts the call count: successive phases each expect 2 calls, not 2, 4, 6.
    // The last length and channel count stay.
    static std::string Take()
    {
        return ScriptingObjectToUTF8IfString(CallTestScript("AudioFilterScale", "Take", nullptr)).c_str();
    }

    // A constant 0.5 playing from the next block on; one update per block.
    void PlayHalfLevel()
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        // Also in bytes: 48000 mono floats of 4 bytes are one second, which the loop flag repeats
        // for as long as a test runs.
        info.length = 48000 * 4;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.pcmreadcallback = &HalfLevel;
        FMOD::System* system = manager->GetFMODSystem();
        // FMOD_OPENUSER takes the format from info, so "half" is only a name and no file is
        // opened.
        ASSERT_EQ(system->createStream("half", FMOD_OPENUSER | FMOD_LOOP_NORMAL, &info, &m_Sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, m_Sound, false, &channel), FMOD_OK);
    }

    std::unique_ptr<BehaviourTestScene> m_Scene;
    FMOD::Sound* m_Sound = nullptr;
};
} // namespace

TEST_F(ScriptAudioFilterManagedTest, TheScriptsSamplesAreTheOutputAndAThrowLetsTheBlockThrough)
{
    const std::string wav = UseWavOutput("filter.wav");
    Start();
    GameObject& gameObject = m_Scene->MakeGameObject("Speaker");
    MonoBehaviour& behaviour = m_Scene->AddScript(gameObject, "AudioFilterScale");
    ScriptAudioFilter* filter = behaviour.GetAudioScriptFilter();
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->GetDSP(), nullptr);
    bool bypass = true;
    filter->GetDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    // The shared array has room for 8 channels of a 1024-frame block, 8192 floats, though this
    // stereo output uses 2048 of them.
    EXPECT_EQ(GetScriptAudioFilterArrayCapacity(), 1024u * 8u);
    // No source plays this filter, so the test puts its unit on the master itself, where the
    // stream must pass through it.
    ASSERT_EQ(manager->GetFMODSystem()->addDSP(filter->GetDSP(), nullptr), FMOD_OK);
    PlayHalfLevel();

    // Blocks 0-1 untouched, 2-3 halved, 4-5 zeroed, 6-7 thrown (passed through), 8-9 with the
    // behaviour disabled.
    struct Phase
    {
        int mode;
        float level;
    };
    const Phase phases[] = {{0, 0.5f}, {1, 0.25f}, {2, 0.0f}, {3, 0.5f}};
    LogCapture capture;
    for (const Phase& phase : phases)
    {
        SetMode(phase.mode);
        manager->Update();
        manager->Update();
        // Two updates give two calls, and 1024 frames of 2 channels give length 2048. Mode 3
        // counts as well, so the script is still called for a block in which it throws.
        EXPECT_EQ(Take(), "calls 2 length 2048 channels 2") << phase.mode;
    }
    EXPECT_EQ(capture.CountContaining("filter failed"), 2);
    // Mode 2 would silence the output, so a unit that still ran while disabled would show up as
    // zeros in the last two blocks.
    SetMode(2);
    behaviour.SetEnabled(false);
    filter->GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    manager->Update();
    manager->Update();
    // No calls were made; the length and channels are those of the last block the script saw.
    EXPECT_EQ(Take(), "calls 0 length 2048 channels 2");
    m_Sound->release();
    m_Scene.reset();
    // The system is closed before the file is read back, so that the output has finished writing
    // it.
    manager->CloseFMOD();

    const std::vector<float> samples = ReadAudioKitTestFloats(wav, 44);
    // Each update mixes one block, the sound sounding from the first (centred: cos(pi/4) of it).
    const float level = 0.5f * kAudioKitCentreGain;
    // One level per phase: with the centre gain near 0.7071, 0.5 becomes about 0.3536 and the
    // halved phase about 0.1768. The fourth is a thrown block passed through, the fifth a bypassed
    // one.
    const float expected[] = {level, level * 0.5f, 0.0f, level, level};
    for (int phase = 0; phase < 5; ++phase)
    {
        for (int block = 0; block < 2; ++block)
        {
            // Phase 3, block 1 starts at frame (3 * 2 + 1) * 1024 = 7168.
            const size_t first = static_cast<size_t>(phase * 2 + block) * 1024;
            for (size_t frame = first; frame < first + 1024; ++frame)
            {
                // Samples are interleaved left and right, so the last frame, 10239, needs index
                // 20479 to exist.
                ASSERT_LT(2 * frame + 1, samples.size());
                ASSERT_EQ(samples[2 * frame], expected[phase]) << "phase " << phase << " frame " << frame;
                ASSERT_EQ(samples[2 * frame + 1], expected[phase]) << "phase " << phase << " frame " << frame;
            }
        }
    }
}

TEST_F(ScriptAudioFilterManagedTest, WithAudioOffTheFilterHasNoUnit)
{
    // Audio is turned off before the behaviour is added, so the filter never gets a chance to make
    // a unit.
    manager->SetDisableAudio(true);
    GameObject& gameObject = m_Scene->MakeGameObject("Speaker");
    MonoBehaviour& behaviour = m_Scene->AddScript(gameObject, "AudioFilterScale");
    ScriptAudioFilter* filter = behaviour.GetAudioScriptFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetDSP(), nullptr);
    // Asking for creation outright gives null too, so callers must check the result even of this
    // call.
    EXPECT_EQ(filter->GetOrCreateDSP(), nullptr);
}

TEST_F(ScriptAudioFilterManagedTest, ASourceWithoutAClipPlaysItsFirstFilterWhenItIsAScriptFilter)
{
    UseWavOutput("generator.wav");
    Start();
    GameObject& gameObject = m_Scene->MakeGameObject("Generator");
    MonoBehaviour& behaviour = m_Scene->AddScript(gameObject, "AudioFilterScale");
    core::string error;
    auto* source = static_cast<AudioSource*>(gameObject.AddComponentByName("AudioSource", &error));
    ASSERT_NE(source, nullptr) << error.c_str();
    ScriptAudioFilter* filter = behaviour.GetAudioScriptFilter();
    ASSERT_NE(filter, nullptr);
    source->Play(0.0);
    EXPECT_TRUE(source->GetChannel().IsValid());
    EXPECT_TRUE(filter->IsPlayedBySource());
    // The unit is the source's sound, not an effect in its wet group.
    int outputs = -1;
    filter->GetDSP()->getNumOutputs(&outputs);
    EXPECT_EQ(outputs, 0);
    // Drops whatever was counted up to here, so the next reading covers only the three updates
    // below.
    Take();
    manager->Update();
    manager->Update();
    manager->Update();
    const std::string seen = Take();
    EXPECT_NE(seen.find("length 2048 channels 2"), std::string::npos) << seen;
    // Only that the script was called is checked, not how often.
    EXPECT_EQ(seen.find("calls 0 "), std::string::npos) << seen;

    // Cleaning the filter up stops the source that plays it first.
    filter->Cleanup();
    EXPECT_FALSE(source->GetChannel().IsValid());
    EXPECT_FALSE(filter->IsPlayedBySource());
    manager->Update();
    // Position 0 means the text begins with "calls 0 ": the block mixed after the cleanup never
    // reached the script.
    EXPECT_EQ(Take().find("calls 0 "), 0u);
}

TEST_F(ScriptAudioFilterManagedTest, ASourceWithoutAClipWhoseFirstFilterIsBuiltInPlaysNothingAndSaysWhy)
{
    Start();
    GameObject& gameObject = m_Scene->MakeGameObject("Echoes");
    core::string error;
    auto* source = static_cast<AudioSource*>(gameObject.AddComponentByName("AudioSource", &error));
    ASSERT_NE(source, nullptr) << error.c_str();
    // The echo filter is the only filter on the object and therefore the first, which is the one a
    // source without a clip tries to play.
    ASSERT_NE(gameObject.AddComponentByName("AudioEchoFilter", &error), nullptr) << error.c_str();
    LogCapture capture;
    source->Play(0.0);
    EXPECT_FALSE(source->GetChannel().IsValid());
    EXPECT_TRUE(capture.Contains(
        "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (Echoes)."));
}
