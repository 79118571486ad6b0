#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

#include "Runtime/Rendering/Lighting/SharedLightData.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
constexpr int32_t kSubEmitterKinds = 3;
} // namespace

namespace
{
// Scratch of a collection: on the stack below this size, under "TempAlloc" from it on.
constexpr size_t kStackScratchBytes = 2000;

// One scratch array of `count` elements: the stack buffer when it fits, else a "TempAlloc" block
// freed with the holder.
template<typename T, size_t kStackBytes>
class SubEmitterScratch
{
public:
    explicit SubEmitterScratch(size_t count)
    {
        if (count * sizeof(T) < kStackBytes)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
            m_Data = m_Heap = static_cast<T*>(AllocateMemory(count * sizeof(T), alignof(T), kMemTempAlloc));
    }
    ~SubEmitterScratch()
    {
        if (m_Heap != nullptr)
            FreeMemory(m_Heap, kMemTempAlloc);
    }
    SubEmitterScratch(const SubEmitterScratch&) = delete;
    SubEmitterScratch& operator=(const SubEmitterScratch&) = delete;
    T& operator[](size_t index) { return m_Data[index]; }

private:
    alignas(T) unsigned char m_Stack[kStackBytes];
    T* m_Data = nullptr;
    T* m_Heap = nullptr;
};
} // namespace

ParticleSystemUpdateContext* CreateParticleUpdateContext(ParticleSystem& system, float deltaTime, int32_t raycastBudget)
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

    // The live entries are gathered first, so the list the job keeps is exactly as long as they are.
    const size_t listed = sub.subEmitters.size();
    SubEmitterScratch<ParticleSystem*, kStackScratchBytes> systems(listed);
    SubEmitterScratch<uint32_t, kStackScratchBytes> properties(listed);
    size_t counts[kSubEmitterKinds] = {0, 0, 0};
    size_t found = 0;
    for (int32_t kind = 0; kind < kSubEmitterKinds; ++kind)
    {
        for (const ParticleSubEmitterEntry& entry : sub.subEmitters)
        {
            if (entry.type != kind)
                continue;
            auto* target = static_cast<ParticleSystem*>(ResolveReferenceOfClass(entry.emitter, ParticleSystem::GetClassTypeRecord()));
            if (target == nullptr)
                continue;
            systems[found] = target;
            properties[found] = uint32_t(entry.properties);
            ++found;
            ++counts[kind];
        }
    }
    if (found == 0)
        return context;
    context->targets =
        static_cast<ParticleUpdateTarget*>(AllocateMemory(sizeof(ParticleUpdateTarget) * found, 16, kMemTempJobAlloc));
    context->birthCount = counts[0];
    context->collisionCount = counts[1];
    context->deathCount = counts[2];
    for (size_t i = 0; i < found; ++i)
    {
        ParticleSystem* target = systems[i];
        // The parent's job writes the target's particles: their arrays must exist before it runs.
        EnsureRequiredParticleArrays(target->GetParticles(), target->GetModules(), target->GetState(), ParticleRendererNeeds());
        const int32_t kind = i < counts[0] ? 0 : (i < counts[0] + counts[1] ? 1 : 2);
        context->targets[context->targetCount++] = ParticleUpdateTarget{target, kind, int32_t(properties[i])};
    }
    return context;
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
