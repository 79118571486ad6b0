/*
 * Runs a per-channel reverb as a DSP unit described by a table of callbacks. ReverbCreate
 * allocates one ReverbState, its channels and a single block of floats that the delay lines share,
 * then calls Derive to turn the parameters into gains, coefficients and lengths. ReverbRead passes
 * interleaved frames one sample at a time to RunChannel, which works from those derived values and
 * not from the parameters. A parameter change therefore has to go through ReverbSetParameter,
 * which runs Derive again.
 */
#include "Modules/Audio/Kit/SfxReverbDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Kit/System.h"

namespace
{
// Sizes the parameter table and the state's parameter array, so it has to equal the number of
// ReverbParameter entries.
constexpr int kReverbParameterCount = 14;
constexpr int kCombCount = 4;
constexpr int kAllPassCount = 2;
constexpr double kCombBase[kCombCount] = {1116.0, 1188.0, 1277.0, 1356.0};
constexpr double kAllPassBase[kAllPassCount] = {556.0, 441.0};
// Frames added to the combs per channel index, not scaled with the rate: channel 1's combs are 23
// frames longer than channel 0's and channel 2's 46, so the channels' echoes do not coincide.
constexpr size_t kChannelSpread = 23;
// The maxima of Reflect Delay (0.3 s) and Reverb Delay (0.1 s) added together, because the late
// part is read back by the sum of both.
constexpr double kMaxPreDelaySeconds = 0.3 + 0.1;

// The values index both g_ReverbParameters and ReverbState::parameters, so a new entry needs the
// same place here and in the table.
enum ReverbParameter
{
    kDry,
    kRoom,
    kRoomHF,
    kDecayTime,
    kDecayHFRatio,
    kReflections,
    kReflectDelay,
    kReverb,
    kReverbDelay,
    kDiffusion,
    kDensity,
    kHFReference,
    kRoomLF,
    kLFReference,
};

// The first three numbers are minimum, maximum and default. ReverbCreate copies the defaults into
// the state; with Room at -10000 mB by default the network is fed silence until that level is
// raised.
FMOD_DSP_PARAMETERDESC g_ReverbParameters[kReverbParameterCount] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Level of the original signal."},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Level of the room's input."},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Level of the room's input above the HF reference."},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Time the late part takes to fall 60 dB."},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "High-frequency decay against the decay time."},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Level of the early reflections."},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "s", "Delay of the early reflections."},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Level of the late part."},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Delay of the late part after the reflections."},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "All-pass gain of the late part."},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Length of the late part's combs."},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "Corner of the Room HF level."},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Level of the room's input below the LF reference."},
    {20.0f, 10000.0f, 250.0f, "LF Reference", "Hz", "Corner of the Room LF level."},
};

// A delay line of fixed capacity read `length` frames back (length <= capacity).
struct ReverbLine
{
    // Points into ReverbState::storage and is not owned by the line.
    float* samples = nullptr;
    size_t capacity = 0;
    size_t length = 0;
    // The slot holding the oldest sample of a comb or all-pass, which is read and then
    // overwritten; in the pre-delay line, the slot the next frame goes into.
    size_t position = 0;
};

struct ReverbChannel
{
    ReverbLine preDelay;
    ReverbLine combs[kCombCount];
    ReverbLine allPasses[kAllPassCount];
    float combFeedback[kCombCount] = {};
    float combDamped[kCombCount] = {};
    // Low-pass memory at the HF reference; the input minus this value is the high band.
    float highSplit = 0.0f;
    float lowSplit = 0.0f;
};

// Hangs on the DSP state's plugindata from ReverbCreate to ReverbRelease.
struct ReverbState
{
    float parameters[kReverbParameterCount] = {};
    ReverbChannel* channels = nullptr;
    int channelCount = 0;
    int rate = 0;
    float* storage = nullptr;
    size_t storageFloats = 0;
    // What the parameters come to, worked out when one changes.
    float dryGain = 1.0f;
    float roomGain = 0.0f;
    float roomHFGain = 1.0f;
    float roomLFGain = 1.0f;
    float reflectionsGain = 0.0f;
    float reverbGain = 1.0f;
    float highCoefficient = 0.0f;
    float lowCoefficient = 0.0f;
    float damping = 0.0f;
    float allPassGain = 0.0f;
    // Both delays count back from the newest frame, and lateFrames already contains reflectFrames.
    size_t reflectFrames = 0;
    size_t lateFrames = 0;
};

