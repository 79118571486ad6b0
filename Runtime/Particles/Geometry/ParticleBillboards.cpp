#include "Runtime/Particles/Geometry/ParticleBillboards.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr uint32_t kFlipURandom = 693089735u;
constexpr uint32_t kFlipVRandom = 13945730u;
constexpr float kMinimumSize = 0.000001f;
constexpr float kDegenerateSquaredLength = 1e-30f;
// Prepared-axis quads turn their half-diagonals, which lie a quarter turn off the axes.
constexpr float kQuarterTurn = 0.7853982f;

// Table entries each corner takes: none, U, V, both flipped.
constexpr uint8_t kFlipPermutations[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};

// The unit vector, or `fallback` when the squared length is not above 1e-30 (NaN included).
Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float squared = SqrMagnitude(v);
    if (!(squared > kDegenerateSquaredLength))
        return fallback;
    return v * (1.0f / std::sqrt(squared));
}

Vector3f UnitOrZero(const Vector3f& v)
{
    return UnitOr(v, Vector3f(0.0f, 0.0f, 0.0f));
}

ParticleBillboardAxes AxesAround(const Vector3f& normal, const Vector3f& rightDirection)
{
    ParticleBillboardAxes axes;
    axes.normal = normal;
    axes.right = UnitOr(rightDirection, Vector3f(1.0f, 0.0f, 0.0f));
    axes.up = Cross(axes.normal, axes.right);
    return axes;
}

struct CornerTable
{
    float uv[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
};

// The cell of frame position `frame` (with `next`, of the frame after it); a sheet without cells
// keeps the whole texture.
void FillSheetCell(const ParticleBillboardSheet& sheet, float frame, bool next, CornerTable& table)
{
    if (sheet.tilesX == 0 || sheet.tilesY == 0 || !(sheet.frameCount >= 1.0f))
        return;
    const float inverseX = 1.0f / float(sheet.tilesX);
    const float inverseY = 1.0f / float(sheet.tilesY);
    // frameCount × 1.0 lands on the frame after the last: it stays on the last.
    const float position = std::floor(sheet.frameCount * frame);
    const uint32_t last = uint32_t(sheet.frameCount) - 1u;
    const uint32_t f = (position > 0.0f ? std::min(uint32_t(std::min(position, 4294967040.0f)), last) : 0u) + (next ? 1u : 0u);
    const uint32_t row = f / sheet.tilesX;
    const float uMin = float(f - sheet.tilesX * row) * inverseX;
    const float vMin = (1.0f - inverseY) - float(row) * inverseY;
    const float cell[4][2] = {{uMin, vMin + inverseY}, {uMin + inverseX, vMin + inverseY}, {uMin + inverseX, vMin}, {uMin, vMin}};
    std::copy(&cell[0][0], &cell[0][0] + 8, &table.uv[0][0]);
}
// Q·v with Q = Ry(-y)·Rx(-x)·Rz(-z), z applied first: a particle's three angles turn its corner
// the way one angle turns it about z.
Vector3f TurnByThreeAngles(const Vector3f& v, float x, float y, float z)
{
    const float cz = std::cos(z);
    const float sz = std::sin(z);
    const Vector3f a(v.x * cz + v.y * sz, v.y * cz - v.x * sz, v.z);
    const float cx = std::cos(x);
    const float sx = std::sin(x);
    const Vector3f b(a.x, a.y * cx + a.z * sx, a.z * cx - a.y * sx);
    const float cy = std::cos(y);
    const float sy = std::sin(y);
    return Vector3f(b.x * cy - b.z * sy, b.y, b.x * sy + b.z * cy);
}

// The sprite a frame position shows (with `next`, the one after it, back to the first past the
// last): floor(count × frame) kept inside the table, since the product can round up to the count
// itself (and a frame from a file may be no number at all).
const float* SpriteOf(const ParticleBillboardSheet& sheet, float frame, bool next = false)
{
    const float position = std::floor(float(sheet.spriteCount) * frame);
    const uint32_t last = sheet.spriteCount - 1u;
    uint32_t k = position > 0.0f ? std::min(uint32_t(std::min(position, 4294967040.0f)), last) : 0u;
    if (next)
        k = k == last ? 0u : k + 1u;
    return sheet.sprites + size_t(k) * kParticleSpriteFloats;
}

bool UsesSprites(const ParticleBillboardSheet& sheet)
{
    return sheet.sprites != nullptr && sheet.spriteCount != 0 && sheet.frames != nullptr;
}

// The current sizes when the storage keeps them, else the start sizes; y is x without separate axes.
const float* SizeXOf(const ParticleSystemParticles& particles)
{
    return particles.UsesCurrentSize() ? particles.currentSize.x.data() : particles.size.x.data();
}

const float* SizeYOf(const ParticleSystemParticles& particles)
{
    if (!particles.UsesSize3D())
        return SizeXOf(particles);
    return particles.UsesCurrentSize() ? particles.currentSize.y.data() : particles.size.y.data();
}

// The factor taking the particle's sizes to its half sizes on screen, limits applied.
float HalfSizeScale(const ParticleBillboardJob& job, float depth, float sx, float sy)
{
    const float m = std::max(std::max(sx, sy), kMinimumSize);
    const float lo = job.minSizePerDepth * depth + job.minSizeFixed;
    const float hi = job.maxSizePerDepth * depth + job.maxSizeFixed;
    float half = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
    if (hi >= 0.0f)
        half = std::min(half, hi * 0.5f);
    return half / m;
}

// Writes one particle's four corners: positions, normals bent along `units`, colour, texture cell.
void WriteQuad(ParticleBillboardVertex* out, const ParticleBillboardJob& job, const ParticleSystemParticles& particles,
    uint32_t i, const Vector3f (&positions)[4], const Vector3f (&units)[4])
{
    float uv[4][2];
    GetParticleSheetCorners(job.sheet, particles, i, false, uv);
    const uint32_t color = job.colors != nullptr ? job.colors[i] : particles.color[i].ToPacked();
    for (int corner = 0; corner < 4; ++corner)
    {
        ParticleBillboardVertex& vertex = out[corner];
        vertex.position = positions[corner];
        vertex.normal = job.fixedNormal + units[corner] * job.radialWeight;
        vertex.color = color;
        vertex.uv[0] = uv[corner][0];
        vertex.uv[1] = uv[corner][1];
    }
}

// One odd polynomial in turns gives both: cos a = P(0.25 - |x - round(x)|) with x = a / 2π, and
// sin a the same of x - 0.25. Turns past 2^23 are whole already (and would overflow the rounding).
[[gnu::always_inline]] inline __m128 QuarterTurnPolynomial(__m128 x)
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 magnitude = _mm_andnot_ps(signMask, x);
    const __m128 whole = _mm_cmpge_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 nearest = _mm_or_ps(_mm_and_ps(whole, x), _mm_andnot_ps(whole, _mm_cvtepi32_ps(_mm_cvtps_epi32(x))));
    const __m128 y = _mm_sub_ps(_mm_set1_ps(0.25f), _mm_andnot_ps(signMask, _mm_sub_ps(x, nearest)));
    const __m128 y2 = _mm_mul_ps(y, y);
    __m128 p = _mm_add_ps(_mm_set1_ps(-76.56862f), _mm_mul_ps(y2, _mm_set1_ps(39.657032f)));
    p = _mm_add_ps(_mm_set1_ps(81.60182f), _mm_mul_ps(y2, p));
    p = _mm_add_ps(_mm_set1_ps(-41.34166f), _mm_mul_ps(y2, p));
    p = _mm_add_ps(_mm_set1_ps(6.283185f), _mm_mul_ps(y2, p));
    return _mm_mul_ps(y, p);
}

