/*
 * Builds convex polygons and answers overlap, ray, bounds and mass queries on them. Each setter
 * leaves points, outward face normals and centre consistent with one another, and the queries rely
 * on that and on the counter-clockwise order. Overlap and sharp ray tests move the query into
 * shape space so that the stored normals can be used directly. A radius above
 * b2DefaultContactOffset rounds the polygon, which sends both tests down a separate path. The
 * setters leave m_radius alone.
 */
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

#include <cmath>
#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/ShapeGeometry.h"

namespace solver2d
{
namespace
{
// Fans triangles out from the mean point and averages their centroids by area. The points must run
// counter-clockwise: the sum carries the sign of the area but is divided by its absolute value, so
// a clockwise order would negate the result. The count must be above 0.
b2Vec2 PolygonCentroid(const b2Vec2* points, int32_t count)
{
    b2Vec2 s = {0.0f, 0.0f};
    for (int32_t i = 0; i < count; ++i)
        s += points[i];
    s *= 1.0f / static_cast<float>(count);

    b2Vec2 sum = {0.0f, 0.0f};
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2& p1 = points[i];
        const b2Vec2& p2 = points[i + 1 < count ? i + 1 : 0];
        float triangleArea = 0.5f * Cross(p1 - s, p2 - s);
        area += triangleArea;
        b2Vec2 weighted = triangleArea * (s + p1 + p2);
        sum += b2Vec2{weighted.x / 3.0f, weighted.y / 3.0f};
    }
    // A polygon without area (a segment) has its centroid at the mean of its points.
    float absArea = std::fabs(area);
    // Written as a negation so that a NaN area also takes this path.
    if (!(absArea > 0.0f))
        return s;
    return {sum.x / absArea, sum.y / absArea};
}
} // namespace

b2PolygonShape::b2PolygonShape() : b2Shape(kShapePolygon, b2DefaultContactOffset) {}

void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    int32_t n = count < kMaxPoints ? count : kMaxPoints;
    b2Vec2 kept[kMaxPoints];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        bool unique = true;
        for (int32_t j = 0; j < keptCount; ++j)
        {
            // The limit is 0.0025 squared. Each point is compared only with those already kept, so
            // for x = 0, 0.002 and 0.004 the second is dropped and the third stays.
            if (DistanceSquared(points[i], kept[j]) < 6.25e-6f)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
    {
        // These are half extents. Falling back to a box means the shape still has an area and
        // usable normals.
        SetRectangle(1.0f, 1.0f);
        return;
    }

    // Gift wrapping from the rightmost point (lowest on equal x).
    int32_t start = 0;
    // An extreme point is certain to be a hull corner. The tie rule matters: a start in the middle
    // of a vertical side would be skipped as collinear, and the walk would never come back to it.
    float startX = kept[0].x;
    for (int32_t i = 1; i < keptCount; ++i)
    {
        float x = kept[i].x;
        if (x > startX || (x == startX && kept[i].y < kept[start].y))
        {
            start = i;
            startX = x;
        }
    }
    int32_t hull[kMaxPoints];
    int32_t hullCount = 0;
    int32_t current = start;
    // A hull has at most as many points as were kept, which also bounds the walk.
    while (hullCount < keptCount)
    {
        hull[hullCount++] = current;
        int32_t choice = 0;
        for (int32_t j = 1; j < keptCount; ++j)
        {
            // The current point cannot be its own successor, and r would be a zero vector without
            // a direction to compare with.
            if (choice == current)
            {
                choice = j;
                continue;
            }
            b2Vec2 r = kept[choice] - kept[current];
            b2Vec2 v = kept[j] - kept[current];
            float c = Cross(r, v);
            // A negative cross product puts j to the right of the line from current to choice, so
            // j takes over; in the end no point lies to the right, which gives counter-clockwise
            // order. From (1, 0) with choice (0, 0), the point (1, 1) gives -1 and wins. On a tie
            // the farther point wins, which drops points in the middle of a side.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                choice = j;
        }
        current = choice;
        if (choice == start)
            break;
    }

    // Three or more points on one line can end as a hull of two: (0, 0), (1, 0), (2, 0) keeps only
    // the ends. The wrapping index below then yields two opposite normals.
    m_pointCount = hullCount;
    for (int32_t i = 0; i < hullCount; ++i)
        m_points[i] = kept[hull[i]];
    for (int32_t i = 0; i < hullCount; ++i)
    {
        b2Vec2 d = m_points[i + 1 < hullCount ? i + 1 : 0] - m_points[i];
        // Turning an edge clockwise by a quarter points outward in counter-clockwise order: from
        // (1, -1) to (1, 1), d is (0, 2) and the normal becomes (1, 0). Welding has already
        // removed edges too short to give a direction.
        b2Vec2 normal = {d.y, -d.x};
        normal.Normalize();
        m_faceNormals[i] = normal;
    }
    m_center = PolygonCentroid(m_points, hullCount);
}

