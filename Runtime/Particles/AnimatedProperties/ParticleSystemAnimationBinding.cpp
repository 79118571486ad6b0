/*
 * Turns a property name into a getter or setter call on one particle system module. Construction
 * gathers the entries of the modules into one vector and sorts it, and each later lookup is a
 * binary search in that vector by name hash. Binding comes first: GenerateBinding hashes the path
 * and BindValue stores the hash in the curve. GetFloatValue and SetFloatValue then search again by
 * that stored hash and forward the module's own property index. Create and Destroy manage the
 * single shared instance and its registration with the animation module.
 */
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// Owned by Create and Destroy. Null means no table exists, which both of them test before acting.
ParticleSystemAnimationBinding* s_ParticleSystemAnimationBinding = nullptr;

// The one ordering shared by the sort in the constructor and the search in Find. Both must use it,
// or the binary search would miss entries.
bool HashLess(uint32_t a, uint32_t b)
{
    // The sign bit decides first: 0xFFFFFFFF reads as -1 and so sorts before 0x00000001, the
    // reverse of unsigned order.
    return int32_t(a) < int32_t(b);
}
} // namespace

// The entry keeps the address of `binding`, not a copy, so the binding must outlive the entries.
// The position of a name in `names` becomes the index later handed to the module's getter and
// setter, so a module has to list its names in the order those two expect.
void AppendAnimatedProperties(const ModulePropertyBinding& binding, std::vector<AnimatedPropertyEntry>& entries,
    const char* const* names, int32_t count, const bool* isBoolean)
{
    const TypeRecord* boolType = MessageParameterType(kBoolParameterID);
    const TypeRecord* floatType = MessageParameterType(kFloatParameterID);
    for (int32_t i = 0; i < count; ++i)
    {
        AnimatedPropertyEntry entry;
        entry.nameHash = Crc32OfText(names[i]);
        entry.moduleBinding = &binding;
        // The null test comes first, so a module without on/off properties can pass no flag array
        // and get float throughout.
        entry.valueType = isBoolean != nullptr && isBoolean[i] ? boolType : floatType;
        entry.propertyIndex = i;
        entries.push_back(entry);
    }
}

bool AnimatedPropertyFlag(float value)
{
    // Both bounds are strict: 0.0005 is off, while 1 and -0.5 are on. NaN fails both comparisons
    // and is therefore off.
    return value > 0.001f || value < -0.001f;
}

