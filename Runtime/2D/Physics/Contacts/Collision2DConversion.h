#pragma once
// What a script's collision message receives: the managed Collision2D made from the batch copy of
// a contact record the message carries, and, when the script first asks for its contacts, the
// managed ContactPoint2D array of the pair's live record. The managed classes come from
// "QueltEngine.Physics2DModule.dll". Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Collider2D;
class Rigidbody2D;
struct Contact2DRecord;

/// One contact point as scripts see it, from one collider of the pair (this) towards the other;
/// the managed ContactPoint2D has this layout.
struct ContactPoint2D
{
    float point[2];
    /// From the other collider towards this one.
    float normal[2];
    /// The other body's velocity minus this body's at the point.
    float relativeVelocity[2];
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t otherColliderID;
    int32_t colliderID;
    /// 0 when none.
    int32_t otherRigidbodyID;
    int32_t rigidbodyID;
    int32_t enabled;
};
static_assert(sizeof(ContactPoint2D) == 56, "scripts read the contact point in place");

/// The managed Collision2D of a message's record (the value the Collision2D parameter carries: a
/// Contact2DRecord address), seen from its receiver; null for a null record or without the class.
ScriptingObjectPtr ConvertContact2DRecordToManaged(uint64_t collisionRecord);

/// The contact points of the pair (incoming, receiving) from the receiving collider's side, one per
/// point of each point set; empty for a missing or equal collider, no record, a trigger pair or a
/// pair that is neither entering nor staying. The IDs of the two rigid bodies are the given ones.
ScriptingArrayPtr CreateCollisionContacts(Collider2D* incoming, Collider2D* receiving, Rigidbody2D* rigidbody,
    Rigidbody2D* otherRigidbody, bool enabled);
/// The same points written into `out` (room for `capacity`); the number written, or, with a null
/// `out`, the number there are.
int32_t FillCollisionContacts(Contact2DRecord& record, Collider2D* incoming, Collider2D* receiving,
    Rigidbody2D* rigidbody, Rigidbody2D* otherRigidbody, bool enabled, ContactPoint2D* out, int32_t capacity);
