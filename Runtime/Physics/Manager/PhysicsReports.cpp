// The physics manager's reports: recording what the kit reports, and turning it into trigger and
// collision messages after the step's write-back.
#include "Runtime/Physics/Manager/PhysicsReports.h"

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

bool MaskHasMessage(uint32_t mask, const MessageDescriptor& message)
{
    // The range tests come before the shift because shifting a 32-bit value by a negative amount
    // or by 32 and more is undefined. Index 5 tests the bit of value 32.
    return message.IsInterestTracked() && message.m_Index >= 0 && message.m_Index < 32 &&
           (mask & (1u << message.m_Index)) != 0;
}

namespace
{
// Asks the whole GameObject, not the component: interest from a neighbour component counts too. A
// null component or one without a GameObject has none.
bool HasStayInterest(const Component* component)
{
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && MaskHasMessage(gameObject->GetSupportedMessages(), g_OnTriggerStayMessage);
}

// Receivers that are null or have no GameObject are passed over silently, so callers need not
// check.
void SendTo(Component* receiver, const MessageDescriptor& message, MessageData data)
{
    if (receiver != nullptr && receiver->GetGameObjectPtr() != nullptr)
        receiver->SendMessage(message, data);
}

// The trigger delivery: A; B's body (or B); B itself when it is a trigger on another GameObject;
// A's body when on another GameObject.
void DeliverTrigger(const MessageDescriptor& message, Collider* a, Collider* b)
{
    // Each side is told about the other side's collider, even when the receiver is a body.
    MessageData aboutB = MessageData::Make(message.m_ParameterType, b);
    MessageData aboutA = MessageData::Make(message.m_ParameterType, a);
    SendTo(a, message, aboutB);
    Rigidbody* bodyB = b->GetRigidbody();
    Component* second = bodyB != nullptr ? static_cast<Component*>(bodyB) : b;
    SendTo(second, message, aboutA);
    // Without a body, the second receiver is B itself, the GameObjects match and B is not sent a
    // second copy. With a body on a parent, a trigger collider on the child hears it as well,
    // while a plain collider there does not.
    if (b->GetGameObjectPtr() != second->GetGameObjectPtr() && b->GetIsTrigger())
        SendTo(b, message, aboutA);
    Rigidbody* bodyA = a->GetRigidbody();
    // A body on A's own GameObject is skipped, since A was already sent the message above.
    if (bodyA != nullptr && bodyA->GetGameObjectPtr() != a->GetGameObjectPtr())
        SendTo(bodyA, message, aboutB);
}

// The joint behind the ID when it still exists (loaded again when it was unloaded).
Joint* FindJoint(int32_t instanceID)
{
    Object* object = ResolveInstanceID(instanceID);
    // The type test has to precede the cast: an ID by itself does not prove that the object is a
    // joint.
    return object != nullptr && object->IsDerivedFrom(*Joint::GetClassTypeRecord()) ? static_cast<Joint*>(object) : nullptr;
}

bool IsOnActiveGameObject(const Joint* joint)
{
    const GameObject* gameObject = joint != nullptr ? joint->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Marks a live entry and queues its key; the real erase waits for EraseFlaggedTriggerPairs, so a
// walk over the map stays valid. Returns false for an absent or already marked pair, which keeps
// one removal from being queued twice. The entry is copied to "taken" when the caller wants the
// colliders.
bool FlagEntry(TriggerPairMap& map, dynamic_array<TriggerPairKey>& pending, const TriggerPairKey& key, TriggerPairEntry* taken)
{
    auto found = map.find(key);
    if (found == map.end() || found->second.pendingErase)
        return false;
    found->second.pendingErase = true;
    pending.push_back(key);
    if (taken != nullptr)
        *taken = found->second;
    return true;
}
} // namespace

void PhysicsManager::OnTrigger(const KitTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const KitTriggerPair& pair = pairs[i];
        TriggerEvent event;
        event.kind = pair.status;
        if ((pair.flags & (kKitTriggerShapeRemoved | kKitTriggerOtherShapeRemoved)) != 0)
        {
            // A removed shape names no collider any more: only the maps know who the pair was.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            TriggerPairEntry entry;
            // The removed shapes' addresses serve as map keys and are not dereferenced. Both maps
            // are asked because a promoted pair is in both; the stay entry supplies the colliders,
            // and the plain one does so when there is no stay entry.
            const bool stay = FlagEntry(m_Reports.stayPairs, m_Reports.stayPendingErase, key, &entry);
            const bool plain = FlagEntry(m_Reports.pairs, m_Reports.pendingErase, key, stay ? nullptr : &entry);
            // A pair unknown to both maps, or already marked by a RemoveTriggerPairs call, has
            // nobody left to tell and yields no event.
            if (!stay && !plain)
                continue;
            event.trigger = entry.trigger;
            event.other = entry.other;
        }
        else
        {
            // Both shapes still exist here, so their user data leads straight to the colliders; a
            // shape without one is dropped by the test below.
            event.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            event.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        if (event.trigger != nullptr && event.other != nullptr)
            m_Reports.triggerEvents.push_back(event);
    }
}

void PhysicsManager::OnContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count)
{
    // With an actor gone the whole report is dropped, before its user data is read below. A
    // removed shape further down drops just its own pair.
    if ((header.flags & (kKitContactRemovedActor0 | kKitContactRemovedActor1)) != 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const KitContactPair& pair = pairs[i];
        if ((pair.flags & (kKitContactRemovedShape0 | kKitContactRemovedShape1)) != 0)
            continue;
        CollisionRecord record;
        record.events = pair.events;
        // May be null for an actor without a body; ProcessCollisions then addresses the collider.
        record.bodies[0] = static_cast<Rigidbody*>(header.actors[0]->userData);
        record.bodies[1] = static_cast<Rigidbody*>(header.actors[1]->userData);
        record.colliders[0] = static_cast<Collider*>(pair.shapes[0]->userData);
        record.colliders[1] = static_cast<Collider*>(pair.shapes[1]->userData);
        if (record.colliders[0] == nullptr || record.colliders[1] == nullptr)
            continue;
        // An index and not a pointer, because the shared list can move in memory as later pairs
        // add to it. Two records with 4 and 2 points on an empty list start at 0 and 4.
        record.firstPoint = static_cast<uint32_t>(m_Reports.points.size());
        for (uint32_t p = 0; p < pair.contactCount; ++p)
        {
            const KitContactPoint& point = pair.points[p];
            m_Reports.points.push_back({{record.colliders[0], record.colliders[1]}, point.position, point.normal, point.separation});
            // The record's impulse is the sum over its contact points; the points themselves do
            // not keep theirs.
            record.impulse += point.impulse;
        }
        record.pointCount = pair.contactCount;
        // The velocities the bodies met with: after the step the solver has already stopped them.
        Vector3f velocity;
        for (int side = 0; side < 2; ++side)
        {
            const KitActor* actor = header.actors[side];
            if (actor->GetType() != kKitActorRigidDynamic)
                continue;
            const Vector3f v = static_cast<const KitRigidDynamic*>(actor)->GetPreSolverLinearVelocity();
            // Builds side 0 minus side 1. Velocities (0, -3, 0) and (0, 1, 0) give (0, -4, 0); an
            // actor that is not dynamic contributes nothing.
            velocity += side == 0 ? v : Vector3f(-v.x, -v.y, -v.z);
        }
        record.relativeVelocity = velocity;
        m_Reports.collisions.push_back(record);
    }
}

