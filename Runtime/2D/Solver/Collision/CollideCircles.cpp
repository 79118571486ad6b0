// The manifold routines whose second shape is a circle.
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

namespace solver2d
{
// Compares squared distances in world space but stores both centres in their shapes' own frames.
// Exact touch counts as contact: with radii of 0.5 each and centres 1 apart, 1 > 1 is false. The
// normal is left zero, and a pair has one possible point, so its key is constant.
void b2CollideCirclePair(b2ContactManifold* manifold, const b2CircleShape* circleA, const b2Pose& poseA,
    const b2CircleShape* circleB, const b2Pose& poseB)
{
    manifold->pointCount = 0;
    b2Vec2 pA = Apply(poseA, circleA->m_p);
    b2Vec2 pB = Apply(poseB, circleB->m_p);
    float radius = circleA->m_radius + circleB->m_radius;
    if (DistanceSquared(pA, pB) > radius * radius)
        return;
    manifold->type = kManifoldCircles;
    manifold->localPoint = circleA->m_p;
    manifold->localNormal = kVec2Zero;
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

// Works in the polygon's frame. The face with the largest separation is chosen, and one face
// farther than the combined radius ends the test with no contact. The centre's position along that
// face then decides between a corner and the face itself.
void b2CollidePolygonCircle(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2CircleShape* circleB, const b2Pose& poseB)
{
    manifold->pointCount = 0;
    b2Vec2 c = InvApply(poseA, Apply(poseB, circleB->m_p));
    float radius = polygonA->m_radius + circleB->m_radius;
    int32_t count = polygonA->m_pointCount;
    const b2Vec2* points = polygonA->m_points;
    const b2Vec2* normals = polygonA->m_faceNormals;

    int32_t normalIndex = 0;
    float separation = -kSolverMaxFloat;
    for (int32_t i = 0; i < count; ++i)
    {
        float s = Dot(normals[i], c - points[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    b2Vec2 v1 = points[normalIndex];
    b2Vec2 v2 = points[normalIndex + 1 < count ? normalIndex + 1 : 0];

    auto setPoint = [&](const b2Vec2& localNormal, const b2Vec2& localPoint) {
        manifold->pointCount = 1;
        manifold->type = kManifoldFaceA;
        manifold->localNormal = localNormal;
        manifold->localPoint = localPoint;
        manifold->points[0].localPoint = circleB->m_p;
        manifold->points[0].id.key = 0;
    };

    // The centre is inside the polygon or practically on its boundary, so the least penetrated
    // face gives the normal and the corner regions are not considered.
    if (separation < kSolverEpsilon)
    {
        setPoint(normals[normalIndex], 0.5f * (v1 + v2));
        return;
    }

    // Projections along the face: u1 <= 0 puts the centre beyond v1, u2 <= 0 beyond v2. With v1
    // (0, 0), v2 (2, 0) and c (-0.3, -0.4), u1 is -0.6; the squared distance 0.25 is within a
    // radius of 0.6 (0.36), and the normal becomes (-0.6, -0.8).
    float u1 = Dot(c - v1, v2 - v1);
    float u2 = Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (DistanceSquared(c, v1) > radius * radius)
            return;
        // Not a zero vector: the centre is at least kSolverEpsilon in front of the face through
        // v1.
        b2Vec2 normal = c - v1;
        normal.Normalize();
        setPoint(normal, v1);
    }
    else if (u2 <= 0.0f)
    {
        if (DistanceSquared(c, v2) > radius * radius)
            return;
        b2Vec2 normal = c - v2;
        normal.Normalize();
        setPoint(normal, v2);
    }
    else
    {
        b2Vec2 faceCenter = 0.5f * (v1 + v2);
        float s = Dot(c - faceCenter, normals[normalIndex]);
        if (s > radius)
            return;
        setPoint(normals[normalIndex], faceCenter);
    }
}

void b2CollideEdgeCircle(b2ContactManifold* manifold, const b2EdgeShape* edgeA, const b2Pose& poseA,
    const b2CircleShape* circleB, const b2Pose& poseB)
{
    manifold->pointCount = 0;
    b2Vec2 Q = InvApply(poseA, Apply(poseB, circleB->m_p));
    b2Vec2 A = edgeA->m_vertex1;
    b2Vec2 B = edgeA->m_vertex2;
    b2Vec2 e = B - A;
    float radius = edgeA->m_radius + circleB->m_radius;

    auto setCircles = [&](const b2Vec2& localPoint, uint8_t indexA) {
        manifold->pointCount = 1;
        manifold->type = kManifoldCircles;
        manifold->localNormal = kVec2Zero;
        manifold->localPoint = localPoint;
        manifold->points[0].id = MakeFeatureKey(indexA, 0, kFeatureVertex, kFeatureVertex);
        manifold->points[0].localPoint = circleB->m_p;
    };

    float v = Dot(e, Q - A);
    if (v <= 0.0f)
    {
        if (DistanceSquared(Q, A) > radius * radius)
            return;
        // The neighbour before owns a point in its own region.
        if (edgeA->m_hasVertex0 && Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        setCircles(A, 0);
        return;
    }

    // Mirror of the case at A; key index 1 tells this vertex from A's 0.
    float u = Dot(e, B - Q);
    if (u <= 0.0f)
    {
        if (DistanceSquared(Q, B) > radius * radius)
            return;
        if (edgeA->m_hasVertex3 && Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        setCircles(B, 1);
        return;
    }

    // u and v add up to ee, so they weight A and B to give the closest point: A (0, 0), B (4, 0)
    // and Q (1, 1) give u 12, v 4, ee 16 and P (1, 0). A zero-length edge has v = 0 and returned
    // above, so ee is not zero.
    float ee = Dot(e, e);
    b2Vec2 P = b2Vec2{u * A.x + v * B.x, u * A.y + v * B.y};
    P = b2Vec2{P.x / ee, P.y / ee};
    if (DistanceSquared(Q, P) > radius * radius)
        return;
    // The edge collides on both sides, so the normal is turned towards the circle's centre.
    b2Vec2 n = {-e.y, e.x};
    if (Dot(n, Q - A) < 0.0f)
        n = -n;
    n.Normalize();
    manifold->pointCount = 1;
    manifold->type = kManifoldFaceA;
    manifold->localNormal = n;
    manifold->localPoint = A;
    manifold->points[0].id = MakeFeatureKey(0, 0, kFeatureFace, kFeatureVertex);
    manifold->points[0].localPoint = circleB->m_p;
}
} // namespace solver2d
