/*
 * Pins down which colour a MinMaxGradient gives in each mode, which Gradient objects a mode brings
 * into being and how long they live. The first test runs one row per mode on a fresh object and
 * again on its copy, with the live byte count of kMemParticles read before and after. The second
 * reuses one object, so its SetMode, Reset and ReleaseGradients calls depend on the state left by
 * the ones before.
 */
#include <gtest/gtest.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"

namespace
{
void ExpectColor(const ColorRGBAf& actual, const ColorRGBAf& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-4f);
    EXPECT_NEAR(actual.g, expected.g, 1e-4f);
    EXPECT_NEAR(actual.b, expected.b, 1e-4f);
    EXPECT_NEAR(actual.a, expected.a, 1e-4f);
}

// A gradient from black at 0 to red at 1, opaque.
void MakeBlackToRed(Gradient& gradient)
{
    const GradientColorKey colors[2] = {{ColorRGBAf{0, 0, 0, 1}, 0.0f}, {ColorRGBAf{1, 0, 0, 1}, 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
}
} // namespace

TEST(MinMaxGradient, ModesCreateTheGradientsTheyNeedAndEvaluateByTheirRule)
{
    // Read before the inner scope opens, so that the gradients and copies made in the loop are
    // destroyed again before the second reading.
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemParticles);
    {
        struct Case
        {
            int16_t mode;
            bool hasMin;
            bool hasMax;
            ColorRGBAf expected; // at t 0.25 with random 0.5
        };
        // Time and random differ so that a row shows which one drives it: the one-gradient mode
        // gives red 0.25 from t, the random colour mode red 0.5 from random. Two colours at 0.5
        // give alpha (0.5 + 1.0) / 2 = 0.75.
        const Case cases[] = {
            {kMinMaxGradientColor, false, false, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f}},
            {kMinMaxGradientGradient, false, true, ColorRGBAf{0.25f, 0, 0, 1}},
            {kMinMaxGradientTwoColors, false, false, ColorRGBAf{0.1f, 0.2f, 0.3f, 0.75f}},
            {kMinMaxGradientTwoGradients, true, true, ColorRGBAf{0.25f, 0, 0, 1}},
            {kMinMaxGradientRandomColor, false, true, ColorRGBAf{0.5f, 0, 0, 1}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mode);
            MinMaxGradient gradient;
            gradient.SetMode(c.mode);
            EXPECT_EQ(gradient.GetMode(), c.mode);
            EXPECT_EQ(gradient.GetMinGradient() != nullptr, c.hasMin);
            EXPECT_EQ(gradient.GetMaxGradient() != nullptr, c.hasMax);
            // Both colours are set in every mode, so a gradient mode that let them in would miss
            // its expected value.
            gradient.SetMinColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 0.5f});
            gradient.SetMaxColor(ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
            if (gradient.GetMinGradient() != nullptr)
                MakeBlackToRed(*gradient.GetMinGradient());
            if (gradient.GetMaxGradient() != nullptr)
                MakeBlackToRed(*gradient.GetMaxGradient());
            ExpectColor(gradient.Evaluate(0.25f, 0.5f), c.expected);

            const MinMaxGradient copy(gradient);
            EXPECT_TRUE(copy.GetMaxGradient() == nullptr || copy.GetMaxGradient() != gradient.GetMaxGradient());
            ExpectColor(copy.Evaluate(0.25f, 0.5f), c.expected);
        }
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), liveBefore);
}

TEST(MinMaxGradient, ResetWhitensTheColoursAndReinitialisesExistingGradients)
{
    MinMaxGradient gradient;
    gradient.SetMode(kMinMaxGradientTwoGradients);
    MakeBlackToRed(*gradient.GetMaxGradient());
    // Transparent black here and black to red above make sure that the white checked below comes
    // from Reset.
    gradient.SetMaxColor(ColorRGBAf{0, 0, 0, 0});
    gradient.Reset(kMinMaxGradientColor);
    EXPECT_EQ(gradient.GetMode(), kMinMaxGradientColor);
    ASSERT_NE(gradient.GetMaxGradient(), nullptr) << "gradients stay until released";
    ExpectColor(gradient.GetMaxGradient()->Evaluate(0.0f), ColorRGBAf{1, 1, 1, 1});
    ExpectColor(gradient.Evaluate(0.5f, 0.5f), ColorRGBAf{1, 1, 1, 1});
    // A mode past the known ones takes the random colour of one gradient, whose gradient is made.
    gradient.ReleaseGradients();
    gradient.SetMode(9);
    EXPECT_EQ(gradient.GetMode(), kMinMaxGradientRandomColor);
    ASSERT_NE(gradient.GetMaxGradient(), nullptr);
    ExpectColor(gradient.Evaluate(0.5f, 0.5f), ColorRGBAf{1, 1, 1, 1});
}
