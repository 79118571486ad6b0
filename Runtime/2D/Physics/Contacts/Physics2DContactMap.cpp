/*
 * Turns the solver's contact events for fixture pairs into one record per collider pair, and the
 * records into messages. OnTouchBegin creates or re-enters a record and counts touches,
 * BeforeSolve fills in its point sets, AfterSolve adds impulses to them, and OnTouchEnd counts
 * down again. ProcessContacts later walks the table, copies what must be reported into a batch,
 * advances or drops the live records, and hands the batch to SendContact2DMessages after the walk.
 * The table is the state shared by all these steps, and touchCount tells a partly ended contact
 * from a finished one.
 */
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
using solver2d::b2Body;
using solver2d::b2Fixture;
using solver2d::b2PairContact;
using solver2d::b2Vec2;

// Bit 0 of the destroy restriction: components cannot be destroyed immediately.
constexpr uint32_t kContactRefuseImmediateDestruction = 1u;

// The contact's solver fixtures in the record's order (fixture A on collider A).
struct ContactRecordSide
{
    const b2Fixture* fixtureA;
    int32_t childA;
    const b2Fixture* fixtureB;
    int32_t childB;
    /// The contact's first fixture belongs to collider B.
    bool swapped;
};

// Only the first fixture is compared, so the record must be the one looked up from this same
// contact. If that fixture belongs to collider B, fixtures and children are exchanged together, so
// FindPointSet gets the same key whichever way round the solver holds the pair.
ContactRecordSide ContactSideOf(const Contact2DRecord& record, const b2PairContact& contact)
{
    const bool swapped = Collider2D::FromFixture(contact.m_FixtureA) != record.colliderA;
    if (swapped)
        return {contact.m_FixtureB, contact.m_ChildB, contact.m_FixtureA, contact.m_ChildA, true};
    return {contact.m_FixtureA, contact.m_ChildA, contact.m_FixtureB, contact.m_ChildB, false};
}

// The velocity of the body's material point at world point p.
b2Vec2 ContactPointVelocity(const b2Body* body, const b2Vec2& p)
{
    // Without a body the point counts as standing still, so the relative velocity then comes from
    // the other body alone.
    if (body == nullptr)
        return {0.0f, 0.0f};
    const b2Vec2& c = body->GetWorldCenter();
    const float w = body->m_AngularVelocity;
    // Linear velocity plus the spin's share at that offset from the centre. With w = 2 and p 3
    // units to the right of the centre, the spin adds (0, 6).
    return {body->m_LinearVelocity.x - w * (p.y - c.y), body->m_LinearVelocity.y + w * (p.x - c.x)};
}

// A rigid body that can still move keeps its pair's Stay reported; one without a solver body
// counts as awake.
bool ContactIsAwake(const Rigidbody2D* rigidbody)
{
    // A missing rigid body never keeps a pair awake, so a pair with none on either side gets no
    // Stay messages.
    if (rigidbody == nullptr)
        return false;
    const b2Body* body = rigidbody->GetBody();
    return body == nullptr || body->IsAwake();
}

bool ContactInvolves(const Contact2DRecord& record, const Collider2D* collider)
{
    return record.colliderA == collider || record.colliderB == collider;
}

void ContactRemoveEndedPointSets(Contact2DRecord& record)
{
    // Runs from the last index down, so whichever later set takes a freed index has already been
    // checked. The i-- > 0 form also ends cleanly on an empty array, where an unsigned index would
    // otherwise wrap.
    for (size_t i = record.points.size(); i-- > 0;)
        if (record.points[i].endedUnreported)
            record.RemovePointSet(i);
}

void ContactSend(Component* receiver, const MessageDescriptor& message, MessageData data)
{
    // Null is an ordinary argument here: ContactSeparateBody returns it when the body needs no
    // message of its own.
    if (receiver != nullptr && receiver->GetGameObjectPtr() != nullptr)
        receiver->SendMessage(message, data);
}

// A rigid body on its collider's GameObject got the message with the collider.
Component* ContactSeparateBody(Rigidbody2D* body, const Collider2D* collider)
{
    if (body == nullptr || body->GetGameObjectPtr() == collider->GetGameObjectPtr())
        return nullptr;
    return body;
}

const MessageDescriptor& ContactChooseMessage(const Contact2DRecord& record)
{
    // Stay is the fallback of both chains. An EnterExit record does not get this far from
    // ProcessContacts, which splits it into an Enter copy and an Exit copy first.
    if (record.isTrigger)
        return record.state == kContact2DEnter  ? g_OnTriggerEnter2DMessage
               : record.state == kContact2DExit ? g_OnTriggerExit2DMessage
                                                : g_OnTriggerStay2DMessage;
    return record.state == kContact2DEnter  ? g_OnCollisionEnter2DMessage
           : record.state == kContact2DExit ? g_OnCollisionExit2DMessage
                                            : g_OnCollisionStay2DMessage;
}
} // namespace

