/*
 * Decides whether two fixtures may collide by a chain of refusals: the enabled state of both
 * colliders, their body types, then the layers or an effector's mask, and last the ignored pairs.
 * Passing one stage never allows a pair by itself, as the later ones can still refuse it.
 * AllowPair is the solver's way in and hands straight on to ShouldCollide.
 */
#include "Runtime/2D/Physics/Filtering/Physics2DPairFilter.h"

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Effectors/Effector2D.h"
#include "Runtime/2D/Physics/Filtering/IgnoredColliderPairs.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
// A kinematic body whose Rigidbody2D asks for contacts with static and kinematic bodies.
bool PairHasFullKinematicContacts(const solver2d::b2Body* body)
{
    // A body without an owner, such as the ground body, has no Rigidbody2D to ask, so the cast
    // below must not be reached for it.
    if (body->m_Type != solver2d::kKinematicBody || body->m_Owner == nullptr)
        return false;
    return static_cast<const Rigidbody2D*>(body->m_Owner)->GetUseFullKinematicContacts();
}

uint32_t PairLayerOf(const Collider2D& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    // The remainder keeps the layer inside the matrix; a collider without a GameObject counts as
    // layer 0.
    return gameObject != nullptr ? gameObject->GetLayer() % uint32_t(Physics2DSettings::kLayerCount) : 0;
}
} // namespace

bool Physics2DPairFilter::AllowPair(solver2d::b2Fixture* fixtureA, solver2d::b2Fixture* fixtureB)
{
    return ShouldCollide(fixtureA, fixtureB);
}

bool Physics2DPairFilter::ShouldCollide(const solver2d::b2Fixture* fixtureA, const solver2d::b2Fixture* fixtureB) const
{
    const Collider2D* x = Collider2D::FromFixture(fixtureA);
    const Collider2D* y = Collider2D::FromFixture(fixtureB);
    if (x == nullptr || y == nullptr || !x->GetEnabled() || !y->GetEnabled())
        return false;

    const solver2d::b2Body* bodyA = fixtureA->GetBody();
    const solver2d::b2Body* bodyB = fixtureB->GetBody();
    // A plain kinematic body against a static one is refused here, while the same pair with a
    // sensor on either side goes on to the layer test.
    if (bodyA->m_Type != solver2d::kDynamicBody && bodyB->m_Type != solver2d::kDynamicBody)
    {
        if (!PairHasFullKinematicContacts(bodyA) && !PairHasFullKinematicContacts(bodyB) && !fixtureA->IsSensor() &&
            !fixtureB->IsSensor())
            return false;
    }

    // An effector's own mask replaces the layer matrix for the colliders it serves.
    if (Effector2D::IsMaskedByEffector(*x) || Effector2D::IsMaskedByEffector(*y))
    {
        if (!Effector2D::ShouldCollideMasked(*x, *y))
            return false;
    }
    else if (const Physics2DSettings* settings = GetPhysics2DSettings())
        if (settings->GetIgnoreLayerCollision(int32_t(PairLayerOf(*x)), int32_t(PairLayerOf(*y))))
            return false;

    return !m_IgnoredPairs.IsIgnored(*x, *y);
}