[[gnu::always_inline]] inline void SinCos4(__m128 angle, __m128& sine, __m128& cosine)
{
    const __m128 turns = _mm_mul_ps(angle, _mm_set1_ps(0.15915494f));
    cosine = QuarterTurnPolynomial(turns);
    sine = QuarterTurnPolynomial(_mm_sub_ps(turns, _mm_set1_ps(0.25f)));
}

struct Lanes3
{
    __m128 x, y, z;
};

[[gnu::always_inline]] inline Lanes3 Broadcast3(const Vector3f& v)
{
    return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)};
}

[[gnu::always_inline]] inline Lanes3 Scale3(const Lanes3& axis, __m128 k)
{
    return {_mm_mul_ps(axis.x, k), _mm_mul_ps(axis.y, k), _mm_mul_ps(axis.z, k)};
}

[[gnu::always_inline]] inline Lanes3 Add3(const Lanes3& a, const Lanes3& b)
{
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}

// 1 / sqrt(s): the estimate, kept finite, then one Newton step.
[[gnu::always_inline]] inline __m128 RefinedReciprocalRoot4(__m128 squared)
{
    const __m128 estimate = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(squared), _mm_set1_ps(0.99999982f)), _mm_set1_ps(3.40282347e38f));
    return _mm_mul_ps(_mm_mul_ps(estimate, _mm_set1_ps(0.5f)),
        _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(_mm_mul_ps(squared, estimate), estimate)));
}

// The unit vector, zero where the squared length is not above 1e-30 (NaN included): the estimate
// of the reciprocal root, kept finite, refined by one Newton step (a division would be the
// loop's longest chain).
[[gnu::always_inline]] inline Lanes3 UnitOrZero4(const Lanes3& v)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(kDegenerateSquaredLength));
    const __m128 inverse = _mm_and_ps(usable, RefinedReciprocalRoot4(squared));
    return {_mm_and_ps(usable, _mm_mul_ps(v.x, inverse)), _mm_and_ps(usable, _mm_mul_ps(v.y, inverse)),
        _mm_and_ps(usable, _mm_mul_ps(v.z, inverse))};
}

[[gnu::always_inline]] inline Lanes3 Sub3(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

// One corner of four particles' quads, lane k into particle k's vertex `corner`: two transposes
// give each vertex its first eight floats, its last (v) follows.
[[gnu::always_inline]] inline void StoreCorners4(ParticleBillboardVertex* group, uint32_t corner, const Lanes3& position,
    const Lanes3& normal, __m128 color, __m128 u, __m128 v)
{
    __m128 a0 = position.x, a1 = position.y, a2 = position.z, a3 = normal.x;
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    __m128 b0 = normal.y, b1 = normal.z, b2 = color, b3 = u;
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    float* vertex = reinterpret_cast<float*>(group + corner);
    constexpr size_t kParticleFloats = 4u * sizeof(ParticleBillboardVertex) / sizeof(float);
    _mm_storeu_ps(vertex, a0);
    _mm_storeu_ps(vertex + 4, b0);
    _mm_store_ss(vertex + 8, v);
    _mm_storeu_ps(vertex + kParticleFloats, a1);
    _mm_storeu_ps(vertex + kParticleFloats + 4, b1);
    _mm_store_ss(vertex + kParticleFloats + 8, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_storeu_ps(vertex + 2 * kParticleFloats, a2);
    _mm_storeu_ps(vertex + 2 * kParticleFloats + 4, b2);
    _mm_store_ss(vertex + 2 * kParticleFloats + 8, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)));
    _mm_storeu_ps(vertex + 3 * kParticleFloats, a3);
    _mm_storeu_ps(vertex + 3 * kParticleFloats + 4, b3);
    _mm_store_ss(vertex + 3 * kParticleFloats + 8, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

[[gnu::always_inline]] inline Lanes3 Cross3(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)), _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
        _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

// The unit vector, or `fallback` where the squared length is not above 1e-30 (NaN included), by
// the refined reciprocal-root estimate.
[[gnu::always_inline]] inline Lanes3 UnitOr4(const Lanes3& v, const Lanes3& fallback)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(kDegenerateSquaredLength));
    const __m128 inverse = RefinedReciprocalRoot4(squared);
    auto pick = [&](__m128 value, __m128 other) { return _mm_or_ps(_mm_and_ps(usable, value), _mm_andnot_ps(usable, other)); };
    return {pick(_mm_mul_ps(v.x, inverse), fallback.x), pick(_mm_mul_ps(v.y, inverse), fallback.y), pick(_mm_mul_ps(v.z, inverse), fallback.z)};
}

