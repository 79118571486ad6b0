#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"

#include <cmath>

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

void FindPlaneCandidates(const ParticleSystemParticles& p, const CollisionPlane* planes, size_t planeCount, float radiusFactor,
    size_t first, dynamic_array<CollisionCandidate>& candidates)
{
    if (planeCount == 0)
        return;
    const size_t count = p.GetParticleCount();
    for (size_t i = first; i < count; ++i)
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
            break;
        }
    }
}
