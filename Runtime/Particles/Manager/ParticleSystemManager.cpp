/*
 * Runs the live particle systems through each frame from one manager that is created on demand.
 * The update entry of the player loop refreshes transforms, flags sub-emitters, shares out
 * raycasts, waits for geometry work and then schedules jobs for the top-level systems; the finish
 * entry waits for those jobs and takes systems that have run out off the live list. Callbacks for
 * visible renderers and for light culling wait sooner when they need the results. Start installs
 * these hooks, and Stop removes them before it destroys the manager, because the getter would
 * otherwise create a new one.
 */
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Manager/ParticleTransformHandleSort.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <new>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleRenderNodes.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Particles/System/ParticleSubEmitterGroup.h"
#include "Runtime/Particles/Lights/ParticleLightCulling.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The destroy of a stop action waits for the next delayed-call pass, whatever the clock says.
constexpr float kStopActionDestroyDelay = -100.0f;

// Null until first use and again after DestroyParticleSystemManager. Code outside the create and
// destroy functions goes through GetParticleSystemManager, which fills it in.
ParticleSystemManager* g_Manager = nullptr;

// Lets other modules reach the particle systems through an interface. StartParticleSystemManager
// installs the single instance and StopParticleSystemManager removes it.
class ParticleSystemModuleService : public ParticleSystemModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // The leading :: picks the free function; without it the name would find this method and call
    // itself without end.
    void SyncAllParticleSystems() override { ::SyncAllParticleSystems(); }
};
ParticleSystemModuleService* g_Service = nullptr;
// The two registration indices are -1 while unregistered, which is what
// RegisterParticleTransformSystems tests before it registers.
int32_t g_TransformChangeSystem = -1;
int32_t g_HierarchyChangeSystem = -1;

// Finds the particle system on the GameObject that owns a transform handle. The result is null
// when the hierarchy slot has no Transform, the Transform has no GameObject or the object carries
// no ParticleSystem, so callers have to test it.
ParticleSystem* SystemOfTransform(const TransformHandle& handle)
{
    Transform* transform = handle.hierarchy->transformObjects[handle.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystem*>(FindComponentOfType(*gameObject, *ParticleSystem::GetClassTypeRecord()));
}

// A Transform of a playing system gained or lost children: the systems below take its
// "playOnAwake".
void OnParticleHierarchyChanged(const TransformHandle* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (ParticleSystem* system = SystemOfTransform(handles[i]))
            system->HandPlayOnAwakeToChildren();
    }
}

// Snapshots that follow something besides the system's own Transform are rebuilt every frame.
bool FollowsMoreThanItsTransform(const ParticleSystem& system)
{
    const ShapeModule& shape = system.GetModules().shape;
    // In custom space the simulation follows another Transform, whose moves the dispatch does not
    // report for this system's own handle.
    if (system.GetReadOnlyState().moveWithTransform == kParticleSimulationCustom)
        return true;
    if (!shape.GetEnabled())
        return false;
    // A shape set to a renderer counts only while that reference resolves; with the renderer gone,
    // the system is back to following its own Transform.
    if (shape.type == ShapeModule::kShapeMeshRenderer)
        return ResolveReferenceOfClass(shape.meshRenderer, Component::GetClassTypeRecord()) != nullptr;
    if (shape.type == ShapeModule::kShapeSkinnedMeshRenderer)
        return ResolveReferenceOfClass(shape.skinnedMeshRenderer, Component::GetClassTypeRecord()) != nullptr;
    return false;
}

ParticleSystem* ResolveParticleSystem(int32_t instanceID)
{
    return static_cast<ParticleSystem*>(ResolveReferenceOfClass(instanceID, ParticleSystem::GetClassTypeRecord()));
}

