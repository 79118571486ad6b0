/*
 * Simulates a cloth as a Bullet soft body and adds the limits the solver does not handle itself.
 * Create checks the input and Build turns the fabric's edges and triangles into links and faces;
 * after that the setters store limits, colliders and poses for the next step. Simulate turns
 * gravity and the frame's motion into forces, steps Bullet, corrects the particles in
 * ApplyConstraints, then copies them out in ReadBack, which also decides when the cloth sleeps.
 * Positions stay in the cloth frame, and GetWorldBounds applies the pose. Create, Release and
 * Simulate share one lock across all cloths.
 */
#include "Runtime/Physics/Kit/KitCloth.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitClothFabric.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

// The Bullet side of one cloth: a soft-body world of its own (the cloth frame is its space), the
// soft body and its two link materials.
struct KitClothWorld
{
    // The declaration order matters: the dispatcher and the world keep pointers to the members
    // above them, and reverse destruction takes the world down first.
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btSoftBody* body = nullptr;
    // Both materials belong to the soft body, which frees them; these pointers only let the
    // stiffness be changed later.
    btSoftBody::Material* stretch = nullptr;
    btSoftBody::Material* bend = nullptr;

    // The body goes while the world is still whole, since the members are destroyed only after
    // this destructor's own code has run. The body also points at the world's soft-body info.
    ~KitClothWorld()
    {
        if (body != nullptr)
        {
            world.removeSoftBody(body);
            delete body;
        }
    }
};

Mutex& KitClothLock()
{
    // Allocated once and never deleted, so the lock still exists if a cloth is released while
    // static objects are being destroyed.
    static Mutex* lock = new Mutex();
    return *lock;
}

namespace
{
void ReportClothError(const char* message)
{
    // Without a physics object the message is dropped, as there is nothing to report it to.
    if (KitPhysics* physics = KitPhysics::Get())
        physics->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
}

// Replaces the contents of `to` with `count` elements. A null `from` is fine when `count` is 0.
template<class T>
void KitClothCopy(dynamic_array<T>& to, const T* from, size_t count)
{
    to.resize_uninitialized(count);
    std::copy(from, from + count, to.begin());
}

// A constraint that is not finite never reaches the solver: that particle goes free.
void FreeNonFinite(dynamic_array<KitClothConstraint>& constraints)
{
    // A negative radius is the mark ApplyConstraints reads as "no constraint". Only NaN is tested
    // for the radius, so an infinite one is kept, which for a motion constraint means no limit.
    for (KitClothConstraint& constraint : constraints)
        if (!IsFiniteVector(constraint.position) || std::isnan(constraint.radius))
            constraint = KitClothConstraint{Vector3f(0.0f, 0.0f, 0.0f), -1.0f};
}

// An inverse weight of 0 is valid and means a fixed particle. A negative one would be a negative
// mass.
bool IsFiniteParticle(const KitClothParticle& particle)
{
    return IsFiniteVector(particle.position) && std::isfinite(particle.inverseWeight) && particle.inverseWeight >= 0.0f;
}

// Brings a point outside the sphere back to its surface along the line to the centre. With radius
// 2 and a point 5 away, the offset is scaled by 0.4. Radius 0 pins the point to the centre, and
// the division never sees a zero length because such a point has already returned.
btVector3 ClampToSphere(const btVector3& x, const btVector3& centre, btScalar radius)
{
    const btVector3 d = x - centre;
    const btScalar length2 = d.length2();
    if (length2 <= radius * radius)
        return x;
    return centre + d * (radius / btSqrt(length2));
}

// The reverse of ClampToSphere: a point inside moves out to the surface, and others are returned
// unchanged, which the callers rely on to tell whether a push took place. Radius 0 moves nothing.
btVector3 PushOutOfSphere(const btVector3& x, const btVector3& centre, btScalar radius)
{
    // A particle at the very centre goes up, the way a cloth falls onto a collider.
    const btVector3 d = x - centre;
    const btScalar length2 = d.length2();
    if (length2 >= radius * radius)
        return x;
    if (length2 == 0.0f)
        return centre + btVector3(0, radius, 0);
    return centre + d * (radius / btSqrt(length2));
}
// Out of the hull of two spheres (a, ra) and (b, rb): onto the sphere whose cap the point faces,
// or along the normal of the cone between them.
btVector3 PushOutOfTaperedCapsule(const btVector3& p, const btVector3& a, btScalar ra, const btVector3& b, btScalar rb)
{
    // The work is done in the plane through the axis and the point: `x` runs along the axis from
    // a, and `y` is the distance from the axis.
    const btVector3 axis = b - a;
    const btScalar length = axis.length();
    // One sphere inside the other: the bigger one is the hull.
    if (length <= btFabs(ra - rb))
        return ra >= rb ? PushOutOfSphere(p, a, ra) : PushOutOfSphere(p, b, rb);
    // The length is above zero here, because two spheres with the same centre have already
    // returned above.
    const btVector3 u = axis / length;
    const btVector3 pa = p - a;
    const btScalar x = pa.dot(u);
    btVector3 radial = pa - u * x;
    const btScalar y = radial.length();
    if (y > 0.0f)
        radial /= y;
    else
    {
        // A point exactly on the axis has no outward direction, so any perpendicular will do.
        btVector3 other;
        btPlaneSpace1(u, radial, other);
    }
    // The side of the cone leans by the difference in radii. The test above keeps the sine
    // strictly between -1 and 1, so the cosine is above zero.
    const btScalar sine = (ra - rb) / length;
    const btScalar cosine = btSqrt(1.0f - sine * sine);
    // Distance along the slanted side, measured from where it meets sphere a; the side ends at
    // length * cosine, where it meets sphere b. Beyond either end the point faces a cap.
    const btScalar along = x * cosine - y * sine;
    if (along < 0.0f)
        return PushOutOfSphere(p, a, ra);
    if (along > length * cosine)
        return PushOutOfSphere(p, b, rb);
    // Depth below the slanted side. With ra 4, rb 1 and length 5, the sine is 0.6 and the cosine
    // 0.8. A point at x 2, y 1 has along 1, between 0 and 4, and depth 4 - (1.2 + 0.8) = 2, so it
    // moves by (1.2, 1.6) to (3.2, 2.6).
    const btScalar depth = ra - (x * sine + y * cosine);
    if (depth <= 0.0f)
        return p;
    return p + (u * sine + radial * cosine) * depth;
}

} // namespace

