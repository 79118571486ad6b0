/*
 * Measures the level of a key signal, turns it into a gain and multiplies the unit's own input by
 * that gain. The definition hands the callbacks to the host: create hangs a DuckVolumeState on the
 * effect state, and the others work from it. Process derives its coefficients from the parameters
 * once per call, then runs detector, gain curve and ramp frame by frame. Envelope, gain, step and
 * countdown carry over from one block to the next.
 */
#include "Modules/Audio/Public/mixer/DuckVolumeUnit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Public/mixer/AudioEffectSideChain.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitDefinition.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, const char* description,
    float minimum, float maximum, float defaultValue, float displayScale, float displayExponent)
{
    AudioEffectParameterDefinition parameter{};
    // Bounded by the field's size: a longer name or unit is cut and still terminated.
    snprintf(parameter.name, sizeof(parameter.name), "%s", name);
    snprintf(parameter.unit, sizeof(parameter.unit), "%s", unit);
    parameter.description = description;
    parameter.minimum = minimum;
    parameter.maximum = maximum;
    parameter.defaultValue = defaultValue;
    parameter.displayScale = displayScale;
    parameter.displayExponent = displayExponent;
    return parameter;
}

const AudioEffectParameterDefinition* DuckParameters()
{
    // Entries must stay in DuckVolumeParameter order, since defaults and values are matched to
    // them by index alone.
    static const AudioEffectParameterDefinition parameters[kDuckVolumeParameterCount] = {
        DuckParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f,
            1.0f, 1.0f),
        DuckParameter("Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f),
        DuckParameter("Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f),
        DuckParameter("Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f,
            3.0f),
        DuckParameter("Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f),
        DuckParameter("Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f),
        DuckParameter("Sidechain Mix", "%",
            "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f,
            1.0f, 1.0f, 100.0f, 1.0f),
    };
    return parameters;
}

// The detector's one-pole factor for a time constant; the channel count is part of the product, so
// the effective times are that many times the parameter's.
float DetectorCoefficient(float sampleRate, float seconds, int32_t channels)
{
    const float samples = sampleRate * seconds * static_cast<float>(channels);
    // After that many frames about 1% of a level step is left. At 48000 Hz, 0.1 s and 2 channels
    // that is 9600 frames and a factor of about 0.00048. A time of 0 gives 1, so the envelope
    // follows at once.
    return samples > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / samples) : 1.0f;
}
}

int32_t DuckVolumeCreate(AudioEffectState* state)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(AllocateZeroedMemory(1, sizeof(DuckVolumeState),
        alignof(DuckVolumeState), kMemAudio, kAllocateOptionReturnNullIfOutOfMemory));
    if (duck == nullptr)
        return 1;
    // The gain and envelope start at 0, so a new unit fades in over its first 8 frames. The
    // parameters start at their defaults: zeros (a ratio of 0 above all) would drive the gain to
    // infinity on the first sound heard before the mixer sets them.
    const AudioEffectParameterDefinition* parameters = DuckParameters();
    for (int32_t index = 0; index < kDuckVolumeParameterCount; ++index)
        duck->parameters[index] = parameters[index].defaultValue;
    state->unitData = duck;
    return 0;
}

int32_t DuckVolumeRelease(AudioEffectState* state)
{
    FreeMemory(state->unitData, kMemAudio);
    // With the pointer cleared, a later process call passes the signal through and a parameter
    // call does nothing.
    state->unitData = nullptr;
    return 0;
}

int32_t DuckVolumeSetFloatParameter(AudioEffectState* state, int32_t index, float value)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->unitData);
    // An unknown index is dropped, yet the call still reports success.
    if (duck != nullptr && index >= 0 && index < kDuckVolumeParameterCount)
        duck->parameters[index] = value;
    return 0;
}

