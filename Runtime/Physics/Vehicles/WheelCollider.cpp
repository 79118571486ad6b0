/*
 * Stores a wheel's settings and mirrors them into one slot of its body's kit vehicle. Create finds
 * the body and attaches; from then on m_AttachedBody and m_WheelIndex name the slot until
 * RemoveWheel gives it back. A setter for a stored setting first updates the field, then, if
 * IsAttached holds, brings the slot up to date, so settings may be changed before or after
 * attaching. Torques and steering have no field and live in the slot's DynData alone. The ground,
 * compression and pose queries read what the vehicle's latest update left in the slot.
 */
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/KitVehicle.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Vehicles/WheelVehicleAssembly.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(WheelCollider, 146)

static_assert(sizeof(WheelFrictionCurve) == 5 * sizeof(float), "the kit reads the two curves as ten floats");

namespace
{
// Floor for the scaled radius and suspension distance: a length of 0, or an object scaled flat in
// Y, still gives the kit a positive value.
constexpr float kSmallestLength = 0.00001f;
constexpr float kSmallestMass = 0.00001f;
constexpr float kSmallestDampingRate = 0.001f;
constexpr uint32_t kEnabledMetaFlags = 0x101;

WheelFrictionCurve ForwardDefaults() { return WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f}; }
WheelFrictionCurve SidewaysDefaults() { return WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}; }
JointSpring SpringDefaults() { return JointSpring{35000.0f, 4500.0f, 0.5f}; }

// Negative, infinite and NaN lengths are 0.
float NonNegativeLength(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }
// An infinite target becomes 0, not 1. NaN has to be caught before std::clamp, which would pass it
// through.
float TargetPosition(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }
// A NaN becomes the floor too (fmax would keep the floor, but says so less plainly).
float AtLeast(float value, float floor) { return value >= floor ? value : floor; }

// NaN counts as different from everything, itself included, so a NaN given to a setter reaches
// that setter's clamp instead of passing for an unchanged value.
bool Differs(float a, float b) { return !(a == b); }
bool Differs(const Vector3f& a, const Vector3f& b) { return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z); }

// The sign is kept, so a mirrored object answers a negative scale and callers take the absolute
// value. Without a GameObject or Transform the scale is 1, which leaves lengths as stored.
float ScaleY(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLossyScale().y : 1.0f;
}
} // namespace

// Sets just the two curves. Radius, distances, mass and damping stay at the 0 of their
// declarations until Reset or a read fills them.
WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
    m_ForwardFriction = ForwardDefaults();
    m_SidewaysFriction = SidewaysDefaults();
}

WheelCollider::~WheelCollider() = default;

// Writes the fields directly and does not touch the kit. PostReset repeats the same values, so a
// default changed here has to change there too.
void WheelCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f();
    m_Radius = 0.5f;
    m_SuspensionSpring = SpringDefaults();
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_ForwardFriction = ForwardDefaults();
    m_SidewaysFriction = SidewaysDefaults();
}

void WheelCollider::PostReset()
{
    Super::PostReset();
    // The fields usually hold these values already, but each setter still writes to the slot of an
    // attached wheel, and that is the purpose of this second round.
    SetCenter(Vector3f());
    SetRadius(0.5f);
    SetSuspensionSpring(SpringDefaults());
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(ForwardDefaults());
    SetSidewaysFriction(SidewaysDefaults());
}

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The wheel stores neither a material nor a trigger flag, and its enabled flag comes last.
    Component::Transfer(transfer);
    // The wheel's own fields are plain numbers with no object references, so a pass that only
    // remaps references has nothing to do here.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
        transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
        transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
        transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
        transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
        transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
            SanitizeStoredValues();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(WheelCollider)

