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
    // A target at unity passes the signal untouched, wherever the ramp had got to.
    if ((flags & kGroupFaderApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && length > 0)
    {
        const float current = fader->currentGain.load(std::memory_order_relaxed);
        const float step = (target - current) / static_cast<float>(length);
        float gain = current;
        for (size_t frame = 0; frame < length; ++frame)
        {
            const size_t first = frame * channels;
            for (size_t channel = 0; channel < channels; ++channel)
                outBuffer[first + channel] = inBuffer[first + channel] * gain;
            gain += step;
        }
        fader->currentGain.store(gain, std::memory_order_relaxed);
    }
    else if (inBuffer != outBuffer)
        memcpy(outBuffer, inBuffer, samples * sizeof(float));

    if ((flags & kGroupFaderMeasureLevel) != 0)
    {
        const float coefficient = fader->levelCoefficient;
        float level = fader->level.load(std::memory_order_relaxed);
        for (size_t frame = 0; frame < length; ++frame)
        {
            float peak = 0.0f;
            const size_t first = frame * channels;
            for (size_t channel = 0; channel < channels; ++channel)
                peak = std::fmax(peak, std::fabs(outBuffer[first + channel]));
            level = level + (peak * peak - level) * coefficient + 1e-16f;
        }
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
