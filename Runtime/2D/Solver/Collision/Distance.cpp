/*
 * Finds the closest points of two convex point sets with the GJK algorithm, working on B's points
 * minus A's, where the point nearest the origin gives the distance. b2ShapeDistance rebuilds a
 * simplex from the cache, then alternately reduces it to the part nearest the origin and adds a
 * support vertex towards the origin. The weights then give a point on either shape, and the
 * simplex goes back into the cache. Radii play no part in the search and are applied to its
 * result.
 */
#include "Runtime/2D/Solver/Collision/Distance.h"


#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

namespace solver2d
{
b2ConvexProxy::b2ConvexProxy(const b2ConvexProxy& other)
{
    *this = other;
}

// A copy that points into the source's buffer points into its own instead (chain, edge and capsule children are copied there).
b2ConvexProxy& b2ConvexProxy::operator=(const b2ConvexProxy& other)
{
    buffer[0] = other.buffer[0];
    buffer[1] = other.buffer[1];
    points = other.points == other.buffer ? buffer : other.points;
    count = other.count;
    radius = other.radius;
    return *this;
}

// Circle and polygon proxies point straight into the shape, so the shape must outlive the proxy
// and keep its points in place. An unlisted type leaves the proxy unchanged, radius included.
void b2ConvexProxy::Set(const b2Shape* shape, int32_t childIndex)
{
    switch (shape->m_type)
    {
    case kShapeCircle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        points = &circle->m_p;
        count = 1;
        break;
    }
    case kShapePolygon:
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        points = polygon->m_points;
        count = polygon->m_pointCount;
        break;
    }
    case kShapeChain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        buffer[0] = chain->m_points[childIndex];
        buffer[1] = chain->ChildEnd(childIndex);
        points = buffer;
        count = 2;
        break;
    }
    case kShapeEdge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        buffer[0] = edge->m_vertex1;
        buffer[1] = edge->m_vertex2;
        points = buffer;
        count = 2;
        break;
    }
    case kShapeCapsule:
    {
        const auto* capsule = static_cast<const b2CapsuleShape*>(shape);
        buffer[0] = capsule->m_center1;
        buffer[1] = capsule->m_center2;
        points = buffer;
        count = 2;
        break;
    }
    default:
        return;
    }
    radius = shape->m_radius;
}

// Needs at least one point, but d may have any length because only comparisons matter.
int32_t b2ConvexProxy::Support(const b2Vec2& d) const
{
    int32_t best = 0;
    float bestValue = Dot(points[0], d);
    for (int32_t i = 1; i < count; ++i)
    {
        float value = Dot(points[i], d);
        if (value > bestValue)
        {
            best = i;
            bestValue = value;
        }
    }
    return best;
}

namespace
{
// A pair of support points in world space, their difference w = wB - wA and its weight a in the
// closest point.
struct SimplexVertex
{
    b2Vec2 wA, wB, w;
    float a;
    int32_t indexA, indexB;
};

struct Simplex
{
    SimplexVertex v[3];
    int32_t count;

    // A size measure for the cache check: the length of a segment, or twice the signed area of a
    // triangle, negative when its vertices run clockwise.
    float Metric() const
    {
        switch (count)
        {
        case 2: return Distance(v[0].w, v[1].w);
        case 3: return Cross(v[1].w - v[0].w, v[2].w - v[0].w);
        default: return 0.0f;
        }
    }

    // Rebuilds the cached simplex from point indices under the current poses, so the cached
    // indices must be valid for these proxies.
    void Load(const b2GjkCache* cache, const b2ConvexProxy& proxyA, const b2Pose& poseA, const b2ConvexProxy& proxyB,
        const b2Pose& poseB)
    {
        count = cache->count;
        for (int32_t i = 0; i < count; ++i)
        {
            SimplexVertex& vertex = v[i];
            vertex.indexA = cache->indexA[i];
            vertex.indexB = cache->indexB[i];
            vertex.wA = Apply(poseA, proxyA.points[vertex.indexA]);
            vertex.wB = Apply(poseB, proxyB.points[vertex.indexB]);
            vertex.w = vertex.wB - vertex.wA;
            vertex.a = 0.0f;
        }
        if (count > 1)
        {
            float metric1 = cache->metric;
            float metric2 = Metric();
            // Drops a cached simplex whose size changed too much or that has collapsed. With a
            // stored metric of 2, a new value from 1 to 4 is kept; 0.9 or 4.1 starts over.
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < kSolverEpsilon)
                count = 0;
        }
        if (count == 0)
        {
            SimplexVertex& vertex = v[0];
            vertex.indexA = 0;
            vertex.indexB = 0;
            vertex.wA = Apply(poseA, proxyA.points[0]);
            vertex.wB = Apply(poseB, proxyB.points[0]);
            vertex.w = vertex.wB - vertex.wA;
            vertex.a = 1.0f;
            count = 1;
        }
    }

