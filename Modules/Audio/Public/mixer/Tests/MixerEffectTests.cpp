// Effect definitions: the shared record layouts, the registry that follows the native plug-ins,
// the units made from definitions with their kit-side callbacks, and the master DSP's clock.
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Modules/Audio/Public/mixer/MixerEffectRegistry.h"
#include "Modules/Audio/Public/mixer/MixerEffectUnitCallbacks.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Plugins/NativePluginList.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"
#include "Tests/TestPaths.h"

namespace
{
// A gain effect of two parameters (gain, and an offset it adds); its unit data holds the values.
struct TestGainValues
{
    float gain = 1.0f;
    float offset = 0.0f;
};

// TestGainProcess returns this for the block it has processed; a value other than 0 makes the unit
// report a failure.
int32_t g_TestProcessResult = 0;
int g_TestReleases = 0;

int32_t TestGainCreate(AudioEffectState* state)
{
    // Allocated under kMemAudio so that the tests comparing live audio bytes notice a unit that
    // isn't released. Zeroed memory alone would mean a gain of 0, so the defaults (gain 1, offset
    // 0) are written over it.
    state->unitData = AllocateZeroedMemory(1, sizeof(TestGainValues), 16, kMemAudio);
    *static_cast<TestGainValues*>(state->unitData) = TestGainValues{};
    return 0;
}

int32_t TestGainRelease(AudioEffectState* state)
{
    FreeMemory(state->unitData, kMemAudio);
    ++g_TestReleases;
    return 0;
}

// The output is written before the result is returned, so a block made to fail has still been
// processed. Input and output are taken to have the same channel count; the last argument is
// ignored.
int32_t TestGainProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    const TestGainValues& values = *static_cast<TestGainValues*>(state->unitData);
    for (uint32_t index = 0; index < length * static_cast<uint32_t>(inChannels); ++index)
        out[index] = in[index] * values.gain + values.offset;
    return g_TestProcessResult;
}

// Index 0 sets the gain and any other index sets the offset, so callers must keep to the two
// indices of g_TestGainParameters.
int32_t TestGainSetParameter(AudioEffectState* state, int32_t index, float value)
{
    TestGainValues& values = *static_cast<TestGainValues*>(state->unitData);
    (index == 0 ? values.gain : values.offset) = value;
    return 0;
}

int32_t TestGainGetParameter(AudioEffectState* state, int32_t index, float* value, char* text)
{
    const TestGainValues& values = *static_cast<TestGainValues*>(state->unitData);
    *value = index == 0 ? values.gain : values.offset;
    if (text != nullptr)
        snprintf(text, 16, "%.1f", static_cast<double>(*value));
    return 0;
}

AudioEffectParameterDefinition g_TestGainParameters[2] = {
    {"Gain", "dB", "The gain.", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f, 0},
    {"Offset", "", "Added to every sample.", -1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0},
};

// Fills a definition with the two record sizes a plug-in must state and with the test gain's
// callbacks; reset, setPosition and getFloatBuffer stay null. The tests export the address of the
// returned value, which must therefore live as long as it is listed.
AudioEffectDefinition MakeTestDefinition(const char* name, uint64_t flags = 0)
{
    AudioEffectDefinition definition{};
    definition.structureSize = kAudioEffectDefinitionSize;
    definition.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    definition.parameterCount = 2;
    definition.flags = flags;
    snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.create = &TestGainCreate;
    definition.release = &TestGainRelease;
    definition.process = &TestGainProcess;
    definition.parameterDefinitions = g_TestGainParameters;
    definition.setFloatParameter = &TestGainSetParameter;
    definition.getFloatParameter = &TestGainGetParameter;
    return definition;
}

// Two stand-in plug-ins in the process's plug-in list (which never shrinks): what each exports is
// set by the test.
AudioEffectDefinition* g_FirstExports[4] = {};
// The count decides how many of the four slots are exported; pointers beyond it may be left from
// an earlier test and are stale.
int32_t g_FirstCount = 0;
AudioEffectDefinition* g_SecondExports[4] = {};
int32_t g_SecondCount = 0;

// Counts how often the host asked the first plug-in for its list, which shows whether a look-up
// was answered from a cache.
int g_FirstPluginAsked = 0;

int32_t FirstPluginDefinitions(void** definitions)
{
    ++g_FirstPluginAsked;
    *definitions = g_FirstExports;
    return g_FirstCount;
}

int32_t SecondPluginDefinitions(void** definitions)
{
    *definitions = g_SecondExports;
    return g_SecondCount;
}

void EnsureTestPlugins()
{
    static bool s_Added = false;
    if (s_Added)
        return;
    s_Added = true;
    static int s_FirstLibrary = 0;
    static int s_SecondLibrary = 0;
    NativePlugin first;
    first.m_Library = &s_FirstLibrary;
    first.m_GetAudioEffectDefinitions = &FirstPluginDefinitions;
    AddNativePlugin(first);
    NativePlugin second;
    second.m_Library = &s_SecondLibrary;
    second.m_GetAudioEffectDefinitions = &SecondPluginDefinitions;
    AddNativePlugin(second);
}

struct CapturedBlock;

class MixerEffectTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        EnsureTestPlugins();
        // The tests run in one process, so what an earlier one left in these globals is cleared
        // before the manager's state is applied.
        g_FirstCount = 0;
        g_SecondCount = 0;
        g_TestProcessResult = 0;
        g_TestReleases = 0;
        manager->ApplyLoadedState(0);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        system = manager->GetFMODSystem();
    }
    void TearDown() override
    {
        // The exported definitions were locals of the test body and are gone by now. With the
        // counts at 0, nothing that asks the plug-ins during the base teardown gets a pointer to
        // them.
        g_FirstCount = 0;
        g_SecondCount = 0;
        AudioManagerTest::TearDown();
    }

    // Asks for the current list, which takes in what the plug-ins export at this moment, then
    // looks the name up in it. count receives the list's length; the result is null if the name
    // isn't listed.
    MixerEffectEntry* Refresh(const char* name, int32_t& count)
    {
        MixerEffectEntry** list = GetMixerEffectDefinitions(count);
        return FindMixerEffectDefinition(name, list, count);
    }

    // Mixes one block of a constant 0.25 stream through `unit` on the FX group; `captured` holds
    // the block the unit gave. The stream and the capturing unit are gone afterwards.
    void PlayConstantBlockThrough(FMOD::DSP* unit, CapturedBlock& captured);

    // The fixture's members are constructed before SetUp is called, so the output choice is in the
    // environment before SetUp applies the state and fetches the system.
    ScopedAudioKitEnvironment output{"QUELT_AUDIO_KIT_OUTPUT", "nosound-fast"};
    FMOD::System* system = nullptr;
};

// A side-chain reader that notes what its buffer held when it ran, then writes 7 into it.
float g_SideChainSeenAtProcess = -1.0f;

int32_t SideChainProbeProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels,
    int32_t)
{
    // Reads first and writes after: the value seen tells whether the host cleared the buffer
    // before the call, and whether the 7 survives tells if the host cleared it afterwards.
    g_SideChainSeenAtProcess = state->sideChainBuffer[0];
    memcpy(out, in, length * channels * sizeof(float));
    state->sideChainBuffer[0] = 7.0f;
    return 0;
}

