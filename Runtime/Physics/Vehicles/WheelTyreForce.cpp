/*
 * Both curves are read at the slip's magnitude and the sign is put back afterwards, so a tyre
 * answers alike in either direction. Load, then the friction ellipse, then stiffness are applied
 * in that order, so stiffness scales the final forces without affecting the ellipse test.
 */
#include "Runtime/Physics/Vehicles/WheelTyreForce.h"

#include <cmath>

float WheelFrictionCurveValue(float slip, float extremumSlip, float extremumValue, float asymptoteSlip, float asymptoteValue)
{
    if (extremumSlip > slip)
    {
        const float t = slip / extremumSlip;
        // At t = 1 the bracket is 1 + 1 - 1 = 1 with slope 1 + 2 - 3 = 0, so the rise meets the
        // peak flat.
        return extremumValue * (t + t * t - t * t * t);
    }
    if (asymptoteSlip > slip)
    {
        const float t = (slip - extremumSlip) / (asymptoteSlip - extremumSlip);
        const float fall = asymptoteValue - extremumValue;
        // Halfway, at t = 0.5, this gives -0.25 + 0.75 = 0.5 of the fall.
        return -2.0f * fall * t * t * t + 3.0f * fall * t * t + extremumValue;
    }
    return asymptoteValue;
}

KitTyreForces ComputeWheelTireForce(const float* curves, float longitudinalSlip, float lateralSlip, float tyreLoad, float wheelRadius)
{
    const float* forward = curves;
    const float* sideways = curves + 5;
    const float f = WheelFrictionCurveValue(std::fabs(longitudinalSlip), forward[0], forward[1], forward[2], forward[3]) *
        (longitudinalSlip >= 0.0f ? 1.0f : -1.0f);
    const float g = -(WheelFrictionCurveValue(std::fabs(lateralSlip), sideways[0], sideways[1], sideways[2], sideways[3]) *
        (lateralSlip >= 0.0f ? 1.0f : -1.0f));
    float fx = f * tyreLoad;
    float fy = g * tyreLoad;
    const float forwardShare = f / forward[1];
    const float sidewaysShare = g / sideways[1];
    const float ellipse = forwardShare * forwardShare + sidewaysShare * sidewaysShare;
    // Shares of 1 and 1 sum to 2, so both forces shrink by about 0.707 and keep their direction.
    if (ellipse > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(ellipse);
        fx *= scale;
        fy *= scale;
    }
    KitTyreForces forces;
    forces.longitudinalForce = fx * forward[4];
    forces.lateralForce = fy * sideways[4];
    forces.wheelTorque = -forces.longitudinalForce * wheelRadius;
    return forces;
}
