// The submerged part of each shape kind against a plain half-plane clip of the same outline (a
// fine polygon for circles), at several turns and surface levels, and the boundary cases the
// buoyancy effector depends on: a shape resting on the surface is dry, a fully submerged one takes
// the fixture's cached mass data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/2D/Physics/Effectors/SubmergedShapePart2D.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"

using solver2d::b2Vec2;

namespace
{
// The reference answer that the tests compare with ComputeSubmergedPart2D. Without any area below
// the surface it stays at zero, centroid included.
struct SubmergedClippedPart
{
    double area = 0.0;
    double x = 0.0;
    double y = 0.0;
};

// Sutherland-Hodgman against y < surface, then the shoelace area and centroid, in double.
SubmergedClippedPart SubmergedClipBelow(const std::vector<b2Vec2>& worldOutline, float surface)
{
    std::vector<std::pair<double, double>> kept;
    const size_t count = worldOutline.size();
    for (size_t i = 0; i < count; ++i)
    {
        const b2Vec2& a = worldOutline[i];
        const b2Vec2& b = worldOutline[(i + 1) % count];
        // The comparison is strict, so a corner exactly at the surface counts as dry, in line with
        // a shape that rests on the surface.
        const bool aIn = a.y < surface;
        const bool bIn = b.y < surface;
        // The corner goes in before the crossing point of the edge that leaves it, which keeps the
        // clipped outline in its original winding.
        if (aIn)
            kept.emplace_back(a.x, a.y);
        if (aIn != bIn)
        {
            // The ends lie on different sides here, so their heights differ and the division is
            // never by zero. An edge from y = -0.5 to 0.5 with the surface at 0 gives t = 0.5, its
            // middle.
            const double t = (double(surface) - a.y) / (double(b.y) - a.y);
            kept.emplace_back(a.x + t * (double(b.x) - a.x), double(surface));
        }
    }
    SubmergedClippedPart part;
    double cx = 0.0, cy = 0.0;
    // With nothing kept the loop does not run, so the modulo by the size is never taken with zero.
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const auto& [x0, y0] = kept[i];
        const auto& [x1, y1] = kept[(i + 1) % kept.size()];
        // The cross product is positive for a counter-clockwise outline. A clockwise one would
        // give a negative area, so callers have to list their points counter-clockwise.
        const double cross = x0 * y1 - x1 * y0;
        part.area += 0.5 * cross;
        cx += (x0 + x1) * cross;
        cy += (y0 + y1) * cross;
    }
    // A dry outline has no centroid to divide out, so x and y stay 0.
    if (part.area != 0.0)
    {
        part.x = cx / (6.0 * part.area);
        part.y = cy / (6.0 * part.area);
    }
    return part;
}

solver2d::b2Pose SubmergedPoseOf(const b2Vec2& position, float degrees)
{
    return {position, solver2d::b2Rotation::FromAngle(degrees * 0.017453292f)};
}

// The surface is a height in the world, so the local points have to be moved by the pose before
// they are clipped.
std::vector<b2Vec2> SubmergedWorldPoints(const b2Vec2* points, int32_t count, const solver2d::b2Pose& pose)
{
    std::vector<b2Vec2> world;
    for (int32_t i = 0; i < count; ++i)
        world.push_back(solver2d::Apply(pose, points[i]));
    return world;
}

solver2d::b2MassProperties SubmergedMassOf(const solver2d::b2Shape& shape)
{
    // At density 1 this plays the part of the mass data that a fixture keeps, which
    // ComputeSubmergedPart2D takes for a shape wholly under the surface.
    solver2d::b2MassProperties mass{};
    shape.ComputeMassProperties(&mass, 1.0f);
    return mass;
}

// One turn of the shape and one surface height. The poses made from it have y = 0, so the height
// is also measured from the shape's origin.
struct SubmergedCutCase
{
    float degrees;
    float surface;
};