// The unit vector, zero where the squared length is not above 1e-30 (NaN included), divided by the
// exact root: stretched quads keep the one-particle path's bytes.
[[gnu::always_inline]] inline Lanes3 UnitOr4Exact(const Lanes3& v)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(kDegenerateSquaredLength));
    const __m128 inverse = _mm_and_ps(usable, _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(squared)));
    return {_mm_and_ps(usable, _mm_mul_ps(v.x, inverse)), _mm_and_ps(usable, _mm_mul_ps(v.y, inverse)),
        _mm_and_ps(usable, _mm_mul_ps(v.z, inverse))};
}

// The screen limits of the size step, in all four lanes.
struct SizeLimits4
{
    explicit SizeLimits4(const ParticleBillboardJob& job)
        : minPerDepth(_mm_set1_ps(job.minSizePerDepth))
        , minFixed(_mm_set1_ps(job.minSizeFixed))
        , maxPerDepth(_mm_set1_ps(job.maxSizePerDepth))
        , maxFixed(_mm_set1_ps(job.maxSizeFixed))
    {
    }
    __m128 minPerDepth, minFixed, maxPerDepth, maxFixed;
};

// HalfSizeScale lane by lane (the same operand order, so NaN sizes pick alike).
[[gnu::always_inline]] inline __m128 HalfSizeScale4(const SizeLimits4& limits, __m128 depth, __m128 sx, __m128 sy)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 larger = _mm_max_ps(_mm_set1_ps(kMinimumSize), _mm_max_ps(sy, sx));
    const __m128 lo = _mm_add_ps(_mm_mul_ps(limits.minPerDepth, depth), limits.minFixed);
    const __m128 hi = _mm_add_ps(_mm_mul_ps(limits.maxPerDepth, depth), limits.maxFixed);
    __m128 halfSize = _mm_and_ps(_mm_cmpge_ps(lo, zero), _mm_mul_ps(_mm_max_ps(lo, larger), half));
    const __m128 limited = _mm_cmpge_ps(hi, zero);
    halfSize = _mm_or_ps(_mm_and_ps(limited, _mm_min_ps(_mm_mul_ps(hi, half), halfSize)), _mm_andnot_ps(limited, halfSize));
    return _mm_div_ps(halfSize, larger);
}

// The particles of the group of four slots from `slot`: the order array's, or the storage's with
// the last group repeating the last particle. True when they are four in a row of the storage.
[[gnu::always_inline]] inline bool GroupIndices(uint32_t slot, uint32_t count, const ParticleSortEntry* order, uint32_t (&index)[4])
{
    const bool inRow = order == nullptr && slot + 4u <= count;
    for (uint32_t k = 0; k < 4; ++k)
        index[k] = inRow ? slot + k : (order != nullptr ? order[slot + k].index : std::min(slot + k, count - 1u));
    return inRow;
}

// Lane values of four slots: straight from the storage where the slots are four particles in a
// row, else one at a time (an order array, or the last group repeating the last particle).
[[gnu::always_inline]] inline __m128 Fetch4(const float* values, const uint32_t (&index)[4], bool inRow)
{
    if (inRow)
        return _mm_loadu_ps(values + index[0]);
    return _mm_setr_ps(values[index[0]], values[index[1]], values[index[2]], values[index[3]]);
}

// Four particles' quads out to their vertices: positions and normals per corner, each particle's
// colour and texture corners.
[[gnu::always_inline]] inline void StoreQuads4(ParticleBillboardVertex* group, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles, const uint32_t (&index)[4], bool inRow, bool plainTexture,
    const Lanes3 (&positions)[4], const Lanes3 (&normals)[4])
{
    __m128 color;
    if (job.colors == nullptr && inRow)
        color = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(particles.color.data() + index[0])));
    else
    {
        alignas(16) uint32_t colors[4];
        for (uint32_t k = 0; k < 4; ++k)
            colors[k] = job.colors != nullptr ? job.colors[index[k]] : particles.color[index[k]].ToPacked();
        color = _mm_load_ps(reinterpret_cast<const float*>(colors));
    }
    if (plainTexture)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        StoreCorners4(group, 0, positions[0], normals[0], color, zero, one);
        StoreCorners4(group, 1, positions[1], normals[1], color, one, one);
        StoreCorners4(group, 2, positions[2], normals[2], color, one, zero);
        StoreCorners4(group, 3, positions[3], normals[3], color, zero, zero);
        return;
    }
    alignas(16) float uv[4][2][4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        float corners[4][2];
        GetParticleSheetCorners(job.sheet, particles, index[k], false, corners);
        for (int corner = 0; corner < 4; ++corner)
        {
            uv[corner][0][k] = corners[corner][0];
            uv[corner][1][k] = corners[corner][1];
        }
    }
    for (uint32_t corner = 0; corner < 4; ++corner)
        StoreCorners4(group, corner, positions[corner], normals[corner], color, _mm_load_ps(uv[corner][0]), _mm_load_ps(uv[corner][1]));
}

