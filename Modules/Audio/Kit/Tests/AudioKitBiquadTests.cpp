// The kit's low-pass and high-pass units: what a tone comes out as against the closed-form
// magnitude of the pre-warped second-order response, sample by sample against the cookbook's own
// form of the same filter worked out in double, and the parameters' ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/BiquadFilterDSP.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

namespace
{
// Plays a sine through a low-pass or high-pass unit and judges the result twice: every rendered
// sample against a double-precision recursion, and the settled power against a closed-form
// magnitude. FloatTone feeds the unit and its At function is called again by the test, so the
// references see the same input without recording it. Both references take the cutoff and
// resonance that Render hands to the unit. The other tests check parameter ranges through the unit
// and the coefficient function directly. The references and the tone assume this one rate, so the
// system under test has to mix at it too.
constexpr double kRate = 48000.0;

// A mono float tone of amplitude 0.5.
struct FloatTone
{
    double frequency = 1000.0;
    // Samples handed out so far. It carries the phase from one read callback to the next, so block
    // boundaries leave no jump in the tone.
    uint64_t written = 0;

    // Works from the absolute index instead of a running phase, so any sample can be computed
    // again later and no rounding error builds up.
    static double At(double frequency, uint64_t index) { return 0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(index) / kRate); }

    static FMOD_RESULT Read(FMOD::Sound* sound, void* data, unsigned int length)
    {
        void* userData = nullptr;
        sound->getUserData(&userData);
        // The user data has to be a FloatTone that outlives the rendering; Render keeps it on its
        // stack until the samples are back.
        FloatTone& tone = *static_cast<FloatTone*>(userData);
        float* samples = static_cast<float*>(data);
        // The length is in bytes and a mono float frame takes four, so a request of 4096 bytes
        // advances the tone by 1024 frames.
        for (unsigned int index = 0; index < length / 4; ++index)
            samples[index] = static_cast<float>(At(tone.frequency, tone.written++));
        return FMOD_OK;
    }
};

// |H(f)| of the pre-warped analogue prototype: with W = tan(pi f / Fs) / tan(pi f0 / Fs),
// low-pass 1 / sqrt((1 - W^2)^2 + (W / Q)^2), high-pass W^2 times that.
double ClosedFormMagnitude(bool highPass, double f, double f0, double resonance)
{
    // A resonance of 1 is a Q of 0.7071, so the low-pass gain at the cutoff, where w is 1, equals
    // Q, about -3 dB. A resonance of 4 gives a Q of 2.83 and a peak of about +9 dB there.
    const double q = resonance * std::sqrt(0.5);
    // For a 1000 Hz tone and a 2000 Hz cutoff w is about 0.498. At resonance 1 the low-pass gain
    // is then about 0.971 (-0.26 dB) and the high-pass gain about 0.241 (-12.4 dB).
    const double w = std::tan(M_PI * f / kRate) / std::tan(M_PI * f0 / kRate);
    const double low = 1.0 / std::sqrt((1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q));
    return highPass ? w * w * low : low;
}

