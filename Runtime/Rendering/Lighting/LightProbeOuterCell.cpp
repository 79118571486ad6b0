// The moved face P_i + t * R_i contains the position when the volume det[Q1 - Q0, Q2 - Q0, p - Q0]
// vanishes. Each edge is linear in t, so the volume is a cubic in t; its smallest root at or above
// the lower bound is where the sweeping face passes the position. Solved in double precision, with
// the degenerate leading terms falling back to the quadratic and linear forms.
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

/// The smallest real root >= lower of c3 t^3 + c2 t^2 + c1 t + c0; false when there is none.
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
        // t = u - a / 3 turns t^3 + a t^2 + b t + c into u^3 + p u + q.
        const double a = c2 / c3;
        const double b = c1 / c3;
        const double c = c0 / c3;
        const double p = b - a * a / 3.0;
        const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + c;
        const double shift = -a / 3.0;
        const double discriminant = q * q / 4.0 + p * p * p / 27.0;
        if (discriminant > 0.0)
        {
            const double s = std::sqrt(discriminant);
            roots[count++] = std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s) + shift;
        }
        else if (p == 0.0)
        {
            roots[count++] = shift;
        }
        else
        {
            const double r = std::sqrt(-p / 3.0);
            const double cosine = std::fmax(-1.0, std::fmin(1.0, -q / (2.0 * r * r * r)));
            const double phi = std::acos(cosine);
            constexpr double kTwoPi = 6.283185307179586;
            for (int k = 0; k < 3; ++k)
                roots[count++] = 2.0 * r * std::cos((phi + kTwoPi * k) / 3.0) + shift;
        }
    }
    bool found = false;
    for (int i = 0; i < count; ++i)
    {
        if (std::isfinite(roots[i]) && roots[i] >= lower && (!found || roots[i] < root))
        {
            root = roots[i];
            found = true;
        }
    }
    return found;
}
} // namespace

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
