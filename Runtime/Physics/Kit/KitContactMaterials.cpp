/*
 * Sets the friction and restitution of contacts from the materials of the two shapes.
 * KitContactAdded does it as Bullet adds a point, and UpdateKitContactMaterials does it again for
 * the points a manifold holds; both end in KitCombinePoint. The sliding speed chooses between
 * static and dynamic friction and is measured only when that choice can matter. Points whose
 * actors, shapes or materials cannot be found keep the values they had.
 */
#include "Runtime/Physics/Kit/KitContactMaterials.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
constexpr float kKitStaticFrictionSpeed = 1e-3f;

// Speed at which the two surfaces slide over each other at the point. An object that is not a
// rigid body adds no velocity and counts as still.
float KitTangentialSpeed(const btCollisionObject* object0, const btCollisionObject* object1, const btManifoldPoint& point)
{
    // Bullet wants the offset from the centre of mass, so that spin adds to the velocity at the
    // point.
    btVector3 velocity(0.0f, 0.0f, 0.0f);
    if (const btRigidBody* body = btRigidBody::upcast(object0))
        velocity += body->getVelocityInLocalPoint(point.getPositionWorldOnA() - body->getCenterOfMassPosition());
    if (const btRigidBody* body = btRigidBody::upcast(object1))
        velocity -= body->getVelocityInLocalPoint(point.getPositionWorldOnB() - body->getCenterOfMassPosition());
    // Taking out the part along the normal leaves the sliding: a relative velocity of (3, -2, 0)
    // against the normal (0, 1, 0) leaves (3, 0, 0), a speed of 3.
    const btVector3& normal = point.m_normalWorldOnB;
    const btVector3 tangential = velocity - normal * normal.dot(velocity);
    return tangential.length();
}

void KitCombinePoint(btManifoldPoint& point, const KitShape* shape0, const KitShape* shape1, float tangentialSpeed)
{
    // Both materials are needed; with one absent the point is left as it is.
    const KitMaterial* a = shape0->GetMaterial();
    const KitMaterial* b = shape1->GetMaterial();
    if (a == nullptr || b == nullptr)
        return;
    // The comparison is strict, so a speed equal to the threshold is already dynamic. With
    // frictions of 0.6 static and 0.4 dynamic, a speed of 0.0005 takes 0.6 and 0.002 takes 0.4.
    const bool resting = tangentialSpeed < kKitStaticFrictionSpeed;
    point.m_combinedFriction = KitMaterial::Combine(resting ? a->GetStaticFriction() : a->GetDynamicFriction(),
        a->GetFrictionCombineMode(), resting ? b->GetStaticFriction() : b->GetDynamicFriction(), b->GetFrictionCombineMode());
    point.m_combinedRestitution = KitMaterial::Combine(a->GetRestitution(), a->GetRestitutionCombineMode(), b->GetRestitution(),
        b->GetRestitutionCombineMode());
}

// The sliding speed only matters when a material's two frictions differ.
bool HasOneFriction(const KitShape& shape0, const KitShape& shape1)
{
    // An absent material answers false; callers then measure the speed, and KitCombinePoint leaves
    // the point alone.
    const KitMaterial* a = shape0.GetMaterial();
    const KitMaterial* b = shape1.GetMaterial();
    return a != nullptr && b != nullptr && a->GetStaticFriction() == a->GetDynamicFriction() &&
           b->GetStaticFriction() == b->GetDynamicFriction();
}

// Called by Bullet for a contact point it adds. The edge adjustment expects the height field
// first, hence the swapped wrappers, part and index in its second call.
bool KitContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int part0, int index0,
    const btCollisionObjectWrapper* wrapper1, int part1, int index1)
{
    // A contact on a height field's triangle takes the surface's normal at inner edges (the
    // field's edge table, which Bullet reads from the object's own shape).
    if (wrapper0->getCollisionObject()->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(point, wrapper0, wrapper1, part0, index0);
    else if (wrapper1->getCollisionObject()->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(point, wrapper1, wrapper0, part1, index1);
    // The edge adjustment has to come before this, since it can turn the point's normal, and the
    // sliding speed below is measured against that normal.
    const KitActor* actor0 = KitActorOf(wrapper0->getCollisionObject());
    const KitActor* actor1 = KitActorOf(wrapper1->getCollisionObject());
    if (actor0 == nullptr || actor1 == nullptr)
        return false;
    const KitShape* shape0 = actor0->ShapeForChild(index0);
    const KitShape* shape1 = actor1->ShapeForChild(index1);
    if (shape0 == nullptr || shape1 == nullptr)
        return false;
    KitCombinePoint(point, shape0, shape1,
        HasOneFriction(*shape0, *shape1) ? 0.0f : KitTangentialSpeed(wrapper0->getCollisionObject(), wrapper1->getCollisionObject(), point));
    return true;
}
} // namespace

void InstallKitContactMaterialCallback()
{
    // Bullet has a single global pointer for this callback: installing again is harmless, but
    // another callback set there would be replaced.
    gContactAddedCallback = &KitContactAdded;
}

// Weighs the sliding speed afresh on each call, so a body that has come to rest since its point
// was added changes from dynamic to static friction.
void UpdateKitContactMaterials(btPersistentManifold& manifold)
{
    const int count = manifold.getNumContacts();
    if (count == 0)
        return;
    const btCollisionObject* object0 = manifold.getBody0();
    const btCollisionObject* object1 = manifold.getBody1();
    const KitActor* actor0 = KitActorOf(object0);
    const KitActor* actor1 = KitActorOf(object1);
    if (actor0 == nullptr || actor1 == nullptr)
        return;
    // A manifold's points nearly always come from one pair of shapes: what the pair's materials
    // give is worked out again only when a point names other children.
    int index0 = 0, index1 = 0;
    const KitShape* shape0 = nullptr;
    const KitShape* shape1 = nullptr;
    bool oneFriction = false;
    btManifoldPoint combined;
    for (int i = 0; i < count; ++i)
    {
        btManifoldPoint& point = manifold.getContactPoint(i);
        // The test for i == 0 is needed because the first point may really name children 0 and 0,
        // which would match the initial indices while the shapes are still null.
        if (i == 0 || point.m_index0 != index0 || point.m_index1 != index1)
        {
            index0 = point.m_index0;
            index1 = point.m_index1;
            shape0 = actor0->ShapeForChild(index0);
            shape1 = actor1->ShapeForChild(index1);
            // The indices are already stored, so later points of the same children skip the lookup
            // and are passed over by the null test below.
            if (shape0 == nullptr || shape1 == nullptr)
                continue;
            // Without a sliding speed to weigh every point of the pair combines alike.
            oneFriction = HasOneFriction(*shape0, *shape1);
            if (oneFriction)
            {
                combined = point;
                KitCombinePoint(combined, shape0, shape1, 0.0f);
            }
        }
        if (shape0 == nullptr || shape1 == nullptr)
            continue;
        if (oneFriction)
        {
            // Only the two combined values are copied: position, depth and impulses belong to each
            // point and must survive.
            point.m_combinedFriction = combined.m_combinedFriction;
            point.m_combinedRestitution = combined.m_combinedRestitution;
        }
        else
            KitCombinePoint(point, shape0, shape1, KitTangentialSpeed(object0, object1, point));
    }
}
