/*
 * Turns each particle's recorded path into ribbon vertices in one shared strip.
 * GenerateParticleTrails unrolls a particle's ring into a head-first point list, gathers its
 * width, colour and random draws into TrailVertexParams and calls the plain or lit writer. The
 * writer has PrepareLinePoints lay the points out in camera space, then evaluates texture
 * position, colour and width per point, and WriteTrailPointVertices emits the pair. The point and
 * line arrays are allocated once and reused from particle to particle, so each trail must be
 * written out before the next is prepared.
 */
#include "Runtime/Particles/Geometry/ParticleTrailGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"

namespace particle_trails
{
// Separate offsets give one particle seed three different draws, so its width, lifetime colour and
// trail colour do not vary in step.
constexpr uint32_t kWidthRandomOffset = uint32_t(-19123109);
constexpr uint32_t kLifetimeColorRandomOffset = 0x591BC05Cu;
constexpr uint32_t kTrailColorRandomOffset = 0x6CF2AC20u;
// The points of a trail stay on the stack up to this many bytes.
constexpr size_t kPointStackBytes = 1996;

// Multiplies byte by byte; adding 1 to the tint makes 255 leave a colour unchanged without a
// division. A tint of 127 on 200 gives 128 × 200 >> 8 = 100, and a tint of 0 gives 0.
uint32_t ScaleBytes(uint32_t tint, uint32_t color)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t a = (tint >> (8 * k)) & 0xFFu;
        const uint32_t b = (color >> (8 * k)) & 0xFFu;
        out |= (((a + 1u) * b) >> 8) << (8 * k);
    }
    return out;
}

// The gradient is evaluated four at a time, so the one time and draw fill all four lanes and the
// first result is taken.
uint32_t EvaluateColor(const MinMaxGradient& gradient, float t, float r)
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, randoms, out);
    return out[0].ToPacked();
}

// Needs at least two points, since the point fraction divides by count - 1. PrepareLinePoints must
// run before the loop: it supplies the total length and the arrays read there.
template<bool kLit>
void WriteTrail(uint8_t*& out, LineBuildData& data, const TrailVertexParams& params, const Matrix4x4f& trailToView,
    const Matrix4x4f& cameraToWorld, const Vector3f* points, uint32_t count)
{
    data.alignment = 0;
    data.loop = false;
    data.count = count;
    float total = 0.0f;
    PrepareLinePoints(data, total, trailToView, points, params.widthFactor);
    const uint32_t last = count - 1;
    const float inverseTotal = 1.0f / total;
    const float inverseLast = 1.0f / float(last);
    const int32_t mode = params.textureMode;
    // The multiplier from t to u. A trail of 6 points and length 8 runs u to 8 when tiled, to 5 by
    // point index and to 1 otherwise.
    const float scale = mode == kParticleTrailTile ? total : (mode == kParticleTrailPointIndex ? float(last) : 1.0f);
    float distance = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        float t;
        if (mode == kParticleTrailPointFraction || mode == kParticleTrailPointIndex)
            t = float(i) * inverseLast;
        else
        {
            distance += data.lengths[i];
            t = distance * inverseTotal;
        }
        const float u = t * scale;
        // The summed distance can round slightly past the total, so the curves get a clamped time
        // while u keeps the unclamped value.
        const float curveTime = std::clamp(t, 0.0f, 1.0f);
        const uint32_t trail = params.colorOverTrail != nullptr ? EvaluateColor(*params.colorOverTrail, curveTime, params.colorRandom)
                                                                : 0xFFFFFFFFu;
        uint32_t color = ScaleBytes(params.baseColor, trail);
        // Exchanges the lowest and third bytes and keeps green and alpha: 0xFF112233 becomes
        // 0xFF332211.
        if (params.blueFirst)
            color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
        const float w = params.widthOverTrail != nullptr ? params.widthOverTrail->Evaluate(curveTime, params.widthRandom) : 1.0f;
        // Halved because the width is laid off to both sides of the point.
        WriteTrailPointVertices(i, count, out, cameraToWorld, data, w * params.widthFactor * 0.5f, u, color, kLit);
    }
}
} // namespace particle_trails

uint64_t GetParticleTrailVertexCount(const ParticleSystemParticles& particles)
{
    return particles.UsesTrailRings() ? particles.trailPositions.GetVertexCount(particles.GetParticleCount()) : 0;
}

