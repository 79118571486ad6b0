#pragma once
// The area effector (class 249), meant for trigger colliders: every dynamic body touching its
// colliders gets one force of a set angle and size per step (at its centre of mass, or at the
// centre of its touching shapes' bounds), and optional linear and angular drag. The angle is the
// effector's own rotation plus "m_ForceAngle" unless the global angle is asked for. The magnitude
// varies by one draw of the generator per step, shared by all bodies. Main thread.
#include "Runtime/2D/Physics/Effectors/Effector2D.h"

class AreaEffector2D : public Effector2D
{
    QUELT_DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D)

public:
    static constexpr float kMaxAngle = 359.9999f;
    static constexpr float kMaxMagnitude = 1000000.0f;

    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AreaEffector2D() override;

    /// The field rename "m_ForceDirection" to "m_ForceAngle".
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    /// The fields into their ranges; one that is not finite takes its default. A force target
    /// above 1 becomes 0.
    void CheckConsistency() override;
    /// The effector fields, "m_UseGlobalAngle" (aligned), "m_ForceAngle", "m_ForceMagnitude",
    /// "m_ForceVariation", "m_ForceTarget", "m_Drag", "m_AngularDrag". Class version 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    void OnContactAdded(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    void ApplyEffector(float step) override;
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    // Setters store without a refresh; an argument that is not finite keeps the old value.

    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float degrees);
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool useGlobalAngle) { m_UseGlobalAngle = useGlobalAngle; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    /// Stored unchecked: any value but 0 aims at the touching shapes until the next check.
    int32_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }

private:
    bool m_UseGlobalAngle = false;
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    int32_t m_ForceTarget = 0;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};