    void Save(b2GjkCache* cache) const
    {
        cache->metric = Metric();
        cache->count = static_cast<uint16_t>(count);
        for (int32_t i = 0; i < count; ++i)
        {
            cache->indexA[i] = static_cast<uint8_t>(v[i].indexA);
            cache->indexB[i] = static_cast<uint8_t>(v[i].indexB);
        }
    }

    b2Vec2 SearchDirection() const
    {
        if (count == 1)
            return -v[0].w;
        // Perpendicular to the edge on the origin's side. For (-1, 1) and (1, 1), e is (2, 0) and
        // the cross product -2, so the result is (0, -2), pointing down at the origin.
        b2Vec2 e = v[1].w - v[0].w;
        float sign = Cross(e, -v[0].w);
        if (sign > 0.0f)
            return {-e.y, e.x};
        return {e.y, -e.x};
    }

    void WitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (count)
        {
        case 1:
            *pA = v[0].wA;
            *pB = v[0].wB;
            break;
        case 2:
            *pA = v[0].a * v[0].wA + v[1].a * v[1].wA;
            *pB = v[0].a * v[0].wB + v[1].a * v[1].wB;
            break;
        // A reduced triangle holds the origin, so the sums for A and B agree up to rounding;
        // copying one makes the distance exactly zero.
        case 3:
            *pA = v[0].a * v[0].wA + v[1].a * v[1].wA + v[2].a * v[2].wA;
            *pB = *pA;
            break;
        default:
            *pA = kVec2Zero;
            *pB = kVec2Zero;
            break;
        }
    }

    // Projects the origin on the segment. With w1 = (-1, 1) and w2 = (3, 1), d12_2 is 4 and d12_1
    // is 12, giving weights 0.75 and 0.25 and the point (0, 1).
    void Reduce2()
    {
        b2Vec2 w1 = v[0].w;
        b2Vec2 w2 = v[1].w;
        b2Vec2 e12 = w2 - w1;
        float d12_2 = -Dot(w1, e12);
        // Also catches coincident vertices: e12 is then zero, and the division below is not
        // reached.
        if (d12_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        float d12_1 = Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            // The survivor moves to slot 0, since the other methods read vertices from the front.
            v[0] = v[1];
            return;
        }
        float sum = d12_1 + d12_2;
        v[0].a = d12_1 / sum;
        v[1].a = d12_2 / sum;
        count = 2;
    }

    // The d12, d13 and d23 terms place the origin along the edges; the d123 terms tell on which
    // side of them it lies.
    void Reduce3()
    {
        b2Vec2 w1 = v[0].w;
        b2Vec2 w2 = v[1].w;
        b2Vec2 w3 = v[2].w;

        b2Vec2 e12 = w2 - w1;
        float d12_1 = Dot(w2, e12);
        float d12_2 = -Dot(w1, e12);
        b2Vec2 e13 = w3 - w1;
        float d13_1 = Dot(w3, e13);
        float d13_2 = -Dot(w1, e13);
        b2Vec2 e23 = w3 - w2;
        float d23_1 = Dot(w3, e23);
        float d23_2 = -Dot(w2, e23);

        // Multiplying by n123 cancels the winding, so a positive d123 term means the inner side of
        // the opposite edge for either vertex order.
        float n123 = Cross(e12, e13);
        float d123_1 = n123 * Cross(w2, w3);
        float d123_2 = n123 * Cross(w3, w1);
        float d123_3 = n123 * Cross(w1, w2);

        // Vertex 1.
        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        // Edge 1-2.
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            float sum = d12_1 + d12_2;
            v[0].a = d12_1 / sum;
            v[1].a = d12_2 / sum;
            count = 2;
            return;
        }
        // Edge 1-3.
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            float sum = d13_1 + d13_2;
            v[0].a = d13_1 / sum;
            v[2].a = d13_2 / sum;
            count = 2;
            v[1] = v[2];
            return;
        }
        // Vertex 2.
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            v[1].a = 1.0f;
            count = 1;
            v[0] = v[1];
            return;
        }
        // Vertex 3.
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            v[2].a = 1.0f;
            count = 1;
            v[0] = v[2];
            return;
        }
        // Edge 2-3.
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            float sum = d23_1 + d23_2;
            v[1].a = d23_1 / sum;
            v[2].a = d23_2 / sum;
            count = 2;
            v[0] = v[2];
            return;
        }
        // Inside the triangle.
        float sum = d123_1 + d123_2 + d123_3;
        // For (-1, -1), (1, -1) and (0, 1) the terms are 4, 4 and 8, so the weights are 0.25, 0.25
        // and 0.5, which combine to the origin.
        v[0].a = d123_1 / sum;
        v[1].a = d123_2 / sum;
        v[2].a = d123_3 / sum;
        count = 3;
    }
};
} // namespace