Physics2DContactMap::Physics2DContactMap(Physics2DManager& manager, MemLabelIdentifier label) : m_Batch(label)
{
    (void)manager;
}

Contact2DRecord* Physics2DContactMap::FindRecord(const Collider2D* collider, const Collider2D* other)
{
    if (collider == nullptr || other == nullptr || collider == other)
        return nullptr;
    // The casts only meet the key's pointer types; the key serves for this lookup alone.
    return m_Table.Find(MakeContact2DKey(const_cast<Collider2D*>(collider), collider->GetInstanceID(),
        const_cast<Collider2D*>(other), other->GetInstanceID()));
}

void Physics2DContactMap::OnTouchBegin(b2PairContact* contact)
{
    Collider2D* x = Collider2D::FromFixture(contact->m_FixtureA);
    Collider2D* y = Collider2D::FromFixture(contact->m_FixtureB);
    // Contacts between two fixtures of the same collider get no record, and FindRecord likewise
    // answers null for such a pair.
    if (x == nullptr || y == nullptr || x == y)
        return;
    const Contact2DKey key = MakeContact2DKey(x, x->GetInstanceID(), y, y->GetInstanceID());
    const bool isTrigger = contact->m_FixtureA->IsSensor() || contact->m_FixtureB->IsSensor();
    // A further fixture pair of the same two colliders shares the record. With three touching
    // fixture pairs touchCount goes 1, 2, 3, yet scripts see a single Enter.
    if (Contact2DRecord* record = m_Table.Find(key))
    {
        record->enabled = contact->IsEnabled();
        record->isTrigger = isTrigger;
        // Counted even while recreating, because ProcessContacts uses the count to learn whether
        // the rebuilt shapes touch again.
        ++record->touchCount;
        // Stopped and touching again within one step: reported as entered.
        if (!record->recreating && (record->state == kContact2DExit || record->state == kContact2DEnterExit))
            record->state = kContact2DEnter;
        return;
    }
    Contact2DRecord& record = m_Table.Insert(key);
    record.touchCount = 1;
    record.state = kContact2DEnter;
    record.enabled = contact->IsEnabled();
    record.isTrigger = isTrigger;
    // Read through the key rather than x and y, since the key may hold the two colliders in the
    // other order. The bodies are stored once here and reused for the awake test and the messages.
    record.bodyA = key.colliderA->GetAttachedRigidbody(true);
    record.bodyB = key.colliderB->GetAttachedRigidbody(true);
}

void Physics2DContactMap::BeforeSolve(b2PairContact* contact, const solver2d::b2ContactManifold* previousManifold)
{
    (void)previousManifold;
    // Applied again before each solve while the flag is set, and ahead of the copies below so that
    // record and point set both store the disabled state.
    if ((contact->m_Flags & b2PairContact::kKeepDisabled) != 0)
        contact->SetEnabled(false);
    Contact2DRecord* record =
        FindRecord(Collider2D::FromFixture(contact->m_FixtureA), Collider2D::FromFixture(contact->m_FixtureB));
    if (record == nullptr)
        return;
    // With several fixture pairs the last one solved decides the record's flag, while each point
    // set keeps its own.
    record->enabled = contact->IsEnabled();
    // Trigger pairs get no point sets, so the contact point queries have nothing to read from
    // them.
    if (record->isTrigger)
        return;
    const ContactRecordSide side = ContactSideOf(*record, *contact);
    Contact2DPointSet* set = record->FindPointSet(side.fixtureA, side.childA, side.fixtureB, side.childB);
    if (set == nullptr)
    {
        // The first solve of a fixture pair adds its set, identified by fixtures and children in
        // the record's order. Later solves find that set and overwrite its geometry in place.
        set = record->points.emplace_back();
        *set = Contact2DPointSet{};
        set->fixtureA = const_cast<b2Fixture*>(side.fixtureA);
        set->fixtureB = const_cast<b2Fixture*>(side.fixtureB);
        set->childA = side.childA;
        set->childB = side.childB;
    }
    set->enabled = contact->IsEnabled();

    const b2Body* solverA = contact->m_FixtureA->GetBody();
    const b2Body* solverB = contact->m_FixtureB->GetBody();
    solver2d::b2WorldContactManifold world;
    const solver2d::b2ContactManifold& manifold = contact->GetManifold();
    // Poses and radii must follow the contact's own fixture order, the order the manifold is
    // expressed in. Turning to the record's order happens only on the results.
    solver2d::b2BuildWorldManifold(
        &world, manifold, solverA->m_Pose, contact->m_RadiusA, solverB->m_Pose, contact->m_RadiusB);
    // The solver's normal runs from its first fixture to its second; the record's from B to A.
    const b2Vec2 normal = side.swapped ? world.normal : -world.normal;
    set->normal = Vector2f(normal.x, normal.y);
    // Limited to 0..2, so a count of -1 becomes 0 and 3 becomes 2, keeping the loops over the
    // points within two entries.
    set->pointCount = manifold.pointCount < 0 ? 0 : manifold.pointCount > 2 ? 2 : manifold.pointCount;
    const b2Body* bodyOfA = side.swapped ? solverB : solverA;
    const b2Body* bodyOfB = side.swapped ? solverA : solverB;
    for (int32_t i = 0; i < set->pointCount; ++i)
    {
        const b2Vec2& p = world.points[i];
        set->point[i] = Vector2f(p.x, p.y);
        set->separation[i] = world.separations[i];
        // Stored as B relative to A: with B moving at (3, 0) and A at (1, 0) the set gets (2, 0).
        const b2Vec2 vB = ContactPointVelocity(bodyOfB, p);
        const b2Vec2 vA = ContactPointVelocity(bodyOfA, p);
        set->relativeVelocity[i] = Vector2f(vB.x - vA.x, vB.y - vA.y);
    }
}