// A user unit that keeps a copy of its input block.
struct CapturedBlock
{
    // Room for 4096 stereo frames. The blocks mixed here are 1024 frames, and Read relies on a
    // block fitting.
    float samples[4096 * 2] = {};
    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int channels, int)
    {
        void* userData = nullptr;
        state->instance->getUserData(&userData);
        CapturedBlock& block = *static_cast<CapturedBlock*>(userData);
        memcpy(block.samples, in, length * channels * sizeof(float));
        memcpy(out, in, length * channels * sizeof(float));
        return FMOD_OK;
    }
};

// A stream of constant 0.25 samples.
FMOD_RESULT ConstantStreamRead(FMOD::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    // length is in bytes, so a request for 4096 bytes fills 1024 floats.
    for (unsigned int index = 0; index < length / sizeof(float); ++index)
        samples[index] = 0.25f;
    return FMOD_OK;
}

void MixerEffectTest::PlayConstantBlockThrough(FMOD::DSP* unit, CapturedBlock& captured)
{
    FMOD_DSP_DESCRIPTION capture{};
    snprintf(capture.name, sizeof(capture.name), "%s", "Capture");
    capture.read = &CapturedBlock::Read;
    capture.userdata = &captured;
    FMOD::DSP* captureUnit = nullptr;
    ASSERT_EQ(system->createDSP(&capture, &captureUnit), FMOD_OK);
    FMOD::ChannelGroup* group = manager->GetChannelGroup_FX_IgnoreVolume();
    // The capture unit is added second so that it runs after unit and sees its output; in the
    // other order it would copy the stream before the unit had touched it.
    ASSERT_EQ(group->addDSP(unit, nullptr), FMOD_OK);
    ASSERT_EQ(group->addDSP(captureUnit, nullptr), FMOD_OK);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = 48000 * 4;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &ConstantStreamRead;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream("constant", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    // Started paused so that no block can be mixed before the channel is in the FX group.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    channel->setChannelGroup(group);
    channel->setPaused(false);
    manager->Update();
    // The capture unit holds a pointer to the caller's block, so it goes before this returns. The
    // unit under test stays for the caller to check and release.
    captureUnit->release();
    sound->release();
}
} // namespace

// Plug-ins are compiled on their own against these records, so a moved field would make host and
// plug-in read different bytes without an error at load time. A layout change has to be made on
// both sides.
TEST(AudioEffectRecordTest, TheSharedRecordsKeepTheirLayouts)
{
    // The name takes bytes 32 to 63, then nine pointers of 8 bytes follow from 64: 64 + 72 = 136.
    EXPECT_EQ(sizeof(AudioEffectDefinition), 136u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, structureSize), 0u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, parameterDefinitionSize), 4u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, parameterCount), 20u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, flags), 24u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, name), 32u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, create), 64u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, release), 72u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, reset), 80u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, process), 88u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, setPosition), 96u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, parameterDefinitions), 104u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, setFloatParameter), 112u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, getFloatParameter), 120u);
    EXPECT_EQ(offsetof(AudioEffectDefinition, getFloatBuffer), 128u);

    EXPECT_EQ(sizeof(AudioEffectParameterDefinition), 64u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, unit), 16u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, description), 32u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, minimum), 40u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, maximum), 44u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, defaultValue), 48u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, displayScale), 52u);
    EXPECT_EQ(offsetof(AudioEffectParameterDefinition, displayExponent), 56u);

    EXPECT_EQ(sizeof(AudioEffectState), 128u);
    // The shared part ends after extra, at 72 + 8 = 80. The 48 bytes up to 128 lie outside it, and
    // a unit's structureSize states 80, not 128.
    EXPECT_EQ(kAudioEffectSharedStateSize, 80u);
    EXPECT_EQ(offsetof(AudioEffectState, sampleRate), 4u);
    EXPECT_EQ(offsetof(AudioEffectState, currentClock), 8u);
    EXPECT_EQ(offsetof(AudioEffectState, previousClock), 16u);
    EXPECT_EQ(offsetof(AudioEffectState, sideChainBuffer), 24u);
    EXPECT_EQ(offsetof(AudioEffectState, unitData), 32u);
    EXPECT_EQ(offsetof(AudioEffectState, flags), 40u);
    EXPECT_EQ(offsetof(AudioEffectState, engineClock), 48u);
    EXPECT_EQ(offsetof(AudioEffectState, spatializerData), 56u);
    EXPECT_EQ(offsetof(AudioEffectState, dspBlockLength), 64u);
    EXPECT_EQ(offsetof(AudioEffectState, hostVersion), 68u);
    EXPECT_EQ(offsetof(AudioEffectState, extra), 72u);
    // 152 bytes are 38 floats, the number that the reference-count test below reads from the
    // block.
    EXPECT_EQ(kAudioEffectSpatializerDataSize, 152u);
    EXPECT_EQ(kAudioEffectHostVersion, 0x00010400u);
}

TEST_F(MixerEffectTest, APluginsEffectIsListedProcessesABlockAndKeepsItsParameters)
{
    AudioEffectDefinition gain = MakeTestDefinition("TestGain");
    g_FirstExports[0] = &gain;
    g_FirstCount = 1;
    int32_t count = 0;
    MixerEffectEntry* entry = Refresh("TestGain", count);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(count, 1);
    // A second refresh finds the same definition again.
    EXPECT_EQ(Refresh("TestGain", count), entry);
    // A count of 2 here would mean that the refresh added the definition again instead of finding
    // it.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(entry->definition->Effect().parameterCount, 2u);
    EXPECT_STREQ(entry->definition->Kit().paramdesc[0].label, "dB");
    EXPECT_STREQ(entry->definition->Kit().paramdesc[1].description, "Added to every sample.");

    FMOD::DSP* unit = entry->CreateInstance(*system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->setParameter(0, 2.0f), FMOD_OK);
    ASSERT_EQ(unit->setParameter(1, 0.125f), FMOD_OK);
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(unit->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
    EXPECT_EQ(value, 2.0f);
    EXPECT_STREQ(text, "2.0");

    CapturedBlock captured;
    PlayConstantBlockThrough(unit, captured);
    EXPECT_EQ(unit->LastReadResult(), FMOD_OK);
    // The stream is mono, so the centre gain is applied on the way to stereo and then the unit
    // acts: 0.25 × kAudioKitCentreGain × 2 + 0.125, the same on both channels for all 1024 frames.
    for (int index = 0; index < 1024 * 2; ++index)
        ASSERT_EQ(captured.samples[index], 0.25f * kAudioKitCentreGain * 2.0f + 0.125f) << index;
    unit->release();
    EXPECT_EQ(g_TestReleases, 1);
}

TEST_F(MixerEffectTest, ADefinitionOfAnUnknownSizeIsRefusedWithItsMessage)
{
    AudioEffectDefinition wrong = MakeTestDefinition("WrongSize");
    // A definition states the size of its own record, so one built against another layout can be
    // told apart: 120 is not 136, and 48 below is not 64.
    wrong.structureSize = 120;
    AudioEffectDefinition parameters = MakeTestDefinition("WrongParameters");
    parameters.parameterDefinitionSize = 48;
    g_FirstExports[0] = &wrong;
    g_FirstExports[1] = &parameters;
    g_FirstCount = 2;
    LogCapture capture;
    int32_t count = 0;
    EXPECT_EQ(Refresh("WrongSize", count), nullptr);
    EXPECT_EQ(FindMixerEffectDefinition("WrongParameters", nullptr, 0), nullptr);
    EXPECT_TRUE(capture.Contains("Audio effect WrongSize could not be found. Check that the project contains the "
                                 "correct native audio plugin libraries and that the importer settings are set up "
                                 "correctly."));
    EXPECT_TRUE(capture.Contains("Audio effect WrongParameters could not be found."));
}

TEST_F(MixerEffectTest, TheFirstOfTwoSameNamedEffectsIsKeptAndAnEffectNoLongerExportedLeaves)
{
    AudioEffectDefinition first = MakeTestDefinition("Shared");
    // The flag is what tells the two definitions named Shared apart: the entry kept must show
    // flags of 0, and a search for spatializers must come back empty.
    AudioEffectDefinition second = MakeTestDefinition("Shared", kAudioEffectFlagSpatializer);
    AudioEffectDefinition other = MakeTestDefinition("Other");
    g_FirstExports[0] = &first;
    g_FirstCount = 1;
    g_SecondExports[0] = &second;
    g_SecondExports[1] = &other;
    g_SecondCount = 2;
    MixerEffectEntry builtIn;
    builtIn.SetKitType(*system, FMOD_DSP_TYPE_ECHO);
    // This entry joins the manager's list and is left to it, while builtIn is a local that the
    // test releases itself.
    MixerEffectEntry* echo = NewMixerEffectEntry();
    echo->SetKitType(*system, FMOD_DSP_TYPE_ECHO);
    manager->GetEffectDefinitions().push_back(echo);
    builtIn.Release();

    int32_t count = 0;
    MixerEffectEntry* shared = Refresh("Shared", count);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shared->definition->Effect().flags, 0u);
    dynamic_array<MixerEffectEntry*> spatializers;
    CollectMixerEffectDefinitions(kAudioEffectFlagSpatializer, spatializers);
    EXPECT_TRUE(spatializers.empty());

    // A count of 0 has the effect of the plug-in withdrawing its exports: Other goes, while Shared
    // and Echo stay.
    g_SecondCount = 0;
    EXPECT_EQ(Refresh("Other", count), nullptr);
    EXPECT_EQ(count, 2);
    g_FirstCount = 0;
    // Echo comes from the kit and not from a plug-in, so it outlasts both withdrawals and keeps
    // its entry.
    EXPECT_EQ(Refresh("Echo", count), echo);
    EXPECT_EQ(count, 1);
}

