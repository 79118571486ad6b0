/*
 * Sweeps particle spheres against physics shapes in two stages: collect candidate shapes with
 * world bounds once, then test blocks of four lanes against them. World collision gets its
 * candidates from a scene overlap around all particles, the trigger test from the caller's
 * collider list; both share the box helpers and the early rejection of whole blocks. World hits
 * become events and, for bodies that can be pushed, force records carrying an instance ID. Those
 * records change no body until ApplyParticleCollisionForces resolves the IDs, so collision and
 * pushing are separate calls.
 */
#include "Runtime/Physics/Queries/PhysicsParticleQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/AABBLanes.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Queries/PhysicsQueryCallbacks.h"
#include "Runtime/Physics/Queries/PhysicsQueryFilter.h"

namespace
{
// Padding in world units, added to the box around the particles and to each shape's box. A
// motionless particle of radius 0 still gets a box with half extents of 1e-5 instead of a flat
// one.
constexpr float kBoundsGrowth = 1e-5f;
// A particle's sweep starts this share of its radius back inside it, so that a particle already
// in contact still meets the surface.
constexpr float kSkinShare = 0.151f;
// Floor for the world collision's sweep, so a particle of radius 0 still sweeps a sphere with some
// size. The trigger test passes its radius as it is.
constexpr float kSmallestSweepRadius = 1e-6f;
// Four thirds of pi: times the radius cubed it gives the particle's volume.
constexpr float kSphereVolumeFactor = 4.1887903f;

// The shapes particles may meet and, side by side for the four-lane test, their world bounds.
struct ParticleCandidates
{
    // Entry i here belongs to entry i of bounds. The pointers are borrowed from the scene's
    // shapes, so the lists must not outlive the query that filled them.
    dynamic_array<const KitShape*> shapes{kMemTempAlloc};
    dynamic_array<AABB> bounds{kMemTempAlloc};