void Physics2DContactMap::AfterSolve(b2PairContact* contact, const solver2d::b2PairImpulseReport* report)
{
    Contact2DRecord* record =
        FindRecord(Collider2D::FromFixture(contact->m_FixtureA), Collider2D::FromFixture(contact->m_FixtureB));
    if (record == nullptr || report == nullptr)
        return;
    const ContactRecordSide side = ContactSideOf(*record, *contact);
    Contact2DPointSet* set = record->FindPointSet(side.fixtureA, side.childA, side.fixtureB, side.childB);
    if (set == nullptr)
        return;
    // Impulses are matched to points by index, so only indices present in both the set and the
    // report are copied.
    const int32_t count = set->pointCount < report->count ? set->pointCount : report->count;
    for (int32_t i = 0; i < count; ++i)
    {
        set->normalImpulse[i] = report->normalImpulses[i];
        set->tangentImpulse[i] = report->tangentImpulses[i];
    }
}

void Physics2DContactMap::OnTouchEnd(b2PairContact* contact)
{
    // The flag lasts for one touch only. It is cleared before the record lookup, so the contact is
    // enabled again even when the pair has no record.
    contact->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kKeepDisabled);
    contact->SetEnabled(true);
    Contact2DRecord* record =
        FindRecord(Collider2D::FromFixture(contact->m_FixtureA), Collider2D::FromFixture(contact->m_FixtureB));
    if (record == nullptr)
        return;
    --record->touchCount;
    if (!record->isTrigger)
    {
        const ContactRecordSide side = ContactSideOf(*record, *contact);
        if (Contact2DPointSet* set = record->FindPointSet(side.fixtureA, side.childA, side.fixtureB, side.childB))
        {
            // The points of a touch whose Enter is still unreported go with that Enter.
            if (record->state == kContact2DEnter || record->state == kContact2DEnterExit)
                set->endedUnreported = true;
            else
                record->RemovePointSet(static_cast<size_t>(set - record->points.begin()));
        }
    }
    // Only the last fixture pair to part ends the contact. A pair that touched and parted since
    // the last processing goes from Enter to EnterExit, so both messages are still sent; a Stay
    // becomes Exit. While recreating, the state is left for ProcessContacts to settle.
    if (record->touchCount <= 0 && !record->recreating)
    {
        if (record->state == kContact2DEnter)
            record->state = kContact2DEnterExit;
        else if (record->state == kContact2DStay)
            record->state = kContact2DExit;
    }
}

