/*
 * Tests blocks of moving particles against the 2D world. The collision query makes one tree search
 * around all the particles, gathers the shape children that pass the filters, and marks for each
 * block which lanes come near which child. Each remaining lane is swept as a circle to its
 * earliest impact, which yields an event and, for dynamic bodies in a playing world, possibly a
 * force record; the forces are recorded for the caller and not applied here. The trigger query
 * treats particles as points and only marks those that start inside or cross one of the given
 * colliders.
 */
#include "Runtime/2D/Physics/Queries/Particles/Physics2DParticleQueries.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Collision/TimeOfImpact.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
using solver2d::b2Body;
using solver2d::b2Bounds;
using solver2d::b2Fixture;
using solver2d::b2Pose;
using solver2d::b2Vec2;

constexpr int32_t kParticleLanes = 4;
constexpr float kParticleMinRadius = 1e-4f;
constexpr float kParticleBoundsMargin = 1e-5f;
constexpr float kParticlePi = 3.14159265f;
/// The candidate list grows past this rather than trusting a script's "maxCollisionShapes" with
/// one reservation.
constexpr int32_t kParticleCandidateReserveLimit = 256;

/// One shape child near the particles, with the lanes of the block being tested whose boxes touch
/// its box.
struct ParticleCandidate
{
    b2Bounds bounds;
    b2Fixture* fixture;
    int32_t childIndex;
    // Bit n stands for lane n, so lanes 0 and 2 give 1 + 4 = 5. It is rewritten for each block.
    uint32_t laneMask;
};

// Receives shape children from the world's tree and keeps those whose body type, sensor flag and
// layer the parameters admit. A rejected child returns true so that the search goes on.
class ParticleShapeCollector2D final : public solver2d::b2ChildQueryReceiver
{
public:
    ParticleShapeCollector2D(const PhysicsParticleCollisionParameters& parameters, bool queriesHitTriggers)
        : m_Parameters(parameters), m_QueriesHitTriggers(queriesHitTriggers)
    {
        // The caller has already refused limits of 0 or less, so the conversion to an unsigned
        // size cannot wrap. A limit of 10000 reserves 256 entries, and the array grows if more are
        // found.
        candidates.reserve(size_t(std::min(parameters.maxCollisionShapes, kParticleCandidateReserveLimit)));
    }

    bool ReportChild(solver2d::b2FixtureChildEntry* entry) override
    {
        b2Fixture* fixture = entry->fixture;
        const b2Body* body = fixture->GetBody();
        // Only dynamic bodies can be switched off here; other body types pass whatever the
        // setting.
        if (body != nullptr && body->m_Type == solver2d::kDynamicBody && m_Parameters.collidesWithDynamic == 0)
            return true;
        if (fixture->IsSensor() && !m_QueriesHitTriggers)
            return true;
        const Collider2D* collider = Collider2D::FromFixture(fixture);
        const GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
        // Fixtures without a collider or game object are dropped, which lets later code use the
        // collider without a null check. The layer is masked to 0..31 to keep the shift defined;
        // layer 8 tests bit 256.
        if (gameObject == nullptr || (m_Parameters.collidesWith & (1u << (gameObject->GetLayer() & 31u))) == 0)
            return true;
        candidates.push_back({entry->bounds, fixture, entry->childIndex, 0u});
        // Returning false asks the tree to stop. With a limit of 3, the third candidate is stored
        // and then ends the search, so the shapes kept depend on the tree's order and not on their
        // distance.
        return int32_t(candidates.size()) < m_Parameters.maxCollisionShapes;
    }

    dynamic_array<ParticleCandidate> candidates{kMemTempAlloc};

private:
    PhysicsParticleCollisionParameters m_Parameters;
    bool m_QueriesHitTriggers;
};

// Covers the coordinates and radius that ParticleLaneTest::Run reads. The end depth is left out
// because events use only the start depth.
bool ParticleIsFiniteLane(const PhysicsParticleBlock& block, int32_t lane)
{
    return std::isfinite(block.startX[lane]) && std::isfinite(block.startY[lane]) && std::isfinite(block.startZ[lane]) &&
        std::isfinite(block.endX[lane]) && std::isfinite(block.endY[lane]) && std::isfinite(block.radius[lane]);
}

