/*
 * Checks the overlap queries against a small fixed scene: which colliders are found, in what
 * order, under which filters, and how close a shape must come to count as touching. The fixture
 * class builds the scene and wraps the queries so that a result becomes a list of game object
 * names to compare. Groups of colliders stand far apart along x, so a test can probe one group
 * without meeting the others. The last test uses the base fixture directly and so runs without
 * this scene.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/Tests/Physics2DQueryTest.h"
#include "Runtime/2D/Solver/Collision/Distance.h"

namespace
{
// Keeps both order and duplicates, so comparing the names also checks the sorting and that a
// collider is listed once. The entries are dereferenced and must not be null.
std::vector<std::string> OverlapNames(const dynamic_array<Collider2D*>& colliders)
{
    std::vector<std::string> names;
    for (const Collider2D* collider : colliders)
        names.push_back(collider->GetGameObjectPtr()->GetName());
    return names;
}

using OverlapNameList = std::vector<std::string>;

// Boxes stacked at one spot on three depths, a trigger circle, an open chain of three edges, a
// horizontal capsule and one collider of two boxes, each well apart from the others.
class OverlapQueryWorld : public Physics2DQueryTest
{
protected:
    void SetUp() override
    {
        Box("Near", Vector3f(0.0f, 0.0f, -1.0f));
        Box("Middle", Vector3f(0.0f, 0.0f, 1.0f));
        Box("Far", Vector3f(0.0f, 0.0f, 3.0f));
        Circle("Trigger", Vector3f(5.0f, 0.0f, 0.0f), 0.5f, true);
        // Four points make three edges, covering x 10 to 13 at y 0.
        m_Chain = &Edge("Chain", Vector3f(10.0f, 0.0f, 0.0f), {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}});
        // Radius 0.5 and total length 2 put the capsule over x 19 to 21 and y -0.5 to 0.5.
        Capsule("Capsule", Vector3f(20.0f, 0.0f, 0.0f), Vector2f(2.0f, 1.0f), CapsuleCollider2D::kHorizontal);
        // The two boxes are centred at x 29 and 31 and belong to one collider, so a wide query
        // meets both shapes.
        MultiBox("Pair", Vector3f(30.0f, 0.0f, 0.0f), {{{-1.0f, 0.0f}, {0.4f, 0.4f}}, {{1.0f, 0.0f}, {0.4f, 0.4f}}});
    }

    OverlapNameList Point(const Vector2f& point, const QueryFilter2D& filter = QueryFilter2D())
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        Physics2DQueries::OverlapPointAll(point, filter, nullptr, found);
        return OverlapNames(found);
    }
    OverlapNameList CircleAt(const Vector2f& centre, float radius)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        Physics2DQueries::OverlapCircleAll(centre, radius, QueryFilter2D(), nullptr, found);
        return OverlapNames(found);
    }
    OverlapNameList BoxAt(const Vector2f& centre, const Vector2f& size, float angle = 0.0f)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        Physics2DQueries::OverlapBoxAll(centre, size, angle, QueryFilter2D(), nullptr, found);
        return OverlapNames(found);
    }
    OverlapNameList CapsuleAt(const Vector2f& centre, const Vector2f& size, int32_t direction)
    {
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        Physics2DQueries::OverlapCapsuleAll(centre, size, direction, 0.0f, QueryFilter2D(), nullptr, found);
        return OverlapNames(found);
    }

    // Kept because a later test uses the chain itself as the query shape.
    EdgeCollider2D* m_Chain = nullptr;
};
} // namespace

TEST_F(OverlapQueryWorld, ResultsComeByIncreasingDepthAndTheSingleFormsTakeTheNearest)
{
    EXPECT_EQ(Point(Vector2f(0.0f, 0.0f)), (OverlapNameList{"Near", "Middle", "Far"}));
    EXPECT_EQ(BoxAt(Vector2f(0.0f, 0.0f), Vector2f(0.2f, 0.2f)), (OverlapNameList{"Near", "Middle", "Far"}));
    // The turned box still meets all three stacked boxes, so the single form has to choose; it
    // must return the one at the lowest depth, -1.
    const Collider2D* nearest = Physics2DQueries::OverlapBox(Vector2f(0.0f, 0.0f), Vector2f(0.2f, 0.2f), 30.0f,
        QueryFilter2D(), nullptr);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->GetGameObjectPtr()->GetName(), std::string("Near"));
    // Nothing stands at x 100, and the single form reports that as null.
    EXPECT_EQ(Physics2DQueries::OverlapPoint(Vector2f(100.0f, 0.0f), QueryFilter2D(), nullptr), nullptr);
}

TEST_F(OverlapQueryWorld, DepthFilterAcceptsTheClosedRangeOrItsOutside)
{
    struct Case
    {
        const char* name;
        float low, high;
        bool outside;
        OverlapNameList want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Traced with the depths -1, 1 and 3: the range -1 to 1 keeps Near and Middle, as both ends
    // count. Its outside leaves only Far, because -1 and 1 lie on the bounds and still belong to
    // the range. The limits 3 and 1 act as 1 to 3 and keep Middle and Far.
    const Case cases[] = {
        {"infinite limits, swapped, let every depth through", inf, -inf, false, {"Near", "Middle", "Far"}},
        {"the closed range keeps both ends", -1.0f, 1.0f, false, {"Near", "Middle"}},
        {"outside rejects the exact low bound", -1.0f, 1.0f, true, {"Far"}},
        {"limits given high first are ordered", 3.0f, 1.0f, false, {"Middle", "Far"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new filter for each case, so no limit carries over from the one before.
        QueryFilter2D filter;
        filter.filterByDepth = true;
        filter.depthLow = c.low;
        filter.depthHigh = c.high;
        filter.depthOutside = c.outside;
        EXPECT_EQ(Point(Vector2f(0.0f, 0.0f), filter), c.want);
    }
}

TEST_F(OverlapQueryWorld, LayerFilterAndIgnoredCollider)
{
    scope->MakeNode("unused");
    Box("Layered", Vector3f(40.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f), 9);
    QueryFilter2D filter;
    filter.filterByLayer = true;
    // A layer passes when its bit is set in the mask. 1 << 9 is 512 and admits layer 9 alone; the
    // complement below admits every other layer, so the same box disappears.
    filter.layerMask = 1 << 9;
    EXPECT_EQ(Point(Vector2f(40.0f, 0.0f), filter), (OverlapNameList{"Layered"}));
    filter.layerMask = ~(1 << 9);
    EXPECT_EQ(Point(Vector2f(40.0f, 0.0f), filter), OverlapNameList{});

    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // With no collider ignored this returns the one at the lowest depth, which is Near. Ignoring
    // it in the next query leaves Middle and Far.
    const Collider2D* middle = Physics2DQueries::OverlapPoint(Vector2f(0.0f, 0.0f), QueryFilter2D(), nullptr);
    Physics2DQueries::OverlapPointAll(Vector2f(0.0f, 0.0f), QueryFilter2D(), middle, found);
    EXPECT_EQ(OverlapNames(found), (OverlapNameList{"Middle", "Far"}));
}

TEST_F(OverlapQueryWorld, TriggersNeedBothTheFilterAndTheSettings)
{
    // Goes through all four combinations; the trigger may be found only when the filter and the
    // settings both allow it.
    for (const bool includeTriggers : {false, true})
        for (const bool hitTriggers : {false, true})
        {
            SCOPED_TRACE(testing::Message() << includeTriggers << hitTriggers);
            Settings().SetQueriesHitTriggers(hitTriggers);
            QueryFilter2D filter;
            filter.includeTriggers = includeTriggers;
            // The point is the centre of the trigger circle, with no other collider nearby, so an
            // empty result means the trigger was skipped.
            const bool found = !Point(Vector2f(5.0f, 0.0f), filter).empty();
            EXPECT_EQ(found, includeTriggers && hitTriggers);
        }
}

TEST_F(OverlapQueryWorld, AColliderWithSeveralShapesIsListedOnce)
{
    // The query covers x 28 to 32 and so meets both boxes of the pair; the one below covers 9.5 to
    // 13.5 and meets all three edges. Each collider must still be named once.
    EXPECT_EQ(BoxAt(Vector2f(30.0f, 0.0f), Vector2f(4.0f, 1.0f)), (OverlapNameList{"Pair"}));
    EXPECT_EQ(BoxAt(Vector2f(11.5f, 0.0f), Vector2f(4.0f, 1.0f)), (OverlapNameList{"Chain"})) << "three edges";
}

TEST_F(OverlapQueryWorld, QueryShapesHaveTheirMinimumSizesAndSkin)
{
    // The box "Middle" has its face at x = 0.5 and its skin out to 0.51.
    EXPECT_EQ(CircleAt(Vector2f(0.505f, 0.0f), 0.000005f), OverlapNameList{}) << "below 1e-5 a circle is a point";
    // Same spot as above, 0.005 beyond the face, but now the query counts as a circle and the skin
    // of the boxes is enough to touch. The count is 3 because the stacked boxes share this face.
    EXPECT_EQ(CircleAt(Vector2f(0.505f, 0.0f), 0.00001f).size(), 3u) << "1e-5 is a circle";
    EXPECT_EQ(CircleAt(Vector2f(0.5f, 0.0f), 0.000005f).size(), 3u) << "a point on the face is inside";

    // A box of size (0, 0) is a square of half extent 1e-4 with the 0.01 skin: it reaches 0.0101.
    EXPECT_EQ(BoxAt(Vector2f(0.5199f, 0.0f), Vector2f(0.0f, 0.0f)).size(), 3u);
    // The near side of the query is at 0.5205 - 0.0101 = 0.5104, past the skin at 0.51. In the
    // check above it is 0.5199 - 0.0101 = 0.5098, which still touches.
    EXPECT_EQ(BoxAt(Vector2f(0.5205f, 0.0f), Vector2f(0.0f, 0.0f)), OverlapNameList{});

    // Capsule (2, 1) horizontal: radius 0.5 around caps at +-(0.5, 0), probed with the unit box
    // (faces at +-0.5, skin to +-0.51).
    struct CapsuleCase
    {
        Vector2f centre;
        Vector2f size;
        int32_t direction;
        bool touches;
    };
    // The cases come in pairs on either side of contact. At centre x -1.52 the rounded end reaches
    // -0.52 and misses the skin at -0.51; at -1.505 it reaches -0.505 and touches. The second pair
    // tests the long side in the same way, and the last four repeat this with direction 0 and the
    // size turned upright.
    const CapsuleCase capsules[] = {
        {{-1.52f, 0.0f}, {2.0f, 1.0f}, 1, false},
        {{-1.505f, 0.0f}, {2.0f, 1.0f}, 1, true},
        {{-0.5f, 1.02f}, {2.0f, 1.0f}, 1, false},
        {{-0.5f, 1.005f}, {2.0f, 1.0f}, 1, true},
        {{0.0f, -1.52f}, {1.0f, 2.0f}, 0, false},
        {{0.0f, -1.505f}, {1.0f, 2.0f}, 0, true},
        {{1.02f, -1.0f}, {1.0f, 2.0f}, 0, false},
        {{1.005f, -1.0f}, {1.0f, 2.0f}, 0, true},
    };
    for (const CapsuleCase& c : capsules)
        EXPECT_EQ(CapsuleAt(c.centre, c.size, c.direction).size(), c.touches ? 3u : 0u)
            << c.centre.x << ", " << c.centre.y << " direction " << c.direction;

    // The query capsule against the capsule collider (radius 0.5, caps at (19.5, 0) and (20.5, 0)).
    EXPECT_EQ(CircleAt(Vector2f(21.0f + 0.049f, 0.0f), 0.05f), (OverlapNameList{"Capsule"}));
    // Here only the radii count, with no skin added: the limit is 0.5 + 0.05 = 0.55 from the cap
    // centre at 20.5. This circle is 0.551 away and misses, while the one above is 0.549 away and
    // touches.
    EXPECT_EQ(CircleAt(Vector2f(21.0f + 0.051f, 0.0f), 0.05f), OverlapNameList{});
    // Tests the flat side between the caps: the circle's lowest point is at y 0.499, just under
    // the side at 0.5.
    EXPECT_EQ(CircleAt(Vector2f(20.0f, 0.5f + 0.049f), 0.05f), (OverlapNameList{"Capsule"}));
}

TEST_F(OverlapQueryWorld, NonFiniteQueriesFindNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector2f nanPoint(nan, 0.0f);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    EXPECT_EQ(Physics2DQueries::OverlapPointAll(nanPoint, QueryFilter2D(), nullptr, found), 0);
    EXPECT_EQ(Physics2DQueries::OverlapCircleAll(Vector2f(0.0f, 0.0f), nan, QueryFilter2D(), nullptr, found), 0);
    EXPECT_EQ(Physics2DQueries::OverlapBoxAll(Vector2f(0.0f, 0.0f), Vector2f(nan, 1.0f), 0.0f, QueryFilter2D(),
                  nullptr, found), 0);
    // The angle is a separate argument from the size, so a sound size must not let a NaN angle
    // through.
    EXPECT_EQ(Physics2DQueries::OverlapBoxAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), nan, QueryFilter2D(),
                  nullptr, found), 0);
    EXPECT_EQ(Physics2DQueries::OverlapCapsuleAll(nanPoint, Vector2f(1.0f, 1.0f), 0, 0.0f, QueryFilter2D(), nullptr,
                  found), 0);
    EXPECT_TRUE(found.empty());

    // Why the guard: the tree's box test lets NaN bounds through to every leaf.
    const solver2d::b2Bounds nanBounds = {{nan, nan}, {nan, nan}};
    const solver2d::b2Bounds leaf = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Comparisons with NaN are false, so a test that looks for a gap between the boxes finds none
    // and reports an overlap.
    EXPECT_TRUE(solver2d::BoundsOverlap(leaf, nanBounds));
}

TEST_F(OverlapQueryWorld, OverlapColliderTestsEveryChildAndExcludesItselfAndItsBody)
{
    // Only the chain's third edge (x 12..13) meets this box.
    BoxCollider2D& probe = Box("Probe", Vector3f(12.5f, 0.05f, 0.0f), Vector2f(0.4f, 0.2f));
    Collider2D& chain = *m_Chain;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // The probe covers x 12.3 to 12.7 and crosses y 0. A query that tested only the chain's first
    // edge, x 10 to 11, would miss it.
    EXPECT_EQ(Physics2DQueries::OverlapCollider(chain, nullptr, QueryFilter2D(), found), 1);
    EXPECT_EQ(OverlapNames(found), (OverlapNameList{"Probe"}));
    found.clear();
    EXPECT_EQ(Physics2DQueries::OverlapCollider(probe, nullptr, QueryFilter2D(), found), 1);
    EXPECT_EQ(OverlapNames(found), (OverlapNameList{"Chain"}));

    // Two colliders on one rigid body: the body's own colliders are never reported.
    GameObject& body = Node("Body", Vector3f(50.0f, 0.0f, 0.0f));
    auto& rigidbody = *scope->Add<Rigidbody2D>(body);
    auto& first = *scope->Add<BoxCollider2D>(body);
    auto& second = *scope->Add<CircleCollider2D>(body);
    second.SetRadius(0.3f);
    Box("Neighbour", Vector3f(50.8f, 0.0f, 0.5f));
    found.clear();
    // With a null rigid body only `first` itself is left out, so the circle on the same game
    // object is reported, under the name Body. It precedes Neighbour because its depth is 0
    // against 0.5.
    Physics2DQueries::OverlapCollider(first, nullptr, QueryFilter2D(), found);
    EXPECT_EQ(OverlapNames(found), (OverlapNameList{"Body", "Neighbour"})) << "without the rigid body";
    found.clear();
    // The list is not cleared between these two calls. Neighbour covers x 50.3 to 51.3 and the
    // circle reaches 50.3, so both colliders meet it, yet it may be listed once only.
    Physics2DQueries::OverlapCollider(first, &rigidbody, QueryFilter2D(), found);
    Physics2DQueries::OverlapCollider(second, &rigidbody, QueryFilter2D(), found);
    EXPECT_EQ(OverlapNames(found), (OverlapNameList{"Neighbour"})) << "merged, once";

    // The collider is added disabled and placed on the stacked boxes, so a result of 0 comes from
    // its having no shape to test and not from an empty spot.
    auto& empty = *scope->Add<BoxCollider2D>(Node("Disabled", Vector3f(0.0f, 0.0f, 0.0f)), false);
    EXPECT_EQ(Physics2DQueries::OverlapCollider(empty, nullptr, QueryFilter2D(), found), 0);
}

TEST_F(Physics2DQueryTest, AWorldOfOnlyTheGroundAnswersNothing)
{
    // The node gets no collider, so it adds nothing that a query could find.
    GameObject& node = Node("Bare", Vector3f(0.0f, 0.0f, 0.0f));
    (void)node;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    EXPECT_EQ(Physics2DQueries::OverlapPointAll(Vector2f(0.0f, 0.0f), QueryFilter2D(), nullptr, found), 0);
    // The box and the circle are large enough to meet anything near the origin, so an empty answer
    // shows that the ground itself is not reported.
    EXPECT_EQ(Physics2DQueries::OverlapBox(Vector2f(0.0f, 0.0f), Vector2f(100.0f, 100.0f), 0.0f, QueryFilter2D(),
                  nullptr), nullptr);
    EXPECT_EQ(Physics2DQueries::OverlapCircleAll(Vector2f(0.0f, 0.0f), 100.0f, QueryFilter2D(), nullptr, found), 0);
}