// Billboards turned by one angle, four particles a step: the common case, whose corners, normals
// and sizes are the one-particle path's formulas lane by lane. The quad's axes are the alignment's
// (view, world, local), or each particle's frame towards the camera or across its motion. The
// extended path without sprites comes here too: each corner then shifts by the renderer's pivot in
// the particle's sizes before it turns.
template<ParticleBillboardAlignment kAlignment>
void GenerateBillboards4(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles, const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    const float* sizeX = SizeXOf(particles);
    const float* sizeY = SizeYOf(particles);
    const Matrix4x4f& m = job.simulationToWorld;
    const bool plainTexture = job.sheet.frames == nullptr && !(job.sheet.flipU > 0.0f) && !(job.sheet.flipV > 0.0f);
    const __m128 zero = _mm_setzero_ps();
    const Lanes3 normal = Broadcast3(job.fixedNormal);
    // Everything the loop reads of the job, taken once: the vertex stores could alias it.
    const Lanes3 right4 = Broadcast3(right);
    const Lanes3 up4 = Broadcast3(up);
    const Lanes3 forward4 = Broadcast3(forward);
    const bool shifted = job.extended;
    const Lanes3 pivot = Broadcast3(job.pivot);
    const __m128 weight = _mm_set1_ps(job.radialWeight);
    const __m128 mx[4] = {_mm_set1_ps(m.Get(0, 0)), _mm_set1_ps(m.Get(0, 1)), _mm_set1_ps(m.Get(0, 2)), _mm_set1_ps(m.Get(0, 3))};
    const __m128 my[4] = {_mm_set1_ps(m.Get(1, 0)), _mm_set1_ps(m.Get(1, 1)), _mm_set1_ps(m.Get(1, 2)), _mm_set1_ps(m.Get(1, 3))};
    const __m128 mz[4] = {_mm_set1_ps(m.Get(2, 0)), _mm_set1_ps(m.Get(2, 1)), _mm_set1_ps(m.Get(2, 2)), _mm_set1_ps(m.Get(2, 3))};
    const __m128 dr[4] = {_mm_set1_ps(job.depthRow[0]), _mm_set1_ps(job.depthRow[1]), _mm_set1_ps(job.depthRow[2]), _mm_set1_ps(job.depthRow[3])};
    const SizeLimits4 limits(job);
    const ParticleSortEntry* const order = job.order;
    const float* const positionX = particles.position.x.data();
    const float* const positionY = particles.position.y.data();
    const float* const positionZ = particles.position.z.data();
    const float* const ages = particles.agePercent.data();
    const float* const angles = particles.rotation.z.data();
    const float* const velocityX = particles.velocity.x.data();
    const float* const velocityY = particles.velocity.y.data();
    const float* const velocityZ = particles.velocity.z.data();
    const float* const extraVelocityX = particles.moduleVelocity.x.data();
    const float* const extraVelocityY = particles.moduleVelocity.y.data();
    const float* const extraVelocityZ = particles.moduleVelocity.z.data();
    const Lanes3 cameraPosition = Broadcast3(job.cameraPosition);
    const Lanes3 cameraUp = Broadcast3(job.cameraUp);
    const Lanes3 unitX = Broadcast3(Vector3f(1.0f, 0.0f, 0.0f));
    const Lanes3 unitZ = Broadcast3(Vector3f(0.0f, 0.0f, 1.0f));
    const __m128 scaleX = _mm_set1_ps(job.emitterScale.x);
    const __m128 scaleY = _mm_set1_ps(job.emitterScale.y);
    const __m128 scaleZ = _mm_set1_ps(job.emitterScale.z);
    const uint32_t slots = (count + 3u) & ~3u;
    for (uint32_t slot = 0; slot < slots; slot += 4u)
    {
        uint32_t index[4];
        const bool inRow = GroupIndices(slot, count, order, index);
        const __m128 px = Fetch4(positionX, index, inRow);
        const __m128 py = Fetch4(positionY, index, inRow);
        const __m128 pz = Fetch4(positionZ, index, inRow);
        const Lanes3 centre = {_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(mx[0], px), _mm_mul_ps(mx[1], py)), _mm_mul_ps(mx[2], pz)), mx[3]),
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(my[0], px), _mm_mul_ps(my[1], py)), _mm_mul_ps(my[2], pz)), my[3]),
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(mz[0], px), _mm_mul_ps(mz[1], py)), _mm_mul_ps(mz[2], pz)), mz[3])};
        const __m128 depth =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dr[0], px), _mm_mul_ps(dr[1], py)), _mm_mul_ps(dr[2], pz)), dr[3]);

        // The size step: the larger size limited on screen, the factor taking both sizes to halves.
        const __m128 sx = Fetch4(sizeX, index, inRow);
        const __m128 sy = Fetch4(sizeY, index, inRow);
        const __m128 q = HalfSizeScale4(limits, depth, sx, sy);
        const __m128 alive = _mm_cmplt_ps(Fetch4(ages, index, inRow), _mm_set1_ps(100.0f));
        const __m128 hx = _mm_and_ps(alive, _mm_mul_ps(sx, q));
        const __m128 hy = _mm_and_ps(alive, _mm_mul_ps(sy, q));

        __m128 sine;
        __m128 cosine;
        SinCos4(Fetch4(angles, index, inRow), sine, cosine);
        const __m128 a = _mm_mul_ps(sine, hx);
        const __m128 b = _mm_mul_ps(cosine, hy);
        Lanes3 quadRight = right4;
        Lanes3 quadUp = up4;
        Lanes3 quadForward = forward4;
        if constexpr (kAlignment != kParticleBillboardAlignMatrix)
        {
            Lanes3 normalAxis;
            Lanes3 rightDirection;
            if constexpr (kAlignment == kParticleBillboardAlignFacing)
            {
                normalAxis = UnitOr4(Sub3(centre, cameraPosition), unitZ);
                rightDirection = Cross3(cameraUp, normalAxis);
            }
            else
            {
                const __m128 vx = _mm_add_ps(Fetch4(velocityX, index, inRow), Fetch4(extraVelocityX, index, inRow));
                const __m128 vy = _mm_add_ps(Fetch4(velocityY, index, inRow), Fetch4(extraVelocityY, index, inRow));
                const __m128 vz = _mm_add_ps(Fetch4(velocityZ, index, inRow), Fetch4(extraVelocityZ, index, inRow));
                const Lanes3 world = {_mm_add_ps(_mm_add_ps(_mm_mul_ps(mx[0], vx), _mm_mul_ps(mx[1], vy)), _mm_mul_ps(mx[2], vz)),
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(my[0], vx), _mm_mul_ps(my[1], vy)), _mm_mul_ps(my[2], vz)),
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(mz[0], vx), _mm_mul_ps(mz[1], vy)), _mm_mul_ps(mz[2], vz))};
                normalAxis = UnitOr4(world, unitZ);
                rightDirection = {_mm_sub_ps(zero, normalAxis.y), normalAxis.x, zero};
            }
            const Lanes3 axisRight = UnitOr4(rightDirection, unitX);
            const Lanes3 axisUp = Cross3(normalAxis, axisRight);
            quadRight = Scale3(axisRight, scaleX);
            quadUp = Scale3(axisUp, scaleY);
            quadForward = Scale3(normalAxis, scaleZ);
        }
        if (shifted)
        {
            // The pivot shifts by the full sizes: the screen limits and the age act on the extents.
            const __m128 ox = _mm_mul_ps(pivot.x, sx);
            const __m128 oy = _mm_mul_ps(pivot.y, sy);
            const __m128 oz = _mm_mul_ps(pivot.z, sx);
            const __m128 left = _mm_sub_ps(ox, hx);
            const __m128 rightEdge = _mm_add_ps(ox, hx);
            const __m128 top = _mm_add_ps(oy, hy);
            const __m128 bottom = _mm_sub_ps(oy, hy);
            const __m128 cornerA[4] = {left, rightEdge, rightEdge, left};
            const __m128 cornerB[4] = {top, top, bottom, bottom};
            const Lanes3 depthShift = Scale3(quadForward, oz);
            Lanes3 positions[4];
            Lanes3 offsets[2];
            for (int corner = 0; corner < 4; ++corner)
            {
                const __m128 tx = _mm_add_ps(_mm_mul_ps(cornerA[corner], cosine), _mm_mul_ps(cornerB[corner], sine));
                const __m128 ty = _mm_sub_ps(_mm_mul_ps(cornerB[corner], cosine), _mm_mul_ps(cornerA[corner], sine));
                const Lanes3 offset = Add3(Add3(Scale3(quadRight, tx), Scale3(quadUp, ty)), depthShift);
                positions[corner] = Add3(centre, offset);
                if (corner < 2)
                    offsets[corner] = offset;
            }
            const Lanes3 unit0 = UnitOrZero4(offsets[0]);
            const Lanes3 unit1 = UnitOrZero4(offsets[1]);
            const Lanes3 bend0 = Scale3(unit0, weight);
            const Lanes3 bend1 = Scale3(unit1, weight);
            const Lanes3 normals[4] = {Add3(normal, bend0), Add3(normal, bend1), Sub3(normal, bend0), Sub3(normal, bend1)};
            StoreQuads4(out + slot * 4u, job, particles, index, inRow, plainTexture, positions, normals);
            continue;
        }
        const Lanes3 offset0 = Add3(Scale3(quadRight, _mm_sub_ps(a, b)), Scale3(quadUp, _mm_add_ps(a, b)));
        const Lanes3 offset1 = Add3(Scale3(quadRight, _mm_add_ps(a, b)), Scale3(quadUp, _mm_sub_ps(b, a)));
        const Lanes3 unit0 = UnitOrZero4(offset0);
        const Lanes3 unit1 = UnitOrZero4(offset1);

        // Corner 0 is centre + offset0, 1 centre + offset1, and 2 and 3 their mirror images, bent
        // the other way.
        const Lanes3 bend0 = {_mm_mul_ps(unit0.x, weight), _mm_mul_ps(unit0.y, weight), _mm_mul_ps(unit0.z, weight)};
        const Lanes3 bend1 = {_mm_mul_ps(unit1.x, weight), _mm_mul_ps(unit1.y, weight), _mm_mul_ps(unit1.z, weight)};
        const Lanes3 positions[4] = {Add3(centre, offset0), Add3(centre, offset1), Sub3(centre, offset0), Sub3(centre, offset1)};
        const Lanes3 normals[4] = {Add3(normal, bend0), Add3(normal, bend1), Sub3(normal, bend0), Sub3(normal, bend1)};
        StoreQuads4(out + slot * 4u, job, particles, index, inRow, plainTexture, positions, normals);
    }
}
// One row of a matrix, each entry in all four lanes.
struct MatrixRow4
{
    __m128 c[4];
};

