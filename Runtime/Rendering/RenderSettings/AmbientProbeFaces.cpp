/*
 * Turns the pixels of one rendered cube face into order-2 spherical-harmonic coefficients and adds
 * them to a running probe. A table gives each face its axes; AddAmbientProbeFace builds a
 * direction for each texel from them, evaluates the basis there and sums basis times colour times
 * solid angle. The sums are then convolved for diffuse light and scaled to a sixth of the sphere.
 * A whole probe needs an output zeroed once and each of the six faces added once.
 */
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The row is the face index, and the centre of a face looks along -f: row 0 with f = (-1, 0, 0)
// looks along +X, and its texel at (s, t) along (1, -t, -s).
constexpr AmbientProbeFace kAmbientProbeFaces[kAmbientProbeFaceCount] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, 2},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 3},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 4},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 5},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 0},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 1},
};

constexpr float kAmbientProbePi = 3.14159265358979323846f;

// The basis of bands 0 to 2 for a unit direction, in the order of the stored coefficients.
void EvaluateAmbientProbeBasis(float x, float y, float z, float (&basis)[9])
{
    basis[0] = 0.282095f;
    basis[1] = -0.488603f * y;
    basis[2] = 0.488603f * z;
    basis[3] = -0.488603f * x;
    basis[4] = 1.092548f * x * y;
    basis[5] = -1.092548f * y * z;
    // The mean of z * z over the sphere is 1/3, so even light from all sides adds nothing here.
    basis[6] = 0.946175f * (z * z - 1.0f / 3.0f);
    basis[7] = -1.092548f * x * z;
    basis[8] = 0.546274f * (x * x - y * y);
}
} // namespace

const AmbientProbeFace& GetAmbientProbeFace(int32_t face)
{
    return kAmbientProbeFaces[face >= 0 && face < kAmbientProbeFaceCount ? face : 0];
}

bool AmbientProbeNeedsLinearConversion(bool renderTextureIsSRGB, int32_t activeColorSpace)
{
    return renderTextureIsSRGB || activeColorSpace == 0;
}

bool AddAmbientProbeFace(int32_t face, const uint8_t* pixels, int32_t format, bool convertToLinear,
    SphericalHarmonicsL2& output)
{
    // The buffer's length cannot be checked here: it must hold 64 * 64 texels, 16384 bytes for
    // ARGB32 or 65536 for ARGBFloat.
    if (face < 0 || face >= kAmbientProbeFaceCount || pixels == nullptr ||
        (format != kTexFormatARGB32 && format != kTexFormatARGBFloat))
        return false;
    const AmbientProbeFace& axes = kAmbientProbeFaces[face];
    const int32_t texelBytes = format == kTexFormatARGB32 ? 4 : 16;
    constexpr int32_t size = kAmbientProbeFaceSize;

    // Kept apart from output, which may already hold earlier faces: the scaling below must touch
    // this face alone.
    SphericalHarmonicsL2 accumulated;
    accumulated.SetZero();
    float weightSum = 0.0f;
    for (int32_t j = 0; j < size; ++j)
    {
        const float t = float(2 * j + 1) / float(size) - 1.0f;
        for (int32_t i = 0; i < size; ++i)
        {
            const float s = float(2 * i + 1) / float(size) - 1.0f;
            float direction[3];
            for (int32_t axis = 0; axis < 3; ++axis)
                direction[axis] = axes.a[axis] * s + axes.b[axis] * t - axes.f[axis];
            const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
            // The texel's solid angle, up to a constant factor that the division by the sum removes.
            const float n = 1.0f + s * s + t * t;
            // About 4 at the middle of the face and 0.79 in a corner, where a texel covers a
            // smaller part of the sphere.
            const float weight = 4.0f / (n * std::sqrt(n));

            const uint8_t* texel = pixels + (size_t(j) * size + size_t(i)) * size_t(texelBytes);
            float color[3];
            for (int32_t channel = 0; channel < 3; ++channel)
            {
                if (format == kTexFormatARGB32)
                    color[channel] = float(texel[1 + channel]) / 255.0f;
                else
                    std::memcpy(&color[channel], texel + 4 * (1 + channel), sizeof(float));
                // Light adds up linearly, so the conversion has to come before the weighted sum.
                if (convertToLinear)
                    color[channel] = GammaToLinearSpace(color[channel]);
            }
            float basis[9];
            EvaluateAmbientProbeBasis(direction[0] / length, direction[1] / length, direction[2] / length, basis);
            for (int32_t channel = 0; channel < 3; ++channel)
            {
                float* coefficients = accumulated.GetChannel(channel);
                for (int32_t k = 0; k < SphericalHarmonicsL2::kCoefficientsPerChannel; ++k)
                    coefficients[k] += basis[k] * color[channel] * weight;
            }
            weightSum += weight;
        }
    }
    for (int32_t channel = 0; channel < 3; ++channel)
    {
        float* coefficients = accumulated.GetChannel(channel);
        for (int32_t k = 0; k < SphericalHarmonicsL2::kCoefficientsPerChannel; ++k)
            coefficients[k] *= kSHIrradianceConstants[k];
    }
    // For an all-white sky each face adds 0.282095 * 4 pi / 6, about 0.591, to coefficient 0
    // before its irradiance constant, and six faces give 3.545.
    output.AddWeighted(accumulated, 4.0f * kAmbientProbePi / weightSum / float(kAmbientProbeFaceCount));
    return true;
}
