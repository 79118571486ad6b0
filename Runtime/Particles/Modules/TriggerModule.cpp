/*
 * Tests particles against trigger colliders and turns the outcome into kills or index lists for a
 * callback. GatherColliders resolves the configured instance IDs and fills the update context,
 * which must happen before Update reads it. Update packs the particles into blocks of four, passes
 * them to the 3D and then the 2D physics, and walks the results in particle order. Entering and
 * leaving are found by comparing each result with the inside flag that the particle storage keeps
 * between steps. A kill only writes an age, so no particle index moves during the walk.
 */
#include "Runtime/Particles/Modules/TriggerModule.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/Collision/ParticleQueryBlocks.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

TriggerModule::TriggerModule() : ParticleSystemModule(kParticleModuleTrigger)
{
    Reset();
}

void TriggerModule::Reset()
{
    SetEnabled(false);
    for (int32_t& collider : colliders)
        collider = 0;
    inside = 1;
    outside = 0;
    enter = 0;
    exit = 0;
    radiusScale = 1.0f;
    // Comes last, so that whatever reacts to the reset finds the defaults already in place.
    NotifyReset();
}

void TriggerModule::CheckConsistency()
{
    // Update halves this scale, so a checked value gives a radius factor of at least 0.5 * 0.01 =
    // 0.005.
    radiusScale = AtLeast(radiusScale, 0.01f);
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int32_t i = 0; i < kMaxColliders; ++i)
    {
        char name[] = "collisionShape0";
        // The array holds 16 characters with the terminator, so index 14 is the digit. One digit
        // is replaced, which limits this naming to ten slots.
        name[sizeof(name) - 2] = char('0' + i);
        TransferParticleReference<ComponentReferenceNames>(transfer, colliders[i], name);
    }
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}
// The template body is in this source file, so the transfer types used elsewhere need their
// instantiations here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(TriggerModule)

namespace
{
// Written to agePercent to end a particle's life. The particle keeps its place in the storage for
// the rest of the step.
constexpr float kKilledByTrigger = 100.0f;

// The position in this table is the property index that the getter and setter switch on; the
// boolean table below follows the same order.
const char* const kTriggerPropertyNames[TriggerModule::kAnimatedPropertyCount] = {"TriggerModule.enabled", "TriggerModule.radiusScale"};
const bool kTriggerPropertyIsBoolean[TriggerModule::kAnimatedPropertyCount] = {true, false};

// Tells whether the previous step's inside state matters. A kill on enter does not need it: such a
// particle is inside now, and Update kills it whether or not it was inside before. A kill on exit
// does, since otherwise every particle outside would qualify.
bool NeedsInsideFlags(const TriggerModule& module)
{
    return module.enter == TriggerModule::kActionCallback || module.exit == TriggerModule::kActionCallback
        || module.exit == TriggerModule::kActionKill;
}
} // namespace

void TriggerModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kTriggerPropertyNames, int32_t(kAnimatedPropertyCount), kTriggerPropertyIsBoolean);
}

float TriggerModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const TriggerModule& m = system.GetModules().trigger;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    return index == 1 ? m.radiusScale : 0.0f;
}

void TriggerModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // An unknown index returns before the sync, so it costs no wait and changes nothing.
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    TriggerModule& m = system.GetModules().trigger;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else
        m.radiusScale = value;
}

void TriggerModule::GatherColliders(ParticleSystemUpdateContext& context) const
{
    const TypeRecord* collider3D = FindTypeByName("Collider");
    const TypeRecord* collider2D = FindTypeByName("Collider2D");
    // The two kinds are collected apart because slots may mix them, while the context wants all 3D
    // colliders first. Each slot adds at most one entry, so neither array can overflow.
    Component* found3D[kMaxColliders] = {};
    Component* found2D[kMaxColliders] = {};
    int32_t count3D = 0;
    int32_t count2D = 0;
    for (int32_t slot = 0; slot < kMaxColliders; ++slot)
    {
        if (colliders[slot] == 0)
            continue;
        Object* object = FindObjectByInstanceID(colliders[slot], false);
        if (object == nullptr || !object->GetTypeRecord()->IsDerivedFrom(*Component::GetClassTypeRecord()))
            continue;
        GameObject* owner = static_cast<Component*>(object)->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        // The slot's component only leads to its GameObject; the first collider found there is
        // used, even if the slot names another one. Two slots on the same object therefore give
        // the same collider twice.
        for (int32_t c = 0; c < owner->GetComponentCount(); ++c)
        {
            Component& component = owner->GetComponentAtIndex(c);
            if (collider3D != nullptr && component.GetTypeRecord()->IsDerivedFrom(*collider3D))
            {
                found3D[count3D++] = &component;
                break;
            }
            if (collider2D != nullptr && component.GetTypeRecord()->IsDerivedFrom(*collider2D))
            {
                found2D[count2D++] = &component;
                break;
            }
        }
    }
    for (int32_t i = 0; i < count3D; ++i)
        context.triggerColliders[i] = found3D[i];
    // With slots holding 2D, 3D, 2D, the 3D collider lands at index 0 and the 2D ones at 1 and 2.
    for (int32_t i = 0; i < count2D; ++i)
        context.triggerColliders[count3D + i] = found2D[i];
    context.triggerCollider3DCount = count3D;
    context.triggerCollider2DCount = count2D;
}