// `descended`: the systems whose lists this walk already followed. A system reached again (a
// child named for two types, or by two parents) is flagged again but not walked again: walking it
// once per way of reaching it doubles the work at every level of a chain.
void FlagSubEmittersOf(ParticleSystem& system, std::vector<const ParticleSystem*>& path,
    std::unordered_set<const ParticleSystem*>& descended)
{
    const SubModule& sub = system.GetModules().sub;
    // The insert doubles as the test for a repeat visit: its second value is false if the system
    // was already in the set.
    if (!sub.GetEnabled() || !descended.insert(&system).second)
        return;
    path.push_back(&system);
    for (const ParticleSubEmitterEntry& entry : sub.subEmitters)
    {
        ParticleSystem* target = ResolveParticleSystem(entry.emitter);
        // An entry that resolves to nothing, or that names its own system, is passed over without
        // a report.
        if (target == nullptr || target == &system)
            continue;
        // Say live A names idle B, and B names A back. The walk from A flags B and goes into it,
        // finds A on the path, reports the loop and leaves A unflagged by this walk.
        if (std::find(path.begin(), path.end(), target) != path.end())
        {
            ReportSubEmitterLoop(target->GetName(), target->GetInstanceID());
            continue;
        }
        ParticleSystemState& state = target->GetState();
        // A sub-emitter does not emit by itself; its parent drives it. With stopEmitting set it
        // can also leave the live list once its particles are gone.
        state.stopEmitting = true;
        state.scriptModified = true;
        state.isSubEmitter = true;
        // Live targets are not followed here, because FlagParticleSubEmitters starts a walk of its
        // own from each live system.
        if (target->GetLiveIndex() < 0)
            FlagSubEmittersOf(*target, path, descended);
    }
    path.pop_back();
}

// A scene's systems that played on awake get their first update and end-of-frame pass at once.
void OnSceneActivated(int64_t, ApplyLoadedStateQueue&, int32_t)
{
    UpdateAndFinishAllParticleSystems();
}

// Surfaces cached by the world collisions belonged to the scenes before; the loaded scene's
// colliders replace them.
void OnLevelLoaded()
{
    for (ParticleSystem* system : GetLiveParticleSystems())
    {
        // Jobs still running are waited for first, since they may be using the collision cache
        // that is cleared next.
        system->SyncJobs(false);
        system->GetModules().collision.ClearCollisionCache();
    }
}

// What the end of one system's play does to its GameObject.
void RunStopAction(ParticleSystem& system)
{
    const int32_t action = system.GetReadOnlyState().stopAction;
    GameObject* gameObject = system.GetGameObjectPtr();
    // Nothing happens without an action or a GameObject, for a sub-emitter, whose end is not the
    // end of the whole effect, or while the world is not playing, so that stopping an effect then
    // does not disable or destroy its object.
    if (action == 0 || gameObject == nullptr || system.GetState().isSubEmitter || !IsWorldPlaying())
        return;
    if (action == kParticleStopActionDisable)
        gameObject->SetActive(false);
    else if (action == kParticleStopActionDestroy)
        DestroyObjectDelayed(gameObject, kStopActionDestroyDelay);
}
} // namespace

ParticleSystemManager::ParticleSystemManager()
    : liveSystems(kMemManager)
    , seedGenerator(uint32_t(std::time(nullptr)))
    , topLevel(kMemManager)
    , group(kMemManager)
    , mustFinish(kMemManager)
{
    liveSystems.reserve(32);
}

ParticleSystemManager::~ParticleSystemManager()
{
    // The fences are let go without waiting. Work that must be done before the manager goes has to
    // be waited for earlier, through WaitForGeometry.
    for (JobFence& fence : geometryFence)
        ClearFenceWithoutSync(fence);
}

// Records the graphics fence for one of two geometry slots, for WaitForGeometry to wait on. A
// value of 0 means no fence, and any slot other than 0 or 1 is ignored.
void ParticleSystemManager::SetGeometryGfxFence(int32_t slot, uint32_t fence)
{
    if (slot == 0 || slot == 1)
        geometryGfxFence[slot] = fence;
}

void ParticleSystemManager::SetGeometryFence(int32_t slot, const JobFence& fence)
{
    if (slot != 0 && slot != 1)
        return;
    // The new fence replaces the old one instead of being combined with it, so WaitForGeometry
    // waits just for the work recorded last in a slot.
    ClearFenceWithoutSync(geometryFence[slot]);
    geometryFence[slot] = fence;
}

// Blocks until the geometry work recorded in both slots is done. UpdateAllParticleSystems calls it
// before it schedules jobs that change the particles from which that geometry is built.
void ParticleSystemManager::WaitForGeometry()
{
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        if (geometryGfxFence[slot] != 0)
        {
            if (GfxDevice* device = GetGfxDevice())
                device->WaitOnCPUFence(geometryGfxFence[slot]);
            // Reset even when there is no device to wait on, so a stale number is not waited for
            // on a later device.
            geometryGfxFence[slot] = 0;
        }
        if (!geometryFence[slot].IsEmpty())
            SyncFence(geometryFence[slot]);
    }
}

