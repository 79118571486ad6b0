// Which pairs of 2D colliders may collide: enabled state, body types with sensors and full
// kinematic contacts, the layer matrix and the ignored pairs; the ignore list's symmetry and
// clean-up; and existing contacts obeying a change of the layer matrix at the next step.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Filtering/CollisionFiltering.h"
#include "Runtime/2D/Physics/Filtering/IgnoredColliderPairs.h"
#include "Runtime/2D/Physics/Filtering/Physics2DPairFilter.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// What a collider stands on in a filtering case.
enum class FilterBodyKind
{
    // No Rigidbody2D at all: the collider sits on the world's ground body.
    Ground,
    Static,
    Kinematic,
    // A kinematic body that also asks for contacts with static and kinematic bodies.
    FullKinematic,
    Dynamic,
};

// Builds small scenes in a test scope and puts its questions either directly to a filter of its
// own or, by stepping the world, to the solver. The filter reads the manager's own table of
// ignored pairs, so a change made through Physics2DIgnoreCollision is seen both ways.
class CollisionFilteringTest : public testing::Test
{
protected:
    // Makes one node with a box collider, and with a Rigidbody2D unless it is to stand on the
    // ground. The body gets its type before the collider is added, so the collider never joins a
    // body that is still to change.
    BoxCollider2D* Collider(const char* name, FilterBodyKind on, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
        bool trigger = false)
    {
        GameObject* node = scope->MakeNode(name);
        node->GetTransform()->SetPosition(position);
        if (on != FilterBodyKind::Ground)
        {
            auto* body = scope->Add<Rigidbody2D>(*node);
            // Kinematic and FullKinematic both map to kKinematic; the flag set further down tells
            // them apart.
            const int32_t type = on == FilterBodyKind::Static   ? Rigidbody2D::kStatic
                                 : on == FilterBodyKind::Dynamic ? Rigidbody2D::kDynamic
                                                     : Rigidbody2D::kKinematic;
            body->SetBodyType(type, false);
            if (on == FilterBodyKind::FullKinematic)
                body->SetUseFullKinematicContacts(true);
        }
        auto* collider = scope->Add<BoxCollider2D>(*node);
        collider->SetIsTrigger(trigger);
        // The ShouldCollide helper takes the first shape of each collider, so exactly one must
        // exist by now.
        EXPECT_EQ(collider->GetShapes().size(), 1u);
        return collider;
    }
    // Asks the filter directly, without a step, so positions and overlap play no part in the
    // answer.
    bool ShouldCollide(const Collider2D& a, const Collider2D& b) const
    {
        return filter.ShouldCollide(a.GetShapes()[0], b.GetShapes()[0]);
    }
    IgnoredColliderPairs& Pairs() { return *scope->Manager().GetIgnoredPairs(); }
    // Counts touching contacts only, because the world's list can also hold contacts whose shapes
    // do not touch yet.
    static int32_t TouchingContacts(const solver2d::b2PhysicsWorld& world)
    {
        int32_t count = 0;
        for (const solver2d::b2PairContact* contact = world.GetContactList(); contact != nullptr; contact = contact->m_Next)
            count += contact->IsTouching() ? 1 : 0;
        return count;
    }

    // Must stay declared before the filter: members are built in this order and destroyed in
    // reverse, so the table the filter refers to outlives it.
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
    Physics2DPairFilter filter{*scope->Manager().GetIgnoredPairs()};
};
} // namespace