    // Fill both lists through this method, since the lane loops use one index for both.
    void Add(const KitShape& shape, const AABB& shapeBounds)
    {
        shapes.push_back(&shape);
        bounds.push_back(shapeBounds);
    }
    bool AnyMeets(const AABBLanes& lanes) const { return AnyLaneOverlapsAABB(lanes, bounds.data(), bounds.size()); }
};

// The block's four start and end points and radii, whichever block record carries them.
template<class Block>
void LaneBoxes(const Block& block, AABBLanes& lanes)
{
    // Each lane's box spans the whole way of its sphere. With startX 2, endX 6 and radius 0.5 the
    // half way is 2, so the centre is 4 and the extent 2.5, covering 1.5 to 6.5. The absolute
    // value keeps the extent right for movement towards the negative side.
    for (int lane = 0; lane < 4; ++lane)
    {
        const float hx = (block.endX[lane] - block.startX[lane]) * 0.5f;
        const float hy = (block.endY[lane] - block.startY[lane]) * 0.5f;
        const float hz = (block.endZ[lane] - block.startZ[lane]) * 0.5f;
        lanes.centreX[lane] = block.startX[lane] + hx;
        lanes.centreY[lane] = block.startY[lane] + hy;
        lanes.centreZ[lane] = block.startZ[lane] + hz;
        lanes.extentX[lane] = std::fabs(hx) + block.radius[lane];
        lanes.extentY[lane] = std::fabs(hy) + block.radius[lane];
        lanes.extentZ[lane] = std::fabs(hz) + block.radius[lane];
    }
}

AABB LaneBox(const AABBLanes& lanes, int lane)
{
    return AABB(Vector3f(lanes.centreX[lane], lanes.centreY[lane], lanes.centreZ[lane]),
        Vector3f(lanes.extentX[lane], lanes.extentY[lane], lanes.extentZ[lane]));
}

// Every lane's start and end (empty lanes too), grown by the largest radius. Values that are not
// numbers are passed over; an infinite one makes a box no query takes.
template<class Block>
AABB ParticleBounds(const Block* blocks, uint32_t blockCount)
{
    // The corners start inverted, so the first real number on each axis replaces them.
    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f low(infinity, infinity, infinity);
    Vector3f high(-infinity, -infinity, -infinity);
    float radius = 0.0f;
    for (uint32_t b = 0; b < blockCount; ++b)
        for (int lane = 0; lane < 4; ++lane)
        {
            const Block& block = blocks[b];
            const Vector3f start(block.startX[lane], block.startY[lane], block.startZ[lane]);
            const Vector3f end(block.endX[lane], block.endY[lane], block.endZ[lane]);
            for (int axis = 0; axis < 3; ++axis)
            {
                // fmin and fmax return the other operand when one is NaN, which is how bad values
                // are passed over; std::min and std::max would not promise that.
                low[axis] = std::fmin(low[axis], std::fmin(start[axis], end[axis]));
                high[axis] = std::fmax(high[axis], std::fmax(start[axis], end[axis]));
            }
            radius = std::fmax(radius, block.radius[lane]);
        }
    // One radius serves all particles, so the box may be larger than needed but not too small.
    // Corners at 0 and 4 with a largest radius of 0.5 give centre 2 and extent 2.50001.
    const float grow = radius + kBoundsGrowth;
    const Vector3f centre = (low + high) * 0.5f;
    const Vector3f extent = (high - low) * 0.5f + Vector3f(grow, grow, grow);
    return AABB(centre, extent);
}

AABB ShapeWorldBounds(const KitShape& shape)
{
    Vector3f low, high;
    // The kit answers with two corners; the box tests here want a centre and half extents.
    shape.GetWorldBounds(low, high, 1.0f);
    return AABB((low + high) * 0.5f, (high - low) * 0.5f + Vector3f(kBoundsGrowth, kBoundsGrowth, kBoundsGrowth));
}

// The overlap query's touches, kept until the caller's limit.
struct ParticleCandidateHits final : KitHitCallback
{
    // The base class keeps a pointer into the buffer, so the buffer must stay alive and must not
    // be resized while the query runs.
    ParticleCandidateHits(dynamic_array<KitQueryHit>& buffer, ParticleCandidates& out, size_t limit)
        : KitHitCallback(buffer.data(), static_cast<uint32_t>(buffer.size())), candidates(out), capacity(limit)
    {
    }
    bool ProcessTouches(const KitQueryHit* hits, uint32_t count) override
    {
        // Touches beyond the limit are dropped. With a limit of 200 and full batches of 128, the
        // second batch adds 72 and the result is false, meaning no more are wanted.
        for (uint32_t i = 0; i < count && candidates.shapes.size() < capacity; ++i)
            candidates.Add(*hits[i].shape, ShapeWorldBounds(*hits[i].shape));
        return candidates.shapes.size() < capacity;
    }
    ParticleCandidates& candidates;
    size_t capacity;
};

bool CollectWorldCandidates(const AABB& bounds, const PhysicsParticleCollisionParameters& parameters, ParticleCandidates& candidates)
{
    // A null scene ends the query as if nothing had been found.
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return false;
    // The caller has already turned away limits of 0 or less; a negative one would become a huge
    // size here.
    const size_t limit = static_cast<size_t>(parameters.maxCollisionShapes);
    dynamic_array<KitQueryHit> buffer(kMemTempAlloc);
    buffer.resize_initialized(std::min<size_t>(limit, kPhysicsQueryBatch));
    // Caps the memory reserved up front when the limit is very large. The lists can still grow
    // past 1024.
    candidates.shapes.reserve(std::min<size_t>(limit, 1024));
    candidates.bounds.reserve(std::min<size_t>(limit, 1024));
    // Whatever mode 0 means for triggers, CollideLane drops trigger colliders again before they
    // can count as a hit.
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, parameters.collidesWith, QueryHitsTriggers(0));
    // Static shapes always take part; moving ones join when the parameters ask for them.
    const uint16_t flags = parameters.collidesWithDynamic != 0 ? kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter
                                                               : kKitQueryStatic | kKitQueryPrefilter;
    // The box is aligned to the world axes, so the pose is given a position and no rotation.
    KitTransform pose;
    pose.p = bounds.m_Center;
    ParticleCandidateHits hits(buffer, candidates, limit);
    KitSceneOverlap(*scene, KitGeometry::Box(bounds.m_Extent), pose, hits, PhysicsQueryFilterData(flags), &filter);
    return !candidates.shapes.empty();
}

bool IsTriggerCollider(const Collider& collider)
{
    // The flag is read only from collider kinds that support it.
    return collider.SupportsIsTrigger() && collider.GetIsTrigger();
}