// Stretched quads of the plain path four particles a step, lane by lane the one-particle formulas.
void GenerateStretchedBillboards4(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles, const Matrix4x4f& worldToCamera, const Matrix4x4f& simulationToCamera)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    const float* sizeX = SizeXOf(particles);
    const float* sizeY = SizeYOf(particles);
    const bool plainTexture = job.sheet.frames == nullptr && !(job.sheet.flipU > 0.0f) && !(job.sheet.flipV > 0.0f);
    auto rows = [](const Matrix4x4f& m, int r) {
        return MatrixRow4{{_mm_set1_ps(m.Get(r, 0)), _mm_set1_ps(m.Get(r, 1)), _mm_set1_ps(m.Get(r, 2)), _mm_set1_ps(m.Get(r, 3))}};
    };
    auto point = [](const MatrixRow4* m, const Lanes3& p) {
        Lanes3 out;
        __m128* lanes[3] = {&out.x, &out.y, &out.z};
        for (int r = 0; r < 3; ++r)
            *lanes[r] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[r].c[0], p.x), _mm_mul_ps(m[r].c[1], p.y)), _mm_mul_ps(m[r].c[2], p.z)), m[r].c[3]);
        return out;
    };
    auto vector = [](const MatrixRow4* m, const Lanes3& v) {
        Lanes3 out;
        __m128* lanes[3] = {&out.x, &out.y, &out.z};
        for (int r = 0; r < 3; ++r)
            *lanes[r] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[r].c[0], v.x), _mm_mul_ps(m[r].c[1], v.y)), _mm_mul_ps(m[r].c[2], v.z));
        return out;
    };
    // Everything the loop reads of the job, taken once: the vertex stores could alias it.
    const MatrixRow4 toWorld[3] = {rows(job.simulationToWorld, 0), rows(job.simulationToWorld, 1), rows(job.simulationToWorld, 2)};
    const MatrixRow4 toCamera[3] = {rows(worldToCamera, 0), rows(worldToCamera, 1), rows(worldToCamera, 2)};
    const MatrixRow4 motionToCamera[3] = {rows(simulationToCamera, 0), rows(simulationToCamera, 1), rows(simulationToCamera, 2)};
    const MatrixRow4 fromCamera[3] = {rows(job.alignment, 0), rows(job.alignment, 1), rows(job.alignment, 2)};
    const __m128 dr[4] = {_mm_set1_ps(job.depthRow[0]), _mm_set1_ps(job.depthRow[1]), _mm_set1_ps(job.depthRow[2]), _mm_set1_ps(job.depthRow[3])};
    const Lanes3 cameraTerm = Broadcast3(job.stretch.cameraVelocity * (job.stretch.cameraVelocityScale * job.emitterScale.x));
    const __m128 lengthTerm = _mm_set1_ps(job.stretch.lengthScale * job.emitterScale.x);
    const __m128 velocityScale = _mm_set1_ps(job.stretch.velocityScale);
    const Lanes3 scale = Broadcast3(Vector3f(job.emitterScale.x, job.emitterScale.z, job.emitterScale.y));
    const Lanes3 normal = Broadcast3(job.fixedNormal);
    const __m128 weight = _mm_set1_ps(job.radialWeight);
    const SizeLimits4 limits(job);
    const __m128 zero = _mm_setzero_ps();
    const ParticleSortEntry* const order = job.order;
    const uint32_t slots = (count + 3u) & ~3u;
    for (uint32_t slot = 0; slot < slots; slot += 4u)
    {
        uint32_t index[4];
        const bool inRow = GroupIndices(slot, count, order, index);
        const Lanes3 position = {Fetch4(particles.position.x.data(), index, inRow), Fetch4(particles.position.y.data(), index, inRow),
            Fetch4(particles.position.z.data(), index, inRow)};
        const Lanes3 world = point(toWorld, position);
        const Lanes3 head = point(toCamera, world);
        const Lanes3 velocity = {
            _mm_add_ps(Fetch4(particles.velocity.x.data(), index, inRow), Fetch4(particles.moduleVelocity.x.data(), index, inRow)),
            _mm_add_ps(Fetch4(particles.velocity.y.data(), index, inRow), Fetch4(particles.moduleVelocity.y.data(), index, inRow)),
            _mm_add_ps(Fetch4(particles.velocity.z.data(), index, inRow), Fetch4(particles.moduleVelocity.z.data(), index, inRow))};
        const Lanes3 motion = Sub3(vector(motionToCamera, velocity), cameraTerm);
        const __m128 depth = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr[0], position.x), _mm_mul_ps(dr[1], position.y)), _mm_mul_ps(dr[2], position.z)), dr[3]);

        const __m128 sx = Fetch4(sizeX, index, inRow);
        const __m128 sy = Fetch4(sizeY, index, inRow);
        const __m128 q = HalfSizeScale4(limits, depth, sx, sy);
        const __m128 alive = _mm_cmplt_ps(Fetch4(particles.agePercent.data(), index, inRow), _mm_set1_ps(100.0f));
        const __m128 halfWidth = _mm_and_ps(alive, _mm_mul_ps(q, sx));

        const __m128 squaredLength =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(motion.x, motion.x), _mm_mul_ps(motion.y, motion.y)), _mm_mul_ps(motion.z, motion.z));
        const __m128 moving = _mm_cmpgt_ps(squaredLength, _mm_set1_ps(kDegenerateSquaredLength));
        // The exact root, not the bare estimate: an estimate's 1e-4 error would move the tail by as
        // much, and the quads would no longer match the one-particle path.
        const __m128 inverseLength = _mm_and_ps(moving, _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(squaredLength)));
        const __m128 stretch = _mm_add_ps(_mm_mul_ps(inverseLength, _mm_mul_ps(lengthTerm, sy)), velocityScale);
        const Lanes3 tail = Sub3(head, Scale3(motion, stretch));
        const Lanes3 across = {_mm_sub_ps(_mm_mul_ps(tail.y, head.z), _mm_mul_ps(tail.z, head.y)),
            _mm_sub_ps(_mm_mul_ps(tail.z, head.x), _mm_mul_ps(tail.x, head.z)), zero};
        const Lanes3 side = Scale3(UnitOr4Exact(across), halfWidth);
        const Lanes3 offset = vector(fromCamera, side);
        const Lanes3 scaledOffset = {_mm_mul_ps(offset.x, scale.x), _mm_mul_ps(offset.y, scale.y), _mm_mul_ps(offset.z, scale.z)};
        const Lanes3 worldTail = point(fromCamera, tail);
        const Lanes3 bend = Scale3(UnitOr4Exact(scaledOffset), weight);
        const Lanes3 positions[4] = {Add3(world, scaledOffset), Add3(worldTail, scaledOffset), Sub3(worldTail, scaledOffset), Sub3(world, scaledOffset)};
        const Lanes3 normals[4] = {Add3(normal, bend), Add3(normal, bend), Sub3(normal, bend), Sub3(normal, bend)};
        StoreQuads4(out + slot * 4u, job, particles, index, inRow, plainTexture, positions, normals);
    }
}
} // namespace

