#include "Runtime/Particles/Modules/Collision/CollisionWorldQueries.h"

#include <cmath>
#include <emmintrin.h>  // the query blocks are built four lanes at a time

#include "Runtime/Memory/Containers/CollisionVoxelCache.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr double kDegenerateAxis = 1e-15;

CollisionVoxelVector ToVoxelVector(const Vector3f& v)
{
    return CollisionVoxelVector{v.x, v.y, v.z};
}

Vector3f FromVoxelVector(const CollisionVoxelVector& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Vector3f ReadTotalVelocity(const ParticleSystemParticles& p, size_t i)
{
    return Vector3f(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i], p.velocity.z[i] + p.moduleVelocity.z[i]);
}

void SetLane(PhysicsParticleBlock& block, int32_t lane, int32_t index, const Vector3f& start, const Vector3f& end, float radius)
{
    block.index[lane] = index;
    block.startX[lane] = start.x;
    block.startY[lane] = start.y;
    block.startZ[lane] = start.z;
    block.endX[lane] = end.x;
    block.endY[lane] = end.y;
    block.endZ[lane] = end.z;
    block.radius[lane] = radius;
}


// The lane-by-lane rule, for a last block the storage's columns have no slack for.
void BuildQueryBlockByLanes(const ParticleSystemParticles& p, const ParticleSystemState& state, size_t begin, size_t last, float deltaTime,
    bool cached, bool world, float lookAhead, float radiusFactor, PhysicsParticleBlock& block)
{
    for (int32_t lane = 0; lane < 4; ++lane)
    {
        const size_t i = begin + size_t(lane);
        if (i >= last)
        {
            SetLane(block, lane, int32_t(last), Vector3f(block.startX[0], block.startY[0], block.startZ[0]),
                Vector3f(block.endX[0], block.endY[0], block.endZ[0]), block.radius[0]);
            continue;
        }
        const Vector3f x(p.position.x[i], p.position.y[i], p.position.z[i]);
        const Vector3f x0 = x - ReadTotalVelocity(p, i) * deltaTime;
        Vector3f end = x;
        if (cached)
        {
            const Vector3f along = x - x0;
            const float q = SqrMagnitude(along);
            const Vector3f unit = q > 1e-30f ? along * (1.0f / std::sqrt(q)) : Vector3f();
            end = x0 + unit * lookAhead;
        }
        SetLane(block, lane, int32_t(i), world ? x0 : state.localToWorld.MultiplyPoint3(x0), world ? end : state.localToWorld.MultiplyPoint3(end),
            ParticleCollisionRadius(p, i, radiusFactor));
    }
}

// A point transform's twelve numbers spread over the lanes once a step.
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
        __m128 out[3];
        for (int32_t row = 0; row < 3; ++row)
            out[row] = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[row][0], x), _mm_mul_ps(m[row][1], y)), _mm_mul_ps(m[row][2], z)), m[row][3]);
        x = out[0], y = out[1], z = out[2];
    }
};

// The columns one block reads.
struct BlockColumns
{
    const float* position[3];
    const float* velocity[3];
    const float* moduleVelocity[3];
    const float* size[3];
};

