// The composite collider: contributors handed over when it arrives and back when it goes, the
// union of their integer paths (non-zero across contributors and for shapes, even-odd within a
// contributor's paths), outline chains and convex pieces from the united paths, the setters'
// ranges, on-request generation, a circle resting on the outline beside the peer solver's chain
// loop, and the stored integer paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/ColliderPieceChecks.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

#include <polyclipping/clipper.hpp>

namespace
{
// Corners run counter-clockwise from (x0, y0), provided x0 < x1 and y0 < y1.
TestPath2D CompositeRectangle(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Each test gets its own physics scope, and the teardown compares memory use with the figures
// taken before that scope existed. A collider, path or scratch block that outlives the scope
// therefore fails the test that leaked it.
class CompositeCollider2DTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The scope has to go first: while it lives, its objects still hold the memory being
        // counted.
        scope.reset();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics2D), m_Physics2DBytes) << "every Physics2D block came back";
        EXPECT_EQ(Physics2DTempAllocatedBytes(), m_TempBytes) << "every scratch block came back";
    }

    // A static body at the origin whose boxes (lower and upper corners) feed a composite added last.
    CompositeCollider2D* MakeComposite(const std::vector<std::vector<float>>& boxes,
        int32_t geometry = CompositeCollider2D::kOutlineChains)
    {
        m_Body = scope->MakeNode("composite");
        auto* body = scope->Add<Rigidbody2D>(*m_Body);
        body->SetBodyType(Rigidbody2D::kStatic, false);
        for (const std::vector<float>& corners : boxes)
            m_Boxes.push_back(AddBox(*m_Body, corners));
        auto* composite = scope->Add<CompositeCollider2D>(*m_Body);
        // The activation the object model's AddComponent follows its attachment with: the
        // contributors below are gathered and asked in.
        composite->ApplyLoadedState(4);
        // Set after the activation, so a geometry other than the current one is applied to
        // contributors that have already been gathered.
        composite->SetGeometryType(geometry);
        return composite;
    }
    // Turns corners {x0, y0, x1, y1} into a size and a centre offset: {1, 0, 3, 1} becomes size
    // (2, 1) and offset (2, 0.5). The hand-over flag comes last, when the box already has its
    // final shape.
    BoxCollider2D* AddBox(GameObject& node, const std::vector<float>& c)
    {
        auto* box = scope->Add<BoxCollider2D>(node);
        box->SetSize(Vector2f(c[2] - c[0], c[3] - c[1]));
        box->SetOffset(Vector2f((c[0] + c[2]) * 0.5f, (c[1] + c[3]) * 0.5f));
        box->SetUsedByComposite(true);
        return box;
    }
    // Copies the united paths out as floats, sizing each buffer from the point count first. The
    // result is a snapshot: a later rebuild of the composite does not change it.
    static std::vector<TestPath2D> PathsOf(const CompositeCollider2D& composite)
    {
        std::vector<TestPath2D> paths;
        for (size_t p = 0; p < composite.GetPathCount(); ++p)
        {
            std::vector<Vector2f> points(composite.GetPathPointCount(int32_t(p)));
            composite.GetPath(int32_t(p), points.data(), points.size());
            paths.push_back(points);
        }
        return paths;
    }

    // Members initialise in declaration order, so both baselines must stay above the scope; below
    // it they would include the scope's own allocations.
    int64_t m_Physics2DBytes = GetMemoryLabelLiveBytes(kMemPhysics2D);
    size_t m_TempBytes = Physics2DTempAllocatedBytes();
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
    GameObject* m_Body = nullptr;
    // Plain pointers to boxes that live in the scope. MakeComposite only appends, so a test that
    // builds a second composite clears the list first.
    std::vector<BoxCollider2D*> m_Boxes;
};

// Compares exactly, without a tolerance, so it suits coordinates that survive the trip through the
// integer paths unchanged, such as 1.5 or 3.
bool HasCorner(const TestPath2D& path, float x, float y)
{
    for (const Vector2f& point : path)
        if (point.x == x && point.y == y)
            return true;
    return false;
}
} // namespace

