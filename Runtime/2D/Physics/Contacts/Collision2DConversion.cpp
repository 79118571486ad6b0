/*
 * Turns contact records into what scripts read, in two separate steps. The first builds a managed
 * collision from the record whose address a message carries, storing colliders and bodies as
 * instance IDs. The second looks up the pair's record in the manager's contact map and runs the
 * same fill routine twice, once to count and once to write into the managed array. Both steps turn
 * the stored B-relative-to-A values to the receiving collider's side.
 */
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"

#include <cstring>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Contact2DRecord.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Module/Physics2DScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
int32_t Collision2DInstanceIDOf(const Object* object)
{
    // 0 stands for no object, such as a collider without a rigid body.
    return object != nullptr ? object->GetInstanceID() : 0;
}

void Collision2DSetCollisionField(ScriptingObjectPtr collision, ScriptingClassPtr klass, const char* name, void* value)
{
    // A field the class lacks is skipped, so the other fields are still set.
    if (ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name))
        SetScriptingFieldValue(collision, field, value);
}
} // namespace

ScriptingObjectPtr ConvertContact2DRecordToManaged(uint64_t collisionRecord)
{
    // The collision messages carry the address of the batch copy they report.
    const auto* record = reinterpret_cast<const Contact2DRecord*>(static_cast<uintptr_t>(collisionRecord));
    if (record == nullptr)
        return nullptr;
    ScriptingClassPtr klass = GetPhysics2DScriptingClasses().collision2D;
    ScriptingObjectPtr collision = klass != nullptr ? NewScriptingObject(klass) : nullptr;
    if (collision == nullptr)
        return nullptr;
    // Any receiver other than collider B, null included, is treated as collider A.
    const bool receiverIsB = record->receiver == record->colliderB;
    int32_t incoming = Collision2DInstanceIDOf(receiverIsB ? record->colliderA : record->colliderB);
    int32_t receiving = Collision2DInstanceIDOf(receiverIsB ? record->colliderB : record->colliderA);
    int32_t incomingBody = Collision2DInstanceIDOf(receiverIsB ? record->bodyA : record->bodyB);
    int32_t receivingBody = Collision2DInstanceIDOf(receiverIsB ? record->bodyB : record->bodyA);
    // Stored as B's velocity relative to A's: the incoming one's relative to the receiver's when A
    // receives.
    Vector2f velocity(0.0f, 0.0f);
    // A record without points, as a trigger pair's is, reports zero velocity; otherwise the first
    // point of the first set speaks for the whole collision.
    if (!record->points.empty() && record->points[0].pointCount > 0)
        velocity = record->points[0].relativeVelocity[0];
    // With B receiving, a stored (3, 0) becomes (-3, 0): A's velocity as B sees it.
    if (receiverIsB)
        velocity = Vector2f(-velocity.x, -velocity.y);
    // The setter takes only an address, so the flag goes in as a full 32-bit 0 or 1.
    int32_t enabled = record->enabled ? 1 : 0;
    Collision2DSetCollisionField(collision, klass, "m_Collider", &incoming);
    Collision2DSetCollisionField(collision, klass, "m_OtherCollider", &receiving);
    Collision2DSetCollisionField(collision, klass, "m_Rigidbody", &incomingBody);
    Collision2DSetCollisionField(collision, klass, "m_OtherRigidbody", &receivingBody);
    Collision2DSetCollisionField(collision, klass, "m_RelativeVelocity", &velocity);
    Collision2DSetCollisionField(collision, klass, "m_Enabled", &enabled);
    return collision;
}

int32_t FillCollisionContacts(Contact2DRecord& record, Collider2D* incoming, Collider2D* receiving,
    Rigidbody2D* rigidbody, Rigidbody2D* otherRigidbody, bool enabled, ContactPoint2D* out, int32_t capacity)
{
    // An ended pair reports no contacts even if its record still holds point sets.
    if (record.isTrigger || (record.state != kContact2DEnter && record.state != kContact2DStay))
        return 0;
    // Stored from B towards A: turned round when the incoming collider is A.
    const float sign = incoming == record.colliderA ? -1.0f : 1.0f;
    int32_t written = 0;
    // The index runs on across sets: sets of 2 and 1 points fill elements 0, 1 and 2. The bound of
    // 2 keeps reads inside the set's fixed arrays.
    for (const Contact2DPointSet& set : record.points)
        for (int32_t i = 0; i < set.pointCount && i < 2; ++i, ++written)
        {
            // Counting pass: the loop header still advances the total, and capacity is not looked
            // at.
            if (out == nullptr)
                continue;
            if (written >= capacity)
                return written;
            ContactPoint2D& point = out[written];
            point.point[0] = set.point[i].x;
            point.point[1] = set.point[i].y;
            point.normal[0] = sign * set.normal.x;
            point.normal[1] = sign * set.normal.y;
            point.relativeVelocity[0] = sign * set.relativeVelocity[i].x;
            point.relativeVelocity[1] = sign * set.relativeVelocity[i].y;
            point.separation = set.separation[i];
            point.normalImpulse = set.normalImpulse[i];
            point.tangentImpulse = set.tangentImpulse[i];
            // The incoming collider is the "other" one here, and its body likewise, whatever the
            // parameter names suggest.
            point.otherColliderID = Collision2DInstanceIDOf(incoming);
            point.colliderID = Collision2DInstanceIDOf(receiving);
            point.otherRigidbodyID = Collision2DInstanceIDOf(rigidbody);
            point.rigidbodyID = Collision2DInstanceIDOf(otherRigidbody);
            point.enabled = enabled ? 1 : 0;
        }
    return written;
}

ScriptingArrayPtr CreateCollisionContacts(Collider2D* incoming, Collider2D* receiving, Rigidbody2D* rigidbody,
    Rigidbody2D* otherRigidbody, bool enabled)
{
    ScriptingClassPtr klass = GetPhysics2DScriptingClasses().contactPoint2D;
    if (klass == nullptr)
        return nullptr;
    Physics2DManager* manager = GetPhysics2DManager();
    Physics2DContactMap* contacts = manager != nullptr ? manager->GetContacts() : nullptr;
    Contact2DRecord* record = contacts != nullptr ? contacts->FindRecord(incoming, receiving) : nullptr;
    // A missing manager, map or record counts as zero points, which gives an empty array rather
    // than null.
    const int32_t count = record != nullptr ? FillCollisionContacts(*record, incoming, receiving, rigidbody,
                                                  otherRigidbody, enabled, nullptr, 0)
                                            : 0;
    ScriptingArrayPtr array =
        NewScriptingArray(klass, static_cast<int>(sizeof(ContactPoint2D)), static_cast<uint32_t>(count));
    // Leaving at zero also protects the code below: the record may be null, and there is no
    // element 0 to point at.
    if (array == nullptr || count == 0)
        return array;
    auto* first =
        static_cast<ContactPoint2D*>(GetScriptingArrayElementPtr(array, 0, static_cast<int>(sizeof(ContactPoint2D))));
    // Nothing changes the record between the two passes, so this one writes exactly the counted
    // elements.
    FillCollisionContacts(*record, incoming, receiving, rigidbody, otherRigidbody, enabled, first, count);
    return array;
}