// Bounds grown by a value only when it is a number, so one bad lane cannot poison the search box.
void ParticleInclude(float value, float& low, float& high)
{
    // The two tests are independent because the first value has to set both ends, which start at
    // opposite infinities. NaN fails both comparisons and changes nothing.
    if (value < low)
        low = value;
    if (value > high)
        high = value;
}

// The fixture body's pose held still over the sweep.
solver2d::b2MotionSweep ParticleStillSweep(const b2Body& body)
{
    // Start and end are the same, so the particle is the only thing moving in the impact search.
    // The body's local centre is still needed, since a sweep positions the centre of mass and not
    // the body's origin.
    solver2d::b2MotionSweep sweep = {};
    sweep.centerInBody = body.m_Sweep.centerInBody;
    sweep.startCenter = body.GetWorldCenter();
    sweep.endCenter = body.GetWorldCenter();
    sweep.startAngle = body.GetAngle();
    sweep.endAngle = body.GetAngle();
    sweep.startFraction = 0.0f;
    return sweep;
}

// Null for a collider with no attached rigid body as well as for one whose body is not dynamic;
// such colliders get events but no force.
Rigidbody2D* ParticleDynamicRigidbodyOf(const Collider2D& collider)
{
    Rigidbody2D* rigidbody = collider.GetAttachedRigidbody(false);
    return rigidbody != nullptr && rigidbody->GetBodyType() == Rigidbody2D::kDynamic ? rigidbody : nullptr;
}

// Holds what stays the same from lane to lane, mostly as references to locals of
// QueryParticleCollisions, so it must not outlive that call. Run is const but still rewrites the
// shared particle shape and appends to the output arrays.
struct ParticleLaneTest
{
    const PhysicsParticleCollisionParameters& parameters;
    dynamic_array<ParticleCandidate>& candidates;
    solver2d::SmallBlockPool& pool;
    solver2d::b2CircleShape& particleShape;
    b2Fixture& particleFixture;
    float stepLength;
    bool playing;
    dynamic_array<PhysicsParticleCollisionEvent>& events;
    dynamic_array<PhysicsParticleForce>& forces;

    void Run(const PhysicsParticleBlock& block, int32_t lane) const;
};

