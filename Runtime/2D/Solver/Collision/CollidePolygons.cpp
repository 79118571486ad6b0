// Polygon against polygon by clipping the incident face against the reference face, sharp and
// rounded (the rounded form falls back to the nearest corner pair when clipping leaves nothing).
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

namespace solver2d
{
namespace
{
// The face of poly1 with the largest separation from poly2 (the first on ties).
float FindDeepestFace(int32_t* faceIndex, const b2PolygonShape* poly1, const b2Pose& pose1,
    const b2PolygonShape* poly2, const b2Pose& pose2)
{
    b2Pose relative = RelativePose(pose1, pose2);
    int32_t bestIndex = 0;
    float maxSeparation = -kSolverMaxFloat;
    for (int32_t i = 0; i < poly1->m_pointCount; ++i)
    {
        b2Vec2 n = poly1->m_faceNormals[i];
        b2Vec2 v1 = poly1->m_points[i];
        float si = kSolverMaxFloat;
        for (int32_t j = 0; j < poly2->m_pointCount; ++j)
        {
            float sij = Dot(n, Apply(relative, poly2->m_points[j]) - v1);
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *faceIndex = bestIndex;
    return maxSeparation;
}

// The face of poly2 most opposed to face1 of poly1 (the later face on ties), in world space.
void FindOpposingFace(b2ClipVertex out[2], const b2PolygonShape* poly1, const b2Pose& pose1, int32_t face1,
    const b2PolygonShape* poly2, const b2Pose& pose2)
{
    b2Vec2 normal1 = InvRotate(pose2.rotation, Rotate(pose1.rotation, poly1->m_faceNormals[face1]));
    int32_t index = 0;
    float minDot = kSolverMaxFloat;
    for (int32_t i = 0; i < poly2->m_pointCount; ++i)
    {
        float dot = Dot(normal1, poly2->m_faceNormals[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    int32_t i1 = index;
    int32_t i2 = i1 + 1 < poly2->m_pointCount ? i1 + 1 : 0;
    out[0].v = Apply(pose2, poly2->m_points[i1]);
    out[0].id = MakeFeatureKey(static_cast<uint8_t>(face1), static_cast<uint8_t>(i1), kFeatureFace, kFeatureVertex);
    out[1].v = Apply(pose2, poly2->m_points[i2]);
    out[1].id = MakeFeatureKey(static_cast<uint8_t>(face1), static_cast<uint8_t>(i2), kFeatureFace, kFeatureVertex);
}

// Clips and fills the manifold; answers false when clipping left too few points or no point lay
// within the radius sum (the rounded routine then tries the corners). The reference and incident
// faces are returned for that fallback.
bool ClipPolygons(b2ContactManifold* manifold, const b2PolygonShape* polyA, const b2Pose& poseA,
    const b2PolygonShape* polyB, const b2Pose& poseB, float radius, int32_t edgeA, float separationA, int32_t edgeB,
    float separationB, b2ClipVertex incident[2], b2Vec2* referenceV1, b2Vec2* referenceV2, bool* flipOut)
{
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Pose pose1, pose2;
    int32_t edge1;
    bool flip;
    if (separationB > separationA + 0.0005f)
    {
        poly1 = polyB;
        poly2 = polyA;
        pose1 = poseB;
        pose2 = poseA;
        edge1 = edgeB;
        manifold->type = kManifoldFaceB;
        flip = true;
    }
    else
    {
        poly1 = polyA;
        poly2 = polyB;
        pose1 = poseA;
        pose2 = poseB;
        edge1 = edgeA;
        manifold->type = kManifoldFaceA;
        flip = false;
    }
    *flipOut = flip;

    FindOpposingFace(incident, poly1, pose1, edge1, poly2, pose2);

    int32_t iv1 = edge1;
    int32_t iv2 = edge1 + 1 < poly1->m_pointCount ? edge1 + 1 : 0;
    b2Vec2 v11 = poly1->m_points[iv1];
    b2Vec2 v12 = poly1->m_points[iv2];
    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    b2Vec2 localNormal = {localTangent.y, -localTangent.x};
    b2Vec2 planePoint = 0.5f * (v11 + v12);

    b2Vec2 tangent = Rotate(pose1.rotation, localTangent);
    b2Vec2 normal = {tangent.y, -tangent.x};
    v11 = Apply(pose1, v11);
    v12 = Apply(pose1, v12);
    *referenceV1 = v11;
    *referenceV2 = v12;

    float frontOffset = Dot(normal, v11);
    float sideOffset1 = -Dot(tangent, v11) + radius;
    float sideOffset2 = Dot(tangent, v12) + radius;

    b2ClipVertex clip1[2];
    b2ClipVertex clip2[2];
    if (b2ClipToPlane(clip1, incident, -tangent, sideOffset1, iv1) < 2)
        return false;
    if (b2ClipToPlane(clip2, clip1, tangent, sideOffset2, iv2) < 2)
        return false;

    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;
    int32_t pointCount = 0;
    for (int32_t i = 0; i < 2; ++i)
    {
        float separation = Dot(normal, clip2[i].v) - frontOffset;
        if (separation <= radius)
        {
            b2ManifoldPoint& point = manifold->points[pointCount];
            point.localPoint = InvApply(pose2, clip2[i].v);
            point.id = clip2[i].id;
            if (flip)
            {
                b2FeatureKey key = point.id;
                point.id.cf.indexA = key.cf.indexB;
                point.id.cf.indexB = key.cf.indexA;
                point.id.cf.typeA = key.cf.typeB;
                point.id.cf.typeB = key.cf.typeA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
    return pointCount > 0;
}

// Each polygon's deepest face against the other; false as soon as one of them separates the pair
// by more than the radius.
bool FindFacingFaces(const b2PolygonShape* polygonA, const b2Pose& poseA, const b2PolygonShape* polygonB,
    const b2Pose& poseB, float radius, int32_t* edgeA, float* separationA, int32_t* edgeB, float* separationB)
{
    *separationA = FindDeepestFace(edgeA, polygonA, poseA, polygonB, poseB);
    if (*separationA > radius)
        return false;
    *separationB = FindDeepestFace(edgeB, polygonB, poseB, polygonA, poseA);
    return !(*separationB > radius);
}

enum class FaceClip
{
    kSeparated,
    kClipped,
    kFailed,
};

// The pair's facing faces clipped against each other into the manifold. A failed clip leaves the
// incident points and the reference face's ends for the rounded pair's corner fallback.
FaceClip ClipFacingFaces(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB, b2ClipVertex incident[2], b2Vec2* r1, b2Vec2* r2, bool* flip)
{
    manifold->pointCount = 0;
    const float radius = polygonA->m_radius + polygonB->m_radius;
    int32_t edgeA = 0;
    int32_t edgeB = 0;
    float separationA = 0.0f;
    float separationB = 0.0f;
    if (!FindFacingFaces(polygonA, poseA, polygonB, poseB, radius, &edgeA, &separationA, &edgeB, &separationB))
        return FaceClip::kSeparated;
    return ClipPolygons(manifold, polygonA, poseA, polygonB, poseB, radius, edgeA, separationA, edgeB, separationB,
               incident, r1, r2, flip) ? FaceClip::kClipped : FaceClip::kFailed;
}
} // namespace

void b2CollidePolygonPair(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB)
{
    b2ClipVertex incident[2];
    b2Vec2 r1, r2;
    bool flip = false;
    if (ClipFacingFaces(manifold, polygonA, poseA, polygonB, poseB, incident, &r1, &r2, &flip) == FaceClip::kFailed)
        manifold->pointCount = 0;
}

void b2CollideRoundedPolygonPair(b2ContactManifold* manifold, const b2PolygonShape* polygonA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB)
{
    b2ClipVertex incident[2];
    b2Vec2 r1, r2;
    bool flip = false;
    if (ClipFacingFaces(manifold, polygonA, poseA, polygonB, poseB, incident, &r1, &r2, &flip) != FaceClip::kFailed)
        return;
    const float radius = polygonA->m_radius + polygonB->m_radius;

    // The nearest pair of a reference corner and an incident point.
    manifold->pointCount = 0;
    float d1a = DistanceSquared(incident[0].v, r1);
    float d1b = DistanceSquared(incident[1].v, r1);
    float d2a = DistanceSquared(incident[0].v, r2);
    float d2b = DistanceSquared(incident[1].v, r2);
    float d1 = d1a < d1b ? d1a : d1b;
    float d2 = d2a < d2b ? d2a : d2b;
    float rr = radius * radius;
    b2Vec2 reference, other;
    if (d2 > d1)
    {
        if (d1 > rr)
            return;
        reference = r1;
        other = d1a < d1b ? incident[0].v : incident[1].v;
    }
    else
    {
        if (d2 > rr)
            return;
        reference = r2;
        other = d2a < d2b ? incident[0].v : incident[1].v;
    }

    // The reference corner lies on the reference polygon: B's when flipped.
    b2Vec2 onA = flip ? other : reference;
    b2Vec2 onB = flip ? reference : other;
    manifold->type = kManifoldCircles;
    manifold->localNormal = kVec2Zero;
    manifold->localPoint = InvApply(poseA, onA);
    manifold->pointCount = 1;
    manifold->points[0].localPoint = InvApply(poseB, onB);
    manifold->points[0].id.key = 0;
}
} // namespace solver2d