KitCloth::KitCloth()
    : m_Particles(kMemPhysics), m_Motion(kMemPhysics), m_Separation(kMemPhysics), m_Spheres(kMemPhysics),
      m_Capsules(kMemPhysics), m_VirtualIndices(kMemPhysics), m_VirtualWeights(kMemPhysics)
{
}

KitCloth::~KitCloth()
{
    // Both pointers are tested because a cloth whose Build ran out of memory has neither. The
    // world was built in place, so its destructor is called by hand before its memory is freed.
    if (m_World != nullptr)
    {
        m_World->~KitClothWorld();
        FreeMemory(m_World, kMemPhysics);
    }
    if (m_Fabric != nullptr)
        m_Fabric->Release();
}

// Answers null on invalid input, on lack of memory or without a physics object. `particles` must
// hold one entry for each particle of the fabric.
KitCloth* KitCloth::Create(const KitTransform& pose, KitClothFabric& fabric, const KitClothParticle* particles)
{
    MutexAutoLock lock(KitClothLock());
    if (KitPhysics::Get() == nullptr)
        return nullptr;
    if (!IsFinitePose(pose) || particles == nullptr)
    {
        ReportClothError("KitCloth::Create: the pose or the particles are not valid");
        return nullptr;
    }
    // Every particle is checked before anything is allocated, so a refused cloth leaves nothing to
    // undo.
    for (uint32_t i = 0; i < fabric.GetNbParticles(); ++i)
        if (!IsFiniteParticle(particles[i]))
        {
            ReportClothError("KitCloth::Create: a particle is not finite or has a negative inverse weight");
            return nullptr;
        }
    void* memory = AllocateMemory(sizeof(KitCloth), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    KitCloth* cloth = new (memory) KitCloth();
    if (!cloth->Build(pose, fabric, particles))
    {
        cloth->Release();
        return nullptr;
    }
    return cloth;
}

// Fails only on its first allocation, before the fabric's reference is taken, so the destructor
// has no reference to return in that case.
bool KitCloth::Build(const KitTransform& pose, KitClothFabric& fabric, const KitClothParticle* particles)
{
    // Bullet's vectors need 16-byte alignment for SIMD.
    void* memory = AllocateMemory(sizeof(KitClothWorld), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return false;
    m_World = new (memory) KitClothWorld();
    fabric.AddReference();
    m_Fabric = &fabric;
    m_ParticleCount = fabric.GetNbParticles();
    m_Pose = pose;
    KitClothCopy(m_Particles, particles, m_ParticleCount);

    btSoftBodyWorldInfo& info = m_World->world.getWorldInfo();
    // Gravity, the frame's inertia and the external acceleration reach the particles as forces
    // of the layer's own, in the cloth frame.
    info.m_gravity.setZero();
    // Zero density keeps Bullet from adding drag or lift of its own.
    info.air_density = 0.0f;
    m_World->world.setGravity(btVector3(0, 0, 0));

    btAlignedObjectArray<btVector3> positions;
    btAlignedObjectArray<btScalar> masses;
    positions.resize(static_cast<int>(m_ParticleCount));
    masses.resize(static_cast<int>(m_ParticleCount));
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        positions[static_cast<int>(i)] = ToBullet(particles[i].position);
        // Bullet takes masses and inverts them itself: inverse weight 0.5 becomes mass 2 and ends
        // as 0.5 again. Mass 0 is Bullet's mark for a node that does not move.
        masses[static_cast<int>(i)] = particles[i].inverseWeight > 0.0f ? 1.0f / particles[i].inverseWeight : 0.0f;
    }
    btSoftBody* body = new btSoftBody(&info, static_cast<int>(m_ParticleCount), &positions[0], &masses[0]);
    m_World->body = body;
    // The soft body's constructor creates its first material, which serves the fabric's edges; the
    // second one lets bending have a stiffness of its own.
    m_World->stretch = body->m_materials[0];
    m_World->bend = body->appendMaterial();
    const uint32_t* edges = fabric.GetEdges();
    for (uint32_t e = 0; e < fabric.GetNbEdges(); ++e)
        body->appendLink(static_cast<int>(edges[e * 2]), static_cast<int>(edges[e * 2 + 1]), m_World->stretch);
    const uint32_t* triangles = fabric.GetTriangles();
    // A triangle that names a particle twice has no area and gets no face.
    for (uint32_t t = 0; t < fabric.GetNbTriangles(); ++t)
        if (triangles[t * 3] != triangles[t * 3 + 1] && triangles[t * 3 + 1] != triangles[t * 3 + 2] && triangles[t * 3] != triangles[t * 3 + 2])
            body->appendFace(static_cast<int>(triangles[t * 3]), static_cast<int>(triangles[t * 3 + 1]), static_cast<int>(triangles[t * 3 + 2]));
    // Links particles two edges apart. It finds them by walking the existing links, so the edges
    // must already be in place.
    body->generateBendingConstraints(2, m_World->bend);
    body->m_cfg.kDP = 0.0f;
    body->m_cfg.kDF = 0.5f;
    body->m_cfg.kCHR = 1.0f;
    // The colliders are the layer's (exact spheres and tapered capsules, ApplyCollisions): Bullet's
    // distance-field contacts let fast particles through them.
    body->m_cfg.collisions = 0;
    // Rest lengths come from the particles as given, once: Bullet would take them again from the
    // current positions after a mass change.
    body->updateConstants();
    // Set after updateConstants, which has to see the finished links to measure their rest
    // lengths.
    body->m_bUpdateRtCst = false;
    body->setUserIndex(kKitObjectTag);
    m_World->world.addSoftBody(body);
    return true;
}

void KitCloth::Release()
{
    // The lock is global rather than a member, so it can be held while the cloth's own memory is
    // freed.
    MutexAutoLock lock(KitClothLock());
    this->~KitCloth();
    FreeMemory(this, kMemPhysics);
}

// Moves the particles and leaves them at rest. `previous` may be null, in which case the current
// positions serve for both. An entry that is not valid is skipped and that particle keeps its
// state.
void KitCloth::SetParticles(const KitClothParticle* current, const KitClothParticle* previous)
{
    MutexAutoLock lock(KitClothLock());
    if (current == nullptr)
        return;
    btSoftBody& body = *m_World->body;
    bool massesChanged = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        if (!IsFiniteParticle(current[i]) || (previous != nullptr && !IsFiniteParticle(previous[i])))
            continue;
        btSoftBody::Node& node = body.m_nodes[static_cast<int>(i)];
        node.m_x = ToBullet(current[i].position);
        node.m_q = previous != nullptr ? ToBullet(previous[i].position) : node.m_x;
        node.m_v.setZero();
        if (node.m_im != current[i].inverseWeight)
        {
            node.m_im = current[i].inverseWeight;
            massesChanged = true;
        }
        m_Particles[i] = current[i];
    }
    // The solver's link constants are computed from the inverse masses at both ends, so they are
    // stale after a change. The rest lengths stay as they were.
    if (massesChanged)
        body.updateLinkConstants();
}

