/*
 * Keeps a rigidbody's kit vehicle in step with the wheel colliders attached to it. Attaching a
 * wheel fills a disabled slot through SetupWheel, or goes through RebuildWheelVehicle, which
 * copies the old slots into a larger vehicle and then frees the old one. Both paths end in
 * UpdateVehicleSprungMasses, which refreshes the wheel offsets before sharing out the body's mass.
 * The slot number in m_WheelIndex and the collider pointer in the slot's userData link wheel and
 * slot in both directions, and the steps below depend on both being set in time.
 */
#include "Runtime/Physics/Vehicles/WheelVehicleAssembly.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitVehicle.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics/Vehicles/WheelTyreForce.h"

namespace
{
// Floor for wheel masses and sprung masses, so that a zero is never stored for either.
constexpr float kSmallestWheelMass = 0.00001f;

void ReportWheelError(const WheelCollider& wheel, const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, wheel.GetInstanceID());
}

const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

uint64_t AddressOf(const WheelCollider& wheel) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&wheel)); }

// Splits the suspension distance at the rest position, so the two parts add up to the whole. A
// distance of 0.4 with a target of 0.25 gives 0.3 of compression and 0.1 of droop.
void SetTravel(const WheelCollider& wheel, KitWheelSuspensionData& suspension)
{
    const float distance = wheel.GetScaledSuspensionDistance();
    const float target = wheel.GetSuspensionSpring().targetPosition;
    suspension.maxCompression = (1.0f - target) * distance;
    suspension.maxDroop = distance * target;
}
} // namespace

void AttachWheelToRigidbody(WheelCollider& wheel, Rigidbody& body)
{
    body.EnsureActor(true);
    // Set before SetupWheel runs, because that call reaches UpdateWheelOffsets, which asks the
    // wheel for its attached body.
    wheel.m_AttachedBody = &body;
    if (body.GetActor() == nullptr)
    {
        ReportWheelError(wheel, "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
        return;
    }
    // Reusing a disabled slot avoids the rebuild, so the other wheels keep their drive, brake and
    // steer.
    if (KitVehicle* vehicle = body.GetVehicle())
        for (uint32_t slot = 0; slot < vehicle->GetNbSlots(); ++slot)
            if (!vehicle->IsSlotEnabled(slot))
            {
                SetupWheel(wheel, body, *vehicle, slot);
                if (body.GetVehicleIndex() != -1)
                    if (VehiclesModule* module = GetVehiclesModule())
                        module->FlagVehicleDirty(static_cast<uint32_t>(body.GetVehicleIndex()));
                return;
            }
    RebuildWheelVehicle(wheel, body);
}

bool RebuildWheelVehicle(WheelCollider& wheel, Rigidbody& body)
{
    VehiclesModule* module = GetVehiclesModule();
    KitVehicle* old = body.GetVehicle();
    const uint32_t count = old != nullptr ? old->GetNbSlots() : 0;
    // A body without a vehicle counts as 0 slots and passes here, so its first wheel gets a
    // vehicle with one slot.
    if (count >= KitVehicle::kMaxSlots)
    {
        ReportWheelError(wheel, "Could not create wheel collider.  Maximum number of wheels per actor is 20.");
        return false;
    }
    // Nothing is allocated without the module, so the one null check below covers both, and the
    // module is used unchecked afterwards.
    KitVehicle* vehicle = module != nullptr ? KitVehicle::Allocate(count + 1) : nullptr;
    if (vehicle == nullptr)
    {
        ReportWheelError(wheel, "Could not create wheel collider.");
        return false;
    }
    // Read before SetVehicle overwrites it; the old vehicle is removed from the module under this
    // index at the end.
    const int32_t oldIndex = body.GetVehicleIndex();
    const uint32_t index = module->AddVehicle(*vehicle);
    // The body must already point to the new vehicle and index when SetupWheel runs: the wheel's
    // filter tag is made from that index, and the offsets are written to the vehicle the body
    // returns.
    body.SetVehicle(vehicle, static_cast<int32_t>(index));
    wheel.m_WheelIndex = static_cast<int32_t>(count);
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        vehicle->SimData(slot) = old->SimData(slot);
        vehicle->QueryResult(slot) = old->GetQueryResult(slot);
        // The copied filter still carries the old vehicle's tag, so it is tagged again with the
        // new index.
        vehicle->SimData(slot).queryFilter.word2 = WithVehicleTag(old->SimData(slot).queryFilter.word2, index);
        // UpdateVehicleSprungMasses finds the wheels of the copied slots through this pointer when
        // SetupWheel calls it below.
        vehicle->DynData(slot).userData = old->DynData(slot).userData;
    }
    vehicle->SetMinLongitudinalSlipDenominator(4.0f);
    vehicle->SetTyreForceFunction(&ComputeWheelTireForce);
    vehicle->Setup(*body.GetActor());
    SetupWheel(wheel, body, *vehicle, count);
    // Comes before the spin is copied back, so that the rest state does not replace the
    // carried-over values.
    vehicle->SetToRestState();
    // The wheels keep their spin across the rebuild; drive, brake and steer start again.
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        vehicle->DynData(slot).rotationSpeed = old->DynData(slot).rotationSpeed;
        vehicle->DynData(slot).rotationAngle = old->DynData(slot).rotationAngle;
        vehicle->DynData(slot).tyreShaderData = old->DynData(slot).tyreShaderData;
    }
    vehicle->DynData(count).tyreShaderData = wheel.GetTyreData();
    // The old vehicle goes last, since the loops above still read from it.
    if (old != nullptr)
    {
        module->RemoveVehicle(*old, static_cast<uint32_t>(oldIndex));
        old->Free();
    }
    return true;
}