void GetParticleSheetCorners(const ParticleBillboardSheet& sheet, const ParticleSystemParticles& particles, uint32_t i,
    bool next, float (&uv)[4][2])
{
    int flip = 0;
    if (sheet.flipU > 0.0f || sheet.flipV > 0.0f)
    {
        const uint32_t seed = particles.randomSeed[i];
        flip |= GetParticleRandomValue(seed, kFlipURandom) < sheet.flipU ? 1 : 0;
        flip |= GetParticleRandomValue(seed, kFlipVRandom) < sheet.flipV ? 2 : 0;
    }
    CornerTable table;
    // A texture set the sheet does not animate keeps the whole texture.
    const bool animated = (sheet.uvChannelMask & (next ? 2 : 1)) != 0;
    if (animated && UsesSprites(sheet))
    {
        // The sprite's own rectangle in place of a grid cell.
        const float* sprite = SpriteOf(sheet, sheet.frames[i], next);
        const float cell[4][2] = {{sprite[0], sprite[3]}, {sprite[2], sprite[3]}, {sprite[2], sprite[1]}, {sprite[0], sprite[1]}};
        std::copy(&cell[0][0], &cell[0][0] + 8, &table.uv[0][0]);
    }
    else if (animated && sheet.frames != nullptr)
        FillSheetCell(sheet, sheet.frames[i], next, table);
    for (int corner = 0; corner < 4; ++corner)
    {
        const uint8_t entry = kFlipPermutations[flip][corner];
        uv[corner][0] = table.uv[entry][0];
        uv[corner][1] = table.uv[entry][1];
    }
}

bool UsesExtendedBillboardPath(const Vector3f& pivot, bool separateSizeAxes, bool spriteSheet)
{
    // Summed in single precision and compared strictly: 0.003 stays plain, 0.004 does not.
    const float squared = pivot.x * pivot.x + pivot.y * pivot.y + pivot.z * pivot.z;
    return squared > 0.00001f || separateSizeAxes || spriteSheet;
}