// The entries point into this object's own m_Modules array, so the object has to stay at its
// address; a copy would hold entries that still refer to the original's array.
ParticleSystemAnimationBinding::ParticleSystemAnimationBinding()
{
    // The modules of later drafts add their triples here; until then their lists are empty.
    m_Modules[kAnimatedEmission] = ModulePropertyBinding{&EmissionModule::CollectAnimatedProperties,
        &EmissionModule::GetAnimatedProperty, &EmissionModule::SetAnimatedProperty};
    m_Modules[kAnimatedInitial] = ModulePropertyBinding{&InitialModule::CollectAnimatedProperties,
        &InitialModule::GetAnimatedProperty, &InitialModule::SetAnimatedProperty};
    m_Modules[kAnimatedShape] = ModulePropertyBinding{&ShapeModule::CollectAnimatedProperties,
        &ShapeModule::GetAnimatedProperty, &ShapeModule::SetAnimatedProperty};
    m_Modules[kAnimatedSize] = ModulePropertyBinding{&SizeModule::CollectAnimatedProperties,
        &SizeModule::GetAnimatedProperty, &SizeModule::SetAnimatedProperty};
    m_Modules[kAnimatedSizeBySpeed] = ModulePropertyBinding{&SizeBySpeedModule::CollectAnimatedProperties,
        &SizeBySpeedModule::GetAnimatedProperty, &SizeBySpeedModule::SetAnimatedProperty};
    m_Modules[kAnimatedRotation] = ModulePropertyBinding{&RotationModule::CollectAnimatedProperties,
        &RotationModule::GetAnimatedProperty, &RotationModule::SetAnimatedProperty};
    m_Modules[kAnimatedNoise] = ModulePropertyBinding{&NoiseModule::CollectAnimatedProperties,
        &NoiseModule::GetAnimatedProperty, &NoiseModule::SetAnimatedProperty};
    m_Modules[kAnimatedRotationBySpeed] = ModulePropertyBinding{&RotationBySpeedModule::CollectAnimatedProperties,
        &RotationBySpeedModule::GetAnimatedProperty, &RotationBySpeedModule::SetAnimatedProperty};
    m_Modules[kAnimatedForce] = ModulePropertyBinding{&ForceModule::CollectAnimatedProperties,
        &ForceModule::GetAnimatedProperty, &ForceModule::SetAnimatedProperty};
    m_Modules[kAnimatedCustomData] = ModulePropertyBinding{&CustomDataModule::CollectAnimatedProperties,
        &CustomDataModule::GetAnimatedProperty, &CustomDataModule::SetAnimatedProperty};
    m_Modules[kAnimatedExternalForces] = ModulePropertyBinding{&ExternalForcesModule::CollectAnimatedProperties,
        &ExternalForcesModule::GetAnimatedProperty, &ExternalForcesModule::SetAnimatedProperty};
    m_Modules[kAnimatedClampVelocity] = ModulePropertyBinding{&ClampVelocityModule::CollectAnimatedProperties,
        &ClampVelocityModule::GetAnimatedProperty, &ClampVelocityModule::SetAnimatedProperty};
    m_Modules[kAnimatedColor] = ModulePropertyBinding{&ColorModule::CollectAnimatedProperties,
        &ColorModule::GetAnimatedProperty, &ColorModule::SetAnimatedProperty};
    m_Modules[kAnimatedColorBySpeed] = ModulePropertyBinding{&ColorBySpeedModule::CollectAnimatedProperties,
        &ColorBySpeedModule::GetAnimatedProperty, &ColorBySpeedModule::SetAnimatedProperty};
    m_Modules[kAnimatedInheritVelocity] = ModulePropertyBinding{&InheritVelocityModule::CollectAnimatedProperties,
        &InheritVelocityModule::GetAnimatedProperty, &InheritVelocityModule::SetAnimatedProperty};
    m_Modules[kAnimatedVelocity] = ModulePropertyBinding{&VelocityModule::CollectAnimatedProperties,
        &VelocityModule::GetAnimatedProperty, &VelocityModule::SetAnimatedProperty};
    m_Modules[kAnimatedCollision] = ModulePropertyBinding{&CollisionModule::CollectAnimatedProperties,
        &CollisionModule::GetAnimatedProperty, &CollisionModule::SetAnimatedProperty};
    m_Modules[kAnimatedTrigger] = ModulePropertyBinding{&TriggerModule::CollectAnimatedProperties,
        &TriggerModule::GetAnimatedProperty, &TriggerModule::SetAnimatedProperty};
    m_Modules[kAnimatedLights] = ModulePropertyBinding{&LightsModule::CollectAnimatedProperties,
        &LightsModule::GetAnimatedProperty, &LightsModule::SetAnimatedProperty};
    m_Modules[kAnimatedTrail] = ModulePropertyBinding{&TrailModule::CollectAnimatedProperties,
        &TrailModule::GetAnimatedProperty, &TrailModule::SetAnimatedProperty};
    m_Modules[kAnimatedUV] = ModulePropertyBinding{&UVModule::CollectAnimatedProperties,
        &UVModule::GetAnimatedProperty, &UVModule::SetAnimatedProperty};
    // Iterating by reference matters, because collect stores the address of the binding it
    // receives; a loop copy would leave dangling pointers. The walk follows the enum order, not
    // the order of the assignments above.
    for (const ModulePropertyBinding& module : m_Modules)
    {
        if (module.collect != nullptr)
            module.collect(module, m_Entries);
    }
    // Must run after the last collect, since Find relies on sorted entries. The sort is not
    // stable, so names need distinct hashes across all modules for a lookup to be unambiguous.
    std::sort(m_Entries.begin(), m_Entries.end(),
        [](const AnimatedPropertyEntry& a, const AnimatedPropertyEntry& b) { return HashLess(a.nameHash, b.nameHash); });
}

