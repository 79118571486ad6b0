/*
 * Runs each function over one shared argument list, four at a time, comparing the scalar results
 * with the lanes bit for bit and with the double-precision library within a tolerance. The bit
 * comparison covers the whole list, infinity and NaN included; the library comparison takes only
 * finite arguments of moderate size.
 */
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Math/FastTrigonometry.h"

namespace
{
// The four-lane form's lanes for four arguments.
void Lanes(__m128 (*function)(__m128), const float (&in)[4], float (&out)[4])
{
    // Unaligned load and store, because a plain float array need not start on a 16-byte boundary.
    _mm_storeu_ps(out, function(_mm_loadu_ps(in)));
}
} // namespace

TEST(FastTrigonometry, BothFormsGiveTheSameBitsAndTrackTheLibrary)
{
    std::mt19937 engine(133);
    std::uniform_real_distribution<float> turns(-3.0f, 3.0f);
    std::uniform_real_distribution<float> slopes(-50.0f, 50.0f);
    std::vector<float> arguments = {0.0f, -0.0f, 0.25f, -0.25f, 0.5f, 1.0f, 0.125f, 2.5f, 1e9f, -1e9f,
        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 4000; ++i)
        arguments.push_back(i % 2 == 0 ? turns(engine) : slopes(engine));
    // Twelve fixed and 4000 random values already fill whole groups of four; the padding matters
    // once either count changes, since the loop below reads four at a time.
    while (arguments.size() % 4 != 0)
        arguments.push_back(0.5f);
    struct Function
    {
        const char* name;
        float (*scalar)(float);
        __m128 (*lanes)(__m128);
        double (*reference)(double);
        double tolerance;
        bool turnsArgument;
    };
    const Function functions[] = {
        {"cos", FastCosTurns, FastCosTurns4, [](double t) { return std::cos(2.0 * M_PI * t); }, 2e-6, true},
        {"sin", FastSinTurns, FastSinTurns4, [](double t) { return std::sin(2.0 * M_PI * t); }, 2e-6, true},
        {"atan", FastAtan, FastAtan4, [](double u) { return std::atan(u); }, 1e-6, false},
    };
    for (const Function& f : functions)
    {
        SCOPED_TRACE(f.name);
        int differences = 0;
        for (size_t i = 0; i < arguments.size(); i += 4)
        {
            const float in[4] = {arguments[i], arguments[i + 1], arguments[i + 2], arguments[i + 3]};
            float out[4];
            Lanes(f.lanes, in, out);
            for (int k = 0; k < 4; ++k)
            {
                const float scalar = f.scalar(in[k]);
                // Comparing bytes tells −0 from +0 and lets identical NaNs match, unlike ==. The
                // counter rises only on a mismatch, so the first four are printed and the rest
                // only counted.
                if (std::memcmp(&scalar, &out[k], 4) != 0 && ++differences < 5)
                    ADD_FAILURE() << in[k] << ": " << scalar << " against the lanes' " << out[k];
                // Far from zero a turn's fraction keeps fewer bits than the polynomial's accuracy.
                if (std::isfinite(in[k]) && std::fabs(in[k]) <= (f.turnsArgument ? 3.0f : 1e6f))
                {
                    EXPECT_NEAR(scalar, f.reference(in[k]), f.tolerance) << in[k];
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }
    EXPECT_EQ(RoundTurns(2.5f), 2.0f) << "ties to even";
    EXPECT_EQ(RoundTurns(-1.5f), -2.0f);
    // Both calls reach Quarter(0.25), so exact equality holds.
    EXPECT_EQ(FastCosTurns(0.0f), FastSinTurns(0.25f));
}
