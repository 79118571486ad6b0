#pragma once
// Stands in for the rigid-body component that owns a dynamic body in the tests and benchmarks.
#include "Runtime/2D/Solver/Dynamics/Body.h"

namespace solver2d
{
/// Stands in for the rigid-body component: its mass settings and the calls it receives.
class TestBodyOwner : public b2BodyOwner
{
public:
    bool UsesAutoMass() const override { return autoMass; }
    float GetOwnerMass() const override { return mass; }
    void SetOwnerMass(float value) override { mass = value; }
    bool GetScriptInertia(float* value) const override
    {
        *value = scriptInertia;
        return hasScriptInertia;
    }
    bool GetScriptCenterOfMass(b2Vec2* value) const override
    {
        *value = scriptCenter;
        return hasScriptCenter;
    }
    void OnMassChanged(bool) override { ++massChanges; }

    bool autoMass = true;
    float mass = 1.0f;
    bool hasScriptInertia = false;
    float scriptInertia = 0.0f;
    bool hasScriptCenter = false;
    b2Vec2 scriptCenter = {0.0f, 0.0f};
    int32_t massChanges = 0;
};
} // namespace solver2d