void WheelCollider::SanitizeStoredValues()
{
    // A file's values reach the kit's forces: whatever is not finite never gets there.
    if (!std::isfinite(m_Center.x) || !std::isfinite(m_Center.y) || !std::isfinite(m_Center.z))
        m_Center = Vector3f();
    // The setters use the same helpers, so a stored radius of -1 ends as 0 whether it was read or
    // set.
    m_Radius = NonNegativeLength(m_Radius);
    m_SuspensionSpring.spring = FiniteOrZero(m_SuspensionSpring.spring);
    m_SuspensionSpring.damper = FiniteOrZero(m_SuspensionSpring.damper);
    m_SuspensionSpring.targetPosition = TargetPosition(m_SuspensionSpring.targetPosition);
    m_SuspensionDistance = NonNegativeLength(m_SuspensionDistance);
    m_ForceAppPointDistance = FiniteOrZero(m_ForceAppPointDistance);
    // Mass and damping get a small positive floor instead of 0, because inertia is computed from
    // the mass and must not vanish.
    m_Mass = AtLeast(m_Mass, kSmallestMass);
    m_WheelDampingRate = AtLeast(m_WheelDampingRate, kSmallestDampingRate);
    // The kit reads both curves straight from this object, so there is no later step that could
    // catch a bad number.
    for (WheelFrictionCurve* curve : {&m_ForwardFriction, &m_SidewaysFriction})
    {
        curve->m_ExtremumSlip = FiniteOrZero(curve->m_ExtremumSlip);
        curve->m_ExtremumValue = FiniteOrZero(curve->m_ExtremumValue);
        curve->m_AsymptoteSlip = FiniteOrZero(curve->m_AsymptoteSlip);
        curve->m_AsymptoteValue = FiniteOrZero(curve->m_AsymptoteValue);
        curve->m_Stiffness = FiniteOrZero(curve->m_Stiffness);
    }
}

void WheelCollider::ApplyLoadedState(int32_t mode)
{
    if (IsAttached())
    {
        // Each setter receives its own field, finds no difference and goes straight on to update
        // the slot. This comes before the base call, which may attach or release the wheel.
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
    }
    Super::ApplyLoadedState(mode);
}

void WheelCollider::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Does nothing if the base call has already released the slot through DestroyShape.
    RemoveWheel();
}

void WheelCollider::ReleaseBeforeDestroy()
{
    // The slot is given back while the wheel is still whole, before the base class takes its own
    // parts down.
    RemoveWheel();
    Super::ReleaseBeforeDestroy();
}

Rigidbody* WheelCollider::FindRigidbody(const Rigidbody* ignored) const { return FindAttachedRigidbody(*this, ignored); }

void WheelCollider::Create(const Rigidbody* ignored)
{
    // The old slot is released before the search, so a wheel that finds no body ends up free
    // instead of staying on its former one.
    if (m_WheelIndex != -1)
        RemoveWheel();
    Rigidbody* body = FindRigidbody(ignored);
    if (body == nullptr)
    {
        ReportLogEntry("WheelCollider requires an attached Rigidbody to function.", 0, "", 0, kLogModeWarning, GetInstanceID());
        return;
    }
    AttachWheelToRigidbody(*this, *body);
}

void WheelCollider::RemoveWheel()
{
    if (m_WheelIndex == -1)
        return;
    // The body may have lost its vehicle already; then there is no slot to give back and the wheel
    // just forgets it. Testing m_WheelIndex above, and not IsAttached, lets such a stale index be
    // cleared as well.
    if (m_AttachedBody != nullptr && m_AttachedBody->GetVehicle() != nullptr)
        ReleaseWheelSlot(*this, *m_AttachedBody);
    m_AttachedBody = nullptr;
    m_WheelIndex = -1;
}

void WheelCollider::RigidbodyChanged()
{
    const GameObject* gameObject = GetGameObjectPtr();
    // A wheel that had no body and still finds none compares null with null and stays silent. One
    // that lost its body goes through Create, which releases the slot and warns. Inactive or
    // disabled wheels are left alone.
    if (FindRigidbody(nullptr) != m_AttachedBody && gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled())
        Create(nullptr);
}

void WheelCollider::TransformChanged()
{
    if (IsAttached())
        RefreshWheelGeometry(*this);
}

void WheelCollider::LayerChanged()
{
    if (!IsAttached())
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    // VehicleRayMayHit takes the low 8 bits of word0 as the layer for the ignore matrix.
    AttachedVehicle()->SimData(static_cast<uint32_t>(m_WheelIndex)).queryFilter.word0 =
        gameObject != nullptr ? gameObject->GetLayer() : 0u;
}