TEST_F(CompositeCollider2DTest, WithoutContributorsThereAreNoShapesAndThePathsStayDirty)
{
    CompositeCollider2D* composite = MakeComposite({});
    // As a component made by code is applied.
    composite->ApplyLoadedState(0);
    EXPECT_TRUE(composite->GetShapes().empty());
    EXPECT_EQ(composite->GetPathCount(), 0u);
    EXPECT_EQ(composite->GetPointCount(), 0u);
    EXPECT_TRUE(composite->ArePathsDirty());
    Vector2f buffer[4];
    // Index 0 is already out of range when the path count is 0, and -1 is out of range for any
    // count; both answer 0.
    EXPECT_EQ(composite->GetPathPointCount(0), 0u) << "a path index outside the count reads nothing";
    EXPECT_EQ(composite->GetPath(-1, buffer, 4), 0u);
}

TEST_F(CompositeCollider2DTest, BoxesGiveTheirOutlineAndHandTheirGeometryOver)
{
    struct Row
    {
        const char* name;
        std::vector<std::vector<float>> boxes;
        size_t paths;
        double area;
    };
    // Expected areas are those of the union: 2 + 2 - 1 = 3 for the first row and 4 + 4 - 1 = 7 for
    // the last. Even-odd filling would cut the overlap out of the last row and leave 6.
    const Row rows[] = {
        {"overlapping boxes: one 3 x 1 outline", {{0, 0, 2, 1}, {1, 0, 3, 1}}, 1, 3.0},
        {"separate boxes: two outlines", {{0, 0, 1, 1}, {2, 0, 3, 1}}, 2, 2.0},
        {"boxes as shapes overlap without a hole (non-zero)", {{0, 0, 2, 2}, {1, 1, 3, 3}}, 1, 7.0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The boxes of the previous row were destroyed with their node, so their pointers must not
        // be visited again.
        m_Boxes.clear();
        CompositeCollider2D* composite = MakeComposite(row.boxes);
        for (const BoxCollider2D* box : m_Boxes)
        {
            EXPECT_TRUE(box->GetShapes().empty()) << "a contributor has no fixtures of its own";
            EXPECT_NE(composite->FindSubCollider(box), nullptr);
        }
        ASSERT_EQ(composite->GetPathCount(), row.paths);
        ASSERT_EQ(composite->GetShapes().size(), row.paths) << "one closed chain per path";
        const auto& chain = static_cast<const solver2d::b2ChainShape&>(*composite->GetShapes()[0]->GetShape());
        EXPECT_EQ(chain.m_type, solver2d::kShapeChain);
        // This chain radius is also the 0.01 in the resting height that the ball test expects.
        EXPECT_NEAR(chain.m_radius, 0.01f, 1e-7f);
        double area = 0.0;
        // ShoelaceArea drops the sign, so the sum equals the region only because no row has a
        // hole; a hole's path would be added instead of subtracted.
        for (const TestPath2D& path : PathsOf(*composite))
            area += ShoelaceArea(path);
        EXPECT_NEAR(area, row.area, 1e-5);

        // As convex pieces the same region, exactly covered.
        composite->SetGeometryType(CompositeCollider2D::kConvexPolygons);
        // The switch of geometry rebuilds at once, so the pieces can be measured without a step or
        // an explicit request.
        EXPECT_NEAR(CheckConvexPieces(*composite), row.area, 1e-5);
        scope->DestroyNow(m_Body);
    }

    m_Boxes.clear();
    CompositeCollider2D* composite = MakeComposite({{0, 0, 2, 1}, {1, 0, 3, 1}});
    const TestPath2D outline = PathsOf(*composite)[0];
    // Exactly four points means that the places where the two boxes meet, at x = 1 and x = 2 on
    // the long sides, left no extra vertices behind.
    ASSERT_EQ(outline.size(), 4u);
    for (const Vector2f& corner : CompositeRectangle(0, 0, 3, 1))
        EXPECT_TRUE(HasCorner(outline, corner.x, corner.y)) << corner.x << ", " << corner.y;
    const CompositeCollider2D::SubCollider* entry = composite->FindSubCollider(m_Boxes[1]);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->m_ColliderPaths.size(), 1u);
    bool exact = false;
    // One unit is 10,000,000 integer steps. The search accepts the corner at any index, so the
    // test does not depend on where the box starts its path.
    for (const ClipperLib::IntPoint& point : entry->m_ColliderPaths[0])
        exact = exact || (point.X == 30000000 && point.Y == 10000000);
    EXPECT_TRUE(exact) << "the corner (3, 1) is the integer point (30000000, 10000000)";

    // The composite going hands every box its own fixture back.
    scope->DestroyNow(composite);
    for (const BoxCollider2D* box : m_Boxes)
    {
        EXPECT_EQ(box->GetShapes().size(), 1u);
        EXPECT_EQ(box->GetComposite(), nullptr);
    }
}

