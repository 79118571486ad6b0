// What scripts reach on a collider: the density rule and its refusal, composite use that always
// rebuilds (or is refused for a collider that cannot be composited), the trigger switch that
// rebuilds only on a change, material values with and without fixtures, bounds with and without
// the skin, the point test, and ray and shape casts from the collider.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The marker must differ from each friction a rebuilt fixture could get here, such as the 0.4 used
// without a material, or a rebuild would go unnoticed.
constexpr float kProbeFriction = 123.0f;

// Each test gets its own scope, and so its own world and nodes, because the member initialiser
// runs for each fixture object.
class Collider2DScriptOperationsTest : public testing::Test
{
protected:
    GameObject* Node(const char* name, const Vector3f& position)
    {
        GameObject* node = scope->MakeNode(name);
        // The position is set before the caller adds a collider, so the collider's first build
        // already uses it.
        node->GetTransform()->SetPosition(position);
        return node;
    }
    // Marks the fixtures so that a rebuild shows.
    static void Probe(const Collider2D& collider)
    {
        for (solver2d::b2Fixture* fixture : collider.GetShapes())
            fixture->m_Friction = kProbeFriction;
    }
    // Use it only after Probe. An empty list also counts as rebuilt, and otherwise the first
    // fixture speaks for all of them.
    static bool WasRebuilt(const Collider2D& collider)
    {
        return collider.GetShapes().empty() || collider.GetShapes()[0]->m_Friction != kProbeFriction;
    }

    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
};

const char* const kDensityWarning =
    "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";
} // namespace

TEST_F(Collider2DScriptOperationsTest, DensityIsClampedOnAnAutoMassBodyAndRefusedElsewhere)
{
    GameObject* node = Node("box", Vector3f(0.0f, 0.0f, 0.0f));
    auto* body = scope->Add<Rigidbody2D>(*node);
    // Auto mass has to be on before the first density call, because SetDensity refuses a body
    // without it.
    body->SetUseAutoMass(true);
    auto* box = scope->Add<BoxCollider2D>(*node);
    struct Row
    {
        float given;
        float stored;
    };
    // The accepted range is 0 to 1000000: -3 is raised to 0, 5000000 is lowered to 1000000 and 2.5
    // passes unchanged. The order matters, since the last row leaves the 2.5 that the checks below
    // rely on.
    for (const Row& row : {Row{-3.0f, 0.0f}, Row{5000000.0f, 1000000.0f}, Row{2.5f, 2.5f}})
    {
        SCOPED_TRACE(row.given);
        box->SetDensity(row.given);
        EXPECT_EQ(box->GetDensity(), row.stored);
        // The setter writes through to the existing fixture, so no rebuild is requested between
        // the call and this check.
        EXPECT_EQ(box->GetShapes()[0]->m_Density, row.stored);
    }

    body->SetBodyType(Rigidbody2D::kKinematic, false);
    box->RecreateShapes(nullptr);
    // Each round has a fresh capture, so a warning given only the first time would fail in round
    // two.
    for (int call = 1; call <= 2; ++call)
    {
        LogCapture log;
        box->SetDensity(7.0f);
        EXPECT_EQ(log.CountContaining(kDensityWarning), 1u) << "once per call";
        // A refused call leaves the earlier 2.5 in place; the 7 is not stored for later.
        EXPECT_EQ(box->GetDensity(), 2.5f);
    }

    // ApplyDensity writes the rule's value; only a dynamic auto-mass body reads the collider's.
    box->ApplyDensity(body);
    // The body is still kinematic, so the fixture gets 1 although the collider holds 2.5.
    EXPECT_EQ(box->GetShapes()[0]->m_Density, 1.0f);
    body->SetBodyType(Rigidbody2D::kDynamic, false);
    box->ApplyDensity(body);
    EXPECT_EQ(box->GetShapes()[0]->m_Density, 2.5f);
    // A null body is accepted and treated like one without auto mass: the fixture falls back to 1.
    box->ApplyDensity(nullptr);
    EXPECT_EQ(box->GetShapes()[0]->m_Density, 1.0f);
}

