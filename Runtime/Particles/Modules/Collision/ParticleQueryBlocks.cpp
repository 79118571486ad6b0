/*
 * Turns runs of particles into the four-lane swept-sphere blocks the physics takes. Both public
 * overloads go through BuildBlocksFor, which picks one of eight BuildBlocks instantiations, so the
 * settings are not tested inside the loop. BuildBlocks handles four particles at a time and hands
 * the last block to BuildBlockByLanes when a four-wide load would pass the storage's capacity. The
 * two paths have to stay the same operation for operation, since a block must not depend on which
 * of them built it.
 */
#include "Runtime/Particles/Modules/Collision/ParticleQueryBlocks.h"

#include <cmath>
#include <emmintrin.h>  // four lanes at a time

#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

// Its own namespace: the library's files share compilation batches.
namespace ParticleQueryBlockBuild
{
// The two block types keep the particle index in different fields; this pair of overloads lets one
// template fill both.
int32_t* LaneIndices(PhysicsParticleBlock& block)
{
    return block.index;
}

int32_t* LaneIndices(PhysicsParticleTriggerBlock& block)
{
    return block.callerData;
}

void ClearResults(PhysicsParticleBlock&) {}

// Needs `result` aligned to 16 bytes, as the aligned store faults otherwise. Collision blocks have
// no results, hence the empty overload above.
void ClearResults(PhysicsParticleTriggerBlock& block)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(block.result), _mm_setzero_si128());
}

template<typename Block>
void SetLane(Block& block, int32_t lane, int32_t index, const Vector3f& start, const Vector3f& end, float radius)
{
    LaneIndices(block)[lane] = index;
    block.startX[lane] = start.x;
    block.startY[lane] = start.y;
    block.startZ[lane] = start.z;
    block.endX[lane] = end.x;
    block.endY[lane] = end.y;
    block.endZ[lane] = end.z;
    block.radius[lane] = radius;
}

// The lane-by-lane rule, for a last block the storage's columns have no slack for.
template<typename Block>
void BuildBlockByLanes(const ParticleSystemParticles& p, const ParticleQuerySegments& segments, size_t begin, size_t last, Block& block)
{
    ClearResults(block);
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        const size_t i = begin + size_t(lane);
        // Lane 0 is always a real particle, because the block count is rounded up from the
        // particles there are; it is therefore filled before the empty lanes copy it.
        if (i >= last)
        {
            SetLane(block, lane, int32_t(last), Vector3f(block.startX[0], block.startY[0], block.startZ[0]),
                Vector3f(block.endX[0], block.endY[0], block.endZ[0]), block.radius[0]);
            continue;
        }
        const Vector3f x(p.position.x[i], p.position.y[i], p.position.z[i]);
        const Vector3f v(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i], p.velocity.z[i] + p.moduleVelocity.z[i]);
        const Vector3f x0 = x - v * segments.deltaTime;
        Vector3f end = x;
        if (segments.alongMotion)
        {
            const Vector3f along = x - x0;
            const float q = SqrMagnitude(along);
            // A particle at rest, or one with a NaN motion, gets a zero direction, so its segment
            // ends where it starts instead of dividing by zero.
            const Vector3f unit = q > 1e-30f ? along * (1.0f / std::sqrt(q)) : Vector3f();
            end = x0 + unit * segments.lookAhead;
        }
        const Matrix4x4f* toWorld = segments.localToWorld;
        // The matrix moves both ends of the segment, but the radius is only size times factor and
        // takes no scale from it.
        SetLane(block, lane, int32_t(i), toWorld == nullptr ? x0 : toWorld->MultiplyPoint3(x0), toWorld == nullptr ? end : toWorld->MultiplyPoint3(end),
            ParticleCollisionRadius(p, i, segments.radiusFactor));
    }
}

// A point transform's twelve numbers spread over the lanes once a call.
struct LaneTransform
{
    __m128 m[3][4];

    explicit LaneTransform(const Matrix4x4f& matrix)
    {
        for (int32_t row = 0; row < 3; ++row)
        {
            for (int32_t column = 0; column < 4; ++column)
                m[row][column] = _mm_set1_ps(matrix.Get(row, column));
        }
    }