TEST_F(MixerEffectTest, KitEffectsAreNamedWithoutTheKitsPrefix)
{
    char name[32];
    MixerEffectNameFromKitName("FMOD Echo", name);
    EXPECT_STREQ(name, "Echo");
    // The prefix is the word with its space; without the space the name is left alone.
    MixerEffectNameFromKitName("FMODEcho", name);
    EXPECT_STREQ(name, "FMODEcho");
    // The text has 40 characters and the buffer 32 bytes, so 31 are kept and the last byte ends
    // the string.
    MixerEffectNameFromKitName("A name well beyond thirty-one characters", name);
    EXPECT_EQ(strlen(name), 31u);

    MixerEffectEntry entry;
    entry.SetKitType(*system, FMOD_DSP_TYPE_ECHO);
    ASSERT_NE(entry.definition, nullptr);
    EXPECT_FALSE(entry.failed);
    EXPECT_STREQ(entry.definition->Effect().name, "Echo");
    EXPECT_STREQ(entry.definition->Kit().name, "Echo");
    ASSERT_EQ(entry.definition->Effect().parameterCount, 5u);
    const AudioEffectParameterDefinition& delay = entry.definition->Effect().parameterDefinitions[0];
    EXPECT_STREQ(delay.name, "Delay");
    EXPECT_EQ(delay.defaultValue, 500.0f);
    EXPECT_EQ(delay.displayExponent, 3.0f);
    const AudioEffectParameterDefinition& decay = entry.definition->Effect().parameterDefinitions[1];
    EXPECT_EQ(decay.displayScale, 100.0f);
    EXPECT_STREQ(entry.definition->Kit().paramdesc[0].description, "Delay of the echo.");
    entry.Release();

    LogCapture capture;
    MixerEffectEntry unknown;
    // The kit can't make type 77, so the entry is marked as failed and the message names the
    // number; the entry is still released like the others.
    unknown.SetKitType(*system, static_cast<FMOD_DSP_TYPE>(77));
    EXPECT_TRUE(unknown.failed);
    EXPECT_TRUE(capture.Contains("Instantiation of FMOD effect type 77 failed"));
    unknown.Release();
}

TEST(MixerEffectParameterTest, KitLabelsGiveTheirUnitsScalesAndExponents)
{
    struct Case
    {
        const char* label;
        float maximum;
        const char* unit;
        float scale;
        float exponent;
    };
    // hz is respelled Hz while MS keeps its spelling, and both get exponent 3. A percentage is
    // scaled by 100 if its maximum is 1, so that 0.5 shows as 50, and by 1 if its range already
    // runs to 100.
    const Case cases[] = {
        {"hz", 20000.0f, "Hz", 1.0f, 3.0f},
        {"MS", 1000.0f, "MS", 1.0f, 3.0f},
        {"%", 1.0f, "%", 100.0f, 1.0f},
        {"%", 100.0f, "%", 1.0f, 1.0f},
        {"dB", 10.0f, "dB", 1.0f, 1.0f},
    };
    for (const Case& row : cases)
    {
        FMOD_DSP_PARAMETERDESC kit{};
        kit.max = row.maximum;
        kit.defaultval = 0.5f;
        snprintf(kit.name, sizeof(kit.name), "%s", "Value");
        snprintf(kit.label, sizeof(kit.label), "%s", row.label);
        kit.description = "A value.";
        FMOD_DSP_DESCRIPTION description{};
        snprintf(description.name, sizeof(description.name), "%s", "Described");
        description.numparameters = 1;
        description.paramdesc = &kit;
        // Create hands over one reference, which the Release at the end of the loop gives back;
        // kit and description, which the definition was made from, are still alive then.
        MixerEffectDefinition* definition = MixerEffectDefinition::Create();
        ASSERT_TRUE(definition->InitFromKitDescription(description));
        const AudioEffectParameterDefinition& parameter = definition->Effect().parameterDefinitions[0];
        EXPECT_STREQ(parameter.unit, row.unit) << row.label;
        EXPECT_EQ(parameter.displayScale, row.scale) << row.label << " " << row.maximum;
        EXPECT_EQ(parameter.displayExponent, row.exponent) << row.label;
        EXPECT_EQ(parameter.defaultValue, 0.5f);
        EXPECT_EQ(definition->Kit().read, &MixerEffectUnitRead);
        definition->Release();
    }
}