// Places the cloth at once: dropping the pending target means this move is not turned into
// inertia.
void KitCloth::SetGlobalPose(const KitTransform& pose)
{
    if (!IsFinitePose(pose))
        return;
    m_Pose = pose;
    m_HasTarget = false;
}

// The target is used up by the next step that runs, which measures the frame's velocity from the
// current pose to this one.
void KitCloth::SetTargetPose(const KitTransform& pose)
{
    if (!IsFinitePose(pose))
        return;
    m_TargetPose = pose;
    m_HasTarget = true;
}

// The frame velocities otherwise last until a step with a target replaces them. After this call,
// the next target counts as a start from rest.
void KitCloth::ClearInertia()
{
    m_FrameVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_FrameAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
}

void KitCloth::SetGravity(const Vector3f& gravity)
{
    if (IsFiniteVector(gravity))
        m_Gravity = gravity;
}

void KitCloth::SetExternalAcceleration(const Vector3f& acceleration)
{
    if (IsFiniteVector(acceleration))
        m_ExternalAcceleration = acceleration;
}

void KitCloth::SetStretchStiffness(KitClothPhase phase, float stiffness)
{
    if (!std::isfinite(stiffness))
        return;
    // Bullet's linear stiffness is a share from 0 to 1.
    stiffness = std::clamp(stiffness, 0.0f, 1.0f);
    MutexAutoLock lock(KitClothLock());
    if (phase == kKitClothBending)
    {
        m_BendStiffness = stiffness;
        m_World->bend->m_kLST = stiffness;
    }
    else if (phase == kKitClothShearing)
        m_ShearStiffness = stiffness;
    else
    {
        m_StretchStiffness = stiffness;
        m_World->stretch->m_kLST = stiffness;
    }
    // The stiffness is baked into each link's constants, so changing the material alone would do
    // nothing.
    m_World->body->updateLinkConstants();
}

