// The kit's distortion, chorus and reverb units: what a signal comes out as against the formulas
// their headers give, worked out here in double on the same input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

namespace
{
// Plays a known input through one effect unit and checks the left channel that comes back sample
// by sample. EffectSignal is both the stream the kit reads and the source of the expected values,
// so both sides start from the same rounded floats. Render starts a system and builds the unit;
// the tests check the number of frames it returns before they index them. ReferenceChorus predicts
// the chorus, the distortion curve is worked out inside its test, and the reverb is judged by its
// silences, levels and energy fall. CountingGenerator stands in for a built-in unit in the last
// test.
constexpr double kEffectRate = 48000.0;

double EffectToneAt(uint64_t index)
{
    return 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(index) / kEffectRate);
}

// A single full-scale frame makes the output the unit's impulse response: a delay shows as the
// index of a sample, a gain as its value.
double EffectImpulseAt(uint64_t index)
{
    return index == 0 ? 1.0 : 0.0;
}

// A mono float stream of `At`, as the kit's float reads round it.
struct EffectSignal
{
    double (*at)(uint64_t) = &EffectToneAt;
    // Read moves this on; Sample takes its index from the caller and leaves it alone, so expected
    // values can be asked for in any order.
    uint64_t written = 0;

    // The unit is fed this rounded value, so an expectation built from the double itself would
    // start from a slightly different input.
    float Sample(uint64_t index) const { return static_cast<float>(at(index)); }

    // A static callback has no object, so it finds its signal through the sound's user data. It
    // carries on from `written` and is given no position, so reads must come in order.
    static FMOD_RESULT Read(FMOD::Sound* sound, void* data, unsigned int length)
    {
        void* userData = nullptr;
        sound->getUserData(&userData);
        EffectSignal& signal = *static_cast<EffectSignal*>(userData);
        float* samples = static_cast<float*>(data);
        // `length` is in bytes and a mono float frame takes 4: a request for 4096 bytes writes
        // 1024 samples.
        for (unsigned int index = 0; index < length / 4; ++index)
            samples[index] = signal.Sample(signal.written++);
        return FMOD_OK;
    }
};

struct EffectSetting
{
    int index;
    float value;
};

class AudioKitEffectUnitTest : public AudioKitTest
{
protected:
    // The left channel of `frames` frames of `signal` played hard left through a unit of `type`
    // with `settings` on the master group.
    std::vector<float> Render(FMOD_DSP_TYPE type, const std::vector<EffectSetting>& settings, EffectSignal signal, size_t frames)
    {
        const std::string file = ScratchPath("effect.wav");
        StartWavSystem(file, 1024);
        FMOD::DSP* unit = nullptr;
        EXPECT_EQ(m_System->createDSPByType(type, &unit), FMOD_OK);
        // A function that returns a value cannot use gtest's fatal ASSERT macros. The empty result
        // carries the failure out, and the caller's size check ends the test.
        if (unit == nullptr)
            return {};
        for (const EffectSetting& setting : settings)
            EXPECT_EQ(unit->setParameter(setting.index, setting.value), FMOD_OK) << setting.index;
        return RenderHardLeftThrough(file, unit, &EffectSignal::Read, &signal, frames);
    }
};