// The list reaches past plain cuts. No corner of the pentagon is more than about 0.56 from its
// origin, so 0.69 puts it wholly under the surface and -0.6 leaves it dry.
const SubmergedCutCase kSubmergedCuts[] = {{0.0f, 0.0f}, {30.0f, 0.1f}, {45.0f, -0.3f}, {100.0f, 0.45f}, {-70.0f, -0.6f},
    {12.5f, 0.69f}, {180.0f, 0.2f}};
} // namespace

TEST(SubmergedShapePart2DTests, APolygonCutByTheSurfaceMatchesAHalfPlaneClipAtEveryTurn)
{
    solver2d::b2PolygonShape box;
    // The box is off centre and turned within its own body, so a mistake in applying the local
    // points or the pose shows in the result.
    box.SetRectangle(0.5f, 0.35f, {0.1f, -0.05f}, 0.2f);
    const b2Vec2 pentagon[5] = {{0.0f, -0.5f}, {0.55f, -0.1f}, {0.3f, 0.45f}, {-0.35f, 0.4f}, {-0.5f, -0.15f}};
    solver2d::b2PolygonShape fivePoints;
    fivePoints.Set(pentagon, 5);
    for (const solver2d::b2PolygonShape* polygon : {&box, &fivePoints})
    {
        for (const SubmergedCutCase& cut : kSubmergedCuts)
        {
            SCOPED_TRACE(testing::Message() << polygon->m_pointCount << " points at " << cut.degrees << " degrees, surface "
                                            << cut.surface);
            const solver2d::b2Pose pose = SubmergedPoseOf({2.0f, 0.0f}, cut.degrees);
            const SubmergedClippedPart wanted = SubmergedClipBelow(SubmergedWorldPoints(polygon->m_points, polygon->m_pointCount, pose), cut.surface);
            // The area starts at -1, which no case expects, so an output that was never written
            // fails the check.
            float area = -1.0f;
            b2Vec2 centroid = {0.0f, 0.0f};
            ASSERT_TRUE(ComputeSubmergedPart2D(*polygon, SubmergedMassOf(*polygon), pose, cut.surface, area, centroid));
            EXPECT_NEAR(area, wanted.area, 1e-5);
            // The centroid of a sliver is a quotient of two tiny numbers, and the reference leaves
            // it at 0 when nothing is wet, so it is compared only for a part of some size.
            if (wanted.area > 1e-4)
            {
                EXPECT_NEAR(centroid.x, wanted.x, 1e-4);
                EXPECT_NEAR(centroid.y, wanted.y, 1e-4);
            }
        }
    }
}

TEST(SubmergedShapePart2DTests, ABoxHalfUnderTheSurfaceHasHalfItsAreaWithTheCentroidOfTheLowerHalf)
{
    solver2d::b2PolygonShape box;
    box.SetRectangle(0.5f, 0.5f);
    float area = 0.0f;
    b2Vec2 centroid = {0.0f, 0.0f};
    // The unit box spans y from 1.5 to 2.5 and the surface is at 2, so the wet half is 1 by 0.5
    // with its centroid at 1.75.
    ASSERT_TRUE(ComputeSubmergedPart2D(box, SubmergedMassOf(box), SubmergedPoseOf({3.0f, 2.0f}, 0.0f), 2.0f, area, centroid));
    EXPECT_FLOAT_EQ(area, 0.5f);
    EXPECT_NEAR(centroid.x, 3.0f, 1e-6);
    EXPECT_NEAR(centroid.y, 1.75f, 1e-6);
}

