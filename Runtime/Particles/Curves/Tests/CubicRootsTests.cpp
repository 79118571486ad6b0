#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Curves/CubicRoots.h"

namespace
{
long double EvaluatePolynomial(long double a, long double b, long double c, long double d, long double u)
{
    return ((a * u + b) * u + c) * u + d;
}

// A coefficient in [-range, range] from the test's own generator.
float Draw(Rand& random, float range)
{
    return (random.GetFloat() * 2.0f - 1.0f) * range;
}

// True when a scan from `from` up to the roots' bound finds a sign change: a larger real root.
bool HasRootAbove(long double a, long double b, long double c, long double d, long double from)
{
    // Cauchy's bound: every root is below 1 + max |coefficient / a|.
    const long double bound = 1.0L + std::fmax(std::fabs(b / a), std::fmax(std::fabs(c / a), std::fabs(d / a)));
    if (from >= bound)
        return false;
    const int steps = 4000;
    long double previous = EvaluatePolynomial(a, b, c, d, from);
    for (int i = 1; i <= steps; ++i)
    {
        const long double u = from + (bound - from) * i / steps;
        const long double value = EvaluatePolynomial(a, b, c, d, u);
        if ((previous < 0) != (value < 0) && value != 0 && previous != 0)
            return true;
        previous = value;
    }
    return false;
}
} // namespace

TEST(CubicRoots, TheLargestRootOfSeededCubicsSolvesThemAndNoRealRootLiesAbove)
{
    Rand random(20270102u);
    int cubics = 0;
    for (int i = 0; i < 10000; ++i)
    {
        // Every fourth cubic has a leading coefficient near the quadratic cut-off.
        const float a = (i % 4 == 0) ? Draw(random, 0.0002f) : Draw(random, 10.0f);
        const float b = Draw(random, 10.0f);
        const float c = Draw(random, 10.0f);
        const float d = Draw(random, 10.0f);
        if (std::fabs(a) < 0.0001f)
            continue;
        ++cubics;
        const double z = LargestCubicRoot(a, b, c, d);
        ASSERT_TRUE(std::isfinite(z)) << a << " " << b << " " << c << " " << d;
        const long double scale = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), std::fmax(std::fabs(c), std::fabs(d)));
        const long double magnitude = std::fmax(1.0L, std::fabs(static_cast<long double>(z)));
        const long double residual = std::fabs(EvaluatePolynomial(a, b, c, d, z));
        ASSERT_LT(residual, 1e-9L * scale * magnitude * magnitude * magnitude)
            << "cubic " << a << " " << b << " " << c << " " << d << " root " << z;
        ASSERT_FALSE(HasRootAbove(a, b, c, d, z + 1e-6 * magnitude))
            << "cubic " << a << " " << b << " " << c << " " << d << " root " << z;
    }
    EXPECT_GT(cubics, 7000);
}

TEST(CubicRoots, EveryReportedRootSolvesThePolynomialItWasSolvedAs)
{
    Rand random(7u);
    for (int i = 0; i < 10000; ++i)
    {
        const float a = (i % 3 == 0) ? Draw(random, 0.0002f) : Draw(random, 4.0f);
        const float b = (i % 7 == 0) ? Draw(random, 0.00002f) : Draw(random, 4.0f);
        const float c = Draw(random, 4.0f);
        const float d = Draw(random, 4.0f);
        float roots[3];
        const int count = FindCubicRoots(a, b, c, d, roots);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 3);
        // Below the cut-offs the cubic is solved as the quadratic, or the line, its lower terms make.
        const bool cubic = std::fabs(a) >= 0.0001f;
        const bool quadratic = !cubic && std::fabs(b) >= 0.00001f;
        const long double la = cubic ? a : 0.0L;
        const long double lb = cubic || quadratic ? b : 0.0L;
        if (cubic)
        {
            ASSERT_GE(count, 1);
        }
        for (int r = 0; r < count; ++r)
        {
            const long double u = roots[r];
            ASSERT_TRUE(std::isfinite(roots[r]));
            // Float roots: the residual is within the rounding of u times the derivative's size.
            const long double slope = std::fabs(3 * la * u * u) + std::fabs(2 * lb * u) + std::fabs(c) + 1.0L;
            const long double size = std::fabs(la * u * u * u) + std::fabs(lb * u * u) + std::fabs(c * u) + std::fabs(d) + 1.0L;
            ASSERT_LT(std::fabs(EvaluatePolynomial(la, lb, c, d, u)), 1e-3L * slope + 1e-5L * size)
                << "polynomial " << a << " " << b << " " << c << " " << d << " root " << roots[r];
        }
        if (cubic && count == 1)
        {
            ASSERT_FALSE(HasRootAbove(a, b, c, d, roots[0] + 1e-3f * std::fmax(1.0f, std::fabs(roots[0]))));
        }
    }
}

TEST(CubicRoots, SmallLeadingTermsFallBackToTheQuadraticAndTheLine)
{
    struct Case
    {
        float a, b, c, d;
        int count;
        float first;
    };
    const Case cases[] = {
        {0.00005f, 1.0f, 0.0f, -4.0f, 2, 2.0f},     // b u² + d: ±2
        {0.00005f, 0.000001f, 2.0f, -1.0f, 1, 0.5f}, // the line 2u - 1
        {0.0f, 0.0f, 0.000001f, 1.0f, 0, 0.0f},      // nothing left to solve
        {0.0f, 1.0f, 0.0f, 1.0f, 0, 0.0f},           // u² + 1 has no real root
        {1.0f, -6.0f, 11.0f, -6.0f, 3, 3.0f},        // (u-1)(u-2)(u-3): the largest first
        {1.0f, 0.0f, 0.0f, 0.0f, 3, 0.0f},           // a triple root
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        float roots[3];
        const int count = FindCubicRoots(c.a, c.b, c.c, c.d, roots);
        ASSERT_EQ(count, c.count);
        if (count > 0)
        {
            EXPECT_NEAR(roots[0], c.first, 1e-4f);
        }
    }
}
