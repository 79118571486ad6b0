/*
 * Routes sound between effects of a mixer through a shared side-chain buffer. The send process
 * adds its scaled input to the buffer, and the receive process mixes the buffer into its own
 * signal. Neither clears it, so several sends can add up, and emptying it is left to
 * MixerEffectUnitRead.
 */
#include "Modules/Audio/Public/mixer/SendReceiveUnits.h"

#include <cstring>

#include "Modules/Audio/Public/mixer/AudioEffectSideChain.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitDefinition.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitState.h"

namespace
{
// Counts interleaved samples over all channels; a channel count of zero or less gives 0 instead of
// wrapping to a huge size.
size_t BlockSamples(uint32_t length, int32_t channels)
{
    return channels > 0 ? static_cast<size_t>(length) * static_cast<size_t>(channels) : 0;
}
}

int32_t SendProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
    int32_t)
{
    const size_t samples = BlockSamples(length, inChannels);
    if (inBuffer != outBuffer)
        memcpy(outBuffer, inBuffer, samples * sizeof(float));
    MixerEffectMemory* memory = static_cast<MixerEffectMemory*>(state->unitData);
    const size_t reach = AudioEffectSideChainSamples(*state, length, inChannels);
    if (memory == nullptr || reach == 0)
        return 0;
    // The level ramps per sample over the whole block, so a level change never clicks.
    const float target = memory->level.load(std::memory_order_relaxed);
    float level = memory->currentLevel.load(std::memory_order_relaxed);
    // From level 0 to 1 over 4 samples the step is 0.25, so the gains are 0, 0.25, 0.5 and 0.75,
    // and the next block starts at 1.
    const float step = (target - level) / static_cast<float>(samples);
    float* sideChain = state->sideChainBuffer;
    for (size_t index = 0; index < samples; ++index)
    {
        // Samples beyond the buffer's reach are not sent, but the ramp runs on so that it ends at
        // the target.
        if (index < reach)
            sideChain[index] += inBuffer[index] * level;
        level += step;
    }
    memory->currentLevel.store(level, std::memory_order_relaxed);
    return 0;
}

int32_t ReceiveProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t)
{
    const size_t samples = BlockSamples(length, inChannels);
    const size_t reach = AudioEffectSideChainSamples(*state, length, inChannels);
    const float* sideChain = state->sideChainBuffer;
    for (size_t index = 0; index < reach; ++index)
        outBuffer[index] = inBuffer[index] + sideChain[index];
    // Samples the side chain does not cover pass through unchanged; when working in place they are
    // already there.
    if (inBuffer != outBuffer && reach < samples)
        memcpy(outBuffer + reach, inBuffer + reach, (samples - reach) * sizeof(float));
    return 0;
}

const AudioEffectDefinition& GetSendDefinition()
{
    static const AudioEffectDefinition definition = MakeAudioMixerUnitDefinition("Send", 0, &SendProcess);
    return definition;
}

const AudioEffectDefinition& GetReceiveDefinition()
{
    // The flag makes CreateInstance mark the state as a side-chain target, which is what has the
    // host clear its buffer.
    static const AudioEffectDefinition definition =
        MakeAudioMixerUnitDefinition("Receive", kAudioEffectFlagSideChainTarget, &ReceiveProcess);
    return definition;
}