// The chorus of ChorusDSP.h in double over the input's own history.
std::vector<double> ReferenceChorus(const EffectSignal& signal, const float (&parameters)[8], size_t frames)
{
    // Holds what entered the delay line, input plus feedback, for the whole run, so nothing wraps
    // round. The parameters are the dry level (0), three tap levels (1 to 3), delay in
    // milliseconds (4), swing rate in Hz (5), swing depth (6) and feedback (7).
    std::vector<double> line(frames, 0.0);
    std::vector<double> out(frames, 0.0);
    const double base = static_cast<double>(parameters[4]) * kEffectRate / 1000.0;
    auto lineAt = [&line](double n) { return n < 0.0 ? 0.0 : line[static_cast<size_t>(n)]; };
    for (size_t n = 0; n < frames; ++n)
    {
        const double phase = 2.0 * M_PI * parameters[5] * static_cast<double>(n) / kEffectRate;
        double taps[3];
        for (int tap = 0; tap < 3; ++tap)
        {
            // The taps swing a third of a cycle apart. The floor of one frame keeps the newest
            // read at line[n - 1], because line[n] is filled in at the end of the pass. A base of
            // 4.8 frames at depth 1 would otherwise swing down to 0.
            const double delay = std::max(1.0, base * (1.0 + parameters[6] * std::sin(phase + 2.0 * M_PI * tap / 3.0)));
            const double whole = std::floor(delay);
            const double a = lineAt(static_cast<double>(n) - whole);
            const double b = lineAt(static_cast<double>(n) - whole - 1.0);
            // Linear interpolation: a delay of 10.25 frames takes 0.75 of the value 10 frames back
            // and 0.25 of the one 11 back.
            taps[tap] = a + (b - a) * (delay - whole);
        }
        const double x = signal.Sample(n);
        out[n] = parameters[0] * x + parameters[1] * taps[0] + parameters[2] * taps[1] + parameters[3] * taps[2];
        // The first tap alone feeds back, and it does so before its output level, parameters[1],
        // is applied.
        line[n] = x + parameters[7] * taps[0];
    }
    return out;
}

double EffectWindowEnergy(const std::vector<float>& samples, double from, double to)
{
    double energy = 0.0;
    for (size_t n = static_cast<size_t>(from * kEffectRate); n < static_cast<size_t>(to * kEffectRate) && n < samples.size(); ++n)
        energy += static_cast<double>(samples[n]) * samples[n];
    return energy;
}
} // namespace

TEST_F(AudioKitEffectUnitTest, EachUnitNamesItselfAndAnswersItsType)
{
    StartWavSystem(ScratchPath("names.wav"));
    struct Row
    {
        FMOD_DSP_TYPE type;
        const char* name;
        int parameters;
    };
    const Row rows[] = {{FMOD_DSP_TYPE_DISTORTION, "FMOD Distortion", 1}, {FMOD_DSP_TYPE_CHORUS, "FMOD Chorus", 8},
        {FMOD_DSP_TYPE_SFXREVERB, "SFX Reverb", 14}};
    for (const Row& row : rows)
    {
        FMOD::DSP* unit = nullptr;
        // A fatal failure inside the helper returns from the helper alone; this wrapper ends the
        // test too, before `unit` is used.
        ASSERT_NO_FATAL_FAILURE(CreateUnitNamed(*m_System, row.type, row.name, unit));
        int count = 0;
        unit->getNumParameters(&count);
        EXPECT_EQ(count, row.parameters);
        // Indexes start at 0, so the count itself is the first one out of range: the chorus takes
        // 0 to 7 and refuses 8.
        EXPECT_EQ(unit->setParameter(row.parameters, 0.0f), FMOD_ERR_INVALID_PARAM);
        unit->release();
    }
}

TEST_F(AudioKitEffectUnitTest, TheDistortionShapesEverySampleByItsCurve)
{
    for (const float level : {0.0f, 0.5f, 0.9f, 1.0f})
    {
        SCOPED_TRACE(level);
        const size_t frames = 4800;
        EffectSignal tone;
        const std::vector<float> out = Render(FMOD_DSP_TYPE_DISTORTION, {{0, level}}, tone, frames);
        ASSERT_EQ(out.size(), frames);
        // Level 1 would divide by zero in the next line; held at 0.9999 it gives a k of 19998. At
        // level 0.5, k is 2 and an input of 0.5 becomes 3 * 0.5 / (1 + 2 * 0.5) = 0.75.
        const double held = std::min(static_cast<double>(level), 0.9999);
        const double k = 2.0 * held / (1.0 - held);
        for (size_t n = 0; n < frames; ++n)
        {
            const double x = tone.Sample(n);
            // The curve is steepest at zero, with a slope of 1 + k, so a rounding error in the
            // input can grow by that factor and the tolerance grows with it.
            ASSERT_NEAR(out[n], (1.0 + k) * x / (1.0 + k * std::fabs(x)), 2e-5 * (1.0 + k)) << n;
        }
    }
}