void PhysicsManager::OnConstraintBreak(const KitConstraintBreak* breaks, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Joint* joint = breaks[i].joint != nullptr ? static_cast<const Joint*>(breaks[i].joint->userData) : nullptr;
        const int32_t instanceID = joint != nullptr ? joint->GetInstanceID() : 0;
        // The ID is kept instead of the pointer because handlers run before ProcessJointBreaks
        // reaches it could destroy the joint. ID 0 stands for a kit joint without an engine joint
        // and is skipped.
        if (instanceID != 0 && FindJoint(instanceID) != nullptr)
            m_Reports.brokenJoints.push_back(instanceID);
    }
}

void PhysicsManager::ProcessTriggerEvents()
{
    // The size is read again on each pass and the event is copied, so an event recorded by a
    // handler can neither cut the walk short nor leave a dangling reference when the list grows.
    for (size_t i = 0; i < m_Reports.triggerEvents.size(); ++i)
    {
        const TriggerEvent event = m_Reports.triggerEvents[i];
        Collider* a = event.trigger;
        Collider* b = event.other;
        // Shapes are read now, not when the event was recorded: a collider that has lost its shape
        // in the meantime gets no message, and neither does its partner.
        if (a->GetShape() == nullptr || b->GetShape() == nullptr)
            continue;
        const TriggerPairKey key{a->GetShape(), b->GetShape()};
        if (event.kind == kKitEventTouchFound)
        {
            const Component* bodyA = a->GetRigidbody() != nullptr ? static_cast<const Component*>(a->GetRigidbody()) : a;
            const Component* bodyB = b->GetRigidbody() != nullptr ? static_cast<const Component*>(b->GetRigidbody()) : b;
            // One interested GameObject among the two colliders and their bodies is enough. Pairs
            // nobody wants to hear about go to the plain map, so ProcessTriggerStay does not walk
            // them each step.
            const bool stay = g_OnTriggerStayMessage.IsInterestTracked() &&
                              (HasStayInterest(a) || HasStayInterest(b) || HasStayInterest(bodyB) || HasStayInterest(bodyA));
            TriggerPairEntry& entry = (stay ? m_Reports.stayPairs : m_Reports.pairs)[key];
            // Revives an entry marked earlier. If a pair is lost and found again before the erase,
            // its key is still queued, but the cleared mark makes EraseFlaggedTriggerPairs leave
            // it alone.
            entry.pendingErase = false;
            entry.trigger = a;
            entry.other = b;
            DeliverTrigger(g_OnTriggerEnterMessage, a, b);
        }
        else if (event.kind == kKitEventTouchLost)
        {
            // Both maps are marked, since a promoted pair sits in each. The exit message goes out
            // whether or not an entry was found.
            FlagEntry(m_Reports.stayPairs, m_Reports.stayPendingErase, key, nullptr);
            FlagEntry(m_Reports.pairs, m_Reports.pendingErase, key, nullptr);
            DeliverTrigger(g_OnTriggerExitMessage, a, b);
        }
    }
    m_Reports.triggerEvents.clear();
}

