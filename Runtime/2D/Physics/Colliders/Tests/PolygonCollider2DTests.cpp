// The polygon collider: its paths under the odd rule cut into convex pieces (holes, overlaps,
// welded and refused points, dropped slivers, the statuses), the pentagon a new collider gets, the
// "OnSetPolygon2D" path, the integer paths it gives a composite, and its stored form with the old
// field name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonPathDecomposition2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/ColliderPieceChecks.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

#include <polyclipping/clipper.hpp>

namespace
{
constexpr float kPolygonNaN = std::numeric_limits<float>::quiet_NaN();

// Corners run counter-clockwise from (x0, y0) when x0 < x1 and y0 < y1. The first corner is not
// repeated at the end, as paths are closed implicitly.
TestPath2D Rectangle(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Replaces all paths by writing straight into the polygon. For a collider's own points this does
// not rebuild its shapes, so the tests call RefreshPoints afterwards.
void SetPaths(Polygon2D& polygon, const std::vector<TestPath2D>& paths)
{
    polygon.SetPathCount(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
    {
        Polygon2D::Path& path = polygon.GetPath(p);
        // A path that was there before can still hold points, such as the pentagon of a new
        // collider, and push_back would add to them.
        path.clear();
        for (const Vector2f& point : paths[p])
            path.push_back(point);
    }
}

class PolygonCollider2DTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The world and its objects have to go first, or the blocks they still hold would be
        // counted as unreturned.
        scope.reset();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics2D), m_Physics2DBytes) << "every Physics2D block came back";
        EXPECT_EQ(Physics2DTempAllocatedBytes(), m_TempBytes) << "every scratch block came back";
    }

    PolygonCollider2D* MakePolygon(const std::vector<TestPath2D>& paths)
    {
        auto* polygon = scope->Add<PolygonCollider2D>(*scope->MakeNode("polygon"));
        SetPaths(polygon->GetPoints(), paths);
        polygon->RefreshPoints();
        return polygon;
    }

    // Members are initialized in declaration order, so both byte counts are taken before scope
    // allocates anything. Declared after scope, they would include its blocks and the comparison
    // in TearDown would fail.
    int64_t m_Physics2DBytes = GetMemoryLabelLiveBytes(kMemPhysics2D);
    size_t m_TempBytes = Physics2DTempAllocatedBytes();
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
};
} // namespace