TEST_F(AudioKitEffectUnitTest, TheChorusTapsFollowTheirSwingingDelays)
{
    struct Row
    {
        const char* what;
        EffectSignal signal;
        float parameters[8];
    };
    const Row rows[] = {
        {"dry only", {&EffectToneAt}, {1.0f, 0.0f, 0.0f, 0.0f, 40.0f, 0.8f, 0.03f, 0.0f}},
        {"one fixed tap", {&EffectToneAt}, {0.0f, 1.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f}},
        {"fed back", {&EffectImpulseAt}, {0.0f, 1.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.5f}},
        {"the defaults", {&EffectToneAt}, {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f}},
        {"deep and fast", {&EffectToneAt}, {0.3f, 0.6f, 0.2f, 0.9f, 25.0f, 7.0f, 0.8f, 0.4f}},
        {"swinging below a frame", {&EffectToneAt}, {0.0f, 1.0f, 1.0f, 1.0f, 0.1f, 3.0f, 1.0f, 0.0f}},
    };
    // A quarter of a second: the 7 Hz row goes through 1.75 swings, and the 3 Hz row takes its
    // first tap to the bottom of its swing, where the floor of one frame applies.
    const size_t frames = 12000;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<EffectSetting> settings;
        for (int index = 0; index < 8; ++index)
            settings.push_back({index, row.parameters[index]});
        const std::vector<float> out = Render(FMOD_DSP_TYPE_CHORUS, settings, row.signal, frames);
        ASSERT_EQ(out.size(), frames);
        const std::vector<double> expected = ReferenceChorus(row.signal, row.parameters, frames);
        for (size_t n = 0; n < frames; ++n)
            ASSERT_NEAR(out[n], expected[n], 1e-4) << n;
    }
    // Ten milliseconds at 48 kHz is 480 frames: an impulse comes back there, then half as loud.
    const std::vector<float> echoes = Render(FMOD_DSP_TYPE_CHORUS,
        {{0, 0.0f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, 10.0f}, {5, 0.0f}, {6, 0.0f}, {7, 0.5f}}, {&EffectImpulseAt}, 2000);
    ASSERT_EQ(echoes.size(), 2000u);
    EXPECT_FLOAT_EQ(echoes[480], 1.0f);
    EXPECT_FLOAT_EQ(echoes[960], 0.5f);
    EXPECT_FLOAT_EQ(echoes[1440], 0.25f);
    // The delay is a whole number of frames, so interpolation must leave nothing on either
    // neighbour of the echo.
    EXPECT_EQ(echoes[479], 0.0f);
    EXPECT_EQ(echoes[481], 0.0f);
}

TEST_F(AudioKitEffectUnitTest, TheReverbsLevelsDelaysAndDecayShapeItsOutput)
{
    // The latest energy window below, for a decay of 2 s, ends at 1.15 s or about frame 55200, so
    // the rendering has to reach past that.
    const size_t frames = 60000;
    {
        SCOPED_TRACE("the room at its floor passes the dry signal alone");
        EffectSignal tone;
        // Parameter 1 at -10000 must mute the reverberation even with the late level, parameter 7,
        // turned up. A dry level of 0 is a gain of exactly 1, hence the comparison without a
        // tolerance.
        const std::vector<float> out = Render(FMOD_DSP_TYPE_SFXREVERB, {{0, 0.0f}, {1, -10000.0f}, {7, 2000.0f}}, tone, 4800);
        ASSERT_EQ(out.size(), 4800u);
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ(out[n], tone.Sample(n)) << n;
    }
    {
        SCOPED_TRACE("the early reflections alone: the impulse once, after the reflections delay, at its level");
        const std::vector<float> out = Render(FMOD_DSP_TYPE_SFXREVERB,
            {{0, -10000.0f}, {1, 0.0f}, {5, -600.0f}, {6, 0.01f}, {7, -10000.0f}}, {&EffectImpulseAt}, 4800);
        ASSERT_EQ(out.size(), 4800u);
        // The delay of 0.01 s is 480 frames, and a level of -600 is a gain of 10^-0.3, about
        // 0.501.
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_NEAR(out[n], n == 480 ? std::pow(10.0, -600.0 / 2000.0) : 0.0, 1e-6) << n;
    }
    // The late part alone: silent until both delays and the shortest comb have passed, then a tail
    // that falls about 60 dB in the decay time.
    const float decays[2] = {0.5f, 2.0f};
    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE(decays[row]);
        const std::vector<float> out = Render(FMOD_DSP_TYPE_SFXREVERB,
            {{0, -10000.0f}, {1, 0.0f}, {3, decays[row]}, {4, 1.0f}, {5, -10000.0f}, {6, 0.01f}, {7, 0.0f}, {8, 0.02f}},
            {&EffectImpulseAt}, frames);
        ASSERT_EQ(out.size(), frames);
        // The delays of 0.01 s and 0.02 s give 480 and 960 frames. The comb's 1116 frames at 44100
        // Hz become 1215 at 48000 Hz, so the first sound is due at frame 2655.
        const size_t silentUntil = 480 + 960 + static_cast<size_t>(std::lround(1116.0 * 48000.0 / 44100.0));
        for (size_t n = 0; n < silentUntil; ++n)
            ASSERT_EQ(out[n], 0.0f) << n;
        EXPECT_NE(out[silentUntil], 0.0f);
        for (const float sample : out)
            ASSERT_TRUE(std::isfinite(sample));
        // Both windows last 0.1 s, so their energies compare directly. For a decay of 0.5 s the
        // later one covers 0.3 s to 0.4 s.
        const double start = EffectWindowEnergy(out, 0.05, 0.15);
        const double later = EffectWindowEnergy(out, 0.05 + decays[row] / 2.0, 0.15 + decays[row] / 2.0);
        ASSERT_GT(start, 0.0);
        // Half the decay time: half of the 60 dB.
        EXPECT_NEAR(10.0 * std::log10(later / start), -30.0, 6.0);
    }
}

