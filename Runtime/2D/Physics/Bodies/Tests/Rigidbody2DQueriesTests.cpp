// The queries a Rigidbody2D runs over its attached colliders: casts merged by fraction with the
// siblings ignored and each collider's layer collision mask, overlaps that never report the
// body's own colliders, the point test, and the touching tests from the contact records.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class Rigidbody2DQueriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
        GameObject* node = scope->MakeNode("body");
        rigidbody = scope->Add<Rigidbody2D>(*node);
        own = scope->Add<BoxCollider2D>(*node);
        // A second collider on a child, two units ahead along +x.
        GameObject* child = scope->MakeNode("child", node);
        child->GetTransform()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
        ownChild = scope->Add<BoxCollider2D>(*child);
        wall = AddStatic("wall", Vector3f(5.0f, 0.0f, 0.0f), 8);
    }
    void TearDown() override
    {
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
        EXPECT_EQ(Physics2DTempAllocatedBytes(), m_TempBytes);
    }

    BoxCollider2D* AddStatic(const char* name, const Vector3f& position, uint32_t layer = 0)
    {
        GameObject* node = scope->MakeNode(name);
        node->SetLayer(layer);
        node->GetTransform()->SetPosition(position);
        return scope->Add<BoxCollider2D>(*node);
    }

    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    size_t m_TempBytes = Physics2DTempAllocatedBytes();
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>();
    Rigidbody2D* rigidbody = nullptr;
    BoxCollider2D* own = nullptr;
    BoxCollider2D* ownChild = nullptr;
    BoxCollider2D* wall = nullptr;
};

TEST_F(Rigidbody2DQueriesTest, CastMergesTheCollidersHitsByFractionAndIgnoresTheBodysOwn)
{
    ASSERT_EQ(rigidbody->GetBody()->m_FixtureCount, 2);
    RaycastHit2D hits[4];
    // Capacity 1: the nearer of the two colliders' hits (the child's face is two units ahead).
    ASSERT_EQ(rigidbody->Cast(Vector2f(1.0f, 0.0f), hits, 1, 10.0f), 1);
    EXPECT_EQ(hits[0].collider, wall);
    EXPECT_NEAR(hits[0].fraction, 0.2f, 0.005f);

    // Each collider's hit of the wall, nearest first; the child in front of the body's own box is
    // a sibling and never reported.
    ASSERT_EQ(rigidbody->Cast(Vector2f(1.0f, 0.0f), hits, 4, 10.0f), 2);
    EXPECT_EQ(hits[1].collider, wall);
    EXPECT_NEAR(hits[1].fraction, 0.4f, 0.005f);
    EXPECT_LT(hits[0].fraction, hits[1].fraction);

    EXPECT_EQ(rigidbody->Cast(Vector2f(1.0f, 0.0f), hits, 0, 10.0f), 0);
    EXPECT_EQ(rigidbody->Cast(Vector2f(-1.0f, 0.0f), hits, 4, 10.0f), 0);
}

TEST_F(Rigidbody2DQueriesTest, CastUsesEachCollidersLayerCollisionMaskAndCastWithFilterTheGivenOne)
{
    scope->Settings().IgnoreLayerCollision(0, 8, true);
    RaycastHit2D hits[4];
    EXPECT_EQ(rigidbody->Cast(Vector2f(1.0f, 0.0f), hits, 4, 10.0f), 0);
    EXPECT_EQ(rigidbody->CastWithFilter(Vector2f(1.0f, 0.0f), QueryFilter2D(), hits, 4, 10.0f), 2);
    QueryFilter2D notWall;
    notWall.filterByLayer = true;
    notWall.layerMask = ~(1 << 8);
    EXPECT_EQ(rigidbody->CastWithFilter(Vector2f(1.0f, 0.0f), notWall, hits, 4, 10.0f), 0);
}

TEST_F(Rigidbody2DQueriesTest, OverlapColliderNeverReportsTheBodysOwnColliders)
{
    // The two own boxes overlap each other once the child comes back; a static box overlaps both.
    ownChild->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    BoxCollider2D* neighbour = AddStatic("neighbour", Vector3f(1.0f, 0.5f, 0.0f));
    dynamic_array<Collider2D*> results(kMemTempAlloc);
    ASSERT_EQ(rigidbody->OverlapCollider(QueryFilter2D(), results), 1);
    EXPECT_EQ(results[0], neighbour);

    // Answers already in the list are kept once.
    EXPECT_EQ(rigidbody->OverlapCollider(QueryFilter2D(), results), 1);
}

TEST_F(Rigidbody2DQueriesTest, OverlapPointAsksEveryAttachedCollider)
{
    EXPECT_TRUE(rigidbody->OverlapPoint(Vector2f(0.1f, 0.1f)));
    EXPECT_TRUE(rigidbody->OverlapPoint(Vector2f(2.2f, -0.3f)));
    EXPECT_FALSE(rigidbody->OverlapPoint(Vector2f(1.0f, 0.0f)));
    EXPECT_FALSE(rigidbody->OverlapPoint(Vector2f(5.0f, 0.0f)));
}

TEST_F(Rigidbody2DQueriesTest, TouchingTestsAskTheContactRecordsOfEveryAttachedCollider)
{
    // The child's box rests against the wall.
    ownChild->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(3.99f, 0.0f, 0.0f));
    ASSERT_TRUE(scope->Step());
    BoxCollider2D* far = AddStatic("far", Vector3f(40.0f, 0.0f, 0.0f));
    EXPECT_TRUE(rigidbody->IsTouching(wall));
    EXPECT_FALSE(rigidbody->IsTouching(far));
    EXPECT_FALSE(rigidbody->IsTouching(nullptr));
    EXPECT_TRUE(rigidbody->IsTouchingLayers(1u << 8));
    EXPECT_FALSE(rigidbody->IsTouchingLayers(~(1u << 8)));
    QueryFilter2D notWall;
    notWall.filterByLayer = true;
    notWall.layerMask = ~(1 << 8);
    EXPECT_TRUE(rigidbody->IsTouchingFilter(QueryFilter2D()));
    EXPECT_FALSE(rigidbody->IsTouchingFilter(notWall));
    EXPECT_TRUE(rigidbody->IsTouchingWithFilter(wall, QueryFilter2D()));
    // The pair's layer test looks at its collider of the higher instance ID.
    EXPECT_EQ(rigidbody->IsTouchingWithFilter(wall, notWall), wall->GetInstanceID() < ownChild->GetInstanceID());
}

TEST_F(Rigidbody2DQueriesTest, ABodyWithoutCollidersAnswersNothing)
{
    GameObject* node = scope->MakeNode("bare");
    auto* bare = scope->Add<Rigidbody2D>(*node);
    RaycastHit2D hits[2];
    dynamic_array<Collider2D*> results(kMemTempAlloc);
    EXPECT_EQ(bare->Cast(Vector2f(1.0f, 0.0f), hits, 2, 100.0f), 0);
    EXPECT_EQ(bare->OverlapCollider(QueryFilter2D(), results), 0);
    EXPECT_FALSE(bare->OverlapPoint(Vector2f(0.0f, 0.0f)));
    EXPECT_FALSE(bare->IsTouchingFilter(QueryFilter2D()));
}
} // namespace
