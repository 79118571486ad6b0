// Where the shape module puts new particles: one sampler per shape (and per arc or line mode),
// four particles at a time, all drawing from the module's one four-lane stream in a fixed order,
// then the common finish that blends the direction, jitters the position and carries both through
// the shape and emitter matrices.
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/Shape/ShapeMeshSampling.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Degrees become radians as value / 360 * kTwoPi, while the module's running arc positions are
// multiplied by it directly, as fractions of a turn.
constexpr float kTwoPi = 6.2831855f;

inline ParticleLanes Splat(float value)
{
    return ParticleLanes{{value, value, value, value}};
}

// The integer words of the draw are dropped. One call supplies all four lanes, so a sampler's draw
// count is a matter of calls, not of particles.
inline ParticleLanes Draw(Rand4& random)
{
    uint32_t words[4];
    ParticleLanes out;
    DrawParticleRandom4(random, words, out.v);
    return out;
}

// Lane point of a shape sampler: positions and directions in the shape's frame.
struct ShapeLanes
{
    // Indexed by axis, then by lane: p[1].v[2] is the y of the group's third particle.
    ParticleLanes p[3];
    // Need not be unit length, since the finish normalises it first. A zero vector there becomes
    // +x.
    ParticleLanes d[3];
};

// What one call works with, computed once.
struct ShapeEmissionContext
{
    const ShapeModule& module;
    ParticleSystemParticles& particles;
    const Matrix4x4f& emitter;
    // Starts as a default matrix and is filled by SetTRS right after the context is built, before
    // any group is sampled.
    Matrix4x4f shape;
    ShapeEmissionTiming timing;
    // Read only by the mode that spreads particles over the batch, where it sets the spacing.
    int32_t emittedCount;
    bool setAxis;
};

// The arc (or line) position of four particles by the mode; `index` holds the particles' numbers
// k + offset and advances with the loop modes.
ParticleLanes AlongMode(Rand4& random, const ShapeEmissionContext& c, int32_t mode, float range, float spread,
    float position, float previous, bool arc, ParticleLanes& index, size_t groupStart)
{
    const ParticleLanes w = Splat(range);
    // The spread is a fraction of the range, so sigma is the distance between stops in the range's
    // own unit: a spread of 0.25 over a full circle stops every quarter turn.
    const ParticleLanes sigma = Splat(spread * range);
    if (mode == 0)
        return EvaluateRandomMode4(random, w, sigma);
    // These modes are handed no generator, unlike mode 0. Changing the mode therefore shifts which
    // draws the shape's later steps receive.
    if (mode == 1 || mode == 2)
    {
        const ParticleLanes now = Splat(position);
        const ParticleLanes before = Splat(previous);
        const ParticleLanes step = Splat(c.timing.step);
        if (mode == 1)
            return EvaluateLoopMode4(now, before, w, step, sigma, index);
        return EvaluatePingPongMode4(now, before, w, Splat(ParticleReciprocal(range)), step, sigma, index);
    }
    // Spread over the batch: a full circle leaves no gap at its end, a partial arc or a line ends
    // on its last particle.
    int32_t n = arc && c.module.arc.value == 360.0f ? c.emittedCount : c.emittedCount - 1;
    // One particle would otherwise divide by zero on a partial arc. With five particles on a 90
    // degree arc n is 4, giving 0, 22.5, 45, 67.5 and 90 degrees; on a full circle n is 5 and the
    // gaps are 72 degrees.
    if (c.emittedCount <= 1)
        n = 1;
    const float inverse = ParticleReciprocal(float(n));
    ParticleLanes out;
    if (groupStart + 4u <= size_t(INT32_MAX))
    {
        // The loop below in four lanes: below 2^31 the lanes' conversion rounds as the scalar one,
        // and one vector store hands the angles to the sine and cosine without a stall.
        const __m128 k = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(int32_t(groupStart)), _mm_setr_epi32(0, 1, 2, 3)));
        // The products are taken in the same order as in the scalar loop below, so both paths
        // round alike.
        __m128 v = _mm_mul_ps(_mm_mul_ps(k, _mm_set1_ps(inverse)), _mm_set1_ps(range));
        // Snaps down to a multiple of sigma. The floor is built from round-to-nearest by taking
        // one off where that went up: with sigma 0.5 and v 1.3, q is 2.6, the nearest is 3, which
        // is above, so 2 is kept and v becomes 1.0. A zero spread skips this and with it the
        // division by zero.
        if (sigma.v[0] > 0.0f)
        {
            const __m128 s4 = _mm_set1_ps(sigma.v[0]);
            const __m128 q = _mm_div_ps(v, s4);
            const __m128 nq = ParticleNearest4(q);
            const __m128 above = _mm_cmpgt_ps(nq, q);
            v = _mm_mul_ps(_mm_or_ps(_mm_and_ps(above, _mm_sub_ps(nq, _mm_set1_ps(1.0f))), _mm_andnot_ps(above, nq)), s4);
        }
        _mm_storeu_ps(out.v, v);
        return out;
    }
    // Reached only for particle numbers too large for a signed 32-bit lane; the size_t is
    // converted to float directly.
    for (int lane = 0; lane < 4; ++lane)
    {
        float v = float(groupStart + size_t(lane)) * inverse * range;
        if (sigma.v[0] > 0.0f)
        {
            const float q = v / sigma.v[lane];
            const float nq = ParticleNearest(q);
            v = (nq > q ? nq - 1.0f : nq) * sigma.v[lane];
        }
        out.v[lane] = v;
    }
    return out;
}

