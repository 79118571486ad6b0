#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/RefinedReciprocalSqrt.h"

namespace
{
float RefinedReciprocalSqrtLane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}
} // namespace

TEST(RefinedReciprocalSqrt, EachLaneIsCloseToTheExactReciprocalAndZeroGivesTheCap)
{
    // The bare estimate is good to about 4e-4; the refinement step brings it near float precision.
    const float values[][4] = {
        {0.0f, 1.0f, 4.0f, 0.25f},
        {2.0f, 3.0f, 1e-30f, 1e30f},
        {0.7f, 12345.0f, 1e-5f, 3.0e38f},
    };
    for (const auto& row : values)
    {
        const __m128 result = RefinedReciprocalSqrt(_mm_loadu_ps(row));
        for (int lane = 0; lane < 4; ++lane)
        {
            SCOPED_TRACE(testing::Message() << "x = " << row[lane]);
            const float got = RefinedReciprocalSqrtLane(result, lane);
            if (row[lane] == 0.0f)
            {
                EXPECT_EQ(got, 3.4028235e38f);
                continue;
            }
            const double exact = 1.0 / std::sqrt(static_cast<double>(row[lane]));
            EXPECT_NEAR(got / exact, 1.0, 1e-6);
            // Lanes do not mix: the same value alone in every lane gives the same bits.
            EXPECT_EQ(RefinedReciprocalSqrtLane(RefinedReciprocalSqrt(_mm_set1_ps(row[lane])), 0), got);
        }
    }
}

TEST(RefinedReciprocalSqrt, StaysWithinTheRefinedBoundOverTheWholeRange)
{
    std::mt19937 random(201u);
    std::uniform_real_distribution<float> exponent(-60.0f, 60.0f);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = std::exp2(exponent(random));
        const float got = RefinedReciprocalSqrtLane(RefinedReciprocalSqrt(_mm_set1_ps(x)), 0);
        worst = std::fmax(worst, std::fabs(got * std::sqrt(static_cast<double>(x)) - 1.0));
    }
    // Far tighter than the estimate alone (about 3.7e-4) could be.
    EXPECT_LT(worst, 1e-6);
}
