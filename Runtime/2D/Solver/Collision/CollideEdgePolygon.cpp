// An edge (with its ghost neighbours) against a polygon. The ghosts narrow the normals the edge
// may push along, so a polygon sliding over a chain's joints is never pushed into the next segment.
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

namespace solver2d
{
// Moves the polygon into the edge's frame, picks the side of the edge to collide on and the range
// of normals allowed there, then looks for a separating axis among the edge's normal and the
// polygon's faces. The better axis becomes the reference face; the other shape's segment is
// clipped to its sides, and the remaining points within the radius form the manifold.
void b2CollideEdgePolygon(b2ContactManifold* manifold, const b2EdgeShape* edgeA, const b2Pose& poseA,
    const b2PolygonShape* polygonB, const b2Pose& poseB)
{
    // Early returns leave this at zero, some after type has been written, so the count alone tells
    // whether there is contact.
    manifold->pointCount = 0;
    const float radius = polygonB->m_radius + edgeA->m_radius;
    const float angularSlop = 0.03490659f;

    b2Pose xf = RelativePose(poseA, poseB);
    int32_t count = polygonB->m_pointCount;
    b2Vec2 points[b2PolygonShape::kMaxPoints];
    b2Vec2 normals[b2PolygonShape::kMaxPoints];
    for (int32_t i = 0; i < count; ++i)
    {
        points[i] = Apply(xf, polygonB->m_points[i]);
        normals[i] = Rotate(xf.rotation, polygonB->m_faceNormals[i]);
    }
    b2Vec2 centroid = Apply(xf, polygonB->m_center);

    b2Vec2 v0 = edgeA->m_vertex0;
    b2Vec2 v1 = edgeA->m_vertex1;
    b2Vec2 v2 = edgeA->m_vertex2;
    b2Vec2 v3 = edgeA->m_vertex3;
    bool hasVertex0 = edgeA->m_hasVertex0;
    bool hasVertex3 = edgeA->m_hasVertex3;

    b2Vec2 edge1 = v2 - v1;
    edge1.Normalize();
    // The front normal points to the right of v1 to v2: an edge along +x has (0, -1). Each offset
    // is the centroid's signed distance from its segment's line, positive in front.
    b2Vec2 normal1 = {edge1.y, -edge1.x};
    float offset1 = Dot(normal1, centroid - v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
    b2Vec2 normal0 = kVec2Zero, normal2 = kVec2Zero;
    if (hasVertex0)
    {
        b2Vec2 edge0 = v1 - v0;
        edge0.Normalize();
        normal0 = {edge0.y, -edge0.x};
        // A left turn at the joint is convex as seen from the front side.
        convex1 = Cross(edge0, edge1) >= 0.0f;
        offset0 = Dot(normal0, centroid - v0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = v3 - v2;
        edge2.Normalize();
        normal2 = {edge2.y, -edge2.x};
        convex2 = Cross(edge1, edge2) > 0.0f;
        offset2 = Dot(normal2, centroid - v2);
    }

    bool front;
    b2Vec2 normal, lowerLimit, upperLimit;
    auto choose = [&](bool isFront, const b2Vec2& fl, const b2Vec2& fu, const b2Vec2& bl, const b2Vec2& bu) {
        front = isFront;
        if (front)
        {
            normal = normal1;
            lowerLimit = fl;
            upperLimit = fu;
        }
        else
        {
            normal = -normal1;
            lowerLimit = bl;
            upperLimit = bu;
        }
    };
    // In front, a convex joint widens the limit to the neighbour's normal and lets being in front
    // of that neighbour suffice; a concave one keeps the limit at normal1 and needs the centroid
    // in front of both segments. Behind, the roles swap: concave joints widen the range to the
    // neighbour's negated normal.
    if (hasVertex0 && hasVertex3)
    {
        if (convex1 && convex2)
            choose(offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f, normal0, normal2, -normal1, -normal1);
        else if (convex1)
            choose(offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f), normal0, normal1, -normal2, -normal1);
        else if (convex2)
            choose(offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f), normal1, normal2, -normal1, -normal0);
        else
            choose(offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f, normal1, normal1, -normal2, -normal0);
    }
    else if (hasVertex0)
    {
        if (convex1)
            choose(offset0 >= 0.0f || offset1 >= 0.0f, normal0, -normal1, normal1, -normal1);
        else
            choose(offset0 >= 0.0f && offset1 >= 0.0f, normal1, -normal1, normal1, -normal0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            choose(offset1 >= 0.0f || offset2 >= 0.0f, -normal1, normal2, -normal1, normal1);
        else
            choose(offset1 >= 0.0f && offset2 >= 0.0f, -normal1, normal1, -normal2, normal1);
    }
    else
    {
        // A lone edge is two-sided. Limits opposite to the chosen normal let every polygon axis
        // through the range test below.
        choose(offset1 >= 0.0f, -normal1, -normal1, normal1, normal1);
    }

    // The edge's axis.
    float edgeSeparation = kSolverMaxFloat;
    // The polygon's deepest vertex along the chosen normal; if even that one is beyond the radius,
    // the shapes are apart.
    for (int32_t i = 0; i < count; ++i)
    {
        float s = Dot(normal, points[i] - v1);
        if (s < edgeSeparation)
            edgeSeparation = s;
    }
    if (edgeSeparation > radius)
        return;

    // The polygon's axes within the admissible normal range.
    int32_t polygonIndex = -1;
    float polygonSeparation = -kSolverMaxFloat;
    b2Vec2 perp = {-normal.y, normal.x};
    for (int32_t i = 0; i < count; ++i)
    {
        // Negated so that it points from the edge to the polygon, like normal. The smaller of the
        // two distances is the separation along this axis.
        b2Vec2 n = -normals[i];
        float s1 = Dot(n, points[i] - v1);
        float s2 = Dot(n, points[i] - v2);
        float s = s1 < s2 ? s1 : s2;
        // Tested before the range check because a separating axis proves there is no contact even
        // when its normal is not allowed.
        if (s > radius)
            return;
        // The sign along perp tells which limit applies. On a flat chain along +x with both
        // neighbours, normal and upperLimit are (0, -1); a side face with n (1, 0) gives -1 and is
        // skipped, so the joint cannot push the polygon sideways.
        if (Dot(n, perp) >= 0.0f)
        {
            if (Dot(n - upperLimit, normal) < -angularSlop)
                continue;
        }
        else
        {
            if (Dot(n - lowerLimit, normal) < -angularSlop)
                continue;
        }
        if (s > polygonSeparation)
        {
            polygonIndex = i;
            polygonSeparation = s;
        }
    }

    // The polygon's axis must win by a margin, which keeps the choice from flipping between nearly
    // equal axes. With an edge separation of -0.01 the threshold is -0.0088: -0.005 selects the
    // polygon, -0.009 stays with the edge. If no face was admissible, the edge is used.
    bool useEdgeAxis = !(polygonIndex >= 0 && polygonSeparation > 0.98f * edgeSeparation + 0.001f);

    b2ClipVertex incident[2];
    b2Vec2 r1, r2, referenceNormal;
    int32_t referenceIndex1, referenceIndex2;
    if (useEdgeAxis)
    {
        manifold->type = kManifoldFaceA;
        int32_t bestIndex = 0;
        // The incident side is the polygon face whose normal is most opposed to the edge's.
        float bestValue = Dot(normal, normals[0]);
        for (int32_t i = 1; i < count; ++i)
        {
            float value = Dot(normal, normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32_t i1 = bestIndex;
        int32_t i2 = i1 + 1 < count ? i1 + 1 : 0;
        incident[0].v = points[i1];
        incident[0].id = MakeFeatureKey(0, static_cast<uint8_t>(i1), kFeatureFace, kFeatureVertex);
        incident[1].v = points[i2];
        incident[1].id = MakeFeatureKey(0, static_cast<uint8_t>(i2), kFeatureFace, kFeatureVertex);
        if (front)
        {
            referenceIndex1 = 0;
            referenceIndex2 = 1;
            r1 = v1;
            r2 = v2;
            referenceNormal = normal1;
        }
        else
        {
            // Seen from behind, the ends swap along with the normal, so that sideNormal1 still
            // points outwards at r1.
            referenceIndex1 = 1;
            referenceIndex2 = 0;
            r1 = v2;
            r2 = v1;
            referenceNormal = -normal1;
        }
    }
    else
    {
        manifold->type = kManifoldFaceB;
        incident[0].v = v1;
        incident[0].id = MakeFeatureKey(0, static_cast<uint8_t>(polygonIndex), kFeatureVertex, kFeatureFace);
        incident[1].v = v2;
        incident[1].id = MakeFeatureKey(0, static_cast<uint8_t>(polygonIndex), kFeatureVertex, kFeatureFace);
        referenceIndex1 = polygonIndex;
        referenceIndex2 = referenceIndex1 + 1 < count ? referenceIndex1 + 1 : 0;
        r1 = points[referenceIndex1];
        r2 = points[referenceIndex2];
        referenceNormal = normals[referenceIndex1];
    }

    // The two side planes bound the reference face at r1 and r2. Fewer than two points left after
    // either clip means no contact.
    b2Vec2 sideNormal1 = {referenceNormal.y, -referenceNormal.x};
    b2Vec2 sideNormal2 = -sideNormal1;
    float sideOffset1 = Dot(sideNormal1, r1);
    float sideOffset2 = Dot(sideNormal2, r2);

    b2ClipVertex clip1[2];
    b2ClipVertex clip2[2];
    if (b2ClipToPlane(clip1, incident, sideNormal1, sideOffset1, referenceIndex1) < 2)
        return;
    if (b2ClipToPlane(clip2, clip1, sideNormal2, sideOffset2, referenceIndex2) < 2)
        return;

    if (useEdgeAxis)
    {
        manifold->localNormal = referenceNormal;
        manifold->localPoint = r1;
    }
    else
    {
        // Taken from the polygon's own data, as a face B manifold keeps its reference in B's
        // frame, while points and normals here are in the edge's.
        manifold->localNormal = polygonB->m_faceNormals[referenceIndex1];
        manifold->localPoint = polygonB->m_points[referenceIndex1];
    }

    int32_t pointCount = 0;
    for (int32_t i = 0; i < 2; ++i)
    {
        float separation = Dot(referenceNormal, clip2[i].v - r1);
        // Points up to the radius in front of the face are kept. pointCount advances only for
        // those, so the stored points stay packed from index 0.
        if (separation > radius)
            continue;
        b2ManifoldPoint& point = manifold->points[pointCount];
        if (useEdgeAxis)
        {
            // The clipped point is in the edge's frame: it is taken back to the polygon's here,
            // and stored unchanged when the polygon is the reference.
            point.localPoint = InvApply(xf, clip2[i].v);
            point.id = clip2[i].id;
        }
        else
        {
            point.localPoint = clip2[i].v;
            // With the polygon as reference, the A and B halves of the key are swapped.
            point.id = MakeFeatureKey(clip2[i].id.cf.indexB, clip2[i].id.cf.indexA, clip2[i].id.cf.typeB,
                clip2[i].id.cf.typeA);
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
}
} // namespace solver2d
