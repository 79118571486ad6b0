#include "Modules/Audio/Public/mixer/GroupFaderUnit.h"

#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/mixer/AudioMixerFastMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitDefinition.h"

void InitGroupFaderState(GroupFaderState& state, float sampleRate)
{
    const float samples = 0.3f * sampleRate;
    state.levelCoefficient = samples > 0.0f ? 1.0f - FastExp2(FastLog2(1.0f - 0.99f) / samples) : 1.0f;
}

int32_t GroupFaderProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t,
    int32_t outChannels)
{
    GroupFaderState* fader = static_cast<GroupFaderState*>(state->unitData);
    const size_t channels = outChannels > 0 ? static_cast<size_t>(outChannels) : 0;
    const size_t samples = static_cast<size_t>(length) * channels;
    if (fader == nullptr)
    {
        if (inBuffer != outBuffer)
            memcpy(outBuffer, inBuffer, samples * sizeof(float));
        return 0;
    }
    const uint32_t flags = fader->flags.load(std::memory_order_relaxed);
    const float target = fader->targetGain.load(std::memory_order_relaxed);
    const bool measure = (flags & kGroupFaderMeasureLevel) != 0;
    // A target at unity passes the signal untouched, wherever the ramp had got to.
    const bool ramp = (flags & kGroupFaderApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && length > 0;
    const float current = fader->currentGain.load(std::memory_order_relaxed);
    const float step = ramp ? (target - current) / static_cast<float>(length) : 0.0f;
    const float coefficient = fader->levelCoefficient;
    float level = fader->level.load(std::memory_order_relaxed);
    if (!ramp && inBuffer != outBuffer)
        memcpy(outBuffer, inBuffer, samples * sizeof(float));
    if (ramp || measure)
    {
        // One pass: each frame is scaled, then its peak feeds the level follower. The gain is taken
        // from the start and the frame index rather than summed step by step: a float sum drifts
        // short of the target by a few units in the last place per block, and once close the steps
        // are too small to move it further.
        for (size_t frame = 0; frame < length; ++frame)
        {
            const float gain = current + step * static_cast<float>(frame);
            const size_t first = frame * channels;
            float peak = 0.0f;
            for (size_t channel = 0; channel < channels; ++channel)
            {
                const float sample = ramp ? inBuffer[first + channel] * gain : outBuffer[first + channel];
                outBuffer[first + channel] = sample;
                const float magnitude = std::fabs(sample);
                peak = magnitude > peak ? magnitude : peak;
            }
            if (measure)
                level = level + (peak * peak - level) * coefficient + 1e-16f;
        }
    }
    if (ramp)
        // The ramp ends on its target, so the next block holds the group exactly at its gain.
        fader->currentGain.store(target, std::memory_order_relaxed);
    else if ((flags & kGroupFaderApplyGain) != 0 && length > 0)
        // The block went out at unity: the next ramp starts from there. Left at its zeroed start,
        // the first move off 0 dB would fade the group in from silence over a block.
        fader->currentGain.store(1.0f, std::memory_order_relaxed);
    if (measure)
    {
        fader->level.store(level, std::memory_order_relaxed);
        const int32_t countdown = fader->countdown.load(std::memory_order_relaxed);
        if (countdown > 0)
        {
            const int64_t left = static_cast<int64_t>(countdown) - static_cast<int64_t>(length);
            fader->countdown.store(left > 0 ? static_cast<int32_t>(left) : 0, std::memory_order_relaxed);
        }
    }
    return 0;
}

const AudioEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition definition =
        MakeAudioMixerUnitDefinition("EmbeddedFader", 0, &GroupFaderProcess);
    return definition;
}

const AudioEffectDefinition& GetVUFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeAudioMixerUnitDefinition("VUFader", 0, &GroupFaderProcess);
    return definition;
}