// Normalised (x, y, z) in each lane, or (1, 0, 0) where too short to have a direction.
inline void NormaliseOrX4(__m128& x, __m128& y, __m128& z)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    // The limit is on the squared length, so about 1e-15 in length. A NaN lane fails the
    // comparison too and comes out as (1, 0, 0).
    const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(1e-30f));
    // Computed for unusable lanes as well; the masks below discard whatever it yields there.
    const __m128 scale = ParticleReciprocalSqrt4(squared);
    x = _mm_or_ps(_mm_and_ps(usable, _mm_mul_ps(x, scale)), _mm_andnot_ps(usable, _mm_set1_ps(1.0f)));
    y = _mm_and_ps(usable, _mm_mul_ps(y, scale));
    z = _mm_and_ps(usable, _mm_mul_ps(z, scale));
}

// Four lanes of MultiplyPoint3 (with the translation) or MultiplyVector3, summed in their order.
template<bool withTranslation>
inline void Transform4(const Matrix4x4f& m, const __m128 in[3], __m128 out[3])
{
    for (int row = 0; row < 3; ++row)
    {
        // The matrix is stored by column: a row's factors lie four apart and its translation sits
        // at row + 12.
        __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.m_Data[row]), in[0]), _mm_mul_ps(_mm_set1_ps(m.m_Data[row + 4]), in[1])),
            _mm_mul_ps(_mm_set1_ps(m.m_Data[row + 8]), in[2]));
        if constexpr (withTranslation)
            sum = _mm_add_ps(sum, _mm_set1_ps(m.m_Data[row + 12]));
        out[row] = sum;
    }
}

