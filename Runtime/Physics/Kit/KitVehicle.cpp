/*
 * Simulates wheeled vehicles on a Bullet rigid body, with ray-cast suspensions, an optional tyre
 * model and a solver that shares the body's mass between wheels. For each step, SuspensionRaycasts
 * must fill the hit buffer first; Update then turns those hits into compressions, spring and tyre
 * impulses and wheel spin, slot by slot. Within Update, the body's velocity is the only link
 * between sub-steps that the body itself carries, since its pose stays fixed there. Slot settings
 * are read from m_Sim, running state lives in m_Dyn, and m_Results is shared by Update and
 * ApplyTyre.
 */
#include "Runtime/Physics/Kit/KitVehicle.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"

// The constructor is private, so this is the way to create a vehicle, and Free is its counterpart.
// The slot arrays always have kMaxSlots entries; `slots` only bounds the loops over them, hence
// the upper limit.
KitVehicle* KitVehicle::Allocate(uint32_t slots)
{
    if (slots == 0 || slots > kMaxSlots)
        return nullptr;
    void* memory = AllocateMemory(sizeof(KitVehicle), alignof(KitVehicle), kMemPhysics);
    if (memory == nullptr)
        return nullptr;
    KitVehicle* vehicle = new (memory) KitVehicle();
    vehicle->m_SlotCount = slots;
    return vehicle;
}

// Placement new needs an explicit destructor call before the memory goes back under the label it
// was allocated with. The pointer is dead afterwards.
void KitVehicle::Free()
{
    this->~KitVehicle();
    FreeMemory(this, kMemPhysics);
}

uint32_t KitVehicle::GetNbEnabledSlots() const
{
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
        count += m_Sim[slot].enabled ? 1 : 0;
    return count;
}

// Disabled slots are reset too. The latest query results and the body's own velocity stay as they
// are.
void KitVehicle::SetToRestState()
{
    for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
    {
        KitWheelDynData& dyn = m_Dyn[slot];
        dyn.driveTorque = dyn.brakeTorque = dyn.steerAngle = 0.0f;
        dyn.rotationSpeed = dyn.rotationAngle = 0.0f;
    }
}

