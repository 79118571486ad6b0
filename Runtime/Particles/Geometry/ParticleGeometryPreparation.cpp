#include "Runtime/Particles/Geometry/ParticleGeometryPreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectIntroSort.h"

namespace
{
// Keys of particles on or behind the camera plane: the nearest negative float, drawn last.
constexpr float kBehindCameraKey = -1.1920929e-7f;
// Mode 0 billboards bend their normals by half a right angle at most.
constexpr float kViewBillboardBendFactor = 0.70710677f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kAxisEpsilon = 1e-5f;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The zero vector unless the length is above the epsilon.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    if (!(length > kAxisEpsilon))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

} // namespace

uint32_t SortParticlesForDrawing(const ParticleSystemParticles& particles, const Matrix4x4f& systemViewMatrix,
    uint16_t sortMode, ParticleSortEntry* out)
{
    if (sortMode < kParticleSortByDistance || sortMode > kParticleSortOldestFirst)
        return 0;
    const uint32_t count = uint32_t(particles.GetParticleCount());
    if (count == 0)
        return 0;
    if (sortMode == kParticleSortByDistance)
    {
        const Vector3f n = NormalizeOrZero(
            Vector3f(systemViewMatrix.Get(2, 0), systemViewMatrix.Get(2, 1), systemViewMatrix.Get(2, 2)));
        Matrix4x4f inverse;
        systemViewMatrix.InvertAffine(inverse);
        const float distance = -Dot(n, inverse.GetPosition());
        const float* xs = particles.position.x.data();
        const float* ys = particles.position.y.data();
        const float* zs = particles.position.z.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            const float depth = n.x * xs[i] + n.y * ys[i] + n.z * zs[i] + distance;
            out[i] = {i, FloatBits(std::min(depth, kBehindCameraKey))};
        }
    }
    else
    {
        const float* ages = particles.agePercent.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            const float key = sortMode == kParticleSortYoungestFirst ? std::max(0.0f, 100.0f - ages[i]) : ages[i];
            out[i] = {i, FloatBits(key)};
        }
    }
    // Integer comparisons only: every key of one mode has the same sign, so the unsigned order is
    // the order of the values (reversed for negative ones, which is what distance wants).
    // The render lists' own sort: one algorithm for every draw order of the player.
    RenderObjectIntroSort(out, out + count, int64_t(count),
        [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return a.key > b.key; });
    const uint32_t padded = (count + 3u) & ~3u;
    for (uint32_t i = count; i < padded; ++i)
        out[i] = out[count - 1];
    return padded;
}

ParticleSizeLimits ComputeParticleSizeLimits(bool orthographic, float k, float divisor, float minSize, float maxSize)
{
    ParticleSizeLimits limits;
    Vector2f& pair = orthographic ? limits.orthographic : limits.perspective;
    if (orthographic)
        pair = Vector2f(k * minSize, k * maxSize);
    else
        pair = Vector2f(minSize * -k / divisor, -k * maxSize / divisor);
    if (!std::isfinite(pair.x))
        pair.x = 0.0f;
    if (!std::isfinite(pair.y))
        pair.y = -1.0f;
    return limits;
}

ParticleBillboardFrame ComputeParticleBillboardFrame(uint16_t renderMode, float normalDirection,
    const Matrix4x4f& viewMatrix, const Matrix4x4f& inverseViewMatrix)
{
    ParticleBillboardFrame frame;
    Vector3f axisA(-1.0f, 0.0f, 0.0f);
    Vector3f axisB(0.0f, 0.0f, 1.0f);
    if (renderMode == 3)
    {
        axisB = Vector3f(0.0f, 1.0f, 0.0f);
        const Vector3f viewZ = viewMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        axisA = NormalizeOrZero(Vector3f(viewZ.z, 0.0f, -viewZ.x));
    }
    frame.axisA = viewMatrix.MultiplyVector3(axisA);
    frame.axisB = viewMatrix.MultiplyVector3(axisB);

    Vector3f facing(0.0f, 0.0f, 1.0f);
    const float factor = renderMode == 0 ? kViewBillboardBendFactor : 1.0f;
    if (renderMode == 2 || renderMode == 3)
        facing = viewMatrix.MultiplyVector3(NormalizeOrZero(Cross(frame.axisA, frame.axisB)));
    const float theta = normalDirection * 90.0f * kDegreesToRadians;
    frame.normalBendScale = std::cos(theta) * factor;
    frame.normalBendDirection = inverseViewMatrix.MultiplyVector3(facing * std::sin(theta));
    return frame;
}
