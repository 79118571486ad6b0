/*
 * Decides the fate of a contact at the moment it begins and writes the verdict onto the solver
 * contact itself: a keep-disabled flag, or changed friction and restitution. OnContactAdded does
 * this in order: grouping, empty arc, one-way arc, then sides. Nothing is judged again during a
 * contact's life, so the setters go through Refresh, which destroys the recorded contacts and lets
 * new ones come back to OnContactAdded.
 */
#include "Runtime/2D/Physics/Effectors/PlatformEffector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Joints/JointValueRange2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PlatformEffector2D, 251)

using solver2d::b2PairContact;
using solver2d::b2Vec2;

namespace
{
// Keeps the offset strictly below a full turn in either direction.
constexpr float kPlatformOffsetLimit = 359.9999f;
constexpr float kPlatformDegreesToRadians = 0.017453292f;
// A normal on the edge of the surface arc stays solid: a body sliding exactly along the arc's
// edge must not drop through.
constexpr float kPlatformArcEdgeTolerance = 1e-6f;

void PlatformDisableForLife(b2PairContact& contact)
{
    // The flag is the lasting mark that the grouping scan and later calls of OnContactAdded read;
    // SetEnabled switches the contact off at once.
    contact.m_Flags |= b2PairContact::kKeepDisabled;
    contact.SetEnabled(false);
}

bool PlatformContactIsKeptDisabled(const b2PairContact& contact)
{
    return (contact.m_Flags & b2PairContact::kKeepDisabled) != 0;
}

// Whether the fixture belongs to a collider that `effector` serves.
bool PlatformServesFixture(const solver2d::b2Fixture* fixture, const Effector2D& effector)
{
    const Collider2D* collider = Collider2D::FromFixture(fixture);
    // The link alone is not enough: a collider can link this effector while its used-by-effector
    // flag is off, and is then not served.
    return collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() == &effector;
}
} // namespace

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode) {}

PlatformEffector2D::~PlatformEffector2D() = default;

