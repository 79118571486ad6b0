/*
 * Answers contact queries by walking the contact map's table or by looking up one pair's record.
 * The walks share one pattern: a subject type says which side of a record the caller is on, the
 * filter then tests the other collider, and the normals are turned to the subject's view before
 * they are tested. Point results pass through ContactWritePointSet, which keeps the running count
 * and refuses a set that does not fit. The managed array overloads only obtain a pointer and a
 * capacity, then call the plain buffer versions.
 */
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"

#include <algorithm>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
// Null when there is no manager or it has no map; the callers turn that into false, 0 or a null
// record.
Physics2DContactMap* ContactQueryMap()
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr ? manager->GetContacts() : nullptr;
}

bool ContactIsTouchingRecord(const Contact2DRecord& record)
{
    // A record that has ended but still waits for its Exit message is in the table, yet does not
    // count as touching. Neither does a disabled one.
    return record.enabled && (record.state == kContact2DEnter || record.state == kContact2DStay);
}

// A record's normals point from collider B towards collider A.
Vector2f ContactNormalTowards(const Contact2DRecord& record, const Contact2DPointSet& set, const Collider2D* subject)
{
    // A stored normal of (0, 1) is returned as it is for collider A and as (0, -1) for collider B.
    // Any subject other than A is treated as B, so callers must pass one of the pair.
    return subject == record.colliderA ? set.normal : Vector2f(-set.normal.x, -set.normal.y);
}

bool ContactSomeNormalPasses(const Contact2DRecord& record, const Collider2D* subject, const QueryFilter2D& filter)
{
    // With no point sets the answer is false, whatever the filter holds.
    return std::any_of(record.points.begin(), record.points.end(),
        [&](const Contact2DPointSet& set) { return filter.AcceptsNormal(ContactNormalTowards(record, set, subject)); });
}

