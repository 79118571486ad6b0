/*
 * Casts rays and segments through small 2D worlds and checks which colliders are reported, in what
 * order, and with what fraction, distance, point and normal. Expected results come from
 * hand-placed scenes, from closed-form intersections in double precision, from a second solver
 * world holding the same shapes, and from comparing the list form of a query with its
 * single-result form. The list forms fill a growing array, while the others write to the caller's
 * array up to a maximum and return the count. Hits are mostly compared by object name, so a list
 * of names checks order and duplicates at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/2D/Physics/Queries/Tests/Physics2DQueryTest.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Follows the collider pointer without a check, so it is for records that a query has filled.
std::string RayHitName(const RaycastHit2D& hit)
{
    return hit.collider->GetGameObjectPtr()->GetName();
}

std::vector<std::string> RayHitNames(const dynamic_array<RaycastHit2D>& hits)
{
    std::vector<std::string> names;
    for (const RaycastHit2D& hit : hits)
        names.push_back(RayHitName(hit));
    return names;
}

using RayNameList = std::vector<std::string>;

// The ray's first crossing of a shape, worked out in double precision: the fraction along the
// segment and the outward normal there.
struct ReferenceRayHit
{
    // The fraction and normal mean something only when this is true.
    bool hit = false;
    double fraction = 0.0;
    double nx = 0.0, ny = 0.0;
};

// A box of half extents (hx, hy) at (cx, cy) turned by `angle` radians: the slabs in its own frame.
ReferenceRayHit ReferenceBoxHit(double cx, double cy, double hx, double hy, double angle, double x1, double y1,
    double x2, double y2)
{
    // Moves the segment into the box's frame by turning it through minus the angle about the
    // centre. Rotation keeps ratios along the segment, so the fraction found there holds in the
    // world too.
    const double c = std::cos(angle), s = std::sin(angle);
    const auto toLocal = [&](double x, double y, double& lx, double& ly) {
        lx = c * (x - cx) + s * (y - cy);
        ly = -s * (x - cx) + c * (y - cy);
    };
    double p[2], q[2];
    toLocal(x1, y1, p[0], p[1]);
    toLocal(x2, y2, q[0], q[1]);
    const double half[2] = {hx, hy};
    // Both start outside the segment's range of 0 to 1. If no slab is entered after -1, the axis
    // stays unset and the result is a miss, as is any entry below 0.
    double enter = -1.0, exit = 2.0;
    int axis = -1;
    double side = 0.0;
    for (int a = 0; a < 2; ++a)
    {
        const double d = q[a] - p[a];
        // A segment parallel to a slab never crosses its faces: it misses if it runs outside, and
        // otherwise this axis sets no limit.
        if (std::fabs(d) < 1e-15)
        {
            if (std::fabs(p[a]) > half[a])
                return {};
            continue;
        }
        // With p = -3, d = 6 and a half extent of 1, the slab is entered at 2/6 and left at 4/6
        // through faces at -1 and +1, so the entry normal points to the minus side.
        double t1 = (-half[a] - p[a]) / d, t2 = (half[a] - p[a]) / d;
        double s1 = -1.0;
        // Travelling towards minus, the segment meets the plus face first, so the fractions swap
        // and the normal's sign flips.
        if (t1 > t2)
        {
            std::swap(t1, t2);
            s1 = 1.0;
        }
        // The segment is inside the box only once it is inside both slabs, so the latest entry is
        // the real one and its axis names the face hit.
        if (t1 > enter)
        {
            enter = t1;
            axis = a;
            side = s1;
        }
        exit = std::min(exit, t2);
    }
    // An entry below 0 means that the segment starts inside the box or has already passed it;
    // neither counts as a hit.
    if (axis < 0 || enter > exit || enter < 0.0 || enter > 1.0)
        return {};
    const double lnx = axis == 0 ? side : 0.0, lny = axis == 1 ? side : 0.0;
    // Turns the local normal back into world axes.
    return {true, enter, c * lnx - s * lny, s * lnx + c * lny};
}

ReferenceRayHit ReferenceCircleHit(double cx, double cy, double r, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double fx = x1 - cx, fy = y1 - cy;
    // Coefficients of the quadratic for where the distance from the centre equals r. The segment
    // must have some length, since a is a divisor later.
    const double a = dx * dx + dy * dy, b = 2.0 * (fx * dx + fy * dy), c = fx * fx + fy * fy - r * r;
    const double discriminant = b * b - 4.0 * a * c;
    // A negative c means that the start lies inside the circle, which is a miss here just as it is
    // for the box.
    if (discriminant < 0.0 || c < 0.0)
        return {};
    // The smaller root is the entry point. From (6, 5) to (6, -5) against the circle at (6, 1) of
    // radius 1.5: a = 100, b = -80, c = 13.75, the root of the discriminant is 30 and t = 50 / 200
    // = 0.25, which is y = 2.5.
    const double t = (-b - std::sqrt(discriminant)) / (2.0 * a);
    if (t < 0.0 || t > 1.0)
        return {};
    const double px = x1 + t * dx - cx, py = y1 + t * dy - cy;
    const double length = std::sqrt(px * px + py * py);
    return {true, t, px / length, py / length};
}

class RayQueryWorld : public Physics2DQueryTest
{
protected:
    // Runs the unlimited form and returns its whole list. The array uses the temporary allocator,
    // whose byte count the fixture compares in TearDown, so results should stay local to the test
    // body.
    dynamic_array<RaycastHit2D> Cast(const Vector2f& origin, const Vector2f& direction, float distance,
        const QueryFilter2D& filter = QueryFilter2D(), const Collider2D* ignore = nullptr, bool startTest = false)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        Physics2DQueries::RaycastAll(origin, direction, filter, ignore, startTest, hits, distance);
        return hits;
    }
};
} // namespace

TEST_F(RayQueryWorld, RaysAgainstABoxAndACircleMatchTheReferenceAndThePeer)
{
    // Puts the query under the rule of the reference functions, which count a start inside a shape
    // as a miss.
    Settings().SetQueriesStartInColliders(false);
    const float boxAngle = 30.0f * 0.017453292f;
    GameObject& boxNode = Node("Box", Vector3f(0.0f, 0.0f, 0.0f));
    boxNode.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), boxAngle));
    scope->Add<BoxCollider2D>(boxNode)->SetSize(Vector2f(2.0f, 1.0f));
    Circle("Circle", Vector3f(6.0f, 1.0f, 0.0f), 1.5f);

    solverpeer::PeerWorld peer(0.0f, 0.0f);
    // The peer takes half extents, so 1 by 0.5 matches the size of 2 by 1 set on the collider.
    peer.AddBox(peer.AddBody(0, 0.0f, 0.0f, boxAngle, false), 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f);
    peer.AddCircle(peer.AddBody(0, 6.0f, 1.0f, 0.0f, false), 1.5f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f);

    struct RayCase
    {
        float x1, y1, x2, y2;
    };
    // The last ray is a deliberate miss: it runs down x = 4.4, just left of the circle, whose edge
    // is at 4.5, and well clear of the box.
    const RayCase rays[] = {
        {-3.0f, 0.0f, 3.0f, 0.0f}, {0.1f, 3.0f, 0.2f, -3.0f}, {-2.0f, -2.0f, 2.0f, 2.0f}, {2.0f, 1.5f, -1.0f, -0.5f},
        {-0.5f, -3.0f, -0.4f, 3.0f}, {1.5f, 0.9f, -1.5f, -0.9f}, {6.0f, 5.0f, 6.0f, -5.0f}, {2.0f, 1.0f, 10.0f, 1.0f},
        {3.0f, -1.0f, 8.0f, 3.0f}, {9.0f, 4.0f, 5.0f, -1.0f}, {4.4f, 3.0f, 4.4f, -3.0f},
    };
    int32_t hits = 0;
    for (const RayCase& ray : rays)
    {
        SCOPED_TRACE(testing::Message() << "(" << ray.x1 << ", " << ray.y1 << ") to (" << ray.x2 << ", " << ray.y2 << ")");
        ReferenceRayHit reference = ReferenceBoxHit(0.0, 0.0, 1.0, 0.5, boxAngle, ray.x1, ray.y1, ray.x2, ray.y2);
        const ReferenceRayHit onCircle = ReferenceCircleHit(6.0, 1.0, 1.5, ray.x1, ray.y1, ray.x2, ray.y2);
        // The reference for the scene is the nearer of the two shape hits.
        if (onCircle.hit && (!reference.hit || onCircle.fraction < reference.fraction))
            reference = onCircle;

        RaycastHit2D nearest;
        const int32_t count = Physics2DQueries::Linecast(Vector2f(ray.x1, ray.y1), Vector2f(ray.x2, ray.y2),
            QueryFilter2D(), nullptr, false, &nearest, 1);
        float peerFraction = 0.0f;
        float peerNormal[2] = {0.0f, 0.0f};
        const bool peerHit = peer.RayCastClosest(ray.x1, ray.y1, ray.x2, ray.y2, &peerFraction, peerNormal);
        // Hit or miss must agree before any values are compared, since a miss leaves nothing
        // meaningful in them.
        ASSERT_EQ(count == 1, reference.hit);
        ASSERT_EQ(peerHit, reference.hit);
        if (!reference.hit)
            continue;
        ++hits;
        EXPECT_NEAR(nearest.fraction, reference.fraction, 1e-5);
        EXPECT_NEAR(nearest.normal.x, reference.nx, 1e-5);
        EXPECT_NEAR(nearest.normal.y, reference.ny, 1e-5);
        EXPECT_NEAR(nearest.fraction, peerFraction, 1e-5);
        EXPECT_NEAR(nearest.normal.x, peerNormal[0], 1e-5);
        EXPECT_NEAR(nearest.normal.y, peerNormal[1], 1e-5);
        // The fraction is relative to the whole segment, so the distance is the fraction times the
        // segment's length.
        const float length = std::hypot(ray.x2 - ray.x1, ray.y2 - ray.y1);
        EXPECT_NEAR(nearest.distance, nearest.fraction * length, 1e-4);
        // A ray has no extent, so the place of the cast at the hit and the contact point are the
        // same, exactly.
        EXPECT_EQ(nearest.point.x, nearest.centre.x);
        EXPECT_EQ(nearest.point.y, nearest.centre.y);
    }
    // Misses skip the value checks, so this keeps the table from passing with hardly any compared.
    EXPECT_GE(hits, 8) << "the table is meant to hit mostly";
}

TEST_F(RayQueryWorld, HitsComeNearestFirstOncePerColliderAndTheMaximumKeepsTheNearest)
{
    Box("A", Vector3f(2.0f, 0.0f, 0.0f));
    Box("B", Vector3f(4.0f, 0.0f, 0.0f));
    // One collider with two boxes centred at x = 6 and x = 8. With half extents of 0.4, the first
    // face met is at 5.6 from the left and at 8.4 from the right.
    MultiBox("Pair", Vector3f(7.0f, 0.0f, 0.0f), {{{-1.0f, 0.0f}, {0.4f, 0.4f}}, {{1.0f, 0.0f}, {0.4f, 0.4f}}});
    const dynamic_array<RaycastHit2D> hits = Cast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 20.0f);
    EXPECT_EQ(RayHitNames(hits), (RayNameList{"A", "B", "Pair"}));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[2].point.x, 5.6f, 1e-5f) << "the pair's nearer box";
    // From the other side the other box is the nearer: whichever order the tree reports them in,
    // one of the two directions sees the farther box reported second.
    const dynamic_array<RaycastHit2D> back = Cast(Vector2f(20.0f, 0.0f), Vector2f(-1.0f, 0.0f), 20.0f);
    ASSERT_EQ(RayHitNames(back), (RayNameList{"Pair", "B", "A"}));
    EXPECT_NEAR(back[0].point.x, 8.4f, 1e-5f);

    // One slot more than the maximum passed below. Three colliders lie on the ray, so the count of
    // 2 comes from that maximum, and a maximum of 0 reports nothing.
    RaycastHit2D two[3];
    EXPECT_EQ(Physics2DQueries::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), QueryFilter2D(), nullptr, false,
                  two, 20.0f, 2), 2);
    EXPECT_EQ(RayHitName(two[0]), "A");
    EXPECT_EQ(RayHitName(two[1]), "B");
    EXPECT_EQ(Physics2DQueries::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), QueryFilter2D(), nullptr, false,
                  two, 20.0f, 0), 0);

    // An ignored collider or a filtered one hides nothing behind it.
    const dynamic_array<RaycastHit2D> past = Cast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 20.0f, QueryFilter2D(),
        hits[0].collider);
    EXPECT_EQ(RayHitNames(past), (RayNameList{"B", "Pair"}));
}

TEST_F(RayQueryWorld, TheStartTestReportsContainingCollidersAtFractionZero)
{
    Box("Around", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    Box("Ahead", Vector3f(3.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* name;
        bool startInColliders, forceStartTest;
        Vector2f direction;
        RayNameList want;
    };
    // The origin (0.2, 0.1) is inside "Around", and the start test runs if either the setting or
    // the forced argument asks for it. With a zero direction nothing is travelled, so the start
    // test is the only source of hits.
    const Case cases[] = {
        {"start test on", true, false, {1.0f, 0.0f}, {"Around", "Ahead"}},
        {"start test forced", false, true, {1.0f, 0.0f}, {"Around", "Ahead"}},
        {"start test off: a ray leaving a box does not hit it", false, false, {1.0f, 0.0f}, {"Ahead"}},
        {"zero direction, start test on", true, false, {0.0f, 0.0f}, {"Around"}},
        {"zero direction, start test off", false, false, {0.0f, 0.0f}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings().SetQueriesStartInColliders(c.startInColliders);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        Physics2DQueries::RaycastAll(Vector2f(0.2f, 0.1f), c.direction, QueryFilter2D(), nullptr, c.forceStartTest,
            hits, 10.0f);
        EXPECT_EQ(RayHitNames(hits), c.want);
        // The checks below describe a collider that holds the origin, so cases without one stop
        // here.
        if (hits.empty() || RayHitName(hits[0]) != "Around")
            continue;
        EXPECT_EQ(hits[0].fraction, 0.0f);
        EXPECT_EQ(hits[0].distance, 0.0f);
        EXPECT_EQ(hits[0].point.x, 0.2f);
        EXPECT_EQ(hits[0].point.y, 0.1f);
        // Negating a zero component gives -0.0, which still compares equal to 0.0.
        EXPECT_EQ(hits[0].normal.x, -c.direction.x) << "against the ray, or zero without a direction";
        EXPECT_EQ(hits[0].normal.y, -c.direction.y);
    }
}

TEST_F(RayQueryWorld, AColliderOwnRayIgnoresItButReportsOthersHoldingItsOrigin)
{
    // As a collider casts from its own offset point: itself ignored, the start test forced.
    Settings().SetQueriesStartInColliders(false);
    BoxCollider2D& self = Box("Self", Vector3f(0.0f, 0.0f, 0.0f));
    // Spans x from -0.2 to 0.8, so it holds the ray's origin as "Self" does. The forced start test
    // reports it although the setting is off.
    Box("Overlapping", Vector3f(0.3f, 0.0f, 0.0f));
    Box("Ahead", Vector3f(3.0f, 0.0f, 0.0f));
    const dynamic_array<RaycastHit2D> hits =
        Cast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, QueryFilter2D(), &self, true);
    ASSERT_EQ(RayHitNames(hits), (RayNameList{"Overlapping", "Ahead"}));
    EXPECT_EQ(hits[0].fraction, 0.0f);
}

TEST_F(RayQueryWorld, DistancesInfiniteNegativeAndNonFinite)
{
    Box("Wall", Vector3f(5.5f, 0.0f, 0.0f));
    Box("Far", Vector3f(90000.0f, 0.0f, 0.0f));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The direction has length 2, yet the wall's face at x = 5 must come back at distance 5, so
    // the direction's length must not scale the result.
    const dynamic_array<RaycastHit2D> hits = Cast(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 0.0f), inf);
    ASSERT_EQ(RayHitNames(hits), (RayNameList{"Wall", "Far"}));
    EXPECT_NEAR(hits[0].fraction, 5.0f, 1e-3f) << "an infinite distance reports the distance travelled";
    EXPECT_NEAR(hits[0].distance, 5.0f, 1e-3f);
    EXPECT_NEAR(hits[1].fraction, 89999.5f, 1.0f);

    // A cast turned round would run from x = 10 to x = -10 and cross the wall, so the empty list
    // shows that the sign does not reverse the ray.
    EXPECT_EQ(RayHitNames(Cast(Vector2f(10.0f, 0.0f), Vector2f(1.0f, 0.0f), -20.0f)), RayNameList{})
        << "a negative distance casts nothing behind the origin";
    EXPECT_EQ(RayHitNames(Cast(Vector2f(nan, 0.0f), Vector2f(1.0f, 0.0f), 10.0f)), RayNameList{});
    EXPECT_EQ(RayHitNames(Cast(Vector2f(0.0f, 0.0f), Vector2f(inf, 0.0f), 10.0f)), RayNameList{});
    dynamic_array<RaycastHit2D> line(kMemTempAlloc);
    EXPECT_EQ(Physics2DQueries::LinecastAll(Vector2f(0.0f, 0.0f), Vector2f(nan, 0.0f), QueryFilter2D(), nullptr, true,
                  line), 0);

    // Finite ends too far apart for float arithmetic: the shapes' ray tests give no finite place.
    Circle("Round", Vector3f(0.0f, 20.0f, 0.0f), 1.0f);
    // The first height runs through the two boxes and the second through the circle. The squared
    // length of 1.5e28 is about 2.25e56, past the largest float. No hit is demanded; whatever is
    // reported must have a fraction from 0 to 1, which NaN fails as well.
    for (const float y : {0.0f, 20.0f})
    {
        Physics2DQueries::LinecastAll(Vector2f(1.5e28f, y), Vector2f(0.0f, y), QueryFilter2D(), nullptr, false, line);
        for (const RaycastHit2D& hit : line)
            EXPECT_TRUE(hit.fraction >= 0.0f && hit.fraction <= 1.0f) << RayHitName(hit) << " " << hit.fraction;
    }
}

TEST_F(RayQueryWorld, FiltersOnTriggersLayersDepthsAndNormals)
{
    Circle("Trigger", Vector3f(2.0f, 0.0f, 0.0f), 0.5f, true);
    Box("Floor", Vector3f(0.0f, -2.0f, 4.0f), Vector2f(10.0f, 1.0f));
    // The trigger is the only collider on this ray, so the list is empty unless both the filter
    // and the global setting admit triggers.
    for (const bool includeTriggers : {false, true})
        for (const bool hitTriggers : {false, true})
        {
            Settings().SetQueriesHitTriggers(hitTriggers);
            QueryFilter2D filter;
            filter.includeTriggers = includeTriggers;
            const bool found = !Cast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 5.0f, filter).empty();
            EXPECT_EQ(found, includeTriggers && hitTriggers) << includeTriggers << hitTriggers;
        }

    // Down onto the floor: a +y normal. Along x into a box side: a -x normal.
    Box("Side", Vector3f(6.0f, 5.0f, 0.0f));
    QueryFilter2D up;
    up.filterByNormal = true;
    // The floor's normal is at 90 degrees and passes, while the box side's is at 180 and does not.
    // Inverting the range below swaps that for the box side.
    up.normalAngleLow = 80.0f;
    up.normalAngleHigh = 100.0f;
    EXPECT_EQ(RayHitNames(Cast(Vector2f(0.0f, 0.0f), Vector2f(0.0f, -1.0f), 5.0f, up)), (RayNameList{"Floor"}));
    EXPECT_EQ(RayHitNames(Cast(Vector2f(0.0f, 5.0f), Vector2f(1.0f, 0.0f), 10.0f, up)), RayNameList{});
    up.normalOutside = true;
    EXPECT_EQ(RayHitNames(Cast(Vector2f(0.0f, 5.0f), Vector2f(1.0f, 0.0f), 10.0f, up)), (RayNameList{"Side"}));

    // The floor sits at depth 4, beyond the closed range of 0 to 3, so the downward ray that found
    // it earlier now finds nothing.
    QueryFilter2D depth;
    depth.filterByDepth = true;
    depth.depthLow = 0.0f;
    depth.depthHigh = 3.0f;
    EXPECT_EQ(RayHitNames(Cast(Vector2f(0.0f, 0.0f), Vector2f(0.0f, -1.0f), 5.0f, depth)), RayNameList{});
}

TEST_F(RayQueryWorld, RayIntersectionFollowsTheDepthPlanes)
{
    // Three unit boxes on z = 1, 2 and 3 side by side along x; a ray that descends through z
    // while moving in x meets each plane inside one box.
    Box("Z1", Vector3f(1.0f, 0.0f, 1.0f));
    Box("Z2", Vector3f(2.0f, 0.0f, 2.0f));
    Box("Z3", Vector3f(3.0f, 0.0f, 3.0f));
    Box("Behind", Vector3f(-1.0f, 0.0f, -1.0f));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const Vector3f towardsPlusZ = Normalize(Vector3f(1.0f, 0.0f, 1.0f));
    // A mask of -1 has every layer bit set. The ray gains equal x and z, so it meets the plane z =
    // 1 at x = 1 after travelling the square root of 2, and the fraction is that over the length
    // of 10.
    Physics2DQueries::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), towardsPlusZ, -1, nullptr, hits, 10.0f);
    ASSERT_EQ(RayHitNames(hits), (RayNameList{"Z1", "Z2", "Z3"})) << "by increasing z; the box behind is dropped";
    EXPECT_NEAR(hits[0].point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hits[0].distance, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(hits[0].fraction, std::sqrt(2.0f) / 10.0f, 1e-5f);

    const Vector3f towardsMinusZ = Normalize(Vector3f(-1.0f, 0.0f, -1.0f));
    // The array still holds the previous hits; the exact list expected shows that a call replaces
    // them.
    Physics2DQueries::GetRayIntersectionAll(Vector3f(4.0f, 0.0f, 4.0f), towardsMinusZ, -1, nullptr, hits, 10.0f);
    EXPECT_EQ(RayHitNames(hits), (RayNameList{"Z3", "Z2", "Z1", "Behind"})) << "by decreasing z";
    // From z = 4 the plane z = 1 is about 4.24 away along the diagonal and z = -1 about 7.07, so a
    // length of 5 reaches the first and not the second.
    Physics2DQueries::GetRayIntersectionAll(Vector3f(4.0f, 0.0f, 4.0f), towardsMinusZ, -1, nullptr, hits, 5.0f);
    EXPECT_EQ(RayHitNames(hits), (RayNameList{"Z3", "Z2", "Z1"})) << "the ray ends above z = -1";

    // Straight down the z axis: the start test finds the boxes containing the point.
    Physics2DQueries::GetRayIntersectionAll(Vector3f(2.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, nullptr,
        hits, std::numeric_limits<float>::infinity());
    ASSERT_EQ(RayHitNames(hits), (RayNameList{"Z2"}));
    EXPECT_NEAR(hits[0].distance, 12.0f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 12.0f, 1e-4f) << "an infinite ray reports distances";

    Physics2DQueries::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), -1, nullptr, hits,
        10.0f);
    EXPECT_TRUE(hits.empty()) << "a ray in the xy plane meets no depth plane";
    Physics2DQueries::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), towardsPlusZ, 0, nullptr, hits, 10.0f);
    EXPECT_TRUE(hits.empty()) << "no layer";
    RaycastHit2D first;
    EXPECT_EQ(Physics2DQueries::GetRayIntersection(Vector3f(0.0f, 0.0f, 0.0f), towardsPlusZ, -1, nullptr, &first, 1,
                  10.0f), 1);
    EXPECT_EQ(RayHitName(first), "Z1");
}

TEST_F(RayQueryWorld, AMaximumFormThroughMoreCollidersThanItsScratchHoldsKeepsTheNearest)
{
    // Placed farthest first, from x = 80 down to x = 2, so keeping the first three in creation
    // order would give the wrong answer. The nearest faces are at 1.5, 3.5 and 5.5.
    for (int32_t i = 0; i < 40; ++i)
        Box("Row", Vector3f(float(40 - i) * 2.0f, 0.0f, 0.0f));
    RaycastHit2D nearest[3];
    ASSERT_EQ(Physics2DQueries::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), QueryFilter2D(), nullptr, false,
                  nearest, 100.0f, 3), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(nearest[i].point.x, float(i + 1) * 2.0f - 0.5f, 1e-5f);
}

TEST_F(RayQueryWorld, TheNearestFormAgreesWithTheFirstRecordOfTheFullCast)
{
    // The single form shortens its ray as it goes; what it reports must be what the full cast,
    // which never does, puts first.
    std::vector<const Collider2D*> colliders;
    for (int32_t i = 0; i < 30; ++i)
    {
        // Six columns by five rows: i = 13 is a box at (1.7, 3.8) and depth 1. The circles with
        // odd i are triggers, and they fill the fourth column.
        const Vector3f at(float(i % 6) * 1.7f, float(i / 6) * 1.9f, float(i % 4));
        if (i % 3 == 0)
            colliders.push_back(&Circle("Circle", at, 0.6f, i % 2 == 1));
        else if (i % 3 == 1)
            colliders.push_back(&Box("Box", at, Vector2f(1.2f, 0.7f)));
        else
            colliders.push_back(&Edge("Edge", at, {{-0.8f, -0.3f}, {0.0f, 0.4f}, {0.8f, -0.3f}}));
    }
    // The fixed seed makes the engine's numbers repeatable, but standard libraries may map them to
    // floats differently, so nothing below relies on particular rays.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.0f, 11.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    QueryFilter2D normals;
    normals.filterByNormal = true;
    normals.normalAngleLow = 0.0f;
    normals.normalAngleHigh = 180.0f;
    int32_t compared = 0;
    for (int32_t i = 0; i < 400; ++i)
    {
        const Vector2f origin(coordinate(random), coordinate(random));
        const float angle = turn(random);
        const Vector2f direction(std::cos(angle), std::sin(angle));
        // Every fifth ray ignores one collider: ray 35 ignores number 5, an edge.
        const Collider2D* ignore = i % 5 == 0 ? colliders[size_t(i % 30)] : nullptr;
        // The two branches yield a temporary copy, whose life the reference extends to the end of
        // this pass, so both casts can use it.
        const QueryFilter2D& filter = i % 7 == 0 ? normals : QueryFilter2D();
        Settings().SetQueriesStartInColliders(i % 2 == 0);
        const dynamic_array<RaycastHit2D> all = Cast(origin, direction, 12.0f, filter, ignore);
        RaycastHit2D nearest;
        const int32_t count =
            Physics2DQueries::Raycast(origin, direction, filter, ignore, false, &nearest, 12.0f, 1);
        ASSERT_EQ(count, all.empty() ? 0 : 1) << "ray " << i;
        if (count == 0)
            continue;
        ++compared;
        // Exact equality: shortening the ray must not change the fraction reported, which stays
        // relative to the full length of 12.
        EXPECT_EQ(nearest.fraction, all[0].fraction) << "ray " << i;
        // Several colliders can share the lowest fraction, for example when they all hold the
        // origin, and the two forms may then name different ones. Any collider that the full list
        // has at that fraction is accepted.
        bool listedAtThatFraction = false;
        for (const RaycastHit2D& hit : all)
            listedAtThatFraction |= hit.collider == nearest.collider && hit.fraction == nearest.fraction;
        EXPECT_TRUE(listedAtThatFraction) << "ray " << i;
    }
    // More than half of the 400 rays must hit something, or the comparison would prove little.
    EXPECT_GT(compared, 200);
}
