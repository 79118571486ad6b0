/*
 * Keeps past input in a ring of frames and mixes three moving, interpolated reads of it with the
 * dry signal. ChorusCreate sizes and clears the ring from the system's mix rate and channel count
 * and hangs the state on the unit's plugindata, where the other callbacks find it. ChorusRead
 * carries the write position and the swing phase from block to block, and ChorusReset takes both
 * back to zero. Parameters arrive already limited by DSP::setParameter, and ChorusRead relies on
 * those limits to stay inside the ring.
 */
#include "Modules/Audio/Kit/ChorusDSP.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/System.h"

namespace
{
// Shared by the Delay parameter's upper limit and the line's size in ChorusCreate, so changing it
// here keeps the two in step.
constexpr float kChorusMaxDelayMs = 100.0f;
constexpr int kChorusTaps = 3;
constexpr int kChorusParameterCount = 8;

struct ChorusState
{
    // Interleaved ring: the sample of channel c in frame f sits at f * channels + c.
    float* line = nullptr;
    size_t capacityFrames = 0;
    size_t position = 0;
    int channels = 0;
    int rate = 0;
    double phase = 0.0;
    // Same order as g_ChorusParameters, whose defaults these repeat. ChorusRead picks them by bare
    // index, so a new order has to be made in all three places.
    float parameters[kChorusParameterCount] = {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f};
};

FMOD_DSP_PARAMETERDESC g_ChorusParameters[kChorusParameterCount] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Level of the original signal."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Level of the first tap."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", "Level of the second tap."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", "Level of the third tap."},
    {0.1f, kChorusMaxDelayMs, 40.0f, "Delay", "ms", "Base delay of the taps."},
    {0.0f, 20.0f, 0.8f, "Rate", "Hz", "How fast the taps swing."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "How far the taps swing, as a fraction of the delay."},
    {0.0f, 1.0f, 0.0f, "Feedback", "", "How much of the first tap is fed back into the line."},
};

ChorusState& ChorusOf(FMOD_DSP_STATE* state)
{
    return *static_cast<ChorusState*>(state->plugindata);
}

size_t ChorusLineBytes(const ChorusState& chorus)
{
    return chorus.capacityFrames * static_cast<size_t>(chorus.channels) * sizeof(float);
}

FMOD_RESULT ChorusCreate(FMOD_DSP_STATE* state)
{
    FMOD::System* system = nullptr;
    state->instance->getSystemObject(&system);
    ChorusState* chorus = AudioKitNew<ChorusState>("chorus");
    if (chorus == nullptr)
        return FMOD_ERR_MEMORY;
    chorus->channels = system->MixChannels();
    chorus->rate = system->MixRate();
    // The farthest tap reads 2 D behind the newest frame, and its interpolation one frame further.
    chorus->capacityFrames = static_cast<size_t>(2.0f * kChorusMaxDelayMs * static_cast<float>(chorus->rate) / 1000.0f) + 3;
    // At 48000 Hz the capacity is 9600 + 3 = 9603 frames, so the deepest read, 9600 frames back
    // plus one for the interpolation, still lies inside the ring.
    chorus->line = static_cast<float*>(AudioKitAllocate(ChorusLineBytes(*chorus), FMOD_MEMORY_DSP_OUTPUTBUFFER, "chorus line"));
    if (chorus->line == nullptr)
    {
        // The state is not yet in plugindata, so ChorusRelease could not find it to free it.
        AudioKitDelete(chorus, "chorus");
        return FMOD_ERR_MEMORY;
    }
    memset(chorus->line, 0, ChorusLineBytes(*chorus));
    state->plugindata = chorus;
    return FMOD_OK;
}