ParticleBillboardAxes BuildFacingAxes(const Vector3f& centre, const Vector3f& cameraPosition, const Vector3f& cameraUp)
{
    const Vector3f normal = UnitOr(centre - cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
    return AxesAround(normal, Cross(cameraUp, normal));
}

ParticleBillboardAxes BuildVelocityAxes(const Vector3f& worldVelocity)
{
    const Vector3f normal = UnitOr(worldVelocity, Vector3f(0.0f, 0.0f, 1.0f));
    return AxesAround(normal, Vector3f(-normal.y, normal.x, 0.0f));
}

void GenerateParticleBillboards(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    if (count == 0)
        return;
    const float* sizeX = SizeXOf(particles);
    const float* sizeY = SizeYOf(particles);

    // Right and up axes: the alignment's columns with world x, y, z scaled by the emitter's x, z, y.
    const Vector3f scale(job.emitterScale.x, job.emitterScale.z, job.emitterScale.y);
    const Vector3f matrixRight(job.alignment.Get(0, 0) * scale.x, job.alignment.Get(1, 0) * scale.y, job.alignment.Get(2, 0) * scale.z);
    const Vector3f matrixUp(job.alignment.Get(0, 1) * scale.x, job.alignment.Get(1, 1) * scale.y, job.alignment.Get(2, 1) * scale.z);
    const Vector3f matrixForward(job.alignment.Get(0, 2) * scale.x, job.alignment.Get(1, 2) * scale.y, job.alignment.Get(2, 2) * scale.z);

    // The x and y angles exist only while the storage keeps them.
    const bool threeAngles = job.rotation3D && particles.UsesRotation3D();
    const bool sprites = UsesSprites(job.sheet);
    if (!(job.extended && sprites) && !threeAngles && !job.onPreparedAxes)
    {
        if (job.alignmentMode == kParticleBillboardAlignFacing)
            GenerateBillboards4<kParticleBillboardAlignFacing>(out, job, particles, matrixRight, matrixUp, matrixForward);
        else if (job.alignmentMode == kParticleBillboardAlignVelocity)
            GenerateBillboards4<kParticleBillboardAlignVelocity>(out, job, particles, matrixRight, matrixUp, matrixForward);
        else
            GenerateBillboards4<kParticleBillboardAlignMatrix>(out, job, particles, matrixRight, matrixUp, matrixForward);
        return;
    }

    const uint32_t slots = (count + 3u) & ~3u;
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        const uint32_t i = job.order != nullptr ? job.order[slot].index : std::min(slot, count - 1u);
        const Vector3f position(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f centre = job.simulationToWorld.MultiplyPoint3(position);
        const float depth = job.depthRow[0] * position.x + job.depthRow[1] * position.y + job.depthRow[2] * position.z + job.depthRow[3];

        const float sx = sizeX[i];
        const float sy = sizeY[i];
        // A sprite scales the quad by its own size and shifts it by its own pivot; the renderer's
        // pivot keeps measuring in the particle's sizes.
        float w = sx;
        float h = sy;
        float spriteShiftX = 0.0f;
        float spriteShiftY = 0.0f;
        if (job.extended && sprites)
        {
            const float* sprite = SpriteOf(job.sheet, job.sheet.frames[i]);
            w = sx * sprite[6];
            h = sy * sprite[7];
            spriteShiftX = sprite[4] * w;
            spriteShiftY = sprite[5] * h;
        }
        const float q = HalfSizeScale(job, depth, w, h);
        const bool alive = particles.agePercent[i] < 100.0f;
        const float hx = alive ? w * q : 0.0f;
        const float hy = alive ? h * q : 0.0f;

        // Per-particle frames scale each axis by its own component of the emitter's scale.
        Vector3f right = matrixRight;
        Vector3f up = matrixUp;
        Vector3f forward = matrixForward;
        if (job.alignmentMode == kParticleBillboardAlignFacing || job.alignmentMode == kParticleBillboardAlignVelocity)
        {
            ParticleBillboardAxes axes;
            if (job.alignmentMode == kParticleBillboardAlignFacing)
                axes = BuildFacingAxes(centre, job.cameraPosition, job.cameraUp);
            else
                axes = BuildVelocityAxes(job.simulationToWorld.MultiplyVector3(
                    Vector3f(particles.velocity.x[i] + particles.moduleVelocity.x[i], particles.velocity.y[i] + particles.moduleVelocity.y[i],
                        particles.velocity.z[i] + particles.moduleVelocity.z[i])));
            right = axes.right * job.emitterScale.x;
            up = axes.up * job.emitterScale.y;
            forward = axes.normal * job.emitterScale.z;
        }

        const float angle = particles.rotation.z[i];
        Vector3f offset0;
        Vector3f offset1;
        if ((job.extended || threeAngles) && !job.onPreparedAxes)
        {
            // The pivot shifts by the full sizes: the screen limits and the age act on the extents.
            const float ox = job.extended ? job.pivot.x * sx + spriteShiftX : 0.0f;
            const float oy = job.extended ? job.pivot.y * sy + spriteShiftY : 0.0f;
            const float oz = job.extended ? job.pivot.z * sx : 0.0f;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float signs[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
            Vector3f positions[4];
            for (int corner = 0; corner < 4; ++corner)
            {
                const float a0 = ox + signs[corner][0] * hx;
                const float b0 = oy + signs[corner][1] * hy;
                Vector3f turned(a0 * c + b0 * s, b0 * c - a0 * s, oz);
                if (threeAngles)
                    turned = TurnByThreeAngles(Vector3f(a0, b0, oz), particles.rotation.x[i], particles.rotation.y[i], angle);
                const Vector3f offset = right * turned.x + up * turned.y + forward * turned.z;
                positions[corner] = centre + offset;
                if (corner == 0)
                    offset0 = offset;
                else if (corner == 1)
                    offset1 = offset;
            }
            const Vector3f unit0 = UnitOrZero(offset0);
            const Vector3f unit1 = UnitOrZero(offset1);
            const Vector3f units[4] = {unit0, unit1, unit0 * -1.0f, unit1 * -1.0f};
            WriteQuad(out + slot * 4u, job, particles, i, positions, units);
            continue;
        }
        Vector3f shift(0.0f, 0.0f, 0.0f);
        if (job.onPreparedAxes)
        {
            const float phi = angle + kQuarterTurn;
            const float c = std::cos(phi);
            const float s = std::sin(phi);
            const Vector3f d1 = job.quadAxisA * (c * hx) + job.quadAxisB * (s * hy);
            const Vector3f d2 = job.quadAxisB * (c * hy) - job.quadAxisA * (s * hx);
            // Camera space back to world: the alignment's columns as scaled above.
            offset0 = matrixRight * d1.x + matrixUp * d1.y + matrixForward * d1.z;
            offset1 = matrixRight * d2.x + matrixUp * d2.y + matrixForward * d2.z;
            if (job.extended)
            {
                // A camera-space shift by the whole (unlimited, living or not) sizes, which leaves
                // the normals alone.
                const float ex = job.pivot.x * sx + spriteShiftX;
                const float ey = job.pivot.y * sy + spriteShiftY;
                const float ez = job.pivot.z * sx;
                const float ct = std::cos(angle);
                const float st = std::sin(angle);
                const Vector3f p = job.verticalAxes ? Vector3f(ex * ct + ey * st, ey * ct - ex * st, ez)
                                                    : Vector3f(ex, ez * ct - ey * st, ez * st + ey * ct);
                shift = matrixRight * p.x + matrixUp * p.y + matrixForward * p.z;
            }
        }
        else
        {
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            offset0 = right * (s * hx - c * hy) + up * (s * hx + c * hy);
            offset1 = right * (s * hx + c * hy) + up * (c * hy - s * hx);
        }
        const Vector3f offsets[4] = {offset0, offset1, offset0 * -1.0f, offset1 * -1.0f};
        const Vector3f unit0 = UnitOrZero(offset0);
        const Vector3f unit1 = UnitOrZero(offset1);
        const Vector3f units[4] = {unit0, unit1, unit0 * -1.0f, unit1 * -1.0f};

        const Vector3f at = centre + shift;
        const Vector3f positions[4] = {at + offsets[0], at + offsets[1], at + offsets[2], at + offsets[3]};
        WriteQuad(out + slot * 4u, job, particles, i, positions, units);
    }
}

void GenerateParticleStretchedBillboards(ParticleBillboardVertex* out, const ParticleBillboardJob& job,
    const ParticleSystemParticles& particles)
{
    const uint32_t count = uint32_t(particles.GetParticleCount());
    if (count == 0)
        return;
    const float* sizeX = SizeXOf(particles);
    const float* sizeY = SizeYOf(particles);
    Matrix4x4f worldToCamera;
    job.alignment.InvertAffine(worldToCamera);
    Matrix4x4f simulationToCamera;
    MultiplyMatrices4x4(worldToCamera, job.simulationToWorld, simulationToCamera);
    const Vector3f scale(job.emitterScale.x, job.emitterScale.z, job.emitterScale.y);
    const Vector3f cameraTerm = job.stretch.cameraVelocity * (job.stretch.cameraVelocityScale * job.emitterScale.x);
    if (!job.extended)
    {
        GenerateStretchedBillboards4(out, job, particles, worldToCamera, simulationToCamera);
        return;
    }
    const float lengthTerm = job.stretch.lengthScale * job.emitterScale.x;
    const float sideShift = job.extended ? 2.0f * job.pivot.x : 0.0f;
    const float lengthShift = job.extended ? 2.0f * job.pivot.y : 0.0f;
    const bool sprites = job.extended && UsesSprites(job.sheet);

    const uint32_t slots = (count + 3u) & ~3u;
    for (uint32_t slot = 0; slot < slots; ++slot)
    {
        const uint32_t i = job.order != nullptr ? job.order[slot].index : std::min(slot, count - 1u);
        const Vector3f position(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f world = job.simulationToWorld.MultiplyPoint3(position);
        const Vector3f head = worldToCamera.MultiplyPoint3(world);
        const Vector3f velocity(particles.velocity.x[i] + particles.moduleVelocity.x[i],
            particles.velocity.y[i] + particles.moduleVelocity.y[i], particles.velocity.z[i] + particles.moduleVelocity.z[i]);
        const Vector3f motion = simulationToCamera.MultiplyVector3(velocity) - cameraTerm;
        const float depth = job.depthRow[0] * position.x + job.depthRow[1] * position.y + job.depthRow[2] * position.z + job.depthRow[3];

        float sx = sizeX[i];
        float sy = sizeY[i];
        if (sprites)
        {
            // The sprite's size only: a stretched quad keeps its head at the particle.
            const float* sprite = SpriteOf(job.sheet, job.sheet.frames[i]);
            sx *= sprite[6];
            sy *= sprite[7];
        }
        const float halfWidth = particles.agePercent[i] < 100.0f ? HalfSizeScale(job, depth, sx, sy) * sx : 0.0f;
        const float squaredLength = SqrMagnitude(motion);
        const float inverseLength = squaredLength > kDegenerateSquaredLength ? 1.0f / std::sqrt(squaredLength) : 0.0f;
        const float stretch = inverseLength * (lengthTerm * sy) + job.stretch.velocityScale;
        // The lengthwise pivot moves the head along the motion by lengths of the particle's size.
        const Vector3f shiftedHead = head + motion * (inverseLength * (lengthShift * sy));
        Vector3f tail = shiftedHead - motion * stretch;

        // Across the motion as the camera sees it: the x-y part of tail × head.
        const Vector3f across(tail.y * shiftedHead.z - tail.z * shiftedHead.y, tail.z * shiftedHead.x - tail.x * shiftedHead.z, 0.0f);
        const Vector3f side = UnitOrZero(across) * halfWidth;
        // The camera's axes, each world component scaled as the emitter scales it (x, z, y).
        const Vector3f offset = job.alignment.MultiplyVector3(side);
        const Vector3f scaledOffset(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z);
        Vector3f worldHead = world;
        if (job.extended)
        {
            // The sideways pivot in widths: `side` already holds half of one.
            worldHead = job.alignment.MultiplyPoint3(shiftedHead + side * sideShift);
            tail = tail + side * sideShift;
        }
        const Vector3f worldTail = job.alignment.MultiplyPoint3(tail);
        const Vector3f positions[4] = {worldHead + scaledOffset, worldTail + scaledOffset, worldTail - scaledOffset,
            worldHead - scaledOffset};
        const Vector3f bend = UnitOrZero(scaledOffset);
        const Vector3f units[4] = {bend, bend, -bend, -bend};
        WriteQuad(out + slot * 4u, job, particles, i, positions, units);
    }
}
