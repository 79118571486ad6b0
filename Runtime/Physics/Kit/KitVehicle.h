#pragma once
// The kit's own wheeled vehicle: up to 20 wheel slots on one moving body, each a suspension that
// finds the ground with a ray cast down its travel and pushes the body up with a spring and a
// damper. Offsets are in the body's centre-of-mass frame. Main thread, outside a scene step.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitQueryFilterCallback;
struct KitQueryHit;
class KitRigidDynamic;
class KitScene;
class KitShape;

struct KitWheelSuspensionData
{
    float springStrength = 0.0f;
    float springDamperRate = 0.0f;
    /// Travel above the rest position and below it.
    float maxCompression = 0.3f;
    float maxDroop = 0.1f;
    /// The share of the body's mass this suspension carries at rest.
    float sprungMass = 0.0f;
};

struct KitWheelData
{
    float radius = 0.0f;
    float width = 0.0f;
    float mass = 20.0f;
    float momentOfInertia = 0.0f;
    float dampingRate = 0.25f;
    float maxBrakeTorque = 1500.0f;
};

/// The fixed description of one slot.
struct KitWheelSimData
{
    bool enabled = false;
    KitWheelSuspensionData suspension;
    KitWheelData wheel;
    Vector3f travelDirection = Vector3f(0.0f, -1.0f, 0.0f);
    /// The wheel centre at its rest position.
    Vector3f wheelCentreOffset;
    Vector3f suspensionForceOffset;
    Vector3f tyreForceOffset;
    /// The ray's filter record: layer, owner's address halves, and the vehicle tag in word2.
    KitFilterData queryFilter;
};

/// What changes while the vehicle runs.
struct KitWheelDynData
{
    void* userData = nullptr;
    const float* tyreShaderData = nullptr;
    float rotationSpeed = 0.0f;
    float rotationAngle = 0.0f;
    float driveTorque = 0.0f;
    float brakeTorque = 0.0f;
    /// Radians about the body's up axis.
    float steerAngle = 0.0f;
};

/// One slot's outcome of the latest update.
struct KitWheelQueryResult
{
    bool isInAir = true;
    KitShape* touchedShape = nullptr;
    KitActor* touchedActor = nullptr;
    Vector3f contactPoint;
    Vector3f contactNormal;
    Vector3f longitudinalDirection;
    Vector3f lateralDirection;
    /// Above the rest position: positive compresses, negative droops.
    float suspensionJounce = 0.0f;
    float suspensionForce = 0.0f;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    uint32_t tyreSurfaceType = 0xFFFFFFFFu;
    KitTransform localPose;
};

/// What a tyre gives at a contact: the torque on the wheel and the forces on the body.
struct KitTyreForces
{
    float wheelTorque = 0.0f;
    float longitudinalForce = 0.0f;
    float lateralForce = 0.0f;
};

/// The tyre model: the slot's tyre data, its slips (longitudinal as a fraction of the speed,
/// lateral as an angle), its load and its radius. Called for every grounded wheel in every
/// sub-step; must not allocate.
using KitTyreForceFunction = KitTyreForces (*)(const float* tyreData, float longitudinalSlip, float lateralSlip, float tyreLoad,
    float wheelRadius);

struct KitVehicleSubSteps
{
    float speedThreshold = 5.0f;
    uint32_t stepsBelow = 5;
    uint32_t stepsAbove = 1;
};

class KitVehicle
{
public:
    static constexpr uint32_t kMaxSlots = 20;

    /// Null for 0 slots or more than kMaxSlots. Every slot starts disabled.
    static KitVehicle* Allocate(uint32_t slots);
    void Free();

    uint32_t GetNbSlots() const { return m_SlotCount; }
    KitWheelSimData& SimData(uint32_t slot) { return m_Sim[slot]; }
    const KitWheelSimData& SimData(uint32_t slot) const { return m_Sim[slot]; }
    KitWheelDynData& DynData(uint32_t slot) { return m_Dyn[slot]; }
    const KitWheelDynData& DynData(uint32_t slot) const { return m_Dyn[slot]; }
    bool IsSlotEnabled(uint32_t slot) const { return slot < m_SlotCount && m_Sim[slot].enabled; }
    uint32_t GetNbEnabledSlots() const;

    void SetSubSteps(const KitVehicleSubSteps& steps) { m_SubSteps = steps; }
    /// Without a tyre model the wheels push the body up and nothing else.
    void SetTyreForceFunction(KitTyreForceFunction function) { m_TyreForce = function; }
    /// The slip's denominator at low speed, so a car at rest does not see huge slips.
    void SetMinLongitudinalSlipDenominator(float value) { m_MinSlipDenominator = value > 0.0f ? value : 1.0f; }
    const KitVehicleSubSteps& GetSubSteps() const { return m_SubSteps; }

    /// Binds the vehicle to its body.
    void Setup(KitRigidDynamic& actor) { m_Actor = &actor; }
    KitRigidDynamic* GetActor() const { return m_Actor; }
    /// Drive, brake and steer of every slot back to 0, the wheels still.
    void SetToRestState();

    /// The slot's outcome of the latest update (the default record before the first).
    const KitWheelQueryResult& GetQueryResult(uint32_t slot) const { return m_Results[slot]; }
    KitWheelQueryResult& QueryResult(uint32_t slot) { return m_Results[slot]; }

    /// Casts each enabled slot's ray down its travel (from the top of the travel to the droop end
    /// and the radius beyond), the filter deciding what it may hit, into `hits[slot]` (a null
    /// shape where it found nothing; a disabled slot's entry is cleared). `hits` holds at least
    /// GetNbSlots() entries, so that every vehicle of a scene casts into one buffer.
    void SuspensionRaycasts(const KitScene& scene, KitQueryFilterCallback& filter, KitQueryHit* hits) const;
    /// Runs the suspensions on the ground the rays found over `dt` in the sub-steps the body's
    /// speed asks for.
    void Update(const KitScene& scene, float dt, const KitQueryHit* hits);

private:
    KitVehicle() = default;
    /// The tyre of a grounded slot under `load` for one sub-step of `h`: the impulse on the body
    /// and its world point, and the wheel's spin after the road's torque; false when it gives none.
    bool ApplyTyre(uint32_t slot, float load, float& spin, float inertia, float h, const Vector3f& centre, const Vector3f& fallen,
        Vector3f& push, Vector3f& point);

    uint32_t m_SlotCount = 0;
    KitRigidDynamic* m_Actor = nullptr;
    KitVehicleSubSteps m_SubSteps;
    KitTyreForceFunction m_TyreForce = nullptr;
    float m_MinSlipDenominator = 4.0f;
    KitWheelSimData m_Sim[kMaxSlots];
    KitWheelDynData m_Dyn[kMaxSlots];
    KitWheelQueryResult m_Results[kMaxSlots];
};

/// Shares of `mass` for wheels at `positions` (centre-of-mass frame, gravity along `gravityAxis`,
/// 0 = X, 1 = Y, 2 = Z) that put their weight's centre at the origin: the least-squares solution
/// of the balance, so a rigid body on equal linear springs rests on exactly these loads. Shares
/// may be negative when the origin lies outside the wheels.
void KitComputeSprungMasses(uint32_t count, const Vector3f* positions, float mass, uint32_t gravityAxis, float* masses);