// The tests run in this order because each guards the pointer used by the next. The last one
// rejects an index outside the vehicle: index 4 with 4 slots is not attached. A non-null
// AttachedVehicle therefore guarantees a live actor and a valid slot, and the methods below index
// the slot without further checks.
bool WheelCollider::IsAttached() const
{
    return m_WheelIndex != -1 && m_AttachedBody != nullptr && m_AttachedBody->GetActor() != nullptr &&
        m_AttachedBody->GetVehicle() != nullptr && static_cast<uint32_t>(m_WheelIndex) < m_AttachedBody->GetVehicle()->GetNbSlots();
}

KitVehicle* WheelCollider::AttachedVehicle() const { return IsAttached() ? m_AttachedBody->GetVehicle() : nullptr; }

// Called after a change so that a resting body is simulated again and responds to it.
void WheelCollider::WakeBody() const
{
    if (IsAttached())
        m_AttachedBody->GetActor()->WakeUp();
}

// Radius 0.5 at scale -2 gives 1.0; radius 0 gives 0.00001. std::fmax also returns the floor when
// the product is NaN.
float WheelCollider::GetScaledRadius() const { return std::fmax(std::fabs(m_Radius * ScaleY(*this)), kSmallestLength); }
float WheelCollider::GetScaledSuspensionDistance() const
{
    return std::fmax(std::fabs(m_SuspensionDistance * ScaleY(*this)), kSmallestLength);
}
// Only the scale loses its sign: -0.1 at scale -2 gives -0.2. No floor applies, since 0 is a valid
// offset.
float WheelCollider::GetScaledForceAppPointDistance() const { return m_ForceAppPointDistance * std::fabs(ScaleY(*this)); }

void WheelCollider::SetCenter(const Vector3f& center)
{
    // The comparison guards the store alone. The slot is refreshed even for an equal value, which
    // PostReset and ApplyLoadedState depend on; the other setters follow the same pattern.
    if (Differs(center, m_Center))
        m_Center = center;
    if (IsAttached())
        RefreshWheelGeometry(*this);
}

void WheelCollider::SetRadius(float radius)
{
    if (Differs(radius, m_Radius))
        m_Radius = NonNegativeLength(radius);
    if (!IsAttached())
        return;
    UpdateWheelOffsets(*this);
    KitWheelData& wheel = AttachedVehicle()->SimData(static_cast<uint32_t>(m_WheelIndex)).wheel;
    wheel.radius = GetScaledRadius();
    // Inertia of a solid cylinder about its axle, half the mass times the radius squared: mass 20
    // and radius 0.5 give 2.5. It depends on the scaled radius, so it has to be recomputed with
    // it.
    wheel.momentOfInertia = 0.5f * wheel.mass * wheel.radius * wheel.radius;
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (Differs(spring.spring, m_SuspensionSpring.spring) || Differs(spring.damper, m_SuspensionSpring.damper) ||
        Differs(spring.targetPosition, m_SuspensionSpring.targetPosition))
    {
        m_SuspensionSpring = spring;
        // Only the target position is clamped, because it serves as a fraction of the travel below
        // and a value outside 0 to 1 would make one of the two parts negative.
        m_SuspensionSpring.targetPosition = TargetPosition(spring.targetPosition);
    }
    if (!IsAttached())
        return;
    UpdateWheelOffsets(*this);
    KitWheelSuspensionData& suspension = AttachedVehicle()->SimData(static_cast<uint32_t>(m_WheelIndex)).suspension;
    suspension.springStrength = m_SuspensionSpring.spring;
    suspension.springDamperRate = m_SuspensionSpring.damper;
    const float distance = GetScaledSuspensionDistance();
    // The target divides the travel into what is left to compress and what is left to extend, and
    // the two add up to the full distance. Distance 0.3 with target 0.5 gives 0.15 each; target 1
    // leaves no compression and 0.3 of droop.
    suspension.maxCompression = (1.0f - m_SuspensionSpring.targetPosition) * distance;
    suspension.maxDroop = distance * m_SuspensionSpring.targetPosition;
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (Differs(distance, m_SuspensionDistance))
        m_SuspensionDistance = NonNegativeLength(distance);
    if (!IsAttached())
        return;
    UpdateWheelOffsets(*this);
    KitWheelSuspensionData& suspension = AttachedVehicle()->SimData(static_cast<uint32_t>(m_WheelIndex)).suspension;
    const float scaled = GetScaledSuspensionDistance();
    // The same split as in SetSuspensionSpring, so the two must stay alike: distance 0.4 with
    // target 0.25 gives 0.3 compression and 0.1 droop.
    suspension.maxCompression = (1.0f - m_SuspensionSpring.targetPosition) * scaled;
    suspension.maxDroop = scaled * m_SuspensionSpring.targetPosition;
    WakeBody();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    if (Differs(distance, m_ForceAppPointDistance))
        m_ForceAppPointDistance = distance;
    if (!IsAttached())
        return;
    // No slot field is written here directly; the new distance takes effect through the recomputed
    // offsets.
    UpdateWheelOffsets(*this);
    WakeBody();
}

