#pragma once
// The point effector (class 250), meant for trigger colliders: every dynamic body touching its
// colliders is pushed along the line from a source (the effector's body or Transform, or the
// touching effector shape's bounds centre) to a target (the body's centre of mass or its touching
// shape's bounds centre), constant or falling off with the scaled distance, as one averaged force
// per body and step; with optional linear and angular drag. A negative magnitude pulls. One draw
// of the generator per step varies the magnitude for all bodies. Main thread.
#include "Runtime/2D/Physics/Effectors/Effector2D.h"

class PointEffector2D : public Effector2D
{
    QUELT_DECLARE_OBJECT_CLASS(PointEffector2D, Effector2D)

public:
    static constexpr float kMaxMagnitude = 1000000.0f;
    static constexpr float kMinDistanceScale = 0.0001f;

    enum ForceMode : int32_t
    {
        kForceModeConstant = 0,
        kForceModeInverseLinear = 1,
        kForceModeInverseSquared = 2,
    };

    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PointEffector2D() override;

    void Reset() override;
    /// The fields into their ranges; one that is not finite takes its default. A source or target
    /// above 1 becomes 0, a mode above 2 becomes 2.
    void CheckConsistency() override;
    /// The effector fields, "m_ForceMagnitude", "m_ForceVariation", "m_DistanceScale",
    /// "m_ForceSource", "m_ForceTarget", "m_ForceMode", "m_Drag", "m_AngularDrag".
    QUELT_DECLARE_OBJECT_TRANSFERS

    void OnContactAdded(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    void ApplyEffector(float step) override;
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    // Setters store without a refresh; an argument that is not finite keeps the old value.

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    /// The three selections are stored unchecked until the next consistency check.
    int32_t GetForceSource() const { return m_ForceSource; }
    void SetForceSource(int32_t source) { m_ForceSource = source; }
    int32_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    int32_t GetForceMode() const { return m_ForceMode; }
    void SetForceMode(int32_t mode) { m_ForceMode = mode; }

private:
    float m_ForceMagnitude = -10.0f;
    float m_ForceVariation = 0.0f;
    float m_DistanceScale = 1.0f;
    int32_t m_ForceSource = 0;
    int32_t m_ForceTarget = 0;
    int32_t m_ForceMode = kForceModeConstant;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};