TEST_F(CollisionFilteringTest, PairsOfNonDynamicBodiesCollideOnlyThroughASensorOrFullKinematicContacts)
{
    // One case of the table. Only the first collider can be a trigger; asking in both orders puts
    // the sensor on either side of the question.
    struct Row
    {
        const char* what;
        FilterBodyKind a;
        bool aTrigger;
        FilterBodyKind b;
        bool collides;
    };
    const Row rows[] = {
        {"two ground colliders", FilterBodyKind::Ground, false, FilterBodyKind::Ground, false},
        {"two static bodies", FilterBodyKind::Static, false, FilterBodyKind::Static, false},
        {"a ground collider and a static body", FilterBodyKind::Ground, false, FilterBodyKind::Static, false},
        {"a kinematic and a static body", FilterBodyKind::Kinematic, false, FilterBodyKind::Static, false},
        {"two kinematic bodies", FilterBodyKind::Kinematic, false, FilterBodyKind::Kinematic, false},
        {"a ground trigger and a kinematic body", FilterBodyKind::Ground, true, FilterBodyKind::Kinematic, true},
        {"a full-kinematic body and the ground", FilterBodyKind::FullKinematic, false, FilterBodyKind::Ground, true},
        {"a full-kinematic and a kinematic body", FilterBodyKind::FullKinematic, false, FilterBodyKind::Kinematic, true},
        {"a dynamic body and the ground", FilterBodyKind::Dynamic, false, FilterBodyKind::Ground, true},
        {"a dynamic and a kinematic body", FilterBodyKind::Dynamic, false, FilterBodyKind::Kinematic, true},
    };
    // The nodes of earlier rows stay in the scene, which does no harm because no step runs and
    // each question names its two colliders.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        BoxCollider2D* a = Collider("a", row.a, Vector3f(0.0f, 0.0f, 0.0f), row.aTrigger);
        BoxCollider2D* b = Collider("b", row.b);
        EXPECT_EQ(ShouldCollide(*a, *b), row.collides);
        EXPECT_EQ(ShouldCollide(*b, *a), row.collides) << "either order";
    }
}

TEST_F(CollisionFilteringTest, DisabledCollidersIgnoredLayersAndIgnoredPairsDoNotCollide)
{
    BoxCollider2D* a = Collider("a", FilterBodyKind::Dynamic);
    BoxCollider2D* b = Collider("b", FilterBodyKind::Ground);
    // The pair has to collide at first, or the refusals below would prove nothing about their
    // cause.
    ASSERT_TRUE(ShouldCollide(*a, *b));

    a->GetGameObjectPtr()->SetLayer(3);
    b->GetGameObjectPtr()->SetLayer(5);
    // Set as (3, 5) and cleared as (5, 3), so the matrix has to treat both orders as one entry.
    scope->Settings().IgnoreLayerCollision(3, 5, true);
    EXPECT_FALSE(ShouldCollide(*a, *b));
    scope->Settings().IgnoreLayerCollision(5, 3, false);
    EXPECT_TRUE(ShouldCollide(*a, *b));

    // The same check for the ignored pairs: inserted as (b, a), erased as (a, b).
    Pairs().SetIgnored(*b, *a, true);
    EXPECT_FALSE(ShouldCollide(*a, *b));
    Pairs().SetIgnored(*a, *b, false);
    EXPECT_TRUE(ShouldCollide(*a, *b));

    // The fixtures are gone once disabled; ask with the stored fixture of an enabled pair first.
    b2Fixture* fixtureA = a->GetShapes()[0];
    b2Fixture* fixtureB = b->GetShapes()[0];
    a->Behaviour::SetEnabled(false);
    EXPECT_FALSE(filter.ShouldCollide(fixtureA, fixtureB));
    a->Behaviour::SetEnabled(true);
}

// Goes through the script-facing functions and checks the table's entry count beside their
// answers, so a second entry for the reversed pair would be noticed.
TEST_F(CollisionFilteringTest, IgnoringAPairIsSymmetricAndNeedsTwoDistinctColliders)
{
    BoxCollider2D* c = Collider("c", FilterBodyKind::Dynamic);
    BoxCollider2D* d = Collider("d", FilterBodyKind::Ground);
    Physics2DIgnoreCollision(c, d, true);
    EXPECT_TRUE(Physics2DGetIgnoreCollision(c, d));
    EXPECT_TRUE(Physics2DGetIgnoreCollision(d, c));
    EXPECT_EQ(Pairs().GetCount(), 1u);
    Physics2DIgnoreCollision(d, c, true);
    EXPECT_EQ(Pairs().GetCount(), 1u) << "an existing entry stays one entry";
    Physics2DIgnoreCollision(d, c, false);
    EXPECT_FALSE(Physics2DGetIgnoreCollision(c, d));
    EXPECT_EQ(Pairs().GetCount(), 0u) << "the reversed order removes the entry";

    // The same collider twice and a null on either side must all leave the table empty.
    Physics2DIgnoreCollision(c, c, true);
    Physics2DIgnoreCollision(c, nullptr, true);
    Physics2DIgnoreCollision(nullptr, d, true);
    EXPECT_EQ(Pairs().GetCount(), 0u);
    EXPECT_FALSE(Physics2DGetIgnoreCollision(c, c));
    EXPECT_FALSE(Physics2DGetIgnoreCollision(c, nullptr));
}