void PlatformEffector2D::InitializeClass()
{
    // The old stored name comes first, then the name that Transfer uses.
    RegisterFieldRename("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterFieldRename("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterFieldRename("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterFieldRename("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_RotationalOffset = 0.0f;
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_SurfaceArc = 180.0f;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideArc = 1.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_RotationalOffset = JointValueInRange(m_RotationalOffset, -kPlatformOffsetLimit, kPlatformOffsetLimit, 0.0f);
    // A surface arc of 400 becomes 360. One that is not finite becomes 0, not the 180 of Reset,
    // and with one-way on that lets bodies through from every direction.
    m_SurfaceArc = JointValueInRange(m_SurfaceArc, 0.0f, 360.0f, 0.0f);
    m_SideArc = JointValueInRange(m_SideArc, 0.0f, 180.0f, 0.0f);
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of these fields refers to an object, so a reference remap has nothing to visit.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
        transfer.Transfer(m_UseOneWay, "m_UseOneWay");
        transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
        transfer.Align();
        transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
        transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
        transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
        transfer.Align();
        transfer.Transfer(m_SideArc, "m_SideArc");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PlatformEffector2D)

void PlatformEffector2D::OnContactAdded(EffectorContact& record)
{
    b2PairContact* contact = record.contact;
    // With one-way off and both side effects kept, no rule below could change the contact.
    if (contact == nullptr || (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce))
        return;

    // A body already passing through one piece of a grouped platform passes the adjoining pieces.
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
    {
        // One kept-disabled contact with a collider of this effector is enough. A body rising
        // through the first of two adjoining tiles also passes the second, even if the normal
        // there would have held it.
        for (const solver2d::b2ContactLink* link = record.otherBody->m_ContactList; link != nullptr; link = link->next)
        {
            const b2PairContact* other = link->contact;
            if (PlatformContactIsKeptDisabled(*other)
                && (PlatformServesFixture(other->GetFixtureA(), *this) || PlatformServesFixture(other->GetFixtureB(), *this)))
            {
                PlatformDisableForLife(*contact);
                break;
            }
        }
    }
    // The flag may come from the scan above or from an earlier call for the contact's other side;
    // either way the decision stands.
    if (PlatformContactIsKeptDisabled(*contact))
        return;
    // A zero arc needs its own case: its cosine is 1, so the test below would still hold a body
    // whose normal lies exactly along up.
    if (m_UseOneWay && m_SurfaceArc < solver2d::kSolverEpsilon)
    {
        PlatformDisableForLife(*contact);
        return;
    }

    const Transform* transform = record.effectorCollider != nullptr ? GetTransformOfObject(record.effectorCollider) : nullptr;
    if (transform == nullptr)
        return;
    const float offset = m_RotationalOffset * kPlatformDegreesToRadians;
    // Local up turned counterclockwise by the offset: 0 gives (0, 1), 90 gives (-1, 0). The
    // collider's Transform then carries it into the world, so each collider has its own up
    // direction.
    const Vector3f worldUp = transform->TransformVector(Vector3f(-std::sin(offset), std::cos(offset), 0.0f));
    b2Vec2 up = {worldUp.x, worldUp.y};
    // Up can vanish in the plane, for example when the Transform is tilted so that it points along
    // z; no direction can be judged then.
    if (up.Length() < solver2d::kSolverEpsilon)
        return;
    up.Normalize();

    // Without manifold points there is no normal to judge: the contact stays as the solver made it.
    const solver2d::b2ContactManifold& manifold = contact->GetManifold();
    if (manifold.pointCount <= 0)
        return;
    solver2d::b2WorldContactManifold world;
    solver2d::b2BuildWorldManifold(&world, manifold, contact->GetBodyA()->m_Pose, contact->m_RadiusA,
        contact->GetBodyB()->m_Pose, contact->m_RadiusB);
    const b2Vec2 normal = record.effectorIsA ? world.normal : -world.normal;

    if (m_UseOneWay)
    {
        // The arc is centred on up, so half of it is the largest allowed angle between up and the
        // normal. With 180 the cosine is about 0: a body landing on top gives 1 and is held, one
        // coming from below gives -1 and passes. With 90 the limit is about 0.707, so a normal 60
        // degrees from up gives 0.5 and passes. With 360 the limit is -1 and nothing passes.
        const float arcCosine = std::cos(m_SurfaceArc * 0.5f * kPlatformDegreesToRadians);
        const float along = solver2d::Dot(up, normal);
        if (std::fabs(along - arcCosine) > kPlatformArcEdgeTolerance && along < arcCosine)
        {
            PlatformDisableForLife(*contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;

    const float sideCosine = std::cos(m_SideArc * 0.5f * kPlatformDegreesToRadians);
    // The cross product of the unit normal and up is 1 or -1 when the normal points straight
    // sideways and 0 when it runs along up. A side arc of 1 gives a limit of about 0.99996, so
    // only normals within half a degree of sideways count as side contacts.
    const float side = normal.x * up.y - normal.y * up.x;
    if (side < -sideCosine || side > sideCosine)
    {
        // Each value is cleared by its own switch; the one that is kept stays as the contact has
        // it.
        if (!m_UseSideFriction)
            contact->m_Friction = 0.0f;
        if (!m_UseSideBounce)
            contact->m_Restitution = 0.0f;
        return;
    }
    const solver2d::b2Fixture* fixtureA = contact->GetFixtureA();
    const solver2d::b2Fixture* fixtureB = contact->GetFixtureB();
    // Outside the side arc both values are mixed again from the fixtures, replacing whatever the
    // contact held.
    contact->m_Friction = solver2d::MixFriction(fixtureA->m_Friction, fixtureB->m_Friction);
    contact->m_Restitution = solver2d::MixRestitution(fixtureA->m_Restitution, fixtureB->m_Restitution);
}

void PlatformEffector2D::Refresh()
{
    // This must come first: it works from the records, and destroying the contacts below removes
    // them before the base Refresh could wake those bodies.
    WakeContactBodies();
    Physics2DManager* manager = GetPhysics2DManager();
    solver2d::b2PhysicsWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    // Contacts cannot be destroyed inside the solver step; the new rule then waits for new contacts.
    if (world != nullptr && !world->IsLocked() && GetContactRecordCount() != 0)
    {
        // Destroying a contact ends it through the listener, which removes records (and may run
        // code that ends others): walk a copy and destroy only contacts that are still recorded.
        dynamic_array<b2PairContact*> contacts(kMemTempAlloc);
        contacts.reserve(size_t(GetContactRecordCount()));
        for (const EffectorContact& record : GetContactRecords())
            contacts.push_back(record.contact);
        for (b2PairContact* contact : contacts)
        {
            const dynamic_array<EffectorContact>& records = GetContactRecords();
            // The pointer is only compared, never followed, until it is found among the records,
            // since an earlier removal may already have ended that contact. A contact recorded for
            // both of its sides appears twice in the copy, and this test skips the second.
            const bool stillRecorded = std::any_of(records.begin(), records.end(),
                [contact](const EffectorContact& record) { return record.contact == contact; });
            if (stillRecorded)
                world->m_PairManager.RemoveContact(contact);
        }
    }
    Super::Refresh();
}

void PlatformEffector2D::SetUseOneWay(bool useOneWay)
{
    // There is no test for an unchanged value, here or in the other setters: storing the same
    // value again still ends and rebuilds the contacts.
    m_UseOneWay = useOneWay;
    Refresh();
}

void PlatformEffector2D::SetUseOneWayGrouping(bool useGrouping)
{
    m_UseOneWayGrouping = useGrouping;
    Refresh();
}

void PlatformEffector2D::SetUseSideFriction(bool useSideFriction)
{
    m_UseSideFriction = useSideFriction;
    Refresh();
}

void PlatformEffector2D::SetUseSideBounce(bool useSideBounce)
{
    m_UseSideBounce = useSideBounce;
    Refresh();
}

void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    m_SurfaceArc = JointValueInRange(degrees, 0.0f, 360.0f, m_SurfaceArc);
    Refresh();
}

void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = JointValueInRange(degrees, 0.0f, 180.0f, m_SideArc);
    Refresh();
}

void PlatformEffector2D::SetRotationalOffset(float degrees)
{
    m_RotationalOffset = JointValueInRange(degrees, -kPlatformOffsetLimit, kPlatformOffsetLimit, m_RotationalOffset);
    Refresh();
}