// The same filter in the cookbook's trigonometric form, normalised by a0.
struct CookbookBiquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    CookbookBiquad(bool highPass, double f0, double resonance)
    {
        const double w0 = 2.0 * M_PI * f0 / kRate;
        const double alpha = std::sin(w0) / (2.0 * resonance * std::sqrt(0.5));
        const double a0 = 1.0 + alpha;
        const double c = std::cos(w0);
        // Both numerators are symmetric. The low-pass ones add up to the denominator's sum at 0
        // Hz, a gain of 1, while the high-pass ones add up to 0 and block a constant input.
        b0 = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
        b1 = (highPass ? -(1.0 + c) : 1.0 - c) / a0;
        b2 = b0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double Step(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value moves before the newer one overwrites it, and only after y has used
        // both; another order would lose a step of history.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

class AudioKitBiquadTest : public AudioKitTest
{
protected:
    // The left channel of `frames` frames of the tone played through a unit of `type` on the master.
    std::vector<float> Render(FMOD_DSP_TYPE type, float cutoff, float resonance, double frequency, size_t frames)
    {
        const std::string file = ScratchPath("biquad.wav");
        StartWavSystem(file, 1024);
        FMOD::DSP* unit = nullptr;
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(m_System->createDSPByType(type, &unit), FMOD_OK);
        EXPECT_EQ(unit->setParameter(0, cutoff), FMOD_OK);
        EXPECT_EQ(unit->setParameter(1, resonance), FMOD_OK);
        FloatTone tone;
        tone.frequency = frequency;
        return RenderHardLeftThrough(file, unit, &FloatTone::Read, &tone, frames);
    }
};
} // namespace

TEST_F(AudioKitBiquadTest, ATonesLevelFollowsTheClosedFormResponseAndEverySampleTheCookbookForm)
{
    struct Filter
    {
        FMOD_DSP_TYPE type;
        float cutoff;
        float resonance;
    };
    const Filter filters[] = {
        {FMOD_DSP_TYPE_LOWPASS, 2000.0f, 1.0f}, {FMOD_DSP_TYPE_HIGHPASS, 2000.0f, 1.0f}, {FMOD_DSP_TYPE_LOWPASS, 3000.0f, 4.0f}};
    const size_t frames = 24000;
    // Skips the first 0.1 s, where the filter's start-up transient would distort the power. The
    // 19200 frames left hold whole periods of every tone, from 400 at 1000 Hz to 3200 at 8000 Hz,
    // so no partial cycle biases the ratio.
    const size_t settled = 4800;
    for (const Filter& filter : filters)
    {
        const bool highPass = filter.type == FMOD_DSP_TYPE_HIGHPASS;
        for (const double frequency : {1000.0, 2000.0, 4000.0, 8000.0})
        {
            SCOPED_TRACE(testing::Message() << (highPass ? "high-pass " : "low-pass ") << filter.cutoff << " Hz Q "
                                            << filter.resonance << ", tone " << frequency);
            const std::vector<float> out = Render(filter.type, filter.cutoff, filter.resonance, frequency, frames);
            ASSERT_EQ(out.size(), frames);
            // A new reference for each render, so its history starts at zero along with the
            // unit's.
            CookbookBiquad reference(highPass, filter.cutoff, filter.resonance);
            double inPower = 0.0;
            double outPower = 0.0;
            for (size_t frame = 0; frame < frames; ++frame)
            {
                // Rounded to float first, as the callback does, so that the reference filters
                // exactly the values the unit was given.
                const double x = static_cast<float>(FloatTone::At(frequency, frame));
                ASSERT_NEAR(out[frame], reference.Step(x), 1e-5) << frame;
                if (frame >= settled)
                {
                    inPower += x * x;
                    outPower += static_cast<double>(out[frame]) * out[frame];
                }
            }
            // Ten times the logarithm of a power ratio equals twenty times that of an amplitude
            // ratio, which makes it comparable with the closed form below.
            const double measured = 10.0 * std::log10(outPower / inPower);
            const double expected = 20.0 * std::log10(ClosedFormMagnitude(highPass, frequency, filter.cutoff, filter.resonance));
            EXPECT_NEAR(measured, expected, 0.1);
        }
    }
}

TEST_F(AudioKitBiquadTest, TheUnitsNameThemselvesAndHoldTheirParametersInRange)
{
    StartWavSystem(ScratchPath("ranges.wav"));
    struct Row
    {
        FMOD_DSP_TYPE type;
        const char* name;
    };
    for (const Row& row : {Row{FMOD_DSP_TYPE_LOWPASS, "FMOD Lowpass"}, Row{FMOD_DSP_TYPE_HIGHPASS, "FMOD Highpass"}})
    {
        FMOD::DSP* unit = nullptr;
        ASSERT_NO_FATAL_FAILURE(CreateUnitNamed(*m_System, row.type, row.name, unit));
        struct Value
        {
            int index;
            float set;
            float read;
        };
        // Index, value set, value read back. A finite value out of range is accepted and held at
        // the nearer limit, 10 to 22000 for the cutoff and 1 to 10 for the resonance.
        const Value values[] = {{0, 5.0f, 10.0f}, {0, 30000.0f, 22000.0f}, {0, 2500.0f, 2500.0f}, {1, 0.5f, 1.0f},
            {1, 12.0f, 10.0f}, {1, 3.0f, 3.0f}};
        float read = 0.0f;
        // Read before the loop sets anything, so this is the cutoff a new unit starts with.
        ASSERT_EQ(unit->getParameter(0, &read, nullptr, 0), FMOD_OK);
        EXPECT_EQ(read, 5000.0f);
        for (const Value& value : values)
        {
            ASSERT_EQ(unit->setParameter(value.index, value.set), FMOD_OK);
            ASSERT_EQ(unit->getParameter(value.index, &read, nullptr, 0), FMOD_OK);
            EXPECT_EQ(read, value.read) << value.index << " " << value.set;
        }
        // Unlike a finite value out of range, NaN is refused with an error, and so is an index
        // past the two parameters.
        EXPECT_EQ(unit->setParameter(0, NAN), FMOD_ERR_INVALID_FLOAT);
        EXPECT_EQ(unit->setParameter(2, 1.0f), FMOD_ERR_INVALID_PARAM);
        unit->release();
    }
}

TEST(AudioKitBiquad, ACutoffPastHalfTheMixRateStillGivesAStableFilter)
{
    // At 16 kHz the highest cutoff lies past Nyquist: held below it, the poles stay inside the
    // unit circle (|a2| < 1 and |a1| < 1 + a2).
    for (const bool highPass : {false, true})
    {
        // The two ends of the range the units hold their resonance to.
        for (const double resonance : {1.0, 10.0})
        {
            const AudioKitBiquadCoefficients c = ComputeAudioKitBiquad(highPass, 22000.0, resonance, 16000.0);
            // The stability checks below do not look at b0, so it is covered here.
            EXPECT_TRUE(std::isfinite(c.b0) && std::isfinite(c.a1) && std::isfinite(c.a2));
            EXPECT_LT(std::fabs(c.a2), 1.0) << highPass << " " << resonance;
            EXPECT_LT(std::fabs(c.a1), 1.0 + c.a2) << highPass << " " << resonance;
        }
    }
}
