#pragma once
// The tyre model of a wheel: its two friction curves (forward, then sideways, as the wheel stores
// them) turn the slips and the tyre load into the tyre's forces, kept within the friction ellipse
// of the two extremum values. Allocation-free; any thread.
#include "Runtime/Physics/Kit/KitVehicle.h"

/// The curve's value at slip magnitude `slip`: a cubic rise to the extremum, a smooth fall to the
/// asymptote, flat beyond it (and for a NaN slip).
float WheelFrictionCurveValue(float slip, float extremumSlip, float extremumValue, float asymptoteSlip, float asymptoteValue);

/// `curves` holds the ten floats of the forward and the sideways curve (extremum slip and value,
/// asymptote slip and value, stiffness each). The lateral force opposes the lateral slip; the wheel
/// torque is the longitudinal force's reaction at the radius.
KitTyreForces ComputeWheelTireForce(const float* curves, float longitudinalSlip, float lateralSlip, float tyreLoad, float wheelRadius);