void CreateParticleSystemManager()
{
    // Makes repeated calls harmless to the existing manager, so both the getter and the module's
    // start can call this freely.
    if (g_Manager != nullptr)
        return;
    // The manager is built in place in memory taken under kMemManager, which is why destroying it
    // needs an explicit destructor call and a FreeMemory with the same label.
    void* block = AllocateMemory(sizeof(ParticleSystemManager), 16, kMemManager);
    g_Manager = ::new (block) ParticleSystemManager();
}

void DestroyParticleSystemManager()
{
    if (g_Manager == nullptr)
        return;
    // Systems still listed leave the list with it.
    while (!g_Manager->liveSystems.empty())
        g_Manager->liveSystems.back()->RemoveFromLiveList();
    g_Manager->~ParticleSystemManager();
    FreeMemory(g_Manager, kMemManager);
    g_Manager = nullptr;
}

// Creates the manager on first use, so this never returns a null reference, but a call made after
// the manager was destroyed brings up a fresh one with an empty live list.
ParticleSystemManager& GetParticleSystemManager()
{
    CreateParticleSystemManager();
    return *g_Manager;
}

dynamic_array<ParticleSystem*>& GetLiveParticleSystems()
{
    return GetParticleSystemManager().liveSystems;
}

// All callers draw from one shared generator, so each call advances the sequence for the next.
uint32_t NextParticleSystemSeed()
{
    return GetParticleSystemManager().seedGenerator.Get();
}

// Gives each system its number of world-collision raycasts for this frame. Systems of quality 0 or
// lower get one per particle outside the budget; the others share it in two rounds, an even share
// first and then the remainder in list order. With a budget of 100 and counts of 10, 80 and 60,
// the share is 33 and the first round gives 10, 33 and 33. The 24 left over go to the second
// system, which ends with 57.
void DistributeParticleRaycastBudget(int32_t budget)
{
    std::vector<ParticleSystem*> shared;
    for (ParticleSystem* system : GetLiveParticleSystems())
    {
        const CollisionModule& collision = system->GetModules().collision;
        // The interval and countdown restart only when the quality has changed since the last
        // call; otherwise the countdown would be reset each frame and never run out.
        if (collision.quality != system->collisionQualitySeen)
        {
            system->raycastInterval = collision.quality == 2 ? 4 : 0;
            system->raycastCountdown = system->raycastInterval;
            system->collisionQualitySeen = collision.quality;
        }
        // Cleared for each system, so one that no longer queries the world does not keep last
        // frame's budget.
        system->raycastBudget = 0;
        if (system->QueriesWorldCollisionsNow())
        {
            const int32_t count = int32_t(system->GetParticles().GetParticleCount());
            if (collision.quality <= 0)
                system->raycastBudget = count;
            else
                shared.push_back(system);
        }
        // Runs down to 0 and then starts over. With an interval of 4 it passes through 4, 3, 2, 1
        // and 0, so it reaches 0 once in five calls; with an interval of 0 it stays at 0.
        if (system->raycastCountdown != 0)
            --system->raycastCountdown;
        else
            system->raycastCountdown = system->raycastInterval;
    }
    // Also guards the division by the number of sharing systems below.
    if (shared.empty())
        return;
    // Rounds down, and a budget below zero gives 0. With 2 rays for 3 systems the share is 0, and
    // the second round hands both rays to the first systems that can use them.
    const int32_t share = std::max(budget / int32_t(shared.size()), 0);
    for (ParticleSystem* system : shared)
    {
        system->raycastBudget = std::min(int32_t(system->GetParticles().GetParticleCount()), share);
        budget = std::max(budget - system->raycastBudget, 0);
    }
    for (ParticleSystem* system : shared)
    {
        // A system never gets more rays than it has particles; what it cannot use stays in the
        // budget for those after it.
        const int32_t more = std::min(budget, int32_t(system->GetParticles().GetParticleCount()) - system->raycastBudget);
        system->raycastBudget += more;
        budget -= more;
    }
}