// The rigid body of a collider's body, by instance ID (0 for the ground body). Asked of the
// collider rather than of a point set's fixtures: a set kept for an unreported Enter can outlive
// the fixtures it names.
int32_t ContactRigidbodyIDOf(const Collider2D& collider)
{
    const solver2d::b2Body* body = collider.GetBody();
    const auto* owner = body != nullptr ? static_cast<const Rigidbody2D*>(body->m_Owner) : nullptr;
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

// A point set as the collider on side B sees it: fixtures and children exchanged, the normal and
// both relative velocities turned round.
Contact2DPointSet ContactSeenFromSideB(const Contact2DPointSet& set)
{
    // Works on a copy, so the record keeps collider A's view. The stored velocity is B minus A;
    // negated, it is again the other side minus the viewer. Points, separations and impulses are
    // the same from both sides and stay as they are.
    Contact2DPointSet turned = set;
    std::swap(turned.fixtureA, turned.fixtureB);
    std::swap(turned.childA, turned.childB);
    turned.normal = Vector2f(-set.normal.x, -set.normal.y);
    for (int32_t i = 0; i < 2; ++i)
        turned.relativeVelocity[i] = Vector2f(-set.relativeVelocity[i].x, -set.relativeVelocity[i].y);
    return turned;
}

// Writes the points of one set, as seen from `self` (the owner of the set's first fixture), when
// they all fit in out[written .. capacity); false when they do not.
bool ContactWritePointSet(const Contact2DPointSet& set, const Collider2D& self, const Collider2D& other,
    ContactPoint2D* out, int32_t capacity, int32_t& written)
{
    const int32_t count = std::clamp(set.pointCount, 0, 2);
    // A set is never split. With capacity 5 and 4 points written, a set of two does not fit (2 >
    // 1), so nothing of it is written and the callers stop there.
    if (count > capacity - written)
        return false;
    // The IDs are the same for all points of the set, so they are fetched once, before the loop.
    const int32_t thisCollider = self.GetInstanceID();
    const int32_t otherCollider = other.GetInstanceID();
    const int32_t thisBody = ContactRigidbodyIDOf(self);
    const int32_t otherBody = ContactRigidbodyIDOf(other);
    for (int32_t i = 0; i < count; ++i)
    {
        // The count is the caller's own variable, so successive sets follow each other in the
        // buffer without gaps.
        ContactPoint2D& point = out[written++];
        point.point[0] = set.point[i].x;
        point.point[1] = set.point[i].y;
        // Copied without any turning: the caller must already have brought the set into self's
        // view.
        point.normal[0] = set.normal.x;
        point.normal[1] = set.normal.y;
        point.relativeVelocity[0] = set.relativeVelocity[i].x;
        point.relativeVelocity[1] = set.relativeVelocity[i].y;
        point.separation = set.separation[i];
        point.normalImpulse = set.normalImpulse[i];
        point.tangentImpulse = set.tangentImpulse[i];
        point.otherColliderID = otherCollider;
        point.colliderID = thisCollider;
        point.otherRigidbodyID = otherBody;
        point.rigidbodyID = thisBody;
        // Points of a disabled set are written too, and this field lets the reader tell them
        // apart.
        point.enabled = set.enabled ? 1 : 0;
    }
    return true;
}

// Which side of a record a query subject is on; none when the record is not the subject's.
enum class ContactSide
{
    kNone,
    kA,
    kB,
};

// Lets the gathering templates and the touch queries ask for a side by collider. Recorded pairs
// hold two different colliders, so at most one side matches.
struct ContactColliderSubject
{
    const Collider2D* collider;
    ContactSide SideOf(const Contact2DRecord& record) const
    {
        if (record.colliderA == collider)
            return ContactSide::kA;
        return record.colliderB == collider ? ContactSide::kB : ContactSide::kNone;
    }
};

// The same question asked by rigid body, using the bodies stored in the record when it was
// created.
struct ContactRigidbodySubject
{
    const Rigidbody2D* rigidbody;
    ContactSide SideOf(const Contact2DRecord& record) const
    {
        // Side B is tested first, so a record whose two colliders share this body is taken once,
        // from B's view. A null body would match records that have no body on a side, which is why
        // the public functions reject null before building this subject.
        if (record.bodyB == rigidbody)
            return ContactSide::kB;
        return record.bodyA == rigidbody ? ContactSide::kA : ContactSide::kNone;
    }
};

// Walks the whole table and writes the points of the subject's solid pairs until a set no longer
// fits. The Subject parameter only supplies SideOf, so collider and rigid body queries share the
// same filtering and writing.
template<class Subject>
int32_t ContactGatherContacts(const Subject& subject, const QueryFilter2D& callerFilter, ContactPoint2D* out, int32_t capacity)
{
    Physics2DContactMap* contacts = ContactQueryMap();
    if (contacts == nullptr || out == nullptr || capacity <= 0)
        return 0;
    const QueryFilter2D filter = callerFilter.Normalized();
    Contact2DTable& table = contacts->GetTable();
    int32_t written = 0;
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const Contact2DRecord& record = table.RecordOf(it);
        // Goes by the touch count, not by state or enabled flag: a record with no touches left is
        // skipped even while its Exit waits, and a disabled one is still read.
        if (record.isTrigger || record.touchCount == 0)
            continue;
        const ContactSide side = subject.SideOf(record);
        if (side == ContactSide::kNone)
            continue;
        const Collider2D* self = side == ContactSide::kA ? record.colliderA : record.colliderB;
        const Collider2D* other = side == ContactSide::kA ? record.colliderB : record.colliderA;
        // Layer and depth are tested on the other collider, not on the subject's own.
        if (self == nullptr || other == nullptr || !filter.AcceptsCollider(*other))
            continue;
        for (const Contact2DPointSet& stored : record.points)
        {
            // Turned before the normal test, so the filter judges the same normal that is written
            // out.
            const Contact2DPointSet set = side == ContactSide::kB ? ContactSeenFromSideB(stored) : stored;
            if (!filter.AcceptsNormal(set.normal))
                continue;
            // Ends the whole query rather than this record alone, so a smaller set further on is
            // not squeezed into the remaining space.
            if (!ContactWritePointSet(set, *self, *other, out, capacity, written))
                return written;
        }
    }
    return written;
}

// Appends the other collider of each matching record to the caller's list and returns how many
// were added. The list is not cleared first.
template<class Subject>
int32_t ContactGatherColliders(const Subject& subject, const QueryFilter2D& callerFilter, dynamic_array<Collider2D*>& results)
{
    Physics2DContactMap* contacts = ContactQueryMap();
    if (IsPhysics2DWorldEmpty() || contacts == nullptr)
        return 0;
    const QueryFilter2D filter = callerFilter.Normalized();
    Contact2DTable& table = contacts->GetTable();
    int32_t appended = 0;
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const Contact2DRecord& record = table.RecordOf(it);
        if (record.isTrigger && !filter.includeTriggers)
            continue;
        const ContactSide side = subject.SideOf(record);
        if (side == ContactSide::kNone)
            continue;
        Collider2D* other = side == ContactSide::kA ? record.colliderB : record.colliderA;
        if (other == nullptr || !filter.AcceptsCollider(*other))
            continue;
        // A solid pair needs a point set whose normal passes, so one without point sets adds no
        // collider. Triggers have no sets and skip the test.
        if (!record.isTrigger)
        {
            const Collider2D* towards = side == ContactSide::kA ? record.colliderA : record.colliderB;
            if (!ContactSomeNormalPasses(record, towards, filter))
                continue;
        }
        // Looks through what the caller already had in the list as well. If two colliders of one
        // body touch the same floor, the floor is added once and counted once; if it was listed
        // beforehand, it adds 0.
        if (std::find(results.begin(), results.end(), other) != results.end())
            continue;
        results.push_back(other);
        ++appended;
    }
    return appended;
}