float KitCloth::GetStretchStiffness(KitClothPhase phase) const
{
    if (phase == kKitClothBending)
        return m_BendStiffness;
    return phase == kKitClothShearing ? m_ShearStiffness : m_StretchStiffness;
}

// Each value is checked on its own, and a refused one leaves the old value. The limit is a factor
// on the tether's length, so a value below 1 would pull the cloth in tighter than its fabric.
void KitCloth::SetTetherConfig(float stiffness, float stretchLimit)
{
    if (std::isfinite(stiffness))
        m_TetherStiffness = std::clamp(stiffness, 0.0f, 1.0f);
    if (std::isfinite(stretchLimit) && stretchLimit >= 1.0f)
        m_TetherLimit = stretchLimit;
}

void KitCloth::SetDamping(float damping)
{
    // ApplyConstraints reads this same value, so corrected particles are damped like the rest.
    if (std::isfinite(damping))
        m_World->body->m_cfg.kDP = std::clamp(damping, 0.0f, 1.0f);
}

void KitCloth::SetFriction(float friction)
{
    if (std::isfinite(friction))
        m_World->body->m_cfg.kDF = std::clamp(friction, 0.0f, 1.0f);
}

// Null removes the constraints; otherwise one entry per particle is copied. An empty array is how
// ApplyConstraints knows there are none.
void KitCloth::SetMotionConstraints(const KitClothConstraint* constraints)
{
    if (constraints == nullptr)
    {
        m_Motion.clear();
        return;
    }
    KitClothCopy(m_Motion, constraints, m_ParticleCount);
    FreeNonFinite(m_Motion);
}

