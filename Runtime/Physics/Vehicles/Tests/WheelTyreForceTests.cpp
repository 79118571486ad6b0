// The tyre model on the default curves of a wheel: the curve's three parts, the sign rules, the
// friction ellipse when both slips are at their extremum, and slips that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Physics/Vehicles/WheelTyreForce.h"

namespace
{
// Forward: extremum (0.4, 1), asymptote (0.8, 0.5); sideways: extremum (0.2, 1), asymptote
// (0.5, 0.75); stiffness 1 and 2.
constexpr float kCurves[10] = {0.4f, 1.0f, 0.8f, 0.5f, 1.0f, 0.2f, 1.0f, 0.5f, 0.75f, 2.0f};
constexpr float kLoad = 1000.0f;
constexpr float kRadius = 0.4f;

TEST(WheelTyreForce, TheCurvesAndTheEllipseGiveTheTyresForces)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float root = 1.0f / std::sqrt(2.0f);
    struct Case
    {
        const char* name;
        float longitudinalSlip;
        float lateralSlip;
        float longitudinalForce;
        float lateralForce;
    };
    const std::vector<Case> cases = {
        {"no slip", 0.0f, 0.0f, 0.0f, 0.0f},
        {"half the extremum slip", 0.2f, 0.0f, kLoad * (0.5f + 0.25f - 0.125f), 0.0f},
        {"at the extremum", 0.4f, 0.0f, kLoad, 0.0f},
        {"halfway down", 0.6f, 0.0f, kLoad * 0.75f, 0.0f},
        {"at the asymptote", 0.8f, 0.0f, kLoad * 0.5f, 0.0f},
        {"beyond the asymptote", 5.0f, 0.0f, kLoad * 0.5f, 0.0f},
        {"backwards at the extremum", -0.4f, 0.0f, -kLoad, 0.0f},
        {"sideways at the extremum", 0.0f, 0.2f, 0.0f, -2.0f * kLoad},
        {"sideways the other way", 0.0f, -0.5f, 0.0f, 2.0f * 0.75f * kLoad},
        {"both at the extremum", 0.4f, 0.2f, kLoad * root, -2.0f * kLoad * root},
        // A NaN is not at least 0: it takes the asymptote with the sign of a negative slip.
        {"a slip that is not a number", nan, 0.0f, -kLoad * 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const KitTyreForces forces = ComputeWheelTireForce(kCurves, c.longitudinalSlip, c.lateralSlip, kLoad, kRadius);
        EXPECT_NEAR(forces.longitudinalForce, c.longitudinalForce, 0.01f);
        EXPECT_NEAR(forces.lateralForce, c.lateralForce, 0.01f);
        EXPECT_NEAR(forces.wheelTorque, -c.longitudinalForce * kRadius, 0.01f);
    }
}

TEST(WheelTyreForce, ZeroExtremumValuesKeepTheForcesFinite)
{
    const float flat[10] = {0.4f, 0.0f, 0.8f, 0.5f, 1.0f, 0.2f, 0.0f, 0.5f, 0.75f, 1.0f};
    for (const float slip : {0.0f, 0.3f, 0.6f, 2.0f})
    {
        SCOPED_TRACE(slip);
        const KitTyreForces forces = ComputeWheelTireForce(flat, slip, slip, kLoad, kRadius);
        EXPECT_TRUE(std::isfinite(forces.longitudinalForce));
        EXPECT_TRUE(std::isfinite(forces.lateralForce));
        EXPECT_TRUE(std::isfinite(forces.wheelTorque));
    }
}
} // namespace