// Takes one sampled group from the shape's frame to the storage. The order is fixed: direction
// draws come before position draws, each taken only when its amount is above zero, so turning one
// on changes the numbers every later group sees. Positions are added to and velocities are
// overwritten.
void FinishShapeEmission4(const ShapeEmissionContext& c, size_t at, ShapeLanes& s, float randomDirection,
    float sphericalDirection, float randomPosition, Rand4& random)
{
    // The lanes stay in registers from the blends to the matrices: the samplers' lane stores are
    // read back once, and nothing written here is read back lane by lane before its vector store.
    ParticleSystemParticles& p = c.particles;
    __m128 position[3] = {_mm_loadu_ps(s.p[0].v), _mm_loadu_ps(s.p[1].v), _mm_loadu_ps(s.p[2].v)};
    __m128 d[3] = {_mm_loadu_ps(s.d[0].v), _mm_loadu_ps(s.d[1].v), _mm_loadu_ps(s.d[2].v)};
    NormaliseOrX4(d[0], d[1], d[2]);
    if (randomDirection > 0.0f)
    {
        ParticleLanes v[3];
        RandomUnitVector4(random, v);
        const __m128 amount = _mm_set1_ps(randomDirection);
        // A straight blend that is not renormalised here: (0, 0, 1) halfway to (1, 0, 0) is (0.5,
        // 0, 0.5). The spherical blend below starts from that shortened vector, and the length is
        // only restored after the shape matrix.
        for (int axis = 0; axis < 3; ++axis)
            d[axis] = _mm_add_ps(d[axis], _mm_mul_ps(amount, _mm_sub_ps(_mm_loadu_ps(v[axis].v), d[axis])));
    }
    if (sphericalDirection > 0.0f)
    {
        // Outward from the shape's origin, taken from the position before the jitter below moves
        // it. A point at the origin counts as pointing along +x.
        __m128 n[3] = {position[0], position[1], position[2]};
        NormaliseOrX4(n[0], n[1], n[2]);
        const __m128 amount = _mm_set1_ps(sphericalDirection);
        for (int axis = 0; axis < 3; ++axis)
            d[axis] = _mm_add_ps(d[axis], _mm_mul_ps(amount, _mm_sub_ps(n[axis], d[axis])));
    }
    if (randomPosition > 0.0f)
    {
        ParticleLanes v[3];
        RandomUnitVector4(random, v);
        const __m128 amount = _mm_set1_ps(randomPosition);
        // The jitter is added in the shape's frame, so the shape's rotation and scale act on it as
        // well.
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = _mm_add_ps(position[axis], _mm_mul_ps(amount, _mm_loadu_ps(v[axis].v)));
    }
    // The alignment and axis code at the end reads these lane by lane: the blended directions,
    // still in the shape's frame and before either matrix.
    for (int axis = 0; axis < 3; ++axis)
        _mm_storeu_ps(s.d[axis].v, d[axis]);

    __m128 shaped[3], offset[3], turned[3], direction[3];
    Transform4<true>(c.shape, position, shaped);
    // The emitter's translation is left out because the result is an offset, added to the position
    // the storage already holds.
    Transform4<false>(c.emitter, shaped, offset);
    Transform4<false>(c.shape, d, turned);
    // Normalised between the two matrices: the shape's scale can turn a direction but not lengthen
    // it, whereas a scale in the emitter matrix does carry into the velocity.
    NormaliseOrX4(turned[0], turned[1], turned[2]);
    Transform4<false>(c.emitter, turned, direction);

    const size_t count = p.GetParticleCount();
    // The last group may be partly filled: with 10 particles and at = 8 only two lanes are
    // written, though all four were sampled.
    const size_t lanes = count > at ? (count - at < 4 ? count - at : 4) : 0;
    float* const positions[3] = {p.position.x.data() + at, p.position.y.data() + at, p.position.z.data() + at};
    float* const velocities[3] = {p.velocity.x.data() + at, p.velocity.y.data() + at, p.velocity.z.data() + at};
    ParticleLanes offsets[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        if (lanes == 4)
        {
            _mm_storeu_ps(positions[axis], _mm_add_ps(_mm_loadu_ps(positions[axis]), offset[axis]));
            _mm_storeu_ps(velocities[axis], direction[axis]);
        }
        else
        {
            // A partial group goes through local arrays, because a whole vector store would write
            // past the last particle.
            ParticleLanes moved;
            ParticleLanes velocity;
            _mm_storeu_ps(moved.v, offset[axis]);
            _mm_storeu_ps(velocity.v, direction[axis]);
            for (size_t lane = 0; lane < lanes; ++lane)
            {
                positions[axis][lane] += moved.v[lane];
                velocities[axis][lane] = velocity.v[lane];
            }
        }
        _mm_storeu_ps(offsets[axis].v, offset[axis]);
    }

    const bool align = c.module.alignToDirection && p.UsesRotation3D();
    const bool axisOfRotation = c.setAxis && p.UsesRotationAxis();
    if (!align && !axisOfRotation)
        return;
    for (size_t lane = 0; lane < lanes; ++lane)
    {
        const size_t i = at + lane;
        const float dx = s.d[0].v[lane];
        const float dy = s.d[1].v[lane];
        const float dz = s.d[2].v[lane];
        if (align)
        {
            // Splits the direction into a horizontal part and dy. For (3, 4, 0): h2 is 9, a is -1,
            // cz is 0 and k is 3, so the x angle comes from (-4, 3) and the y angle from (1, 0).
            // In general k works out as the horizontal length.
            const float h2 = dx * dx + dz * dz;
            // A vertical direction has no heading to divide by; a then carries the sign of dy and
            // k becomes practically zero.
            float a = dy;
            float cz = 0.0f;
            if (h2 > 1e-30f)
            {
                const float inverse = ParticleReciprocalSqrt(h2);
                a = -dx * inverse;
                cz = dz * inverse;
            }
            const float k = dz * cz - dx * a;
            // Added to the rotation already stored, so a start rotation is kept.
            p.rotation.x[i] += ParticleFastAtan2(-dy, k);
            p.rotation.y[i] += ParticleFastAtan2(-a, -cz);
        }
        if (axisOfRotation)
        {
            // The direction's x and y turned a quarter turn within the xy plane, which makes the
            // axis perpendicular to the direction.
            float wx = -dy;
            float wy = dx;
            if (wx * wx + wy * wy <= 0.01f)
            {
                // A direction close to z leaves too little to turn, a length of 0.1 or less, so
                // the particle's offset is used instead: an offset of (2, 0, 0) gives the axis (0,
                // 1, 0).
                wx = -offsets[1].v[lane];
                wy = offsets[0].v[lane];
            }
            const float w2 = wx * wx + wy * wy;
            // Neither the direction nor the offset reaches far enough from the z axis, so a fixed
            // y axis stands in.
            if (w2 <= 0.01f)
            {
                p.rotationAxis.x[i] = 0.0f;
                p.rotationAxis.y[i] = 1.0f;
                p.rotationAxis.z[i] = 0.0f;
            }
            else
            {
                const float inverse = ParticleReciprocalSqrt(w2);
                p.rotationAxis.x[i] = wx * inverse;
                p.rotationAxis.y[i] = wy * inverse;
                p.rotationAxis.z[i] = 0.0f;
            }
        }
    }
}

