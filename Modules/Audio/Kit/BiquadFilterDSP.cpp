/*
 * Filters each channel with its own second-order section, as either a low-pass or a high-pass. The
 * two descriptions share every callback but create, which fixes the kind in the unit's
 * BiquadState. Setting a parameter recomputes the coefficients at once, and BiquadRead then uses
 * them with the per-channel history carried from block to block.
 */
#include "Modules/Audio/Kit/BiquadFilterDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/System.h"

namespace
{
// Enough for the kit's widest mix.
constexpr int kBiquadMaxChannels = 8;

// One unit's state, owned through plugindata from BiquadCreate to BiquadRelease. The parameter
// defaults here repeat those in g_BiquadParameters and must stay equal to them.
struct BiquadState
{
    bool highPass = false;
    double rate = 48000.0;
    float parameters[2] = {5000.0f, 1.0f};
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    // x[n-1], x[n-2], y[n-1], y[n-2] of each channel.
    float history[kBiquadMaxChannels][4] = {};
};

FMOD_DSP_PARAMETERDESC g_BiquadParameters[2] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Corner frequency of the filter."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Quality of the corner; 1 is flat up to it."},
};

BiquadState* BiquadOf(FMOD_DSP_STATE* state)
{
    return static_cast<BiquadState*>(state->plugindata);
}

void UpdateCoefficients(BiquadState& biquad)
{
    const AudioKitBiquadCoefficients c =
        ComputeAudioKitBiquad(biquad.highPass, biquad.parameters[0], biquad.parameters[1], biquad.rate);
    biquad.b0 = static_cast<float>(c.b0);
    biquad.b1 = static_cast<float>(c.b1);
    biquad.b2 = static_cast<float>(c.b2);
    biquad.a1 = static_cast<float>(c.a1);
    biquad.a2 = static_cast<float>(c.a2);
}

FMOD_RESULT BiquadCreate(FMOD_DSP_STATE* state, bool highPass)
{
    FMOD::System* system = nullptr;
    state->instance->getSystemObject(&system);
    BiquadState* biquad = AudioKitNew<BiquadState>("biquad");
    if (biquad == nullptr)
        return FMOD_ERR_MEMORY;
    biquad->highPass = highPass;
    // The rate is taken once, at creation; 48000 stands in while the system has no mix rate.
    biquad->rate = system->MixRate() > 0 ? static_cast<double>(system->MixRate()) : 48000.0;
    UpdateCoefficients(*biquad);
    state->plugindata = biquad;
    return FMOD_OK;
}

FMOD_RESULT LowPassCreate(FMOD_DSP_STATE* state)
{
    return BiquadCreate(state, false);
}

FMOD_RESULT HighPassCreate(FMOD_DSP_STATE* state)
{
    return BiquadCreate(state, true);
}

FMOD_RESULT BiquadRelease(FMOD_DSP_STATE* state)
{
    AudioKitDelete(BiquadOf(state), "biquad");
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT BiquadReset(FMOD_DSP_STATE* state)
{
    // Clears the past samples only; parameters and coefficients survive a reset.
    memset(BiquadOf(state)->history, 0, sizeof(BiquadOf(state)->history));
    return FMOD_OK;
}

FMOD_RESULT BiquadRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    BiquadState& biquad = *BiquadOf(state);
    const size_t stride = static_cast<size_t>(inChannels);
    for (int channel = 0; channel < inChannels; ++channel)
    {
        if (channel >= kBiquadMaxChannels)
        {
            // Channels past the eighth have no history slot, so they pass through unfiltered.
            for (unsigned int frame = 0; frame < length; ++frame)
                out[frame * stride + channel] = in[frame * stride + channel];
            continue;
        }
        float* h = biquad.history[channel];
        // The history is worked on in locals and stored back after the block, so the next block
        // continues without a jump.
        float x1 = h[0], x2 = h[1], y1 = h[2], y2 = h[3];
        for (unsigned int frame = 0; frame < length; ++frame)
        {
            const float x = in[frame * stride + channel];
            const float y = biquad.b0 * x + biquad.b1 * x1 + biquad.b2 * x2 - biquad.a1 * y1 - biquad.a2 * y2;
            // The older sample must be moved first, or x[n-2] would become a copy of x[n].
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[frame * stride + channel] = y;
        }
        h[0] = x1;
        h[1] = x2;
        h[2] = y1;
        h[3] = y2;
    }
    return FMOD_OK;
}

FMOD_RESULT BiquadSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BiquadState& biquad = *BiquadOf(state);
    // The index is used unchecked and must be 0 or 1.
    biquad.parameters[index] = value;
    UpdateCoefficients(biquad);
    return FMOD_OK;
}

FMOD_RESULT BiquadGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    BiquadState& biquad = *BiquadOf(state);
    *value = biquad.parameters[index];
    // Callers that want text must supply at least 16 bytes.
    if (text != nullptr)
        snprintf(text, 16, "%.2f", static_cast<double>(biquad.parameters[index]));
    return FMOD_OK;
}

FMOD_DSP_DESCRIPTION MakeBiquadDescription(const char* name, FMOD_DSP_CREATECALLBACK create)
{
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", name);
    description.version = 1;
    description.create = create;
    description.release = &BiquadRelease;
    description.reset = &BiquadReset;
    description.read = &BiquadRead;
    description.numparameters = 2;
    description.paramdesc = g_BiquadParameters;
    description.setparameter = &BiquadSetParameter;
    description.getparameter = &BiquadGetParameter;
    return description;
}
} // namespace

AudioKitBiquadCoefficients ComputeAudioKitBiquad(bool highPass, double cutoff, double resonance, double rate)
{
    // At a rate of 24000 a cutoff of 22000 is held at 11760, which keeps the tangent's argument
    // below pi/2.
    const double f0 = std::min(cutoff, 0.49 * rate);
    const double q = resonance * 0.70710678;
    const double k = std::tan(M_PI * f0 / rate);
    const double n = 1.0 / (1.0 + k / q + k * k);
    AudioKitBiquadCoefficients c{};
    // Low-pass at a quarter of the rate with resonance 1: k = 1 and n = 0.2929, so b0 = 0.2929, b1
    // = 0.5858, a1 = 0 and a2 = 0.1716. The gain for a constant input is (4 x 0.2929) / 1.1716 =
    // 1.
    c.b0 = highPass ? n : k * k * n;
    c.b1 = highPass ? -2.0 * c.b0 : 2.0 * c.b0;
    c.b2 = c.b0;
    c.a1 = 2.0 * (k * k - 1.0) * n;
    c.a2 = (1.0 - k / q + k * k) * n;
    return c;
}

const FMOD_DSP_DESCRIPTION& GetAudioKitLowPassDescription()
{
    // Built on the first call and kept until the program exits, so the reference stays valid.
    static const FMOD_DSP_DESCRIPTION s_Description = MakeBiquadDescription("FMOD Lowpass", &LowPassCreate);
    return s_Description;
}

const FMOD_DSP_DESCRIPTION& GetAudioKitHighPassDescription()
{
    static const FMOD_DSP_DESCRIPTION s_Description = MakeBiquadDescription("FMOD Highpass", &HighPassCreate);
    return s_Description;
}