// Finds the earliest impact among the lane's candidates, rebuilds the contact at that moment for
// its normal and position, then records the event and perhaps a force. It adds at most one of each
// per call.
void ParticleLaneTest::Run(const PhysicsParticleBlock& block, int32_t lane) const
{
    const float radius = block.radius[lane];
    const b2Vec2 start = {block.startX[lane], block.startY[lane]};
    const b2Vec2 end = {block.endX[lane], block.endY[lane]};
    particleShape.m_radius = radius;
    // The circle sits at its own origin, so the centre of the sweep is the particle's position
    // itself.
    particleShape.m_p = {0.0f, 0.0f};

    solver2d::b2ImpactRequest request;
    request.proxyA.Set(&particleShape, 0);
    request.motionA = {};
    request.motionA.startCenter = start;
    request.motionA.endCenter = end;
    // Times are fractions of the step, so 1 means the whole path from start to end.
    float best = 1.0f;
    const ParticleCandidate* hit = nullptr;
    for (const ParticleCandidate& candidate : candidates)
    {
        if ((candidate.laneMask & (1u << lane)) == 0)
            continue;
        request.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
        request.motionB = ParticleStillSweep(*candidate.fixture->GetBody());
        // Later candidates are searched only up to the best time so far; an equal time takes the
        // later one.
        request.tLimit = best;
        solver2d::b2ImpactResult result;
        solver2d::b2ComputeTimeOfImpact(&result, request);
        // A particle that already overlaps the shape counts as a hit, as does one that comes to
        // touch it.
        if ((result.state == solver2d::kImpactOverlapped || result.state == solver2d::kImpactTouching) &&
            result.t <= best)
        {
            best = result.t;
            hit = &candidate;
        }
    }
    if (hit == nullptr)
        return;

    // Interpolates to the moment of impact: moving from x = 0 to x = 2 with a best time of 0.25
    // puts the centre at x = 0.5.
    const b2Vec2 centre = {(1.0f - best) * start.x + best * end.x, (1.0f - best) * start.y + best * end.y};
    // The time of impact gives no normal, so a temporary contact is made to obtain one. Once it
    // exists, each way out of this method has to discard it into the pool.
    solver2d::b2PairContact* contact =
        solver2d::b2PairContact::Make(&particleFixture, 0, hit->fixture, hit->childIndex, &pool);
    if (contact == nullptr)
        return;
    const b2Pose particlePose = {centre, solver2d::b2Rotation::FromAngle(0.0f)};
    const b2Pose& colliderPose = hit->fixture->GetBody()->m_Pose;
    // The contact decides which fixture comes first. Poses and radii must follow that order, and
    // the normal is turned according to it further down.
    const bool particleFirst = contact->GetFixtureA() == &particleFixture;
    const b2Pose& poseA = particleFirst ? particlePose : colliderPose;
    const b2Pose& poseB = particleFirst ? colliderPose : particlePose;
    // The manifold stays out of the contact, whose discarding therefore wakes no body.
    solver2d::b2ContactManifold manifold = {};
    contact->ComputeManifold(&manifold, poseA, poseB);
    if (manifold.pointCount == 0)
    {
        solver2d::b2PairContact::Discard(contact, &pool);
        return;
    }
    solver2d::b2WorldContactManifold world;
    solver2d::b2BuildWorldManifold(&world, manifold, poseA, contact->GetFixtureA()->GetShape()->m_radius, poseB,
        contact->GetFixtureB()->GetShape()->m_radius);
    // This is the last use of the contact; the world manifold holds its own points and normal, so
    // it can still be read afterwards.
    solver2d::b2PairContact::Discard(contact, &pool);
    // From the collider towards the particle.
    const b2Vec2 normal = particleFirst ? b2Vec2{-world.normal.x, -world.normal.y} : world.normal;

    b2Vec2 position = centre;
    const float separation = world.separations[0];
    // Moves the reported position out of the collider, tolerating 0.005 of overlap. A separation
    // of -0.105 leaves 0.1, which is scaled by the solver's factor and capped at its largest
    // correction; a separation of -0.003 gives a negative amount that is clamped to 0.
    if (separation < 1.1920929e-6f)
    {
        const float push = std::min(solver2d::gSolverSettings.maxLinearCorrection,
            std::max(0.0f, -(separation + 0.005f) * solver2d::gSolverSettings.baumgarte));
        position = {centre.x + normal.x * push, centre.y + normal.y * push};
    }
    const b2Vec2 motion = {end.x - start.x, end.y - start.y};
    const float length = std::sqrt(motion.x * motion.x + motion.y * motion.y);
    // A path too short to have a reliable direction reports a zero vector, which avoids dividing
    // by a length near 0.
    const b2Vec2 direction = length > 1e-5f ? b2Vec2{motion.x / length, motion.y / length} : b2Vec2{0.0f, 0.0f};

    const Collider2D* collider = Collider2D::FromFixture(hit->fixture);
    const Rigidbody2D* attached = collider->GetAttachedRigidbody(false);
    PhysicsParticleCollisionEvent event = {};
    event.particleIndex = block.index[lane];
    event.start[0] = start.x;
    event.start[1] = start.y;
    event.start[2] = block.startZ[lane];
    event.direction[0] = direction.x;
    event.direction[1] = direction.y;
    event.direction[2] = 0.0f;
    event.normal[0] = normal.x;
    event.normal[1] = normal.y;
    event.normal[2] = 0.0f;
    event.contact[0] = position.x;
    event.contact[1] = position.y;
    // The solver has no depth, so the contact takes the depth at which the particle started.
    event.contact[2] = block.startZ[lane];
    event.colliderInstanceID = collider->GetInstanceID();
    // Names the attached rigid body when there is one and otherwise repeats the collider's id, so
    // the field is filled either way.
    event.bodyOrColliderInstanceID = attached != nullptr ? attached->GetInstanceID() : collider->GetInstanceID();
    // The event is stored before any force is considered, so the early returns below drop only the
    // force.
    events.push_back(event);

    const Rigidbody2D* pushed = ParticleDynamicRigidbodyOf(*collider);
    float force = parameters.colliderForce;
    // A step of 0 would make the velocity, and with it the force, not a number.
    if (!playing || pushed == nullptr || !(force > 0.0f) || !(stepLength > 0.0f))
        return;
    // A motion of (3, 4) over a step of 0.5 gives a velocity of (6, 8), a speed of 10 and a unit
    // direction of (0.6, 0.8).
    const b2Vec2 velocity = {motion.x / stepLength, motion.y / stepLength};
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const b2Vec2 unit = speed > 0.0f ? b2Vec2{velocity.x / speed, velocity.y / speed} : b2Vec2{0.0f, 0.0f};
    // The normal points at the particle, so a head-on hit has a dot product of -1 and keeps the
    // full force, while a grazing one gives 0. Motion away from the surface is clamped to 0 so
    // that it cannot pull the body.
    if (parameters.multiplyColliderForceByCollisionAngle != 0)
        force *= std::max(0.0f, -(normal.x * unit.x + normal.y * unit.y));
    if (parameters.multiplyColliderForceByParticleSpeed != 0)
        force *= speed;
    // The size factor is the area of the particle's disc, about 0.785 for a radius of 0.5. The
    // enabled factors multiply together.
    if (parameters.multiplyColliderForceByParticleSize != 0)
        force *= kParticlePi * radius * radius;
    const b2Vec2 push = {unit.x * force, unit.y * force};
    // Large factors can overflow to infinity, and such a force is dropped before it can reach a
    // body.
    if (!std::isfinite(push.x) || !std::isfinite(push.y))
        return;
    PhysicsParticleForce record = {};
    record.force[0] = push.x;
    record.force[1] = push.y;
    record.force[2] = 0.0f;
    // The force acts where the particle's rim faces the collider: one radius from the impact
    // centre against the normal. The corrected position in the event is not used here.
    record.point[0] = centre.x - normal.x * radius;
    record.point[1] = centre.y - normal.y * radius;
    record.point[2] = 0.0f;
    record.bodyInstanceID = pushed->GetInstanceID();
    forces.push_back(record);
}
} // namespace