FMOD_RESULT ChorusRelease(FMOD_DSP_STATE* state)
{
    ChorusState* chorus = static_cast<ChorusState*>(state->plugindata);
    if (chorus == nullptr)
        return FMOD_OK;
    AudioKitFree(chorus->line, FMOD_MEMORY_DSP_OUTPUTBUFFER, "chorus line");
    AudioKitDelete(chorus, "chorus");
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT ChorusReset(FMOD_DSP_STATE* state)
{
    ChorusState& chorus = ChorusOf(state);
    // Without this, input from before the reset would sound again through the taps. The parameters
    // stay as set.
    memset(chorus.line, 0, ChorusLineBytes(chorus));
    chorus.position = 0;
    chorus.phase = 0.0;
    return FMOD_OK;
}

FMOD_RESULT ChorusRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ChorusState& chorus = ChorusOf(state);
    const float* parameters = chorus.parameters;
    // Milliseconds to frames: 40 ms at 48000 Hz is 1920 frames.
    const double baseDelay = static_cast<double>(parameters[4]) * chorus.rate / 1000.0;
    const double depth = parameters[6];
    const double step = 2.0 * M_PI * static_cast<double>(parameters[5]) / chorus.rate;
    const size_t capacity = chorus.capacityFrames;
    const int stride = chorus.channels;
    const int channels = inChannels < chorus.channels ? inChannels : chorus.channels;
    for (unsigned int frame = 0; frame < length; ++frame)
    {
        // Where each tap reads, as a whole number of frames back and the fraction beyond it.
        size_t whole[kChorusTaps];
        float fraction[kChorusTaps];
        for (int tap = 0; tap < kChorusTaps; ++tap)
        {
            // With a base of 1920 frames, depth 0.03 and phase 0, the three taps lie about 1920,
            // 1969.9 and 1870.1 frames back.
            const double swung = baseDelay * (1.0 + depth * std::sin(chorus.phase + 2.0 * M_PI * tap / kChorusTaps));
            // The slot at the write position still holds the oldest frame while the taps read, so
            // one frame back is the nearest that holds recent input.
            const double delay = swung < 1.0 ? 1.0 : swung;
            const double floored = std::floor(delay);
            whole[tap] = static_cast<size_t>(floored);
            fraction[tap] = static_cast<float>(delay - floored);
        }
        for (int channel = 0; channel < inChannels; ++channel)
        {
            const size_t at = static_cast<size_t>(frame) * static_cast<size_t>(inChannels) + channel;
            // Channels beyond those the line was made for have no history and get the dry signal
            // alone.
            if (channel >= channels)
            {
                out[at] = in[at] * parameters[0];
                continue;
            }
            float taps[kChorusTaps];
            for (int tap = 0; tap < kChorusTaps; ++tap)
            {
                // Adding the capacity first keeps the unsigned subtraction from wrapping: position
                // 5, 1920 back in 9603 frames, gives slot 7688.
                const size_t near = (chorus.position + capacity - whole[tap]) % capacity;
                const size_t far = (near + capacity - 1) % capacity;
                const float a = chorus.line[near * stride + channel];
                const float b = chorus.line[far * stride + channel];
                // The far frame is the older one, so a delay of 1920.25 takes three quarters of
                // frame 1920 and one quarter of frame 1921.
                taps[tap] = a + (b - a) * fraction[tap];
            }
            out[at] = in[at] * parameters[0] + taps[0] * parameters[1] + taps[1] * parameters[2] + taps[2] * parameters[3];
            chorus.line[chorus.position * stride + channel] = in[at] + taps[0] * parameters[7];
        }
        // The newest frame is written before the next frame's taps read it: a delay of d reads the
        // input of d frames ago.
        chorus.position = (chorus.position + 1) % capacity;
        // Wrapping at a full turn leaves the sine unchanged and keeps the phase from growing until
        // small steps lose precision.
        chorus.phase = std::fmod(chorus.phase + step, 2.0 * M_PI);
    }
    return FMOD_OK;
}

FMOD_RESULT ChorusSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    // Does no checks of its own: DSP::setParameter has checked the index, clamped the value and
    // taken the DSP lock that guards the state.
    ChorusOf(state).parameters[index] = value;
    return FMOD_OK;
}

FMOD_RESULT ChorusGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    *value = ChorusOf(state).parameters[index];
    // The limit of 16 matches the text buffer DSP::getParameter passes in.
    if (text != nullptr)
        snprintf(text, 16, "%.2f", static_cast<double>(*value));
    return FMOD_OK;
}

FMOD_DSP_DESCRIPTION MakeChorusDescription()
{
    // Value-initialised, so callbacks not set below stay null; DSP::setPosition, for one, then
    // returns FMOD_OK and does nothing.
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "FMOD Chorus");
    description.version = 1;
    description.create = &ChorusCreate;
    description.release = &ChorusRelease;
    description.reset = &ChorusReset;
    description.read = &ChorusRead;
    description.numparameters = kChorusParameterCount;
    description.paramdesc = g_ChorusParameters;
    description.setparameter = &ChorusSetParameter;
    description.getparameter = &ChorusGetParameter;
    return description;
}
} // namespace

const FMOD_DSP_DESCRIPTION& GetAudioKitChorusDescription()
{
    // Built once, on the first call; later calls return the same object.
    static const FMOD_DSP_DESCRIPTION s_Description = MakeChorusDescription();
    return s_Description;
}
