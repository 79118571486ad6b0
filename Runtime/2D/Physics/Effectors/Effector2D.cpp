/*
 * Connects solver contacts to the effectors whose colliders take part in them. HandleBeginContact,
 * HandlePreSolve and HandleEndContact look at both fixtures of a contact, find the effector behind
 * each collider and keep its list of records or call its hooks. Derived effectors read that list
 * when applying forces and use the shared force and drag helpers at the end. Mask changes go
 * through Refresh, which has the colliders filtered again by rules such as ShouldCollideMasked and
 * wakes the bodies already touching. The list order is not fixed: removal moves records, and
 * SortContactsByOtherBody regroups them.
 */
#include "Runtime/2D/Physics/Effectors/Effector2D.h"

#include <utility>
#include <type_traits>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Effector2D, 248)

namespace
{
constexpr uint32_t kEffectorEveryLayer = 0xFFFFFFFFu;

uint32_t EffectorLayerBit(const Collider2D& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    // The modulo bounds the shift count, as shifting a 32-bit value by 32 or more is undefined.
    // Layer 5 gives the bit 0x20; a collider without a GameObject counts as layer 0.
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() % uint32_t(Physics2DSettings::kLayerCount) : 0;
    return 1u << layer;
}

// Reads the link without asking whether the collider is still marked as used by an effector;
// GetServingEffector adds that test.
Effector2D* EffectorLinkOf(const Collider2D& collider)
{
    return static_cast<Effector2D*>(collider.GetEffector());
}
} // namespace

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Contacts(kMemPhysics2D)
{
    m_ColliderMask.m_Bits = kEffectorEveryLayer;
}

Effector2D::~Effector2D()
{
    // Repeated from ReleaseBeforeDestroy so that an effector destroyed without that call does not
    // stay linked either.
    GetEffectorLink().Unlink();
}

void Effector2D::ReleaseBeforeDestroy()
{
    GetEffectorLink().Unlink();
    Super::ReleaseBeforeDestroy();
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = kEffectorEveryLayer;
}

void Effector2D::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Mode 0, or a mode with bit 0x4 or 0x10, brings the loaded mask into effect: 0x14 refreshes,
    // 0x2 does not.
    if (mode == 0 || (mode & (0x4 | 0x10)) != 0)
        Refresh();
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(m_ColliderMask, "m_ColliderMask");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Effector2D)

void Effector2D::AddToManager()
{
    // An effector that tracks no contacts is not registered with the manager and works through the
    // contact hooks alone.
    if (!GetTracksContacts())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    // When the manager is already gone, for example late in shutdown, the effector takes itself
    // off the list.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveEffector(*this);
    else
        GetEffectorLink().Unlink();
}

void Effector2D::SetUseColliderMask(bool useColliderMask)
{
    m_UseColliderMask = useColliderMask;
    Refresh();
}

void Effector2D::SetColliderMask(int32_t mask)
{
    m_ColliderMask.m_Bits = uint32_t(mask);
    Refresh();
}

void Effector2D::Refresh()
{
    // A disabled effector stores the new mask but does not refilter its shapes or wake any body.
    if (!GetEnabled())
        return;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        const TypeRecord* colliderType = Collider2D::GetClassTypeRecord();
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            // The type test must precede the cast below, since the component list holds every kind
            // of component.
            if (component == nullptr || colliderType == nullptr || !component->IsDerivedFrom(*colliderType))
                continue;
            auto* collider = static_cast<Collider2D*>(component);
            // Colliders that are unused by effectors, disabled or without shapes have no pairs
            // that the mask could change.
            if (collider->GetUsedByEffector() && collider->GetEnabled() && !collider->GetShapes().empty())
                collider->RefilterShapes();
        }
    }
    // A sleeping body would otherwise not react to the change until something else woke it.
    WakeContactBodies();
}

void Effector2D::WakeContactBodies()
{
    // Wake puts a static body to sleep, which leaves it as it was.
    for (const EffectorContact& record : m_Contacts)
        if (record.otherBody != nullptr)
            record.otherBody->Wake();
}

Effector2D* Effector2D::GetServingEffector(const Collider2D& collider)
{
    return collider.GetUsedByEffector() ? EffectorLinkOf(collider) : nullptr;
}