TEST_F(PolygonCollider2DTest, PathsAreCutIntoConvexPiecesOfTheirOddRuleRegion)
{
    const TestPath2D ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    // Sides of 0.01, 0.005 and 0.005 (all kept) round an area of 1e-7.
    const TestPath2D sliver = {{10.0f, 10.0f}, {10.01f, 10.0f}, {10.005f, 10.00002f}};
    // The sides are 0.002 and about 0.00197, shorter than the 0.0025 weld distance that the direct
    // TransformAndWeldPath call further down uses, while the sliver's sides of 0.005 and more are
    // longer.
    const TestPath2D tiny = {{0.0f, 0.0f}, {0.002f, 0.0f}, {0.001f, 0.0017f}};
    // More points than the welding's stack buffer holds.
    TestPath2D circle;
    // The step 0.020943951 is 2 * pi / 300, one full turn. Neighbours lie about 0.031 apart, so
    // none are welded, and the circle spans 0.5 to 3.5, inside the sampled box.
    for (int i = 0; i < 300; ++i)
        circle.push_back(Vector2f(2.0f + 1.5f * std::cos(i * 0.020943951f), 2.0f + 1.5f * std::sin(i * 0.020943951f)));
    struct Row
    {
        const char* name;
        std::vector<TestPath2D> paths;
        // The odd-rule region: the paths whose region counts, by shoelace and inclusion-exclusion.
        double area;
        size_t leastPieces;
        int32_t status;
    };
    // In the overlap row the shared unit square is counted in both areas and is empty under the
    // odd rule, so it is subtracted twice: 4 + 4 - 2 = 6. A first path of two points refuses the
    // whole collider, even with a good square after it, while a far point in a later path costs
    // only that path. The tiny triangle also ends without shapes, but with no error.
    const Row rows[] = {
        {"unit square", {Rectangle(0, 0, 1, 1)}, 1.0, 1, kCollider2DErrorNone},
        {"L of six points", {ell}, ShoelaceArea(ell), 2, kCollider2DErrorNone},
        {"nested squares: a frame", {Rectangle(0, 0, 4, 4), Rectangle(1, 1, 3, 3)}, 16.0 - 4.0, 2,
            kCollider2DErrorNone},
        {"overlapping squares: the overlap empty", {Rectangle(0, 0, 2, 2), Rectangle(1, 1, 3, 3)}, 4.0 + 4.0 - 2.0 * 1.0,
            2, kCollider2DErrorNone},
        {"first path of two points", {{{0, 0}, {1, 1}}, Rectangle(0, 0, 1, 1)}, 0.0, 0, kCollider2DErrorNothingUsable},
        {"a point at 2,000,000 takes only its path",
            {Rectangle(0, 0, 1, 1), {{5, 5}, {2000000, 0}, {5, 6}}}, 1.0, 1, kCollider2DErrorNone},
        {"a triangle of sides 0.002 gives no contour", {tiny}, 0.0, 0, kCollider2DErrorNone},
        {"a 300-point circle", {circle}, ShoelaceArea(circle), 2, kCollider2DErrorNone},
        {"a sliver of area 1e-7 is dropped, the square stays", {Rectangle(0, 0, 1, 1), sliver}, 1.0, 1,
            kCollider2DErrorPiecesDropped},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PolygonCollider2D* polygon = MakePolygon(row.paths);
        EXPECT_EQ(polygon->GetErrorState(), row.status);
        EXPECT_GE(polygon->GetShapes().size(), row.leastPieces);
        // A size is always at least 0, so the check above proves nothing for these rows and
        // emptiness needs its own.
        if (row.leastPieces == 0)
        {
            EXPECT_TRUE(polygon->GetShapes().empty());
        }
        // The tolerance of 1e-5 is wider than the sliver's 1e-7, so for that row it is the status,
        // not the area, that shows the drop.
        EXPECT_NEAR(CheckConvexPieces(*polygon), row.area, 1e-5);
        // Sampled where the refused paths lie too: they must stay empty.
        std::vector<TestPath2D> region;
        // Leaves out what the collider should have refused, so the region holds only the paths
        // expected to be covered. The size test must stand before path[1], which a shorter path
        // might not have; the far row puts its 2,000,000 in that second point.
        for (const TestPath2D& path : row.paths)
            if (row.status != kCollider2DErrorNothingUsable && path.size() >= 3 && path != tiny && path != sliver &&
                path[1].x < 1000.0f)
                region.push_back(path);
        ExpectPiecesCoverOddRegion(*polygon, region, Vector2f(-0.5f, -0.5f), Vector2f(4.5f, 4.5f));
        // Each row's node goes before the next is made; the polygon pointer must not be used after
        // this.
        scope->DestroyNow(polygon->GetGameObjectPtr());
    }
}

TEST_F(PolygonCollider2DTest, TheOffsetAndTheBodyMatrixMoveThePiecesAndFarPointsAreRefused)
{
    GameObject* node = scope->MakeNode("moved");
    node->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    node->GetTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    auto* polygon = scope->Add<PolygonCollider2D>(*node);
    SetPaths(polygon->GetPoints(), {Rectangle(0, 0, 1, 1)});
    // The offset is applied first, then the scale, then the position: x runs from (0 + 1) * 2 + 10
    // = 12 to (1 + 1) * 2 + 10 = 14 while y stays 0 to 1, an area of 2.
    polygon->SetOffset(Vector2f(1.0f, 0.0f));
    polygon->RefreshPoints();
    EXPECT_NEAR(CheckConvexPieces(*polygon), 2.0, 1e-5);
    ExpectPiecesCoverOddRegion(*polygon, {Rectangle(12, 0, 14, 1)}, Vector2f(11, -1), Vector2f(15, 2));

    // Beyond 1,000,000 units after the matrix the only path goes: nothing usable is left.
    node->GetTransform()->SetPosition(Vector3f(999999.0f, 0.0f, 0.0f));
    // The square's x now runs from 999999 + 2 = 1,000,001 to 999999 + 4 = 1,000,003, past the
    // limit, although the stored points are still small.
    polygon->RefreshPoints();
    EXPECT_TRUE(polygon->GetShapes().empty());

    const Vector2f far[] = {{0, 0}, {1, 0}, {kPolygonNaN, 1}};
    Vector2f out[3];
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(TransformAndWeldPath(far, 3, identity, Vector2f(0, 0), 0.0f, out), 0u) << "a NaN point takes its path";
    const Vector2f nearZero[] = {{1e-7f, -1e-7f}, {1, 0}, {1, 0.001f}, {0, 1}};
    // The fifth argument is a squared distance. The third point is 0.001 from the second, and
    // 0.001 squared is 1e-6, below 6.25e-6, so it is dropped and (0, 1) moves up to index 2.
    ASSERT_EQ(TransformAndWeldPath(nearZero, 4, identity, Vector2f(0, 0), 0.0025f * 0.0025f, out), 3u)
        << "(1, 0.001) is welded to (1, 0)";
    EXPECT_EQ(out[0], Vector2f(0.0f, 0.0f)) << "coordinates within 1.19e-6 of 0 are 0";
    EXPECT_EQ(out[2], Vector2f(0.0f, 1.0f));
}

