#include "Runtime/Particles/System/ParticleSubEmitterGroup.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
constexpr int32_t kWorldCollisionType = 1;

void CollectAlongPath(ParticleSystem& system, dynamic_array<ParticleSubEmitterGroupEntry>& group, int32_t depth, int32_t systemEntry,
    dynamic_array<const ParticleSystem*>& path)
{
    const SubModule& sub = system.GetModules().sub;
    if (!sub.GetEnabled())
        return;
    path.push_back(&system);
    for (const ParticleSubEmitterEntry& listed : sub.subEmitters)
    {
        auto* target = static_cast<ParticleSystem*>(ResolveReferenceOfClass(listed.emitter, ParticleSystem::GetClassTypeRecord()));
        if (target == nullptr)
            continue;
        // Lists from files and scripts may loop back; following a loop would never end.
        if (std::find(path.begin(), path.end(), target) != path.end())
        {
            ReportSubEmitterLoop(target->GetName(), target->GetInstanceID());
            continue;
        }
        // A system met more than once is updated once, after its deepest parent: an entry at least
        // as deep as this one keeps it (collecting it again at the same depth, as a child named for
        // two types would be, doubles the walk at every level), a shallower one gives way.
        if (std::any_of(group.begin(), group.end(), [&](const ParticleSubEmitterGroupEntry& entry) {
                return entry.system == target && entry.depth >= depth;
            }))
            continue;
        for (ParticleSubEmitterGroupEntry& entry : group)
        {
            if (entry.system == target)
                entry.system = nullptr;
        }
        group.push_back(ParticleSubEmitterGroupEntry{target, &system.GetUpdateFence(), depth, systemEntry, target});
        CollectAlongPath(*target, group, depth + 1, int32_t(group.size() - 1), path);
    }
    path.pop_back();
}

// Whether the update of entry `writer` may emit into `target`. The target's job follows its
// entry's parent, and that parent the rest of its chain up to the root: a writer on that chain is
// finished before the target runs and never runs beside another writer. Any other parent (a
// second parent beside the first, or one met at a shallower depth on another branch) would run
// at the same time as the first and write the same store.
bool MayEmitInto(const dynamic_array<ParticleSubEmitterGroupEntry>& group, size_t writer, const ParticleSystem* target)
{
    const auto owner = std::find_if(group.begin(), group.end(), [&](const ParticleSubEmitterGroupEntry& entry) {
        return entry.system == target;
    });
    if (owner == group.end())
        return true;
    for (int32_t at = owner->parent; at >= 0; at = group[size_t(at)].parent)
    {
        if (size_t(at) == writer)
            return true;
    }
    return false;
}

bool MustFinishInSlot(const ParticleSystemModules& modules)
{
    return modules.trigger.GetEnabled() || (modules.collision.GetEnabled() && modules.collision.type == kWorldCollisionType);
}
} // namespace

void CollectSubEmitterTree(ParticleSystem& system, dynamic_array<ParticleSubEmitterGroupEntry>& group, int32_t depth, int32_t systemEntry)
{
    dynamic_array<const ParticleSystem*> path(kMemTempAlloc);
    CollectAlongPath(system, group, depth, systemEntry, path);
}

void GetSubEmitterChain(const dynamic_array<ParticleSubEmitterGroupEntry>& group, size_t index, ParticleSystem& root,
    dynamic_array<ParticleSystem*>& chain)
{
    chain.clear();
    for (int32_t at = index < group.size() ? group[index].parent : -1; at >= 0; at = group[size_t(at)].parent)
        chain.push_back(group[size_t(at)].met);
    // A collection started outside the group has its start system above every entry.
    if (chain.empty() || chain.back() != &root)
        chain.push_back(&root);
}

void ScheduleParticleUpdateJobs(ParticleSystem& root, dynamic_array<ParticleSubEmitterGroupEntry>& group,
    dynamic_array<ParticleSystem*>& mustFinish, JobBatchDispatcher& dispatcher, double time, float deltaTime, float unscaledDeltaTime)
{
    group.clear();
    group.push_back(ParticleSubEmitterGroupEntry{&root, nullptr, 0, -1, &root});
    CollectSubEmitterTree(root, group, 0, 0);
    // Every context of the group is made before any of its jobs runs: a parent's job reads its
    // sub-emitters' contexts (their own sub-emitters, for the children they get) while those
    // systems wait for it.
    dynamic_array<ParticleSystemUpdateContext*> contexts(group.size(), nullptr, kMemTempAlloc);
    dynamic_array<ParticleSystem*> chain(kMemTempAlloc);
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
        if (i != 0)
            GetSubEmitterChain(group, i, root, chain);
        ParticleSystemUpdateContext* context = CreateParticleUpdateContext(
            *system, system->ChooseDeltaTime(deltaTime, unscaledDeltaTime), system->raycastBudget, chain.data(), i != 0 ? chain.size() : 0);
        // A sub-emitter of two parents is emitted into by the one it is updated after.
        for (size_t t = 0; t < context->targetCount;)
        {
            ParticleSystem* target = context->targets[t].system;
            if (target == system || MayEmitInto(group, i, target))
            {
                ++t;
                continue;
            }
            LogOnce("Sub-emitters must be children of the system that spawns them", kLogModeError, system->GetInstanceID());
            DropParticleUpdateTarget(*context, t);
        }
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
    // A sub-emitter left without a job of its own (not live) is still written by its parent's:
    // waiting for it, or destroying it, must wait for that job.
    for (size_t i = 1; i < group.size(); ++i)
    {
        if (group[i].system != nullptr && contexts[i] == nullptr && group[i].dependency != nullptr)
            group[i].system->SetSpawnerFence(*group[i].dependency);
    }
}
