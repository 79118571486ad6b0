#include "Runtime/Physics/Kit/KitController.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitControllerManager.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
// Slides along what the sideways pass meets: a corner of two walls ends it, a third hit too.
constexpr uint32_t kSideIterations = 4;
constexpr uint32_t kRecoveryIterations = 4;
// Every pass together meets at most this many things.
constexpr uint32_t kMaxMoveHits = 1 + kSideIterations + 1;
// Overlaps shallower than this are left alone: Bullet's contact depths are no finer.
constexpr float kRecoveryTolerance = 1e-4f;
// A landing this much above where the move began climbed something (a step or a slope).
constexpr float kClimbTolerance = 1e-3f;
// The cosine below which a sweep meets a surface too obliquely to keep the contact offset along it.
constexpr float kSmallestApproach = 1e-4f;
// Capsules and contact offsets stay within the sizes Bullet simulates (metres): past them the
// bodies a capsule swallows are pushed out so far that their joints and contacts overflow.
constexpr float kLargestControllerSize = 1e6f;

Vector3f FloatPosition(const double position[3])
{
    return Vector3f(static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2]));
}

bool IsFinitePosition(const double position[3])
{
    return std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]);
}

// How far along `direction` the capsule may go towards a hit so that the contact offset stays
// between it and the surface, within [0, limit].
float DistanceKeepingOffset(const KitQueryHit& hit, const Vector3f& direction, float limit, float offset)
{
    const float approach = std::max(std::fabs(Dot(direction, hit.normal)), kSmallestApproach);
    return std::clamp(hit.distance - offset / approach, 0.0f, limit);
}

// The shapes a controller's sweeps and overlap recovery see: never its own capsule or a trigger;
// another controller when the controller filter allows; then the caller's filter.
class KitControllerQueryFilter final : public KitQueryFilterCallback
{
public:
    KitControllerQueryFilter(const KitController& self, const KitControllerFilters& filters) : m_Self(self), m_Filters(filters) {}

    bool Accepts(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor)
    {
        if (&actor == m_Self.GetActor() || (shape.GetFlags() & kKitShapeTrigger) != 0 || (shape.GetFlags() & kKitShapeSceneQuery) == 0)
            return false;
        const uint16_t kind = actor.GetType() == kKitActorRigidStatic ? kKitQueryStatic : kKitQueryDynamic;
        if ((m_Filters.filterFlags & kind) == 0)
            return false;
        if (const KitController* other = m_Self.GetManager().FindController(actor))
            if (m_Filters.controllerFilter != nullptr && !m_Filters.controllerFilter->Filter(m_Self, *other))
                return false;
        if ((m_Filters.filterFlags & kKitQueryPrefilter) != 0 && m_Filters.filterCallback != nullptr)
            return m_Filters.filterCallback->PreFilter(queryData, shape, actor) != kKitQueryHitNone;
        return true;
    }

    KitQueryHitType PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) override
    {
        return Accepts(queryData, shape, actor) ? kKitQueryHitBlock : kKitQueryHitNone;
    }

    KitQueryHitType PostFilter(const KitFilterData& queryData, const KitQueryHit& hit) override
    {
        // What the capsule already touches at a sweep's start is left to the overlap recovery:
        // the sweep knows no normal for it, and stopping there would hold the capsule in place
        // whichever way it moved.
        if (!(hit.distance > 0.0f))
            return kKitQueryHitNone;
        if ((m_Filters.filterFlags & kKitQueryPostfilter) != 0 && m_Filters.filterCallback != nullptr &&
            m_Filters.filterCallback->PostFilter(queryData, hit) == kKitQueryHitNone)
            return kKitQueryHitNone;
        return kKitQueryHitBlock;
    }

private:
    const KitController& m_Self;
    const KitControllerFilters& m_Filters;
};