int32_t DuckVolumeProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->unitData);
    const size_t channels = inChannels > 0 ? static_cast<size_t>(inChannels) : 0;
    if (duck == nullptr)
    {
        // When both pointers are the same buffer the signal is already in place.
        if (inBuffer != outBuffer)
            memcpy(outBuffer, inBuffer, static_cast<size_t>(length) * channels * sizeof(float));
        return 0;
    }
    const float* parameters = duck->parameters;
    const float sampleRate = static_cast<float>(state->sampleRate);
    const float attack = DetectorCoefficient(sampleRate, parameters[kDuckVolumeAttackTime], inChannels);
    const float release = DetectorCoefficient(sampleRate, parameters[kDuckVolumeReleaseTime], inChannels);
    const float makeUp = std::pow(10.0f, 0.05f * parameters[kDuckVolumeMakeUpGain]);
    // Exponent applied to a power ratio, hence the half. Ratio 2 gives -0.25: a key 10 dB over the
    // threshold has x = 10 and a gain of 10^-0.25, which is -5 dB. A ratio below 1 makes it
    // positive and raises the gain instead.
    const float slope = (1.0f / parameters[kDuckVolumeRatio] - 1.0f) * 0.5f;
    const float knee = parameters[kDuckVolumeKnee];
    // Scaled so that the knee's curve meets the straight slope at its upper edge. The fallback of
    // 1 only avoids dividing by 0, as a knee of 0 leaves the knee branch unreachable.
    const float kneeFactor = 0.025f * slope / (knee > 0.0f ? knee : 1.0f);
    // Inverse of the threshold as a power: at -10 dB it is 10, so an envelope of 0.1 gives x = 1.
    const float thresholdFactor = std::pow(10.0f, -0.1f * parameters[kDuckVolumeThreshold]);
    // The knee reaches its full width to either side of the threshold: 10 dB spans x from 0.1 to
    // 10.
    const float kneeLow = std::pow(10.0f, -0.1f * knee);
    const float kneeHigh = 1.0f / kneeLow;
    const float sideChainMix = parameters[kDuckVolumeSideChainMix];
    const float* sideChain = state->sideChainBuffer;
    const size_t reach = AudioEffectSideChainSamples(*state, length, inChannels);

    float envelope = duck->envelope;
    float gain = duck->gain;
    float gainStep = duck->gainStep;
    int32_t countdown = duck->countdown;
    for (size_t frame = 0; frame < length; ++frame)
    {
        const size_t first = frame * channels;
        // Floor of -110 dB; above it the loudest channel's squared sample counts, so all channels
        // share one gain.
        float detected = 1e-11f;
        for (size_t channel = 0; channel < channels; ++channel)
        {
            const float input = inBuffer[first + channel];
            // Past the reach the key counts as silence and the side-chain is not read.
            const float keyed = first + channel < reach ? sideChain[first + channel] : 0.0f;
            const float signal = input + (keyed - input) * sideChainMix;
            detected = std::fmax(detected, signal * signal);
        }
        // Rising levels use the attack factor, falling ones the release. The tiny constant keeps a
        // decaying envelope above zero and out of denormal numbers.
        envelope = envelope + (detected - envelope) * (envelope < detected ? attack : release) + 1e-16f;
        // The countdown is created as 0, so the first frame already computes a target; after that
        // every eighth frame does, even across block borders.
        if (--countdown <= 0)
        {
            countdown = 8;
            const float x = envelope * thresholdFactor;
            float curve = 1.0f;
            if (x >= kneeHigh)
                curve = std::pow(x, slope);
            else if (x >= kneeLow)
            {
                // Decibels above the knee's lower edge, from 0 up to twice the knee. The square
                // makes the reduction start gently: 0 at the edge gives a gain of 1.
                const float intoKnee = 10.0f * std::log10(x) + knee;
                curve = std::pow(10.0f, kneeFactor * intoKnee * intoKnee);
            }
            // An eighth of the distance, added on this frame and the next seven: from 0 to a
            // target of 1 the step is 0.125.
            gainStep = (makeUp * curve - gain) * 0.125f;
        }
        gain += gainStep;
        // Output is written after the detector has read this frame, so both buffers may be the
        // same one.
        for (size_t channel = 0; channel < channels; ++channel)
            outBuffer[first + channel] = inBuffer[first + channel] * gain;
    }
    duck->envelope = envelope;
    duck->gain = gain;
    duck->gainStep = gainStep;
    duck->countdown = countdown;
    return 0;
}

const AudioEffectDefinition& GetDuckVolumeDefinition()
{
    static const AudioEffectDefinition definition = [] {
        AudioEffectDefinition made =
            MakeAudioMixerUnitDefinition("Duck Volume", kAudioEffectFlagSideChainTarget, &DuckVolumeProcess);
        made.create = &DuckVolumeCreate;
        made.release = &DuckVolumeRelease;
        made.setFloatParameter = &DuckVolumeSetFloatParameter;
        made.parameterCount = kDuckVolumeParameterCount;
        // The cast only fits the field's type; the table is const and must not be written through
        // it.
        made.parameterDefinitions = const_cast<AudioEffectParameterDefinition*>(DuckParameters());
        return made;
    }();
    return definition;
}
