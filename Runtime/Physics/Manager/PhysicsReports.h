#pragma once
// What a step reports, as the engine keeps it: trigger events, collision records (the argument of
// the collision messages) and the two trigger-pair maps that make "OnTriggerStay" possible. The
// kit's callbacks only record; the step delivers the messages after the write-back. Main thread.
#include <cstdint>
#include <map>
#include <functional>
#include <utility>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class Collider;
class KitShape;
class Rigidbody;
struct MessageDescriptor;

/// True when the message is interest-tracked and the GameObject support mask has its bit: some
/// component there answers it, so the step builds it.
bool MaskHasMessage(uint32_t mask, const MessageDescriptor& message);

/// One contact point of a collision record.
struct CollisionContactPoint
{
    Collider* colliders[2];
    Vector3f point;
    Vector3f normal;
    float separation;
};

/// The argument of "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit"; a receiver reads
/// the pair from its own side when the flip flag is 1.
struct CollisionRecord
{
    uint32_t events = 0;
    uint8_t flip = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f impulse;
    Vector3f relativeVelocity;
    /// The record's points in the step's point list.
    const CollisionContactPoint* points = nullptr;
    uint32_t pointCount = 0;
    uint32_t firstPoint = 0;
};

struct TriggerEvent
{
    uint32_t kind = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

/// The trigger shape and the other shape, ordered by the first's address, then the second's.
struct TriggerPairKey
{
    const KitShape* trigger = nullptr;
    const KitShape* other = nullptr;

    bool operator<(const TriggerPairKey& o) const
    {
        return trigger != o.trigger ? std::less<const KitShape*>()(trigger, o.trigger) : std::less<const KitShape*>()(other, o.other);
    }
};
struct TriggerPairEntry
{
    bool pendingErase = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};
using TriggerPairMap = std::map<TriggerPairKey, TriggerPairEntry, std::less<TriggerPairKey>,
    stl_allocator<std::pair<const TriggerPairKey, TriggerPairEntry>, kMemPhysics>>;

/// The reports' bookkeeping of the physics manager.
struct PhysicsReports
{
    dynamic_array<TriggerEvent> triggerEvents{kMemPhysics};
    dynamic_array<CollisionRecord> collisions{kMemPhysics};
    dynamic_array<CollisionContactPoint> points{kMemPhysics};
    TriggerPairMap stayPairs;
    TriggerPairMap pairs;
    dynamic_array<TriggerPairKey> stayPendingErase{kMemPhysics};
    dynamic_array<TriggerPairKey> pendingErase{kMemPhysics};
    /// Instance IDs of the engine joints the step broke.
    dynamic_array<int32_t> brokenJoints{kMemPhysics};
};
