/*
 * Finds the world collisions of one step. With a cache, only a window of the particles goes to the
 * physics; its answers become candidates and are stored in the cache, which then answers for the
 * particles outside the window. Without a cache, everything from `s` on is queried. Candidates
 * carry point and normal in the simulation space, while start and motion stay in world space. The
 * window position and the budget left are kept in the system state, so a step can carry on where
 * the last one stopped.
 */
#include "Runtime/Particles/Modules/Collision/CollisionWorldQueries.h"

#include <cmath>

#include "Runtime/Memory/Containers/CollisionVoxelCache.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Modules/Collision/ParticleQueryBlocks.h"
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

} // namespace

Matrix3x3f CollisionNormalRotation(const Matrix4x4f& m)
{
    // Get takes (row, column), so these are the first two columns: the images of the x and y axes.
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
    // Negated comparisons, so that a NaN length also falls back to the identity. When the first
    // column is degenerate `lb` is still 0, so both failures end up here.
    if (!(la > kDegenerateAxis) || !(lb > kDegenerateAxis))
    {
        a = Vector3f(1.0f, 0.0f, 0.0f);
        b = Vector3f(0.0f, 1.0f, 0.0f);
    }
    else
    {
        b = rest / lb;
    }
    // Two orthonormal columns and their cross product form a right-handed basis. The result is
    // therefore a pure rotation even when the transform mirrors an axis, and a unit normal keeps
    // its length.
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
        // The window is clamped to the particles: start 16 with budget 8 over 20 particles gives
        // 16 .. 19. A start past the end gives an empty window, and no physics call is made.
        first = size_t(parameters.queryStart);
        const uint64_t end = parameters.queryStart + parameters.queryBudget;
        last = end < uint64_t(n) ? size_t(end) : n;
        if (first > last)
            first = last;
    }
    // Stored unclamped, so it can pass the particle count: 16 + 8 leaves 24 for 20 particles.
    state.collisionQueryStart = parameters.queryStart + parameters.queryBudget;
    const float lookAhead = std::fmax(4.0f * parameters.voxelSize, parameters.voxelSize);
    const size_t m = last - first;
    // The subtraction is unsigned, so it is guarded: querying 20 particles on a budget of 8 leaves
    // 0, not a huge number. The rest is rounded up to whole blocks.
    const uint64_t left = m < parameters.queryBudget ? parameters.queryBudget - m : 0;
    state.raycastQuota = (left + 3) / 4 * 4;
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;

    if (m > 0)
    {
        const size_t blockCount = (m + 3) / 4;
        // The contents may start uninitialised because the builder writes all four lanes of each
        // block, empty ones included.
        scratch.blocks.resize_uninitialized(blockCount);
        PhysicsParticleBlock* block = scratch.blocks.data();
        ParticleQuerySegments segments;
        segments.deltaTime = deltaTime;
        segments.localToWorld = world ? nullptr : &state.localToWorld;
        // Cached queries look ahead along the motion, so a surface can enter the cache before a
        // particle reaches it; ApplyCollisions later drops the candidates not crossed in this
        // step.
        segments.alongMotion = cached;
        segments.lookAhead = lookAhead;
        segments.radiusFactor = parameters.radiusFactor;
        BuildParticleQueryBlocks(p, segments, first, last, block);
        const float deltaTime4[4] = {deltaTime, deltaTime, deltaTime, deltaTime};
        dynamic_array<PhysicsParticleCollisionEvent>& hits = scratch.hits;
        hits.clear();
        // The 3D physics wins when both are set; with neither, `hits` stays empty. `last` is also
        // the index the empty lanes carry, which lets the callee tell them from particles.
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
            // Stored after the conversion above: the entry is filed under the world start and
            // motion but holds point and normal in the simulation space.
            if (cached)
                parameters.cache->Insert(ToVoxelVector(candidate.start), ToVoxelVector(candidate.motion), ToVoxelVector(candidate.point),
                    ToVoxelVector(candidate.normal), candidate.colliderInstanceID, candidate.bodyInstanceID, parameters.voxelSize);
            candidates.push_back(candidate);
        }
    }
    // Runs after the inserts, so these lookups can already use this step's answers. With the
    // window 8 .. 15 of 20 particles, 0 .. 7 and 16 .. 19 are looked up.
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
        // Positions are already advanced, so the start of the step is recovered by going back
        // along the total velocity.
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
        // Copied without conversion, because the entries already hold the normal and the point in
        // the simulation space.
        candidate.normal = FromVoxelVector(normal);
        candidate.point = FromVoxelVector(point);
        candidate.colliderInstanceID = collider;
        candidate.bodyInstanceID = body;
        candidates.push_back(candidate);
    }
}