    // The same sums in the same order as Matrix4x4f::MultiplyPoint3, so each lane rounds alike.
    void Apply(__m128& x, __m128& y, __m128& z) const
    {
        // Results are collected apart because each row still needs the old x, y and z.
        __m128 out[3];
        for (int32_t row = 0; row < 3; ++row)
            out[row] = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[row][0], x), _mm_mul_ps(m[row][1], y)), _mm_mul_ps(m[row][2], z)), m[row][3]);
        x = out[0], y = out[1], z = out[2];
    }
};

// The columns the blocks read.
struct BlockColumns
{
    const float* position[3];
    const float* velocity[3];
    const float* moduleVelocity[3];
    const float* size[3];
};

// Four lanes at a time with the lane rule's very operations, so each lane rounds as the rule
// does. One copy of the loop for each set of settings keeps the lanes in registers. The storage
// normally keeps three slots past its count, so the last block's loads stay inside the columns;
// its empty lanes are then overwritten.
template<bool kAlongMotion, bool kWorld, bool kSize3D, typename Block>
void BuildBlocks(const ParticleSystemParticles& p, const ParticleQuerySegments& segments, size_t first, size_t last, Block* blocks)
{
    // The size columns have to be the ones ParticleCollisionRadius reads, or the two paths would
    // disagree on the radius.
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    const BlockColumns c{{p.position.x.data(), p.position.y.data(), p.position.z.data()},
        {p.velocity.x.data(), p.velocity.y.data(), p.velocity.z.data()},
        {p.moduleVelocity.x.data(), p.moduleVelocity.y.data(), p.moduleVelocity.z.data()},
        {sizes.x.data(), kSize3D ? sizes.y.data() : nullptr, kSize3D ? sizes.z.data() : nullptr}};
    // In world space `localToWorld` is null and must not be dereferenced; the identity only fills
    // the object, as Apply is compiled out.
    const LaneTransform toWorld(kWorld ? Matrix4x4f::identity : *segments.localToWorld);
    const __m128 dt = _mm_set1_ps(segments.deltaTime);
    const __m128 ahead = _mm_set1_ps(segments.lookAhead);
    const __m128 factor = _mm_set1_ps(segments.radiusFactor);
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    const size_t blockCount = (last - first + 3) / 4;
    const size_t capacity = p.GetCapacity();
    for (size_t k = 0; k < blockCount; ++k)
    {
        const size_t i = first + 4 * k;
        // Only the last block can get here, since the earlier ones lie wholly below `last`. With
        // 37 particles in a storage of exactly 37, i = 36 and 40 > 37. Returning is right because
        // the lane version also fills the empty lanes.
        if (i + 4 > capacity)
        {
            BuildBlockByLanes(p, segments, i, last, blocks[k]);
            return;
        }
        // Unaligned loads, because `first` need not be a multiple of four; the stores into the
        // blocks are aligned.
        const __m128 x = _mm_loadu_ps(c.position[0] + i);
        const __m128 y = _mm_loadu_ps(c.position[1] + i);
        const __m128 z = _mm_loadu_ps(c.position[2] + i);
        __m128 startX = _mm_sub_ps(x, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.velocity[0] + i), _mm_loadu_ps(c.moduleVelocity[0] + i)), dt));
        __m128 startY = _mm_sub_ps(y, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.velocity[1] + i), _mm_loadu_ps(c.moduleVelocity[1] + i)), dt));
        __m128 startZ = _mm_sub_ps(z, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.velocity[2] + i), _mm_loadu_ps(c.moduleVelocity[2] + i)), dt));
        __m128 endX = x, endY = y, endZ = z;
        if constexpr (kAlongMotion)
        {
            const __m128 ax = _mm_sub_ps(x, startX);
            const __m128 ay = _mm_sub_ps(y, startY);
            const __m128 az = _mm_sub_ps(z, startZ);
            const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az));
            // A NaN length is no motion, as a failed comparison is.
            const __m128 moving = _mm_cmpgt_ps(q, _mm_set1_ps(1e-30f));
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(q));
            // The mask is what makes rest work: with q = 0 the inverse is infinite and 0 times
            // infinity is NaN, which the AND turns into 0, leaving the end at the start.
            endX = _mm_add_ps(startX, _mm_mul_ps(_mm_and_ps(moving, _mm_mul_ps(ax, inverse)), ahead));
            endY = _mm_add_ps(startY, _mm_mul_ps(_mm_and_ps(moving, _mm_mul_ps(ay, inverse)), ahead));
            endZ = _mm_add_ps(startZ, _mm_mul_ps(_mm_and_ps(moving, _mm_mul_ps(az, inverse)), ahead));
        }
        // Comes after the look-ahead, which is thus measured in the simulation space: a look-ahead
        // of 2 under a uniform scale of 2 spans 4 in the world.
        if constexpr (!kWorld)
        {
            toWorld.Apply(startX, startY, startZ);
            toWorld.Apply(endX, endY, endZ);
        }
        __m128 size = _mm_loadu_ps(c.size[0] + i);
        if constexpr (kSize3D)
        {
            // max(a, b) gives b when either is NaN: the same as "take y when it is larger".
            size = _mm_max_ps(_mm_loadu_ps(c.size[1] + i), size);
            size = _mm_max_ps(_mm_loadu_ps(c.size[2] + i), size);
        }
        Block& block = blocks[k];
        // Lanes past the last particle get running indices and whatever the slack slots hold; the
        // tail loop below replaces both.
        _mm_store_si128(reinterpret_cast<__m128i*>(LaneIndices(block)), _mm_add_epi32(_mm_set1_epi32(int32_t(i)), laneOffsets));
        _mm_store_ps(block.startX, startX);
        _mm_store_ps(block.startY, startY);
        _mm_store_ps(block.startZ, startZ);
        _mm_store_ps(block.endX, endX);
        _mm_store_ps(block.endY, endY);
        _mm_store_ps(block.endZ, endZ);
        _mm_store_ps(block.radius, _mm_mul_ps(size, factor));
        ClearResults(block);
    }
    // Needs at least one particle, or the index would wrap. For 0 .. 36 there are 10 blocks and
    // the loop starts at lane 37 - 36 = 1; for a full last block it starts at 4 and does nothing.
    Block& tail = blocks[blockCount - 1];
    for (size_t lane = last - (first + 4 * (blockCount - 1)); lane < 4; ++lane)
        SetLane(tail, int32_t(lane), int32_t(last), Vector3f(tail.startX[0], tail.startY[0], tail.startZ[0]),
            Vector3f(tail.endX[0], tail.endY[0], tail.endZ[0]), tail.radius[0]);
}