// The blocks of particles first .. last - 1, written with the lane-by-lane rule's very
// operations: start x - v dt, end x (or the look-ahead along the motion for the cached
// qualities), then into world space. One copy of the loop for each set of settings keeps the
// lanes in registers. The storage normally keeps three slots past its count, so the last block's
// loads stay inside the columns; its empty lanes are then overwritten.
template<bool kCached, bool kWorld, bool kSize3D>
void BuildQueryBlocks(const ParticleSystemParticles& p, const ParticleSystemState& state, size_t first, size_t last, float deltaTime,
    float lookAhead, float radiusFactor, PhysicsParticleBlock* blocks)
{
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    const BlockColumns c{{p.position.x.data(), p.position.y.data(), p.position.z.data()},
        {p.velocity.x.data(), p.velocity.y.data(), p.velocity.z.data()},
        {p.moduleVelocity.x.data(), p.moduleVelocity.y.data(), p.moduleVelocity.z.data()},
        {sizes.x.data(), kSize3D ? sizes.y.data() : nullptr, kSize3D ? sizes.z.data() : nullptr}};
    const LaneTransform toWorld(state.localToWorld);
    const __m128 dt = _mm_set1_ps(deltaTime);
    const __m128 ahead = _mm_set1_ps(lookAhead);
    const __m128 factor = _mm_set1_ps(radiusFactor);
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    const size_t blockCount = (last - first + 3) / 4;
    const size_t capacity = p.GetCapacity();
    for (size_t k = 0; k < blockCount; ++k)
    {
        const size_t i = first + 4 * k;
        if (i + 4 > capacity)
        {
            BuildQueryBlockByLanes(p, state, i, last, deltaTime, kCached, kWorld, lookAhead, radiusFactor, blocks[k]);
            return;
        }
        const __m128 x = _mm_loadu_ps(c.position[0] + i);
        const __m128 y = _mm_loadu_ps(c.position[1] + i);
        const __m128 z = _mm_loadu_ps(c.position[2] + i);
        __m128 startX = _mm_sub_ps(x, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.velocity[0] + i), _mm_loadu_ps(c.moduleVelocity[0] + i)), dt));
        __m128 startY = _mm_sub_ps(y, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.velocity[1] + i), _mm_loadu_ps(c.moduleVelocity[1] + i)), dt));
        __m128 startZ = _mm_sub_ps(z, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.velocity[2] + i), _mm_loadu_ps(c.moduleVelocity[2] + i)), dt));
        __m128 endX = x, endY = y, endZ = z;
        if constexpr (kCached)
        {
            const __m128 ax = _mm_sub_ps(x, startX);
            const __m128 ay = _mm_sub_ps(y, startY);
            const __m128 az = _mm_sub_ps(z, startZ);
            const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az));
            // A NaN length is no motion, as a failed comparison is.
            const __m128 moving = _mm_cmpgt_ps(q, _mm_set1_ps(1e-30f));
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(q));
            endX = _mm_add_ps(startX, _mm_mul_ps(_mm_and_ps(moving, _mm_mul_ps(ax, inverse)), ahead));
            endY = _mm_add_ps(startY, _mm_mul_ps(_mm_and_ps(moving, _mm_mul_ps(ay, inverse)), ahead));
            endZ = _mm_add_ps(startZ, _mm_mul_ps(_mm_and_ps(moving, _mm_mul_ps(az, inverse)), ahead));
        }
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
        PhysicsParticleBlock& block = blocks[k];
        _mm_store_si128(reinterpret_cast<__m128i*>(block.index), _mm_add_epi32(_mm_set1_epi32(int32_t(i)), laneOffsets));
        _mm_store_ps(block.startX, startX);
        _mm_store_ps(block.startY, startY);
        _mm_store_ps(block.startZ, startZ);
        _mm_store_ps(block.endX, endX);
        _mm_store_ps(block.endY, endY);
        _mm_store_ps(block.endZ, endZ);
        _mm_store_ps(block.radius, _mm_mul_ps(size, factor));
    }
    // Empty lanes repeat lane 0 under the end index, which the physics skips.
    PhysicsParticleBlock& tail = blocks[blockCount - 1];
    for (size_t lane = last - (first + 4 * (blockCount - 1)); lane < 4; ++lane)
        SetLane(tail, int32_t(lane), int32_t(last), Vector3f(tail.startX[0], tail.startY[0], tail.startZ[0]),
            Vector3f(tail.endX[0], tail.endY[0], tail.endZ[0]), tail.radius[0]);
}

using BuildQueryBlocksFunction = void (*)(const ParticleSystemParticles&, const ParticleSystemState&, size_t, size_t, float, float, float,
    PhysicsParticleBlock*);

// Indexed by cached * 4 + world * 2 + size 3D.
constexpr BuildQueryBlocksFunction kBuildQueryBlocks[8] = {
    BuildQueryBlocks<false, false, false>,
    BuildQueryBlocks<false, false, true>,
    BuildQueryBlocks<false, true, false>,
    BuildQueryBlocks<false, true, true>,
    BuildQueryBlocks<true, false, false>,
    BuildQueryBlocks<true, false, true>,
    BuildQueryBlocks<true, true, false>,
    BuildQueryBlocks<true, true, true>,
};
} // namespace