TEST_F(PolygonCollider2DTest, ANewColliderWithoutASpriteOrRendererHasAUnitPentagonPointingUp)
{
    auto* polygon = scope->Add<PolygonCollider2D>(*scope->MakeNode("new"));
    ASSERT_EQ(polygon->GetPoints().GetPathCount(), 1u);
    const Polygon2D::Path& path = polygon->GetPoints().GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        // Steps of 72 degrees from the top point (0, 1). The minus sign on the sine makes the
        // order counter-clockwise: point 1 is about (-0.951, 0.309).
        const float angle = float(i) * 2.0f * 3.14159265f / 5.0f;
        EXPECT_NEAR(path[i].x, -std::sin(angle), 1e-6f);
        EXPECT_NEAR(path[i].y, std::cos(angle), 1e-6f);
    }
    EXPECT_FALSE(polygon->GetShapes().empty());
    EXPECT_EQ(polygon->GetCompositeCapability(), 2);

    // Reset leaves no paths at all; it does not bring the pentagon back.
    polygon->Reset();
    EXPECT_EQ(polygon->GetPoints().GetPathCount(), 0u);
    EXPECT_FALSE(polygon->GetAutoTiling());
}

TEST_F(PolygonCollider2DTest, OnSetPolygon2DReplacesTheFirstPathAndAPolygonWithoutPathsChangesNothing)
{
    PolygonCollider2D* polygon = MakePolygon({Rectangle(0, 0, 1, 1), Rectangle(5, 5, 6, 6)});
    GameObject* node = polygon->GetGameObjectPtr();

    Polygon2D empty(kMemTempAlloc);
    // The message carries a pointer to the local polygon, which therefore has to outlive the send.
    MessageData emptyData = MessageData::Make(MessageParameterType(kPolygon2DParameterID), &empty);
    node->SendMessageToComponents(g_OnSetPolygon2DMessage, emptyData);
    ASSERT_EQ(polygon->GetPoints().GetPathCount(), 2u);
    EXPECT_NEAR(CheckConvexPieces(*polygon), 2.0, 1e-5);

    Polygon2D given(kMemTempAlloc);
    // The repaired fifth point falls on the first corner (0, 0), so the outline is still the 2 x 2
    // square and its area stays 4.
    SetPaths(given, {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {kPolygonNaN, kPolygonNaN}}, Rectangle(9, 9, 10, 10)});
    MessageData data = MessageData::Make(MessageParameterType(kPolygon2DParameterID), &given);
    node->SendMessageToComponents(g_OnSetPolygon2DMessage, data);
    ASSERT_EQ(polygon->GetPoints().GetPathCount(), 2u) << "only the first path is taken";
    EXPECT_EQ(polygon->GetPoints().GetPath(0)[4], Vector2f(0.0f, 0.0f)) << "the NaN point becomes (0, 0)";
    // The 2 x 2 square in place of the first, and the untouched second square.
    EXPECT_NEAR(CheckConvexPieces(*polygon), 4.0 + 1.0, 1e-5);
    // The square at (9, 9) has the same area as the one at (5, 5), so the sum of 5 cannot tell
    // them apart; the sampled coverage shows that the old one stayed.
    ExpectPiecesCoverOddRegion(*polygon, {Rectangle(0, 0, 2, 2), Rectangle(5, 5, 6, 6)}, Vector2f(-1, -1), Vector2f(7, 7));
}