void Physics2DContactMap::ProcessContacts(const Collider2D* collider, bool send)
{
    // A processing that a message started (a script changing a collider) must not touch the batch
    // being sent.
    dynamic_array<Contact2DRecord> nested(kMemPhysics2D);
    dynamic_array<Contact2DRecord>& batch = m_SendDepth == 0 ? m_Batch : nested;
    size_t count = 0;
    // Entries left from earlier steps are overwritten, so count, not batch.size(), says how many
    // are valid. The returned reference holds only until the next append, which may grow the array
    // and move its elements.
    auto append = [&batch, &count](const Contact2DRecord& record) -> Contact2DRecord& {
        if (count == batch.size())
            batch.emplace_back();
        Contact2DRecord& copy = batch[count++];
        copy = record;
        return copy;
    };

    // The callback's result tells the walk whether to drop the record: true for a finished Exit or
    // EnterExit, false to keep it.
    m_Table.Walk([&](Contact2DRecord& record) {
        if (collider != nullptr && !ContactInvolves(record, collider))
            return false;
        // Decides how a rebuild ended. If no new shape touches, the pair exits now; otherwise it
        // carries on as Stay, and scripts see neither an Exit nor a second Enter.
        if (record.recreating)
        {
            record.recreating = false;
            if (record.touchCount == 0)
                record.state = kContact2DExit;
        }
        Contact2DRecord* copy = nullptr;
        // Enter and Exit are copied whenever messages are wanted, but a Stay only while one of the
        // two bodies is awake. The copy is taken before the state advances below, so it carries
        // the state to report.
        if (send && (record.state != kContact2DStay || ContactIsAwake(record.bodyA) || ContactIsAwake(record.bodyB)))
            copy = &append(record);
        // Done after the copy, so a reported Enter still carries the points of touches that have
        // already ended. The scan is skipped when the numbers agree, for example two touches and
        // two sets.
        if (static_cast<size_t>(record.touchCount) != record.points.size())
            ContactRemoveEndedPointSets(record);
        switch (record.state)
        {
        case kContact2DEnter:
            record.state = kContact2DStay;
            return false;
        case kContact2DExit:
            return true;
        case kContact2DEnterExit:
            if (copy != nullptr)
            {
                // The first copy must be finished before the second append, which may reallocate
                // the batch and leave this pointer dangling.
                copy->state = kContact2DEnter;
                append(record).state = kContact2DExit;
            }
            return true;
        default:
            return false;
        }
    });
    // Without send the walk above has still advanced and dropped records; only the messages are
    // left out.
    if (!send || count == 0)
        return;
    // Raised for the whole send, so a ProcessContacts call made from a message handler picks its
    // own batch instead of this one.
    ++m_SendDepth;
    SendContact2DMessages(batch, count);
    --m_SendDepth;
    // The outermost batch keeps its records (and their point arrays) for the next step.
}

void Physics2DContactMap::PrepareContactsForRebuild(const Collider2D& collider)
{
    m_Table.Walk([&collider](Contact2DRecord& record) {
        if (ContactInvolves(record, &collider))
        {
            // With the flag set and the state forced to Stay, the touch ends of the old shapes and
            // the touch begins of the new ones only move touchCount and the point sets.
            record.recreating = true;
            record.state = kContact2DStay;
        }
        return false;
    });
}

void Physics2DContactMap::ForgetContacts(const Collider2D& collider)
{
    m_Table.Walk([&collider](const Contact2DRecord& record) { return ContactInvolves(record, &collider); });
}

void SendContact2DMessages(dynamic_array<Contact2DRecord>& batch, size_t count)
{
    // The old flags are kept and put back at the end, so sends can nest: an inner send finds the
    // bit already set and leaves it set for the outer one.
    const uint32_t previous =
        SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kContactRefuseImmediateDestruction);
    for (size_t i = 0; i < count && i < batch.size(); ++i)
    {
        Contact2DRecord& record = batch[i];
        if (record.state == kContact2DNone)
            continue;
        const MessageDescriptor& message = ContactChooseMessage(record);
        Collider2D* a = record.colliderA;
        Collider2D* b = record.colliderB;
        if (record.isTrigger)
        {
            const MessageData aboutB = MessageData::Make(message.m_ParameterType, static_cast<Object*>(b));
            const MessageData aboutA = MessageData::Make(message.m_ParameterType, static_cast<Object*>(a));
            ContactSend(a, message, aboutB);
            ContactSend(ContactSeparateBody(record.bodyA, a), message, aboutB);
            ContactSend(b, message, aboutA);
            ContactSend(ContactSeparateBody(record.bodyB, b), message, aboutA);
            continue;
        }
        // The message carries the address of the batch element itself, so the batch must not grow
        // or move until these sends are over.
        const MessageData collision = MessageData::Make(MessageParameterType(kCollision2DParameterID),
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&record)));
        // Both sides are given the same address, so the receiver has to be switched to the side
        // being told before each pair of sends.
        record.receiver = a;
        ContactSend(a, message, collision);
        ContactSend(ContactSeparateBody(record.bodyA, a), message, collision);
        record.receiver = b;
        ContactSend(b, message, collision);
        ContactSend(ContactSeparateBody(record.bodyB, b), message, collision);
    }
    SetDestroyRestrictionFlags(previous);
}