// Hands the forces that particle collisions gathered to the physics modules. It runs after the
// mustFinish systems have been synced, so the lists that those jobs fill are complete.
void ApplyParticleColliderForces()
{
    for (ParticleSystem* system : GetLiveParticleSystems())
    {
        dynamic_array<PhysicsParticleForce>& forces = system->GetState().colliderForces;
        if (forces.empty())
            continue;
        // Any mode other than 0 goes to 2D physics, which takes body pointers and drops the z of
        // force and point; mode 0 passes the whole list on to the 3D interface.
        if (system->GetModules().collision.collisionMode != 0)
        {
            dynamic_array<Physics2DForceAtPoint> forces2D(kMemTempAlloc);
            forces2D.reserve(forces.size());
            for (const PhysicsParticleForce& force : forces)
            {
                auto* body = static_cast<Component*>(FindObjectByInstanceID(force.bodyInstanceID, false));
                // The forces carry instance IDs, and a body may have been destroyed since its ID
                // was recorded.
                if (body == nullptr)
                    continue;
                forces2D.push_back(Physics2DForceAtPoint{{force.force[0], force.force[1]}, 0.0f, {force.point[0], force.point[1]}, 0.0f, body});
            }
            if (!forces2D.empty())
                GetPhysics2DModuleInterface().ApplyForcesAtPoints(forces2D.data(), int32_t(forces2D.size()));
        }
        else
        {
            GetPhysicsQueryInterface().ApplyParticleCollisionForces(forces);
        }
        // Emptied once applied, or the same forces would push the bodies again on the next update.
        forces.clear();
    }
}

// Rebuilds the isSubEmitter flags from the current modules. UpdateAllParticleSystems relies on
// this before it picks the top-level systems.
void FlagParticleSubEmitters()
{
    dynamic_array<ParticleSystem*>& live = GetLiveParticleSystems();
    // All live flags are cleared before the first walk; clearing them along the way would undo
    // what an earlier system's walk had just set.
    for (ParticleSystem* system : live)
        system->GetState().isSubEmitter = false;
    std::vector<const ParticleSystem*> path;
    // Walked afresh from every live system: whether a loop back to the walk's start is flagged
    // depends on where the walk started.
    std::unordered_set<const ParticleSystem*> descended;
    for (size_t i = 0; i < live.size(); ++i)
    {
        descended.clear();
        FlagSubEmittersOf(*live[i], path, descended);
    }
}

namespace
{
// At the module's start, or on first use where the dispatches came up after it (tools, tests).
void RegisterParticleTransformSystems()
{
    // Position, rotation and scale changes are registered without a callback and fetched by
    // UpdateParticleTransformPass, while child changes call OnParticleHierarchyChanged. Each index
    // is tested by itself, so a dispatch that comes up later can still be registered on a later
    // call.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && g_TransformChangeSystem == -1)
        g_TransformChangeSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch(); dispatch != nullptr && g_HierarchyChangeSystem == -1)
        g_HierarchyChangeSystem = dispatch->RegisterSystem(kChildrenChanged, &OnParticleHierarchyChanged);
}
} // namespace

int32_t GetParticleTransformChangeSystem()
{
    RegisterParticleTransformSystems();
    return g_TransformChangeSystem;
}

int32_t GetParticleHierarchyChangeSystem()
{
    RegisterParticleTransformSystems();
    return g_HierarchyChangeSystem;
}

// Refreshes the stored transforms and rigidbody velocities of systems that moved. The handles come
// from three sources: the change dispatch, systems marked dirty, and systems that follow something
// besides their own Transform.
void UpdateParticleTransformPass()
{
    dynamic_array<TransformHandle> changed(kMemTempAlloc);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && GetParticleTransformChangeSystem() != -1)
        dispatch->GetChangedTransformHandles(g_TransformChangeSystem, changed);
    bool added = false;
    for (ParticleSystem* system : GetLiveParticleSystems())
    {
        ParticleSystemState& state = system->GetState();
        // Taken for each live system, moved or not, so one that stands still ends up with equal
        // previous and current positions and shows no movement.
        state.previousPosition = state.localToWorld.GetPosition();
        const bool dirty = state.transformDirty;
        // The mark is cleared even if the system has no Transform to update; the copy above
        // decides whether it is added to the list.
        state.transformDirty = false;
        const Transform* transform = system->GetGameObjectPtr() != nullptr ? system->GetGameObjectPtr()->GetTransform() : nullptr;
        if (transform != nullptr && transform->GetHierarchy() != nullptr && (dirty || FollowsMoreThanItsTransform(*system)))
        {
            changed.push_back(transform->GetTransformAccess());
            added = true;
        }
    }
    if (added)
    {
        // A dirty system may also have been reported by the dispatch. With A reported, and then
        // dirty A and custom-space B added, the list is A, A, B and shrinks to A and B. A second
        // visit to A would take previousPosition again after its transforms had already been
        // updated.
        changed.resize_uninitialized(SortAndDropRepeatedTransformHandles(changed.data(), changed.data() + changed.size()));
    }
    for (const TransformHandle& handle : changed)
    {
        ParticleSystem* system = SystemOfTransform(handle);
        if (system == nullptr)
            continue;
        ParticleSystemState& state = system->GetState();
        // Has to come before UpdateParticleTransforms, while localToWorld still holds the old
        // pose. Taking it here also covers a reported system that the loop over the live list did
        // not reach.
        state.previousPosition = state.localToWorld.GetPosition();
        UpdateParticleTransforms(*system);
        UpdateParticleRigidbodyVelocity(*system);
    }
}