namespace
{
// A generator: every sample of frame n is (n + 1) / 1e5 on channel 0 and its negative on channel 1.
struct CountingGenerator
{
    // Runs on across calls, so the ramp has no break between blocks. It is raised before use: the
    // first frame is 1e-5, which can be told from silence.
    uint64_t frames = 0;

    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float*, float* out, unsigned int length, int, int outChannels)
    {
        void* userData = nullptr;
        state->instance->getUserData(&userData);
        CountingGenerator& generator = *static_cast<CountingGenerator*>(userData);
        for (unsigned int frame = 0; frame < length; ++frame)
        {
            ++generator.frames;
            for (int channel = 0; channel < outChannels; ++channel)
                out[frame * outChannels + channel] = (channel % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(generator.frames) / 1e5f;
        }
        return FMOD_OK;
    }
};
} // namespace

TEST_F(AudioKitEffectUnitTest, APlayedUnitSoundsWhatItsReadCallbackMakesUntilItIsReleased)
{
    const std::string file = ScratchPath("generator.wav");
    StartWavSystem(file, 1024);
    CountingGenerator generator;
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", "counter");
    description.channels = 2;
    description.read = &CountingGenerator::Read;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &unit), FMOD_OK);
    // Read follows this pointer without a check, so it has to be set before the unit is played.
    unit->setUserData(&generator);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_System->playDSP(FMOD_CHANNEL_FREE, nullptr, false, &channel), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(m_System->playDSP(FMOD_CHANNEL_FREE, unit, false, &channel), FMOD_OK);
    for (int block = 0; block < 3; ++block)
        m_System->update();
    unit->release();
    bool playing = true;
    // After the release the channel may either refuse the call or report that it has stopped; both
    // pass.
    EXPECT_NE(channel->isPlaying(&playing) == FMOD_OK && playing, true);
    // A fourth block, rendered after the release, which must come out silent.
    m_System->update();
    m_System->close();
    const std::vector<float> stereo = ReadAudioKitTestFloats(file, 44);
    ASSERT_EQ(stereo.size(), 2u * 4 * 1024);
    // A stereo sound on a stereo mix: each channel at its own side, frame for frame.
    for (size_t frame = 0; frame < 3 * 1024; ++frame)
    {
        // Neighbouring frames differ by 1e-5, so a slip of a single frame is a hundred times the
        // tolerance.
        ASSERT_NEAR(stereo[2 * frame], static_cast<float>(frame + 1) / 1e5f, 1e-7) << frame;
        ASSERT_NEAR(stereo[2 * frame + 1], -static_cast<float>(frame + 1) / 1e5f, 1e-7) << frame;
    }
    for (size_t index = 2 * 3 * 1024; index < stereo.size(); ++index)
        ASSERT_EQ(stereo[index], 0.0f) << index;
}
