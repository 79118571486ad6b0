// The capsule collider in a 2D world: radius and centres measured after the collider-to-body
// matrix, the degenerate circle, the thin-capsule refusal (which must not cost the world's pool a
// block), the setters' repairs, the direction enumeration and the stored form's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
constexpr float kCapsuleNaN = std::numeric_limits<float>::quiet_NaN();

// Builds capsules on their own nodes in a fresh world for each test, and reads back the solver
// shape that came out.
class CapsuleCollider2DTest : public testing::Test
{
protected:
    // The transform is set before the collider is added, so the first shapes are already built
    // under the wanted scale and rotation. The factor turns degrees into radians: 90 becomes about
    // 1.5708.
    CapsuleCollider2D* Capsule(const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f), float degrees = 0.0f)
    {
        GameObject* node = scope->MakeNode("capsule");
        node->GetTransform()->SetLocalScale(scale);
        node->GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 0.017453292f));
        return scope->Add<CapsuleCollider2D>(*node);
    }
    // Null unless there is exactly one shape and it is a capsule, so a single null check in a test
    // covers the count, the type and the cast.
    static const solver2d::b2CapsuleShape* ShapeOf(const CapsuleCollider2D& capsule)
    {
        if (capsule.GetShapes().size() != 1 || capsule.GetShapes()[0]->GetShape()->m_type != solver2d::kShapeCapsule)
            return nullptr;
        return static_cast<const solver2d::b2CapsuleShape*>(capsule.GetShapes()[0]->GetShape());
    }

    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
};
} // namespace