// A block of more input channels than the buffer was sized for is cleared only as far as the
// buffer goes (the sanitizer reports the write past it otherwise).
TEST_F(MixerEffectTest, TheHostClearsNoMoreOfASideChainThanItsCreatorGave)
{
    AudioEffectDefinition reader{};
    reader.structureSize = kAudioEffectDefinitionSize;
    reader.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    reader.flags = kAudioEffectFlagSideChainTarget;
    snprintf(reader.name, sizeof(reader.name), "%s", "SideChainReader");
    MixerEffectEntry entry;
    ASSERT_TRUE(entry.SetPluginDefinition(reader));
    // The buffer holds 128 floats, while the block read below has 64 frames of 8 channels, 512
    // floats. Clearing by the block's size would write 384 floats past the end.
    std::vector<float> sideChain(64 * 2, 5.0f);
    FMOD::DSP* unit = entry.CreateInstance(*system, nullptr, sideChain.data(), nullptr, nullptr, sideChain.size());
    ASSERT_NE(unit, nullptr);
    void* userData = nullptr;
    unit->getUserData(&userData);
    AudioEffectState& state = *static_cast<AudioEffectState*>(userData);
    EXPECT_EQ(state.sideChainFloats, sideChain.size());

    // A state that names the unit lets the test call the read callback directly, without a mix.
    FMOD_DSP_STATE kitState{unit, nullptr};
    std::vector<float> in(64 * 8, 1.0f);
    std::vector<float> out(64 * 8, 0.0f);
    AudioDSPClockRecord& clock = GetAudioDSPClockRecord();
    // The clock record is shared by the whole process, so its value is saved here and put back
    // before the unit goes.
    const uint64_t saved = clock.clock.load();
    // From 0 to 4096 is a gap, as a consecutive block would differ by 64; the whole buffer, filled
    // with 5, must read 0 afterwards.
    state.previousClock = 0;
    clock.clock.store(4096);
    EXPECT_EQ(MixerEffectUnitRead(&kitState, in.data(), out.data(), 64, 8, 8), FMOD_OK);
    for (float value : sideChain)
        ASSERT_EQ(value, 0.0f);
    clock.clock.store(saved);
    unit->release();
    entry.Release();
}