namespace
{
struct ClosestGround final : KitHitCallback
{
    ClosestGround() : KitHitCallback(nullptr, 0) {}
};

// `axis` must have unit length, or the result is not a pure rotation. A quarter turn about Y gives
// about (0, 0.707, 0, 0.707).
Quaternionf AxisRotation(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// Applies `b` first and `a` second, so a pose local to `a` comes out in the frame `a` is given in.
KitTransform Compose(const KitTransform& a, const KitTransform& b)
{
    return KitTransform{a.p + RotateVectorByQuat(a.q, b.p), a.q * b.q};
}
} // namespace

void KitVehicle::SuspensionRaycasts(const KitScene& scene, KitQueryFilterCallback& filter, KitQueryHit* hits) const
{
    // Without a body `hits` keeps whatever it held; Update leaves on the same condition before it
    // reads any entry.
    if (m_Actor == nullptr)
        return;
    const KitTransform com = Compose(m_Actor->GetGlobalPose(), m_Actor->GetCMassLocalPose());
    for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
    {
        // Cleared before the enabled test, because a buffer shared between vehicles may still hold
        // another one's hits.
        hits[slot] = KitQueryHit();
        const KitWheelSimData& sim = m_Sim[slot];
        if (!sim.enabled)
            continue;
        const KitWheelSuspensionData& suspension = sim.suspension;
        const float travel = suspension.maxCompression + suspension.maxDroop;
        const Vector3f down = RotateVectorByQuat(com.q, sim.travelDirection);
        // The ray starts with the wheel fully compressed and ends at the bottom of the wheel at
        // full droop. With compression 0.3, droop 0.1 and radius 0.35 it starts 0.3 above the rest
        // centre and is 0.75 long.
        const Vector3f top = com.p + RotateVectorByQuat(com.q, sim.wheelCentreOffset - sim.travelDirection * suspension.maxCompression);
        ClosestGround ground;
        KitQueryFilterData query;
        query.data = sim.queryFilter;
        query.flags = kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter;
        KitSceneRaycast(scene, top, down, travel + sim.wheel.radius, ground, kKitHitPosition | kKitHitNormal | kKitHitDistance, query, &filter);
        if (ground.hasBlock && ground.block.shape != nullptr)
            hits[slot] = ground.block;
    }
}

void KitVehicle::Update(const KitScene& scene, float dt, const KitQueryHit* hits)
{
    KitWheelQueryResult* results = m_Results;
    // Written as !(dt > 0) so that NaN is refused as well. The results of the previous update then
    // stay in place.
    if (m_Actor == nullptr || !(dt > 0.0f) || !std::isfinite(dt))
        return;
    btRigidBody* body = m_Actor->GetBulletBody();
    const KitTransform com = Compose(m_Actor->GetGlobalPose(), m_Actor->GetCMassLocalPose());
    const Vector3f forward = RotateVectorByQuat(com.q, Vector3f(0.0f, 0.0f, 1.0f));
    const float speed = std::fabs(Dot(FromBullet(body->getLinearVelocity()), forward));
    // The floor of 1 keeps the division below valid when a step count is set to 0. With the
    // defaults, a speed of 3 and a dt of 0.02 give five sub-steps of 0.004.
    const uint32_t subSteps = std::max<uint32_t>(1, speed < m_SubSteps.speedThreshold ? m_SubSteps.stepsBelow : m_SubSteps.stepsAbove);
    const float h = dt / static_cast<float>(subSteps);

    // The compression each suspension starts the step with, from its ray.
    float compression[kMaxSlots] = {};
    for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
    {
        KitWheelQueryResult& result = results[slot];
        result = KitWheelQueryResult();
        const KitWheelSimData& sim = m_Sim[slot];
        if (!sim.enabled)
            continue;
        const KitWheelSuspensionData& suspension = sim.suspension;
        const float travel = suspension.maxCompression + suspension.maxDroop;
        const KitWheelDynData& dyn = m_Dyn[slot];
        const KitQueryHit& ground = hits[slot];
        result.steerAngle = dyn.steerAngle;
        if (ground.shape != nullptr)
        {
            // Distance less radius is how far the wheel centre sits below the top of the travel.
            // With travel 0.4, radius 0.35 and distance 0.65 that is 0.3, so compression is 0.1;
            // with a droop of 0.1 the jounce is then 0, the rest position. The clamp covers ground
            // nearer than the radius.
            compression[slot] = std::clamp(travel - (ground.distance - sim.wheel.radius), 0.0f, travel);
            result.isInAir = false;
            result.touchedShape = ground.shape;
            result.touchedActor = ground.actor;
            result.contactPoint = ground.position;
            result.contactNormal = ground.normal;
            result.tyreSurfaceType = 0;
        }
        // A wheel in the air has compression 0 and so hangs at full droop. The jounce keeps the
        // value from the ray; the sub-steps advance only the local compression.
        result.suspensionJounce = compression[slot] - suspension.maxDroop;
        const Quaternionf steer = AxisRotation(Vector3f(0.0f, 1.0f, 0.0f), dyn.steerAngle);
        const Vector3f heading = RotateVectorByQuat(com.q, RotateVectorByQuat(steer, Vector3f(0.0f, 0.0f, 1.0f)));
        result.longitudinalDirection = heading;
        result.lateralDirection = Cross(result.contactNormal, heading);
    }

    // The scene adds gravity over the whole step after the suspensions pushed: the sub-steps see
    // the velocity gravity would have given by their time, or the damper reads the pushes alone.
    const Vector3f gravity = (m_Actor->GetFlags() & kKitBodyDisableGravity) != 0 ? Vector3f() : scene.GetGravity();
    for (uint32_t step = 0; step < subSteps; ++step)
    {
        const btVector3 centre = body->getCenterOfMassPosition();
        // Only added to velocities that are read, never applied to the body, or gravity would
        // count twice. At 9.81 and h = 0.004 the fourth sub-step sees about 0.118 of extra fall.
        const Vector3f fallen = gravity * (static_cast<float>(step) * h);
        // Every wheel of a sub-step reads the same body state; the pushes go on together after.
        Vector3f pushes[2 * kMaxSlots];
        // Two entries per slot: one for the suspension, one for the tyre.
        Vector3f points[2 * kMaxSlots];
        uint32_t pushCount = 0;
        for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
        {
            const KitWheelSimData& sim = m_Sim[slot];
            KitWheelDynData& dyn = m_Dyn[slot];
            KitWheelQueryResult& result = results[slot];
            if (!sim.enabled)
                continue;
            // The moment of inertia defaults to 0, and the torques below are divided by it.
            const float inertia = std::max(sim.wheel.momentOfInertia, 1e-6f);
            // Damping slows the wheel at most to a stop within a sub-step: a rate the step cannot
            // follow would turn the spin round and grow it without bound.
            const float decay = std::min(sim.wheel.dampingRate / inertia * h, 1.0f);
            float spin = dyn.rotationSpeed * (1.0f - decay) + dyn.driveTorque / inertia * h;
            if (!result.isInAir)
            {
                const Vector3f down = RotateVectorByQuat(com.q, sim.travelDirection);
                const Vector3f point = com.p + RotateVectorByQuat(com.q, sim.suspensionForceOffset);
                const btVector3 arm = ToBullet(point) - centre;
                // Positive when the attachment point moves down the travel, which compresses the
                // spring.
                const float rate = Dot(FromBullet(body->getVelocityInLocalPoint(arm)) + fallen, down);
                const KitWheelSuspensionData& suspension = sim.suspension;
                // A suspension can push but not pull. With strength 35000, compression 0.1, damper
                // 4500 and rate -1 the sum is 3500 - 4500, so the force is 0. An infinite force is
                // dropped by the next check.
                const float force = std::max(0.0f, suspension.springStrength * compression[slot] + suspension.springDamperRate * rate);
                if (std::isfinite(force))
                {
                    // Along the ground's normal: a body pitched on its springs is not pushed along.
                    pushes[pushCount] = result.contactNormal * (force * h);
                    // The count moves on before the tyre call, so ApplyTyre writes into the next
                    // free entry. That entry counts only if it returns true; otherwise the next
                    // push overwrites it.
                    points[pushCount++] = point;
                    result.suspensionForce = force;
                    // The ray is not cast again, so the compression is carried forward from the
                    // point's speed for the next sub-step's spring.
                    compression[slot] = std::clamp(compression[slot] + rate * h, 0.0f, suspension.maxCompression + suspension.maxDroop);
                    if (m_TyreForce != nullptr && dyn.tyreShaderData != nullptr && force > 0.0f)
                        if (ApplyTyre(slot, force, spin, inertia, h, FromBullet(centre), fallen, pushes[pushCount], points[pushCount]))
                            ++pushCount;
                }
            }
            // Brakes come after drive and tyre, so a strong enough brake holds the wheel at 0
            // against both. They oppose the spin without reversing it: with a brake step of 0.5, a
            // spin of 10 becomes 9.5 and one of -0.3 becomes 0. The torque's sign is ignored.
            const float brake = std::fabs(dyn.brakeTorque) / inertia * h;
            spin = std::fabs(spin) <= brake ? 0.0f : spin - std::copysign(brake, spin);
            // A spin that is not finite would otherwise carry over into every later step.
            dyn.rotationSpeed = std::isfinite(spin) ? spin : 0.0f;
            // Wrapping keeps the angle small enough for float precision; fmod keeps the sign, so
            // backward rolling gives negative angles.
            dyn.rotationAngle = std::fmod(dyn.rotationAngle + dyn.rotationSpeed * h, 6.2831853f);
        }
        // Bullet takes the impulse's point relative to the centre of mass, not in world space.
        for (uint32_t i = 0; i < pushCount; ++i)
            body->applyImpulse(ToBullet(pushes[i]), ToBullet(points[i]) - centre);
    }
    for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
    {
        const KitWheelSimData& sim = m_Sim[slot];
        KitWheelQueryResult& result = results[slot];
        if (!sim.enabled)
            continue;
        result.localPose.p = sim.wheelCentreOffset - sim.travelDirection * result.suspensionJounce;
        // The roll about the axle applies first and the steer second, so the axle turns with the
        // steering.
        result.localPose.q = AxisRotation(Vector3f(0.0f, 1.0f, 0.0f), m_Dyn[slot].steerAngle) *
            AxisRotation(Vector3f(1.0f, 0.0f, 0.0f), m_Dyn[slot].rotationAngle);
    }
}

// Computes one tyre impulse but leaves applying it to Update, which also ensures m_TyreForce is
// set. `spin`, `push`, `point` and the slot's result are written only once every check has passed,
// so a false return changes nothing.
bool KitVehicle::ApplyTyre(uint32_t slot, float load, float& spin, float inertia, float h, const Vector3f& centre, const Vector3f& fallen,
    Vector3f& push, Vector3f& point)
{
    btRigidBody* body = m_Actor->GetBulletBody();
    const KitWheelSimData& sim = m_Sim[slot];
    KitWheelQueryResult& result = m_Results[slot];
    const Vector3f normal = result.contactNormal;
    // The heading is flattened onto the ground plane. When it points almost along the normal
    // nothing usable is left, and the tyre gives no force.
    Vector3f along = result.longitudinalDirection - normal * Dot(result.longitudinalDirection, normal);
    const float length = std::sqrt(Dot(along, along));
    if (!(length > 1e-6f))
        return false;
    along = along * (1.0f / length);
    const Vector3f side = Cross(normal, along);
    // Slip comes from the velocity at the contact point, whereas the damper reads it at the
    // suspension's attachment.
    const btVector3 arm = ToBullet(result.contactPoint - centre);
    const Vector3f velocity = FromBullet(body->getVelocityInLocalPoint(arm)) + fallen;
    const float forward = Dot(velocity, along);
    const float sideways = Dot(velocity, side);
    const float radius = sim.wheel.radius;
    // The minimum is positive, so a standing car does not divide by 0. With minimum 4, spin 10,
    // radius 0.35 and forward speed 1 the slip is (3.5 - 1) / 4 = 0.625 instead of 2.5.
    const float denominator = std::max(std::fabs(forward), m_MinSlipDenominator);
    const float longitudinalSlip = (spin * radius - forward) / denominator;
    const float lateralSlip = std::atan(sideways / denominator);
    // A spin or speed past what a float holds gives no slip to push with, nor one to report.
    if (!std::isfinite(longitudinalSlip) || !std::isfinite(lateralSlip))
        return false;
    const KitTyreForces forces = m_TyreForce(m_Dyn[slot].tyreShaderData, longitudinalSlip, lateralSlip, load, radius);
    if (!std::isfinite(forces.longitudinalForce) || !std::isfinite(forces.lateralForce) || !std::isfinite(forces.wheelTorque))
        return false;
    push = (along * forces.longitudinalForce + side * forces.lateralForce) * h;
    point = result.contactPoint;
    // Overwritten in each sub-step that gives a force, so the result reports the last such
    // sub-step.
    result.longitudinalDirection = along;
    result.lateralDirection = side;
    result.longitudinalSlip = longitudinalSlip;
    result.lateralSlip = lateralSlip;
    // The road's torque pulls the wheel towards rolling; within a sub-step it never pulls it past.
    const float rolling = forward / std::max(radius, 1e-6f);
    const float turned = spin + forces.wheelTorque / inertia * h;
    // A sign change means the torque crossed the rolling speed. From spin 20 with rolling 10, a
    // turned value of 5 stops at 10, while 12 is kept.
    spin = (spin - rolling) * (turned - rolling) < 0.0f ? rolling : turned;
    return true;
}

// `positions` and `masses` must both hold `count` entries. Sums the wheel positions across
// gravity, then solves the balance in closed form, falling back from a plane to a line to equal
// shares.
void KitComputeSprungMasses(uint32_t count, const Vector3f* positions, float mass, uint32_t gravityAxis, float* masses)
{
    if (count == 0)
        return;
    // Picks the two axes across gravity: Y and Z for X, X and Z for Y, X and Y for Z.
    const uint32_t axisU = gravityAxis == 0 ? 1 : 0;
    const uint32_t axisV = gravityAxis == 2 ? 1 : 2;
    // Doubles, because the determinants below are differences of large, nearly equal products.
    double n = count, su = 0, sv = 0, suu = 0, suv = 0, svv = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const double u = positions[i][axisU], v = positions[i][axisV];
        su += u, sv += v, suu += u * u, suv += u * v, svv += v * v;
    }
    // The shares are linear in the wheel position, m = a + b·u + c·v, with the total and both
    // moments balanced; without a spread in two directions, in one; without any, equal.
    const double det = n * (suu * svv - suv * suv) - su * (su * svv - suv * sv) + sv * (su * suv - suu * sv);
    // Makes the thresholds relative to the layout's size, so that wheels nearly in a line are not
    // solved as a plane by rounding noise.
    const double scale = std::max(1.0, suu + svv);
    if (count >= 3 && std::fabs(det) > 1e-9 * scale * scale * n)
    {
        const double a = mass * (suu * svv - suv * suv) / det;
        const double b = -mass * (su * svv - suv * sv) / det;
        const double c = mass * (su * suv - suu * sv) / det;
        for (uint32_t i = 0; i < count; ++i)
            masses[i] = static_cast<float>(a + b * positions[i][axisU] + c * positions[i][axisV]);
        return;
    }
    // Compares the spread about the mean, not about the origin, and fits along the wider axis.
    // Only the moment along that axis is balanced.
    const bool alongU = (suu - su * su / n) >= (svv - sv * sv / n);
    const double s1 = alongU ? su : sv, s2 = alongU ? suu : svv;
    const double det2 = n * s2 - s1 * s1;
    if (count >= 2 && std::fabs(det2) > 1e-9 * scale * n)
    {
        // Two wheels at 1 and -2 with mass 900 give s1 = -1, s2 = 5, det2 = 9, so a = 500 and b =
        // 100. The shares are 600 and 300, and the moments 600·1 and 300·2 cancel.
        const double a = mass * s2 / det2, b = -mass * s1 / det2;
        for (uint32_t i = 0; i < count; ++i)
            masses[i] = static_cast<float>(a + b * positions[i][alongU ? axisU : axisV]);
        return;
    }
    // Reached by a single wheel, which takes the whole mass, and by wheels that practically
    // coincide.
    for (uint32_t i = 0; i < count; ++i)
        masses[i] = mass / static_cast<float>(count);
}