void AppendForce(const Rigidbody& body, const Vector3f& d, float invDt, const Vector3f& normal, const Vector3f& contact, float radius,
    const PhysicsParticleCollisionParameters& parameters, dynamic_array<PhysicsParticleForce>& forces)
{
    // The push points along the particle's movement, not along the surface normal. With
    // colliderForce 10, radius 0.5, a head-on hit at speed 2 and all three multipliers on, the
    // size is 10 * 1 * 2 * 0.5236, about 10.47.
    const Vector3f velocity = d * invDt;
    const float speed = Magnitude(velocity);
    // Avoids dividing by zero: a motionless particle gets a zero direction and so a zero push.
    const Vector3f unit = speed > 0.0f ? velocity / speed : Vector3f();
    float force = parameters.colliderForce;
    // Head-on gives 1, a hit 60 degrees off the normal gives 0.5, and movement along or away from
    // the surface gives 0.
    if (parameters.multiplyColliderForceByCollisionAngle != 0)
        force *= std::fmax(0.0f, -Dot(normal, unit));
    if (parameters.multiplyColliderForceByParticleSpeed != 0)
        force *= speed;
    if (parameters.multiplyColliderForceByParticleSize != 0)
        force *= kSphereVolumeFactor * radius * radius * radius;
    const Vector3f pushed = unit * force;
    // Overflow or NaN in any component drops the record, so it cannot reach a body later.
    if (!std::isfinite(pushed.x) || !std::isfinite(pushed.y) || !std::isfinite(pushed.z))
        return;
    PhysicsParticleForce record;
    for (int axis = 0; axis < 3; ++axis)
    {
        record.force[axis] = pushed[axis];
        record.point[axis] = contact[axis];
    }
    // An ID is stored instead of a pointer because the body may be destroyed before the forces are
    // applied.
    record.bodyInstanceID = body.GetInstanceID();
    forces.push_back(record);
}

// The nearest hit of one lane among the candidates its box meets, as the event's contact and
// normal; false for no hit or a touch exactly at the start.
bool CollideLane(const Vector3f& start, const Vector3f& unit, float length, float radius, const AABB& laneBox,
    const ParticleCandidates& candidates, Vector3f& contact, Vector3f& normal, const Collider*& hitCollider)
{
    // The sphere is shrunk by the skin and the way lengthened by it, so a head-on hit still ends
    // where the full sphere would touch. With radius 1, centre at height 3 and ground at 0, a
    // sphere of 0.849 hits after 2.151; minus the skin of 0.151 that is 2, and the contact is at
    // height 1.
    const float skin = kSkinShare * radius;
    const float sweepRadius = std::fmax(kSmallestSweepRadius, radius - skin);
    const float sweepDistance = length + skin;
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    for (size_t i = 0; i < candidates.shapes.size(); ++i)
    {
        // A cheap box test first, since the sphere sweep is the costly part. Boxes that merely
        // touch count as meeting.
        if (!IntersectAABBAABBInclusive(candidates.bounds[i], laneBox))
            continue;
        const KitShape& shape = *candidates.shapes[i];
        KitQueryHit hit;
        if (!KitSweepSphereAgainstShape(shape, sweepRadius, start, unit, sweepDistance, hit))
            continue;
        const Collider* collider = static_cast<const Collider*>(shape.userData);
        const float t = hit.distance - skin;
        // Written as a negation so that a NaN distance is rejected too.
        if (!(t < best) || collider == nullptr || IsTriggerCollider(*collider))
            continue;
        // The contact is the particle's centre at the moment of touching, not a point on the
        // surface. For a hit closer than the skin t is negative, which moves the contact back
        // behind the start.
        if (hit.distance > 0.0f)
        {
            best = t;
            contact = start + unit * t;
            normal = hit.normal;
            hitCollider = collider;
            found = true;
            continue;
        }
        // The start is already inside the shape. With radius 1 and distance -0.2, t is -0.351, so
        // the contact lies 0.351 along the kit's normal. This ends the search and replaces any hit
        // found before.
        if (hit.distance < 0.0f)
        {
            // Pushed out along the kit's normal by the depth and the skin.
            contact = start - hit.normal * t;
            normal = -hit.normal;
            hitCollider = collider;
            return true;
        }
        // Ends the search even if an earlier candidate has filled the outputs, so callers may read
        // them only when the result is true.
        return false;
    }
    return found;
}
} // namespace