// The closest blocking hit of a sweep; touches are not wanted.
struct KitControllerSweepHits final : KitHitCallback
{
    KitControllerSweepHits() : KitHitCallback(nullptr, 0) {}
};

KitQueryFilterData SweepFilterData(const KitControllerFilters& filters)
{
    KitQueryFilterData data;
    if (filters.filterData != nullptr)
        data.data = *filters.filterData;
    data.flags = static_cast<uint16_t>((filters.filterFlags & (kKitQueryStatic | kKitQueryDynamic)) | kKitQueryPrefilter | kKitQueryPostfilter);
    return data;
}

// The deepest contact of the capsule with an accepted shape, by Bullet's contact test.
struct KitControllerOverlaps final : btCollisionWorld::ContactResultCallback
{
    KitControllerOverlaps(const btCollisionObject& own, KitControllerQueryFilter& queryFilter, const KitFilterData& queryData)
        : self(own), filter(queryFilter), data(queryData)
    {
    }

    bool needsCollision(btBroadphaseProxy*) const override { return true; }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
        const btCollisionObjectWrapper* wrapper1, int, int) override
    {
        const float depth = -point.getDistance();
        if (!(depth > kRecoveryTolerance) || depth <= deepest)
            return 0.0f;
        // The normal lies on the second object and points towards the first.
        const bool ownFirst = wrapper0->getCollisionObject() == &self;
        const btCollisionObjectWrapper* other = ownFirst ? wrapper1 : wrapper0;
        KitActor* actor = KitActorOf(other->getCollisionObject());
        KitShape* shape = actor != nullptr ? actor->ShapeForChild(other->m_index) : nullptr;
        if (shape == nullptr || !filter.Accepts(data, *shape, *actor))
            return 0.0f;
        deepest = depth;
        const btVector3 normal = ownFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        direction = FromBullet(normal);
        return 0.0f;
    }

    const btCollisionObject& self;
    KitControllerQueryFilter& filter;
    const KitFilterData& data;
    float deepest = 0.0f;
    Vector3f direction;
};
} // namespace

struct KitController::SweepHit
{
    KitQueryHit hit;
    Vector3f dir;
    float length = 0.0f;
};

// One try at the three passes and what it met.
struct KitController::Pass
{
    float vertical = 0.0f;
    Vector3f lateral;
    float minDistance = 0.0f;
    /// The step the up pass tries to rise by, and how much of it it did.
    float lift = 0.0f;
    float lifted = 0.0f;
    bool landed = false;
    KitQueryHit ground;
    SweepHit hits[kMaxMoveHits];
    uint32_t hitCount = 0;
};

bool KitCapsuleControllerDesc::IsValid() const
{
    const bool finite = IsFinitePosition(position) && IsFiniteVector(upDirection) && std::isfinite(slopeLimit) &&
                        std::isfinite(contactOffset) && std::isfinite(stepOffset) && std::isfinite(radius) && std::isfinite(height);
    const float upLength = Magnitude(upDirection);
    return finite && std::fabs(upLength - 1.0f) < 1e-3f && scaleCoefficient >= 0.0f && volumeGrowth >= 1.0f && density >= 0.0f &&
           slopeLimit >= 0.0f && stepOffset >= 0.0f && contactOffset > 0.0f && material != nullptr && radius > 0.0f &&
           height > 0.0f && stepOffset <= height + 2.0f * radius && radius <= kLargestControllerSize &&
           height <= kLargestControllerSize && contactOffset <= kLargestControllerSize;
}

KitController::KitController(KitControllerManager& manager, const KitCapsuleControllerDesc& desc)
    : m_Manager(manager), m_Desc(desc), m_Up(desc.upDirection), m_Radius(desc.radius), m_Height(desc.height),
      m_StepOffset(desc.stepOffset), m_ContactOffset(desc.contactOffset), m_SlopeLimit(desc.slopeLimit)
{
    for (int axis = 0; axis < 3; ++axis)
        m_Position[axis] = desc.position[axis];
    // The kit's capsules lie along their X axis.
    m_Orientation = FromToRotation(Vector3f(1.0f, 0.0f, 0.0f), m_Up);
}