void WriteTrailPointVertices(uint32_t i, uint32_t count, uint8_t*& out, const Matrix4x4f& cameraToWorld,
    const LineBuildData& data, float halfWidth, float u, uint32_t color, bool lit)
{
    const uint32_t last = count - 1;
    // The side at index i + 1 belongs to the segment leaving point i; the tail has none and takes
    // the last one. Three points therefore use sides 1, 2 and 2.
    const uint32_t sideIndex = std::min(i + 1u, last);
    // Interior points bend by their joint, which points away from the sides: negated, it gives the
    // side of the first vertex.
    Vector2f d = data.sides[sideIndex];
    // Only interior points have a joint, so point 1 reads entry 0.
    if (i > 0 && i < last)
        d = Vector2f(-data.miters[i - 1].x, -data.miters[i - 1].y);
    const Vector4f& p = data.positions[i];
    // The offset stays in the camera's xy plane and keeps the depth, which makes the ribbon face
    // the camera.
    const Vector3f first(p.x + halfWidth * d.x, p.y + halfWidth * d.y, p.z);
    const Vector3f second(p.x - halfWidth * d.x, p.y - halfWidth * d.y, p.z);
    uint8_t bytes[4];
    std::memcpy(bytes, &color, sizeof(bytes));
    const Vector2f& tangentSource = data.sides[sideIndex];
    auto put = [&](const Vector3f& position, float v) {
        if (lit)
            WriteLitLineVertex(out, cameraToWorld, position, bytes, &u, tangentSource, v);
        else
            WriteLineVertex(out, cameraToWorld, position, bytes, &u, v);
    };
    // The doubled ends keep the vertex count even, so every trail starts on the same winding in
    // the shared strip.
    if (i == 0)
        put(first, 1.0f);
    put(first, 1.0f);
    put(second, 0.0f);
    if (i == last)
        put(second, 0.0f);
}

void WriteTrailVertices(uint8_t*& out, LineBuildData& data, const TrailVertexParams& params, const Matrix4x4f& trailToView,
    const Matrix4x4f& cameraToWorld, const Vector3f* points, uint32_t count)
{
    particle_trails::WriteTrail<false>(out, data, params, trailToView, cameraToWorld, points, count);
}

void WriteLitTrailVertices(uint8_t*& out, LineBuildData& data, const TrailVertexParams& params,
    const Matrix4x4f& trailToView, const Matrix4x4f& cameraToWorld, const Vector3f* points, uint32_t count)
{
    particle_trails::WriteTrail<true>(out, data, params, trailToView, cameraToWorld, points, count);
}

