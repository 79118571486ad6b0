/*
 * Makes feature keys, clips a segment against a line for the collision routines, and turns a
 * stored manifold into world-space points, separations and a normal from A to B. The world form is
 * worked out afresh from the given poses and radii, with each point midway between the two
 * surfaces.
 */
#include "Runtime/2D/Solver/Collision/Manifold.h"

namespace solver2d
{
b2FeatureKey MakeFeatureKey(uint8_t indexA, uint8_t indexB, uint8_t typeA, uint8_t typeB)
{
    b2FeatureKey id;
    id.key = 0;
    id.cf.indexA = indexA;
    id.cf.indexB = indexB;
    id.cf.typeA = typeA;
    id.cf.typeB = typeB;
    return id;
}

void b2BuildWorldManifold(b2WorldContactManifold* worldManifold, const b2ContactManifold& manifold,
    const b2Pose& poseA, float radiusA, const b2Pose& poseB, float radiusB)
{
    // worldManifold is left unwritten here, so callers must check pointCount first.
    if (manifold.pointCount == 0)
        return;

    switch (manifold.type)
    {
    case kManifoldCircles:
    {
        b2Vec2 normal = {1.0f, 0.0f};
        b2Vec2 pointA = Apply(poseA, manifold.localPoint);
        b2Vec2 pointB = Apply(poseB, manifold.points[0].localPoint);
        if (DistanceSquared(pointA, pointB) > 1.4210855e-14f)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        worldManifold->normal = normal;
        b2Vec2 cA = pointA + radiusA * normal;
        b2Vec2 cB = pointB - radiusB * normal;
        // Centres 1.5 apart with radii of 1 put cA at 1 and cB at 0.5 along the normal: the point
        // is at 0.75, the separation -0.5.
        worldManifold->points[0] = 0.5f * (cA + cB);
        worldManifold->separations[0] = Dot(cB - cA, normal);
        break;
    }
    case kManifoldFaceA:
    {
        b2Vec2 normal = Rotate(poseA.rotation, manifold.localNormal);
        b2Vec2 planePoint = Apply(poseA, manifold.localPoint);
        worldManifold->normal = normal;
        for (int32_t i = 0; i < manifold.pointCount; ++i)
        {
            b2Vec2 clipPoint = Apply(poseB, manifold.points[i].localPoint);
            b2Vec2 cA = clipPoint + (radiusA - Dot(clipPoint - planePoint, normal)) * normal;
            b2Vec2 cB = clipPoint - radiusB * normal;
            worldManifold->points[i] = 0.5f * (cA + cB);
            worldManifold->separations[i] = Dot(cB - cA, normal);
        }
        break;
    }
    case kManifoldFaceB:
    {
        b2Vec2 normal = Rotate(poseB.rotation, manifold.localNormal);
        b2Vec2 planePoint = Apply(poseB, manifold.localPoint);
        for (int32_t i = 0; i < manifold.pointCount; ++i)
        {
            b2Vec2 clipPoint = Apply(poseA, manifold.points[i].localPoint);
            b2Vec2 cB = clipPoint + (radiusB - Dot(clipPoint - planePoint, normal)) * normal;
            b2Vec2 cA = clipPoint - radiusA * normal;
            worldManifold->points[i] = 0.5f * (cA + cB);
            worldManifold->separations[i] = Dot(cA - cB, normal);
        }
        // The loop measures along B's outward normal, so the flip to the A to B direction has to
        // wait until here.
        worldManifold->normal = -normal;
        break;
    }
    }
}

// Returns how many points out holds. out must not be the same array as in, because in[0] is read
// again after out[0] may have been overwritten.
int32_t b2ClipToPlane(b2ClipVertex out[2], const b2ClipVertex in[2], const b2Vec2& normal, float offset,
    int32_t vertexIndexA)
{
    int32_t count = 0;
    float d0 = Dot(normal, in[0].v) - offset;
    float d1 = Dot(normal, in[1].v) - offset;
    if (d0 <= 0.0f)
        out[count++] = in[0];
    if (d1 <= 0.0f)
        out[count++] = in[1];
    if (d0 * d1 < 0.0f)
    {
        // With d0 = -1 and d1 = 3 the cut lies a quarter of the way to in[1]. Opposite signs mean
        // just one end was kept, so out has room.
        float interpolation = d0 / (d0 - d1);
        out[count].v = in[0].v + interpolation * (in[1].v - in[0].v);
        out[count].id = MakeFeatureKey(static_cast<uint8_t>(vertexIndexA), in[0].id.cf.indexB, kFeatureVertex,
            kFeatureFace);
        ++count;
    }
    return count;
}
} // namespace solver2d
