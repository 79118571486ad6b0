#pragma once
// The buoyancy effector (class 253): its trigger colliders hold a body of fluid whose surface is a
// horizontal line. After each step every touching fixture of a dynamic body gets, from the area
// of its shape below that line, buoyancy against gravity at the submerged centroid, a flow force
// and linear and angular drag, the drags capped so one step never reverses a body's motion. Forces
// too small to keep a body awake are not applied, so bodies at rest in the fluid can sleep.
// Main thread.
#include "Runtime/2D/Physics/Effectors/Effector2D.h"

class BuoyancyEffector2D : public Effector2D
{
    QUELT_DECLARE_OBJECT_CLASS(BuoyancyEffector2D, Effector2D)

public:
    BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuoyancyEffector2D() override;

    /// Effector2D's; surface 0, density 2, both drags 5, no flow.
    void Reset() override;
    /// Each field into its range; a value that is not finite keeps the default.
    void CheckConsistency() override;

    /// The Effector2D fields, "m_SurfaceLevel", "m_Density", "m_LinearDrag", "m_AngularDrag",
    /// "m_FlowAngle", "m_FlowMagnitude", "m_FlowVariation".
    QUELT_DECLARE_OBJECT_TRANSFERS

    void OnContactAdded(EffectorContact& record) override { (void)record; }
    void OnContactPreSolve(EffectorContact& record) override { (void)record; }
    /// Buoyancy, flow and drag for every record, from one draw of the generator.
    void ApplyEffector(float step) override;
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    // Setters clamp to the field's range; a value that is not finite keeps the old one.

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float level);
    float GetDensity() const { return m_Density; }
    /// Also wakes the bodies in contact, which may now float or sink.
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float degrees);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float magnitude);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float variation);

    /// The world height of the fluid surface: the Transform's world y plus its lossy y scale
    /// times the surface level, whatever the rotation.
    float GetSurfaceHeight() const;

private:
    float m_SurfaceLevel = 0.0f;
    float m_Density = 2.0f;
    float m_LinearDrag = 5.0f;
    float m_AngularDrag = 5.0f;
    float m_FlowAngle = 0.0f;
    float m_FlowMagnitude = 0.0f;
    float m_FlowVariation = 0.0f;
};