TEST_F(Collider2DScriptOperationsTest, CompositeUseAlwaysRebuildsTheTriggerOnlyOnAChangeAndTheEffectorNever)
{
    auto* box = scope->Add<BoxCollider2D>(*Node("box", Vector3f(0.0f, 0.0f, 0.0f)));
    Probe(*box);
    box->SetUsedByComposite(false);
    EXPECT_TRUE(WasRebuilt(*box)) << "its current value rebuilds";

    // The rebuild above produced unmarked fixtures, so they have to be marked again before the
    // next setter.
    Probe(*box);
    box->SetIsTrigger(false);
    EXPECT_FALSE(WasRebuilt(*box)) << "the trigger's current value does nothing";
    box->SetIsTrigger(true);
    EXPECT_TRUE(WasRebuilt(*box));
    EXPECT_TRUE(box->GetShapes()[0]->IsSensor());

    Probe(*box);
    box->SetUsedByEffector(true);
    // The flag changes on the collider while the marked fixtures stay in place.
    EXPECT_FALSE(WasRebuilt(*box));
    EXPECT_TRUE(box->GetUsedByEffector());

    auto* circle = scope->Add<CircleCollider2D>(*Node("Wheel", Vector3f(5.0f, 0.0f, 0.0f)));
    Probe(*circle);
    LogCapture log;
    // The refusal has three visible effects: a warning naming the class and the node, a flag that
    // stays false, and fixtures that are not rebuilt.
    circle->SetUsedByComposite(true);
    EXPECT_TRUE(log.Contains("CircleCollider2D.usedByComposite assign attempt for 'Wheel' is not valid as collider is "
                             "not capable of being composited."));
    EXPECT_FALSE(circle->GetUsedByComposite());
    EXPECT_FALSE(WasRebuilt(*circle));
}

TEST_F(Collider2DScriptOperationsTest, MaterialValuesComeFromTheFirstFixtureElseTheChain)
{
    // On an inactive node no fixture exists, which forces the getters to work the value out from
    // the material chain.
    GameObject* node = scope->MakeInactiveNode("box");
    auto* box = scope->Add<BoxCollider2D>(*node);
    ASSERT_TRUE(box->GetShapes().empty());
    EXPECT_EQ(box->GetFriction(), 0.4f) << "no material anywhere";
    EXPECT_EQ(box->GetBounciness(), 0.0f);

    node->Activate();
    ASSERT_FALSE(box->GetShapes().empty());
    // Writing to the fixture directly makes it disagree with the material chain, which would still
    // give 0.4 and 0. The getters returning 0.75 and 0.25 shows which source wins.
    box->GetShapes()[0]->m_Friction = 0.75f;
    box->GetShapes()[0]->m_Restitution = 0.25f;
    EXPECT_EQ(box->GetFriction(), 0.75f) << "the first fixture's stored value";
    EXPECT_EQ(box->GetBounciness(), 0.25f);
}

TEST_F(Collider2DScriptOperationsTest, BoundsLeaveOutTheSkinButKeepACirclesRadius)
{
    auto* box = scope->Add<BoxCollider2D>(*Node("box", Vector3f(3.0f, 4.0f, 7.0f)));
    // Extents are half sizes, so 2 by 1 gives 1 and 0.5. Including the skin would exceed the 1e-5
    // tolerance.
    box->SetSize(Vector2f(2.0f, 1.0f));
    Vector3f centre, extent;
    box->GetBounds(centre, extent);
    EXPECT_NEAR(centre.x, 3.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 4.0f, 1e-5f);
    EXPECT_EQ(centre.z, 7.0f) << "the Transform's depth";
    EXPECT_NEAR(extent.x, 1.0f, 1e-5f) << "no skin of " << solver2d::b2DefaultContactOffset;
    EXPECT_NEAR(extent.y, 0.5f, 1e-5f);
    EXPECT_EQ(extent.z, 0.0f);

    auto* circle = scope->Add<CircleCollider2D>(*Node("circle", Vector3f(-2.0f, 0.0f, 0.0f)));
    // A circle's radius is its real geometry, so unlike the box's skin it stays in the extents.
    circle->SetRadius(1.5f);
    circle->GetBounds(centre, extent);
    EXPECT_NEAR(extent.x, 1.5f, 1e-5f);
    EXPECT_NEAR(extent.y, 1.5f, 1e-5f);

    GameObject* hidden = scope->MakeInactiveNode("hidden");
    hidden->GetTransform()->SetPosition(Vector3f(9.0f, 8.0f, 1.0f));
    auto* unbuilt = scope->Add<BoxCollider2D>(*hidden);
    unbuilt->GetBounds(centre, extent);
    EXPECT_EQ(centre, Vector3f(9.0f, 8.0f, 1.0f)) << "without fixtures: the Transform position";
    EXPECT_EQ(extent, Vector3f(0.0f, 0.0f, 0.0f));
    // The odd start value of -1 tells untouched outputs apart from outputs that were set to zero.
    Vector2f low(-1.0f, -1.0f), high(-1.0f, -1.0f);
    EXPECT_FALSE(unbuilt->GetShapeBounds(low, high));
    EXPECT_EQ(low, Vector2f(-1.0f, -1.0f)) << "outputs untouched";
}