void GenerateParticleTrails(uint8_t* vertices, const ParticleTrailJob& job, const ParticleSystemParticles& p,
    const ParticleSystemModules& modules)
{
    using namespace particle_trails;
    if (!p.UsesTrailRings())
        return;
    const ParticleTrailRings& rings = p.trailPositions;
    const size_t cap = rings.GetRingLength();
    const size_t count = std::min(p.GetParticleCount(), rings.GetRingCapacity());
    if (cap == 0 || count == 0)
        return;

    // The points of the longest possible trail, and the line builder's arrays for them, once.
    alignas(16) uint8_t stack[kPointStackBytes];
    // One more than the ring holds, for the head in front of the history.
    const size_t pointBytes = (cap + 1) * sizeof(Vector3f);
    const size_t points4 = (cap + 1) * sizeof(Vector4f);
    const size_t floats = (cap + 1) * sizeof(float);
    const size_t sides = (cap + 1) * sizeof(Vector2f);
    const size_t miters = std::max<size_t>(cap, 2) * sizeof(Vector2f);
    // The four-float positions come first in the block to get its 16-byte alignment; the arrays
    // behind them need only that of a float.
    const size_t stateBytes = points4 + 2 * floats + sides + miters;
    uint8_t* pointMemory = pointBytes <= sizeof(stack) ? stack : static_cast<uint8_t*>(AllocateMemory(pointBytes, 4, kMemTempAlloc));
    uint8_t* state = static_cast<uint8_t*>(AllocateMemory(stateBytes, 16, kMemTempAlloc));
    // Either allocation may have failed alone, so the one that succeeded is given back before
    // leaving without writing a vertex.
    if (pointMemory == nullptr || state == nullptr)
    {
        if (pointMemory != nullptr && pointMemory != stack)
            FreeMemory(pointMemory, kMemTempAlloc);
        if (state != nullptr)
            FreeMemory(state, kMemTempAlloc);
        return;
    }
    auto* points = reinterpret_cast<Vector3f*>(pointMemory);
    LineBuildData data;
    data.positions = reinterpret_cast<Vector4f*>(state);
    data.lengths = reinterpret_cast<float*>(state + points4);
    data.screenRatios = reinterpret_cast<float*>(state + points4 + floats);
    data.sides = reinterpret_cast<Vector2f*>(state + points4 + 2 * floats);
    data.miters = reinterpret_cast<Vector2f*>(state + points4 + 2 * floats + sides);

    const TrailModule& trail = modules.trail;
    // The cube root of the scale's volume stands for all three axes: (2, 4, 1) gives 2. The
    // absolute value matters because a mirrored emitter has a negative product, and pow of that is
    // not a number.
    const float s = std::pow(std::fabs(job.emitterScale.x * job.emitterScale.y * job.emitterScale.z), 1.0f / 3.0f);
    const uint32_t stride = job.lit ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    uint8_t* cursor = vertices;
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t n = std::min<uint64_t>(rings.GetCount(i), cap);
        // A particle without history takes no vertices and leaves the cursor in place, as the
        // vertex count assumes.
        if (n == 0)
            continue;
        const uint64_t oldest = rings.GetStart(i);
        for (uint64_t k = 0; k < n; ++k)
        {
            // The ring is read from the oldest entry and stored backwards, leaving slot 0 for the
            // head. With a length of 4, a start of 3 and 3 entries, ring slots 3, 0, 1 go to
            // points 3, 2, 1.
            const ParticleTrailPosition& entry = rings.GetEntry(i, size_t((oldest + k) % cap));
            points[n - k] = Vector3f(entry.x, entry.y, entry.z);
        }
        // A particle past its life (the kill pass keeps exactly 100) that is still held keeps its
        // head at its newest point.
        const Vector3f position(p.position.x[i], p.position.y[i], p.position.z[i]);
        if (job.worldSpaceFromLocal)
            points[0] = p.agePercent[i] > 100.0f ? points[1] : job.emitterToWorld.MultiplyPoint3(position);
        else
            points[0] = position;

        ParticleRecord record;
        p.CopyToRecords(&record, 1, i);
        float size = 1.0f;
        if (job.sizeAffectsWidth)
        {
            size = sizes.x[i];
            // A mean keeps the width in units of length: sizes 2 and 8 give 4, and a mesh of 2, 4,
            // 8 also gives 4.
            if (p.UsesSize3D())
                size = job.meshMode ? std::pow(sizes.x[i] * sizes.y[i] * sizes.z[i], 1.0f / 3.0f) : std::sqrt(sizes.x[i] * sizes.y[i]);
        }
        TrailVertexParams params;
        params.widthOverTrail = &trail.widthOverTrail;
        params.colorOverTrail = &trail.colorOverTrail;
        params.widthFactor = size * s;
        params.widthRandom = GetParticleRandomValue(record.randomSeed, kWidthRandomOffset);
        uint32_t base = 0xFFFFFFFFu;
        if (job.inheritParticleColor)
        {
            ColorRGBA32 color = ColorRGBA32::FromPacked(record.color);
            // Both modules change the same colour in turn, so colour by speed works on the result
            // of colour over lifetime.
            if (modules.color.GetEnabled())
                modules.color.ApplyCurrentColor(record, color);
            if (modules.colorBySpeed.GetEnabled())
                modules.colorBySpeed.ApplyCurrentColor(record, color);
            base = color.ToPacked();
        }
        // The fraction of life spent: 2 left of 5 gives 0.6. A zero lifetime would divide by zero
        // and counts as age 0.
        const float age = record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
        const uint32_t overLife =
            EvaluateColor(trail.colorOverLifetime, age, GetParticleRandomValue(record.randomSeed, kLifetimeColorRandomOffset));
        params.baseColor = ScaleBytes(overLife, base);
        params.colorRandom = GetParticleRandomValue(record.randomSeed, kTrailColorRandomOffset);
        params.textureMode = trail.textureMode;
        params.blueFirst = job.blueFirst;
        uint8_t* out = cursor;
        if (job.lit)
            WriteLitTrailVertices(out, data, params, job.trailToView, job.cameraToWorld, points, uint32_t(n + 1));
        else
            WriteTrailVertices(out, data, params, job.trailToView, job.cameraToWorld, points, uint32_t(n + 1));
        // Advances by the computed size: 3 history points make 4 ribbon points and 10 vertices,
        // 240 bytes in the plain layout.
        cursor += (n + 2) * 2 * stride;
    }
    FreeMemory(state, kMemTempAlloc);
    if (pointMemory != stack)
        FreeMemory(pointMemory, kMemTempAlloc);
}