void SetupWheel(WheelCollider& wheel, Rigidbody& body, KitVehicle& vehicle, uint32_t slot)
{
    KitWheelSimData& sim = vehicle.SimData(slot);
    // Enabled first, because UpdateVehicleSprungMasses skips disabled slots and would leave this
    // wheel out of the sharing.
    sim.enabled = true;
    vehicle.SetSubSteps(KitVehicleSubSteps());
    wheel.m_WheelIndex = static_cast<int32_t>(slot);
    const float radius = wheel.GetScaledRadius();
    const JointSpring& spring = wheel.GetSuspensionSpring();
    sim.suspension.springStrength = spring.spring;
    sim.suspension.springDamperRate = spring.damper;
    SetTravel(wheel, sim.suspension);
    // A provisional value: the whole body mass stands here until UpdateVehicleSprungMasses
    // replaces it with the wheel's share.
    sim.suspension.sprungMass = body.GetMass();
    sim.wheel.radius = radius;
    sim.wheel.width = 0.1f;
    sim.wheel.mass = std::max(wheel.GetMass(), kSmallestWheelMass);
    // The inertia of a solid cylinder about its axis: a mass of 20 and a radius of 0.5 give 2.5.
    sim.wheel.momentOfInertia = 0.5f * sim.wheel.mass * radius * radius;
    sim.wheel.dampingRate = 0.25f;
    sim.wheel.maxBrakeTorque = 1500.0f;
    // Down in the body's own frame; UpdateWheelOffsets moves along it, so it has to be set before
    // the call below.
    sim.travelDirection = Vector3f(0.0f, -1.0f, 0.0f);
    KitWheelDynData& dyn = vehicle.DynData(slot);
    // Cast to Collider before it becomes a void pointer, because it is read back as a Collider;
    // another pointer type here could yield a wrong address.
    dyn.userData = static_cast<Collider*>(&wheel);
    const GameObject* gameObject = wheel.GetGameObjectPtr();
    const uint64_t address = AddressOf(wheel);
    sim.queryFilter.word0 = gameObject != nullptr ? static_cast<uint32_t>(gameObject->GetLayer()) : 0u;
    // The wheel's address is split over two words, the low half here and the high half in word3:
    // 0x00007F1234567890 becomes 0x34567890 and 0x00007F12.
    sim.queryFilter.word1 = static_cast<uint32_t>(address);
    sim.queryFilter.word3 = static_cast<uint32_t>(address >> 32);
    sim.queryFilter.word2 = WithVehicleTag(0, static_cast<uint32_t>(body.GetVehicleIndex()));
    // Runs after the index, userData and travel direction are set, since the offsets it refreshes
    // depend on them.
    UpdateVehicleSprungMasses(vehicle, body.GetMass());
    dyn.tyreShaderData = wheel.GetTyreData();
}

