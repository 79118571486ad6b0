#pragma once
// The surface effector (class 252): its solid colliders are conveyor belts. After each step every
// dynamic body touching them is driven along each contact's tangent towards the belt speed by an
// impulse on its velocities, and the belt can take friction and bounce off its contacts. A body on
// the belt is woken every step, so it never falls asleep there. Main thread.
#include "Runtime/2D/Physics/Effectors/Effector2D.h"

class SurfaceEffector2D : public Effector2D
{
    QUELT_DECLARE_OBJECT_CLASS(SurfaceEffector2D, Effector2D)

public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SurfaceEffector2D() override;

    /// Effector2D's; speed 1, no variation, force scale 0.1, friction and bounce kept.
    void Reset() override;
    /// The three floats into their ranges; a value that is not finite keeps the default.
    void CheckConsistency() override;

    /// The Effector2D fields, "m_Speed", "m_SpeedVariation", "m_ForceScale", "m_UseContactForce",
    /// "m_UseFriction", "m_UseBounce" (aligned).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Friction and bounce taken off the new contact as the flags say.
    void OnContactAdded(EffectorContact& record) override;
    void OnContactPreSolve(EffectorContact& record) override { (void)record; }
    /// One impulse per record, each from the velocity the previous one left, one draw each.
    void ApplyEffector(float step) override;
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    // The floats are clamped; a value that is not finite keeps the old one.

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool useContactForce) { m_UseContactForce = useContactForce; }
    bool GetUseFriction() const { return m_UseFriction; }
    /// Also rewrites the friction of every current contact.
    void SetUseFriction(bool useFriction);
    bool GetUseBounce() const { return m_UseBounce; }
    /// Also rewrites the restitution of every current contact.
    void SetUseBounce(bool useBounce);

private:
    /// Every record's contact gets the mixed friction and restitution, or 0 where a flag is off.
    void UpdateContactMaterials();

    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};