void TriggerModule::Update(const ParticleSystemUpdateContext* context, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& p, size_t first, float deltaTime)
{
    const size_t count = p.GetParticleCount();
    // Cleared before the early returns, so a step with nothing to test leaves no inside or outside
    // indices from the step before.
    p.triggerParticleIndices[kParticleTriggerInside].clear();
    p.triggerParticleIndices[kParticleTriggerOutside].clear();
    if (first >= count)
        return;
    if (inside == 0 && outside == 0 && enter == 0 && exit == 0)
        return;
    const bool flagged = NeedsInsideFlags(*this);
    p.SetTriggerStateEnabled(flagged);
    // The flags only grow here; a particle's bit is addressed by its index in the storage, not by
    // its offset from `first`.
    if (flagged && p.triggerInsideFlags.GetBitCount() < count)
        p.triggerInsideFlags.Resize(count);
    const int32_t count3D = context != nullptr ? context->triggerCollider3DCount : 0;
    const int32_t count2D = context != nullptr ? context->triggerCollider2DCount : 0;
    if (count3D == 0 && count2D == 0)
    {
        // No collider: nothing is inside, so whatever was inside leaves now.
        if (flagged)
        {
            for (size_t i = 0; i < count; ++i)
            {
                if (!p.triggerInsideFlags.Test(i))
                    continue;
                if (exit == kActionCallback)
                    p.triggerParticleIndices[kParticleTriggerExit].push_back(uint32_t(i));
                else if (exit == kActionKill)
                    p.agePercent[i] = kKilledByTrigger;
                // Clearing the flag makes the exit happen once: the next step without colliders no
                // longer finds this particle inside. The outside action is not applied on this
                // path.
                p.triggerInsideFlags.Assign(i, false);
            }
        }
        return;
    }

    // Rounds up to whole blocks: 7 particles give (7 + 3) / 4 = 2 blocks, the last with one unused
    // lane.
    const size_t blockCount = (count - first + 3) / 4;
    m_Blocks.resize_uninitialized(blockCount);
    PhysicsParticleTriggerBlock* block = m_Blocks.data();
    ParticleQuerySegments segments;
    segments.deltaTime = deltaTime;
    // World-space particles need no matrix; the others are given the system's transform so that
    // they can be compared with colliders in the world.
    segments.localToWorld = settings.moveWithTransform == kParticleSimulationWorld ? nullptr : &state.localToWorld;
    // A scale of 1 gives 0.5, the ratio of a radius to a diameter.
    segments.radiusFactor = 0.5f * radiusScale;
    BuildParticleQueryBlocks(p, segments, first, count, block);
    if (count3D != 0)
        GetPhysicsQueryInterface().TestParticleTriggers(block, uint32_t(blockCount), context->triggerColliders, count3D);
    // The 2D colliders start right after the 3D ones, and this query works on the same blocks, so
    // it has to follow the building above.
    if (count2D != 0)
        GetPhysics2DModuleInterface().QueryParticleTriggers(block, uint32_t(blockCount), context->triggerColliders + count3D, count2D);

    // One walk: each list is still filled in particle order, and a particle's flag is read
    // before its own update writes it.
    dynamic_array<uint32_t>* lists = p.triggerParticleIndices;
    for (size_t i = first; i < count; ++i)
    {
        // Lanes count from `first`: with first = 3, particle 9 has offset 6 and is read from block
        // 1, lane 2. Bit 0 of the result means inside.
        const bool in = (block[(i - first) / 4].result[(i - first) % 4] & 1) != 0;
        const bool was = flagged && p.triggerInsideFlags.Test(i);
        if (in)
        {
            if (inside == kActionCallback)
                lists[kParticleTriggerInside].push_back(uint32_t(i));
            if (enter == kActionCallback && !was)
                lists[kParticleTriggerEnter].push_back(uint32_t(i));
            // Not exclusive with the lists above: with inside on callback and enter on kill, the
            // particle is both listed and killed.
            if (inside == kActionKill || enter == kActionKill)
                p.agePercent[i] = kKilledByTrigger;
        }
        else
        {
            if (outside == kActionCallback)
                lists[kParticleTriggerOutside].push_back(uint32_t(i));
            if (was && exit == kActionCallback)
                lists[kParticleTriggerExit].push_back(uint32_t(i));
            if ((was && exit == kActionKill) || outside == kActionKill)
                p.agePercent[i] = kKilledByTrigger;
        }
        // Written only on a change, and after both branches have used the old value.
        if (flagged && in != was)
            p.triggerInsideFlags.Assign(i, in);
    }
}