KitController::~KitController() = default;

bool KitController::Build()
{
    KitScene& scene = m_Manager.GetScene();
    KitPhysics& physics = scene.GetPhysics();
    KitShape* shape = physics.CreateShape(CapsuleGeometry(), *m_Desc.material, kKitShapeSimulation | kKitShapeSceneQuery | kKitShapeVisualization);
    if (shape == nullptr)
        return false;
    shape->SetContactOffset(m_ContactOffset);
    // The actor carries the capsule's turn, so that its one shape sits at its origin and Bullet
    // sees the capsule itself rather than a compound of one.
    const KitTransform pose = CapsulePose();
    KitRigidDynamic* actor = physics.CreateRigidDynamic(pose);
    if (actor == nullptr)
    {
        shape->Release();
        return false;
    }
    actor->SetFlag(kKitBodyKinematic, true);
    actor->AttachShape(*shape);
    if (!scene.AddActor(*actor))
    {
        actor->Release();
        return false;
    }
    m_Actor = actor;
    m_Shape = shape;
    return true;
}

void KitController::Release()
{
    MutexAutoLock lock(KitLock());
    m_Manager.Forget(*this);
    if (m_Actor != nullptr)
        m_Actor->Release();
    this->~KitController();
    FreeMemory(this, kMemPhysics);
}

KitTransform KitController::CapsulePose() const
{
    KitTransform pose;
    pose.p = FloatPosition(m_Position);
    pose.q = m_Orientation;
    return pose;
}

KitGeometry KitController::CapsuleGeometry() const
{
    return KitGeometry::Capsule(m_Radius, 0.5f * m_Height);
}

void KitController::PlaceActor(bool bounds)
{
    // A move is not a teleport: the capsule's pairs and their contacts stay, and only its bounds
    // follow it (the actor's own pose setter would take it out of the world and back in).
    btCollisionObject* object = m_Actor->GetBulletObject();
    const btTransform transform = ToBullet(CapsulePose()) * ToBullet(m_Actor->GetMassFrame());
    object->setWorldTransform(transform);
    object->setInterpolationWorldTransform(transform);
    object->activate(true);
    // A held capsule takes its bounds when it enters the world.
    if (bounds && m_Actor->IsInWorld())
        m_Manager.GetScene().GetWorld()->world->updateSingleAabb(object);
}

void KitController::GetPosition(double position[3]) const
{
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = m_Position[axis];
}

bool KitController::SetPosition(const double position[3])
{
    MutexAutoLock lock(KitLock());
    if (!IsFinitePosition(position) || !IsFiniteVector(FloatPosition(position)))
    {
        m_Manager.GetScene().GetPhysics().ReportError(kKitErrorInvalidParameter, "KitController::SetPosition: the position is not finite", __FILE__, __LINE__);
        return false;
    }
    for (int axis = 0; axis < 3; ++axis)
        m_Position[axis] = position[axis];
    PlaceActor();
    return true;
}

bool KitController::SetRadius(float radius)
{
    return Resize(m_Radius, radius, "KitController::SetRadius: the radius is not positive or past the sizes simulated");
}

bool KitController::SetHeight(float height)
{
    return Resize(m_Height, height, "KitController::SetHeight: the height is not positive or past the sizes simulated");
}

bool KitController::Resize(float& size, float value, const char* refusal)
{
    MutexAutoLock lock(KitLock());
    if (!(value > 0.0f) || !(value <= kLargestControllerSize))
    {
        m_Manager.GetScene().GetPhysics().ReportError(kKitErrorInvalidParameter, refusal, __FILE__, __LINE__);
        return false;
    }
    size = value;
    m_Shape->SetGeometry(CapsuleGeometry());
    return true;
}