void PhysicsManager::ProcessTriggerStay()
{
    // Stale pairs are marked, not erased, so the iterator stays valid. A handler may still promote
    // pairs meanwhile, as inserting into a std::map does not disturb a walk.
    for (auto& [key, entry] : m_Reports.stayPairs)
    {
        if (entry.pendingErase)
            continue;
        // A collider whose shape was replaced since the pair entered no longer matches the key, so
        // the pair is retired without a message.
        if (entry.trigger->GetShape() == key.trigger && entry.other->GetShape() == key.other)
            DeliverTrigger(g_OnTriggerStayMessage, entry.trigger, entry.other);
        else
        {
            entry.pendingErase = true;
            m_Reports.stayPendingErase.push_back(key);
        }
    }
}

void PhysicsManager::ProcessCollisions()
{
    // Paired by index with the bits below. A record with both the found and the lost bit sends
    // Enter first and Exit second, each to both sides.
    static const MessageDescriptor* const kOrder[3] = {&g_OnCollisionEnterMessage, &g_OnCollisionExitMessage, &g_OnCollisionStayMessage};
    static const uint32_t kBits[3] = {kKitEventTouchFound, kKitEventTouchLost, kKitEventTouchPersists};
    for (size_t i = 0; i < m_Reports.collisions.size(); ++i)
    {
        CollisionRecord& record = m_Reports.collisions[i];
        // The point list is complete by now, so its address can be taken. The pointer holds until
        // the lists are cleared at the end; a receiver must not keep the record or its points.
        record.points = m_Reports.points.data() + record.firstPoint;
        for (int kind = 0; kind < 3; ++kind)
        {
            if ((record.events & kBits[kind]) == 0)
                continue;
            const MessageDescriptor& message = *kOrder[kind];
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Both sides share one record, so the flip has to be set right before each send.
                record.flip = side;
                Component* receiver = record.bodies[side] != nullptr ? static_cast<Component*>(record.bodies[side])
                                                                     : static_cast<Component*>(record.colliders[side]);
                SendTo(receiver, message, MessageData::Make(message.m_ParameterType, &record));
            }
        }
    }
    m_Reports.collisions.clear();
    m_Reports.points.clear();
}

void PhysicsManager::ProcessJointBreaks()
{
    if (m_Reports.brokenJoints.empty())
        return;
    // Handlers may move or destroy joints: every force is read before the first message.
    dynamic_array<float> forces(kMemTempAlloc);
    // Kept parallel to the list of broken joints. A joint that is gone or inactive keeps its 0, so
    // the indices still line up in the second loop.
    forces.resize_initialized(m_Reports.brokenJoints.size(), 0.0f);
    for (size_t i = 0; i < m_Reports.brokenJoints.size(); ++i)
    {
        const Joint* joint = FindJoint(m_Reports.brokenJoints[i]);
        if (!IsOnActiveGameObject(joint))
            continue;
        Vector3f linear;
        Vector3f angular;
        joint->GetCurrentForces(linear, angular);
        // The message carries the linear force alone: (3, 4, 0) reports 5, and the torque is not
        // used.
        forces[i] = Magnitude(linear);
    }
    // Taken first: nothing a handler does reaches the list being walked.
    dynamic_array<int32_t> broken(std::move(m_Reports.brokenJoints));
    // A moved-from list is not relied on: a fresh empty one with the same memory label takes its
    // place.
    m_Reports.brokenJoints = dynamic_array<int32_t>(kMemPhysics);
    for (size_t i = 0; i < broken.size(); ++i)
    {
        // Looked up again by ID, as the handler of an earlier joint may have destroyed this one.
        Joint* joint = FindJoint(broken[i]);
        if (IsOnActiveGameObject(joint))
        {
            // The restriction bit is added to those already set, and the previous flags come back
            // after the message, so nested restrictions survive.
            const uint32_t restriction = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | 1u);
            MessageData data = MessageData::Make(g_OnJointBreakMessage.m_ParameterType, forces[i]);
            joint->SendMessage(g_OnJointBreakMessage, data);
            SetDestroyRestrictionFlags(restriction);
        }
        // The handler may have removed the joint itself, hence another lookup. Destruction does
        // not ask for an active GameObject: a broken joint goes even when its message was
        // withheld.
        joint = FindJoint(broken[i]);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
            DestroyObject(joint);
    }
}