void KitCloth::SetSeparationConstraints(const KitClothConstraint* constraints)
{
    if (constraints == nullptr)
    {
        m_Separation.clear();
        return;
    }
    KitClothCopy(m_Separation, constraints, m_ParticleCount);
    FreeNonFinite(m_Separation);
}

// Replaces all the spheres, or changes nothing when one of them is refused.
bool KitCloth::SetCollisionSpheres(const KitClothSphere* spheres, uint32_t count)
{
    if (count > kKitMaxClothSpheres || (count > 0 && spheres == nullptr))
    {
        ReportClothError("KitCloth::SetCollisionSpheres: at most 32 spheres");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!IsFiniteVector(spheres[i].position) || !std::isfinite(spheres[i].radius) || spheres[i].radius < 0.0f)
        {
            ReportClothError("KitCloth::SetCollisionSpheres: a sphere is not finite or has a negative radius");
            return false;
        }
    MutexAutoLock lock(KitClothLock());
    KitClothCopy(m_Spheres, spheres, count);
    // Capsules past the new spheres go with them.
    size_t kept = 0;
    // Packs the kept pairs towards the front in place; `kept` never passes `c`, so no unread pair
    // is overwritten. With 2 new spheres, the capsules (0,1) and (1,2) become just (0,1).
    for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
        if (m_Capsules[c] < count && m_Capsules[c + 1] < count)
        {
            m_Capsules[kept++] = m_Capsules[c];
            m_Capsules[kept++] = m_Capsules[c + 1];
        }
    m_Capsules.resize_uninitialized(kept);
    return true;
}

// Each capsule is two indices into the spheres, so the spheres must be set first. The range check
// here, with the pruning in SetCollisionSpheres, lets ApplyCollisions index without checks of its
// own.
bool KitCloth::SetCollisionCapsules(const uint32_t* pairs, uint32_t count)
{
    if (count > kKitMaxClothSpheres || (count > 0 && pairs == nullptr))
    {
        ReportClothError("KitCloth::SetCollisionCapsules: at most 32 capsules");
        return false;
    }
    for (uint32_t i = 0; i < count * 2; ++i)
        if (pairs[i] >= m_Spheres.size())
        {
            ReportClothError("KitCloth::SetCollisionCapsules: a capsule names a sphere past the end");
            return false;
        }
    MutexAutoLock lock(KitClothLock());
    KitClothCopy(m_Capsules, pairs, count * 2);
    return true;
}

void KitCloth::SetVirtualParticles(const uint32_t* indices, uint32_t count, const Vector3f* weights, uint32_t weightCount)
{
    m_VirtualIndices.clear();
    m_VirtualWeights.clear();
    if (indices == nullptr || weights == nullptr)
        return;
    // Four indices per virtual particle. The count is widened before the multiplication, so with a
    // 64-bit size_t it cannot wrap.
    KitClothCopy(m_VirtualIndices, indices, size_t(count) * 4);
    KitClothCopy(m_VirtualWeights, weights, weightCount);
}

// Simulate does nothing while the cloth sleeps, and the setters here do not call this, so a change
// to a sleeping cloth has no visible effect until it is woken.
void KitCloth::WakeUp()
{
    m_Sleeping = false;
    m_StillSteps = 0;
}

// Turns the move to the target pose into an acceleration and makes the target the current pose. It
// divides by dt, which Simulate has already checked to be above zero.
void KitCloth::ApplyFrameInertia(float dt, Vector3f& acceleration)
{
    if (!m_HasTarget)
        return;
    // The frame's own acceleration, felt backwards by the particles as far as the scales say; a
    // frame moving steadily carries its cloth along.
    const btTransform from = ToBullet(m_Pose);
    const btTransform to = ToBullet(m_TargetPose);
    const Vector3f velocity = FromBullet((to.getOrigin() - from.getOrigin()) / dt);
    // For a frame that was at rest and moves 1 unit in 0.5 s, the velocity is 2 and the
    // acceleration 4. At a scale of 0.5, the particles feel 2 the other way.
    const Vector3f frameAcceleration = (velocity - m_FrameVelocity) / dt;
    m_FrameVelocity = velocity;
    const btQuaternion turn = to.getRotation() * from.getRotation().inverse();
    btScalar angle = turn.getAngle();
    btVector3 axis = turn.getAxis();
    // Takes the shorter way round: a turn of 350 degrees counts as -10, not as a fast spin.
    if (angle > SIMD_PI)
        angle -= SIMD_2_PI;
    const Vector3f angular = FromBullet(axis * (angle / dt));
    m_FrameAngularVelocity = angular;
    // The transpose of a rotation is its inverse, so this brings the acceleration into the cloth
    // frame, where the particles live.
    const btVector3 local = to.getBasis().transpose() * ToBullet(frameAcceleration);
    acceleration = acceleration - FromBullet(local) * m_LinearInertiaScale;
    m_Pose = m_TargetPose;
    m_HasTarget = false;
}