TEST_F(CapsuleCollider2DTest, RadiusAndCentresFollowTheMatrixAndOverlappingEndsMakeACircle)
{
    struct Row
    {
        const char* what;
        Vector2f size;
        // 0 is vertical, 1 is horizontal.
        int32_t direction;
        Vector3f scale;
        float degrees;
        float radius;
        Vector2f c1, c2;
    };
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    // Radius is half the scaled width across the capsule, and the centres sit at half the scaled
    // length minus that radius. Size (2, 1) lying flat under scale (2, 3) has half length 2 and
    // radius 1.5, so its centres are at -0.5 and 0.5. When the radius exceeds the half length, the
    // centres stay 0.00005 either side of the middle instead of crossing over.
    const Row rows[] = {
        {"the default capsule", {0.5f, 1}, 0, unit, 0, 0.25f, {0, -0.25f}, {0, 0.25f}},
        {"vertical but wider than tall: a circle", {2, 1}, 0, unit, 0, 1.0f, {0, -0.00005f}, {0, 0.00005f}},
        {"horizontal and mirrored: the centres swap", {2, 1}, 1, Vector3f(-1, 1, 1), 0, 0.5f, {0.5f, 0}, {-0.5f, 0}},
        {"horizontal under a non-uniform scale", {2, 1}, 1, Vector3f(2, 3, 1), 0, 1.5f, {-0.5f, 0}, {0.5f, 0}},
        {"vertical turned a quarter", {0.5f, 1}, 0, unit, 90, 0.25f, {0.25f, 0}, {-0.25f, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        CapsuleCollider2D* capsule = Capsule(row.scale, row.degrees);
        capsule->SetSize(row.size);
        capsule->SetDirection(row.direction);
        const solver2d::b2CapsuleShape* shape = ShapeOf(*capsule);
        ASSERT_NE(shape, nullptr);
        EXPECT_NEAR(shape->m_radius, row.radius, 1e-6f) << "exactly the radius: no skin is added";
        // The centres are compared in order, so a mirrored or turned capsule must also swap or
        // turn them: (0, -0.25) turned by 90 degrees becomes (0.25, 0).
        EXPECT_NEAR(shape->m_center1.x, row.c1.x, 1e-6f);
        EXPECT_NEAR(shape->m_center1.y, row.c1.y, 1e-6f);
        EXPECT_NEAR(shape->m_center2.x, row.c2.x, 1e-6f);
        EXPECT_NEAR(shape->m_center2.y, row.c2.y, 1e-6f);
    }
}

// The refusal limit lies between the two widths tried: 0.004 gives radius 0.002 and no shape,
// 0.006 gives radius 0.003 and a capsule.
TEST_F(CapsuleCollider2DTest, ATooThinCapsuleIsRefusedWithoutLosingAPoolBlock)
{
    CapsuleCollider2D* capsule = Capsule();
    capsule->SetSize(Vector2f(0.004f, 1.0f));
    EXPECT_TRUE(capsule->GetShapes().empty());
    EXPECT_EQ(capsule->GetErrorState(), kCollider2DErrorNothingUsable);

    // A block lost per refused rebuild would fill a new pool chunk within a few hundred rebuilds.
    const solver2d::SmallBlockPool& pool = scope->Manager().GetWorld()->m_Pool;
    // Counted after the first refusal, so any growth can only come from the loop.
    const int32_t chunks = pool.GetChunkCount();
    for (int32_t i = 0; i < 4000; ++i)
        capsule->RecreateShapes(nullptr);
    EXPECT_EQ(pool.GetChunkCount(), chunks);
    EXPECT_EQ(capsule->GetErrorState(), kCollider2DErrorNothingUsable);

    // The same collider must build again after thousands of refusals, which shows that a refusal
    // leaves nothing behind that blocks a later build.
    capsule->SetSize(Vector2f(0.006f, 1.0f));
    EXPECT_NE(ShapeOf(*capsule), nullptr) << "radius 0.003 builds";
    // Starts from a capsule that has just built, so the error expected below has to come from the
    // new scale. Width 0.006 times 0 leaves radius 0.
    capsule->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    capsule->RecreateShapes(nullptr);
    EXPECT_EQ(capsule->GetErrorState(), kCollider2DErrorNothingUsable) << "a zero scale across the capsule";
}

TEST_F(CapsuleCollider2DTest, TheSettersRaiseTinySizesAndAnyDirectionButZeroIsHorizontal)
{
    CapsuleCollider2D* capsule = Capsule();
    // NaN and a negative number both end at the smallest size, 0.0001, each component by itself.
    capsule->SetSize(Vector2f(kCapsuleNaN, -3.0f));
    EXPECT_EQ(capsule->GetSize(), Vector2f(0.0001f, 0.0001f));
    capsule->SetSize(Vector2f(1.0f, 2.0f));
    // The x change is 0.000005, under the limit, so the earlier size must survive exactly.
    capsule->SetSize(Vector2f(1.000005f, 2.0f));
    EXPECT_EQ(capsule->GetSize(), Vector2f(1.0f, 2.0f)) << "a change within 0.00001 is ignored";

    // The size is chosen so that the direction shows in the result: lying flat, (2, 1) has radius
    // 0.5 and a centre at -0.5, while upright it would be a circle of radius 1.
    capsule->SetSize(Vector2f(2.0f, 1.0f));
    capsule->SetDirection(2);
    EXPECT_EQ(capsule->GetDirection(), 2) << "stored unchecked";
    const solver2d::b2CapsuleShape* shape = ShapeOf(*capsule);
    ASSERT_NE(shape, nullptr);
    EXPECT_NEAR(shape->m_radius, 0.5f, 1e-6f) << "built horizontally";
    EXPECT_NEAR(shape->m_center1.x, -0.5f, 1e-6f);
}

// The checks after reading differ from the setters. A stored direction 2 becomes 0, though
// SetDirection keeps it, and a NaN size becomes (1, 1), though SetSize would raise it to 0.0001.
TEST_F(CapsuleCollider2DTest, TheStoredFormsChecksRepairSizeAndDirection)
{
    auto* capsule = static_cast<CapsuleCollider2D*>(scope->MakeObject(CapsuleCollider2D::GetClassTypeRecord()));
    TypeTree tree;
    BuildStoredTree(tree, *capsule, "CapsuleCollider2D");
    // The same node flag that the polygon and tiling record traits put on their vector nodes.
    EXPECT_EQ(FindStoredChild(tree.Root(), "m_Size").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_STREQ(FindStoredChild(tree.Root(), "m_Direction").Type(), "int");

    struct Row
    {
        const char* what;
        Vector2f size;
        int32_t direction;
        Vector2f storedSize;
        int32_t storedDirection;
    };
    // A NaN in x resets both components, so the good y of 3 is lost as well, whereas a tiny x is
    // raised alone and y stays 3.
    const Row rows[] = {
        {"in range", {2, 3}, 1, {2, 3}, 1},
        {"a stored direction 2", {2, 3}, 2, {2, 3}, 0},
        {"a negative direction", {2, 3}, -1, {2, 3}, 0},
        {"a NaN size", {kCapsuleNaN, 3}, 0, {1, 1}, 0},
        {"a tiny size", {0.00001f, 3}, 0, {0.0001f, 3}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredCapsuleCollider2D stored;
        stored.size = row.size;
        stored.direction = row.direction;
        StoredObject object = StoreObject(stored);
        // The one capsule is reused for all rows; each read overwrites the size and direction left
        // by the row before. The repair is then asked for explicitly through CheckConsistency, so
        // the expectations describe the state after both steps.
        ReadTypeChecked(object.tree, object.bytes, *capsule, 0, nullptr, "CapsuleCollider2D");
        capsule->CheckConsistency();
        EXPECT_EQ(capsule->GetSize(), row.storedSize);
        EXPECT_EQ(capsule->GetDirection(), row.storedDirection);
    }
}