void KitController::SetStepOffset(float offset)
{
    if (offset >= 0.0f && std::isfinite(offset))
        m_StepOffset = offset;
}

void KitController::SetContactOffset(float offset)
{
    if (!(offset > 0.0f) || !(offset <= kLargestControllerSize))
        return;
    m_ContactOffset = offset;
    m_Shape->SetContactOffset(offset);
}

void KitController::SetSlopeLimit(float cosine)
{
    if (cosine >= 0.0f && std::isfinite(cosine))
        m_SlopeLimit = cosine;
}

bool KitController::Sweep(const Vector3f& direction, float distance, const KitControllerFilters& filters, SweepHit& out) const
{
    KitControllerQueryFilter filter(*this, filters);
    KitControllerSweepHits hits;
    if (!KitSceneSweep(m_Manager.GetScene(), CapsuleGeometry(), CapsulePose(), direction, distance, hits,
            kKitHitPosition | kKitHitNormal | kKitHitDistance, SweepFilterData(filters), &filter) ||
        !hits.hasBlock)
        return false;
    out.hit = hits.block;
    out.dir = direction;
    out.length = distance;
    return true;
}

void KitController::Advance(const Vector3f& direction, float distance)
{
    if (!(distance > 0.0f))
        return;
    // The sweeps start from the position; the actor follows once the move is over. A step that
    // would leave the finite numbers is not taken.
    double next[3];
    for (int axis = 0; axis < 3; ++axis)
        next[axis] = m_Position[axis] + static_cast<double>(direction[axis]) * static_cast<double>(distance);
    if (!IsFinitePosition(next) || !std::isfinite(static_cast<float>(next[0])) || !std::isfinite(static_cast<float>(next[1])) ||
        !std::isfinite(static_cast<float>(next[2])))
        return;
    for (int axis = 0; axis < 3; ++axis)
        m_Position[axis] = next[axis];
}

void KitController::Record(const SweepHit& hit, const Vector3f& direction, float length, Pass& pass)
{
    if (pass.hitCount >= kMaxMoveHits)
        return;
    SweepHit& kept = pass.hits[pass.hitCount++];
    kept.hit = hit.hit;
    kept.dir = direction;
    kept.length = length;
}

