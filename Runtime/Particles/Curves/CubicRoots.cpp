#include "Runtime/Particles/Curves/CubicRoots.h"

#include <cmath>

namespace
{
constexpr float kCubicLeadingEpsilon = 0.0001f;
constexpr float kQuadraticLeadingEpsilon = 0.00001f;
constexpr float kLinearEpsilon = 0.00001f;
constexpr double kPi = 3.14159265358979323846;
} // namespace

namespace
{
double EvaluateCubic(double a, double b, double c, double d, double u)
{
    return ((a * u + b) * u + c) * u + d;
}

// Cardano's root, before polishing.
double CardanoLargestRoot(double a, double b, double c, double d)
{
    // The depressed cubic x³ + 3p x + 2q after u = x - u0.
    const double u0 = b / (3.0 * a);
    const double p = (c / a) / 3.0 - u0 * u0;
    const double q = u0 * u0 * u0 - (c / a) * u0 / 2.0 + (d / a) / 2.0;
    const double discriminant = q * q + p * p * p;
    if (discriminant > 0.0)
    {
        // Either cube root of -q ± sqrt(D) gives the same x = w - p / w; the one whose terms add
        // instead of cancel keeps its digits.
        const double root = std::sqrt(discriminant);
        const double w = std::cbrt(q > 0.0 ? -q - root : root - q);
        if (w == 0.0)
            return -u0; // p and q both 0: a triple root
        return w - p / w - u0;
    }
    const double r = std::sqrt(-p * p * p);
    if (r == 0.0)
        return -u0;
    double cosine = -q / r;
    cosine = cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
    const double theta = std::acos(cosine);
    const double root = std::cbrt(r);
    const double m = root - p / root;
    const double r0 = m * std::cos(theta / 3.0) - u0;
    const double r1 = m * std::cos((theta + 2.0 * kPi) / 3.0) - u0;
    const double r2 = m * std::cos((theta + 4.0 * kPi) / 3.0) - u0;
    const double largest = r0 > r1 ? r0 : r1;
    return largest > r2 ? largest : r2;
}

// Roots of b u² + c u + d in double precision, with the same cut-offs as the float form.
int FindQuadraticRootsDouble(double b, double c, double d, double roots[2])
{
    if (std::fabs(b) < kQuadraticLeadingEpsilon)
    {
        if (std::fabs(c) <= kLinearEpsilon)
            return 0;
        roots[0] = -d / c;
        return 1;
    }
    const double discriminant = c * c - 4.0 * b * d;
    if (!(discriminant >= 0.0))
        return 0;
    const double root = std::sqrt(discriminant);
    roots[0] = (root - c) * 0.5 / b;
    roots[1] = (-root - c) * 0.5 / b;
    return 2;
}
} // namespace

double LargestCubicRoot(double a, double b, double c, double d)
{
    // A cubic whose other roots lie far away (a small a) loses digits to the shift by u0: Newton
    // steps on the cubic itself win them back, each kept only while it lowers the residual.
    double z = CardanoLargestRoot(a, b, c, d);
    double residual = std::fabs(EvaluateCubic(a, b, c, d, z));
    for (int step = 0; step < 3 && residual > 0.0; ++step)
    {
        const double slope = (3.0 * a * z + 2.0 * b) * z + c;
        if (slope == 0.0)
            break;
        const double next = z - EvaluateCubic(a, b, c, d, z) / slope;
        const double nextResidual = std::fabs(EvaluateCubic(a, b, c, d, next));
        if (!(nextResidual < residual))
            break;
        z = next;
        residual = nextResidual;
    }
    return z;
}

int FindQuadraticRoots(float b, float c, float d, float roots[2])
{
    double wide[2];
    const int count = FindQuadraticRootsDouble(b, c, d, wide);
    for (int i = 0; i < count; ++i)
        roots[i] = static_cast<float>(wide[i]);
    return count;
}

int FindCubicRoots(float a, float b, float c, float d, float roots[3])
{
    if (!(std::fabs(a) >= kCubicLeadingEpsilon))
        return FindQuadraticRoots(b, c, d, roots);
    const double z = LargestCubicRoot(a, b, c, d);
    roots[0] = static_cast<float>(z);
    // The quadratic left after dividing (u - z) out, in double: with a far root its coefficients
    // are differences of large terms.
    const double qb = a * z + b;
    const double qc = qb * z + c;
    double rest[2];
    const int count = FindQuadraticRootsDouble(a, qb, qc, rest);
    for (int i = 0; i < count; ++i)
        roots[1 + i] = static_cast<float>(rest[i]);
    return 1 + count;
}