// Two rules for the paths of one contributor: they combine even-odd before joining the others, and
// a degenerate path is kept only when it is the whole set.
TEST_F(CompositeCollider2DTest, AContributorsOwnPathsUniteEvenOddAndATwoPointPathCountsOnlyAlone)
{
    CompositeCollider2D* composite = MakeComposite({}, CompositeCollider2D::kConvexPolygons);
    auto* polygon = scope->Add<PolygonCollider2D>(*m_Body);
    Polygon2D& points = polygon->GetPoints();
    // Going through zero discards whatever paths the new collider has, so the corners below are
    // appended to two empty paths.
    points.SetPathCount(0);
    points.SetPathCount(2);
    for (const Vector2f& p : CompositeRectangle(0, 0, 2, 2))
        points.GetPath(0).push_back(p);
    for (const Vector2f& p : CompositeRectangle(1, 1, 3, 3))
        points.GetPath(1).push_back(p);
    // The points were written straight into the polygon's data; turning this on afterwards is what
    // hands the finished paths to the composite.
    polygon->SetUsedByComposite(true);
    EXPECT_TRUE(polygon->GetShapes().empty());
    // Each square has area 4 and they share a 1 x 1 corner that counts for neither: 4 + 4 - 2 x 1
    // = 6.
    EXPECT_NEAR(CheckConvexPieces(*composite), 8.0 - 2.0, 1e-5) << "the overlap is a hole";
    // An equal area could still come from misplaced pieces. The grid checks where they lie, with
    // samples 0.125 apart over a 5 x 5 window that reaches outside both squares.
    ExpectPiecesCoverOddRegion(*composite, {CompositeRectangle(0, 0, 2, 2), CompositeRectangle(1, 1, 3, 3)},
        Vector2f(-1, -1), Vector2f(4, 4));

    const IntPath2D twoPoints = {ClipperLib::IntPoint(0, 0), ClipperLib::IntPoint(10000000, 10000000)};
    // In world units this is the unit square from (5, 0) to (6, 1), well away from the two-point
    // path, so an area of 1 can only be the square's.
    const IntPath2D square = {ClipperLib::IntPoint(50000000, 0), ClipperLib::IntPoint(60000000, 0),
        ClipperLib::IntPoint(60000000, 10000000), ClipperLib::IntPoint(50000000, 10000000)};
    // Replaces the contributor's paths instead of adding to them: the entry held geometry from
    // both squares and now holds this one path.
    composite->AddColliderPaths(*polygon, {twoPoints});
    const CompositeCollider2D::SubCollider* entry = composite->FindSubCollider(polygon);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->m_ColliderPaths.size(), 1u);
    EXPECT_EQ(entry->m_ColliderPaths[0], twoPoints) << "a single path is kept as it is";
    // The entry pointer from before is read again below, so this relies on a repeated call
    // updating the existing entry in place.
    composite->AddColliderPaths(*polygon, {twoPoints, square});
    ASSERT_EQ(entry->m_ColliderPaths.size(), 1u);
    EXPECT_EQ(entry->m_ColliderPaths[0].size(), 4u) << "in a set the two-point path is skipped";
    EXPECT_NEAR(CheckConvexPieces(*composite), 1.0, 1e-5);

    // A path beyond the union library's range is left out instead of stopping the union.
    const IntPath2D huge = {ClipperLib::IntPoint(0, 0), ClipperLib::IntPoint(0x7FFFFFFFFFFFFFFFLL, 0),
        ClipperLib::IntPoint(0, 10000000)};
    // Clipper throws on coordinates beyond its limit, which the largest 64-bit value exceeds. The
    // square in the same set must still be built, hence an area of 1 again.
    composite->AddColliderPaths(*polygon, {huge, square});
    EXPECT_NEAR(CheckConvexPieces(*composite), 1.0, 1e-5);

    composite->RemoveColliderPaths(*polygon);
    EXPECT_EQ(composite->FindSubCollider(polygon), nullptr);
    EXPECT_TRUE(composite->GetShapes().empty());
    // A second removal finds no entry and must do nothing.
    composite->RemoveColliderPaths(*polygon);
}

