#pragma once
// The bookkeeping between the solver's contacts and the messages scripts get: the solver reports
// each touching pair of fixture children, scripts want one story per pair of colliders (entered,
// staying, exited). The 2D physics manager forwards its world's four contact events here; they
// only record. At the end of each step (and when a collider's shapes go) ProcessContacts advances
// the records and sends "OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D",
// "OnTriggerEnter2D", "OnTriggerStay2D" and "OnTriggerExit2D" to the GameObjects of the colliders
// and of their rigid bodies, in the map's bucket order. A collision message carries the address of
// a batch copy of the record (a Contact2DRecord, as the "Collision2D" parameter's value); a trigger
// message carries the other Collider2D. Main thread.
#include <cstdint>

#include "Runtime/2D/Physics/Contacts/Contact2DTable.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace solver2d
{
class b2PairContact;
struct b2ContactManifold;
struct b2PairImpulseReport;
} // namespace solver2d

class Physics2DManager;

class Physics2DContactMap
{
public:
    Physics2DContactMap(Physics2DManager& manager, MemLabelIdentifier label);

    // The world's contact events, raised inside the solver step. An event for a pair without a
    // record (none is expected but the touch begin) is ignored.
    void OnTouchBegin(solver2d::b2PairContact* contact);
    void OnTouchEnd(solver2d::b2PairContact* contact);
    void BeforeSolve(solver2d::b2PairContact* contact, const solver2d::b2ContactManifold* previousManifold);
    void AfterSolve(solver2d::b2PairContact* contact, const solver2d::b2PairImpulseReport* report);

    /// Advances the records of `collider` (every record for null) and, with `send`, sends their
    /// messages once the walk is over. Scripts run only after the walk, so they may change the map.
    void ProcessContacts(const Collider2D* collider, bool send);
    /// The collider is about to rebuild its shapes: its pairs stay reported as touching, and touch
    /// events leave them alone, until the next processing.
    void PrepareContactsForRebuild(const Collider2D& collider);
    /// Drops the collider's records without messages.
    void ForgetContacts(const Collider2D& collider);

    /// The record of the pair (either order); null for none or for the same collider twice.
    Contact2DRecord* FindRecord(const Collider2D* collider, const Collider2D* other);
    Contact2DTable& GetTable() { return m_Table; }

private:
    Contact2DTable m_Table;
    /// The batch of the outermost processing, kept to reuse its memory; a processing started from
    /// inside a message uses a batch of its own.
    dynamic_array<Contact2DRecord> m_Batch;
    int32_t m_SendDepth = 0;
};

/// Sends the first `count` records' messages in batch order, with components' immediate
/// destruction refused meanwhile.
void SendContact2DMessages(dynamic_array<Contact2DRecord>& batch, size_t count);