// Gives the address of the array's first element and its length as capacity. A null or empty array
// gives a null pointer, which the buffer versions answer with 0. Elements are stepped by
// sizeof(ContactPoint2D), so the managed struct must have the same layout.
ContactPoint2D* ContactElementsOf(ScriptingArrayPtr results, int32_t& capacity)
{
    capacity = results != nullptr ? GetScriptingArrayLength(results) : 0;
    if (capacity <= 0)
        return nullptr;
    return static_cast<ContactPoint2D*>(GetScriptingArrayElementPtr(results, 0, int(sizeof(ContactPoint2D))));
}

// The pair's record for the pair queries: none for a null or repeated collider.
const Contact2DRecord* ContactPairRecord(const Collider2D* collider, const Collider2D* other)
{
    Physics2DContactMap* contacts = ContactQueryMap();
    if (contacts == nullptr || collider == nullptr || other == nullptr || collider == other)
        return nullptr;
    return contacts->FindRecord(collider, other);
}
} // namespace

namespace Physics2DContactQueries
{
bool IsTouchingWithFilter(const Collider2D* collider, const QueryFilter2D& callerFilter)
{
    Physics2DContactMap* contacts = ContactQueryMap();
    if (collider == nullptr || contacts == nullptr)
        return false;
    const QueryFilter2D filter = callerFilter.Normalized();
    Contact2DTable& table = contacts->GetTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const Contact2DRecord& record = table.RecordOf(it);
        const ContactSide side = ContactColliderSubject{collider}.SideOf(record);
        // The cheap tests on the record come first; the other collider is looked at only for pairs
        // that are really touching.
        if (side == ContactSide::kNone || (record.isTrigger && !filter.includeTriggers) || !ContactIsTouchingRecord(record))
            continue;
        const Collider2D* other = side == ContactSide::kA ? record.colliderB : record.colliderA;
        if (other == nullptr || !filter.AcceptsCollider(*other))
            continue;
        // Point sets are consulted only for a solid pair with normal filtering on, so without that
        // filter a touching pair counts even before it has any points.
        if (record.isTrigger || !filter.filterByNormal || ContactSomeNormalPasses(record, collider, filter))
            return true;
    }
    return false;
}

bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask)
{
    Physics2DContactMap* contacts = ContactQueryMap();
    if (collider == nullptr || contacts == nullptr)
        return false;
    Contact2DTable& table = contacts->GetTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const Contact2DRecord& record = table.RecordOf(it);
        const ContactSide side = ContactColliderSubject{collider}.SideOf(record);
        if (side == ContactSide::kNone || !ContactIsTouchingRecord(record))
            continue;
        const Collider2D* other = side == ContactSide::kA ? record.colliderB : record.colliderA;
        const GameObject* gameObject = other != nullptr ? other->GetGameObjectPtr() : nullptr;
        // A missing collider or GameObject counts as layer 0, so it matches a mask with bit 0 set.
        const uint32_t layer = gameObject != nullptr ? uint32_t(gameObject->GetLayer()) : 0u;
        // Layer 8 tests bit value 256. The & 31u keeps the shift below the width of the 32-bit
        // mask, beyond which it would be undefined.
        if ((layerMask & (1u << (layer & 31u))) != 0)
            return true;
    }
    return false;
}

bool IsTouchingPair(const Collider2D* collider, const Collider2D* other)
{
    const Contact2DRecord* record = ContactPairRecord(collider, other);
    return record != nullptr && ContactIsTouchingRecord(*record);
}

