// A native audio plug-in as a game ships one: a shared object exporting one effect, "PluginGain",
// whose two parameters scale every sample and then add a bias. Its units keep their values in
// memory of their own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"

namespace
{
struct GainValues
{
    float gain;
    float bias;
};

// The values come from the plug-in's own malloc, so ReleaseGain must free them and not the host. A
// failed allocation returns 1 and leaves unitData as it was.
int32_t CreateGain(AudioEffectState* state)
{
    GainValues* values = static_cast<GainValues*>(std::malloc(sizeof(GainValues)));
    if (values == nullptr)
        return 1;
    *values = GainValues{1.0f, 0.0f};
    state->unitData = values;
    return 0;
}

int32_t ReleaseGain(AudioEffectState* state)
{
    std::free(state->unitData);
    state->unitData = nullptr;
    return 0;
}

// The output is written with the input's channel count; the unnamed last argument plays no part.
// With gain 3 and bias -0.5 a sample of 0.5 becomes 0.5 × 3 - 0.5 = 1.
int32_t ProcessGain(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    const GainValues& values = *static_cast<const GainValues*>(state->unitData);
    for (uint32_t index = 0; index < length * static_cast<uint32_t>(inChannels); ++index)
        out[index] = in[index] * values.gain + values.bias;
    return 0;
}

int32_t SetGainParameter(AudioEffectState* state, int32_t index, float value)
{
    GainValues& values = *static_cast<GainValues*>(state->unitData);
    if (index == 0)
        values.gain = value;
    else if (index == 1)
        values.bias = value;
    else
        return 1;
    return 0;
}

// An index other than 0 or 1 returns 1 before value is touched. A text that isn't null must have
// room for 16 bytes.
int32_t GetGainParameter(AudioEffectState* state, int32_t index, float* value, char* text)
{
    const GainValues& values = *static_cast<const GainValues*>(state->unitData);
    if (index < 0 || index > 1)
        return 1;
    *value = index == 0 ? values.gain : values.bias;
    if (text != nullptr)
        std::snprintf(text, 16, "%.2f", static_cast<double>(*value));
    return 0;
}

AudioEffectParameterDefinition g_GainParameters[2] = {
    {"Gain", "", "Scales every sample.", 0.0f, 10.0f, 1.0f, 1.0f, 1.0f, 0},
    {"Bias", "", "Added to every sample after the gain.", -1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0},
};

// The initialiser is positional: the null entries leave out reset, setPosition and getFloatBuffer,
// and the count of 2 must match g_GainParameters, whose order is the index order of the setter and
// getter.
AudioEffectDefinition g_Gain = {kAudioEffectDefinitionSize, kAudioEffectParameterDefinitionSize, {kAudioEffectHostVersion, 1, 0},
    2, 0, "PluginGain", &CreateGain, &ReleaseGain, nullptr, &ProcessGain, nullptr, g_GainParameters, &SetGainParameter,
    &GetGainParameter, nullptr};

AudioEffectDefinition* g_Definitions[1] = {&g_Gain};
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t QueltGetAudioEffectDefinitions(void** definitions)
{
    *definitions = g_Definitions;
    return 1;
}
