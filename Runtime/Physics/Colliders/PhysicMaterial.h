#pragma once
// The asset that gives colliders their friction and bounce (class 134). Each one owns a kit
// material kept equal to its five properties; the physics manager's default material also writes
// them onto the kit's first material. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class KitMaterial;

class PhysicMaterial : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)

public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    /// Friction 0.6 and 0.6, bounciness 0, both combine modes average.
    void Reset() override;
    /// Makes the kit material when there is none ("Could not create Material. Maybe you have too
    /// many materials in your scene. Only 65535 are allowed." when the kit refuses), then applies
    /// the properties, to the kit's first material too when this is the default material.
    void ApplyLoadedState(int32_t mode) override;
    void ReleaseBeforeDestroy() override;

    /// "dynamicFriction", "staticFriction", "bounciness", "frictionCombine", "bounceCombine"; the
    /// old name "bouncyness" reads as "bounciness".
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    /// Negative values (and NaN) are reported and stored as 0.
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    /// Values outside [0, 1] (and NaN) are reported and clamped.
    void SetBounciness(float value);
    /// Script order (0 average, 1 multiply, 2 minimum, 3 maximum; others average), stored in the
    /// kit's order.
    void SetFrictionCombine(int32_t scriptMode);
    void SetBounceCombine(int32_t scriptMode);
    int32_t GetFrictionCombine() const;
    int32_t GetBounceCombine() const;
    int32_t GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetStoredBounceCombine() const { return m_BounceCombine; }

    /// The five property words in field order (the combine modes, then the three floats).
    struct Properties
    {
        int32_t frictionCombine;
        int32_t bounceCombine;
        float dynamicFriction;
        float staticFriction;
        float bounciness;
    };
    Properties GetProperties() const;
    void SetProperties(const Properties& properties);

    KitMaterial* GetKitMaterial() const { return m_KitMaterial; }
    /// Writes the properties onto `target`, or onto the own kit material when null.
    void ApplyProperties(KitMaterial* target = nullptr) const;
    void UpdateKitDefaultMaterial() const;
    void UpdateKitDefaultMaterialIfDefault() const;
    bool IsDefaultMaterial() const;
    void ReleaseKitMaterial();

    int32_t GetOwner() const { return m_Owner; }
    void SetOwner(int32_t colliderInstanceID) { m_Owner = colliderInstanceID; }

private:
    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    KitMaterial* m_KitMaterial = nullptr;
    int32_t m_Owner = 0;
};

/// The collider's own copy of `material`: "Default (Instance)" with the defaults for none, else a
/// copy named after it with " (Instance)" (owned by the collider), or the material itself when the
/// collider owns it already.
PhysicMaterial* GetInstantiatedPhysicMaterial(PhysicMaterial* material, int32_t colliderInstanceID);

/// Converts a combine mode between the script's order and the kit's (the table is its own inverse).
int32_t ConvertCombineMode(int32_t mode);