void UpdateWheelOffsets(WheelCollider& wheel)
{
    Rigidbody* body = wheel.GetAttachedRigidbody();
    KitVehicle* vehicle = body != nullptr ? body->GetVehicle() : nullptr;
    const Transform* bodyTransform = body != nullptr ? TransformOf(*body) : nullptr;
    const Transform* wheelTransform = TransformOf(wheel);
    // A wheel that is not fully set up yet is left alone without a report.
    if (vehicle == nullptr || body->GetActor() == nullptr || bodyTransform == nullptr || wheelTransform == nullptr ||
        wheel.GetWheelIndex() < 0 || static_cast<uint32_t>(wheel.GetWheelIndex()) >= vehicle->GetNbSlots())
        return;
    KitWheelSimData& sim = vehicle->SimData(static_cast<uint32_t>(wheel.GetWheelIndex()));
    const Quaternionf rotation = bodyTransform->GetRotation();
    const Vector3f com = bodyTransform->GetPosition() + RotateVectorByQuat(rotation, body->GetActor()->GetCMassLocalPose().p);
    const Vector3f top = wheelTransform->TransformPoint(wheel.GetCenter());
    // Only the rotation is undone, not the body's scale, so the offset stays in world units.
    const Vector3f offset = RotateVectorByQuat(Inverse(rotation), top - com);
    // With a distance of 0.4 and a target of 0.25, the wheel centre rests 0.3 below the top of the
    // suspension.
    const Vector3f centre = offset + sim.travelDirection * ((1.0f - wheel.GetSuspensionSpring().targetPosition) * wheel.GetScaledSuspensionDistance());
    // The application distance is measured up from the wheel's lowest point: a radius of 0.5 and a
    // distance of 0.1 put the force 0.4 below the centre.
    const Vector3f forcePoint = centre + sim.travelDirection * (wheel.GetScaledRadius() - wheel.GetScaledForceAppPointDistance());
    sim.wheelCentreOffset = centre;
    sim.tyreForceOffset = forcePoint;
    sim.suspensionForceOffset = forcePoint;
}

void RefreshWheelGeometry(WheelCollider& wheel)
{
    if (!wheel.IsAttached())
        return;
    Rigidbody& body = *wheel.GetAttachedRigidbody();
    KitVehicle& vehicle = *body.GetVehicle();
    UpdateWheelOffsets(wheel);
    UpdateVehicleSprungMasses(vehicle, body.GetMass());
    KitWheelSimData& sim = vehicle.SimData(static_cast<uint32_t>(wheel.GetWheelIndex()));
    const float radius = wheel.GetScaledRadius();
    sim.wheel.radius = radius;
    // Uses the mass already in the slot, so a changed wheel mass is not picked up here.
    sim.wheel.momentOfInertia = 0.5f * sim.wheel.mass * radius * radius;
    SetTravel(wheel, sim.suspension);
    body.GetActor()->WakeUp();
}

void ReleaseWheelSlot(WheelCollider& wheel, Rigidbody& body)
{
    KitVehicle* vehicle = body.GetVehicle();
    if (vehicle == nullptr || wheel.GetWheelIndex() < 0 || static_cast<uint32_t>(wheel.GetWheelIndex()) >= vehicle->GetNbSlots())
        return;
    const uint32_t slot = static_cast<uint32_t>(wheel.GetWheelIndex());
    vehicle->DynData(slot).userData = nullptr;
    vehicle->SimData(slot).enabled = false;
    vehicle->SimData(slot).queryFilter = KitFilterData();
    // While other wheels remain, the vehicle keeps its size and this slot waits for the next wheel
    // to attach.
    if (vehicle->GetNbEnabledSlots() != 0)
        return;
    if (VehiclesModule* module = GetVehiclesModule(); module != nullptr && body.GetVehicleIndex() != -1)
        module->RemoveVehicle(*vehicle, static_cast<uint32_t>(body.GetVehicleIndex()));
    vehicle->Free();
    body.SetVehicle(nullptr, -1);
}

// Packs the enabled slots into local arrays, has the kit divide the mass by their positions, and
// writes the shares back through the remembered slot numbers. With slots 0, 2 and 3 enabled,
// masses[1] belongs to slot 2.
void UpdateVehicleSprungMasses(KitVehicle& vehicle, float mass)
{
    uint32_t slots[KitVehicle::kMaxSlots];
    Vector3f centres[KitVehicle::kMaxSlots];
    float masses[KitVehicle::kMaxSlots];
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < vehicle.GetNbSlots(); ++slot)
    {
        if (!vehicle.IsSlotEnabled(slot))
            continue;
        if (Collider* collider = static_cast<Collider*>(vehicle.DynData(slot).userData))
            UpdateWheelOffsets(static_cast<WheelCollider&>(*collider));
        slots[count] = slot;
        centres[count] = vehicle.SimData(slot).wheelCentreOffset;
        ++count;
    }
    // Also keeps the even split below from dividing by zero.
    if (count == 0)
        return;
    KitComputeSprungMasses(count, centres, mass, 1, masses);
    // A centre of mass outside the wheels' support can demand a negative share. One such share
    // discards the whole result for an even split: 1200 over four wheels is 300 each.
    if (std::any_of(masses, masses + count, [](float m) { return m < 0.0f; }))
        std::fill(masses, masses + count, mass / static_cast<float>(count));
    for (uint32_t i = 0; i < count; ++i)
        vehicle.SimData(slots[i]).suspension.sprungMass = std::max(masses[i], kSmallestWheelMass);
}