void CollideParticlesWithWorld(const float deltaTime4[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
    int32_t particleCount, const PhysicsParticleCollisionParameters& parameters, dynamic_array<PhysicsParticleCollisionEvent>& events,
    dynamic_array<PhysicsParticleForce>& forces)
{
    if (parameters.maxCollisionShapes <= 0 || blocks == nullptr || blockCount == 0)
        return;
    ParticleCandidates candidates;
    if (!CollectWorldCandidates(ParticleBounds(blocks, blockCount), parameters, candidates))
        return;
    // The first of the four time steps is used for every lane.
    const float invDt = 1.0f / deltaTime4[0];
    // A step of no time (or not a number) gives no speed to push with: events, but no forces.
    const bool pushBodies = IsWorldPlaying() && parameters.colliderForce > 0.0f && std::isfinite(invDt) && invDt > 0.0f;
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        const PhysicsParticleBlock& block = blocks[b];
        AABBLanes lanes;
        LaneBoxes(block, lanes);
        if (!candidates.AnyMeets(lanes))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Lanes whose index is outside the particle range give no event, although their
            // positions still took part in the box tests.
            if (block.index[lane] < 0 || block.index[lane] >= particleCount)
                continue;
            const Vector3f start(block.startX[lane], block.startY[lane], block.startZ[lane]);
            const Vector3f d = Vector3f(block.endX[lane], block.endY[lane], block.endZ[lane]) - start;
            const float length = Magnitude(d);
            // A way too short to normalise gets a zero direction, which is also what the event
            // then reports.
            const Vector3f unit = length > 1e-6f ? d / length : Vector3f();
            Vector3f contact, normal;
            const Collider* collider = nullptr;
            if (!CollideLane(start, unit, length, block.radius[lane], LaneBox(lanes, lane), candidates, contact, normal, collider))
                continue;
            const Rigidbody* body = collider->GetRigidbody();
            PhysicsParticleCollisionEvent event;
            event.particleIndex = block.index[lane];
            for (int axis = 0; axis < 3; ++axis)
            {
                event.start[axis] = start[axis];
                event.direction[axis] = unit[axis];
                event.normal[axis] = normal[axis];
                event.contact[axis] = contact[axis];
            }
            event.colliderInstanceID = collider->GetInstanceID();
            // Without a body the collider's own ID takes its place, so this field is filled for
            // every event.
            event.bodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
            events.push_back(event);
            // Kinematic bodies are left out, as forces do not move them.
            if (pushBodies && body != nullptr && !body->GetIsKinematic())
                AppendForce(*body, d, invDt, normal, contact, block.radius[lane], parameters, forces);
        }
    }
}

void ApplyParticleCollisionForces(const dynamic_array<PhysicsParticleForce>& forces)
{
    // The list is read and not emptied, so passing it a second time pushes the bodies again.
    for (const PhysicsParticleForce& record : forces)
        if (Rigidbody* body = static_cast<Rigidbody*>(ResolveReferenceOfClass(record.bodyInstanceID, Rigidbody::GetClassTypeRecord())))
            body->AddForceAtPosition(Vector3f(record.force[0], record.force[1], record.force[2]),
                Vector3f(record.point[0], record.point[1], record.point[2]), 0);
}

void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders, int32_t colliderCount)
{
    if (blocks == nullptr || blockCount == 0 || colliders == nullptr || colliderCount <= 0)
        return;
    const AABB bounds = ParticleBounds(blocks, blockCount);
    ParticleCandidates candidates;
    candidates.shapes.reserve(static_cast<size_t>(colliderCount));
    candidates.bounds.reserve(static_cast<size_t>(colliderCount));
    for (int32_t i = 0; i < colliderCount; ++i)
    {
        const Component* component = colliders[i];
        // The class check must come before the cast below, because the caller's list may hold
        // other components or null entries.
        if (component == nullptr || !component->IsDerivedFrom(*Collider::GetClassTypeRecord()))
            continue;
        const Collider& collider = static_cast<const Collider&>(*component);
        const GameObject* gameObject = collider.GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || collider.GetShape() == nullptr)
            continue;
        const AABB shapeBounds = ShapeWorldBounds(*collider.GetShape());
        // Colliders away from the box around all particles are dropped once here, which spares
        // every block the test.
        if (IntersectAABBAABB(shapeBounds, bounds))
            candidates.Add(*collider.GetShape(), shapeBounds);
    }
    if (candidates.shapes.empty())
        return;
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        PhysicsParticleTriggerBlock& block = blocks[b];
        AABBLanes lanes;
        LaneBoxes(block, lanes);
        if (!candidates.AnyMeets(lanes))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f start(block.startX[lane], block.startY[lane], block.startZ[lane]);
            const Vector3f d = Vector3f(block.endX[lane], block.endY[lane], block.endZ[lane]) - start;
            const float length = Magnitude(d);
            // The sweep needs a direction even for a motionless particle. Up is an arbitrary
            // choice that hardly matters, since the length passed along is at most 1e-15.
            const Vector3f unit = length > 1e-15f ? d / length : Vector3f(0.0f, 1.0f, 0.0f);
            const AABB laneBox = LaneBox(lanes, lane);
            bool touched = false;
            for (size_t i = 0; i < candidates.shapes.size(); ++i)
            {
                KitQueryHit hit;
                // Here the full radius is swept without a skin, because only whether they meet is
                // asked, not where. The first meeting settles the lane.
                if (IntersectAABBAABBInclusive(candidates.bounds[i], laneBox) &&
                    KitSweepSphereAgainstShape(*candidates.shapes[i], block.radius[lane], start, unit, length, hit))
                {
                    touched = true;
                    break;
                }
            }
            block.result[lane] = touched ? 1 : 0;
        }
    }
}