// Sorts the two sides of a contact into effector and other, so later code need not care which
// fixture the solver put first. With effectorIsA false, fixture B and child B are the effector's.
// A fixture without a collider leaves that side's body null, which users of the record must test.
EffectorContact Effector2D::MakeContactRecord(solver2d::b2PairContact& contact, bool effectorIsA)
{
    solver2d::b2Fixture* own = effectorIsA ? contact.m_FixtureA : contact.m_FixtureB;
    solver2d::b2Fixture* other = effectorIsA ? contact.m_FixtureB : contact.m_FixtureA;
    Collider2D* ownCollider = Collider2D::FromFixture(own);
    Collider2D* otherCollider = Collider2D::FromFixture(other);
    EffectorContact record;
    record.effectorBody = ownCollider != nullptr ? ownCollider->GetBody() : nullptr;
    record.effectorCollider = ownCollider;
    record.effectorFixture = own;
    record.effectorChild = effectorIsA ? contact.m_ChildA : contact.m_ChildB;
    record.otherBody = otherCollider != nullptr ? otherCollider->GetBody() : nullptr;
    record.otherCollider = otherCollider;
    record.otherFixture = other;
    record.otherChild = effectorIsA ? contact.m_ChildB : contact.m_ChildA;
    record.contact = &contact;
    record.effectorIsA = effectorIsA;
    return record;
}

void Effector2D::HandleBeginContact(solver2d::b2PairContact& contact)
{
    // Both sides are tried because each collider may serve an effector. If one effector serves
    // both, it gets two records for the same contact.
    for (const bool sideA : {true, false})
    {
        const Collider2D* collider = Collider2D::FromFixture(sideA ? contact.m_FixtureA : contact.m_FixtureB);
        Effector2D* effector = collider != nullptr ? GetServingEffector(*collider) : nullptr;
        if (effector == nullptr)
            continue;
        EffectorContact record = MakeContactRecord(contact, sideA);
        // Stored even while the effector is disabled, so the list is complete if it is enabled
        // during the contact.
        if (effector->GetTracksContacts())
            effector->m_Contacts.push_back(record);
        // A tracking effector gets the stored record, so what the hook writes into it lasts;
        // otherwise it gets a temporary. The hook must not keep the reference, since the list may
        // reallocate or move records.
        if (effector->GetEnabled())
            effector->OnContactAdded(effector->GetTracksContacts() ? effector->m_Contacts.back() : record);
    }
}

void Effector2D::HandlePreSolve(solver2d::b2PairContact& contact)
{
    for (const bool sideA : {true, false})
    {
        const Collider2D* collider = Collider2D::FromFixture(sideA ? contact.m_FixtureA : contact.m_FixtureB);
        Effector2D* effector = collider != nullptr ? GetServingEffector(*collider) : nullptr;
        if (effector == nullptr || !effector->GetEnabled())
            continue;
        // A fresh record is built for the call, so changes to the record itself are lost on
        // return; effects have to go through the contact.
        EffectorContact record = MakeContactRecord(contact, sideA);
        effector->OnContactPreSolve(record);
    }
}

void Effector2D::HandleEndContact(solver2d::b2PairContact& contact)
{
    for (const bool sideA : {true, false})
    {
        // The link alone decides here: a collider whose use was cleared while touching still has
        // its records to lose.
        const Collider2D* collider = Collider2D::FromFixture(sideA ? contact.m_FixtureA : contact.m_FixtureB);
        Effector2D* effector = collider != nullptr ? EffectorLinkOf(*collider) : nullptr;
        if (effector == nullptr)
            continue;
        // One record is removed per side. An effector serving both sides is visited twice and so
        // loses both of its records.
        dynamic_array<EffectorContact>& records = effector->m_Contacts;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].contact == &contact)
            {
                effector->RemoveContactAt(i);
                break;
            }
    }
}

// Removes in constant time by moving the last record into the gap: taking index 1 out of a, b, c,
// d leaves a, d, c. Indices and references held across the call are therefore no longer valid. An
// index past the end is ignored.
void Effector2D::RemoveContactAt(size_t index)
{
    if (index >= m_Contacts.size())
        return;
    if (index + 1 != m_Contacts.size())
        m_Contacts[index] = m_Contacts.back();
    m_Contacts.pop_back();
}

bool Effector2D::IsMaskedByEffector(const Collider2D& collider)
{
    const Effector2D* effector = GetServingEffector(collider);
    return effector != nullptr && effector->m_UseColliderMask;
}

