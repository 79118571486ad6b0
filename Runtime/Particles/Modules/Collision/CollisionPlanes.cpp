#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"

#include <cmath>
#include <xmmintrin.h>  // the four-lane prefilter of the plane search

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VectorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr float kPlaneNormalTolerance = 1e-5f;
} // namespace

CollisionPlane* BuildWorldCollisionPlanes(const int32_t* planeIDs, int32_t slotCount, size_t& count)
{
    count = 0;
    Transform* resolved[8] = {};
    for (int32_t slot = 0; slot < slotCount && slot < 8; ++slot)
    {
        if (planeIDs[slot] == 0)
            continue;
        if (auto* transform = static_cast<Transform*>(ResolveReferenceOfClass(planeIDs[slot], Transform::GetClassTypeRecord())))
            resolved[count++] = transform;
    }
    if (count == 0)
        return nullptr;
    auto* planes = static_cast<CollisionPlane*>(AllocateMemory(sizeof(CollisionPlane) * count, 16, kMemTempJobAlloc));
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f position = resolved[i]->GetPosition();
        const Vector3f up = RotateVectorByQuat(resolved[i]->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        const float distance = -Dot(up, position);
        float inverseLength = 0.0f;
        const Vector3f normal = NormalizeRobust(up, inverseLength, kPlaneNormalTolerance);
        planes[i] = CollisionPlane{normal, distance * inverseLength, resolved[i]->GetInstanceID()};
    }
    return planes;
}

void FreeCollisionPlanes(CollisionPlane*& planes, size_t& count)
{
    if (planes != nullptr)
        FreeMemory(planes, kMemTempJobAlloc);
    planes = nullptr;
    count = 0;
}

void TransformCollisionPlanes(CollisionPlane* planes, size_t count, const Matrix4x4f& worldToLocal)
{
    for (size_t i = 0; i < count; ++i)
    {
        CollisionPlane& plane = planes[i];
        Vector3f normal = worldToLocal.MultiplyVector3(plane.normal);
        const Vector3f onPlane = worldToLocal.MultiplyPoint3(plane.normal * -plane.distance);
        const float length = Magnitude(normal);
        normal = length > kPlaneNormalTolerance ? normal / length : Vector3f(0.0f, 0.0f, 1.0f);
        const float distance = -Dot(onPlane, normal);
        float inverseLength = 0.0f;
        plane.normal = NormalizeRobust(normal, inverseLength, kPlaneNormalTolerance);
        plane.distance = distance * inverseLength;
    }
}

float ParticleCollisionRadius(const ParticleSystemParticles& p, size_t i, float radiusFactor)
{
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    float size = sizes.x[i];
    if (p.UsesSize3D())
    {
        if (sizes.y[i] > size)
            size = sizes.y[i];
        if (sizes.z[i] > size)
            size = sizes.z[i];
    }
    return size * radiusFactor;
}

namespace
{
// The exact test of one particle: the first plane in list order its sphere reaches, unless its
// motion is parallel to that plane.
void FindPlaneCandidate(const ParticleSystemParticles& p, const CollisionPlane* planes, size_t planeCount, float radiusFactor, size_t i,
    dynamic_array<CollisionCandidate>& candidates)
{
    const float r = ParticleCollisionRadius(p, i, radiusFactor);
    const Vector3f x(p.position.x[i], p.position.y[i], p.position.z[i]);
    const Vector3f v(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
        p.velocity.z[i] + p.moduleVelocity.z[i]);
    for (size_t k = 0; k < planeCount; ++k)
    {
        const CollisionPlane& plane = planes[k];
        const float u = Dot(plane.normal, x) + plane.distance;
        if (u > r)
            continue;
        // A NaN approach speed does not skip: the response then sees what the numbers give.
        const float sigma = Dot(plane.normal, v);
        if (sigma == 0.0f)
            continue;
        const float t = -(u - r) / sigma;
        CollisionCandidate candidate;
        candidate.particleIndex = int32_t(i);
        candidate.start = x;
        candidate.motion = v;
        candidate.normal = plane.normal;
        candidate.point = x + v * t;
        candidate.colliderInstanceID = plane.transformInstanceID;
        candidate.bodyInstanceID = plane.transformInstanceID;
        candidates.push_back(candidate);
        return;
    }
}

// The exact test of one lane of a four-particle block, from the block's own distances: only the
// planes the lane reached are looked at, first in list order. For finite sizes the distances and
// radii equal what the one-particle test computes (same operations, no contraction).
void FindPlaneCandidateInBlock(const ParticleSystemParticles& p, const CollisionPlane* planes, size_t planeCount, size_t i,
    size_t lane, const float (*distances)[4], const float* radii, const int32_t* reachedLanes, dynamic_array<CollisionCandidate>& candidates)
{
    const float vx = p.velocity.x[i] + p.moduleVelocity.x[i];
    const float vy = p.velocity.y[i] + p.moduleVelocity.y[i];
    const float vz = p.velocity.z[i] + p.moduleVelocity.z[i];
    for (size_t k = 0; k < planeCount; ++k)
    {
        if ((reachedLanes[k] >> lane & 1) == 0)
            continue;
        const CollisionPlane& plane = planes[k];
        const float sigma = plane.normal.x * vx + plane.normal.y * vy + plane.normal.z * vz;
        if (sigma == 0.0f)
            continue;
        const float t = -(distances[k][lane] - radii[lane]) / sigma;
        // Built in place: the block's few hits are the search's only writes.
        CollisionCandidate* candidate = candidates.emplace_back();
        if (candidate == nullptr)
            return;  // no memory: the particle flies on as if nothing was reached
        candidate->particleIndex = int32_t(i);
        candidate->start = Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]);
        candidate->motion = Vector3f(vx, vy, vz);
        candidate->normal = plane.normal;
        candidate->point = candidate->start + candidate->motion * t;
        candidate->colliderInstanceID = plane.transformInstanceID;
        candidate->bodyInstanceID = plane.transformInstanceID;
        return;
    }
}

} // namespace