// The three box shapes: a point of the unit box, moved to a face or an edge for the shell and
// the edges, then scaled towards the centre by the thicknesses.
void SampleBox4(Rand4& random, const ShapeModule& m, ShapeLanes& s)
{
    // The first draw becomes z and the third x. Swapping them would keep the distribution but
    // change every placed particle.
    const ParticleLanes u1 = Draw(random);
    const ParticleLanes u2 = Draw(random);
    const ParticleLanes u3 = Draw(random);
    for (int lane = 0; lane < 4; ++lane)
    {
        s.p[0].v[lane] = 0.5f - u3.v[lane];
        s.p[1].v[lane] = 0.5f - u2.v[lane];
        s.p[2].v[lane] = 0.5f - u1.v[lane];
        s.d[0].v[lane] = 0.0f;
        s.d[1].v[lane] = 0.0f;
        s.d[2].v[lane] = 1.0f;
    }
    // The solid box stops after three draws; shell and edges take the axis draw and three
    // thickness draws more.
    if (m.type == ShapeModule::kShapeBox)
        return;
    const int32_t low[4] = {0, 0, 0, 0};
    const int32_t high[4] = {3, 3, 3, 3};
    int32_t face[4];
    RandomIntRange4(random, low, high, face);
    const float thickness[3] = {m.boxThickness.x, m.boxThickness.y, m.boxThickness.z};
    ParticleLanes g[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const ParticleLanes u = Draw(random);
        // Equals 1 - u * thickness. With thickness 0.2 and u 0.5 the factor is 0.9, so a face at
        // 0.5 moves in to 0.45; thickness 0 keeps points on the surface.
        for (int lane = 0; lane < 4; ++lane)
            g[axis].v[lane] = u.v[lane] * (1.0f - thickness[axis]) + (1.0f - u.v[lane]);
    }
    // Chosen by sign, so a point goes to the nearer of the two opposite faces.
    const auto toFace = [](float x) { return std::signbit(x) ? -0.5f : 0.5f; };
    for (int lane = 0; lane < 4; ++lane)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // For a drawn axis of 0, the shell fixes x at a face and leaves y and z free, while
            // the edge shape fixes y and z and leaves x to run along the edge.
            const bool moved = m.type == ShapeModule::kShapeBoxShell ? axis == face[lane] : axis != face[lane];
            if (moved)
                s.p[axis].v[lane] = toFace(s.p[axis].v[lane]);
        }
        // Must follow the move to the faces, which would overwrite the thickness. The free axes
        // are scaled too.
        for (int axis = 0; axis < 3; ++axis)
            s.p[axis].v[lane] *= g[axis].v[lane];
    }
}
} // namespace

