#pragma once
// Contact manifolds: up to two contact points of a touching pair of shape children with their
// normal, kept in the shapes' own frames so the solver can re-evaluate them as the bodies move.
// Each routine takes (manifold, shapeA, poseA, shapeB, poseB), expects the pair in the order the
// contact register gives, and leaves pointCount 0 when there is no contact.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"

namespace solver2d
{
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

enum b2FeatureType : uint8_t
{
    kFeatureVertex = 0,
    kFeatureFace = 1,
};

/// Names the features that made a contact point, so its impulses carry over to the next step.
union b2FeatureKey
{
    struct
    {
        uint8_t indexA;
        uint8_t indexB;
        uint8_t typeA;
        uint8_t typeB;
    } cf;
    uint32_t key;
};

enum b2ManifoldType : int32_t
{
    kManifoldCircles = 0,
    kManifoldFaceA = 1,
    kManifoldFaceB = 2,
};

struct b2ManifoldPoint
{
    b2Vec2 localPoint;
    float normalImpulse;
    float tangentImpulse;
    b2FeatureKey id;
};

struct b2ContactManifold
{
    b2ManifoldPoint points[2];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    b2ManifoldType type;
    int32_t pointCount;
};

struct b2WorldContactManifold
{
    /// From A towards B.
    b2Vec2 normal;
    b2Vec2 points[2];
    /// Negative while overlapping.
    float separations[2];
};

/// A point of a segment being clipped, with its feature key.
struct b2ClipVertex
{
    b2Vec2 v;
    b2FeatureKey id;
};

b2FeatureKey MakeFeatureKey(uint8_t indexA, uint8_t indexB, uint8_t typeA, uint8_t typeB);

void b2BuildWorldManifold(b2WorldContactManifold* worldManifold, const b2ContactManifold& manifold,
    const b2Pose& poseA, float radiusA, const b2Pose& poseB, float radiusB);
/// Keeps the points of a segment on the inner side of the line dot(normal, p) = offset.
int32_t b2ClipToPlane(b2ClipVertex out[2], const b2ClipVertex in[2], const b2Vec2& normal, float offset,
    int32_t vertexIndexA);

void b2CollideCirclePair(b2ContactManifold* manifold, const b2CircleShape* circleA, const b2Pose& poseA,
    const b2CircleShape* circleB, const b2Pose& poseB);
void b2CollidePolygonCircle(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2CircleShape* circleB, const b2Pose& poseB);
void b2CollideEdgeCircle(b2ContactManifold* manifold, const b2EdgeShape* edgeA, const b2Pose& poseA,
    const b2CircleShape* circleB, const b2Pose& poseB);
void b2CollidePolygonPair(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB);
void b2CollideRoundedPolygonPair(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB);
void b2CollideEdgePolygon(b2ContactManifold* manifold, const b2EdgeShape* edgeA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB);
} // namespace solver2d
