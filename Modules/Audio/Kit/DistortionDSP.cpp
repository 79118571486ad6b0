/*
 * Bends each sample with a memoryless curve and wraps that effect in a description from which the
 * kit can build a unit. The create callback hangs a small state on the unit's plug-in word, the
 * parameter callback turns a level into the curve's drive, and the read callback uses that stored
 * drive alone. The division behind the drive is thus done once per level change, not per sample.
 */
#include "Modules/Audio/Kit/DistortionDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Keeps 1 - level away from zero: the largest drive is 2 * 0.9999 / 0.0001, about 19998.
constexpr double kDistortionLevelCeiling = 0.9999;

struct DistortionState
{
    // The two defaults belong together, since level 0.5 gives drive 2 * 0.5 / 0.5 = 2; the default
    // in g_DistortionParameters has to agree as well.
    float level = 0.5f;
    float drive = 2.0f;
};

FMOD_DSP_PARAMETERDESC g_DistortionParameters[1] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "How hard the waveshaper bends the signal."},
};

DistortionState& DistortionOf(FMOD_DSP_STATE* state)
{
    return *static_cast<DistortionState*>(state->plugindata);
}

FMOD_RESULT DistortionCreate(FMOD_DSP_STATE* state)
{
    DistortionState* distortion = AudioKitNew<DistortionState>("distortion");
    if (distortion == nullptr)
        return FMOD_ERR_MEMORY;
    state->plugindata = distortion;
    return FMOD_OK;
}

FMOD_RESULT DistortionRelease(FMOD_DSP_STATE* state)
{
    if (state->plugindata != nullptr)
        AudioKitDelete(static_cast<DistortionState*>(state->plugindata), "distortion");
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT DistortionRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    const float drive = DistortionOf(state).drive;
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
    // Channels need no separate handling because a sample depends on no other. With drive 2 an
    // input of 0.5 becomes 3 * 0.5 / (1 + 1) = 0.75, and -0.5 becomes -0.75.
    for (size_t index = 0; index < count; ++index)
        out[index] = (1.0f + drive) * in[index] / (1.0f + drive * std::fabs(in[index]));
    return FMOD_OK;
}

FMOD_RESULT DistortionSetParameter(FMOD_DSP_STATE* state, int, float value)
{
    DistortionState& distortion = DistortionOf(state);
    distortion.level = value;
    distortion.drive = static_cast<float>(AudioKitDistortionDrive(value));
    return FMOD_OK;
}

FMOD_RESULT DistortionGetParameter(FMOD_DSP_STATE* state, int, float* value, char* text)
{
    *value = DistortionOf(state).level;
    if (text != nullptr)
        snprintf(text, 16, "%.2f", static_cast<double>(*value));
    return FMOD_OK;
}

FMOD_DSP_DESCRIPTION MakeDistortionDescription()
{
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "FMOD Distortion");
    description.version = 1;
    description.create = &DistortionCreate;
    description.release = &DistortionRelease;
    description.read = &DistortionRead;
    description.numparameters = 1;
    description.paramdesc = g_DistortionParameters;
    description.setparameter = &DistortionSetParameter;
    description.getparameter = &DistortionGetParameter;
    return description;
}
} // namespace

double AudioKitDistortionDrive(double level)
{
    const double held = std::clamp(level, 0.0, kDistortionLevelCeiling);
    return 2.0 * held / (1.0 - held);
}

const FMOD_DSP_DESCRIPTION& GetAudioKitDistortionDescription()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const FMOD_DSP_DESCRIPTION s_Description = MakeDistortionDescription();
    return s_Description;
}