void FindPlaneCandidates(const ParticleSystemParticles& p, const CollisionPlane* planes, size_t planeCount, float radiusFactor,
    size_t first, dynamic_array<CollisionCandidate>& candidates)
{
    if (planeCount == 0)
        return;
    const size_t count = p.GetParticleCount();
    // Each plane's four numbers spread over the lanes once, not per block (at most 8 planes).
    constexpr size_t kMostPlanes = 8;
    __m128 lanes[kMostPlanes][4];
    const size_t spread = planeCount < kMostPlanes ? planeCount : kMostPlanes;
    for (size_t k = 0; k < spread; ++k)
    {
        lanes[k][0] = _mm_set1_ps(planes[k].normal.x);
        lanes[k][1] = _mm_set1_ps(planes[k].normal.y);
        lanes[k][2] = _mm_set1_ps(planes[k].normal.z);
        lanes[k][3] = _mm_set1_ps(planes[k].distance);
    }
    size_t i = first;
    if (planeCount > kMostPlanes)
    {
        for (; i < count; ++i)
            FindPlaneCandidate(p, planes, planeCount, radiusFactor, i, candidates);
        return;
    }
    // Four particles at a time are told apart from the planes first: most particles reach none,
    // and only the lanes that may go through the exact test. The storage keeps at least three
    // slots past the count, so a block may read past it; those lanes are masked out.
    const size_t capacity = p.GetCapacity();
    const float* px = p.position.x.data();
    const float* py = p.position.y.data();
    const float* pz = p.position.z.data();
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    const float* sx = sizes.x.data();
    const float* sy = sizes.y.data();
    const float* sz = sizes.z.data();
    const bool size3D = p.UsesSize3D();
    const __m128 factor = _mm_set1_ps(radiusFactor);
    for (; i < count && (i + 4 <= count || capacity >= i + 4); i += 4)
    {
        const __m128 x = _mm_loadu_ps(px + i);
        const __m128 y = _mm_loadu_ps(py + i);
        const __m128 z = _mm_loadu_ps(pz + i);
        __m128 size = _mm_loadu_ps(sx + i);
        if (size3D)
            size = _mm_max_ps(size, _mm_max_ps(_mm_loadu_ps(sy + i), _mm_loadu_ps(sz + i)));
        const __m128 r = _mm_mul_ps(size, factor);
        alignas(16) float distances[kMostPlanes][4];
        __m128 reachedAny = _mm_setzero_ps();
        for (size_t k = 0; k < planeCount; ++k)
        {
            const __m128 u = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes[k][0], x), _mm_mul_ps(lanes[k][1], y)), _mm_mul_ps(lanes[k][2], z)), lanes[k][3]);
            // Not above the radius, NaN included, as the exact test reads it.
            reachedAny = _mm_or_ps(reachedAny, _mm_cmpngt_ps(u, r));
            _mm_store_ps(distances[k], u);  // kept for the few lanes that reach a plane
        }
        const int32_t reached = _mm_movemask_ps(reachedAny);
        if (reached == 0)
            continue;
        alignas(16) float radii[4];
        _mm_store_ps(radii, r);
        int32_t reachedLanes[kMostPlanes];
        for (size_t k = 0; k < planeCount; ++k)
            reachedLanes[k] = _mm_movemask_ps(_mm_cmpngt_ps(_mm_load_ps(distances[k]), r));
        for (size_t lane = 0; lane < 4 && i + lane < count; ++lane)
        {
            if ((reached >> lane & 1) != 0)
                FindPlaneCandidateInBlock(p, planes, planeCount, i + lane, lane, distances, radii, reachedLanes, candidates);
        }
    }
    for (; i < count; ++i)
        FindPlaneCandidate(p, planes, planeCount, radiusFactor, i, candidates);
}