TEST_F(CompositeCollider2DTest, TheSettersKeepTheirRangesAndTheBuildDistanceItsFloor)
{
    // A square of side 0.004 welds to two points under the floor of 0.005 and is dropped; one of
    // 0.01 stays.
    CompositeCollider2D* composite = MakeComposite({{0, 0, 0.004f, 0.004f}, {2, 0, 2.01f, 0.01f}});
    // Welding affects the chains only: both united paths remain while just one gives a shape.
    ASSERT_EQ(composite->GetPathCount(), 2u);
    EXPECT_EQ(composite->GetShapes().size(), 1u);
    // The setter keeps the value as given; the floor applies when the chains are built, so getter
    // and build differ here.
    composite->SetVertexDistance(-1.0f);
    EXPECT_EQ(composite->GetVertexDistance(), -1.0f);
    EXPECT_EQ(composite->GetShapes().size(), 1u) << "built with 0.005";
    composite->SetVertexDistance(0.02f);
    EXPECT_TRUE(composite->GetShapes().empty()) << "0.02 welds the 0.01 square away too";

    // The setter clamps into 0 to 1,000,000, so 2,000,000 reads back as the upper bound and -3 as
    // the lower.
    composite->SetEdgeRadius(2000000.0f);
    EXPECT_EQ(composite->GetEdgeRadius(), 1000000.0f);
    composite->SetEdgeRadius(-3.0f);
    EXPECT_EQ(composite->GetEdgeRadius(), 0.0f);
    composite->SetEdgeRadius(0.0000005f);
    EXPECT_EQ(composite->GetEdgeRadius(), 0.0f) << "a change of 5e-7 is ignored";

    // Stored fields are read without passing through the setters, so out-of-range values reach the
    // object and CheckConsistency has to repair them.
    StoredCompositeCollider2D stored;
    stored.vertexDistance = 0.0f;
    stored.geometryType = 7;
    stored.generationType = -1;
    stored.edgeRadius = std::numeric_limits<float>::infinity();
    stored.compositePaths.paths = {{{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}}};
    StoredObject object = StoreObject(stored);
    auto* loaded = static_cast<CompositeCollider2D*>(scope->MakeObject(CompositeCollider2D::GetClassTypeRecord()));
    ReadTypeChecked(object.tree, object.bytes, *loaded, 0, nullptr, "CompositeCollider2D");
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetVertexDistance(), 0.0005f);
    EXPECT_EQ(loaded->GetGeometryType(), 0);
    EXPECT_EQ(loaded->GetGenerationType(), 0);
    // Infinity becomes 0 here, not the 1,000,000 that the setter gives for too large a value.
    EXPECT_EQ(loaded->GetEdgeRadius(), 0.0f);
    // One NaN coordinate resets the whole point: the stored (NaN, 1) becomes (0, 0), losing its
    // valid y too.
    EXPECT_EQ(loaded->GetUnitedPaths().GetPath(0)[1], Vector2f(0.0f, 0.0f));
}

