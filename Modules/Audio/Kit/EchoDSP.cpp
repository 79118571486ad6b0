/*
 * Adds a decaying echo by running the signal through a ring of interleaved frames. The create
 * callback takes the mixer's rate and channel count from the system and allocates the ring once; a
 * delay change then only moves the point at which the ring wraps. The read callback takes the
 * oldest frame, mixes it into the output and overwrites it with the input plus the fed-back echo.
 * Read, reset and parameter callbacks share this state without a lock of their own, relying on the
 * caller to hold the DSP lock.
 */
#include "Modules/Audio/Kit/EchoDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/System.h"

namespace
{
constexpr float kEchoMaxDelayMs = 5000.0f;

// The ring wraps at delayFrames, not at capacityFrames. Once created, 1 <= delayFrames <=
// capacityFrames and position < delayFrames hold; EchoRead relies on both for its indexing and its
// modulo.
struct EchoState
{
    float* line = nullptr;
    size_t capacityFrames = 0;
    size_t delayFrames = 0;
    size_t position = 0;
    int channels = 0;
    int rate = 0;
    // Indexed by parameter number, in the order of g_EchoParameters, and the defaults in both
    // places have to match.
    float parameters[5] = {500.0f, 0.5f, 0.0f, 1.0f, 1.0f};
};

FMOD_DSP_PARAMETERDESC g_EchoParameters[5] = {
    {10.0f, kEchoMaxDelayMs, 500.0f, "Delay", "ms", "Delay of the echo."},
    {0.0f, 1.0f, 0.5f, "Decay", "%", "How much of the echo is fed back."},
    {0.0f, 16.0f, 0.0f, "Max channels", "", "Channels the delay line serves; 0 is the mixer's."},
    {0.0f, 1.0f, 1.0f, "Dry", "", "Level of the original signal."},
    {0.0f, 1.0f, 1.0f, "Wet", "", "Level of the echo."},
};

EchoState* EchoOf(FMOD_DSP_STATE* state)
{
    return static_cast<EchoState*>(state->plugindata);
}

void SetEchoDelay(EchoState& echo, float milliseconds)
{
    // At 48000 Hz, 500 ms gives 500 * 48000 / 1000 = 24000 frames.
    const size_t frames = static_cast<size_t>(std::lround(milliseconds * static_cast<float>(echo.rate) / 1000.0f));
    // The lower bound of 1 prevents a modulo by zero, the upper one an index past the allocated
    // line.
    echo.delayFrames = std::clamp<size_t>(frames, 1, echo.capacityFrames);
    // A shorter delay can leave the position beyond the new wrap point, so it is folded back:
    // position 20000 with a new length of 9600 becomes 800.
    echo.position %= echo.delayFrames;
}

FMOD_RESULT EchoCreate(FMOD_DSP_STATE* state)
{
    FMOD::System* system = nullptr;
    state->instance->getSystemObject(&system);
    EchoState* echo = AudioKitNew<EchoState>("echo");
    if (echo == nullptr)
        return FMOD_ERR_MEMORY;
    echo->channels = system->MixChannels();
    echo->rate = system->MixRate();
    // The extra frame leaves room for rounding: the cast truncates while SetEchoDelay rounds to
    // nearest. At 48000 Hz this is 240001 frames.
    echo->capacityFrames = static_cast<size_t>(kEchoMaxDelayMs * static_cast<float>(echo->rate) / 1000.0f) + 1;
    const size_t bytes = echo->capacityFrames * static_cast<size_t>(echo->channels) * sizeof(float);
    echo->line = static_cast<float*>(AudioKitAllocate(bytes, FMOD_MEMORY_DSP_OUTPUTBUFFER, "echo line"));
    if (echo->line == nullptr)
    {
        AudioKitDelete(echo, "echo");
        return FMOD_ERR_MEMORY;
    }
    memset(echo->line, 0, bytes);
    // Has to run before the first read, because delayFrames is still 0 here and EchoRead divides
    // by it.
    SetEchoDelay(*echo, echo->parameters[0]);
    // Stored only once everything has succeeded, so a failed create leaves no pointer to freed
    // state for EchoRelease to find.
    state->plugindata = echo;
    return FMOD_OK;
}

FMOD_RESULT EchoRelease(FMOD_DSP_STATE* state)
{
    EchoState* echo = EchoOf(state);
    if (echo == nullptr)
        return FMOD_OK;
    AudioKitFree(echo->line, FMOD_MEMORY_DSP_OUTPUTBUFFER, "echo line");
    AudioKitDelete(echo, "echo");
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT EchoReset(FMOD_DSP_STATE* state)
{
    EchoState& echo = *EchoOf(state);
    // Clears the whole capacity, not just the current delay, so that a later, longer delay brings
    // back nothing from before the reset. The parameters are kept.
    memset(echo.line, 0, echo.capacityFrames * static_cast<size_t>(echo.channels) * sizeof(float));
    echo.position = 0;
    return FMOD_OK;
}

FMOD_RESULT EchoRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    EchoState& echo = *EchoOf(state);
    const float decay = echo.parameters[1];
    const float dry = echo.parameters[3];
    const float wet = echo.parameters[4];
    const int channels = std::min(inChannels, echo.channels);
    for (unsigned int frame = 0; frame < length; ++frame)
    {
        float* delayed = echo.line + echo.position * static_cast<size_t>(echo.channels);
        for (int channel = 0; channel < inChannels; ++channel)
        {
            const size_t at = static_cast<size_t>(frame) * static_cast<size_t>(inChannels) + channel;
            if (channel >= channels)
            {
                // Channels beyond those the line was allocated for have no slot in it; they get
                // the dry signal without an echo.
                out[at] = in[at] * dry;
                continue;
            }
            // The slot was last written delayFrames frames ago, so it must be read before it is
            // overwritten below. A single sample of 1 with decay 0.5 and wet 1 returns as 1, 0.5,
            // 0.25 and so on, one delay apart; the wet level does not affect the feedback.
            const float echoed = delayed[channel];
            out[at] = in[at] * dry + echoed * wet;
            delayed[channel] = in[at] + echoed * decay;
        }
        echo.position = (echo.position + 1) % echo.delayFrames;
    }
    return FMOD_OK;
}

FMOD_RESULT EchoSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    EchoState& echo = *EchoOf(state);
    echo.parameters[index] = value;
    if (index == 0)
        SetEchoDelay(echo, value);
    return FMOD_OK;
}

FMOD_RESULT EchoGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    EchoState& echo = *EchoOf(state);
    *value = echo.parameters[index];
    if (text != nullptr)
        snprintf(text, 16, "%.2f", static_cast<double>(echo.parameters[index]));
    return FMOD_OK;
}

FMOD_DSP_DESCRIPTION MakeEchoDescription()
{
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "FMOD Echo");
    description.version = 1;
    description.create = &EchoCreate;
    description.release = &EchoRelease;
    description.reset = &EchoReset;
    description.read = &EchoRead;
    description.numparameters = 5;
    description.paramdesc = g_EchoParameters;
    description.setparameter = &EchoSetParameter;
    description.getparameter = &EchoGetParameter;
    return description;
}
} // namespace

const FMOD_DSP_DESCRIPTION& GetAudioKitEchoDescription()
{
    static const FMOD_DSP_DESCRIPTION s_Description = MakeEchoDescription();
    return s_Description;
}