// Corrects the particles after Bullet's step. The order sets the priority: tether, motion limit,
// separation sphere, then colliders, so a later rule wins where two disagree.
void KitCloth::ApplyConstraints(float dt)
{
    btSoftBody& body = *m_World->body;
    // Turns a particle's movement over the step into a velocity, less the damping: with dt 0.02
    // and damping 0.1 the scale is 45, so a move of 0.01 gives 0.45.
    const btScalar velocityScale = (1.0f - body.m_cfg.kDP) / dt;
    const uint32_t* anchors = m_Fabric->GetTetherAnchors();
    const float* lengths = m_Fabric->GetTetherLengths();
    const bool tethers = m_TetherStiffness > 0.0f && m_Fabric->HasTethers();
    const btScalar friction = body.m_cfg.kDF;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        btSoftBody::Node& node = body.m_nodes[static_cast<int>(i)];
        btVector3 x = node.m_x;
        // A particle that is its own anchor has nothing to be held to.
        if (tethers && anchors[i] != i && anchors[i] != kKitNoTether)
        {
            // With length 2, limit 1.1 and a particle 3 from its anchor, the clamp gives 2.2;
            // stiffness 0.5 covers half of the way, to 2.6.
            const btVector3 clamped = ClampToSphere(x, body.m_nodes[static_cast<int>(anchors[i])].m_x, lengths[i] * m_TetherLimit);
            x += (clamped - x) * m_TetherStiffness;
        }
        if (!m_Motion.empty() && m_Motion[i].radius >= 0.0f)
            x = ClampToSphere(x, ToBullet(m_Motion[i].position), m_Motion[i].radius);
        if (!m_Separation.empty() && m_Separation[i].radius >= 0.0f)
            x = PushOutOfSphere(x, ToBullet(m_Separation[i].position), m_Separation[i].radius);
        if (node.m_im != 0.0f && !m_Spheres.empty())
            x = ApplyCollisions(x, node.m_q, friction);
        if (node.m_im == 0.0f)
        {
            // Fixed particles only move where a constraint puts them.
            node.m_x = x;
            node.m_v.setZero();
        }
        else if (x != node.m_x)
        {
            // The velocity is taken again from the corrected position. Otherwise the particle
            // would carry the speed that broke the limit into the next step.
            node.m_x = x;
            node.m_v = (x - node.m_q) * velocityScale;
        }
    }
}

// Each collider pushes the result of the one before it, and the pushes are summed to give one
// contact direction for friction.
btVector3 KitCloth::ApplyCollisions(const btVector3& position, const btVector3& previous, btScalar friction) const
{
    btVector3 x = position;
    btVector3 normal(0, 0, 0);
    for (const KitClothSphere& sphere : m_Spheres)
    {
        const btVector3 pushed = PushOutOfSphere(x, ToBullet(sphere.position), sphere.radius);
        normal += pushed - x;
        x = pushed;
    }
    for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
    {
        const KitClothSphere& a = m_Spheres[m_Capsules[c]];
        const KitClothSphere& b = m_Spheres[m_Capsules[c + 1]];
        const btVector3 pushed = PushOutOfTaperedCapsule(x, ToBullet(a.position), a.radius, ToBullet(b.position), b.radius);
        normal += pushed - x;
        x = pushed;
    }
    // A pushed particle loses that share of its sliding over the step.
    const btScalar length2 = normal.length2();
    // No push means no contact, so the particle keeps its sliding; this also avoids dividing by a
    // zero length.
    if (length2 == 0.0f || friction == 0.0f)
        return x;
    const btVector3 n = normal / btSqrt(length2);
    const btVector3 moved = x - previous;
    // Only the part of the step's movement along the surface is reduced. For a move of (0.1,
    // -0.02, 0) on an upward normal with friction 0.5, the particle is put back 0.05 in x.
    const btVector3 sliding = moved - n * moved.dot(n);
    return x - sliding * friction;
}

