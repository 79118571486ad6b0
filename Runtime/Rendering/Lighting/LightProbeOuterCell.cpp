// The moved face P_i + t * R_i contains the position when the volume det[Q1 - Q0, Q2 - Q0, p - Q0]
// vanishes. Each edge is linear in t, so the volume is a cubic in t; its smallest root at or above
// the lower bound is where the sweeping face passes the position (with none there, the largest
// root). Solved in double precision by Cardano's method, with the degenerate leading terms falling
// back to the quadratic and linear forms.
#include "Runtime/Rendering/Lighting/LightProbeOuterCell.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

namespace
{
struct LightProbeDoubleVector
{
    double x, y, z;
};

LightProbeDoubleVector LightProbeToDouble(const Vector3f& v)
{
    return {double(v.x), double(v.y), double(v.z)};
}

LightProbeDoubleVector operator-(const LightProbeDoubleVector& a, const LightProbeDoubleVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

LightProbeDoubleVector operator+(const LightProbeDoubleVector& a, const LightProbeDoubleVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

LightProbeDoubleVector operator*(const LightProbeDoubleVector& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

double LightProbeDot(const LightProbeDoubleVector& a, const LightProbeDoubleVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

LightProbeDoubleVector LightProbeCross(const LightProbeDoubleVector& a, const LightProbeDoubleVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

int SolveCubic(double a2, double a1, double a0, double roots[3])
{
    // Cardano: t = u - A / 3 turns t^3 + A t^2 + B t + C into u^3 + 3 p u + 2 q.
    const double a = a2 * 0.3333333333333333;
    const double q = a * a * a - a * a1 * 0.5 + a0 * 0.5;
    const double p = a1 * 0.3333333333333333 - a * a;
    const double discriminant = q * q + p * p * p;
    if (discriminant > 0.0)
    {
        const double e = std::sqrt(discriminant) - q;
        const double cubeRoot = e > 0.0 ? std::pow(e, 0.3333333333333333) : -std::pow(-e, 0.3333333333333333);
        roots[0] = -a - p / cubeRoot + cubeRoot;
        return 1;
    }
    if (p == 0.0)
    {
        // A triple root: the angle below would be 0 / 0.
        roots[0] = roots[1] = roots[2] = -a;
        return 3;
    }
    const double r = std::sqrt(-p * p * p);
    // Rounding can carry the cosine a hair past 1, where the arc cosine has no value.
    const double phi = std::acos(std::fmax(-1.0, std::fmin(1.0, -q / r)));
    double f = std::pow(r, 0.3333333333333333);
    f = f - p / f;
    roots[0] = std::cos(phi / 3.0) * f - a;
    roots[1] = std::cos((phi + 6.2831854820251465) / 3.0) * f - a;
    roots[2] = std::cos((phi + 12.566370964050293) / 3.0) * f - a;
    return 3;
}

bool LightProbeSmallestCubicRoot(double c3, double c2, double c1, double c0, double lower, double& root)
{
    const double scale = std::fmax(std::fmax(std::fabs(c3), std::fabs(c2)), std::fmax(std::fabs(c1), std::fabs(c0)));
    if (!(scale > 0.0) || !std::isfinite(scale))
        return false;
    c3 /= scale;
    c2 /= scale;
    c1 /= scale;
    c0 /= scale;
    constexpr double kEpsilon = 1e-12;
    double roots[3];
    int count = 0;
    if (std::fabs(c3) < kEpsilon)
    {
        if (std::fabs(c2) < kEpsilon)
        {
            if (std::fabs(c1) < kEpsilon)
                return false;
            roots[count++] = -c0 / c1;
        }
        else
        {
            const double discriminant = c1 * c1 - 4.0 * c2 * c0;
            if (discriminant < 0.0)
                return false;
            const double s = std::sqrt(discriminant);
            roots[count++] = (-c1 - s) / (2.0 * c2);
            roots[count++] = (-c1 + s) / (2.0 * c2);
        }
    }
    else
    {
        count = SolveCubic(c2 / c3, c1 / c3, c0 / c3, roots);
    }
    // The smallest root at or above the bound; with none there, the largest root.
    bool found = false;
    double largest = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(roots[i]))
            continue;
        largest = std::fmax(largest, roots[i]);
        if (roots[i] >= lower && (!found || roots[i] < root))
        {
            root = roots[i];
            found = true;
        }
    }
    if (!found && std::isfinite(largest))
    {
        root = largest;
        found = true;
    }
    return found;
}

void SolveLightProbeOuterCell(const Vector3f& position, const Vector3f* positions, const Vector3f* hullRays,
    const Tetrahedron& cell, float weightSum, float minimumT, Vector4f& weights, float& t)
{
    const LightProbeDoubleVector p = LightProbeToDouble(position);
    LightProbeDoubleVector P[3];
    LightProbeDoubleVector R[3];
    for (int i = 0; i < 3; ++i)
    {
        P[i] = LightProbeToDouble(positions[cell.indices[i]]);
        R[i] = hullRays != nullptr ? LightProbeToDouble(hullRays[cell.indices[i]]) : LightProbeDoubleVector{0.0, 0.0, 0.0};
    }
    const LightProbeDoubleVector a0 = P[1] - P[0];
    const LightProbeDoubleVector a1 = R[1] - R[0];
    const LightProbeDoubleVector b0 = P[2] - P[0];
    const LightProbeDoubleVector b1 = R[2] - R[0];
    const LightProbeDoubleVector c0 = p - P[0];
    const LightProbeDoubleVector c1 = R[0] * -1.0;
    const LightProbeDoubleVector n0 = LightProbeCross(a0, b0);
    const LightProbeDoubleVector n1 = LightProbeCross(a0, b1) + LightProbeCross(a1, b0);
    const LightProbeDoubleVector n2 = LightProbeCross(a1, b1);

    // The face's outward side is the one its rays point to.
    const double side = LightProbeDot(n0, R[0] + R[1] + R[2]) < 0.0 ? -1.0 : 1.0;
    const double faceArea = std::sqrt(LightProbeDot(n0, n0));
    const double height = faceArea > 0.0 ? side * LightProbeDot(n0, c0) / faceArea : 0.0;
    if (height < 0.0)
    {
        weights = Vector4f(0.0f, 0.0f, 0.0f, float(height));
        t = 0.0f;
        return;
    }

    double root = 0.0;
    if (!LightProbeSmallestCubicRoot(LightProbeDot(n2, c1), LightProbeDot(n1, c1) + LightProbeDot(n2, c0),
            LightProbeDot(n0, c1) + LightProbeDot(n1, c0), LightProbeDot(n0, c0), double(minimumT), root))
        root = double(minimumT);

    LightProbeDoubleVector Q[3];
    for (int i = 0; i < 3; ++i)
        Q[i] = P[i] + R[i] * root;
    const LightProbeDoubleVector normal = LightProbeCross(Q[1] - Q[0], Q[2] - Q[0]);
    const double denominator = LightProbeDot(normal, normal);
    double w0 = 1.0 / 3.0;
    double w1 = 1.0 / 3.0;
    if (denominator > 0.0)
    {
        w0 = LightProbeDot(normal, LightProbeCross(Q[1] - p, Q[2] - p)) / denominator;
        w1 = LightProbeDot(normal, LightProbeCross(Q[2] - p, Q[0] - p)) / denominator;
    }
    const double w2 = 1.0 - w0 - w1;
    weights = Vector4f(float(w0 * weightSum), float(w1 * weightSum), float(w2 * weightSum), 0.0f);
    t = float(root);
}
