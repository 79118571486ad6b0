/*
 * Each operation starts Walk with a lambda, and WalkParticleSystems calls it, parents first, for
 * the systems it finds, handing over the sub-emitters that system feeds. The visited list is
 * shared by the whole walk and records those sub-emitters, which is how a later system learns that
 * an earlier one already covers it. A lambda that returns true unwinds the recursion at once; the
 * alive query and the simulation use this, the others return false throughout. A sub-emitter that
 * comes before its parent in the walk is not in the list yet and is treated as a system of its
 * own.
 */
#include "Runtime/Particles/System/ParticleSystemHierarchy.h"

#include <algorithm>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"

namespace
{
using ParticleSystemList = dynamic_array<ParticleSystem*>;

bool Contains(const ParticleSystemList& list, const ParticleSystem* system)
{
    return std::find(list.begin(), list.end(), system) != list.end();
}

// `visit(system, its sub-emitters, met as a sub-emitter before)` for every system of the walk;
// it answers true to end the walk.
template<typename Visit>
bool WalkParticleSystems(Transform& transform, bool withChildren, ParticleSystemList& visited, Visit& visit)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    auto* system = gameObject != nullptr
        ? static_cast<ParticleSystem*>(FindComponentOfType(*gameObject, *ParticleSystem::GetClassTypeRecord()))
        : nullptr;
    if (system != nullptr)
    {
        // The jobs are synced before the modules are read or the visitor changes the system; the
        // targets get the same below before they are passed on.
        system->SyncJobs(false);
        // Asked before this system's own targets join the list, so naming itself as a sub-emitter
        // does not make a system count as one here.
        const bool asSubEmitter = Contains(visited, system);
        // The systems the module's collector gives, each once however many types name it.
        ParticleSystemList subEmitters(kMemTempAlloc);
        const SubModule& sub = system->GetModules().sub;
        ParticleSystemList collected(sub.GetEnabled() ? sub.GetSubEmittersCount() : 0, nullptr, kMemTempAlloc);
        int32_t birth = 0, collision = 0, death = 0;
        const int32_t count = sub.CollectSubEmitters(system, collected.data(), nullptr, birth, collision, death);
        for (int32_t i = 0; i < count; ++i)
        {
            ParticleSystem* target = collected[size_t(i)];
            // A target named for birth and again for death comes twice: collected A, B, A gives
            // subEmitters A, B, so an operation reaches A once per parent.
            if (Contains(subEmitters, target))
                continue;
            target->SyncJobs(false);
            subEmitters.push_back(target);
            if (!Contains(visited, target))
                visited.push_back(target);
        }
        if (visit(*system, subEmitters, asSubEmitter))
            return true;
    }
    if (!withChildren)
        return false;
    // Walked over a copy, so that an operation that changes the children cannot disturb the walk.
    const dynamic_array<Transform*> children(transform.GetChildren(), kMemTempAlloc);
    for (Transform* child : children)
    {
        if (child != nullptr && WalkParticleSystems(*child, true, visited, visit))
            return true;
    }
    return false;
}

template<typename Visit>
bool Walk(Transform& transform, bool withChildren, Visit visit)
{
    ParticleSystemList visited(kMemTempAlloc);
    return WalkParticleSystems(transform, withChildren, visited, visit);
}
} // namespace

void PlayParticleSystems(Transform& transform, bool withChildren)
{
    Walk(transform, withChildren, [](ParticleSystem& system, const ParticleSystemList&, bool asSubEmitter) {
        if (asSubEmitter)
        {
            UpdateParticleTransforms(system);
            system.SetTransformChangeInterest(true);
            return false;
        }
        const GameObject* gameObject = system.GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            system.Play();
        return false;
    });
}

void StopParticleSystems(Transform& transform, bool withChildren, ParticleStopBehavior behavior)
{
    Walk(transform, withChildren, [behavior](ParticleSystem& system, const ParticleSystemList& subEmitters, bool asSubEmitter) {
        // The loop comes before the asSubEmitter test, so that where A emits into B and B into C,
        // C is still cleared when the walk reaches B. With any other behavior this function stops
        // no sub-emitter met through its parent, neither here nor at its own turn.
        if (behavior == kParticleStopEmittingAndClear)
        {
            for (ParticleSystem* sub : subEmitters)
                sub->Stop(kParticleStopEmittingAndClear);
        }
        if (!asSubEmitter)
            system.Stop(behavior);
        return false;
    });
}

void PauseParticleSystems(Transform& transform, bool withChildren)
{
    Walk(transform, withChildren, [](ParticleSystem& system, const ParticleSystemList& subEmitters, bool asSubEmitter) {
        // Reached through the parent's list and not through the hierarchy, so a sub-emitter
        // outside the walked Transforms is paused too.
        for (ParticleSystem* sub : subEmitters)
            sub->Pause();
        if (!asSubEmitter)
            system.Pause();
        return false;
    });
}

void ClearParticleSystems(Transform& transform, bool withChildren)
{
    Walk(transform, withChildren, [](ParticleSystem& system, const ParticleSystemList& subEmitters, bool asSubEmitter) {
        for (ParticleSystem* sub : subEmitters)
            sub->Clear();
        if (!asSubEmitter)
            system.Clear();
        return false;
    });
}

bool AreParticleSystemsAlive(Transform& transform, bool withChildren)
{
    return Walk(transform, withChildren, [](ParticleSystem& system, const ParticleSystemList& subEmitters, bool) {
        return system.IsAliveSingle()
            || std::any_of(subEmitters.begin(), subEmitters.end(), [](const ParticleSystem* sub) { return sub->IsAliveSingle(); });
    });
}

void SimulateParticleSystems(Transform& transform, bool withChildren, float time, bool restart, bool fixedSteps)
{
    Walk(transform, withChildren, [=](ParticleSystem& system, const ParticleSystemList& subEmitters, bool asSubEmitter) {
        if (restart)
        {
            // The restart has to precede the parent's Simulate: done afterwards, it would throw
            // away whatever that call had emitted into them.
            for (ParticleSystem* sub : subEmitters)
                sub->Simulate(0.0f, true, fixedSteps);
        }
        if (asSubEmitter)
            return false;
        // A script of the update that destroyed the system may have taken its GameObject, and the
        // children the walk would read next, with it: the walk ends there.
        const int32_t id = system.GetInstanceID();
        system.Simulate(time, restart, fixedSteps);
        return FindObjectByInstanceID(id, false) == nullptr;
    });
}