// The order matters: transforms and sub-emitter flags must be current before jobs are scheduled,
// and geometry work must be finished before those jobs change the particles. Collider forces come
// last, once the jobs that had to finish are done.
void UpdateAllParticleSystems()
{
    ParticleSystemManager& manager = GetParticleSystemManager();
    UpdateParticleTransformPass();
    // Without a time manager the manager keeps the delta times it already had.
    if (const TimeManager* time = GetTimeManager())
    {
        manager.deltaTime = time->GetDeltaTime();
        manager.unscaledDeltaTime = time->GetUnscaledDeltaTime();
    }
    FlagParticleSubEmitters();
    const QualitySettings* quality = GetQualitySettingsForReading();
    // Without quality settings the budget is 0, which leaves the sharing systems without rays but
    // not those of quality 0 or lower.
    DistributeParticleRaycastBudget(quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0);
    manager.WaitForGeometry();
    // The top-level systems; their sub-emitters are their parents' to drive.
    dynamic_array<ParticleSystem*>& topLevel = manager.topLevel;
    topLevel.clear();
    for (ParticleSystem* system : GetLiveParticleSystems())
    {
        if (!system->GetState().isSubEmitter)
            topLevel.push_back(system);
    }
    // The bodies' poses that the jobs' collisions and the emitters' velocities read are current.
    if (!topLevel.empty())
    {
        GetPhysics2DModuleInterface().SyncTransformsIfAuto();
        GetPhysicsModuleInterface().AutoSyncTransforms();
    }
    const TimeManager* time = GetTimeManager();
    // The current time falls back to 0 when there is no time manager.
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    // Collider forces and trigger and world-collision results must be in before the scripts run.
    dynamic_array<ParticleSystem*>& mustFinish = manager.mustFinish;
    mustFinish.clear();
    // The workers get the frame's jobs in batches of up to a hundred, the rest once every group is
    // scheduled.
    constexpr int32_t kJobsPerBatch = 100;
    JobBatchDispatcher dispatcher(kJobScheduleDefault, kJobsPerBatch);
    for (ParticleSystem* system : topLevel)
        ScheduleParticleUpdateJobs(*system, manager.group, mustFinish, dispatcher, now, manager.deltaTime, manager.unscaledDeltaTime);
    // Sends off the last batch, which may hold fewer than a hundred jobs, before the loop below
    // starts waiting for some of them.
    dispatcher.KickJobs();
    for (size_t i = mustFinish.size(); i-- > 0;)
        mustFinish[i]->SyncJobs(false);
    ApplyParticleColliderForces();
}

// Waits for each live system's jobs, then retires those that have nothing left to do: stopped,
// unlisted, no longer registered for transform changes, and finally put through their stop action.
void FinishAllParticleSystems()
{
    dynamic_array<ParticleSystem*>& live = GetLiveParticleSystems();
    for (size_t i = 0; i < live.size();)
    {
        ParticleSystem& system = *live[i];
        system.SyncJobs(false);
        // Both conditions are needed. A stopped system stays until its last particle dies, and one
        // that still emits stays even while it has no particles.
        if (system.GetParticles().GetParticleCount() != 0 || !system.GetState().stopEmitting)
        {
            ++i;
            continue;
        }
        // Leaving moves the last system into this place, which is looked at next.
        system.SetStopped();
        system.SetTransformChangeInterest(false);
        system.RemoveFromLiveList();
        // The reference is to the system itself and not to its place in the list, so it can still
        // be used after the removal.
        RunStopAction(system);
    }
}

// Runs both halves of the frame back to back; scene activation uses it so that new systems do not
// wait for the player loop.
void UpdateAndFinishAllParticleSystems()
{
    UpdateAllParticleSystems();
    FinishAllParticleSystems();
}