TEST_F(CollisionFilteringTest, ACollidersEntriesGoWithIt)
{
    BoxCollider2D* c = Collider("c", FilterBodyKind::Dynamic);
    BoxCollider2D* d = Collider("d", FilterBodyKind::Ground);
    BoxCollider2D* e = Collider("e", FilterBodyKind::Ground);
    // The three colliders form three pairs: c-d, c-e and d-e. Destroying c takes the two that hold
    // it and leaves d-e, which goes when e is deactivated.
    Physics2DIgnoreCollision(c, d, true);
    Physics2DIgnoreCollision(e, c, true);
    Physics2DIgnoreCollision(d, e, true);
    ASSERT_EQ(Pairs().GetCount(), 3u);
    scope->DestroyNow(c);
    EXPECT_EQ(Pairs().GetCount(), 1u);
    EXPECT_TRUE(Physics2DGetIgnoreCollision(d, e));

    e->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(Pairs().GetCount(), 0u) << "deactivation forgets them too";
}

TEST_F(CollisionFilteringTest, IgnoringAPairOrALayerSeparatesTouchingBodiesAtTheNextStep)
{
    BoxCollider2D* ground = Collider("ground", FilterBodyKind::Ground);
    // Near enough to the ground box for the two to touch after one step, as the assertion below
    // confirms.
    BoxCollider2D* box = Collider("box", FilterBodyKind::Dynamic, Vector3f(0.0f, 0.9f, 0.0f));
    ASSERT_TRUE(scope->Step());
    solver2d::b2PhysicsWorld& world = *scope->Manager().GetWorld();
    ASSERT_EQ(TouchingContacts(world), 1);

    // The contact exists already, so only the re-filter requested by this call can end it at the
    // next step.
    Physics2DIgnoreCollision(box, ground, true);
    ASSERT_TRUE(scope->Step());
    EXPECT_EQ(TouchingContacts(world), 0);
    Physics2DIgnoreCollision(box, ground, false);
    // The box is dynamic and had nothing to hold it during the last step, so it is put back before
    // a contact is expected again.
    box->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.9f, 0.0f));
    ASSERT_TRUE(scope->Step(2));
    ASSERT_EQ(TouchingContacts(world), 1);

    box->GetGameObjectPtr()->SetLayer(8);
    Physics2DSetLayerCollisionMask(8, ~(1u << 0));
    ASSERT_TRUE(scope->Step());
    EXPECT_EQ(TouchingContacts(world), 1) << "a changed mask alone does not re-filter existing pairs";
    Physics2DSetLayerCollisionMask(8, ~0u);

    // Set as (8, 0) and read back as (0, 8). Unlike the mask setter, this call walks the bodies:
    // the box's Rigidbody2D is on layer 8, so its fixtures are flagged and the next step drops the
    // contact.
    Physics2DIgnoreLayerCollision(8, 0, true);
    EXPECT_TRUE(Physics2DGetIgnoreLayerCollision(0, 8));
    ASSERT_TRUE(scope->Step());
    EXPECT_EQ(TouchingContacts(world), 0);
}

// Shows that moving a GameObject to another layer is enough to have its existing contacts judged
// again.
TEST_F(CollisionFilteringTest, ALayerChangeOfTheGameObjectReFiltersItsCollider)
{
    Collider("ground", FilterBodyKind::Ground);
    BoxCollider2D* box = Collider("box", FilterBodyKind::Dynamic, Vector3f(0.0f, 0.9f, 0.0f));
    ASSERT_TRUE(scope->Step());
    solver2d::b2PhysicsWorld& world = *scope->Manager().GetWorld();
    ASSERT_EQ(TouchingContacts(world), 1);
    // The settings are changed directly, without the walk over the bodies that
    // Physics2DIgnoreLayerCollision makes, so the re-filter seen below can only come from the
    // layer change.
    scope->Settings().IgnoreLayerCollision(9, 0, true);
    ASSERT_TRUE(scope->Step());
    ASSERT_EQ(TouchingContacts(world), 1) << "the matrix alone re-filters nothing";

    // The pair is now layer 9 against layer 0, which the matrix refuses.
    box->GetGameObjectPtr()->SetLayer(9);
    ASSERT_TRUE(scope->Step());
    EXPECT_EQ(TouchingContacts(world), 0);
}
