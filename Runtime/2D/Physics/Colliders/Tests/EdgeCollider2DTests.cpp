// The edge collider in a 2D world: the welded open chain it builds, its refusals, the script
// setters' repairs and tolerances, the stored form with its checks, and the polygon message.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
constexpr float kEdgeNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kEdgeInf = std::numeric_limits<float>::infinity();

// googletest constructs a new fixture object for each test, so the member initializer of scope
// gives every test its own world, and no node or collider carries over.
class EdgeCollider2DTest : public testing::Test
{
protected:
    // The scale goes on the node before the collider exists, so the chain SetPoints builds is
    // already scaled. The result of SetPoints is dropped here, and it refuses fewer than two
    // points, so callers pass at least two.
    EdgeCollider2D* Edge(const std::vector<Vector2f>& points, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject* node = scope->MakeNode("edge");
        node->GetTransform()->SetLocalScale(scale);
        auto* edge = scope->Add<EdgeCollider2D>(*node);
        edge->SetPoints(points.data(), points.size());
        return edge;
    }
    // Gives null unless the collider holds exactly one shape and that shape is a chain, which is
    // what makes the downcast valid. The pointer is borrowed from the collider's shape, so fetch
    // it after the setters whose effect is to be read.
    static const solver2d::b2ChainShape* ChainOf(const EdgeCollider2D& edge)
    {
        if (edge.GetShapes().size() != 1 || edge.GetShapes()[0]->GetShape()->m_type != solver2d::kShapeChain)
            return nullptr;
        return static_cast<const solver2d::b2ChainShape*>(edge.GetShapes()[0]->GetShape());
    }

    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
};
} // namespace