ReverbState& ReverbOf(FMOD_DSP_STATE* state)
{
    return *static_cast<ReverbState*>(state->plugindata);
}

// Converts a length given in frames at 44100 Hz to the mixer's rate. For example 1116 at scale 1
// and 48000 Hz gives 1214.7, rounded to 1215.
size_t ScaledLength(double base, double scale, int rate)
{
    return static_cast<size_t>(std::lround(base * scale * rate / 44100.0));
}

// At 48000 Hz a corner of 5000 Hz gives about 0.48 and one of 250 Hz about 0.032: the lower the
// corner, the slower the filter follows its input.
float OnePoleCoefficient(double frequency, int rate)
{
    return static_cast<float>(1.0 - std::exp(-2.0 * M_PI * frequency / rate));
}

// Recomputes the derived values from the parameters without allocating. The rate, the channel
// count and the line capacities must be set before the first call.
void Derive(ReverbState& reverb)
{
    const float* p = reverb.parameters;
    reverb.dryGain = static_cast<float>(AudioKitMillibelGain(p[kDry]));
    reverb.roomGain = static_cast<float>(AudioKitMillibelGain(p[kRoom]));
    reverb.roomHFGain = static_cast<float>(AudioKitMillibelGain(p[kRoomHF]));
    reverb.roomLFGain = static_cast<float>(AudioKitMillibelGain(p[kRoomLF]));
    reverb.reflectionsGain = static_cast<float>(AudioKitMillibelGain(p[kReflections]));
    reverb.reverbGain = static_cast<float>(AudioKitMillibelGain(p[kReverb]));
    reverb.highCoefficient = OnePoleCoefficient(p[kHFReference], reverb.rate);
    reverb.lowCoefficient = OnePoleCoefficient(p[kLFReference], reverb.rate);
    // A ratio of 0.5 gives damping 0.5, a ratio of 1 or more gives none, and the 0.9 ceiling keeps
    // the damper moving at the lowest ratio.
    reverb.damping = std::clamp(1.0f - p[kDecayHFRatio], 0.0f, 0.9f);
    reverb.allPassGain = 0.7f * p[kDiffusion] / 100.0f;
    reverb.reflectFrames = static_cast<size_t>(std::lround(static_cast<double>(p[kReflectDelay]) * reverb.rate));
    // With the defaults at 48000 Hz the reflections lie 960 frames back and the late part 960 +
    // 1920 = 2880.
    reverb.lateFrames = reverb.reflectFrames + static_cast<size_t>(std::lround(static_cast<double>(p[kReverbDelay]) * reverb.rate));
    // Density 0 halves the comb lengths and 100 keeps them whole.
    const double densityScale = 0.5 + p[kDensity] / 200.0;
    for (int channel = 0; channel < reverb.channelCount; ++channel)
    {
        ReverbChannel& lines = reverb.channels[channel];
        for (int comb = 0; comb < kCombCount; ++comb)
        {
            ReverbLine& line = lines.combs[comb];
            line.length = std::min(line.capacity, ScaledLength(kCombBase[comb], densityScale, reverb.rate) + kChannelSpread * channel);
            // A shorter length can leave the position past the new end: position 1000 in a comb
            // cut to 607 frames becomes 393.
            line.position %= line.length;
            // Gain per trip round the comb. A comb of 1215 frames at 48000 Hz with a decay of 1 s
            // gets 10^(-0.0759), about 0.84. It follows the length, so a density change must
            // recompute it as well.
            lines.combFeedback[comb] = static_cast<float>(
                std::pow(10.0, -3.0 * static_cast<double>(line.length) / (reverb.rate * static_cast<double>(p[kDecayTime]))));
        }
    }
}

// Declared early because ReverbCreate cleans up through it when an allocation fails.
FMOD_RESULT ReverbRelease(FMOD_DSP_STATE* state);

