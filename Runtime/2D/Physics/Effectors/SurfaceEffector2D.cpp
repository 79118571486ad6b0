/*
 * Drives bodies along a belt by changing their velocities directly, and edits the friction and
 * restitution of the contacts they make with it. Everything works on the contact records kept by
 * the base class: a new record has its material adjusted once, a flag setter rewrites the material
 * of all current records, and the per-step call walks the records to apply impulses. Numbers pass
 * through one range helper on every way in, with the old value as the fallback in setters and the
 * default in the consistency check. The random generator is shared state that moves on by one draw
 * per record and step.
 */
#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"

#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(SurfaceEffector2D, 252)

using solver2d::b2PairContact;
using solver2d::b2Vec2;

namespace
{
// Bound on both sides for the speed and its variation.
constexpr float kSurfaceLargest = 1000000.0f;
} // namespace

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}

SurfaceEffector2D::~SurfaceEffector2D() = default;

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

// Here the fallback has to be the default and not the current value, because the current value is
// the one in doubt, for example after loading.
void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Speed = JointValueInRange(m_Speed, -kSurfaceLargest, kSurfaceLargest, 1.0f);
    m_SpeedVariation = JointValueInRange(m_SpeedVariation, -kSurfaceLargest, kSurfaceLargest, 0.0f);
    m_ForceScale = JointValueInRange(m_ForceScale, 0.0f, 1.0f, 0.1f);
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of these fields refers to another object, so a pass that only remaps references has
    // nothing to do here beyond the base class.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
        transfer.Transfer(m_ForceScale, "m_ForceScale");
        transfer.Transfer(m_UseContactForce, "m_UseContactForce");
        transfer.Transfer(m_UseFriction, "m_UseFriction");
        transfer.Transfer(m_UseBounce, "m_UseBounce");
        // The three flags take one byte each, so the stream is brought back to its alignment
        // before whatever follows.
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SurfaceEffector2D)

void SurfaceEffector2D::SetSpeed(float speed)
{
    m_Speed = JointValueInRange(speed, -kSurfaceLargest, kSurfaceLargest, m_Speed);
}

void SurfaceEffector2D::SetSpeedVariation(float variation)
{
    m_SpeedVariation = JointValueInRange(variation, -kSurfaceLargest, kSurfaceLargest, m_SpeedVariation);
}

void SurfaceEffector2D::SetForceScale(float scale)
{
    m_ForceScale = JointValueInRange(scale, 0.0f, 1.0f, m_ForceScale);
}

// The flag alone would reach only contacts that begin later, so the existing ones are rewritten at
// once.
void SurfaceEffector2D::SetUseFriction(bool useFriction)
{
    m_UseFriction = useFriction;
    UpdateContactMaterials();
}

void SurfaceEffector2D::SetUseBounce(bool useBounce)
{
    m_UseBounce = useBounce;
    UpdateContactMaterials();
}

// Mixes the values afresh from the two fixtures instead of remembering what was there before,
// which is how switching a flag back on restores a contact that had been set to 0. Both values are
// written whichever flag changed, so a value set on a contact by other means is lost.
void SurfaceEffector2D::UpdateContactMaterials()
{
    for (const EffectorContact& record : GetContactRecords())
    {
        b2PairContact* contact = record.contact;
        if (contact == nullptr)
            continue;
        const solver2d::b2Fixture* fixtureA = contact->GetFixtureA();
        const solver2d::b2Fixture* fixtureB = contact->GetFixtureB();
        contact->m_Friction = m_UseFriction ? solver2d::MixFriction(fixtureA->m_Friction, fixtureB->m_Friction) : 0.0f;
        contact->m_Restitution =
            m_UseBounce ? solver2d::MixRestitution(fixtureA->m_Restitution, fixtureB->m_Restitution) : 0.0f;
    }
}

// Only takes values away. With both flags on, the new contact keeps the friction and restitution
// it arrived with.
void SurfaceEffector2D::OnContactAdded(EffectorContact& record)
{
    if (record.contact == nullptr)
        return;
    if (!m_UseFriction)
        record.contact->m_Friction = 0.0f;
    if (!m_UseBounce)
        record.contact->m_Restitution = 0.0f;
}

void SurfaceEffector2D::ApplyEffector(float step)
{
    (void)step;
    for (const EffectorContact& record : GetContactRecords())
    {
        // Drawn for every record, used or not: the sequence follows the record count alone.
        const float variation = m_Random.NextUnit();
        const b2PairContact* contact = record.contact;
        solver2d::b2Body* body = record.otherBody;
        if (contact == nullptr || body == nullptr || body->m_Type != solver2d::kDynamicBody)
            continue;
        // Without manifold points there is neither a tangent nor a point to drive at.
        const solver2d::b2ContactManifold& manifold = contact->GetManifold();
        if (manifold.pointCount <= 0)
            continue;
        solver2d::b2WorldContactManifold world;
        solver2d::b2BuildWorldManifold(&world, manifold, contact->GetBodyA()->m_Pose, contact->m_RadiusA,
            contact->GetBodyB()->m_Pose, contact->m_RadiusB);
        // The normal is turned to point from the belt to the body whichever of them is A, so the
        // driving direction does not depend on the order of the fixtures in the contact.
        const b2Vec2 normal = record.effectorIsA ? world.normal : -world.normal;
        // The normal turned clockwise by a quarter: on top of a belt the normal (0, 1) gives the
        // tangent (1, 0), so a positive speed carries bodies to the right.
        const b2Vec2 tangent = {normal.y, -normal.x};
        const b2Vec2 centre = body->GetWorldCenter();
        // At the centre of mass the lever arm is zero and the impulse cannot turn the body.
        // Otherwise the first manifold point is used, even when there are two.
        const b2Vec2 point = m_UseContactForce ? world.points[0] : centre;

        body->Wake();
        const float target = m_Speed + m_SpeedVariation * variation;
        const float current = solver2d::Dot(body->m_LinearVelocity, tangent);
        // Closes the fraction m_ForceScale of the gap to the target speed. From rest with speed 1
        // and scale 0.1, the tangential velocity becomes 0.1 and then 0.19 at the next impulse.
        // The step length does not enter, so a body approaches the belt speed per impulse and not
        // per second.
        const b2Vec2 impulse = ((target - current) * m_ForceScale * body->m_Mass) * tangent;
        body->m_LinearVelocity += body->m_InvMass * impulse;
        body->m_AngularVelocity += body->m_InvInertia * solver2d::Cross(point - centre, impulse);
    }
}