TEST_F(Collider2DScriptOperationsTest, ThePointTestSeesPendingMovesAndTheCastsStartAtTheCollider)
{
    GameObject* mover = Node("box", Vector3f(0.0f, 0.0f, 0.0f));
    // With a body of its own the collider has a pose that can lag behind the Transform, which the
    // pending move below depends on.
    scope->Add<Rigidbody2D>(*mover)->SetBodyType(Rigidbody2D::kKinematic, false);
    auto* box = scope->Add<BoxCollider2D>(*mover);
    auto* wall = scope->Add<BoxCollider2D>(*Node("wall", Vector3f(5.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(box->OverlapPoint(Vector2f(0.4f, 0.4f)));
    EXPECT_FALSE(box->OverlapPoint(Vector2f(0.6f, 0.0f)));

    const QueryFilter2D filter;
    // Room for four hits means that a count of 1 is the true number and not a list cut off by its
    // capacity.
    RaycastHit2D hits[4];
    // An empty results array casts nothing, so a pending move stays pending.
    box->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(box->Raycast(Vector2f(1.0f, 0.0f), filter, hits, 0, 100.0f), 0);
    EXPECT_EQ(box->GetBody()->m_Pose.position.x, 0.0f) << "the world was not synchronised";

    // With room for results the cast runs. The unit-wide wall is centred at 5, so its near face,
    // and the hit, lie at x = 4.5.
    const int32_t count = box->Raycast(Vector2f(1.0f, 0.0f), filter, hits, 4, 100.0f);
    ASSERT_EQ(count, 1) << "never itself";
    EXPECT_EQ(hits[0].collider, wall);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 1e-4f) << "cast from the moved collider's offset point";

    ASSERT_EQ(box->Cast(Vector2f(1.0f, 0.0f), filter, false, hits, 4, 100.0f), 1);
    EXPECT_EQ(hits[0].collider, wall);
    EXPECT_EQ(box->Cast(Vector2f(1.0f, 0.0f), filter, false, hits, 0, 100.0f), 0);

    auto* loose = scope->Add<EdgeCollider2D>(*scope->MakeInactiveNode("unbuilt"));
    EXPECT_EQ(loose->Cast(Vector2f(1.0f, 0.0f), filter, false, hits, 4, 100.0f), 0) << "no fixtures, nothing cast";
}

TEST_F(Collider2DScriptOperationsTest, TouchingNeedsAnotherColliderAndATouchingContact)
{
    GameObject* node = Node("mover", Vector3f(0.0f, 0.0f, 0.0f));
    // Without gravity the step does not pull the dynamic box away from its neighbour.
    scope->Add<Rigidbody2D>(*node)->SetGravityScale(0.0f);
    auto* box = scope->Add<BoxCollider2D>(*node);
    // Unit boxes 0.9 apart overlap by 0.1, while the one at 9 is far out of reach.
    auto* other = scope->Add<BoxCollider2D>(*Node("other", Vector3f(0.9f, 0.0f, 0.0f)));
    auto* far = scope->Add<BoxCollider2D>(*Node("far", Vector3f(9.0f, 0.0f, 0.0f)));
    // The step creates and updates the contacts that IsTouching looks at, so it must come before
    // the checks.
    ASSERT_TRUE(scope->Step());
    const QueryFilter2D filter;
    EXPECT_TRUE(box->IsTouching(other));
    EXPECT_TRUE(box->IsTouching(other, filter));
    EXPECT_TRUE(box->IsTouching(filter));
    EXPECT_FALSE(box->IsTouching(far));
    EXPECT_FALSE(box->IsTouching(nullptr));
    EXPECT_FALSE(box->IsTouching(box)) << "never itself";
    EXPECT_FALSE(far->IsTouching(filter));
}