uint8_t KitController::RunPasses(Pass& pass, const KitControllerFilters& filters)
{
    uint8_t flags = 0;
    SweepHit hit;

    // Up by the rise asked for and the step: a ceiling met within the rise is a hit above; one
    // met higher only lowers the step.
    const float rise = std::max(pass.vertical, 0.0f);
    const float upDistance = rise + pass.lift;
    pass.lifted = 0.0f;
    if (upDistance > 0.0f && upDistance >= pass.minDistance)
    {
        float moved = upDistance;
        if (Sweep(m_Up, upDistance + m_ContactOffset, filters, hit))
        {
            moved = DistanceKeepingOffset(hit.hit, m_Up, upDistance, m_ContactOffset);
            if (rise > 0.0f && hit.hit.distance <= rise + m_ContactOffset)
            {
                flags |= kKitControllerCollisionUp;
                Record(hit, m_Up, upDistance, pass);
            }
        }
        Advance(m_Up, moved);
        pass.lifted = std::max(moved - rise, 0.0f);
    }

    // Sideways, sliding along each wall met. Walls are taken upright (their normal without its
    // part along up), so that sliding never lifts the capsule: rising onto what it meets is the
    // step's work, which the landing checks.
    Vector3f remaining = pass.lateral;
    Vector3f previousWall;
    bool hasPreviousWall = false;
    for (uint32_t i = 0; i < kSideIterations; ++i)
    {
        const float length = Magnitude(remaining);
        if (!(length > 1e-6f) || length < pass.minDistance)
            break;
        const Vector3f direction = remaining / length;
        if (!Sweep(direction, length + m_ContactOffset, filters, hit))
        {
            Advance(direction, length);
            break;
        }
        const float moved = DistanceKeepingOffset(hit.hit, direction, length, m_ContactOffset);
        Advance(direction, moved);
        flags |= kKitControllerCollisionSides;
        Record(hit, direction, length, pass);
        remaining = direction * (length - moved);
        Vector3f wall = hit.hit.normal - m_Up * Dot(hit.hit.normal, m_Up);
        const float wallLength = Magnitude(wall);
        wall = wallLength > 1e-3f ? wall / wallLength : hit.hit.normal;
        const float into = Dot(remaining, wall);
        if (into < 0.0f)
            remaining = remaining - wall * into;
        if (hasPreviousWall && Dot(remaining, previousWall) < 0.0f)
        {
            // Into a corner: only along the crease of the two walls.
            const Vector3f crease = Cross(previousWall, wall);
            const float creaseLength2 = SqrMagnitude(crease);
            remaining = creaseLength2 > 1e-8f ? crease * (Dot(remaining, crease) / creaseLength2) : Vector3f();
        }
        previousWall = wall;
        hasPreviousWall = true;
    }

    // Down by the fall and the step risen; the sweep looks the contact offset further, so that a
    // capsule resting on the ground finds it.
    const float downDistance = std::max(-pass.vertical, 0.0f) + pass.lifted;
    pass.landed = false;
    if (downDistance > 0.0f && downDistance >= pass.minDistance)
    {
        const Vector3f down = -m_Up;
        if (Sweep(down, downDistance + m_ContactOffset, filters, hit))
        {
            Advance(down, DistanceKeepingOffset(hit.hit, down, downDistance, m_ContactOffset));
            flags |= kKitControllerCollisionDown;
            Record(hit, down, downDistance, pass);
            pass.landed = true;
            pass.ground = hit.hit;
        }
        else
            Advance(down, downDistance);
    }
    return flags;
}

bool KitController::IsWalkable(const SweepHit& hit) const
{
    // The sweep's normal at an edge leans towards the capsule; the face under the contact decides,
    // found by a short ray down from just above it, a little into the surface.
    Vector3f normal = hit.hit.normal;
    const Vector3f across = normal - m_Up * Dot(normal, m_Up);
    const Vector3f inward = -NormalizeSafe(across);
    const Vector3f origin = hit.hit.position + inward * (0.02f * m_Radius) + m_Up * (0.1f * m_Radius);
    Vector3f position, face;
    float distance = 0.0f;
    if (hit.hit.shape != nullptr && hit.hit.shape->Raycast(origin, -m_Up, 0.2f * m_Radius, position, face, distance))
        normal = face;
    return Dot(normal, m_Up) >= m_SlopeLimit;
}

bool KitController::IsStepAllowed(const Pass& pass, const double start[3]) const
{
    // Heights along up from the ground under the capsule where the move began.
    const double footDepth = 0.5 * m_Height + m_Radius + m_ContactOffset;
    double contactHeight = footDepth, rise = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        contactHeight += (static_cast<double>(pass.ground.position[axis]) - start[axis]) * m_Up[axis];
        rise += (m_Position[axis] - start[axis]) * m_Up[axis];
    }
    if (contactHeight > m_StepOffset + kClimbTolerance)
        return false;
    SweepHit ground;
    ground.hit = pass.ground;
    return rise <= kClimbTolerance || IsWalkable(ground);
}