namespace Physics2DQueries
{
// Works from coarse to fine: one search box for all blocks, then a box per lane, then the exact
// sweep. Results are appended in block order and, within a block, in lane order; entries already
// in the arrays are kept.
void QueryParticleCollisions(const float stepLengths[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
    int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
    dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (IsPhysics2DWorldEmpty() || manager == nullptr || blocks == nullptr || blockCount == 0 ||
        parameters.maxCollisionShapes <= 0)
        return;

    // The box starts inside out, so the first number replaces both ends, and a box that is still
    // inside out afterwards shows that no usable coordinate was found.
    float lowX = INFINITY, lowY = INFINITY, highX = -INFINITY, highY = -INFINITY, largestRadius = 0.0f;
    for (uint32_t b = 0; b < blockCount; ++b)
        for (int32_t lane = 0; lane < kParticleLanes; ++lane)
        {
            const PhysicsParticleBlock& block = blocks[b];
            // Lane indices are not looked at here, so a padding lane can enlarge the search box;
            // it is skipped later, before any sweep.
            ParticleInclude(block.startX[lane], lowX, highX);
            ParticleInclude(block.endX[lane], lowX, highX);
            ParticleInclude(block.startY[lane], lowY, highY);
            ParticleInclude(block.endY[lane], lowY, highY);
            if (std::isfinite(block.radius[lane]) && block.radius[lane] > largestRadius)
                largestRadius = block.radius[lane];
        }
    if (!(lowX <= highX) || !(lowY <= highY))
        return;
    // The box is built from particle centres, so it grows by the largest radius to reach every
    // rim.
    const float margin = largestRadius + kParticleBoundsMargin;
    const b2Bounds bounds = {{lowX - margin, lowY - margin}, {highX + margin, highY + margin}};

    ParticleShapeCollector2D collector(parameters, GetQueriesHitTriggers());
    manager->GetWorld()->QueryBoundsEntries(&collector, bounds);
    if (collector.candidates.empty())
        return;

    solver2d::SmallBlockPool pool;
    solver2d::b2CircleShape particleShape;
    // This fixture exists only to represent the particle in contacts. It borrows the shape on the
    // stack and is given no body here, which is why Run supplies the particle's pose itself.
    b2Fixture particleFixture;
    particleFixture.m_Shape = &particleShape;
    // Only the first step length is used, for all lanes. A null array gives 0, which turns forces
    // off but still lets events through.
    const ParticleLaneTest test = {parameters, collector.candidates, pool, particleShape, particleFixture,
        stepLengths != nullptr ? stepLengths[0] : 0.0f, IsWorldPlaying(), events, forces};

    for (uint32_t b = 0; b < blockCount; ++b)
    {
        const PhysicsParticleBlock& block = blocks[b];
        // All four lanes use the block's largest radius. A smaller particle may get a box that is
        // too wide, which costs an extra sweep but misses nothing.
        float blockRadius = 0.0f;
        for (int32_t lane = 0; lane < kParticleLanes; ++lane)
            if (std::isfinite(block.radius[lane]) && block.radius[lane] > blockRadius)
                blockRadius = block.radius[lane];
        b2Bounds laneBounds[kParticleLanes];
        for (int32_t lane = 0; lane < kParticleLanes; ++lane)
        {
            // The lower corner takes the smaller of start and end on each axis, because a particle
            // may move in either direction. A lane with NaN can produce a meaningless box, but it
            // is rejected before it is swept.
            laneBounds[lane].lowerBound = {std::min(block.startX[lane], block.endX[lane]) - blockRadius,
                std::min(block.startY[lane], block.endY[lane]) - blockRadius};
            laneBounds[lane].upperBound = {std::max(block.startX[lane], block.endX[lane]) + blockRadius,
                std::max(block.startY[lane], block.endY[lane]) + blockRadius};
        }
        uint32_t anyLane = 0;
        for (ParticleCandidate& candidate : collector.candidates)
        {
            // The candidates are shared by all blocks, so marks left by the previous block have to
            // be cleared.
            candidate.laneMask = 0;
            for (int32_t lane = 0; lane < kParticleLanes; ++lane)
                if (solver2d::BoundsOverlap(laneBounds[lane], candidate.bounds))
                    candidate.laneMask |= 1u << lane;
            // Collects the marks of all candidates so that a lane near nothing is skipped with one
            // test.
            anyLane |= candidate.laneMask;
        }
        for (int32_t lane = 0; lane < kParticleLanes; ++lane)
        {
            // Padding lanes carry an index at or above the count; a lane that is not a number
            // has no place to collide at.
            if ((anyLane & (1u << lane)) == 0 || block.index[lane] >= particleCount || block.index[lane] < 0 ||
                !(block.radius[lane] > kParticleMinRadius) || !ParticleIsFiniteLane(block, lane))
                continue;
            test.Run(block, lane);
        }
    }
}

// Sets a lane's result to 1 when its particle meets one of the colliders. It never writes 0, so
// the caller has to clear the results first, and a lane that is already marked is not tested
// again.
void QueryParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders,
    int32_t colliderCount)
{
    if (IsPhysics2DWorldEmpty() || blocks == nullptr || colliders == nullptr || colliderCount <= 0)
        return;
    // The type record is fetched once for all lanes. The check against it is what makes the cast
    // to Collider2D further down valid, since the array may hold other components or null.
    const TypeRecord& colliderType = *Collider2D::GetClassTypeRecord();
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        PhysicsParticleTriggerBlock& block = blocks[b];
        for (int32_t lane = 0; lane < kParticleLanes; ++lane)
        {
            const b2Vec2 start = {block.startX[lane], block.startY[lane]};
            const b2Vec2 end = {block.endX[lane], block.endY[lane]};
            // A lane without finite coordinates is skipped and its result stays as it was.
            if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
                continue;
            // A particle at rest has no segment to cast, so only the containment test applies to
            // it.
            const bool moves = start.x != end.x || start.y != end.y;
            // The fraction of 1 ends the ray at the particle's end point, so shapes beyond it are
            // not reported.
            const solver2d::b2RayCastRequest ray = {start, end, 1.0f};
            for (int32_t c = 0; c < colliderCount && block.result[lane] == 0; ++c)
            {
                Component* component = colliders[c];
                if (component == nullptr || !component->IsDerivedFrom(colliderType))
                    continue;
                for (const b2Fixture* fixture : static_cast<Collider2D*>(component)->GetShapes())
                {
                    const b2Pose& pose = fixture->GetBody()->m_Pose;
                    // Both tests are needed: a ray that starts inside a solid shape reports no
                    // hit, and containment of the start alone would miss a particle that enters or
                    // passes through during the step.
                    solver2d::b2RayCastResult hit;
                    // A chain is crossed only through its first edge.
                    if (fixture->GetShape()->ContainsPoint(pose, start) ||
                        (moves && fixture->GetShape()->CastRay(&hit, ray, pose, 0)))
                    {
                        block.result[lane] = 1;
                        // This leaves only the fixture loop; the result just set then ends the
                        // collider loop through its condition.
                        break;
                    }
                }
            }
        }
    }
}
} // namespace Physics2DQueries