void WheelCollider::SetMass(float mass)
{
    // A mass of 0 or below, or NaN, becomes 0.00001, which keeps the inertia below positive.
    if (Differs(mass, m_Mass))
        m_Mass = AtLeast(mass, kSmallestMass);
    if (!IsAttached())
        return;
    KitWheelData& wheel = AttachedVehicle()->SimData(static_cast<uint32_t>(m_WheelIndex)).wheel;
    const float radius = GetScaledRadius();
    wheel.mass = m_Mass;
    // Must match the formula in SetRadius, because whichever setter runs last decides the slot's
    // inertia.
    wheel.momentOfInertia = 0.5f * m_Mass * radius * radius;
    WakeBody();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    if (Differs(rate, m_WheelDampingRate))
        m_WheelDampingRate = AtLeast(rate, kSmallestDampingRate);
    if (!IsAttached())
        return;
    AttachedVehicle()->SimData(static_cast<uint32_t>(m_WheelIndex)).wheel.dampingRate = m_WheelDampingRate;
    WakeBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // No copy into the slot is needed, since the kit reads the curves in place; waking the body is
    // all that remains.
    m_ForwardFriction = curve;
    WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_SidewaysFriction = curve;
    WakeBody();
}

// A torque given to an unattached wheel is dropped, not remembered, so callers have to set it
// again once the wheel has a slot.
void WheelCollider::SetMotorTorque(float torque)
{
    if (KitVehicle* vehicle = AttachedVehicle())
    {
        vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).driveTorque = torque;
        WakeBody();
    }
}

float WheelCollider::GetMotorTorque() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).driveTorque : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (KitVehicle* vehicle = AttachedVehicle())
    {
        vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).brakeTorque = torque;
        WakeBody();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).brakeTorque : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    KitVehicle* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    float angle = std::clamp(degrees, -360.0f, 360.0f);
    // NaN passes the clamp above and is turned into 0 here, along with angles too small to matter.
    if (!std::isfinite(angle) || std::fabs(angle) < 0.00001f)
        angle = 0.0f;
    const float turns = angle / 360.0f;
    // The slot holds radians: 90 degrees is 0.25 turns, doubled to 0.5 and times pi about 1.5708.
    // GetSteerAngle undoes these steps to answer degrees.
    vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).steerAngle = (turns + turns) * 3.14159265f;
    WakeBody();
}

float WheelCollider::GetSteerAngle() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).steerAngle * 0.5f / 3.14159265f * 360.0f : 0.0f;
}

bool WheelCollider::IsGrounded() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    return vehicle != nullptr && !vehicle->GetQueryResult(static_cast<uint32_t>(m_WheelIndex)).isInAir;
}

float WheelCollider::GetRpm() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return 0.0f;
    const double speed = vehicle->DynData(static_cast<uint32_t>(m_WheelIndex)).rotationSpeed;
    // Radians per second divided by 2 pi are turns per second, and times 60 turns per minute: a
    // speed of 6.2832 gives 60. The division is done in double and narrowed at the end.
    return static_cast<float>(speed / 6.2831854820251465 * 60.0);
}