TEST_F(MixerEffectTest, TheSideChainBufferIsClearedAfterConsecutiveBlocksAndBeforeAfterAGap)
{
    AudioEffectDefinition reader{};
    reader.structureSize = kAudioEffectDefinitionSize;
    reader.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    reader.flags = kAudioEffectFlagSideChainTarget;
    snprintf(reader.name, sizeof(reader.name), "%s", "SideChainReader");
    reader.process = &SideChainProbeProcess;
    MixerEffectEntry entry;
    ASSERT_TRUE(entry.SetPluginDefinition(reader));
    static float sideChain[64 * 2];
    FMOD::DSP* unit = entry.CreateInstance(*system, nullptr, sideChain, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    void* userData = nullptr;
    unit->getUserData(&userData);
    AudioEffectState& state = *static_cast<AudioEffectState*>(userData);
    EXPECT_EQ(state.flags & kAudioEffectStateSideChainTarget, kAudioEffectStateSideChainTarget);
    EXPECT_EQ(state.hostVersion, kAudioEffectHostVersion);
    EXPECT_EQ(state.structureSize, 80u);
    EXPECT_EQ(state.engineClock, &GetAudioDSPClockRecord());

    FMOD_DSP_STATE kitState{unit, nullptr};
    float in[64 * 2] = {};
    float out[64 * 2] = {};
    AudioDSPClockRecord& clock = GetAudioDSPClockRecord();
    const uint64_t saved = clock.clock.load();
    // One step is one block: the clock it runs at, what the process callback must find in the
    // buffer, and what must be left after the host returns.
    struct Step
    {
        uint64_t clock;
        float seenAtProcess;
        float afterwards;
    };
    // The first block follows clock 0 by one block; then one more; then a gap; then consecutive.
    state.previousClock = 1000;
    // A block is consecutive when its clock is the previous one plus 64. At 1064, 1128 and 5064
    // the unit sees the 3 and the host clears the buffer afterwards for the next sends. At 5000,
    // 3872 after 1128, the contents are stale: the buffer is cleared first, the unit sees 0, and
    // its 7 stays.
    const Step steps[] = {{1064, 3.0f, 0.0f}, {1128, 3.0f, 0.0f}, {5000, 0.0f, 7.0f}, {5064, 3.0f, 0.0f}};
    for (const Step& step : steps)
    {
        sideChain[0] = 3.0f;
        clock.clock.store(step.clock);
        EXPECT_EQ(MixerEffectUnitRead(&kitState, in, out, 64, 2, 2), FMOD_OK);
        EXPECT_EQ(g_SideChainSeenAtProcess, step.seenAtProcess) << step.clock;
        EXPECT_EQ(sideChain[0], step.afterwards) << step.clock;
        EXPECT_EQ(state.previousClock, step.clock);
    }
    clock.clock.store(saved);
    unit->release();
    entry.Release();
}

TEST_F(MixerEffectTest, AUnitWithoutItsStateAnswersInvalidHandleToEveryCallback)
{
    AudioEffectDefinition gain = MakeTestDefinition("Cleared");
    MixerEffectEntry entry;
    ASSERT_TRUE(entry.SetPluginDefinition(gain));
    FMOD::DSP* unit = entry.CreateInstance(*system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    // The state pointer is kept so that it can be given back; the unit can't release its plug-in
    // data without it.
    void* state = nullptr;
    unit->getUserData(&state);
    unit->setUserData(nullptr);
    FMOD_DSP_STATE kitState{unit, nullptr};
    float buffer[8] = {};
    float value = 0.0f;
    // The kit's own calls pass the callbacks' answer on, and the callbacks called directly give
    // the same code, so a missing state is reported on both ways in.
    EXPECT_EQ(unit->setParameter(0, 1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(unit->getParameter(0, &value, nullptr, 0), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(unit->reset(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(unit->setPosition(3), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(MixerEffectUnitRead(&kitState, buffer, buffer, 4, 2, 2), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(MixerEffectUnitCreate(&kitState), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(MixerEffectUnitRelease(&kitState), FMOD_ERR_INVALID_HANDLE);
    // Given back its state, the unit releases normally.
    unit->setUserData(state);
    unit->release();
    entry.Release();
    // One release and not two: the refused MixerEffectUnitRelease above never reached the plug-in.
    EXPECT_EQ(g_TestReleases, 1);
}

TEST_F(MixerEffectTest, AProcessErrorReportsUnsupportedForItsBlockWhileTheClockAdvances)
{
    AudioEffectDefinition gain = MakeTestDefinition("Failing");
    MixerEffectEntry entry;
    ASSERT_TRUE(entry.SetPluginDefinition(gain));
    FMOD::DSP* unit = entry.CreateInstance(*system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    // The unit has to hang in a group of the manager, or Update wouldn't pull a block through it.
    ASSERT_EQ(manager->GetChannelGroup_NoFX_IgnoreVolume()->addDSP(unit, nullptr), FMOD_OK);
    void* userData = nullptr;
    unit->getUserData(&userData);
    const AudioEffectState& state = *static_cast<AudioEffectState*>(userData);
    g_TestProcessResult = 5;
    const uint64_t before = GetAudioDSPClockRecord().clock.load();
    manager->Update();
    EXPECT_EQ(unit->LastReadResult(), FMOD_ERR_UNSUPPORTED);
    // The clock is noted even though the process failed. If it weren't, the next block would look
    // like one after a gap.
    EXPECT_EQ(state.previousClock, before);
    g_TestProcessResult = 0;
    manager->Update();
    EXPECT_EQ(unit->LastReadResult(), FMOD_OK);
    // The unit runs below the master DSP, so it sees each block's clock before the master adds it.
    EXPECT_EQ(state.previousClock, before + 1024);
    EXPECT_EQ(state.dspBlockLength, 1024u);
    EXPECT_EQ(state.sampleRate, 48000u);
    unit->release();
    entry.Release();
}

TEST_F(MixerEffectTest, ADefinitionIsFreedWithTheReleaseOfItsLastUnit)
{
    const int64_t audioBefore = GetMemoryLabelLiveBytes(kMemAudio);
    AudioEffectDefinition gain = MakeTestDefinition("Counted", kAudioEffectFlagSpatializer);
    MixerEffectEntry entry;
    ASSERT_TRUE(entry.SetPluginDefinition(gain));
    MixerEffectDefinition* definition = entry.definition;
    float* spatializer = nullptr;
    FMOD::DSP* first = entry.CreateInstance(*system, nullptr, nullptr, nullptr, &spatializer);
    FMOD::DSP* second = entry.CreateInstance(*system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(spatializer, nullptr);
    // The block starts as two 4 × 4 identity matrices, at floats 0 to 15 and 16 to 31, whose
    // diagonals step by 5; the six floats after them start at 0.
    for (int index = 0; index < 38; ++index)
    {
        const bool diagonal = index == 0 || index == 5 || index == 10 || index == 15 || index == 16 || index == 21 ||
                              index == 26 || index == 31;
        EXPECT_EQ(spatializer[index], diagonal ? 1.0f : 0.0f) << index;
    }
    // The entry and the two units hold one reference each. The entry goes first, so the units have
    // to keep the definition alive by themselves, and the last of them frees it; definition must
    // not be read after that.
    EXPECT_EQ(definition->References(), 3);
    entry.Release();
    EXPECT_EQ(definition->References(), 2);
    first->release();
    EXPECT_EQ(definition->References(), 1);
    second->release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBefore);
}

TEST_F(MixerEffectTest, TheRegistryIsEmptyWhileAudioIsDisabled)
{
    AudioEffectDefinition gain = MakeTestDefinition("TestGain");
    g_FirstExports[0] = &gain;
    g_FirstCount = 1;
    manager->SetDisableAudio(true);
    // The count starts at 5 so that the 0 below must have been written by the call.
    int32_t count = 5;
    EXPECT_EQ(GetMixerEffectDefinitions(count), nullptr);
    EXPECT_EQ(count, 0);
    manager->SetDisableAudio(false);
}

TEST_F(MixerEffectTest, PluginLookUpsFindTheNamedDefinitionOfTheirKindAndAnEmptyNameAsksNoPlugin)
{
    AudioEffectDefinition spatializer = MakeTestDefinition("Spatial", kAudioEffectFlagSpatializer);
    AudioEffectDefinition decoder = MakeTestDefinition("Decoder", kAudioEffectFlagAmbisonicDecoder);
    AudioEffectDefinition plain = MakeTestDefinition("Plain");
    g_FirstExports[0] = &plain;
    g_FirstExports[1] = &spatializer;
    g_FirstExports[2] = &decoder;
    g_FirstCount = 3;
    g_FirstPluginAsked = 0;
    // No plug-in names are set yet, so the look-ups answer without asking a plug-in for its list,
    // as the counter shows.
    EXPECT_FALSE(manager->HasSpatializerPlugin());
    EXPECT_EQ(manager->GetSpatializerDefinition(), nullptr);
    EXPECT_EQ(manager->GetAmbisonicDecoderDefinition(kAudioEffectFlagAmbisonicDecoder), nullptr);
    EXPECT_TRUE(manager->GetSpatializerPluginNameInUse().empty());
    EXPECT_EQ(g_FirstPluginAsked, 0);

    // A name that no plug-in exports is no error: the look-up finds nothing.
    manager->SetPluginNames("Missing", "Plain");
    LogCapture capture;
    // This tells whether a name is set, not whether a plug-in exports it, so it is true while the
    // definition below is null.
    EXPECT_TRUE(manager->HasSpatializerPlugin());
    EXPECT_EQ(manager->GetSpatializerDefinition(), nullptr);
    EXPECT_TRUE(manager->GetSpatializerPluginNameInUse().empty());
    // A definition not flagged for the kind is not taken.
    EXPECT_EQ(manager->GetAmbisonicDecoderDefinition(kAudioEffectFlagAmbisonicDecoder), nullptr);
    EXPECT_TRUE(capture.Entries().empty());

    manager->SetPluginNames("Spatial", "Decoder");
    MixerEffectEntry* found = manager->GetSpatializerDefinition();
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->definition->Effect().name, "Spatial");
    MixerEffectEntry* decoding = manager->GetAmbisonicDecoderDefinition(kAudioEffectFlagAmbisonicDecoder);
    ASSERT_NE(decoding, nullptr);
    EXPECT_STREQ(decoding->definition->Effect().name, "Decoder");
    EXPECT_EQ(manager->GetSpatializerPluginNameInUse(), "Spatial");
    // Once cached, the name answers without asking the plug-ins again.
    const int asked = g_FirstPluginAsked;
    EXPECT_EQ(manager->GetSpatializerPluginNameInUse(), "Spatial");
    EXPECT_EQ(g_FirstPluginAsked, asked);
    EXPECT_EQ(manager->GetAmbisonicDecoderPluginNameInUse(), "Decoder");
}

// The gain plug-in the build makes as a shared object, opened and registered as the loader does for
// a game's plug-in (once: the process's plug-in list never shrinks).
TEST_F(MixerEffectTest, ASharedObjectPluginsEffectIsListedProcessesABlockAndKeepsItsParameters)
{
    // Static, so that a repeated run of this test in the same process neither opens nor registers
    // the library again. It is never closed here, because the plug-in list goes on using its
    // functions.
    static void* s_Library = nullptr;
    if (s_Library == nullptr)
    {
        // RTLD_NOW resolves the symbols at once, so a missing one fails here with dlerror's
        // message and not at a later call; RTLD_LOCAL keeps the plug-in's names from the rest of
        // the program.
        s_Library = dlopen(TestProgramPath("libQueltAudioGainPlugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_Library, nullptr) << dlerror();
        RegisterNativePluginEntryPoints(s_Library);
    }
    int32_t count = 0;
    MixerEffectEntry* entry = Refresh("PluginGain", count);
    ASSERT_NE(entry, nullptr);
    // The count is compared with itself, not with a number, since other effects may be listed as
    // well.
    const int32_t listed = count;
    EXPECT_EQ(Refresh("PluginGain", count), entry);
    EXPECT_EQ(count, listed);
    EXPECT_EQ(entry->definition->Effect().parameterCount, 2u);
    EXPECT_STREQ(entry->definition->Kit().paramdesc[1].name, "Bias");

    FMOD::DSP* unit = entry->CreateInstance(*system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->setParameter(0, 3.0f), FMOD_OK);
    ASSERT_EQ(unit->setParameter(1, -0.5f), FMOD_OK);
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(unit->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
    EXPECT_EQ(value, 3.0f);
    EXPECT_STREQ(text, "3.00");
    EXPECT_EQ(unit->getParameter(1, &value, nullptr, 0), FMOD_OK);
    EXPECT_EQ(value, -0.5f);

    CapturedBlock captured;
    PlayConstantBlockThrough(unit, captured);
    EXPECT_EQ(unit->LastReadResult(), FMOD_OK);
    // The mono 0.25 after the centre gain is tripled, then lowered by 0.5: the gain comes first
    // and the bias after it, as the other order would give a different value.
    for (int index = 0; index < 1024 * 2; ++index)
        ASSERT_EQ(captured.samples[index], 0.25f * kAudioKitCentreGain * 3.0f - 0.5f) << index;
    unit->release();
}

namespace
{
FMOD_RESULT QuarterLevelRead(FMOD::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    for (unsigned int index = 0; index < length / sizeof(float); ++index)
        samples[index] = 0.25f;
    return FMOD_OK;
}
} // namespace

// A channel's own unit (the ambisonic decoder of a source) comes from the definition of its kind,
// sits between the channel and its group while it is attached, and goes with the channel.
TEST_F(MixerEffectTest, AChannelsOwnDecoderUnitProcessesItsSoundUntilItIsReleased)
{
    AudioEffectDefinition decoder = MakeTestDefinition("Decoder", kAudioEffectFlagAmbisonicDecoder);
    g_FirstExports[0] = &decoder;
    g_FirstCount = 1;
    manager->SetPluginNames("", "Decoder");
    SoundManager* sounds = manager->GetSoundManager();
    ASSERT_NE(sounds, nullptr);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // In bytes: 1024 mono floats. The loop flag repeats them, so the channel doesn't end during
    // the blocks mixed below.
    info.length = 1024 * sizeof(float);
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &QuarterLevelRead;
    SoundHandle handle;
    ASSERT_EQ(sounds->CreateSoundInternal("quarter", FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, handle,
                  0, nullptr),
        FMOD_OK);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Only the decoder kind makes a unit.
    EXPECT_EQ(channel->AttachDSP(1, nullptr), nullptr);
    FMOD::DSP* unit = channel->AttachDSP(4, nullptr);
    ASSERT_NE(unit, nullptr);
    // A second attach gives back the unit the channel already has, so a repeated call can't stack
    // decoders.
    EXPECT_EQ(channel->AttachDSP(4, nullptr), unit);
    ASSERT_EQ(unit->setParameter(1, 0.125f), FMOD_OK);
    FMOD::DSP* head = nullptr;
    channel->GetFMODChannel()->getDSPHead(&head);
    EXPECT_EQ(head, unit);
    std::vector<float> block(1024 * 2);
    system->MixBlock(block.data());
    system->MixBlock(block.data());
    // The offset isn't scaled by the centre gain, so the unit works on the signal after the pan to
    // stereo. Indices 100 and 101 are the left and right of frame 50.
    EXPECT_EQ(block[100], 0.25f * kAudioKitCentreGain + 0.125f);
    EXPECT_EQ(block[101], 0.25f * kAudioKitCentreGain + 0.125f);
    const int releases = g_TestReleases;
    channel->ReleaseDSP();
    EXPECT_EQ(g_TestReleases, releases + 1);
    EXPECT_EQ(channel->GetDSP(), nullptr);
    system->MixBlock(block.data());
    EXPECT_EQ(block[100], 0.25f * kAudioKitCentreGain);
    // A unit attached again goes when the channel stops.
    ASSERT_NE(channel->AttachDSP(4, nullptr), nullptr);
    // Stopping releases the unit along with the channel, and the handle then no longer names a
    // live one.
    channel->Stop();
    EXPECT_EQ(g_TestReleases, releases + 2);
    EXPECT_FALSE(channel.IsValid());
}

// A spatialized source's plug-in unit: made by the source's groups, before the effects in the dry
// group or after them in the wet group, released when the source stops spatializing; a named
// spatializer no plug-in exports is warned about.
TEST_F(MixerEffectTest, ASpatializedSourcesUnitSitsBeforeItsEffectsOrAfterThemAndGoesWithTheSwitch)
{
    AudioEffectDefinition spatial = MakeTestDefinition("Spatial", kAudioEffectFlagSpatializer);
    g_FirstExports[0] = &spatial;
    g_FirstCount = 1;
    manager->SetPluginNames("Spatial", "");
    GameObject& speaker = CreateGameObject("Speaker", {"Transform", "AudioSource", "AudioEchoFilter"});
    auto* source = static_cast<AudioSource*>(FindComponentOfType(speaker, *AudioSource::GetClassTypeRecord()));
    auto* echo = static_cast<AudioEchoFilter*>(FindComponentOfType(speaker, *AudioEchoFilter::GetClassTypeRecord()));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(echo, nullptr);
    source->SetupGroups();
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
    const uint32_t changes = source->GetSpatializerChangeCount();
    source->SetSpatialize(true);
    FMOD::DSP* unit = source->GetSpatializerDSP();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(source->GetSpatializerChangeCount(), changes + 1);
    auto headOf = [](FMOD::ChannelGroup* group) {
        FMOD::DSP* head = nullptr;
        group->getDSPHead(&head);
        return head;
    };
    EXPECT_EQ(headOf(source->GetDryGroup()), unit);
    EXPECT_EQ(headOf(source->GetWetGroup()), echo->GetDSP());
    // Moving behind the effects takes the unit from the dry group to the head of the wet group,
    // with the echo as its input. The same unit moves; none is made anew.
    source->SetSpatializePostEffects(true);
    EXPECT_EQ(headOf(source->GetWetGroup()), unit);
    FMOD::DSP* below = nullptr;
    unit->getInput(0, &below, nullptr);
    EXPECT_EQ(below, echo->GetDSP());
    EXPECT_NE(headOf(source->GetDryGroup()), unit);
    // With the effects bypassed the unit goes back before them.
    source->SetBypassEffects(true);
    EXPECT_EQ(headOf(source->GetDryGroup()), unit);
    source->SetBypassEffects(false);
    EXPECT_EQ(headOf(source->GetWetGroup()), unit);
    // A channel of the source gets the kit's panning neutral and the plug-in's block the values.
    GameObject& ears = CreateGameObject("Ears", {"Transform", "AudioListener"});
    // 3 and 4 along two axes give a distance of 5 from the ears at the origin.
    speaker.GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 4.0f));
    source->SetSpatialBlend(1.0f);
    // A pan other than 0, so that the 0 read from the channel below shows it was overridden for
    // the plug-in.
    source->SetPanStereo(0.5f);
    AudioSampleProvider* provider = source->AddSampleProvider(1, 48000);
    ASSERT_NE(provider, nullptr);
    source->UpdateChannels();
    source->UpdateChannels();
    FMOD::Channel* channel = provider->channel->GetFMODChannel();
    ASSERT_NE(channel, nullptr);
    float level = -1.0f;
    channel->get3DPanLevel(&level);
    EXPECT_EQ(level, 0.0f);
    float pan = -1.0f;
    channel->getPan(&pan);
    EXPECT_EQ(pan, 0.0f);
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    channel->getReverbProperties(&reverb);
    EXPECT_EQ(reverb.Room, -10000);
    EXPECT_EQ(provider->channel->m_DistanceAttenuation.load(), 1.0f);
    // Five units away (attenuation 0.2), fully spatial as the plug-in was told: after the effects
    // the plug-in's input is mixed at the attenuation; before them the volume carries it.
    EXPECT_FLOAT_EQ(source->GetCache().attenuation, 0.2f);
    // The attenuation of 0.2 is applied once on either path: volume 1 with mix 0.2 here, volume
    // 0.2 with mix 1 after the switch below. Applied in both places it would come to 0.04.
    EXPECT_FLOAT_EQ(source->GetCache().volume, 1.0f);
    FMOD::DSPConnection* input = nullptr;
    ASSERT_EQ(unit->getInput(0, nullptr, &input), FMOD_OK);
    float mix = 0.0f;
    input->getMix(&mix);
    EXPECT_FLOAT_EQ(mix, 0.2f);
    source->SetSpatializePostEffects(false);
    source->UpdateChannels();
    EXPECT_FLOAT_EQ(source->GetCache().volume, 0.2f);
    // The unit has moved back to the dry group, so its input connection is fetched anew and the
    // old pointer isn't reused.
    ASSERT_EQ(unit->getInput(0, nullptr, &input), FMOD_OK);
    input->getMix(&mix);
    EXPECT_FLOAT_EQ(mix, 1.0f);
    source->RemoveSampleProvider(provider);
    DestroyObject(&ears);
    const int releases = g_TestReleases;
    source->SetSpatialize(false);
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
    EXPECT_EQ(g_TestReleases, releases + 1);
    EXPECT_EQ(headOf(source->GetWetGroup()), echo->GetDSP());

    manager->SetPluginNames("Missing", "");
    LogCapture capture;
    source->SetSpatialize(true);
    EXPECT_EQ(source->GetSpatializerDSP(), nullptr);
    EXPECT_TRUE(capture.Contains("An audio spatializer is specified in the audio project settings, but the associated plugin "
                                 "was not found or initialized properly."));
    DestroyObject(&speaker);
}

namespace
{
// A spatializer that halves the source's rolloff value through its block's callback, or refuses.
int32_t g_DistanceCallbackResult = 0;
float g_DistanceCallbackSeen = -1.0f;

// The halved value is written even if the result is a refusal, so the test can show that the host
// ignores it then: a rolloff of 0.2 becomes 0.1 on result 0 and stays 0.2 on 1.
int32_t HalvingDistanceAttenuation(AudioEffectState*, float distance, float attenuationIn, float* attenuationOut)
{
    g_DistanceCallbackSeen = distance;
    *attenuationOut = attenuationIn * 0.5f;
    return g_DistanceCallbackResult;
}

int32_t HalvingSpatializerCreate(AudioEffectState* state)
{
    // The spatializer block is already in place when create runs, so a plug-in can set its
    // distance callback there before the first update.
    reinterpret_cast<AudioSpatializerData*>(state->spatializerData)->distanceAttenuation = &HalvingDistanceAttenuation;
    return TestGainCreate(state);
}

// A source five units from the ears (rolloff 1/5), fully spatial, with a looping script clip.
struct SpatialScene
{
    // The members below are initialised before this body runs, so ears and speaker exist here.
    // From (1, 0, 0) to (4, 0, 4) is 3 along x and 4 along z, a distance of 5.
    SpatialScene()
    {
        clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        clip->InitScriptClip("level", 96000, 1, 48000, false);
        ears->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
        speaker.GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 4.0f));
        source = static_cast<AudioSource*>(FindComponentOfType(speaker, *AudioSource::GetClassTypeRecord()));
        source->SetClipInstanceID(clip->GetInstanceID());
        source->SetSpatialBlend(1.0f);
        source->SetLoop(true);
    }
    // The ears take their place first, as the manager's update does.
    void Update()
    {
        // Null once a test has destroyed the ears; the source's updates then go on without them.
        if (ears != nullptr)
            static_cast<AudioListener*>(FindComponentOfType(*ears, *AudioListener::GetClassTypeRecord()))->UpdateListenerState();
        source->UpdateChannels();
    }
    ~SpatialScene()
    {
        // The speaker goes first, as its source plays the clip, and the clip goes last. A test
        // that destroys the ears must set the pointer to null, or they would be destroyed twice.
        DestroyObject(&speaker);
        if (ears != nullptr)
            DestroyObject(ears);
        DestroyObjectInstance(clip);
    }
    AudioClip* clip = nullptr;
    GameObject* ears = &CreateGameObject("Ears", {"Transform", "AudioListener"});
    GameObject& speaker = CreateGameObject("Speaker", {"Transform", "AudioSource"});
    AudioSource* source = nullptr;
};

float InputMix(FMOD::DSP* unit)
{
    FMOD::DSPConnection* input = nullptr;
    // -1 remains if the unit has no input, which none of the expected mixes matches.
    float mix = -1.0f;
    if (unit->getInput(0, nullptr, &input) == FMOD_OK && input != nullptr)
        input->getMix(&mix);
    return mix;
}
} // namespace

// What a spatializer learns each update: the two matrices after the channels, and its callback's
// attenuation in place of the rolloff (only when it answers 0).
TEST_F(MixerEffectTest, ASpatializersBlockGetsTheMatricesAndItsCallbackReplacesTheRolloff)
{
    AudioEffectDefinition spatial = MakeTestDefinition("Halving", kAudioEffectFlagSpatializer);
    spatial.create = &HalvingSpatializerCreate;
    g_FirstExports[0] = &spatial;
    g_FirstCount = 1;
    manager->SetPluginNames("Halving", "");
    SpatialScene scene;
    AudioSource* source = scene.source;
    source->SetSpatialize(true);
    source->Play(0.0);
    ASSERT_NE(source->GetSpatializerDSP(), nullptr);
    g_DistanceCallbackResult = 0;
    scene.Update();
    scene.Update();
    EXPECT_FLOAT_EQ(g_DistanceCallbackSeen, 5.0f);
    // The rolloff at distance 5 is 1 / 5 = 0.2, and the callback halved it.
    EXPECT_FLOAT_EQ(source->GetCache().attenuation, 0.1f);
    // Before the effects the volume carries the plug-in's value, the unit's input stays whole.
    EXPECT_FLOAT_EQ(source->GetCache().volume, 0.1f);
    EXPECT_EQ(InputMix(source->GetSpatializerDSP()), 1.0f);
    const AudioSpatializerData* record = nullptr;
    {
        void* userData = nullptr;
        ASSERT_EQ(source->GetSpatializerDSP()->getUserData(&userData), FMOD_OK);
        // The pointer into the unit's state stays good while the source keeps this unit, so the
        // checks below see the values that later updates write.
        record = reinterpret_cast<const AudioSpatializerData*>(static_cast<AudioEffectState*>(userData)->spatializerData);
    }
    // Column-major: the translation is the last column.
    EXPECT_EQ(record->sourceMatrix[12], 4.0f);
    // Elements 12, 13 and 14 are x, y and z: the speaker stands at x = 4, z = 4.
    EXPECT_EQ(record->sourceMatrix[14], 4.0f);
    EXPECT_EQ(record->sourceMatrix[15], 1.0f);
    // The listener's matrix leads from the world to the ears, so the ears at x = 1 appear as -1.
    EXPECT_EQ(record->listenerMatrix[12], -1.0f);
    EXPECT_EQ(record->spatialBlend, 1.0f);
    g_DistanceCallbackResult = 1;
    scene.Update();
    EXPECT_FLOAT_EQ(source->GetCache().attenuation, 0.2f);
    // Without ears the plug-in is told the source's own place for both.
    DestroyObject(scene.ears);
    scene.ears = nullptr;
    scene.speaker.GetTransform()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    scene.Update();
    // Plus 2 and not -2: without ears this holds the source's place itself, not an inverse.
    EXPECT_EQ(record->listenerMatrix[12], 2.0f);
    EXPECT_EQ(record->sourceMatrix[12], 2.0f);
}

// A plug-in that attenuates by itself gets the signal whole (volume and mix 1); the dry group
// learns the blended attenuation as its audibility. After the effects the mix carries it.
TEST_F(MixerEffectTest, ASelfAttenuatingSpatializerLeavesTheSignalWholeAndTellsTheGroupItsAudibility)
{
    AudioEffectDefinition spatial =
        MakeTestDefinition("Attenuating", kAudioEffectFlagSpatializer | kAudioEffectFlagAppliesDistanceAttenuation);
    AudioEffectDefinition plain = MakeTestDefinition("Plain", kAudioEffectFlagSpatializer);
    g_FirstExports[0] = &spatial;
    g_FirstExports[1] = &plain;
    g_FirstCount = 2;
    // volume is the source's, mix the level of the unit's input, and audibility the factor told to
    // the dry group.
    struct Row
    {
        const char* plugin;
        bool postEffects;
        float volume;
        float mix;
        float audibility;
    };
    // Volume times mix is the attenuation applied by the host: 1 in the Attenuating rows, 0.2 in
    // the Plain ones. The group's factor covers what the volume doesn't show, so it is 0.2 except
    // in the Plain row before the effects, where the volume already holds the 0.2.
    for (const Row& row : {Row{"Attenuating", false, 1.0f, 1.0f, 0.2f}, Row{"Attenuating", true, 1.0f, 1.0f, 0.2f},
             Row{"Plain", false, 0.2f, 1.0f, 1.0f}, Row{"Plain", true, 1.0f, 0.2f, 0.2f}})
    {
        SCOPED_TRACE(testing::Message() << row.plugin << " post " << row.postEffects);
        // The name has to be set before the scene's source is told to spatialize, because the unit
        // is made at that point.
        manager->SetPluginNames(row.plugin, "");
        SpatialScene scene;
        scene.source->SetSpatialize(true);
        scene.source->SetSpatializePostEffects(row.postEffects);
        scene.source->Play(0.0);
        ASSERT_NE(scene.source->GetSpatializerDSP(), nullptr);
        scene.Update();
        scene.Update();
        EXPECT_FLOAT_EQ(scene.source->GetCache().attenuation, 0.2f);
        EXPECT_FLOAT_EQ(scene.source->GetCache().volume, row.volume);
        EXPECT_FLOAT_EQ(InputMix(scene.source->GetSpatializerDSP()), row.mix);
        float audibility = -1.0f;
        ASSERT_EQ(scene.source->GetDryGroup()->getAudibilityFactor(&audibility), FMOD_OK);
        EXPECT_FLOAT_EQ(audibility, row.audibility);
        float gain = 0.0f;
        EXPECT_TRUE(scene.source->SetSpatializerFloat(0, 2.5f));
        EXPECT_TRUE(scene.source->GetSpatializerFloat(0, &gain));
        EXPECT_EQ(gain, 2.5f);
        EXPECT_FALSE(scene.source->GetSpatializerFloat(0, nullptr));
    }
    // A source that was never spatialized has no unit, so both calls answer false.
    SpatialScene plainSource;
    float unused = 0.0f;
    EXPECT_FALSE(plainSource.source->SetSpatializerFloat(0, 1.0f));
    EXPECT_FALSE(plainSource.source->GetSpatializerFloat(0, &unused));
}

// The ambisonic decoder's parameters: nothing stored before a decoder is named, then an array as
// long as its definition; a channel of an ambisonic clip gets its decoder with the stored values
// and takes the decoder's own for the rest; the kit's panning and reverb send are neutral and the
// attenuation goes into the channel's volume, blended by the spatial blend the record was told.
TEST_F(MixerEffectTest, AnAmbisonicClipsChannelGetsADecoderWithTheStoredParametersAndTheAttenuationInItsVolume)
{
    AudioEffectDefinition decoder = MakeTestDefinition("Decoder", kAudioEffectFlagAmbisonicDecoder);
    g_FirstExports[0] = &decoder;
    g_FirstCount = 1;
    SpatialScene scene;
    AudioSource* source = scene.source;
    float value = 0.0f;
    // With no decoder named the value is refused, yet the parameter record exists afterwards with
    // an empty array.
    EXPECT_FALSE(source->SetAmbisonicDecoderFloat(1, 0.5f));
    ASSERT_NE(source->GetAmbisonicParameters(), nullptr);
    EXPECT_EQ(source->GetAmbisonicParameters()->values.size(), 0u);
    manager->SetPluginNames("", "Decoder");
    // Naming the decoder gives the array its definition's length of 2, so indices 0 and 1 are
    // valid and 2 and -1 are refused.
    EXPECT_TRUE(source->SetAmbisonicDecoderFloat(1, 0.5f));
    EXPECT_FALSE(source->SetAmbisonicDecoderFloat(2, 0.5f));
    EXPECT_FALSE(source->SetAmbisonicDecoderFloat(-1, 0.5f));
    // Index 0 is within the array but was never set, and that is told apart from a stored value.
    EXPECT_FALSE(source->GetAmbisonicDecoderFloat(0, &value));
    EXPECT_TRUE(source->GetAmbisonicDecoderFloat(1, &value));
    EXPECT_EQ(value, 0.5f);

    scene.clip->m_Ambisonic = true;
    // Playing makes the channel and its decoder, to which the stored offset of 0.5 is passed.
    source->Play(0.0);
    SoundChannelInstance* instance = source->GetChannel().GetInstance();
    ASSERT_NE(instance, nullptr);
    FMOD::DSP* unit = instance->GetDSP();
    ASSERT_NE(unit, nullptr);
    float offset = 0.0f;
    unit->getParameter(1, &offset, nullptr, 0);
    EXPECT_EQ(offset, 0.5f);
    // The decoder's own gain (1) is taken for the value never set.
    EXPECT_TRUE(source->GetAmbisonicDecoderFloat(0, &value));
    EXPECT_EQ(value, 1.0f);
    // With a decoder running, a set value reaches the live unit at once, without another Play.
    EXPECT_TRUE(source->SetAmbisonicDecoderFloat(0, 3.0f));
    float gain = 0.0f;
    unit->getParameter(0, &gain, nullptr, 0);
    EXPECT_EQ(gain, 3.0f);

    scene.Update();
    scene.Update();
    FMOD::Channel* channel = instance->GetFMODChannel();
    ASSERT_NE(channel, nullptr);
    float level = -1.0f;
    channel->get3DPanLevel(&level);
    EXPECT_EQ(level, 0.0f);
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    channel->getReverbProperties(&reverb);
    EXPECT_EQ(reverb.Room, -10000);
    const AudioSource::AmbisonicParameters& parameters = *source->GetAmbisonicParameters();
    EXPECT_EQ(parameters.record.spatialBlend, 1.0f);
    EXPECT_EQ(parameters.record.reverbZoneMix, 1.0f);
    EXPECT_EQ(parameters.record.outputChannelCount, 2);
    EXPECT_EQ(parameters.record.sourceMatrix[12], 4.0f);
    EXPECT_FLOAT_EQ(instance->m_EffectGain, 0.2f);
    // The attenuation of 1 / 5 goes into the channel's volume in full, because the spatial blend
    // is 1.
    EXPECT_FLOAT_EQ(instance->m_Volume, 0.2f);
    // The kit's 3D level is 0 on a decoded channel, so its rolloff value does not reach the mix twice.
    EXPECT_FLOAT_EQ(instance->m_DistanceAttenuation.load(), 0.2f);
    // Stopped so that the next Play starts afresh and has to look for a decoder under the new
    // name.
    source->Stop(true);

    // Without a decoder to make, the channel plays undecoded and the source says why.
    manager->SetPluginNames("", "Missing");
    LogCapture capture;
    source->Play(0.0);
    EXPECT_EQ(source->GetChannel().GetInstance() != nullptr ? source->GetChannel().GetInstance()->GetDSP() : nullptr, nullptr);
    EXPECT_TRUE(capture.Contains("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
                                 "successfully."));
}