TEST(SubmergedShapePart2DTests, DryAndFullySubmergedPolygonsTakeNothingOrTheCachedMassData)
{
    solver2d::b2PolygonShape box;
    box.SetRectangle(0.5f, 0.5f);
    solver2d::b2MassProperties mass = SubmergedMassOf(box);
    // A cached centroid off the outline's centre shows that a submerged shape reads the cache.
    mass.area = 7.0f;
    mass.center = {0.25f, 0.0f};
    // The quarter turn takes the cached centre (0.25, 0) to (0, 0.25), and the position moves it
    // to (1, 0.25). Without the turn it would be at (1.25, 0).
    const solver2d::b2Pose pose = SubmergedPoseOf({1.0f, 0.0f}, 90.0f);
    float area = -1.0f;
    b2Vec2 centroid = {0.0f, 0.0f};
    // The top of the box is at 0.5, just under this surface. The outline's real area is 1, so a
    // result of 7 can come only from the cached data.
    ASSERT_TRUE(ComputeSubmergedPart2D(box, mass, pose, 0.51f, area, centroid));
    EXPECT_EQ(area, 7.0f);
    EXPECT_NEAR(centroid.x, 1.0f, 1e-6);
    EXPECT_NEAR(centroid.y, 0.25f, 1e-6);
    // Resting on the surface: the bottom corners are at depth 0, not below it.
    ASSERT_TRUE(ComputeSubmergedPart2D(box, mass, pose, -0.5f, area, centroid));
    EXPECT_EQ(area, 0.0f);
    ASSERT_TRUE(ComputeSubmergedPart2D(box, mass, pose, -3.0f, area, centroid));
    EXPECT_EQ(area, 0.0f);
}

TEST(SubmergedShapePart2DTests, ACircleMatchesAFinePolygonAndIsHalfWetWithItsCentreAtTheSurface)
{
    solver2d::b2CircleShape circle;
    circle.m_radius = 0.75f;
    // The circle is off the body's origin, so its world centre depends on the turn as well as on
    // the position.
    circle.m_p = {0.2f, -0.1f};
    const solver2d::b2Pose pose = SubmergedPoseOf({-1.0f, 1.0f}, 40.0f);
    const b2Vec2 centre = solver2d::Apply(pose, circle.m_p);
    std::vector<b2Vec2> fine;
    // An inscribed polygon of 8192 sides is smaller than the disc by about one part in ten
    // million, far below the tolerances used here.
    for (int32_t i = 0; i < 8192; ++i)
    {
        const double angle = 2.0 * 3.141592653589793 * i / 8192.0;
        fine.push_back({centre.x + float(0.75 * std::cos(angle)), centre.y + float(0.75 * std::sin(angle))});
    }
    // The levels run from a thin sliver at the bottom to nearly the whole disc of radius 0.75, on
    // both sides of the centre.
    for (float level : {-0.74f, -0.5f, -0.1f, 0.0f, 0.3f, 0.7f, 0.749f})
    {
        SCOPED_TRACE(testing::Message() << "surface " << level << " above the centre");
        const SubmergedClippedPart wanted = SubmergedClipBelow(fine, centre.y + level);
        float area = 0.0f;
        b2Vec2 centroid = {0.0f, 0.0f};
        ASSERT_TRUE(ComputeSubmergedPart2D(circle, SubmergedMassOf(circle), pose, centre.y + level, area, centroid));
        // The tolerance grows with the area, and the small constant keeps it usable for the sliver
        // at -0.74.
        EXPECT_NEAR(area, wanted.area, 2e-4 * wanted.area + 1e-6);
        EXPECT_NEAR(centroid.x, wanted.x, 1e-4);
        EXPECT_NEAR(centroid.y, wanted.y, 2e-4);
    }

    float area = 0.0f;
    b2Vec2 centroid = {0.0f, 0.0f};
    ASSERT_TRUE(ComputeSubmergedPart2D(circle, SubmergedMassOf(circle), pose, centre.y, area, centroid));
    // Half a disc has the area pi r^2 / 2, about 0.884 here, and its centroid lies 4r / (3 pi),
    // about 0.318, below the flat side.
    EXPECT_NEAR(area, 0.5f * solver2d::kSolverPi * 0.75f * 0.75f, 1e-6);
    EXPECT_NEAR(centroid.y, centre.y - 4.0f * 0.75f / (3.0f * solver2d::kSolverPi), 1e-5);
    // Touching the surface from above is dry; over the top the whole disc is wet at its centre.
    ASSERT_TRUE(ComputeSubmergedPart2D(circle, SubmergedMassOf(circle), pose, centre.y - 0.75f, area, centroid));
    // The depth is a rounded difference of floats, so a trace of area is accepted where the
    // surface just touches the circle.
    EXPECT_LT(area, solver2d::kSolverEpsilon);
    ASSERT_TRUE(ComputeSubmergedPart2D(circle, SubmergedMassOf(circle), pose, centre.y + 0.76f, area, centroid));
    // These checks are exact: a wholly wet circle has to give its closed form and its own centre,
    // not the outcome of a cut.
    EXPECT_EQ(area, solver2d::kSolverPi * 0.75f * 0.75f);
    EXPECT_EQ(centroid.x, centre.x);
    EXPECT_EQ(centroid.y, centre.y);
}