void SyncAllParticleSystems()
{
    for (ParticleSystem* system : GetLiveParticleSystems())
        system->SyncJobs(false);
}

void OnParticleRenderersVisible(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& worldToCamera)
{
    // The geometry the renderers draw is built from the particles, which must be settled first.
    SyncAllParticleSystems();
    ScheduleParticleGeometryJobsForView(renderers, count, culling, worldToCamera);
}

// Waits just for systems whose lights module is enabled, so that their placed lights are settled
// before culling reads them; the jobs of other systems may go on running.
void OnParticleLightsCulling()
{
    for (ParticleSystem* system : GetLiveParticleSystems())
    {
        if (system->GetModules().lights.GetEnabled())
            system->SyncJobs(false);
    }
}

void RegisterParticleLightsCulling()
{
    CallbackArray<>& lights = GetCallbackRegistry().lightCulling;
    // The test keeps the callback listed once, however often this is called.
    if (!lights.Contains(&OnParticleLightsCulling))
        lights.Register(&OnParticleLightsCulling);
}

// Installs the player loop entries, callbacks, transform registrations and the module service. It
// may be called again while running, since the callbacks and the service added here are tested for
// before they are added.
void StartParticleSystemManager()
{
    CreateParticleSystemManager();
    SetPlayerLoopEntry(kParticleUpdateLoopEntry, &UpdateAllParticleSystems);
    SetPlayerLoopEntry(kParticleFinishLoopEntry, &FinishAllParticleSystems);
    // Once only, however often the module starts; a full list reports itself and stays as it is.
    CallbackArray<int64_t, ApplyLoadedStateQueue&, int32_t>& activated = GetCallbackRegistry().sceneActivated;
    if (!activated.Contains(&OnSceneActivated))
        activated.Register(&OnSceneActivated);
    CallbackArray<>& loaded = GetCallbackRegistry().levelLoaded;
    if (!loaded.Contains(&OnLevelLoaded))
        loaded.Register(&OnLevelLoaded);
    CallbackRegistry::RendererPreparationList& visible = GetCallbackRegistry().visibleRendererCulling[kRendererTypeParticleSystem];
    if (!visible.Contains(&OnParticleRenderersVisible))
        visible.Register(&OnParticleRenderersVisible);
    RegisterParticleTransformSystems();
    RegisterParticleRendererCallbacks();
    InstallParticleLightCulling();
    if (g_Service == nullptr)
    {
        void* block = AllocateMemory(sizeof(ParticleSystemModuleService), alignof(ParticleSystemModuleService), kMemParticles);
        g_Service = ::new (block) ParticleSystemModuleService();
        SetParticleSystemModuleInterface(g_Service);
    }
}

// Undoes StartParticleSystemManager. The loop entries go first and the manager last, because any
// call that reaches the getter after the destroy would create the manager anew.
void StopParticleSystemManager()
{
    SetPlayerLoopEntry(kParticleUpdateLoopEntry, nullptr);
    SetPlayerLoopEntry(kParticleFinishLoopEntry, nullptr);
    GetCallbackRegistry().sceneActivated.Unregister(&OnSceneActivated);
    GetCallbackRegistry().levelLoaded.Unregister(&OnLevelLoaded);
    GetCallbackRegistry().visibleRendererCulling[kRendererTypeParticleSystem].Unregister(&OnParticleRenderersVisible);
    GetCallbackRegistry().lightCulling.Unregister(&OnParticleLightsCulling);
    UninstallParticleLightCulling();
    UnregisterParticleRendererCallbacks();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->UnregisterSystem(g_TransformChangeSystem);
    // Back to -1, so that a later start registers again instead of using an index that is no
    // longer valid.
    g_TransformChangeSystem = -1;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        dispatch->UnregisterSystem(g_HierarchyChangeSystem);
    g_HierarchyChangeSystem = -1;
    if (g_Service != nullptr)
    {
        // The interface is cleared only if it is still this service, so one installed by someone
        // else in the meantime stays in place.
        if (&GetParticleSystemModuleInterface() == g_Service)
            SetParticleSystemModuleInterface(nullptr);
        // Mirrors the placement new in StartParticleSystemManager: an explicit destructor call,
        // then the memory given back under the label it was taken with.
        g_Service->~ParticleSystemModuleService();
        FreeMemory(g_Service, kMemParticles);
        g_Service = nullptr;
    }
    DestroyParticleSystemManager();
}
