#pragma once
// Animation clips drive particle system properties by name ("EmissionModule.rateOverTime.scalar",
// "looping"): one process-wide table, built once when the particle system class initialises,
// holds every module's animatable properties keyed by the CRC-32 of their names, sorted as signed
// numbers for a binary search, and forwards reads and writes to the owning module's getter and
// setter. The animation module consults it as the custom binding of kind 27 of ParticleSystem.
//
// Built and destroyed on the main thread, read-only in between; the setters run on the main
// thread and wait for the system's job before they write.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class ParticleSystem;
struct ModulePropertyBinding;

/// The custom binding kind of ParticleSystem.
constexpr int32_t kParticleSystemAnimationBinding = 27;

/// One animatable property.
struct AnimatedPropertyEntry
{
    uint32_t nameHash = 0;
    const ModulePropertyBinding* moduleBinding = nullptr;
    /// bool for the on/off properties, float for the others.
    const TypeRecord* valueType = nullptr;
    /// The module's own index of the property.
    int32_t propertyIndex = 0;
};

/// One module's three operations: the names it appends, and its getter and setter by index.
struct ModulePropertyBinding
{
    void (*collect)(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries) = nullptr;
    float (*get)(ParticleSystem& system, uint32_t index) = nullptr;
    void (*set)(ParticleSystem& system, uint32_t index, float value) = nullptr;
};

/// Appends one entry per name, in order, with indices from 0; the names flagged in `isBoolean`
/// (null: none) take the bool type.
void AppendAnimatedProperties(const ModulePropertyBinding& binding, std::vector<AnimatedPropertyEntry>& entries,
    const char* const* names, int32_t count, const bool* isBoolean);
/// A boolean property's value: set when away from zero by more than 0.001; NaN is off.
bool AnimatedPropertyFlag(float value);

/// The modules in the table's order, 21 in all.
enum ParticleAnimatedModule : int32_t
{
    kAnimatedClampVelocity = 0,
    kAnimatedCollision,
    kAnimatedColorBySpeed,
    kAnimatedColor,
    kAnimatedCustomData,
    kAnimatedExternalForces,
    kAnimatedEmission,
    kAnimatedForce,
    kAnimatedInheritVelocity,
    kAnimatedInitial,
    kAnimatedLights,
    kAnimatedNoise,
    kAnimatedRotationBySpeed,
    kAnimatedRotation,
    kAnimatedShape,
    kAnimatedSizeBySpeed,
    kAnimatedSize,
    kAnimatedTrail,
    kAnimatedTrigger,
    kAnimatedUV,
    kAnimatedVelocity,
    kAnimatedModuleCount,
};

class ParticleSystemAnimationBinding final : public CustomFloatPropertyBinding
{
public:
    /// Collects every module's entries in the module order, then sorts them by hash as signed numbers.
    ParticleSystemAnimationBinding();

    /// The bound entry's getter on the curve's particle system; 0 without an entry.
    float GetFloatValue(const CustomBoundCurve& curve) const override;
    /// The bound entry's setter; nothing without an entry.
    void SetFloatValue(const CustomBoundCurve& curve, float value) const override;
    /// `attribute` becomes the path's CRC-32 whether or not an entry has it; the answer says whether one does.
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override;
    /// The entry's value type, the hash kept as the curve's attribute; null for a reference curve
    /// or a hash without entry.
    const TypeRecord* BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const override;

    /// The entry of `hash`, or null.
    const AnimatedPropertyEntry* Find(uint32_t hash) const;
    const std::vector<AnimatedPropertyEntry>& GetEntries() const { return m_Entries; }
    const ModulePropertyBinding& GetModuleBinding(ParticleAnimatedModule module) const { return m_Modules[module]; }

    /// Makes the table and registers it as kind 27 of ParticleSystem; nothing without an animation
    /// module or when it exists already. Main thread, class initialisation.
    static void Create();
    /// Withdraws kind 27 (the animation module's slot becomes null, so it never calls a freed
    /// table), then frees the table. Main thread, class clean-up.
    static void Destroy();
    /// The table, or null.
    static const ParticleSystemAnimationBinding* Get();

private:
    std::vector<AnimatedPropertyEntry> m_Entries;
    ModulePropertyBinding m_Modules[kAnimatedModuleCount];
};