TEST_F(PolygonCollider2DTest, ACompositeGetsTheIntegerPathsInBodySpaceWithoutAUnion)
{
    // The triangle and the square overlap, so a union would merge them and lower the count of
    // paths.
    PolygonCollider2D* polygon = MakePolygon({{{0.5f, -0.5f}, {1, 0}, {0.5f, 1}}, Rectangle(0, 0, 1, 1), {}});
    IntPaths2D paths;
    Matrix4x4f identity;
    identity.SetIdentity();
    ASSERT_TRUE(polygon->GetCompositePaths(paths, identity));
    ASSERT_EQ(paths.size(), 3u) << "one integer path per path, the empty one too";
    // Coordinates are multiplied by 10,000,000, so 0.5 becomes 5,000,000.
    EXPECT_EQ(paths[0][0].X, 5000000);
    EXPECT_EQ(paths[0][0].Y, -5000000);
    EXPECT_EQ(paths[1].size(), 4u);
    EXPECT_TRUE(paths[2].empty());

    // The product is about -1.5; rounding down would give -2.
    EXPECT_EQ(FloatToIntPathCoordinate(-1.5e-7f), -1) << "truncated toward zero";
    // The exact product is about 4999999.70, and floats of this size are 0.5 apart, so it becomes
    // 4999999.5 and is cut to 4999999.
    EXPECT_EQ(FloatToIntPathCoordinate(0.49999997f), 4999999) << "the product in single precision, truncated";
    Polygon2D huge(kMemTempAlloc);
    // 1e12 * 1e7 is 1e19, above the signed 64-bit maximum of about 9.22e18. Only the square
    // survives and moves to index 0, so positions in the result need not match those in the source
    // polygon.
    SetPaths(huge, {{{0, 0}, {1e12f, 0}, {0, 1}}, Rectangle(0, 0, 1, 1), {{0, 0}, {kPolygonNaN, 0}, {0, 1}}});
    IntPaths2D converted;
    ConvertPathsToIntPaths(huge, identity, Vector2f(0, 0), converted);
    ASSERT_EQ(converted.size(), 1u) << "a point beyond the 64-bit range, or NaN, takes its path";
    EXPECT_EQ(converted[0][2].X, 10000000);
}

TEST_F(PolygonCollider2DTest, TheStoredFormLoadsTheOldNameAndTheChecksRepairNonFinitePoints)
{
    for (bool oldName : {false, true})
    {
        SCOPED_TRACE(oldName ? "m_Poly" : "m_Points");
        StoredPolygonCollider2D stored;
        stored.oldName = oldName;
        stored.points.paths = {{{0, 0}, {1, 0}, {kPolygonNaN, 1}}, {{2, 2}, {3, 2}, {3, 3}}};
        StoredObject object = StoreObject(stored);
        // A new object for each name, so the second pass cannot succeed on points left by the
        // first.
        auto* loaded = static_cast<PolygonCollider2D*>(scope->MakeObject(PolygonCollider2D::GetClassTypeRecord()));
        ReadTypeChecked(object.tree, object.bytes, *loaded, 0, nullptr, "PolygonCollider2D");
        loaded->CheckConsistency();
        ASSERT_EQ(loaded->GetPoints().GetPathCount(), 2u);
        EXPECT_EQ(loaded->GetPoints().GetPath(0)[2], Vector2f(0.0f, 0.0f));
        EXPECT_EQ(loaded->GetPoints().GetPath(1)[2], Vector2f(3.0f, 3.0f));
    }

    PolygonCollider2D* polygon = MakePolygon({Rectangle(0, 0, 1, 1)});
    TypeTree tree;
    BuildStoredTree(tree, *polygon, "PolygonCollider2D");
    const TypeTreeIterator points = FindStoredChild(tree.Root(), "m_Points");
    ASSERT_FALSE(points.IsNull());
    EXPECT_STREQ(points.Type(), "Polygon2D");
    EXPECT_EQ(points.GetNode().m_MetaFlag & 0xA00000u, 0u) << "the field itself carries neither flag";
    // Starts false so that a tree without such a node fails too. The search goes through all nodes
    // by type and name, and the last match decides.
    bool flagged = false;
    for (size_t i = 0; i < tree.NodeCount(); ++i)
        if (std::string(TypeTreeIterator(&tree, i).Type()) == "Vector2f" &&
            std::string(TypeTreeIterator(&tree, i).Name()) == "data")
            flagged = (TypeTreeIterator(&tree, i).GetNode().m_MetaFlag & 0x200000u) != 0;
    EXPECT_TRUE(flagged) << "the path points' Vector2f node carries 0x200000";
    // Comparing with the full mask requires all three of its bits; a test against zero would pass
    // with just one.
    EXPECT_EQ(FindStoredChild(tree.Root(), "m_SpriteTilingProperty").GetNode().m_MetaFlag & 0x800011u, 0x800011u);
}