template<typename Block>
void BuildBlocksFor(const ParticleSystemParticles& p, const ParticleQuerySegments& segments, size_t first, size_t last, Block* blocks)
{
    using Build = void (*)(const ParticleSystemParticles&, const ParticleQuerySegments&, size_t, size_t, Block*);
    // Indexed by along the motion * 4 + world * 2 + size 3D.
    constexpr Build kBuilds[8] = {
        BuildBlocks<false, false, false, Block>,
        BuildBlocks<false, false, true, Block>,
        BuildBlocks<false, true, false, Block>,
        BuildBlocks<false, true, true, Block>,
        BuildBlocks<true, false, false, Block>,
        BuildBlocks<true, false, true, Block>,
        BuildBlocks<true, true, false, Block>,
        BuildBlocks<true, true, true, Block>,
    };
    // Has to match the table's order. Look-ahead in local space with 3D sizes gives 4 + 0 + 1 = 5,
    // the <true, false, true> build. Adding 2 for a null matrix keeps it away from the builds that
    // dereference it.
    kBuilds[(segments.alongMotion ? 4 : 0) + (segments.localToWorld == nullptr ? 2 : 0) + (p.UsesSize3D() ? 1 : 0)](p, segments, first, last, blocks);
}
} // namespace ParticleQueryBlockBuild

void BuildParticleQueryBlocks(const ParticleSystemParticles& p, const ParticleQuerySegments& segments, size_t first, size_t last,
    PhysicsParticleBlock* blocks)
{
    ParticleQueryBlockBuild::BuildBlocksFor(p, segments, first, last, blocks);
}

// The block type alone makes the difference: the index goes to `callerData` and the results are
// zeroed.
void BuildParticleQueryBlocks(const ParticleSystemParticles& p, const ParticleQuerySegments& segments, size_t first, size_t last,
    PhysicsParticleTriggerBlock* blocks)
{
    ParticleQueryBlockBuild::BuildBlocksFor(p, segments, first, last, blocks);
}