// Expects the new particles to be in the storage already, from `first` to its count, with their
// positions and colours set, because the placement adds to the one and mesh shapes tint the other.
// Each group samples in the shape's frame and then goes through FinishShapeEmission4.
void ShapeModule::PlaceNewParticles(ParticleSystemParticles& particles, const Vector3f& shapeScale,
    const ShapeEmissionTiming& timing, const Matrix4x4f& emitter, size_t first, bool setAxis, int32_t emittedCount)
{
    const bool arcShape = type == kShapeCone || type == kShapeConeVolume || type == kShapeCircle || type == kShapeDonut;
    const bool roundShape = type == kShapeSphere || type == kShapeHemisphere;
    const bool boxShape = type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge;
    const bool meshShape = type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    // Obsolete and unknown types keep the main module's values, and so do the mesh shapes without
    // the geometry the system holds for the emission.
    if (!arcShape && !roundShape && !boxShape && !meshShape && type != kShapeLine)
        return;
    if (meshShape && (meshSource.GetGeometry() == nullptr || meshSource.GetTriangles().empty() || placementMode < 0 ||
                         placementMode > 2))
        return;

    const Quaternionf rotationQ = EulerToQuaternion(rotation * 0.017453292f, kOrderZXY);
    ShapeEmissionContext c{*this, particles, emitter, Matrix4x4f(), timing, emittedCount, setAxis};
    c.shape.SetTRS(position, rotationQ, Scale(scale, shapeScale));

    const float r = radius.value;
    // Inner bound as a share of the radius: thickness 0 gives 1, the surface alone, and thickness
    // 1 gives the floor of 0.01 rather than zero.
    const float inner = std::fmax(1.0f - radiusThickness, 0.01f);
    const float angleRadians = angle / 360.0f * kTwoPi;
    const float sinA = ParticleFastSin(angleRadians);
    const float cosA = ParticleFastCos(angleRadians);
    const float arcRange = arc.value / 360.0f * kTwoPi;
    // A line has no arc; its mode, spread and running position come from the radius settings.
    const int32_t alongMode = type == kShapeLine ? radius.mode : arc.mode;
    const size_t count = particles.GetParticleCount();
    // Set up once outside the loop, so the loop modes keep counting from one group to the next.
    ParticleLanes index{{timing.offset, timing.offset + 1.0f, timing.offset + 2.0f, timing.offset + 3.0f}};

    // Each group draws for four lanes even when fewer particles remain, so five particles advance
    // the stream as far as eight.
    for (size_t at = first; at < count; at += 4)
    {
        const size_t k = at - first;
        ShapeLanes s;
        // A fresh copy for each group, since the cone may set it to zero after blending the
        // direction itself.
        float randomDirection = randomDirectionAmount;
        ParticleLanes along{};
        // Evaluated before the shape's own draws; in random mode this takes the group's first
        // numbers from the stream.
        if (arcShape)
            along = AlongMode(random, c, alongMode, arcRange, arc.spread, kTwoPi * runningValues[kArcPosition],
                kTwoPi * runningValues[kArcPrevPosition], true, index, k);
        else if (type == kShapeLine)
            along = AlongMode(random, c, alongMode, r, radius.spread, runningValues[kRadiusPosition],
                runningValues[kRadiusPrevPosition], false, index, k);

        if (meshShape)
        {
            ShapeMeshSample4 sample;
            // The sampler refuses before its first draw, on conditions that do not differ between
            // groups, so no group has been placed when this returns.
            if (!SampleMeshLanes4(meshSource, placementMode, meshNormalOffset, useMeshColors, random, sample))
                return;
            for (int axis = 0; axis < 3; ++axis)
                for (int lane = 0; lane < 4; ++lane)
                {
                    s.p[axis].v[lane] = sample.p[axis][lane];
                    s.d[axis].v[lane] = sample.n[axis][lane];
                }
            FinishShapeEmission4(c, at, s, randomDirection, sphericalDirectionAmount, randomPositionAmount, random);
            for (size_t lane = 0; lane < 4 && at + lane < count; ++lane)
            {
                ColorRGBA32& color = particles.color[at + lane];
                const uint32_t packed = uint32_t(color.r) | (uint32_t(color.g) << 8) | (uint32_t(color.b) << 16) | (uint32_t(color.a) << 24);
                // The sampled colour multiplies the particle's own, with red in the lowest byte on
                // both sides. This loop checks the count itself because it writes to the storage
                // outside the finish.
                const uint32_t tinted = MultiplyColors32(packed, sample.color[lane]);
                color = ColorRGBA32(uint8_t(tinted), uint8_t(tinted >> 8), uint8_t(tinted >> 16), uint8_t(tinted >> 24));
            }
            continue;
        }
        if (roundShape)
        {
            RandomPointInSphere4(random, Splat(inner), Splat(1.0f), s.p);
            for (int lane = 0; lane < 4; ++lane)
            {
                for (int axis = 0; axis < 3; ++axis)
                    s.p[axis].v[lane] *= r;
                // The lower half is folded up instead of being drawn again, so both round shapes
                // use the same number of draws.
                if (type == kShapeHemisphere)
                    s.p[2].v[lane] = std::fabs(s.p[2].v[lane]);
                // Copied after the fold, so a hemisphere's directions also point to the +z side.
                for (int axis = 0; axis < 3; ++axis)
                    s.d[axis].v[lane] = s.p[axis].v[lane];
            }
        }
        else if (boxShape)
            SampleBox4(random, *this, s);
        else if (type == kShapeLine)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                // Maps 0 .. r onto -r .. r: with r = 2, a position of 0.5 along the line lands at
                // x = -1.
                s.p[0].v[lane] = 2.0f * along.v[lane] - r;
                s.p[1].v[lane] = s.p[2].v[lane] = 0.0f;
                s.d[0].v[lane] = s.d[2].v[lane] = 0.0f;
                s.d[1].v[lane] = 1.0f;
            }
        }
        else if (type == kShapeCone || type == kShapeConeVolume)
        {
            // The draws follow a fixed order: disc radius, then length for the volume, or angle
            // and radius of the second disc point when blending. Unused ones are not taken.
            const ParticleLanes uRho = Draw(random);
            const bool volume = type == kShapeConeVolume;
            const ParticleLanes uLength = volume ? Draw(random) : ParticleLanes{};
            // The volume cone leaves random direction to the common finish, like the other shapes.
            const bool blend = !volume && randomDirection > 0.0f;
            ParticleLanes uPhi{}, uR{};
            if (blend)
            {
                uPhi = Draw(random);
                uR = Draw(random);
            }
            ParticleLanes cosTheta, sinTheta, phi, cosPhi, sinPhi;
            ParticleFastCosSin4(along.v, cosTheta.v, sinTheta.v);
            if (blend)
            {
                for (int lane = 0; lane < 4; ++lane)
                    phi.v[lane] = (1.0f - uPhi.v[lane]) * kTwoPi;
                ParticleFastCosSin4(phi.v, cosPhi.v, sinPhi.v);
            }
            // Lane by lane the scalar formulas, kept in vectors: the finish reads the sample back
            // as vectors, which lane stores would stall.
            const __m128 one = _mm_set1_ps(1.0f);
            // The square root makes the points even over the disc's area, since inner bounds the
            // squared radius here: at full thickness u = 1 gives a radius of 0.1 and u = 0 gives
            // 1.
            const __m128 rho4 = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(uRho.v), _mm_set1_ps(inner)), _mm_sub_ps(one, _mm_loadu_ps(uRho.v))));
            const __m128 cx = _mm_mul_ps(rho4, _mm_loadu_ps(cosTheta.v));
            const __m128 cy = _mm_mul_ps(rho4, _mm_loadu_ps(sinTheta.v));
            __m128 dcx = cx;
            __m128 dcy = cy;
            if (blend)
            {
                // The cone tilts its own disc point instead of taking a random direction.
                const __m128 rhoBlend =
                    _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(uR.v), _mm_set1_ps(0.01f)), _mm_sub_ps(one, _mm_loadu_ps(uR.v))));
                const __m128 amount = _mm_set1_ps(randomDirection);
                dcx = _mm_add_ps(cx, _mm_mul_ps(amount, _mm_sub_ps(_mm_mul_ps(rhoBlend, _mm_loadu_ps(cosPhi.v)), cx)));
                dcy = _mm_add_ps(cy, _mm_mul_ps(amount, _mm_sub_ps(_mm_mul_ps(rhoBlend, _mm_loadu_ps(sinPhi.v)), cy)));
            }
            const __m128 radius4 = _mm_set1_ps(r);
            __m128 px = _mm_mul_ps(radius4, cx);
            __m128 py = _mm_mul_ps(radius4, cy);
            __m128 pz = _mm_setzero_ps();
            // The tilt grows with distance from the centre: at 30 degrees a rim point gets (0.5,
            // 0, 0.866), one at half radius (0.25, 0, 0.866), about 16 degrees, and the centre
            // goes straight along z. The unscaled disc point is used, so the radius does not
            // affect the spread.
            const __m128 dx = _mm_mul_ps(dcx, _mm_set1_ps(sinA));
            const __m128 dy = _mm_mul_ps(dcy, _mm_set1_ps(sinA));
            const __m128 dz = _mm_set1_ps(cosA);
            if (volume)
            {
                // Along the unit direction by the drawn share of the length; a lane too short to
                // have a direction keeps its disc point (selected, so -0 stays -0).
                const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(1e-30f));
                const __m128 inverse = ParticleReciprocalSqrt4(squared);
                const __m128 share = _mm_loadu_ps(uLength.v);
                const __m128 length4 = _mm_set1_ps(length);
                const auto move = [&](__m128 p, __m128 d) {
                    const __m128 moved = _mm_add_ps(p, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(d, inverse), length4), share));
                    return _mm_or_ps(_mm_and_ps(usable, moved), _mm_andnot_ps(usable, p));
                };
                px = move(px, dx);
                py = move(py, dy);
                pz = move(pz, dz);
            }
            _mm_storeu_ps(s.p[0].v, px);
            _mm_storeu_ps(s.p[1].v, py);
            _mm_storeu_ps(s.p[2].v, pz);
            _mm_storeu_ps(s.d[0].v, dx);
            _mm_storeu_ps(s.d[1].v, dy);
            _mm_storeu_ps(s.d[2].v, dz);
            if (blend)
                randomDirection = 0.0f;
        }
        else if (type == kShapeCircle)
        {
            const ParticleLanes uR = Draw(random);
            // With r = 2 and thickness 0.25 the inner radius is 1.5, and u = 0.5 gives 1.75. The
            // radius itself is interpolated, without the cone's square root.
            const float innerRadius = std::fmax(r - radiusThickness * r, 0.01f);
            ParticleLanes cosTheta, sinTheta;
            ParticleFastCosSin4(along.v, cosTheta.v, sinTheta.v);
            const __m128 u = _mm_loadu_ps(uR.v);
            const __m128 rr = _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(innerRadius)), _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), u), _mm_set1_ps(r)));
            const __m128 x = _mm_mul_ps(rr, _mm_loadu_ps(cosTheta.v));
            const __m128 y = _mm_mul_ps(rr, _mm_loadu_ps(sinTheta.v));
            _mm_storeu_ps(s.p[0].v, x);
            _mm_storeu_ps(s.d[0].v, x);
            _mm_storeu_ps(s.p[1].v, y);
            _mm_storeu_ps(s.d[1].v, y);
            _mm_storeu_ps(s.p[2].v, _mm_setzero_ps());
            _mm_storeu_ps(s.d[2].v, _mm_setzero_ps());
        }
        else
        {
            // Only the donut is left here, because the test at the top turned every other type
            // away.
            const ParticleLanes uPhi = Draw(random);
            const ParticleLanes uR = Draw(random);
            const float d = donutRadius;
            const float innerRadius = std::fmax(d - radiusThickness * d, 0.01f);
            ParticleLanes phis, cosThetas, sinThetas, cosPhis, sinPhis;
            for (int lane = 0; lane < 4; ++lane)
                phis.v[lane] = (1.0f - uPhi.v[lane]) * kTwoPi;
            ParticleFastCosSin4(along.v, cosThetas.v, sinThetas.v);
            ParticleFastCosSin4(phis.v, cosPhis.v, sinPhis.v);
            for (int lane = 0; lane < 4; ++lane)
            {
                const float rr = uR.v[lane] * innerRadius + (1.0f - uR.v[lane]) * d;
                const float cosTheta = cosThetas.v[lane];
                const float sinTheta = sinThetas.v[lane];
                const float cosPhi = cosPhis.v[lane];
                const float sinPhi = sinPhis.v[lane];
                // Distance from the z axis: with r = 5 and a tube radius of 1 it runs from 6 on
                // the outside to 4 on the inside.
                const float ring = r + rr * cosPhi;
                s.p[0].v[lane] = ring * cosTheta;
                s.p[1].v[lane] = ring * sinTheta;
                s.p[2].v[lane] = rr * sinPhi;
                // Points from the tube's centre line to the surface, not from the middle of the
                // donut.
                s.d[0].v[lane] = cosPhi * cosTheta;
                s.d[1].v[lane] = cosPhi * sinTheta;
                s.d[2].v[lane] = sinPhi;
            }
        }
        FinishShapeEmission4(c, at, s, randomDirection, sphericalDirectionAmount, randomPositionAmount, random);
    }
}