const AnimatedPropertyEntry* ParticleSystemAnimationBinding::Find(uint32_t hash) const
{
    const auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), hash,
        [](const AnimatedPropertyEntry& entry, uint32_t key) { return HashLess(entry.nameHash, key); });
    // The search yields the first entry not less than the key, which may be a different hash or
    // the end. With hashes 10 and 30, looking for 20 lands on 30 and gives null.
    return found != m_Entries.end() && found->nameHash == hash ? &*found : nullptr;
}

float ParticleSystemAnimationBinding::GetFloatValue(const CustomBoundCurve& curve) const
{
    const AnimatedPropertyEntry* entry = Find(curve.attribute);
    // A curve without a target reads as 0, just like an unknown hash, so the caller can't tell
    // either case from a property whose value is 0.
    if (entry == nullptr || curve.target == nullptr)
        return 0.0f;
    // The table is registered for ParticleSystem alone: every target is a system.
    return entry->moduleBinding->get(static_cast<ParticleSystem&>(*curve.target), uint32_t(entry->propertyIndex));
}

void ParticleSystemAnimationBinding::SetFloatValue(const CustomBoundCurve& curve, float value) const
{
    const AnimatedPropertyEntry* entry = Find(curve.attribute);
    if (entry == nullptr || curve.target == nullptr)
        return;
    entry->moduleBinding->set(static_cast<ParticleSystem&>(*curve.target), uint32_t(entry->propertyIndex), value);
}

// The hash is written before the lookup, so the caller has it even when the answer is false.
bool ParticleSystemAnimationBinding::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    (void)isPPtrCurve;
    attribute = Crc32OfText(path);
    return Find(attribute) != nullptr;
}

const TypeRecord* ParticleSystemAnimationBinding::BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const
{
    (void)target;
    const AnimatedPropertyEntry* entry = Find(attribute);
    if (entry == nullptr)
        return nullptr;
    // Reached only for a known hash, so a failed bind leaves the curve untouched. This hash is
    // what the getter and setter search for later; the target is not filled in here.
    curve.attribute = attribute;
    return entry->valueType;
}

void ParticleSystemAnimationBinding::Create()
{
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    // Without an animation module the pointer stays null, which makes the matching Destroy a
    // no-op. A repeated call keeps the existing table and does not register it twice.
    if (!animation.IsModulePresent() || s_ParticleSystemAnimationBinding != nullptr)
        return;
    // The memory comes from the engine's allocator and the object is built in place, so Destroy
    // has to run the destructor itself and free with the same label.
    void* block = AllocateMemory(sizeof(ParticleSystemAnimationBinding), 16, kMemParticles);
    s_ParticleSystemAnimationBinding = ::new (block) ParticleSystemAnimationBinding();
    animation.RegisterCustomFloatPropertyBinding(*ParticleSystem::GetClassTypeRecord(), kParticleSystemAnimationBinding,
        s_ParticleSystemAnimationBinding);
}

void ParticleSystemAnimationBinding::Destroy()
{
    if (s_ParticleSystemAnimationBinding == nullptr)
        return;
    // The animation module keeps what is registered: its slot must be empty, not the freed table.
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*ParticleSystem::GetClassTypeRecord(),
        kParticleSystemAnimationBinding);
    // Releases the entry vector's storage, which freeing the block alone would not do.
    s_ParticleSystemAnimationBinding->~ParticleSystemAnimationBinding();
    FreeMemory(s_ParticleSystemAnimationBinding, kMemParticles);
    // Makes a second Destroy harmless and lets a later Create build a new table.
    s_ParticleSystemAnimationBinding = nullptr;
}

const ParticleSystemAnimationBinding* ParticleSystemAnimationBinding::Get()
{
    // Null before Create, after Destroy, and when Create found no animation module, so callers
    // must check.
    return s_ParticleSystemAnimationBinding;
}