TEST_F(CompositeCollider2DTest, OnRequestAMovedContributorChangesNoFixtureUntilGenerateGeometry)
{
    CompositeCollider2D* composite = MakeComposite({{0, 0, 1, 1}});
    composite->SetGenerationType(CompositeCollider2D::kOnRequest);
    // Kept to compare identity: a rebuild would give a new fixture even if its shape were equal.
    const solver2d::b2Fixture* before = composite->GetShapes()[0];
    m_Boxes[0]->SetOffset(Vector2f(5.5f, 0.5f));
    ASSERT_EQ(composite->GetShapes().size(), 1u);
    EXPECT_EQ(composite->GetShapes()[0], before);
    EXPECT_TRUE(HasCorner(PathsOf(*composite)[0], 0.0f, 0.0f)) << "the old outline stays";
    const CompositeCollider2D::SubCollider* entry = composite->FindSubCollider(m_Boxes[0]);
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(entry->m_ColliderPaths.empty());
    // Offset 5.5 with width 1 puts the box at x from 5 to 6, so its integer x values start at
    // 50,000,000.
    EXPECT_GE(entry->m_ColliderPaths[0][0].X, 50000000) << "the entry itself follows the box";

    composite->GenerateGeometry();
    ASSERT_EQ(composite->GetPathCount(), 1u);
    EXPECT_TRUE(HasCorner(PathsOf(*composite)[0], 6.0f, 1.0f));
}

// Runs the same drop in the engine and in the peer solver and compares resting heights, so a chain
// built with the wrong radius, position or closure shows as a gap.
TEST_F(CompositeCollider2DTest, ACircleRestsOnTheOutlineAsOnThePeersChainLoop)
{
    MakeComposite({{0, 0, 2, 1}, {1, 0, 3, 1}});
    const float radius = 0.25f;
    GameObject* ball = scope->MakeNode("ball");
    // x = 1.5 is above the stretch where the two boxes overlap, so the ball lands on the united
    // top edge at y = 1.
    ball->GetTransform()->SetPosition(Vector3f(1.5f, 2.0f, 0.0f));
    auto* body = scope->Add<Rigidbody2D>(*ball);
    scope->Add<CircleCollider2D>(*ball)->SetRadius(radius);
    ASSERT_TRUE(scope->Step(150));
    const float engine = body->GetBody()->m_Pose.position.y;

    solverpeer::PeerWorld peer(0.0f, -9.81f);
    const int32_t ground = peer.AddBody(0, 0, 0, 0, false);
    const float loop[] = {0, 0, 3, 0, 3, 1, 0, 1};
    peer.AddChain(ground, loop, 4, true, 0.4f, true);
    const int32_t circle = peer.AddBody(2, 1.5f, 2.0f, 0, false);
    peer.AddCircle(circle, radius, 0, 0, 1.0f, 0.4f, 0.0f);
    // The peer advances by the scope's own fixed step and as many times, so both balls have fallen
    // for the same time.
    for (int32_t i = 0; i < 150; ++i)
        peer.Step(scope->FixedStep(), 8, 3);
    float x = 0, y = 0, angle = 0;
    peer.GetPose(circle, &x, &y, &angle);

    // Top edge, ball radius and chain radius, less the 0.005 of overlap that Box2D's linear slop
    // leaves in a resting contact: 1 + 0.25 + 0.01 - 0.005 = 1.255.
    const float rest = 1.0f + radius + 0.01f - 0.005f;
    EXPECT_NEAR(engine, rest, 0.002f);
    EXPECT_NEAR(y, rest, 0.002f) << "the peer";
    // Needed beside the two checks above, which would allow the results to differ by up to 0.004.
    EXPECT_NEAR(engine, y, 0.002f);
}

