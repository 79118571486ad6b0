#pragma once
// The asset that gives 2D colliders their surface values (class 62): friction and bounciness, both
// kept in [0, 100000]. A collider copies its effective material's values into its fixtures when it
// makes them; changing a material afterwards notifies nobody, so existing fixtures and contacts
// keep what they copied. The solver mixes two fixtures' values per contact (friction as the
// geometric mean, restitution as the larger). Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class PhysicsMaterial2D : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)

public:
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;
    static constexpr float kMaxValue = 100000.0f;

    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    /// Friction 0.4, bounciness 0.
    void Reset() override;
    /// Both values into [0, 100000]; NaN takes the default.
    void CheckConsistency() override;

    /// The name, then "friction" and "bounciness" (no "m_" prefix). Nothing to remap.
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    /// Clamped into [0, 100000]; NaN stores the default.
    void SetFriction(float friction);
    void SetBounciness(float bounciness);

private:
    float m_Friction = kDefaultFriction;
    float m_Bounciness = kDefaultBounciness;
};

/// The live material behind an instance ID (loaded when needed); null for 0 or anything else.
PhysicsMaterial2D* ResolvePhysicsMaterial2D(int32_t instanceID);
