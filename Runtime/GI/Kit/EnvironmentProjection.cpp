/*
 * Integrates a cube map of radiance against nine basis functions, separately for red, green and
 * blue. Each texel contributes its radiance times its solid angle times the basis at its centre
 * direction. The sums are kept in doubles on the stack and reach `out` only after the last texel,
 * clamped to the range of a float.
 */
#include "Runtime/GI/Kit/EnvironmentProjection.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace Enlighten
{
namespace
{
// The three axes are unit length and perpendicular, which the length computation in the projection
// relies on.
struct CubeFaceBasis
{
    float m_U[3];
    float m_V[3];
    float m_Forward[3];
};

// The row order must match the face order of the cube, as the same index picks the basis here and
// the texels in memory.
const CubeFaceBasis kCubeFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// The solid angle the rectangle (0, 0)-(s, t) of the plane at distance 1 subtends, signed by
// quadrant; a texel's solid angle is the difference of its four corners'.
double CornerSolidAngle(double s, double t)
{
    // At (1, 1) this is atan2(1, sqrt(3)) = pi / 6. A whole face adds four such corners to 2 pi /
    // 3, and six faces give 4 pi.
    return std::atan2(s * t, std::sqrt(s * s + t * t + 1.0));
}

float RadianceOrZero(float value)
{
    // A single NaN or infinity would otherwise spoil all nine sums of its channel.
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}
} // namespace

bool ProjectEnvironmentToSH(const float* cube, int32_t resolution, SphericalHarmonicsL2& out)
{
    // Runs before the division by the resolution below.
    if (cube == nullptr || resolution < 1 || resolution > kMaxEnvironmentResolution)
        return false;
    double sums[3][SphericalHarmonicsL2::kCoefficientsPerChannel] = {};
    // A face spans -1 to 1. At resolution 8 the step is 0.25, and column 0 starts at -1 with its
    // centre at -0.875.
    const double step = 2.0 / resolution;
    for (int32_t f = 0; f < 6; ++f)
    {
        const CubeFaceBasis& face = kCubeFaces[f];
        for (int32_t y = 0; y < resolution; ++y)
        {
            const double t0 = -1.0 + y * step;
            const double t = t0 + 0.5 * step;
            for (int32_t x = 0; x < resolution; ++x)
            {
                const double s0 = -1.0 + x * step;
                const double s = s0 + 0.5 * step;
                const double solidAngle = CornerSolidAngle(s0 + step, t0 + step) - CornerSolidAngle(s0, t0 + step) -
                                          CornerSolidAngle(s0 + step, t0) + CornerSolidAngle(s0, t0);
                double direction[3];
                for (int32_t i = 0; i < 3; ++i)
                    direction[i] = s * face.m_U[i] + t * face.m_V[i] + face.m_Forward[i];
                // Holds for every face because its axes are orthonormal.
                const double length = std::sqrt(s * s + t * t + 1.0);
                const double dx = direction[0] / length, dy = direction[1] / length, dz = direction[2] / length;
                const double basis[SphericalHarmonicsL2::kCoefficientsPerChannel] = {0.28209479177387814,
                    0.4886025119029199 * dy, 0.4886025119029199 * dz, 0.4886025119029199 * dx,
                    1.0925484305920792 * dx * dy, 1.0925484305920792 * dy * dz,
                    0.31539156525252005 * (3.0 * dz * dz - 1.0), 1.0925484305920792 * dx * dz,
                    0.5462742152960396 * (dx * dx - dy * dy)};
                // At resolution 8, face 1, row 2, column 3 starts at float ((8 + 2) * 8 + 3) * 4 =
                // 332.
                const float* texel = cube + ((uint64_t(f) * resolution + y) * resolution + x) * 4;
                for (int32_t c = 0; c < 3; ++c)
                {
                    const double weighted = double(RadianceOrZero(texel[c])) * solidAngle;
                    for (int32_t i = 0; i < SphericalHarmonicsL2::kCoefficientsPerChannel; ++i)
                        sums[c][i] += weighted * basis[i];
                }
            }
        }
    }
    for (int32_t c = 0; c < 3; ++c)
    {
        float* channel = out.GetChannel(c);
        for (int32_t i = 0; i < SphericalHarmonicsL2::kCoefficientsPerChannel; ++i)
        {
            const double value = sums[c][i];
            // Converting a double outside the float range is undefined, so very bright skies are
            // clamped first. NaN cannot occur, since every radiance added was finite.
            channel[i] = value > FLT_MAX ? FLT_MAX : (value < -FLT_MAX ? -FLT_MAX : float(value));
        }
    }
    return true;
}
} // namespace Enlighten
