#include "Runtime/Particles/System/ParticleSubEmitterGroup.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
constexpr int32_t kWorldCollisionType = 1;

void CollectAlongPath(ParticleSystem& system, dynamic_array<ParticleSubEmitterGroupEntry>& group, int32_t depth,
    dynamic_array<const ParticleSystem*>& path)
{
    const SubModule& sub = system.GetModules().sub;
    if (!sub.GetEnabled())
        return;
    path.push_back(&system);
    for (const ParticleSubEmitterEntry& listed : sub.subEmitters)
    {
        auto* target = static_cast<ParticleSystem*>(ResolveReferenceOfClass(listed.emitter, ParticleSystem::GetClassTypeRecord()));
        // Lists from files and scripts may loop back; following a loop would never end.
        if (target == nullptr || std::find(path.begin(), path.end(), target) != path.end())
            continue;
        // A system met more than once is updated once, after its deepest parent: an entry deeper
        // than this one keeps it, an entry no deeper gives way to this one.
        if (std::any_of(group.begin(), group.end(), [&](const ParticleSubEmitterGroupEntry& entry) {
                return entry.system == target && entry.depth > depth;
            }))
            continue;
        for (ParticleSubEmitterGroupEntry& entry : group)
        {
            if (entry.system == target)
                entry.system = nullptr;
        }
        group.push_back(ParticleSubEmitterGroupEntry{target, &system.GetUpdateFence(), depth});
        CollectAlongPath(*target, group, depth + 1, path);
    }
    path.pop_back();
}

bool MustFinishInSlot(const ParticleSystemModules& modules)
{
    return modules.trigger.GetEnabled() || (modules.collision.GetEnabled() && modules.collision.type == kWorldCollisionType);
}
} // namespace

void CollectSubEmitterTree(ParticleSystem& system, dynamic_array<ParticleSubEmitterGroupEntry>& group, int32_t depth)
{
    dynamic_array<const ParticleSystem*> path(kMemTempAlloc);
    CollectAlongPath(system, group, depth, path);
}

void ScheduleParticleUpdateJobs(ParticleSystem& root, dynamic_array<ParticleSubEmitterGroupEntry>& group,
    dynamic_array<ParticleSystem*>& mustFinish, JobBatchDispatcher& dispatcher, double time, float deltaTime, float unscaledDeltaTime)
{
    group.clear();
    group.push_back(ParticleSubEmitterGroupEntry{&root, nullptr, 0});
    CollectSubEmitterTree(root, group, 0);
    // Every context of the group is made before any of its jobs runs: a parent's job reads its
    // sub-emitters' contexts (their own sub-emitters, for the children they get) while those
    // systems wait for it.
    dynamic_array<ParticleSystemUpdateContext*> contexts(group.size(), nullptr, kMemTempAlloc);
    for (size_t i = 0; i < group.size(); ++i)
    {
        ParticleSystem* system = group[i].system;
        if (system == nullptr)
            continue;
        if (i != 0)
        {
            system->WakeForEmission();
            ParticleSystemState& state = system->GetState();
            state.stopEmitting = true;
            state.stopTime = time;
            // Nothing syncs a system outside the live list at the end of the frame, and an
            // inactive one has nothing to simulate: it only has its emission stopped.
            if (system->GetLiveIndex() < 0)
                continue;
        }
        ParticleSystemUpdateContext* context =
            CreateParticleUpdateContext(*system, system->ChooseDeltaTime(deltaTime, unscaledDeltaTime), system->raycastBudget);
        // A parent's job writes into its sub-emitters' stores; one that already runs on its own
        // would be written to while it runs.
        for (size_t t = 0; t < context->targetCount; ++t)
        {
            ParticleSystem* target = context->targets[t].system;
            if (target == system || !target->IsUpdatePending())
                continue;
            ReportLogEntry("Sub-emitters must be children of the system that spawns them", 0, "", 0, kLogModeError, system->GetInstanceID());
            target->SyncJobs(false);
        }
        contexts[i] = context;
    }
    for (size_t i = 0; i < group.size(); ++i)
    {
        ParticleSystem* system = group[i].system;
        if (contexts[i] == nullptr)
            continue;
        system->SyncJobs(false);
        system->GetState().updateContext = contexts[i];
    }
    for (size_t i = 0; i < group.size(); ++i)
    {
        ParticleSystem* system = group[i].system;
        if (contexts[i] == nullptr)
            continue;
        system->ScheduleUpdate(contexts[i], dispatcher, group[i].dependency);
        if (MustFinishInSlot(system->GetModules()))
            mustFinish.push_back(system);
    }
}
