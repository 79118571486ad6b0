/*
 * Changes the two stores the pair filter reads, the ignored pairs and the layer matrix, then flags
 * the affected fixtures so that the solver asks the filter again at its next step. The ignored
 * pairs are reached through the installed manager and the matrix through the settings, so a layer
 * change is recorded even while there is no world. Setting a whole mask changes the matrix alone.
 */
#include "Runtime/2D/Physics/Filtering/CollisionFiltering.h"

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Filtering/IgnoredColliderPairs.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
IgnoredColliderPairs* GetInstalledIgnoredPairs()
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr ? manager->GetIgnoredPairs() : nullptr;
}
} // namespace

void Physics2DIgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    IgnoredColliderPairs* pairs = GetInstalledIgnoredPairs();
    if (a == nullptr || b == nullptr || a == b || pairs == nullptr)
        return;
    // The table changes before the colliders re-filter, so that the filter finds the new state
    // when it is asked again.
    pairs->SetIgnored(*a, *b, ignore);
    a->RefilterShapes();
    b->RefilterShapes();
}

bool Physics2DGetIgnoreCollision(const Collider2D* a, const Collider2D* b)
{
    const IgnoredColliderPairs* pairs = GetInstalledIgnoredPairs();
    if (a == nullptr || b == nullptr || a == b || pairs == nullptr)
        return false;
    return pairs->IsIgnored(*a, *b);
}

void Physics2DIgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr)
        return;
    settings->IgnoreLayerCollision(layerA, layerB, ignore);
    Physics2DManager* manager = GetPhysics2DManager();
    solver2d::b2PhysicsWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    // The matrix is already changed here; without a world there are simply no contacts to bring up
    // to date.
    if (world == nullptr)
        return;
    // Colliders without a Rigidbody2D sit on the ground body, which has no owner and is not visited:
    // their pairs with moving bodies are re-filtered from the moving side.
    for (solver2d::b2Body* body = world->GetBodyList(); body != nullptr; body = body->m_Next)
    {
        if (body->m_Owner == nullptr)
            continue;
        const GameObject* gameObject = static_cast<const Rigidbody2D*>(body->m_Owner)->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        const int32_t layer = int32_t(gameObject->GetLayer());
        // A match on either layer is enough, as the other side of a pair may have no owner: with
        // layers 8 and 0, a box on 8 resting on ground colliders on 0 is flagged from the box.
        if (layer != layerA && layer != layerB)
            continue;
        for (solver2d::b2Fixture* fixture = body->m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
            fixture->RequestRefilter();
    }
}

bool Physics2DGetIgnoreLayerCollision(int32_t layerA, int32_t layerB)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layerA, layerB);
}

void Physics2DSetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetLayerCollisionMask(layer, mask);
}

uint32_t Physics2DGetLayerCollisionMask(int32_t layer)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings the answer has all 32 bits set, so every layer collides, which agrees with
    // the pair filter skipping the matrix in that case.
    return settings != nullptr ? settings->GetLayerCollisionMask(layer) : 0xFFFFFFFFu;
}