void b2PolygonShape::SetRectangle(float hx, float hy)
{
    // Counter-clockwise from the lower left, with normals to match. That holds for positive hx and
    // hy only, as the normals are fixed.
    m_pointCount = 4;
    m_points[0] = {-hx, -hy};
    m_points[1] = {hx, -hy};
    m_points[2] = {hx, hy};
    m_points[3] = {-hx, hy};
    m_faceNormals[0] = {0.0f, -1.0f};
    m_faceNormals[1] = {1.0f, 0.0f};
    m_faceNormals[2] = {0.0f, 1.0f};
    m_faceNormals[3] = {-1.0f, 0.0f};
    m_center = {0.0f, 0.0f};
}

void b2PolygonShape::SetRectangle(float hx, float hy, const b2Vec2& centre, float angle)
{
    SetRectangle(hx, hy);
    b2Pose pose = {centre, b2Rotation::FromAngle(angle)};
    for (int32_t i = 0; i < 4; ++i)
    {
        m_points[i] = Apply(pose, m_points[i]);
        // Normals are directions, so they turn with the box but must not be shifted by centre.
        m_faceNormals[i] = Rotate(pose.rotation, m_faceNormals[i]);
    }
    m_center = centre;
}

void b2PolygonShape::SetSegment(const b2Vec2& a, const b2Vec2& b)
{
    m_pointCount = 2;
    m_points[0] = a;
    m_points[1] = b;
    m_center = 0.5f * (a + b);
    // The points should differ, or there is no direction to take a normal from. For (0, 0) to (2,
    // 0) the normals are (0, -1) and (0, 1).
    b2Vec2 d = b - a;
    b2Vec2 normal = {d.y, -d.x};
    normal.Normalize();
    m_faceNormals[0] = normal;
    m_faceNormals[1] = -normal;
}

b2Shape* b2PolygonShape::Duplicate(SmallBlockPool* pool) const
{
    return new (pool->Allocate(sizeof(b2PolygonShape))) b2PolygonShape(*this);
}

bool b2PolygonShape::ContainsPoint(const b2Pose& pose, const b2Vec2& point) const
{
    b2Vec2 q = InvApply(pose, point);
    if (m_radius <= b2DefaultContactOffset)
    {
        for (int32_t i = 0; i < m_pointCount; ++i)
        {
            // Being in front of a single face is enough to be outside a convex shape; a point
            // exactly on a face counts as inside.
            if (Dot(m_faceNormals[i], q - m_points[i]) > 0.0f)
                return false;
        }
        return true;
    }
    float rounding = m_radius - b2DefaultContactOffset;
    for (int32_t i = 0; i < m_pointCount; ++i)
    {
        if (Dot(m_faceNormals[i], q - m_points[i]) > 0.0f)
        {
            b2Vec2 closest = ClosestPointOnSegment(m_points[i], m_points[i + 1 < m_pointCount ? i + 1 : 0], q);
            return DistanceSquared(closest, q) <= rounding * rounding;
        }
    }
    return true;
}