TEST_F(CompositeCollider2DTest, TheIntegerPathsRoundTripByteForByte)
{
    // The lower x of -1.5e-7 is -1.5 integer steps, between two representable values. Together
    // with the negative y it makes the stored paths cover rounding and signs.
    CompositeCollider2D* composite = MakeComposite({{0, 0, 2, 1}, {-1.5e-7f, -0.5f, 0.5f, 3}});
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*composite);
    auto* copy = static_cast<CompositeCollider2D*>(scope->MakeObject(CompositeCollider2D::GetClassTypeRecord()));
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    ASSERT_EQ(copy->GetSubColliders().size(), 2u);
    EXPECT_EQ(copy->GetSubColliders()[1].m_ColliderPaths, composite->GetSubColliders()[1].m_ColliderPaths);
    // Writing the copy again also catches state that was read wrongly but is not compared above.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);

    TypeTree tree;
    BuildStoredTree(tree, *composite, "CompositeCollider2D");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // Guards the iterator arithmetic below, which needs at least six names.
    ASSERT_GE(names.size(), 6u);
    // Only the last six children are compared, in order, so fields stored ahead of them do not
    // matter to this test.
    const std::vector<std::string> tail(names.end() - 6, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"m_GeometryType", "m_GenerationType", "m_EdgeRadius", "m_ColliderPaths",
                        "m_CompositePaths", "m_VertexDistance"}));
    // The mask leaves this one bit, so other flags on the node cannot fail the check.
    EXPECT_EQ(FindStoredChild(tree.Root(), "m_VertexDistance").GetNode().m_MetaFlag & 0x800000u, 0x800000u);
    bool intPoint = false;
    // The point type sits inside nested path arrays, so every node is searched instead of a fixed
    // depth.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
        intPoint = intPoint || std::string(TypeTreeIterator(&tree, i).Type()) == "IntPoint";
    EXPECT_TRUE(intPoint);
}

// Two separate rules: gathering stops at a child that has its own composite, and an offset moves
// the result only when it changes by more than the tolerance.
TEST_F(CompositeCollider2DTest, AChildWithItsOwnCompositeKeepsItsBoxesAndTheOffsetMovesTheUnitedPaths)
{
    CompositeCollider2D* parent = MakeComposite({{0, 0, 1, 1}});
    GameObject* child = scope->MakeNode("child", m_Body);
    // Five units away, the child's box cannot merge with the parent's. Had the parent taken it, a
    // second path would appear and the count of 1 below would fail.
    child->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    scope->Add<Rigidbody2D>(*child)->SetBodyType(Rigidbody2D::kStatic, false);
    BoxCollider2D* childBox = AddBox(*child, {0, 0, 2, 2});
    auto* own = scope->Add<CompositeCollider2D>(*child);
    own->ApplyLoadedState(4);
    // The parent gathers again on its next activation; the child's subtree stays the child's.
    parent->ApplyLoadedState(4);
    EXPECT_EQ(parent->FindSubCollider(childBox), nullptr);
    ASSERT_NE(own->FindSubCollider(childBox), nullptr);
    ASSERT_EQ(parent->GetPathCount(), 1u);
    EXPECT_NEAR(ShoelaceArea(PathsOf(*parent)[0]), 1.0, 1e-6);
    EXPECT_NEAR(ShoelaceArea(PathsOf(*own)[0]), 4.0, 1e-6);

    // A shift of 0.000005 that was applied would show, because HasCorner compares exactly.
    parent->SetOffset(Vector2f(0.000005f, 0.0f));
    EXPECT_TRUE(HasCorner(PathsOf(*parent)[0], 1.0f, 1.0f)) << "a change within 0.00001 does nothing";
    parent->SetOffset(Vector2f(0.5f, -0.5f));
    EXPECT_TRUE(HasCorner(PathsOf(*parent)[0], 1.5f, 0.5f)) << "the united corner (1, 1) moved by the offset";
}
