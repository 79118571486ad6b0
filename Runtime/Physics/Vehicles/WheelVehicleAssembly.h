#pragma once
// How a body's kit vehicle is built from its wheels: a wheel takes the lowest free slot or the
// vehicle is rebuilt one slot larger (at most 20); each slot's suspension, wheel and ray data come
// from its WheelCollider, its offsets from the wheel's pose about the body's centre of mass, and
// the sprung masses from all enabled slots together. Main thread.
#include <cstdint>

class KitVehicle;
class Rigidbody;
class WheelCollider;

/// Gives `wheel` a slot of `body`'s kit vehicle (reporting why when it cannot).
void AttachWheelToRigidbody(WheelCollider& wheel, Rigidbody& body);
/// Replaces the body's vehicle by one a slot larger, `wheel` in the new slot; false (reported,
/// nothing changed) at the slot limit. Drive, brake and steer of every wheel start again at 0.
bool RebuildWheelVehicle(WheelCollider& wheel, Rigidbody& body);
/// Writes every kit value of `slot` from `wheel`.
void SetupWheel(WheelCollider& wheel, Rigidbody& body, KitVehicle& vehicle, uint32_t slot);
/// The slot's wheel centre (at its rest position) and force points from the wheel's pose.
void UpdateWheelOffsets(WheelCollider& wheel);
/// Offsets, sprung masses, radius and travel of an attached wheel again; the body wakes.
void RefreshWheelGeometry(WheelCollider& wheel);
/// Frees the wheel's slot; the vehicle goes with its last enabled slot.
void ReleaseWheelSlot(WheelCollider& wheel, Rigidbody& body);
/// The sprung mass of every enabled slot for a body of `mass` (the offsets refreshed first).
void UpdateVehicleSprungMasses(KitVehicle& vehicle, float mass);