// The deferred half of the marking. It must not run while one of the maps is being walked, so not
// from a trigger handler.
void PhysicsManager::EraseFlaggedTriggerPairs()
{
    for (const TriggerPairKey& key : m_Reports.stayPendingErase)
    {
        auto found = m_Reports.stayPairs.find(key);
        // The mark is tested again because the pair may have entered anew after being queued. A
        // pair marked, revived and marked again is queued twice; the second key simply finds
        // nothing.
        if (found != m_Reports.stayPairs.end() && found->second.pendingErase)
            m_Reports.stayPairs.erase(found);
    }
    m_Reports.stayPendingErase.clear();
    for (const TriggerPairKey& key : m_Reports.pendingErase)
    {
        auto found = m_Reports.pairs.find(key);
        if (found != m_Reports.pairs.end() && found->second.pendingErase)
            m_Reports.pairs.erase(found);
    }
    m_Reports.pendingErase.clear();
}

// Ends the pairs without an exit message. Readers skip marked entries, so the collider pointers
// they still hold are no longer followed.
void PhysicsManager::RemoveTriggerPairsOfCollider(const Collider& collider)
{
    // The bindings copy pointers, so the marks and keys land in the manager's own maps and queues.
    for (auto [map, pending] : {std::pair{&m_Reports.stayPairs, &m_Reports.stayPendingErase}, std::pair{&m_Reports.pairs, &m_Reports.pendingErase}})
    {
        for (auto& [key, entry] : *map)
        {
            if (!entry.pendingErase && (entry.trigger == &collider || entry.other == &collider))
            {
                entry.pendingErase = true;
                pending->push_back(key);
            }
        }
    }
}

void PhysicsManager::RemoveTriggerPairsOfBody(const Rigidbody& body)
{
    for (auto [map, pending] : {std::pair{&m_Reports.pairs, &m_Reports.pendingErase}, std::pair{&m_Reports.stayPairs, &m_Reports.stayPendingErase}})
    {
        for (auto& [key, entry] : *map)
        {
            // Matches through the colliders' current attachment: call this before they let go of
            // the body, otherwise nothing matches.
            if (!entry.pendingErase && (entry.trigger->GetRigidbody() == &body || entry.other->GetRigidbody() == &body))
            {
                entry.pendingErase = true;
                pending->push_back(key);
            }
        }
    }
}

// For stay interest that appears after a pair has entered: its live pairs are copied to the stay
// map, so the next ProcessTriggerStay reports them without a new Enter. The plain entry remains,
// which is why a lost touch marks both maps.
void PhysicsManager::PromoteTriggerPairsOfCollider(const Collider& collider)
{
    for (const auto& [key, entry] : m_Reports.pairs)
    {
        if (entry.pendingErase || (entry.trigger != &collider && entry.other != &collider))
            continue;
        TriggerPairEntry& promoted = m_Reports.stayPairs[key];
        promoted.pendingErase = false;
        promoted.trigger = entry.trigger;
        promoted.other = entry.other;
    }
}

void PhysicsManager::PromoteTriggerPairsOfBody(const Rigidbody& body)
{
    // Inserting into the stay map leaves this walk over the plain map untouched. As with removal,
    // the colliders must already be attached to the body to match.
    for (const auto& [key, entry] : m_Reports.pairs)
    {
        if (entry.pendingErase || (entry.trigger->GetRigidbody() != &body && entry.other->GetRigidbody() != &body))
            continue;
        TriggerPairEntry& promoted = m_Reports.stayPairs[key];
        promoted.pendingErase = false;
        promoted.trigger = entry.trigger;
        promoted.other = entry.other;
    }
}

// Forgets the pairs at once and without messages; trigger events already recorded stay in their
// list. Not for use during a walk, since clearing invalidates its iterator.
void PhysicsManager::ClearTriggerPairs()
{
    m_Reports.stayPairs.clear();
    m_Reports.pairs.clear();
    m_Reports.stayPendingErase.clear();
    m_Reports.pendingErase.clear();
}