TEST(SubmergedShapePart2DTests, APartlyWetCapsuleIsCutAsItsEnclosingBoxAndAWetOneIsTheTrueCapsule)
{
    solver2d::b2CapsuleShape capsule;
    capsule.SetVertical(0.5f, 1.0f);
    const solver2d::b2MassProperties mass = SubmergedMassOf(capsule);
    const solver2d::b2Pose pose = SubmergedPoseOf({0.0f, 0.0f}, 0.0f);
    float area = 0.0f;
    b2Vec2 centroid = {0.0f, 0.0f};
    ASSERT_TRUE(ComputeSubmergedPart2D(capsule, mass, pose, 0.0f, area, centroid));
    // The capsule is 1 wide and 2 high, so half of its enclosing box is 1. Half of the true
    // capsule would be about 0.893, which tells the two apart.
    EXPECT_NEAR(area, 1.0f, 1e-6);
    EXPECT_NEAR(centroid.y, -0.5f, 1e-6);

    const solver2d::b2Pose turned = SubmergedPoseOf({1.0f, 0.0f}, 30.0f);
    // The box is rebuilt from the two cap centres: 0.5, the radius, outwards along the axis and
    // 0.5 to either side. The corners run counter-clockwise, as the clip needs for a positive
    // area.
    const b2Vec2 along = solver2d::Rotate(turned.rotation, {0.0f, 1.0f});
    const b2Vec2 side = {-along.y, along.x};
    const b2Vec2 c1 = solver2d::Apply(turned, capsule.m_center1);
    const b2Vec2 c2 = solver2d::Apply(turned, capsule.m_center2);
    const std::vector<b2Vec2> box = {c1 - 0.5f * along + 0.5f * side, c1 - 0.5f * along - 0.5f * side,
        c2 + 0.5f * along - 0.5f * side, c2 + 0.5f * along + 0.5f * side};
    const SubmergedClippedPart wanted = SubmergedClipBelow(box, 0.2f);
    ASSERT_TRUE(ComputeSubmergedPart2D(capsule, mass, turned, 0.2f, area, centroid));
    EXPECT_NEAR(area, wanted.area, 1e-5);
    EXPECT_NEAR(centroid.x, wanted.x, 1e-4);
    EXPECT_NEAR(centroid.y, wanted.y, 1e-4);

    // The surface is above the top at y = 1, so the exact cached area is taken: a 1 by 1 middle
    // and two half discs, about 1.785 against the box's 2.
    ASSERT_TRUE(ComputeSubmergedPart2D(capsule, mass, pose, 1.5f, area, centroid));
    EXPECT_EQ(area, mass.area);
    EXPECT_NEAR(area, 1.0f + solver2d::kSolverPi * 0.25f, 1e-5);
}

TEST(SubmergedShapePart2DTests, EdgesHaveNoSubmergedPart)
{
    solver2d::b2EdgeShape edge;
    edge.Set({-1.0f, -1.0f}, {1.0f, -1.0f});
    // Starting at 1 shows that the call sets the area to 0 even when it returns false.
    float area = 1.0f;
    b2Vec2 centroid = {0.0f, 0.0f};
    // The edge lies wholly below the surface, so false means that the shape has no area to
    // submerge. A dry polygon returns true with an area of 0 instead.
    EXPECT_FALSE(ComputeSubmergedPart2D(edge, SubmergedMassOf(edge), SubmergedPoseOf({0.0f, 0.0f}, 0.0f), 0.0f, area, centroid));
    EXPECT_EQ(area, 0.0f);
}