void KitCloth::ReadBack(float dt)
{
    btSoftBody& body = *m_World->body;
    btScalar fastest2 = 0.0f;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        const btSoftBody::Node& node = body.m_nodes[static_cast<int>(i)];
        m_Particles[i].position = FromBullet(node.m_x);
        fastest2 = std::max(fastest2, node.m_v.length2());
    }
    (void)dt;
    // Sleep needs an unbroken run of slow steps, judged by the fastest particle; one faster step
    // starts the count again. The comparison is strict, so a sleep speed of 0 never lets the cloth
    // sleep.
    m_StillSteps = fastest2 < m_SleepSpeed * m_SleepSpeed ? m_StillSteps + 1 : 0;
    if (m_StillSteps >= kKitClothSleepSteps)
        m_Sleeping = true;
}

void KitCloth::Simulate(float dt)
{
    MutexAutoLock lock(KitClothLock());
    // Written as !(dt > 0) so that NaN is refused too.
    if (m_Sleeping || !(dt > 0.0f) || !std::isfinite(dt))
        return;
    btSoftBody& body = *m_World->body;
    // Clamped in float before it becomes an integer: a frequency from a file may be as large as a
    // float goes, and a step must still end.
    const float iterations = std::clamp(std::round(m_SolverFrequency * dt), 1.0f, float(kKitClothMostSolverIterations));
    // At a frequency of 120 and a dt of 1/60 the solver runs 2 iterations. NaN passes through the
    // clamp, so it is caught here and gives 1.
    body.m_cfg.piterations = std::isfinite(iterations) ? static_cast<int>(iterations) : 1;
    Vector3f acceleration = m_ExternalAcceleration;
    if (m_UseGravity)
        acceleration = acceleration + m_Gravity;
    // Must run before the next lines: it changes `acceleration` and sets the angular velocity they
    // read.
    ApplyFrameInertia(dt, acceleration);
    const btVector3 a = ToBullet(acceleration);
    const btVector3 omega = ToBullet(m_FrameAngularVelocity);
    const bool spinning = m_AngularInertiaScale != 0.0f && omega.length2() > 0.0f;
    for (int i = 0; i < body.m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = body.m_nodes[i];
        // Fixed particles take no force, and dividing by their zero inverse mass would fail.
        if (node.m_im <= 0.0f)
            continue;
        btVector3 accelerationHere = a;
        // The frame's turn pushes particles outward from its axis.
        if (spinning)
            accelerationHere -= omega.cross(omega.cross(node.m_x)) * m_AngularInertiaScale;
        // Bullet multiplies the force by the inverse mass, so dividing here makes every particle
        // accelerate alike, whatever its weight.
        node.m_f += accelerationHere / node.m_im;
    }
    // With 0 substeps Bullet takes dt as one step instead of cutting it into fixed steps and
    // carrying a remainder over.
    m_World->world.stepSimulation(dt, 0);
    ApplyConstraints(dt);
    ReadBack(dt);
    m_World->world.getWorldInfo().m_sparsesdf.GarbageCollect();
}

// Uses the positions copied out by ReadBack or set by the caller, under the current pose.
void KitCloth::GetWorldBounds(Vector3f& min, Vector3f& max) const
{
    MutexAutoLock lock(KitClothLock());
    const btTransform pose = ToBullet(m_Pose);
    // Starts inside out, so that the first particle sets both corners.
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    for (const KitClothParticle& particle : m_Particles)
    {
        const btVector3 p = pose * ToBullet(particle.position);
        low.setMin(p);
        high.setMax(p);
    }
    // Without particles the corners would stay inside out, so the box shrinks to the cloth's
    // origin.
    if (m_Particles.empty())
        low = high = pose.getOrigin();
    min = FromBullet(low);
    max = FromBullet(high);
}
