// An outer cell carries its baked equation of t: each of the three matrix rows applied to
// (position, 1) gives one coefficient. The moved face P_i + t * R_i contains the position where that
// equation vanishes; cells whose rays turn the face (marker -1) need the cubic, solved in double
// precision by Cardano's method, the others a quadratic in single precision. The weights are then
// the position's barycentric coordinates in the moved face.
#include "Runtime/Rendering/Lighting/LightProbeOuterCell.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/Barycentric.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

namespace
{
/// The smallest finite root at or above `lower`; with none there, the largest finite root. False
/// when no root is finite.
bool LightProbePickRoot(const double* roots, int count, double lower, double& root)
{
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
    return LightProbePickRoot(roots, count, lower, root);
}

void SolveLightProbeOuterCell(const Vector3f& position, const Vector3f* positions, const Vector3f* hullRays,
    const Tetrahedron& cell, Vector4f& weights, float& t)
{
    const Vector3f& v0 = positions[cell.indices[0]];
    const Vector3f& v1 = positions[cell.indices[1]];
    const Vector3f& v2 = positions[cell.indices[2]];
    const float side = Dot(Cross(v2 - v0, v1 - v0), position - v0);
    t = side;
    if (side < 0.0f)
    {
        weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }

    // Memory holds the matrix column by column: row r is m[r], m[3 + r], m[6 + r], m[9 + r].
    const float* m = cell.matrix;
    float coefficients[3];
    for (int r = 0; r < 3; ++r)
        coefficients[r] = m[r] * position.x + m[3 + r] * position.y + m[6 + r] * position.z + m[9 + r];
    const float a = coefficients[0];
    const float b = coefficients[1];
    const float c = coefficients[2];

    float root = 0.0f;
    if (cell.indices[3] == -1)
    {
        double picked = 0.0;
        if (LightProbeSmallestCubicRoot(1.0, double(a), double(b), double(c), 0.0, picked))
            root = float(picked);
    }
    else
    {
        // Cells whose rays sweep the face without turning it need no cubic term.
        constexpr float kEpsilon = 1e-5f;
        if (std::fabs(a) < kEpsilon)
            root = std::fabs(b) > kEpsilon ? -c / b : 0.0f;
        else
        {
            const float discriminant = b * b - 4.0f * a * c;
            root = discriminant < 0.0f ? 0.0f : (0.5f / a) * (std::sqrt(discriminant) - b);
        }
    }
    // Matrices come from files: a value with no meaning projects straight onto the face.
    if (!std::isfinite(root))
        root = 0.0f;
    t = root;

    Vector3f moved[3] = {v0, v1, v2};
    if (hullRays != nullptr)
    {
        for (int k = 0; k < 3; ++k)
            moved[k] += hullRays[cell.indices[k]] * root;
    }
    const Vector3f barycentric = ComputeBarycentricCoordinates(moved, position);
    weights = Vector4f(barycentric.x, barycentric.y, barycentric.z, 0.0f);
}