void KitController::RecoverFromOverlaps(const KitControllerFilters& filters)
{
    btCollisionWorld& world = *m_Manager.GetScene().GetWorld()->world;
    KitControllerQueryFilter filter(*this, filters);
    const KitFilterData data = filters.filterData != nullptr ? *filters.filterData : KitFilterData();
    for (uint32_t i = 0; i < kRecoveryIterations; ++i)
    {
        // The contact test reads the pose alone; the move places the capsule with its bounds at
        // its end.
        PlaceActor(false);
        // Bullet's contactTest over the capsule's box, without its walk's heap stack.
        btCollisionObject& own = *m_Actor->GetBulletObject();
        KitControllerOverlaps overlaps(own, filter, data);
        btVector3 low, high;
        own.getCollisionShape()->getAabb(own.getWorldTransform(), low, high);
        KitVisitBroadphaseBox(*world.getBroadphase(), low, high, [&](btBroadphaseProxy* proxy) {
            auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (other != &own && overlaps.needsCollision(proxy))
                world.contactPairTest(&own, other, overlaps);
            return true;
        });
        if (!(overlaps.deepest > 0.0f))
            break;
        Advance(Normalize(overlaps.direction), overlaps.deepest + m_ContactOffset);
    }
}

void KitController::Report(const Pass& pass)
{
    KitControllerHitReport* report = m_Desc.reportCallback;
    if (report == nullptr)
        return;
    for (uint32_t i = 0; i < pass.hitCount; ++i)
    {
        const SweepHit& hit = pass.hits[i];
        KitController* other = hit.hit.actor != nullptr ? m_Manager.FindController(*hit.hit.actor) : nullptr;
        KitControllerHit common;
        common.controller = this;
        for (int axis = 0; axis < 3; ++axis)
            common.worldPos[axis] = hit.hit.position[axis];
        common.worldNormal = hit.hit.normal;
        common.dir = hit.dir;
        common.length = hit.length;
        if (other != nullptr)
        {
            KitControllerPairHit controllerHit;
            static_cast<KitControllerHit&>(controllerHit) = common;
            controllerHit.other = other;
            report->OnControllerHit(controllerHit);
        }
        else
        {
            KitControllerShapeHit shapeHit;
            static_cast<KitControllerHit&>(shapeHit) = common;
            shapeHit.shape = hit.hit.shape;
            shapeHit.actor = hit.hit.actor;
            shapeHit.triangleIndex = hit.hit.faceIndex;
            report->OnShapeHit(shapeHit);
        }
    }
}

uint8_t KitController::Move(const Vector3f& displacement, float minDistance, float elapsedTime, const KitControllerFilters& filters)
{
    m_ElapsedTime = elapsedTime;
    Pass pass;
    uint8_t flags = 0;
    {
        MutexAutoLock lock(KitLock());
        if (m_Manager.GetScene().IsSimulating() || !IsFiniteVector(displacement) || std::isnan(minDistance))
        {
            m_Manager.GetScene().GetPhysics().ReportError(kKitErrorInvalidOperation,
                "KitController::Move: refused during a step or for a displacement that is not finite", __FILE__, __LINE__);
            return 0;
        }
        if (m_Manager.IsOverlapRecoveryEnabled())
            RecoverFromOverlaps(filters);
        pass.vertical = Dot(displacement, m_Up);
        pass.lateral = displacement - m_Up * pass.vertical;
        pass.minDistance = std::max(minDistance, 0.0f);
        // The capsule rests the contact offset above the ground, which counts towards the step.
        if (SqrMagnitude(pass.lateral) > 0.0f)
            pass.lift = std::max(m_StepOffset - m_ContactOffset, 0.0f);
        double start[3];
        GetPosition(start);
        flags = RunPasses(pass, filters);
        if (pass.lifted > 0.0f && pass.landed && !IsStepAllowed(pass, start))
        {
            // The step took the capsule onto something higher than the step offset (a curved
            // side meets an edge above it) or onto ground too steep to stand on: the move is made
            // again without it, so that what stood in the way stops the capsule as a wall.
            for (int axis = 0; axis < 3; ++axis)
                m_Position[axis] = start[axis];
            pass.hitCount = 0;
            pass.lift = 0.0f;
            flags = RunPasses(pass, filters);
        }
        PlaceActor();
        m_CollisionFlags = flags;
    }
    Report(pass);
    return flags;
}