float WheelCollider::GetSprungMass() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->SimData(static_cast<uint32_t>(m_WheelIndex)).suspension.sprungMass : 0.0f;
}

float WheelCollider::GetSuspensionCompression() const
{
    const KitVehicle* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return 0.0f;
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    // Jounce counts from the rest position and is negative while the wheel hangs below it; adding
    // the droop moves the zero to full extension. With 0.15 of droop, a jounce of -0.15 gives 0
    // and 0.15 gives 0.3.
    return vehicle->GetQueryResult(slot).suspensionJounce + vehicle->SimData(slot).suspension.maxDroop;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int32_t stepsBelowThreshold, int32_t stepsAboveThreshold)
{
    KitVehicle* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    // Written as a negated conjunction so that a NaN threshold fails too. Positive step counts
    // also make the casts to unsigned below lossless.
    if (!(stepsBelowThreshold > 0 && speedThreshold > 0.0f && stepsAboveThreshold > 0))
    {
        ReportLogEntry("Invalid configuration of vehicle substeps.", 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    // The setting belongs to the whole vehicle, so a call on one wheel replaces what another wheel
    // of the same body configured.
    vehicle->SetSubSteps(KitVehicleSubSteps{speedThreshold, static_cast<uint32_t>(stepsBelowThreshold), static_cast<uint32_t>(stepsAboveThreshold)});
}

bool WheelCollider::GetGroundHit(WheelGroundHit& hit) const
{
    const KitVehicle* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return false;
    const KitWheelQueryResult& result = vehicle->GetQueryResult(static_cast<uint32_t>(m_WheelIndex));
    // VehiclesModule::OnShapeDestroyed nulls this pointer when the ground's shape goes away, so a
    // non-null one can be followed for its collider.
    if (result.touchedShape == nullptr)
        return false;
    hit.contactPoint = result.contactPoint;
    hit.contactNormal = result.contactNormal;
    hit.longitudinalDirection = result.longitudinalDirection;
    hit.lateralDirection = result.lateralDirection;
    hit.suspensionForce = result.suspensionForce;
    hit.longitudinalSlip = result.longitudinalSlip;
    hit.lateralSlip = result.lateralSlip;
    hit.hitCollider = static_cast<Collider*>(result.touchedShape->userData);
    return true;
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (m_AttachedBody == nullptr)
        return;
    // Runs before the vehicle is looked up, so nothing fetched below predates the sync.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
    const KitVehicle* vehicle = AttachedVehicle();
    const Transform* bodyTransform = m_AttachedBody->GetGameObjectPtr() != nullptr ? m_AttachedBody->GetGameObjectPtr()->GetTransform() : nullptr;
    if (vehicle == nullptr || bodyTransform == nullptr)
        return;
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    const KitWheelSimData& sim = vehicle->SimData(slot);
    const KitWheelQueryResult& result = vehicle->GetQueryResult(slot);
    // The wheel centre is stored relative to the centre of mass, so the mass pose is added to
    // reach the body's own space. Jounce moves the wheel against its travel direction: with travel
    // pointing down, a jounce of 0.1 raises it by 0.1.
    const Vector3f local = sim.wheelCentreOffset - sim.travelDirection * result.suspensionJounce +
        m_AttachedBody->GetActor()->GetCMassLocalPose().p;
    // Quaternions take half angles. The steer comes from the latest update's result, not from the
    // angle requested in DynData.
    const float steer = result.steerAngle * 0.5f, spin = vehicle->DynData(slot).rotationAngle * 0.5f;
    // Spin about X applies first, then steer about Y, so the axle turns with the steering.
    // Swapping the factors would tilt the axle as the wheel rolls.
    const Quaternionf turn = Quaternionf(0.0f, std::sin(steer), 0.0f, std::cos(steer)) * Quaternionf(std::sin(spin), 0.0f, 0.0f, std::cos(spin));
    const Quaternionf bodyRotation = bodyTransform->GetRotation();
    // Only the body's rotation and position are applied, not its scale.
    position = bodyTransform->GetPosition() + RotateVectorByQuat(bodyRotation, local);
    rotation = bodyRotation * turn;
}
