#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

#include <algorithm>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/SubEmitterScratch.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

ParticleSystemUpdateContext* CreateParticleUpdateContext(ParticleSystem& system, float deltaTime, int32_t raycastBudget,
    ParticleSystem* const* chain, size_t chainLength)
{
    void* block = AllocateMemory(sizeof(ParticleSystemUpdateContext), 16, kMemTempJobAlloc);
    auto* context = ::new (block) ParticleSystemUpdateContext();
    context->system = &system;
    context->deltaTime = deltaTime;
    context->raycastBudget = raycastBudget;
    if (system.GetModules().externalForces.GetEnabled())
    {
        // The zones are scene objects: read here, on the main thread, never by the job.
        ExternalForcesModule::BeginWindZones(*context);
        ExternalForcesModule::GatherWindZones(*context);
    }
    // Plane and collider references are resolved here, on the main thread, never by the job.
    if (system.GetModules().collision.GetEnabled())
        system.GetModules().collision.PreparePlanes(*context);
    if (system.GetModules().trigger.GetEnabled())
        system.GetModules().trigger.GatherColliders(*context);
    // The template light is a scene object too.
    if (system.GetModules().lights.GetEnabled())
        system.GetModules().lights.ResolveTemplateLight(system, *context);
    const SubModule& sub = system.GetModules().sub;
    if (!sub.GetEnabled() || sub.subEmitters.empty())
        return context;

    // Collected first, so that the list the job keeps is exactly as long as what takes part.
    const size_t listed = sub.GetSubEmittersCount();
    SubEmitterScratch<ParticleSystem*> systems(listed);
    SubEmitterScratch<int32_t> properties(listed);
    int32_t counts[3] = {0, 0, 0};
    const int32_t collected = sub.CollectSubEmitters(&system, systems.data(), properties.data(), counts[0], counts[1], counts[2]);
    // A system further up the chain would have this update emit back into the store its own
    // update walks: it is refused, and its group closes up.
    size_t found = 0;
    size_t kept[3] = {0, 0, 0};
    for (int32_t i = 0, group = 0, groupEnd = counts[0]; i < collected; ++i)
    {
        while (i >= groupEnd && group < 2)
            groupEnd += counts[++group];
        ParticleSystem* target = systems[size_t(i)];
        if (std::find(chain, chain + chainLength, target) != chain + chainLength)
        {
            ReportSubEmitterLoop(target->GetName(), target->GetInstanceID());
            continue;
        }
        systems[found] = target;
        properties[found] = properties[size_t(i)];
        ++found;
        ++kept[group];
    }
    if (found == 0)
        return context;
    context->targets =
        static_cast<ParticleUpdateTarget*>(AllocateMemory(sizeof(ParticleUpdateTarget) * found, 16, kMemTempJobAlloc));
    context->birthCount = kept[0];
    context->collisionCount = kept[1];
    context->deathCount = kept[2];
    for (size_t i = 0; i < found; ++i)
    {
        ParticleSystem* target = systems[i];
        // The parent's job writes the target's particles: their arrays must exist before it runs.
        EnsureRequiredParticleArrays(target->GetParticles(), target->GetModules(), target->GetState(), ParticleRendererNeeds());
        const int32_t kind = i < kept[0] ? 0 : (i < kept[0] + kept[1] ? 1 : 2);
        context->targets[context->targetCount++] = ParticleUpdateTarget{target, kind, properties[i]};
    }
    return context;
}

void DropParticleUpdateTarget(ParticleSystemUpdateContext& context, size_t index)
{
    if (index >= context.targetCount)
        return;
    if (index < context.birthCount)
        --context.birthCount;
    else if (index < context.birthCount + context.collisionCount)
        --context.collisionCount;
    else
        --context.deathCount;
    std::copy(context.targets + index + 1, context.targets + context.targetCount, context.targets + index);
    --context.targetCount;
}

void DestroyParticleUpdateContext(ParticleSystemUpdateContext* context)
{
    if (context == nullptr)
        return;
    if (context->targets != nullptr)
        FreeMemory(context->targets, kMemTempJobAlloc);
    ExternalForcesModule::ReleaseWindZones(*context);
    if (context->lightTemplate != nullptr)
        context->lightTemplate->Release();
    FreeCollisionPlanes(context->collisionPlanes, context->collisionPlaneCount);
    context->~ParticleSystemUpdateContext();
    FreeMemory(context, kMemTempJobAlloc);
}