FMOD_RESULT ReverbCreate(FMOD_DSP_STATE* state)
{
    FMOD::System* system = nullptr;
    state->instance->getSystemObject(&system);
    ReverbState* reverb = AudioKitNew<ReverbState>("reverb");
    if (reverb == nullptr)
        return FMOD_ERR_MEMORY;
    // Stored before the larger allocations, so that ReverbRelease finds the state on the failure
    // path.
    state->plugindata = reverb;
    for (int index = 0; index < kReverbParameterCount; ++index)
        reverb->parameters[index] = g_ReverbParameters[index].defaultval;
    reverb->rate = system->MixRate();
    reverb->channelCount = system->MixChannels();
    const int rate = reverb->rate;
    // Every line's capacity at its longest setting, all in one allocation.
    const size_t preDelay = static_cast<size_t>(kMaxPreDelaySeconds * rate) + 2;
    // This sum has to match the capacities handed out by take below term for term, or the last
    // lines would run past the block.
    size_t total = 0;
    for (int channel = 0; channel < reverb->channelCount; ++channel)
    {
        total += preDelay;
        for (int comb = 0; comb < kCombCount; ++comb)
            total += ScaledLength(kCombBase[comb], 1.0, rate) + kChannelSpread * channel + 1;
        for (int pass = 0; pass < kAllPassCount; ++pass)
            total += ScaledLength(kAllPassBase[pass], 1.0, rate) + 1;
    }
    reverb->channels = static_cast<ReverbChannel*>(AudioKitAllocate(
        sizeof(ReverbChannel) * static_cast<size_t>(reverb->channelCount), FMOD_MEMORY_DSP_OUTPUTBUFFER, "reverb channels"));
    reverb->storage = static_cast<float*>(AudioKitAllocate(total * sizeof(float), FMOD_MEMORY_DSP_OUTPUTBUFFER, "reverb lines"));
    reverb->storageFloats = total;
    if (reverb->channels == nullptr || reverb->storage == nullptr)
    {
        ReverbRelease(state);
        return FMOD_ERR_MEMORY;
    }
    memset(reverb->storage, 0, total * sizeof(float));
    float* next = reverb->storage;
    // Cuts the next piece off the shared block and sets the full capacity as a first length.
    auto take = [&next](ReverbLine& line, size_t capacity) {
        line.samples = next;
        line.capacity = capacity;
        line.length = capacity;
        next += capacity;
    };
    for (int channel = 0; channel < reverb->channelCount; ++channel)
    {
        ReverbChannel* lines = new (&reverb->channels[channel]) ReverbChannel();
        take(lines->preDelay, preDelay);
        for (int comb = 0; comb < kCombCount; ++comb)
            take(lines->combs[comb], ScaledLength(kCombBase[comb], 1.0, rate) + kChannelSpread * channel + 1);
        for (int pass = 0; pass < kAllPassCount; ++pass)
            take(lines->allPasses[pass], ScaledLength(kAllPassBase[pass], 1.0, rate) + 1);
        // Derive leaves the all-pass lengths alone, so their final value is set here: the rounded
        // length without the spare frame.
        for (ReverbLine& line : lines->allPasses)
            line.length = line.capacity - 1;
    }
    Derive(*reverb);
    return FMOD_OK;
}

FMOD_RESULT ReverbRelease(FMOD_DSP_STATE* state)
{
    ReverbState* reverb = static_cast<ReverbState*>(state->plugindata);
    if (reverb == nullptr)
        return FMOD_OK;
    AudioKitFree(reverb->storage, FMOD_MEMORY_DSP_OUTPUTBUFFER, "reverb lines");
    AudioKitFree(reverb->channels, FMOD_MEMORY_DSP_OUTPUTBUFFER, "reverb channels");
    // The state goes last because the two pointers freed above are read from it.
    AudioKitDelete(reverb, "reverb");
    state->plugindata = nullptr;
    return FMOD_OK;
}

// Silences the tails but keeps parameters, derived values and positions; in a zeroed line the
// position makes no difference.
FMOD_RESULT ReverbReset(FMOD_DSP_STATE* state)
{
    ReverbState& reverb = ReverbOf(state);
    memset(reverb.storage, 0, reverb.storageFloats * sizeof(float));
    for (int channel = 0; channel < reverb.channelCount; ++channel)
    {
        ReverbChannel& lines = reverb.channels[channel];
        lines.highSplit = 0.0f;
        lines.lowSplit = 0.0f;
        for (float& damped : lines.combDamped)
            damped = 0.0f;
    }
    return FMOD_OK;
}

// Adding the capacity first keeps the unsigned subtraction from wrapping: capacity 10, position 2
// and 5 frames back give slot 7. The frames must stay below the capacity, which the two spare
// frames of the pre-delay line ensure even when both delays round up.
float ReadBack(const ReverbLine& line, size_t frames)
{
    return line.samples[(line.position + line.capacity - frames) % line.capacity];
}

