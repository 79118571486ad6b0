// Silencing a group on the main thread while the kit's no-sound thread mixes a plug-in effect on
// it: the mixer thread rewrites the clock bits of the effect's flags every block, so the main
// thread's muted bit must be written under the kit's DSP lock or a block can undo it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"

namespace
{
int32_t PassThrough(AudioEffectState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    for (uint32_t index = 0; index < length * static_cast<uint32_t>(inChannels); ++index)
        out[index] = in[index];
    return 0;
}

uint64_t Clock(FMOD::System& system)
{
    unsigned int high = 0;
    unsigned int low = 0;
    system.getDSPClock(&high, &low);
    return static_cast<uint64_t>(high) << 32 | low;
}

// The one effect of a one-group mixer, as the runtime holds it.
struct OneEffectMixer
{
    AudioMixerConstant constant;
    AudioMixerEffectConstant effect;
    MixerEffectMemory effects[1];
    uint8_t silenced[1] = {};
    AudioMixerMemory memory;
};
} // namespace

TEST(AudioMixerSilencingConcurrency, APluginEffectKeepsTheMutedBitItsGroupWasGivenWhileTheMixerRuns)
{
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);

    AudioEffectDefinition definition{};
    definition.structureSize = kAudioEffectDefinitionSize;
    definition.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    std::snprintf(definition.name, sizeof(definition.name), "%s", "PassThrough");
    definition.process = &PassThrough;
    MixerEffectEntry* entry = NewMixerEffectEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->SetPluginDefinition(definition));
    FMOD::DSP* unit = entry->CreateInstance(*system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(unit, nullptr);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(master->addDSP(unit, nullptr), FMOD_OK);
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), FMOD_OK);
    const AudioEffectState* state = static_cast<const AudioEffectState*>(userData);
    ASSERT_NE(state, nullptr);

    OneEffectMixer mixer;
    mixer.effect.type = kAudioMixerEffectFirstPlugin;
    mixer.effect.groupConstantIndex = 0;
    mixer.constant.groupCount = 1;
    mixer.constant.effectCount = 1;
    mixer.constant.effects.Set(&mixer.effect);
    mixer.effects[0].unit = unit;
    mixer.memory.effects = mixer.effects;
    mixer.memory.silencedGroups = mixer.silenced;

    // Toggles until the mixer thread has mixed a good many blocks beside them.
    const uint64_t start = Clock(*system);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int lost = 0;
    int toggles = 0;
    while ((Clock(*system) < start + 40 * 1024 || toggles < 20000) && std::chrono::steady_clock::now() < end)
    {
        const bool silenced = toggles % 2 == 0;
        SetGroupSilenced(mixer.constant, mixer.memory, 0, silenced);
        ++toggles;
        if (toggles % 16 == 0)
            std::this_thread::yield();
        AudioKitDSPLock lock(*system);
        if (((state->flags & kAudioEffectStateMuted) != 0) != silenced)
            ++lost;
    }
    EXPECT_GE(Clock(*system), start + 40 * 1024) << "the mixer thread mixed too little beside the toggles";
    EXPECT_EQ(lost, 0) << "of " << toggles;
    unit->release();
    DeleteMixerEffectEntry(entry);
    system->release();
}