bool IsTouchingPairWithFilter(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& callerFilter)
{
    const Contact2DRecord* record = ContactPairRecord(collider, other);
    // Checked before the record is read further, since the lookup gives null for an unknown pair,
    // a null collider or the same collider twice.
    if (record == nullptr || !ContactIsTouchingRecord(*record))
        return false;
    const QueryFilter2D filter = callerFilter.Normalized();
    // The layer and depth tests look at the collider of the higher instance ID, whichever argument
    // that is: the record's second.
    if (record->colliderB == nullptr || !filter.AcceptsCollider(*record->colliderB))
        return false;
    // Answered before the normal test, which a trigger pair could not pass for lack of point sets.
    if (record->isTrigger)
        return filter.includeTriggers;
    return !filter.filterByNormal || ContactSomeNormalPasses(*record, collider, filter);
}

int32_t GetColliderContacts(const Collider2D* collider, const QueryFilter2D& filter, ContactPoint2D* out,
    int32_t capacity)
{
    // The null test comes before the subject is built, so SideOf always compares against a real
    // collider.
    return collider != nullptr ? ContactGatherContacts(ContactColliderSubject{collider}, filter, out, capacity) : 0;
}

int32_t GetRigidbodyContacts(const Rigidbody2D* rigidbody, const QueryFilter2D& filter, ContactPoint2D* out,
    int32_t capacity)
{
    return rigidbody != nullptr ? ContactGatherContacts(ContactRigidbodySubject{rigidbody}, filter, out, capacity) : 0;
}

int32_t GetColliderColliderContacts(const Collider2D* collider, const Collider2D* other,
    const QueryFilter2D& callerFilter, ContactPoint2D* out, int32_t capacity)
{
    const Contact2DRecord* record = ContactPairRecord(collider, other);
    // Stricter than the gathering walk: the record must be enabled and in Enter or Stay, not
    // merely have touches left.
    if (record == nullptr || out == nullptr || capacity <= 0 || record->isTrigger || !ContactIsTouchingRecord(*record))
        return 0;
    const QueryFilter2D filter = callerFilter.Normalized();
    if (record->colliderB == nullptr || !filter.AcceptsCollider(*record->colliderB))
        return 0;
    int32_t written = 0;
    for (const Contact2DPointSet& stored : record->points)
    {
        // Test and output look from opposite sides. If `collider` is the record's A and the stored
        // normal is (0, 1), the filter sees (0, 1), while the point written below carries (0, -1).
        if (!filter.AcceptsNormal(ContactNormalTowards(*record, stored, collider)))
            continue;
        // Seen from `other`: the stored sets are collider A's view.
        const Contact2DPointSet set = collider == record->colliderA ? ContactSeenFromSideB(stored) : stored;
        // `other` goes in as the viewing side, to match the turned set, so colliderID holds its ID
        // and otherColliderID that of `collider`. When a set does not fit, the points written so
        // far are still returned.
        if (!ContactWritePointSet(set, *other, *collider, out, capacity, written))
            break;
    }
    return written;
}

int32_t GetColliderContacts(const Collider2D* collider, const QueryFilter2D& filter, ScriptingArrayPtr results)
{
    int32_t capacity = 0;
    // Must run before the call below, since it fills in the capacity that is passed on.
    ContactPoint2D* out = ContactElementsOf(results, capacity);
    return GetColliderContacts(collider, filter, out, capacity);
}

int32_t GetRigidbodyContacts(const Rigidbody2D* rigidbody, const QueryFilter2D& filter, ScriptingArrayPtr results)
{
    int32_t capacity = 0;
    ContactPoint2D* out = ContactElementsOf(results, capacity);
    return GetRigidbodyContacts(rigidbody, filter, out, capacity);
}

int32_t GetColliderColliderContacts(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& filter,
    ScriptingArrayPtr results)
{
    int32_t capacity = 0;
    ContactPoint2D* out = ContactElementsOf(results, capacity);
    return GetColliderColliderContacts(collider, other, filter, out, capacity);
}

int32_t GetColliderContactColliders(const Collider2D* collider, const QueryFilter2D& filter,
    dynamic_array<Collider2D*>& results)
{
    // A null collider leaves the results list untouched and returns 0.
    return collider != nullptr ? ContactGatherColliders(ContactColliderSubject{collider}, filter, results) : 0;
}

int32_t GetRigidbodyContactColliders(const Rigidbody2D* rigidbody, const QueryFilter2D& filter,
    dynamic_array<Collider2D*>& results)
{
    // Two colliders of this body touching the same other collider have separate records; the
    // search in the shared walk keeps that collider from being listed twice.
    return rigidbody != nullptr ? ContactGatherColliders(ContactRigidbodySubject{rigidbody}, filter, results) : 0;
}
} // namespace Physics2DContactQueries