// Advances one channel by one sample. The filters and lines carry over to the next call, so frames
// have to arrive in order and once each.
float RunChannel(ReverbState& reverb, ReverbChannel& lines, float x)
{
    // Room input, split at the two references.
    lines.highSplit += reverb.highCoefficient * (x - lines.highSplit);
    float room = reverb.roomGain * (lines.highSplit + reverb.roomHFGain * (x - lines.highSplit));
    // The low band is tracked after the room and HF gains. Adding (gain - 1) times that band
    // leaves the signal as it is at gain 1 and takes the band out at gain 0.
    lines.lowSplit += reverb.lowCoefficient * (room - lines.lowSplit);
    room += (reverb.roomLFGain - 1.0f) * lines.lowSplit;

    // The pre-delay line: the newest frame goes in first, so a delay of 0 reads it.
    ReverbLine& pre = lines.preDelay;
    pre.samples[pre.position] = room;
    const float early = ReadBack(pre, reverb.reflectFrames);
    const float lateIn = ReadBack(pre, reverb.lateFrames);
    pre.position = (pre.position + 1) % pre.capacity;

    float combSum = 0.0f;
    for (int comb = 0; comb < kCombCount; ++comb)
    {
        ReverbLine& line = lines.combs[comb];
        const float delayed = line.samples[line.position];
        lines.combDamped[comb] += (1.0f - reverb.damping) * (delayed - lines.combDamped[comb]);
        // The damped value is what goes back into the loop, while the undamped one is summed for
        // the output.
        line.samples[line.position] = lateIn + lines.combFeedback[comb] * lines.combDamped[comb];
        line.position = (line.position + 1) % line.length;
        combSum += delayed;
    }
    float late = combSum * 0.25f;
    for (ReverbLine& line : lines.allPasses)
    {
        const float oldest = line.samples[line.position];
        const float y = -reverb.allPassGain * late + oldest;
        line.samples[line.position] = late + reverb.allPassGain * y;
        line.position = (line.position + 1) % line.length;
        late = y;
    }
    return reverb.dryGain * x + reverb.reflectionsGain * early + reverb.reverbGain * late;
}

// Samples are interleaved, so frame 2 of channel 1 in stereo is at index 5. Channels beyond those
// the state was built for have no lines and get the dry gain alone.
FMOD_RESULT ReverbRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ReverbState& reverb = ReverbOf(state);
    const int channels = std::min(inChannels, reverb.channelCount);
    for (unsigned int frame = 0; frame < length; ++frame)
    {
        for (int channel = 0; channel < inChannels; ++channel)
        {
            const size_t at = static_cast<size_t>(frame) * static_cast<size_t>(inChannels) + channel;
            out[at] = channel < channels ? RunChannel(reverb, reverb.channels[channel], in[at]) : in[at] * reverb.dryGain;
        }
    }
    return FMOD_OK;
}

// One change derives all the values again, since several of them depend on more than one
// parameter.
FMOD_RESULT ReverbSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    ReverbState& reverb = ReverbOf(state);
    reverb.parameters[index] = value;
    Derive(reverb);
    return FMOD_OK;
}

// The text buffer must hold 16 characters, terminator included.
FMOD_RESULT ReverbGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    *value = ReverbOf(state).parameters[index];
    if (text != nullptr)
        snprintf(text, 16, "%.2f", static_cast<double>(*value));
    return FMOD_OK;
}

FMOD_DSP_DESCRIPTION MakeReverbDescription()
{
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "SFX Reverb");
    description.version = 1;
    description.create = &ReverbCreate;
    description.release = &ReverbRelease;
    description.reset = &ReverbReset;
    description.read = &ReverbRead;
    description.numparameters = kReverbParameterCount;
    description.paramdesc = g_ReverbParameters;
    description.setparameter = &ReverbSetParameter;
    description.getparameter = &ReverbGetParameter;
    return description;
}
} // namespace

// 0 mB gives 1, -2000 mB gives 0.1 and 2000 mB gives 10. The floor is tested apart because the
// formula would leave 0.00001 there.
double AudioKitMillibelGain(double millibels)
{
    if (millibels <= -10000.0)
        return 0.0;
    return std::pow(10.0, millibels / 2000.0);
}

const FMOD_DSP_DESCRIPTION& GetAudioKitSfxReverbDescription()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const FMOD_DSP_DESCRIPTION s_Description = MakeReverbDescription();
    return s_Description;
}
