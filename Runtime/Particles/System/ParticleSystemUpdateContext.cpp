#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
constexpr int32_t kSubEmitterKinds = 3;
} // namespace

ParticleSystemUpdateContext* CreateParticleUpdateContext(ParticleSystem& system, float deltaTime, int32_t raycastBudget)
{
    void* block = AllocateMemory(sizeof(ParticleSystemUpdateContext), 16, kMemTempJobAlloc);
    auto* context = ::new (block) ParticleSystemUpdateContext();
    context->system = &system;
    context->deltaTime = deltaTime;
    context->raycastBudget = raycastBudget;
    const SubModule& sub = system.GetModules().sub;
    if (!sub.GetEnabled() || sub.subEmitters.empty())
        return context;
    context->targets = static_cast<ParticleUpdateTarget*>(
        AllocateMemory(sizeof(ParticleUpdateTarget) * sub.subEmitters.size(), alignof(ParticleUpdateTarget), kMemTempJobAlloc));
    for (int32_t kind = 0; kind < kSubEmitterKinds; ++kind)
    {
        for (const ParticleSubEmitterEntry& listed : sub.subEmitters)
        {
            if (listed.type != kind)
                continue;
            auto* target = static_cast<ParticleSystem*>(ResolveReferenceOfClass(listed.emitter, ParticleSystem::GetClassTypeRecord()));
            if (target == nullptr)
                continue;
            // The parent's job writes the target's particles: their arrays must exist before it runs.
            EnsureRequiredParticleArrays(target->GetParticles(), target->GetModules(), target->GetState(), ParticleRendererNeeds());
            context->targets[context->targetCount++] = ParticleUpdateTarget{target, listed.type, listed.properties};
            size_t& kindCount = kind == 0 ? context->birthCount : (kind == 1 ? context->collisionCount : context->deathCount);
            ++kindCount;
        }
    }
    return context;
}

void DestroyParticleUpdateContext(ParticleSystemUpdateContext* context)
{
    if (context == nullptr)
        return;
    if (context->targets != nullptr)
        FreeMemory(context->targets, kMemTempJobAlloc);
    context->~ParticleSystemUpdateContext();
    FreeMemory(context, kMemTempJobAlloc);
}