void b2ShapeDistance(b2DistanceResult* result, b2GjkCache* cache, const b2DistanceRequest& request)
{
    const b2ConvexProxy& proxyA = request.proxyA;
    const b2ConvexProxy& proxyB = request.proxyB;
    const b2Pose& poseA = request.poseA;
    const b2Pose& poseB = request.poseB;

    Simplex simplex;
    simplex.Load(cache, proxyA, poseA, proxyB, poseB);

    const int32_t maxIterations = 20;
    int32_t saveA[3], saveB[3];
    int32_t iteration = 0;
    while (iteration < maxIterations)
    {
        // Taken before the reduction, so the duplicate test also covers vertices the reduction
        // drops; otherwise the search could swing between the same ones.
        int32_t saveCount = simplex.count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = simplex.v[i].indexA;
            saveB[i] = simplex.v[i].indexB;
        }

        if (simplex.count == 2)
            simplex.Reduce2();
        else if (simplex.count == 3)
            simplex.Reduce3();
        if (simplex.count == 3)
            break;

        b2Vec2 d = simplex.SearchDirection();
        // With one vertex this tests the distance to the origin, with two the length of the edge,
        // because d is then the edge turned by 90 degrees.
        if (d.LengthSquared() < 1.4210855e-14f)
            break;

        SimplexVertex& vertex = simplex.v[simplex.count];
        // w is furthest along d when B's point is furthest along d and A's along -d. Support
        // compares unposed points, hence the inverse rotations.
        vertex.indexA = proxyA.Support(InvRotate(poseA.rotation, -d));
        vertex.wA = Apply(poseA, proxyA.points[vertex.indexA]);
        vertex.indexB = proxyB.Support(InvRotate(poseB.rotation, d));
        vertex.wB = Apply(poseB, proxyB.points[vertex.indexB]);
        vertex.w = vertex.wB - vertex.wA;

        ++iteration;
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex.indexA == saveA[i] && vertex.indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        // No new pair means no further progress. The vertex just written is not counted, so the
        // reduced simplex and its weights stand.
        if (duplicate)
            break;
        ++simplex.count;
    }

    simplex.WitnessPoints(&result->pointA, &result->pointB);
    result->distance = Distance(result->pointA, result->pointB);
    result->iterations = iteration;
    simplex.Save(cache);

    if (request.includeRadii)
    {
        float rA = proxyA.radius;
        float rB = proxyB.radius;
        // A distance of 5 with radii 1 and 2 becomes 2. The epsilon test keeps Normalize away from
        // a near-zero vector when both radii are zero.
        if (result->distance > rA + rB && result->distance > kSolverEpsilon)
        {
            result->distance -= rA + rB;
            b2Vec2 normal = result->pointB - result->pointA;
            normal.Normalize();
            result->pointA += rA * normal;
            result->pointB -= rB * normal;
        }
        else
        {
            // Touching or overlapping: both points meet halfway and no depth is reported.
            b2Vec2 p = 0.5f * (result->pointA + result->pointB);
            result->pointA = p;
            result->pointB = p;
            result->distance = 0.0f;
        }
    }
}

bool b2ShapesOverlap(const b2Shape* shapeA, int32_t childA, const b2Shape* shapeB, int32_t childB,
    const b2Pose& poseA, const b2Pose& poseB)
{
    b2DistanceRequest request;
    request.proxyA.Set(shapeA, childA);
    request.proxyB.Set(shapeB, childB);
    request.poseA = poseA;
    request.poseB = poseB;
    request.includeRadii = true;
    // A fresh cache has count 0, so Load starts from point 0 of either proxy.
    b2GjkCache cache;
    b2DistanceResult result;
    b2ShapeDistance(&result, &cache, request);
    return result.distance < 10.0f * kSolverEpsilon;
}
} // namespace solver2d
