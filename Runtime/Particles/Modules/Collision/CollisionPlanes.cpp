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

// The radii of four particles from i on.
__m128 LoadRadii4(const ParticleSystemParticles& p, size_t i, float radiusFactor)
{
    const ParticleFloat3Arrays& sizes = p.UsesCurrentSize() ? p.currentSize : p.size;
    __m128 size = _mm_loadu_ps(&sizes.x[i]);
    if (p.UsesSize3D())
        size = _mm_max_ps(size, _mm_max_ps(_mm_loadu_ps(&sizes.y[i]), _mm_loadu_ps(&sizes.z[i])));
    return _mm_mul_ps(size, _mm_set1_ps(radiusFactor));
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
    for (; i + 4 <= count || (i < count && p.GetCapacity() >= i + 4); i += 4)
    {
        const __m128 x = _mm_loadu_ps(&p.position.x[i]);
        const __m128 y = _mm_loadu_ps(&p.position.y[i]);
        const __m128 z = _mm_loadu_ps(&p.position.z[i]);
        const __m128 r = LoadRadii4(p, i, radiusFactor);
        __m128 reached = _mm_setzero_ps();
        for (size_t k = 0; k < planeCount; ++k)
        {
            const __m128 u = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes[k][0], x), _mm_mul_ps(lanes[k][1], y)), _mm_mul_ps(lanes[k][2], z)), lanes[k][3]);
            // Not above the radius, NaN included, as the exact test reads it.
            reached = _mm_or_ps(reached, _mm_cmpngt_ps(u, r));
        }
        const int32_t lanes = _mm_movemask_ps(reached);
        if (lanes == 0)
            continue;
        for (size_t lane = 0; lane < 4 && i + lane < count; ++lane)
        {
            if ((lanes >> lane & 1) != 0)
                FindPlaneCandidate(p, planes, planeCount, radiusFactor, i + lane, candidates);
        }
    }
    for (; i < count; ++i)
        FindPlaneCandidate(p, planes, planeCount, radiusFactor, i, candidates);
}