// Both colliders must accept the pair, and each effector's mask is tested against the other
// collider's layer. With mask 0x1 on A's effector and B on layer 3, 0x1 & 0x8 is 0 and the pair is
// refused. A collider marked as used but without an effector collides with nothing here.
bool Effector2D::ShouldCollideMasked(const Collider2D& colliderA, const Collider2D& colliderB)
{
    if (!colliderA.GetEnabled() || !colliderB.GetEnabled())
        return false;
    if (colliderA.GetUsedByEffector())
    {
        const Effector2D* effector = EffectorLinkOf(colliderA);
        if (effector == nullptr)
            return false;
        if (effector->m_UseColliderMask && (effector->m_ColliderMask.m_Bits & EffectorLayerBit(colliderB)) == 0)
            return false;
    }
    if (!colliderB.GetUsedByEffector())
        return true;
    const Effector2D* effector = EffectorLinkOf(colliderB);
    if (effector == nullptr)
        return false;
    if (!effector->m_UseColliderMask)
        return true;
    return (effector->m_ColliderMask.m_Bits & EffectorLayerBit(colliderA)) != 0;
}

void Effector2D::SortContactsByOtherBody()
{
    // Keyed by instance IDs, not addresses, so that runs group the same way in every process; and
    // stable, so that one body's records keep the order their contacts began in (which decides the
    // order of its force sums). Insertion in place: the records are nearly sorted from the last
    // step, and nothing is allocated.
    auto key = [](const EffectorContact& record) {
        const solver2d::b2Body* body = record.otherBody;
        // A missing body or owner gets the key 0. The collider ID comes second, so records of one
        // body are also grouped by collider.
        const int32_t bodyID =
            body != nullptr && body->m_Owner != nullptr ? static_cast<const Rigidbody2D*>(body->m_Owner)->GetInstanceID() : 0;
        const int32_t colliderID = record.otherCollider != nullptr ? record.otherCollider->GetInstanceID() : 0;
        return std::make_pair(bodyID, colliderID);
    };
    for (size_t i = 1; i < m_Contacts.size(); ++i)
    {
        const auto placed = key(m_Contacts[i]);
        // A record already in place is left alone without a copy, which is the usual case in a
        // nearly sorted list.
        if (!(placed < key(m_Contacts[i - 1])))
            continue;
        // Larger keys shift right until the gap fits: for 10, 30, 20 the 30 moves to index 2 and
        // the 20 goes to index 1.
        const EffectorContact moving = m_Contacts[i];
        size_t at = i;
        for (; at > 0 && placed < key(m_Contacts[at - 1]); --at)
            m_Contacts[at] = m_Contacts[at - 1];
        m_Contacts[at] = moving;
    }
}

void Effector2D::ApplyForceAtPoint(solver2d::b2Body& body, const Vector2f& force, const Vector2f& point)
{
    if (body.m_Type != solver2d::kDynamicBody)
        return;
    body.Wake();
    const solver2d::b2Vec2& center = body.GetWorldCenter();
    body.m_Force.x += force.x;
    body.m_Force.y += force.y;
    // Torque is the lever arm crossed with the force: an upward force of 3 applied 2 units right
    // of the centre adds 6, and a force at the centre adds none.
    body.m_Torque += (point.x - center.x) * force.y - (point.y - center.y) * force.x;
}

void Effector2D::ApplyLinearDrag(solver2d::b2Body& body, float drag, float step)
{
    // Written as a negated comparison so that a NaN drag is rejected along with zero and negative
    // ones. Kinematic bodies are slowed too.
    if (!(drag > 0.0f) || body.m_Type == solver2d::kStaticBody)
        return;
    // Dividing by 1 + drag * step shrinks the velocity without reversing it, however large the
    // drag. Drag 5 with a step of 0.02 keeps 1/1.1, about 91 percent.
    body.m_LinearVelocity *= 1.0f / (1.0f + drag * step);
    // A body already at rest is not woken, so drag alone does not keep it from sleeping.
    if (body.m_LinearVelocity.x != 0.0f || body.m_LinearVelocity.y != 0.0f)
        body.Wake();
}

void Effector2D::ApplyAngularDrag(solver2d::b2Body& body, float drag, float step)
{
    if (!(drag > 0.0f) || body.m_Type == solver2d::kStaticBody ||
        (body.m_Flags & solver2d::b2Body::kFixedRotation) != 0)
        return;
    body.m_AngularVelocity *= 1.0f / (1.0f + drag * step);
    if (body.m_AngularVelocity != 0.0f)
        body.Wake();
}