TEST_F(EdgeCollider2DTest, TheChainWeldsClosePointsStaysOpenAndRefusesWhatCollapses)
{
    struct Row
    {
        const char* what;
        std::vector<Vector2f> points;
        Vector3f scale;
        std::vector<Vector2f> chain; // empty: refused with error state 1
    };
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    // Rows one to three bracket the weld distance: a gap of 0.001 is merged, one of 0.0071 is
    // kept. In the zero-scale row x is multiplied by 0, so all three points land on (0, 0) and no
    // edge remains. In the mirrored row (1, 1) becomes (1 * -2, 1 * 3) = (-2, 3).
    const Row rows[] = {
        {"a point closer than the weld distance is dropped", {{0, 0}, {1, 0}, {1.001f, 0}, {2, 0}}, unit,
            {{0, 0}, {1, 0}, {2, 0}}},
        {"two points 0.001 apart", {{0, 0}, {0.001f, 0}}, unit, {}},
        {"just beyond the weld distance", {{0, 0}, {0.0071f, 0}}, unit, {{0, 0}, {0.0071f, 0}}},
        {"a closed-looking polyline stays open", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, unit,
            {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {"a zero scale across the line collapses it", {{0, 0}, {1, 0}, {2, 0}}, Vector3f(0, 1, 1), {}},
        {"a mirrored, stretched scale reshapes it", {{0, 0}, {1, 1}}, Vector3f(-2, 3, 1), {{0, 0}, {-2, 3}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EdgeCollider2D* edge = Edge(row.points, row.scale);
        const solver2d::b2ChainShape* chain = ChainOf(*edge);
        // A refused row must show both an empty shape list and the error state. The continue keeps
        // the null chain away from the reads below.
        if (row.chain.empty())
        {
            EXPECT_TRUE(edge->GetShapes().empty());
            EXPECT_EQ(edge->GetErrorState(), kCollider2DErrorNothingUsable);
            continue;
        }
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(edge->GetErrorState(), kCollider2DErrorNone);
        // The counts must agree before the loop, because it indexes m_points by the expected size.
        ASSERT_EQ(chain->m_pointCount, int32_t(row.chain.size()));
        for (size_t i = 0; i < row.chain.size(); ++i)
        {
            EXPECT_NEAR(chain->m_points[i].x, row.chain[i].x, 1e-6f) << "point " << i;
            EXPECT_NEAR(chain->m_points[i].y, row.chain[i].y, 1e-6f) << "point " << i;
        }
        EXPECT_FALSE(chain->m_hasPrevVertex || chain->m_hasNextVertex) << "an open chain has no ghosts";
        // Welding affects the built chain only: the first row builds 3 points while the collider
        // still reports 4.
        EXPECT_EQ(edge->GetPointCount(), int32_t(row.points.size())) << "the stored points keep every point";
    }
}

TEST_F(EdgeCollider2DTest, SetPointsRefusesFewerThanTwoAndRepairsNonFinitePoints)
{
    EdgeCollider2D* edge = Edge({{0, 0}, {1, 0}, {2, 0}});
    const Vector2f one(5.0f, 5.0f);
    EXPECT_FALSE(edge->SetPoints(&one, 1));
    EXPECT_FALSE(edge->SetPoints(nullptr, 0));
    ASSERT_EQ(edge->GetPointCount(), 3) << "a refusal keeps the old points";
    EXPECT_EQ(edge->GetEdgeCount(), 2);

    // One bad coordinate costs the whole point: (NaN, 4) becomes (0, 0), not (0, 4), and (3,
    // infinity) does the same.
    const Vector2f poisoned[3] = {{1, 1}, {kEdgeNaN, 4}, {3, kEdgeInf}};
    ASSERT_TRUE(edge->SetPoints(poisoned, 3));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(0.0f, 0.0f));
    EXPECT_EQ(edge->GetPoints()[2], Vector2f(0.0f, 0.0f));
    // The two repaired points now coincide, but (1, 1) and (0, 0) still differ, which is enough
    // for one edge.
    ASSERT_NE(ChainOf(*edge), nullptr) << "the repaired points build";
}

TEST_F(EdgeCollider2DTest, TheOffsetShiftsThePointsAndTheRadiusAddsToTheSkinUnscaled)
{
    EdgeCollider2D* edge = Edge({{0, 0}, {1, 0}}, Vector3f(2.0f, 2.0f, 1.0f));
    edge->SetOffset(Vector2f(0.5f, 1.0f));
    edge->SetEdgeRadius(0.25f);
    // The offset is added before the scale: the first point is ((0 + 0.5) * 2, (0 + 1) * 2) = (1,
    // 2) and the second has x = (1 + 0.5) * 2 = 3. Scaling first would give 0.5 and 2.5 for x.
    const solver2d::b2ChainShape* chain = ChainOf(*edge);
    ASSERT_NE(chain, nullptr);
    EXPECT_NEAR(chain->m_points[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(chain->m_points[0].y, 2.0f, 1e-6f);
    EXPECT_NEAR(chain->m_points[1].x, 3.0f, 1e-6f);
    // The radius stays 0.25 under the scale of 2, where a scaled one would be 0.5; the solver's
    // contact offset is added on top.
    EXPECT_NEAR(chain->m_radius, 0.25f + solver2d::b2DefaultContactOffset, 1e-7f);

    struct Row
    {
        float given;
        float stored;
    };
    // The setter keeps the radius within 0 to 1,000,000 and turns NaN into 0. The 0.3 row must
    // stay last, since the tolerance check after the loop starts from that stored value.
    for (const Row& row : {Row{-1.0f, 0.0f}, Row{kEdgeNaN, 0.0f}, Row{5e6f, 1000000.0f}, Row{0.3f, 0.3f}})
    {
        SCOPED_TRACE(row.given);
        edge->SetEdgeRadius(row.given);
        EXPECT_EQ(edge->GetEdgeRadius(), row.stored);
    }
    // The difference from 0.3 is 5e-7, under the tolerance yet large enough to be a different
    // float, so an exact comparison can tell whether it was stored.
    edge->SetEdgeRadius(0.3000005f);
    EXPECT_EQ(edge->GetEdgeRadius(), 0.3f) << "a change within 1e-6 is ignored";
}

TEST_F(EdgeCollider2DTest, ResetGivesTheUnitLineAndAPolygonMessageTakesTheFirstPath)
{
    // Three points away from the default line make it visible that Reset replaces both the count
    // and the positions.
    EdgeCollider2D* edge = Edge({{0, 0}, {3, 0}, {4, 1}});
    edge->Reset();
    ASSERT_EQ(edge->GetPointCount(), 2);
    EXPECT_EQ(edge->GetPoints()[0], Vector2f(-0.5f, 0.0f));
    EXPECT_EQ(edge->GetPoints()[1], Vector2f(0.5f, 0.0f));

    Polygon2D polygon(kMemTempAlloc);
    const Vector2f lone(1.0f, 1.0f);
    polygon.SetOnePath(&lone, 1);
    edge->SetPolygonPath(polygon);
    EXPECT_EQ(edge->GetPointCount(), 2) << "a one-point path is ignored";
    const Vector2f path[3] = {{0, 0}, {0, 2}, {2, 2}};
    polygon.SetOnePath(path, 3);
    edge->SetPolygonPath(polygon);
    ASSERT_EQ(edge->GetPointCount(), 3);
    EXPECT_EQ(edge->GetPoints()[2], Vector2f(2.0f, 2.0f));
}

TEST_F(EdgeCollider2DTest, TheStoredFormLoadsAndItsChecksRepairRadiusAndPoints)
{
    // This object comes from its type record and is not put on a node, so the test reads stored
    // fields only and never looks at shapes.
    auto* edge = static_cast<EdgeCollider2D*>(scope->MakeObject(EdgeCollider2D::GetClassTypeRecord()));
    TypeTree tree;
    BuildStoredTree(tree, *edge, "EdgeCollider2D");
    TypeTreeIterator points = FindStoredChild(tree.Root(), "m_Points");
    ASSERT_FALSE(points.IsNull());
    EXPECT_STREQ(points.Type(), "vector");
    EXPECT_EQ(points.GetNode().m_MetaFlag & 0x200000u, 0u) << "only the element carries the flag";
    // The vector nests as m_Points, then Array, then data, so the element node sits two levels
    // below the field.
    TypeTreeIterator element = FindStoredChild(FindStoredChild(points, "Array"), "data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(element.Type(), "Vector2f");
    EXPECT_EQ(element.GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(FindStoredChild(element, "x").GetNode().m_MetaFlag & 0x200000u, 0u);

    struct Row
    {
        const char* what;
        float radius;
        Vector2f point;
        float storedRadius;
        Vector2f storedPoint;
    };
    const Row rows[] = {
        {"in range", 0.5f, {2, 3}, 0.5f, {2, 3}},
        {"a NaN radius and point", kEdgeNaN, {kEdgeNaN, 3}, 0.0f, {0, 0}},
        {"a negative radius", -1.0f, {kEdgeInf, 0}, 0.0f, {0, 0}},
        {"a huge radius", 3e7f, {1, 1}, 1000000.0f, {1, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredEdgeCollider2D stored;
        stored.edgeRadius = row.radius;
        // The doubtful point sits between two good ones, so the check of the last point shows that
        // a repair leaves its neighbours alone. The same collider is loaded for each row, and the
        // count of 3 shows that a load replaces the points instead of appending.
        stored.points = {Vector2f(-1.0f, 0.0f), row.point, Vector2f(4.0f, 0.0f)};
        StoredObject object = StoreObject(stored);
        ReadTypeChecked(object.tree, object.bytes, *edge, 0, nullptr, "EdgeCollider2D");
        // The repaired values are expected only after this call, which has to follow the read.
        edge->CheckConsistency();
        EXPECT_EQ(edge->GetEdgeRadius(), row.storedRadius);
        ASSERT_EQ(edge->GetPointCount(), 3);
        EXPECT_EQ(edge->GetPoints()[1], row.storedPoint);
        EXPECT_EQ(edge->GetPoints()[2], Vector2f(4.0f, 0.0f));
    }
}