bool b2PolygonShape::CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    int32_t) const
{
    if (m_radius > b2DefaultContactOffset)
    {
        // Rounded: the closest hit among capsules over every face.
        float rounding = m_radius - b2DefaultContactOffset;
        b2RayCastRequest clipped = request;
        bool hit = false;
        for (int32_t i = 0; i < m_pointCount; ++i)
        {
            b2Vec2 a = Apply(pose, m_points[i]);
            b2Vec2 b = Apply(pose, m_points[i + 1 < m_pointCount ? i + 1 : 0]);
            b2RayCastResult faceResult;
            if (CastRayCapsule(&faceResult, clipped, a, b, rounding))
            {
                // The caller's result holds nothing to compare with until the first hit.
                if (!hit || faceResult.fraction < result->fraction)
                {
                    *result = faceResult;
                    // Shortening the ray keeps later faces from reporting hits farther away than
                    // this one.
                    clipped.maxFraction = faceResult.fraction;
                }
                hit = true;
            }
        }
        return hit;
    }

    // A rigid transform keeps lengths, so fractions found in shape space also hold for the world
    // ray.
    b2Vec2 p1 = InvApply(pose, request.p1);
    b2Vec2 p2 = InvApply(pose, request.p2);
    b2Vec2 d = p2 - p1;
    // The part of the ray inside all faces so far is [lower, upper]; entering a face raises lower,
    // leaving one cuts upper. For the 2x2 box and a ray from (-3, 0) to (1, 0), face 3 gives -2 /
    // -4, so lower is 0.5 and the normal (-1, 0).
    float lower = 0.0f;
    float upper = request.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_pointCount; ++i)
    {
        float numerator = Dot(m_faceNormals[i], m_points[i] - p1);
        float denominator = Dot(m_faceNormals[i], d);
        if (denominator == 0.0f)
        {
            // The ray runs parallel to this face, so a start in front of it can never get behind
            // it.
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No face was entered after the start, as for a ray that begins inside, and that counts as a
    // miss.
    if (index < 0)
        return false;
    result->fraction = lower;
    result->normal = Rotate(pose.rotation, m_faceNormals[index]);
    return true;
}

void b2PolygonShape::ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t, bool withRadius) const
{
    b2Vec2 lower = Apply(pose, m_points[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_pointCount; ++i)
    {
        b2Vec2 v = Apply(pose, m_points[i]);
        lower = Min(lower, v);
        upper = Max(upper, v);
    }
    // Without the radius the box fits the bare points, even for a rounded polygon.
    if (withRadius)
    {
        float r = GetBoundsRadius();
        lower -= b2Vec2{r, r};
        upper += b2Vec2{r, r};
    }
    bounds->lowerBound = lower;
    bounds->upperBound = upper;
}

void b2PolygonShape::ComputeMassProperties(b2MassProperties* massProperties, float density) const
{
    // Taking triangles from the mean point keeps the numbers small for polygons far from the
    // origin. At least one point is needed, as the mean divides by the count. The rounding adds
    // nothing to area or mass.
    b2Vec2 s = {0.0f, 0.0f};
    for (int32_t i = 0; i < m_pointCount; ++i)
        s += m_points[i];
    s *= 1.0f / static_cast<float>(m_pointCount);

    const float third = 0.33333334f;
    const float twelfth = 0.083333336f;
    float area = 0.0f;
    b2Vec2 centerSum = {0.0f, 0.0f};
    float inertia = 0.0f;
    for (int32_t i = 0; i < m_pointCount; ++i)
    {
        b2Vec2 e1 = m_points[i] - s;
        b2Vec2 e2 = m_points[i + 1 < m_pointCount ? i + 1 : 0] - s;
        // D is twice the signed triangle area. In the 2x2 box each of the four triangles has D = 2
        // and adds 1 to the area and 2/3 to the inertia, so the totals are 4 and 8/3.
        float D = Cross(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        centerSum += triangleArea * third * (e1 + e2);
        inertia += (D * twelfth)
            * (e1.x * e1.x + e1.x * e2.x + e2.x * e2.x + e1.y * e1.y + e1.y * e2.y + e2.y * e2.y);
    }
    area = std::fabs(area);
    massProperties->area = area;
    massProperties->mass = density * area;
    // Without area (a segment) there is no centroid shift and no inertia to speak of.
    if (!(area > 0.0f))
    {
        massProperties->center = s;
        massProperties->I = 0.0f;
        return;
    }
    b2Vec2 center = s + b2Vec2{centerSum.x / area, centerSum.y / area};
    massProperties->center = center;
    // The sum is about s. Subtracting the term for center - s moves it to the centroid, and adding
    // the one for center moves it on to the body origin.
    massProperties->I = density * inertia
        + massProperties->mass * (Dot(center, center) - Dot(center - s, center - s));
}

float b2PolygonShape::GetBoundsRadius() const
{
    return SkinnedBoundsRadius(m_radius);
}
} // namespace solver2d