Matrix3x3f CollisionNormalRotation(const Matrix4x4f& m)
{
    Vector3f a(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    Vector3f b(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    const float la = Magnitude(a);
    Vector3f rest = b;
    float lb = 0.0f;
    if (la > kDegenerateAxis)
    {
        a = a / la;
        rest = b - a * Dot(a, b);
        lb = Magnitude(rest);
    }
    if (!(la > kDegenerateAxis) || !(lb > kDegenerateAxis))
    {
        a = Vector3f(1.0f, 0.0f, 0.0f);
        b = Vector3f(0.0f, 1.0f, 0.0f);
    }
    else
    {
        b = rest / lb;
    }
    const Vector3f c = Cross(a, b);
    Matrix3x3f r;
    for (int32_t row = 0; row < 3; ++row)
    {
        r.Get(row, 0) = (&a.x)[row];
        r.Get(row, 1) = (&b.x)[row];
        r.Get(row, 2) = (&c.x)[row];
    }
    return r;
}

void QueryWorldCollisions(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state, const ParticleSystemParticles& p,
    const CollisionParameters& parameters, size_t s, float deltaTime, CollisionQueryScratch& scratch,
    dynamic_array<CollisionCandidate>& candidates)
{
    const size_t n = p.GetParticleCount();
    const bool cached = parameters.cache != nullptr;
    size_t first = s;
    size_t last = n;
    if (cached)
    {
        first = size_t(parameters.queryStart);
        const uint64_t end = parameters.queryStart + parameters.queryBudget;
        last = end < uint64_t(n) ? size_t(end) : n;
        if (first > last)
            first = last;
    }
    state.collisionQueryStart = parameters.queryStart + parameters.queryBudget;
    const float lookAhead = std::fmax(4.0f * parameters.voxelSize, parameters.voxelSize);
    const size_t m = last - first;
    const uint64_t left = m < parameters.queryBudget ? parameters.queryBudget - m : 0;
    state.raycastQuota = (left + 3) / 4 * 4;
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;

    if (m > 0)
    {
        const size_t blockCount = (m + 3) / 4;
        scratch.blocks.resize_uninitialized(blockCount);
        PhysicsParticleBlock* block = scratch.blocks.data();
        kBuildQueryBlocks[(cached ? 4 : 0) + (world ? 2 : 0) + (p.UsesSize3D() ? 1 : 0)](
            p, state, first, last, deltaTime, lookAhead, parameters.radiusFactor, block);
        const float deltaTime4[4] = {deltaTime, deltaTime, deltaTime, deltaTime};
        dynamic_array<PhysicsParticleCollisionEvent>& hits = scratch.hits;
        hits.clear();
        if (parameters.physics3D != nullptr)
            parameters.physics3D->CollideParticlesWithWorld(deltaTime4, block, uint32_t(blockCount), int32_t(last), parameters.query, hits,
                state.colliderForces);
        else if (parameters.physics2D != nullptr)
            parameters.physics2D->QueryParticleCollisions(deltaTime4, block, uint32_t(blockCount), int32_t(last), parameters.query, hits,
                state.colliderForces);
        const Matrix3x3f rotation = world ? Matrix3x3f().SetIdentity() : CollisionNormalRotation(state.worldToLocal);
        for (const PhysicsParticleCollisionEvent& hit : hits)
        {
            // An answer for a lane the query did not ask about is not this step's.
            if (hit.particleIndex < int32_t(first) || hit.particleIndex >= int32_t(last))
                continue;
            CollisionCandidate candidate;
            candidate.particleIndex = hit.particleIndex;
            candidate.start = Vector3f(hit.start[0], hit.start[1], hit.start[2]);
            candidate.motion = Vector3f(hit.direction[0], hit.direction[1], hit.direction[2]);
            candidate.normal = Vector3f(hit.normal[0], hit.normal[1], hit.normal[2]);
            candidate.point = Vector3f(hit.contact[0], hit.contact[1], hit.contact[2]);
            if (!world)
            {
                candidate.point = state.worldToLocal.MultiplyPoint3(candidate.point);
                candidate.normal = rotation.MultiplyVector3(candidate.normal);
            }
            candidate.colliderInstanceID = hit.colliderInstanceID;
            candidate.bodyInstanceID = hit.bodyOrColliderInstanceID;
            if (cached)
                parameters.cache->Insert(ToVoxelVector(candidate.start), ToVoxelVector(candidate.motion), ToVoxelVector(candidate.point),
                    ToVoxelVector(candidate.normal), candidate.colliderInstanceID, candidate.bodyInstanceID, parameters.voxelSize);
            candidates.push_back(candidate);
        }
    }
    if (cached)
    {
        if (s < first)
            QueryCollisionCache(settings, state, p, parameters, s, first, deltaTime, candidates);
        if (last < n)
            QueryCollisionCache(settings, state, p, parameters, last, n, deltaTime, candidates);
    }
}

void QueryCollisionCache(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, const ParticleSystemParticles& p,
    const CollisionParameters& parameters, size_t first, size_t end, float deltaTime, dynamic_array<CollisionCandidate>& candidates)
{
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    for (size_t i = first; i < end; ++i)
    {
        Vector3f x(p.position.x[i], p.position.y[i], p.position.z[i]);
        Vector3f x0 = x - ReadTotalVelocity(p, i) * deltaTime;
        if (!world)
        {
            x0 = state.localToWorld.MultiplyPoint3(x0);
            x = state.localToWorld.MultiplyPoint3(x);
        }
        CollisionVoxelVector point;
        CollisionVoxelVector normal;
        int32_t collider = 0;
        int32_t body = 0;
        if (!parameters.cache->Lookup(ToVoxelVector(x0), ToVoxelVector(x - x0), parameters.voxelSize, point, normal, collider, body))
            continue;
        CollisionCandidate candidate;
        candidate.particleIndex = int32_t(i);
        candidate.start = x0;
        candidate.motion = x - x0;
        candidate.normal = FromVoxelVector(normal);
        candidate.point = FromVoxelVector(point);
        candidate.colliderInstanceID = collider;
        candidate.bodyInstanceID = body;
        candidates.push_back(candidate);
    }
}
