#pragma once
// A surface material of the kit: two frictions, a restitution and how each combines with the other
// shape's. Made by KitPhysics; shapes point at it. Main thread, or under the kit lock.
#include <cstdint>

class KitPhysics;

/// How two values combine, in the kit's numbering.
enum KitCombineMode : int32_t
{
    kKitCombineAverage = 0,
    kKitCombineMin = 1,
    kKitCombineMultiply = 2,
    kKitCombineMax = 3,
};

class KitMaterial
{
public:
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetRestitution() const { return m_Restitution; }
    KitCombineMode GetFrictionCombineMode() const { return m_FrictionCombine; }
    KitCombineMode GetRestitutionCombineMode() const { return m_RestitutionCombine; }

    /// Negative or non-finite frictions are refused with an invalid-parameter error.
    void SetStaticFriction(float value);
    void SetDynamicFriction(float value);
    /// Values outside [0, 1] (or NaN) are refused with an invalid-parameter error.
    void SetRestitution(float value);
    /// A mode outside 0-3 is refused with an invalid-parameter error.
    void SetFrictionCombineMode(KitCombineMode mode);
    void SetRestitutionCombineMode(KitCombineMode mode);

    /// Takes the material out of the physics object's list and frees it; shapes that still use it
    /// fall back to the first material, and it is freed when the last of them goes.
    void Release();
    bool IsReleased() const { return m_Released; }

    /// The combined value of a pair: the larger of the two modes decides (the kit order makes
    /// maximum beat multiply beat minimum beat average).
    static float Combine(float a, KitCombineMode modeA, float b, KitCombineMode modeB);

private:
    friend class KitPhysics;
    KitMaterial(KitPhysics& physics, float staticFriction, float dynamicFriction, float restitution);
    ~KitMaterial() = default;

    KitPhysics& m_Physics;
    float m_StaticFriction;
    float m_DynamicFriction;
    float m_Restitution;
    KitCombineMode m_FrictionCombine = kKitCombineAverage;
    KitCombineMode m_RestitutionCombine = kKitCombineAverage;
    friend class KitShape;
    void AddShapeReference() { ++m_ShapeReferences; }
    void RemoveShapeReference();

    bool m_Released = false;
    KitMaterial* m_NextReleased = nullptr;
    uint32_t m_ShapeReferences = 0;
};
