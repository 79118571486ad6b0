/*
 * Splits the submerged part of a shape into one calculation per kind. A circle is measured in
 * closed form. A polygon is clipped against the surface in body coordinates and summed as a fan of
 * triangles, and a capsule takes the same route through a four-point box built on the spot. The
 * dispatcher picks the route from the shape's type tag, and the results come back through the two
 * reference parameters. The centroid is left unwritten when nothing is wet, so a caller must look
 * at the area first.
 */
#include "Runtime/2D/Physics/Effectors/SubmergedShapePart2D.h"

#include <cmath>

#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

using solver2d::b2Vec2;

namespace
{
constexpr float kSubmergedSmallestNormal = 1.1754944e-38f;
constexpr float kSubmergedOneThird = 0.33333334f;

bool SubmergedCirclePart(const solver2d::b2CircleShape& circle, const solver2d::b2Pose& pose, float surface,
    float& area, b2Vec2& centroid)
{
    const b2Vec2 centre = solver2d::Apply(pose, circle.m_p);
    const float radius = circle.m_radius;
    const float level = surface - centre.y;
    area = 0.0f;
    // For a radius of 0 the bound is the tiny constant itself, so level 0 leaves here and the
    // division by the radius further down never sees 0 / 0.
    if (level < kSubmergedSmallestNormal - radius)
        return true;
    const float radiusSquared = radius * radius;
    if (level > radius)
    {
        area = solver2d::kSolverPi * radiusSquared;
        centroid = centre;
        return true;
    }
    // The arcsine in double: near the rim the float one loses the thin segment's area entirely.
    const float chordSquared = radiusSquared - level * level;
    const double segment = double(radiusSquared) * (std::asin(double(level / radius)) + 1.5707963267948966);
    area = float(segment + double(level * std::sqrt(chordSquared)));
    // A circle that just touches the surface from above has level == -radius and passes the dry
    // test, but its area comes out as 0. Dividing by it would give a centroid that is not finite.
    if (area != 0.0f)
        centroid = {centre.x, centre.y + (-2.0f / 3.0f) * std::pow(chordSquared, 1.5f) / area};
    return true;
}

// The cut of a convex counter-clockwise polygon by the line dot(normal, v) = offset (body
// coordinates), fanned from the point where its boundary enters the fluid.
void SubmergedPolygonPart(const b2Vec2* points, int32_t count, const solver2d::b2MassProperties& cachedMass,
    const solver2d::b2Pose& pose, float surface, float& area, b2Vec2& centroid)
{
    // The area doubles as the running sum of the fan below, so it must start at zero whatever the
    // caller passed in.
    area = 0.0f;
    // Turning the surface into the body's frame once is cheaper than turning each point into the
    // world. Only the final centroid has to go back through the pose.
    const b2Vec2 normal = solver2d::InvRotate(pose.rotation, {0.0f, 1.0f});
    const float offset = surface - pose.position.y;
    // The buffer has a fixed size, so `count` must not exceed kMaxPoints.
    float depths[solver2d::b2PolygonShape::kMaxPoints];
    int32_t entry = -1;
    int32_t exit = -1;
    int32_t changes = 0;
    bool lastSubmerged = false;
    for (int32_t i = 0; i < count; ++i)
    {
        // Signed height of the point above the surface: negative is below it.
        depths[i] = solver2d::Dot(normal, points[i]) - offset;
        const bool submerged = depths[i] < -kSubmergedDepthTolerance;
        // An index stored here names the edge from point i - 1 to point i. `entry` is the edge
        // going from dry to wet, `exit` the one going from wet to dry.
        if (i > 0 && submerged != lastSubmerged)
        {
            (submerged ? entry : exit) = i - 1;
            ++changes;
        }
        lastSubmerged = submerged;
    }
    // No change means that all points are on the same side, so the last one speaks for them all.
    if (changes == 0)
    {
        if (lastSubmerged)
        {
            area = cachedMass.area;
            centroid = solver2d::Apply(pose, cachedMass.center);
        }
        return;
    }
    // The loop does not compare the last point with the first. A single change therefore means
    // that the other crossing is on the closing edge, which starts at count - 1. Wet flags 1, 1,
    // 0, 0 give exit = 1 and entry = 3.
    if (changes == 1)
        (entry == -1 ? entry : exit) = count - 1;

    const int32_t afterEntry = (entry + 1) % count;
    const int32_t afterExit = (exit + 1) % count;
    // The two ends of a crossing edge fall on different sides of the tolerance, so their depths
    // differ and the divisor is not zero.
    const float entryLambda = -depths[entry] / (depths[afterEntry] - depths[entry]);
    const float exitLambda = -depths[exit] / (depths[afterExit] - depths[exit]);
    const b2Vec2 entryPoint = (1.0f - entryLambda) * points[entry] + entryLambda * points[afterEntry];
    const b2Vec2 exitPoint = (1.0f - exitLambda) * points[exit] + exitLambda * points[afterExit];

    b2Vec2 centroidSum = {0.0f, 0.0f};
    b2Vec2 previous = points[afterEntry];
    // Walks the wet points counter-clockwise and closes on the exit point. For a unit square with
    // the surface through its centre, the entry point is (-0.5, 0), and the two triangles of 0.25
    // add up to 0.5.
    for (int32_t i = afterEntry; i != afterExit;)
    {
        i = (i + 1) % count;
        const b2Vec2 current = i == afterExit ? exitPoint : points[i];
        const float triangle = 0.5f * solver2d::Cross(previous - entryPoint, current - entryPoint);
        area += triangle;
        // Each triangle's centroid, the mean of its corners, is weighted by its area. The division
        // by the total comes after the loop.
        centroidSum += (triangle * kSubmergedOneThird) * (entryPoint + previous + current);
        previous = current;
    }
    if (area != 0.0f)
        centroid = solver2d::Apply(pose, (1.0f / area) * centroidSum);
}
} // namespace

bool ComputeSubmergedPart2D(const solver2d::b2Shape& shape, const solver2d::b2MassProperties& cachedMass,
    const solver2d::b2Pose& pose, float surface, float& area, b2Vec2& centroid)
{
    switch (shape.m_type)
    {
        case solver2d::kShapeCircle:
            return SubmergedCirclePart(static_cast<const solver2d::b2CircleShape&>(shape), pose, surface, area,
                centroid);
        case solver2d::kShapePolygon:
        {
            const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(shape);
            SubmergedPolygonPart(polygon.m_points, polygon.m_pointCount, cachedMass, pose, surface, area, centroid);
            return true;
        }
        case solver2d::kShapeCapsule:
        {
            const auto& capsule = static_cast<const solver2d::b2CapsuleShape&>(shape);
            const float radius = capsule.m_radius;
            b2Vec2 along = capsule.m_center2 - capsule.m_center1;
            if (along.Length() >= solver2d::kSolverEpsilon)
                along.Normalize();
            const b2Vec2 side = {-along.y, along.x};
            // The corners run counter-clockwise, as the fan needs for positive triangles. `side`
            // points to the left of `along`, so reordering the corners could turn the area
            // negative.
            const b2Vec2 box[4] = {
                capsule.m_center1 - radius * along + radius * side,
                capsule.m_center1 - radius * along - radius * side,
                capsule.m_center2 + radius * along - radius * side,
                capsule.m_center2 + radius * along + radius * side,
            };
            // Fully submerged, the rectangle gives way to the capsule's own cached area and centroid.
            SubmergedPolygonPart(box, 4, cachedMass, pose, surface, area, centroid);
            return true;
        }
        default:
            area = 0.0f;
            return false;
    }
}
