/*
 * Ties a system's settings, running state, modules and particle store to the engine: class
 * registration, loading and saving, play control and the hand-over to update jobs. A frame's
 * update is scheduled with a context and stays pending until SyncJobs waits for it and, if time
 * passed, runs FinishUpdate, which delivers messages and passes the bounds to the renderer;
 * UpdateImmediate does both on the calling thread. While an update is pending, its job may be
 * writing the state and the particles. Scripts run inside FinishUpdate and may destroy the system,
 * so callers must check before using it again.
 */
#include "Runtime/Particles/System/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Events/ParticleEventDelivery.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Scripting/ParticleSystemBindings.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Random/ParticleStepTime.h"
#include "Runtime/Particles/System/ParticleBounds.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticlePrewarm.h"
#include "Runtime/Particles/System/ParticleSystemLiveness.h"
#include "Runtime/Particles/System/ParticleSubEmitterGroup.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
constexpr PersistentTypeID kParticleSystemClassID = 198;
// Transfer stamps stored data with this version; on reading, data at version 1 or below gets its
// inherited velocity converted.
constexpr int32_t kParticleSystemStoredVersion = 5;

struct ParticleSystemModuleRegistration
{
    ParticleSystemModuleRegistration() { SetModuleRegistrationHook(kModuleSlotParticleSystem, &RegisterParticleSystemModule); }
};
ParticleSystemModuleRegistration s_ParticleSystemModuleRegistration;

template<typename T>
T* NewOwned(MemLabelIdentifier label)
{
    // Alignment is never below 16, also for types that need less. DeleteOwned must get the same
    // label and the type the block was made with.
    void* block = AllocateMemory(sizeof(T), std::max<size_t>(16, alignof(T)), label);
    return ::new (block) T();
}

template<typename T>
void DeleteOwned(T* object, MemLabelIdentifier label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, label);
}

// The modules block lives as long as the particles: a geometry job may still read both after the
// system is gone.
void ReleaseModules(void* modules, MemLabelIdentifier label)
{
    DeleteOwned(static_cast<ParticleSystemModules*>(modules), label);
}

double CurrentTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ParticleSystem, kParticleSystemClassID)

void RegisterParticleSystemModule()
{
    RegisterCatalogueClass(kParticleSystemClassID, &ParticleSystem::CreateInstance, int32_t(sizeof(ParticleSystem)),
        ClassCallbacks{&ParticleSystem::InitializeClass, nullptr, &ParticleSystem::CleanupClass});
    RegisterParticleSystemRendererClass();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (!callbacks.registerScriptBindings.Contains(&RegisterParticleSystemBindings))
        callbacks.registerScriptBindings.Register(&RegisterParticleSystemBindings);
}

namespace
{
// A mesh the shape emits from changed or went: the tables follow once the system's job is done.
void HandleShapeMeshModified(Object* receiver, int32_t, MessageData*)
{
    auto& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    ShapeModule& shape = system.GetModules().shape;
    shape.meshSource.BuildTriangleTable(shape);
}

void HandleShapeMeshDeleted(Object* receiver, int32_t, MessageData*)
{
    auto& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.meshSource.Forget();
}
} // namespace

void ParticleSystem::InitializeClass()
{
    // Older data names the simulation speed "speed".
    RegisterFieldRename("ParticleSystem", "speed", "simulationSpeed");
    RegisterMeshHandlers();
    StartParticleSystemManager();
    ParticleSystemAnimationBinding::Create();
}

void ParticleSystem::RegisterMeshHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidModifyMeshMessage, &HandleShapeMeshModified, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnDidModifyMeshDeleteMessage, &HandleShapeMeshDeleted, nullptr);
}

void ParticleSystem::CleanupClass()
{
    ParticleSystemAnimationBinding::Destroy();
    StopParticleSystemManager();
}

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    m_ReadOnlyState = NewOwned<ParticleSystemReadOnlyState>(label);
    m_State = NewOwned<ParticleSystemState>(label);
    m_Modules = NewOwned<ParticleSystemModules>(label);
    m_Particles = ParticleSystemParticles::Create(label);
    // From here the store owns the modules: ReleaseModules frees them together with the particles,
    // which is why the destructor does not delete m_Modules itself.
    m_Particles->SetReleaseCompanion(&ReleaseModules, m_Modules);
    m_Modules->shape.meshSource.SetOwner(this);
}

ParticleSystem::~ParticleSystem()
{
    // A listed system would leave a dangling entry for the frame update.
    RemoveFromLiveList();
    // Two jobs can still be writing here: a parent's, held as the spawner fence, and the system's
    // own. Both must end before the state is freed below.
    if (!m_SpawnerFence.IsEmpty())
        SyncFenceNoClear(m_SpawnerFence);
    if (!m_UpdateFence.IsEmpty())
        SyncFence(m_UpdateFence);
    // The modules may outlive the system with its particles; the mesh must not keep pointing here.
    m_Modules->shape.meshSource.Release();
    m_Modules->shape.meshSource.Unlink();
    // The views' lists may hold instances on: each goes when its last holder lets go.
    m_Modules->lights.ReleaseLights();
    const MemLabelIdentifier label = GetMemoryLabel();
    DeleteOwned(m_State, label);
    DeleteOwned(m_ReadOnlyState, label);
    // Lets go of this system's hold; the particles and, with them, the modules are freed only when
    // no geometry job holds them any more.
    m_Particles->Release();
}

void ParticleSystem::AddRequiredRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    const TypeRecord* rendererType = ParticleSystemRenderer::GetClassTypeRecord();
    if (FindComponentOfType(*gameObject, *rendererType) != nullptr)
        return;
    core::string error;
    gameObject->AddComponentInternal(rendererType, nullptr, &error);
    if (!error.empty())
        ReportLogEntry(error.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
}

void ParticleSystem::PostReset()
{
    Super::PostReset();
    AddRequiredRenderer();
    m_ReadOnlyState->Reset();
    // A fresh seed is set after Reset so that Reset cannot overwrite it.
    m_ReadOnlyState->randomSeed = NextParticleSystemSeed();
    m_Modules->ResetAll();
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_ReadOnlyState->CheckConsistency();
    ParticleSystemModules& modules = *m_Modules;
    modules.initial.CheckConsistency();
    modules.shape.CheckConsistency();
    // The emission clamp depends on the length, so the settings must have been clamped before it.
    // Transfer keeps the same order.
    modules.emission.CheckConsistency(m_ReadOnlyState->lengthInSec);
    modules.inheritVelocity.CheckConsistency();
    modules.clampVelocity.CheckConsistency();
    modules.noise.CheckConsistency();
    modules.sizeBySpeed.CheckConsistency();
    modules.rotationBySpeed.CheckConsistency();
    modules.colorBySpeed.CheckConsistency();
    modules.collision.CheckConsistency();
    modules.uv.CheckConsistency();
    modules.trigger.CheckConsistency();
    modules.lights.CheckConsistency();
    modules.trail.CheckConsistency();
    modules.customData.CheckConsistency();
}

void ParticleSystem::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (mode == 0 || mode == 16)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;

    // On an active object the modules are prepared even if nothing plays, and the marks scripts
    // left are dropped. maxSize starts again at 0 because ClampScriptedRecord only ever raises it.
    PrepareModulesForPlay(*m_Modules, m_ReadOnlyState->randomSeed);
    m_State->maxSize = 0.0f;
    m_State->scriptModified = false;
    m_State->scripted3DRotation = false;
    m_State->scriptedNonUniformSize = false;

    if (IsWorldPlaying() && m_ReadOnlyState->playOnAwake)
        Play();
    // Without particles, a system that is not playing, or is culled past its life, has nothing to
    // update and is not added here.
    if (m_Particles->GetParticleCount() == 0 && (IsExpiredWhileCulled() || m_State->playState != kParticlePlaying))
        return;
    AddToLiveList();
}

// Ends whatever job may be writing this system and completes a finished update on the main thread.
// The spawner fence is a copy of a parent's, so it is waited on without clearing and then only
// this copy is emptied. May run scripts through FinishUpdate.
void ParticleSystem::SyncJobs(bool waitForGeometry)
{
    if (!m_SpawnerFence.IsEmpty())
    {
        SyncFenceNoClear(m_SpawnerFence);
        m_SpawnerFence = JobFence();
    }
    if (m_UpdatePending)
    {
        // Cleared before FinishUpdate, whose messages run scripts: one that gets back into
        // SyncJobs finds nothing pending and cannot finish the same update twice.
        m_UpdatePending = false;
        SyncFence(m_UpdateFence);
        const TimeManager* time = GetTimeManager();
        const float delta = time == nullptr ? 0.0f
            : (m_ReadOnlyState->useUnscaledTime ? time->GetUnscaledDeltaTime() : time->GetDeltaTime());
        // With no time passed, the update delivers no messages and hands over no bounds.
        if (delta != 0.0f)
            FinishUpdate();
    }
    // Touches no member, as a script may have destroyed the system in FinishUpdate.
    if (waitForGeometry)
        GetParticleSystemManager().WaitForGeometry();
}

float ParticleSystem::ChooseDeltaTime(float deltaTime, float unscaledDeltaTime) const
{
    return m_ReadOnlyState->useUnscaledTime ? unscaledDeltaTime : deltaTime;
}

void ParticleSystem::ScheduleUpdate(float deltaTime, float unscaledDeltaTime, const JobFence* dependsOn)
{
    SyncJobs(false);
    // A system on its own gets a dispatcher of its own, kicked at once; a group shares the
    // dispatcher its caller passes to the overload below.
    JobBatchDispatcher dispatcher;
    ScheduleUpdate(CreateParticleUpdateContext(*this, ChooseDeltaTime(deltaTime, unscaledDeltaTime), raycastBudget), dispatcher, dependsOn);
    dispatcher.KickJobs();
}

// Takes over the context: the job destroys it when it is done, so the caller must not use it
// afterwards. Meshes for this shape and for the shapes of idle sub-emitters are acquired here,
// before the job that emits from them can start. FinishUpdate releases this system's own mesh.
void ParticleSystem::ScheduleUpdate(ParticleSystemUpdateContext* context, JobBatchDispatcher& dispatcher, const JobFence* dependsOn)
{
    SyncJobs(false);
    AcquireShapeMesh();
    AcquireSubEmitterShapeMeshes(*context);
    m_UpdatePending = true;
    // Captures nothing, so it converts to a plain function; the context carries all it needs. The
    // state's pointer is nulled before the context is destroyed and so does not dangle.
    const JobFunction update = [](void* userData) {
        auto* job = static_cast<ParticleSystemUpdateContext*>(userData);
        ParticleSystemState& running = job->system->GetState();
        running.updateContext = job;
        UpdateParticleSystem(*job->system, false, job->raycastBudget, job->deltaTime);
        running.updateContext = nullptr;
        DestroyParticleUpdateContext(job);
    };
    dispatcher.ScheduleJob(m_UpdateFence, update, context, dependsOn != nullptr ? *dependsOn : JobFence());
}

// Does on the calling thread what ScheduleUpdate and SyncJobs spread over a frame, and steps the
// sub-emitters below as part of it. Since FinishUpdate comes last and runs scripts, the system may
// be gone when this returns.
void ParticleSystem::UpdateImmediate(bool fixedSteps, bool fastForward, int32_t budget, float deltaTime)
{
    ParticleSystemState& state = *m_State;
    // Taken before the transforms are refreshed, so it holds the position of the last update and
    // the emitter's movement can be measured from it.
    state.previousPosition = state.localToWorld.GetPosition();
    UpdateParticleTransforms(*this);
    UpdateParticleRigidbodyVelocity(*this);
    AcquireShapeMesh();
    ParticleSystemUpdateContext* context = CreateParticleUpdateContext(*this, deltaTime, budget);
    AcquireSubEmitterShapeMeshes(*context);
    // The sub-emitters down the tree get no update of their own here: each gets a context of its
    // own (its sub-emitters, planes, colliders) so that what this update emits into it is
    // stepped on, and emits further, as its own update would have done.
    dynamic_array<ParticleSubEmitterGroupEntry> tree(kMemTempAlloc);
    // Started without an entry for this system, so parent is -1 for its direct sub-emitters and
    // GetSubEmitterChain appends this system itself as the root.
    if (context->targetCount != 0)
        CollectSubEmitterTree(*this, tree, 0);
    dynamic_array<ParticleSystem*> chain(kMemTempAlloc);
    for (size_t i = 0; i < tree.size(); ++i)
    {
        ParticleSubEmitterGroupEntry& entry = tree[i];
        ParticleSystem* sub = entry.system;
        // A system that already has a context belongs to another update. Its entry is nulled so
        // that the loop after the update does not destroy a context this call did not make.
        if (sub == nullptr || sub == this || sub->GetState().updateContext != nullptr)
        {
            entry.system = nullptr;
            continue;
        }
        sub->SyncJobs(false);
        GetSubEmitterChain(tree, i, *this, chain);
        // Driven with a ray budget of 0 and with the chain of systems above it, into which it must
        // not emit.
        ParticleSystemUpdateContext* driven = CreateParticleUpdateContext(*sub, deltaTime, 0, chain.data(), chain.size());
        driven->drivenByParent = true;
        sub->AcquireShapeMesh();
        sub->GetState().updateContext = driven;
    }
    state.updateContext = context;
    UpdateParticleSystem(*this, fixedSteps, budget, deltaTime, fastForward);
    state.updateContext = nullptr;
    // The contexts go before FinishUpdate runs scripts, which could otherwise start a nested
    // update and meet pointers from this one.
    for (const ParticleSubEmitterGroupEntry& entry : tree)
    {
        if (entry.system == nullptr)
            continue;
        ParticleSystemState& subState = entry.system->GetState();
        DestroyParticleUpdateContext(const_cast<ParticleSystemUpdateContext*>(subState.updateContext));
        subState.updateContext = nullptr;
    }
    DestroyParticleUpdateContext(context);
    FinishUpdate();
}

void ParticleSystem::AcquireShapeMesh()
{
    ShapeModule& shape = m_Modules->shape;
    if (shape.GetEnabled())
        shape.meshSource.Acquire(shape);
}

void ParticleSystem::AcquireSubEmitterShapeMeshes(const ParticleSystemUpdateContext& context)
{
    // This system's update emits into them; one whose own job runs keeps what it holds.
    for (size_t t = 0; t < context.targetCount; ++t)
    {
        ParticleSystem* target = context.targets[t].system;
        if (target != this && !target->IsUpdatePending())
            target->AcquireShapeMesh();
    }
}

// Main-thread end of an update, after its job or its immediate run. Callers cannot learn from the
// return whether a script destroyed the system; they must look the ID up themselves or touch no
// member.
void ParticleSystem::FinishUpdate()
{
    m_Modules->shape.meshSource.Release();
    // Scripts run inside the messages: one that destroys this system ends the step here. A system
    // leaving the active hierarchy delivers nothing.
    const int32_t self = GetInstanceID();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        if (m_Modules->collision.GetEnabled() && m_Modules->collision.collisionMessages)
        {
            SendParticleCollisionMessages(m_Particles->collisionEvents, self);
            // The ID is looked up again instead of reading a member: after the messages, `this`
            // may be freed, and only its address is compared.
            if (FindObjectByInstanceID(self, false) != this)
                return;
        }
        if (m_Modules->trigger.GetEnabled())
        {
            SendParticleTriggerMessage(self);
            if (FindObjectByInstanceID(self, false) != this)
                return;
        }
    }
    // The lists of particles a trigger met are the frame's only.
    for (dynamic_array<uint32_t>& indices : m_Particles->triggerParticleIndices)
        indices.clear();
    if (m_Modules->lights.GetEnabled())
        RegisterParticleLightsCulling();
    HandBoundsToRenderer();
}

void ParticleSystem::HandBoundsToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* renderer = gameObject != nullptr
        ? static_cast<ParticleSystemRenderer*>(FindComponentOfType(*gameObject, *ParticleSystemRenderer::GetClassTypeRecord()))
        : nullptr;
    if (renderer == nullptr)
        return;
    const ParticleSystemState& state = *m_State;
    // Bounds from (-1, 0, 0) to (3, 2, 2) give centre (1, 1, 1) and extent (2, 1, 1).
    const Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f extent = (state.boundsMax - state.boundsMin) * 0.5f;
    // An empty storage's bounds may be inverted or not numbers: the renderer then has nothing to see.
    if (!(extent.x >= 0.0f && extent.y >= 0.0f && extent.z >= 0.0f))
    {
        renderer->SetBounds(AABB(state.localToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f)));
        return;
    }
    const AABB box(centre, extent);
    if (m_ReadOnlyState->moveWithTransform == kParticleSimulationWorld)
    {
        renderer->SetBounds(box);
        return;
    }
    AABB world;
    TransformAABB(box, state.localToWorld, world);
    renderer->SetBounds(world);
}

void ParticleSystem::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Everything that could read or write the particles, geometry jobs included, ends before they
    // are cleared. stopEmitting is set before Clear so that Clear also moves the play state to
    // stopped.
    SyncJobs(true);
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = CurrentTime();
    Clear();
    SetTransformChangeInterest(false);
    RemoveFromLiveList();
}

// Starts over when needRestart is set and otherwise resumes: Pause clears the flag, so its
// particles and time stay, while Stop and Deactivate set it. A restart draws a new seed only with
// autoRandomSeed; with a fixed seed the random sequences repeat.
void ParticleSystem::Play()
{
    ParticleSystemState& state = *m_State;
    // A sub-emitter's play is its parent's: it only becomes ready to receive particles.
    if (state.isSubEmitter)
    {
        if (state.playState != kParticlePlaying)
        {
            state.playState = kParticlePlaying;
            state.needRestart = true;
            if (m_ReadOnlyState->autoRandomSeed)
                m_ReadOnlyState->randomSeed = NextParticleSystemSeed();
            AddToLiveList();
        }
        return;
    }
    if (state.needRestart)
    {
        if (m_ReadOnlyState->autoRandomSeed)
            m_ReadOnlyState->randomSeed = NextParticleSystemSeed();
        // ClearParticles and not Clear, which would also set a stopped state and recompute the
        // bounds in the middle of a start.
        ClearParticles();
        ReserveExpectedParticles(*m_Particles, *m_Modules);
        state.time = 0.0f;
        state.accumulatedTime = 0.0f;
        // The emission draws restart from the seed too: a replay with it emits the same.
        state.emissionState = ParticleEmissionState();
        state.emissionState.random.InitState(m_ReadOnlyState->randomSeed);
        state.cycleCount = 0;
        state.culled = false;
        state.scriptModified = false;
        state.scripted3DRotation = false;
        state.scriptedNonUniformSize = false;
        // CanCull and Simulate's closed-form placement rest on this value, which is settled here
        // at a restart.
        state.supportsProcedural = ComputeSupportsProcedural(*m_ReadOnlyState, *m_Modules);
        PrepareModulesAndSubEmittersForPlay();
    }
    state.needRestart = false;
    state.playState = kParticlePlaying;
    // A resumed play emits again and measures the emitter's velocity afresh.
    state.stopEmitting = false;
    state.firstUpdate = true;
    UpdateParticleTransforms(*this);
    SetTransformChangeInterest(true);
    AddToLiveList();
}

// Switches on or off whether the particle passes hear of changes to this transform. Without a
// GameObject, hierarchy, dispatcher or registered system it does nothing, and so it does when the
// pose interest already matches, in which case the hierarchy interest is taken to match as well.
void ParticleSystem::SetTransformChangeInterest(bool interested)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const int32_t poseSystem = GetParticleTransformChangeSystem();
    if (transform == nullptr || transform->GetHierarchy() == nullptr || dispatch == nullptr || poseSystem == -1)
        return;
    const uint32_t slot = uint32_t(transform->GetHierarchyIndex());
    if (TransformChangeDispatch::IsSystemInterested(transform->GetHierarchy(), slot, poseSystem) == interested)
        return;
    dispatch->SetSystemInterested(transform->GetHierarchy(), slot, poseSystem, interested);
    if (const int32_t hierarchySystem = GetParticleHierarchyChangeSystem(); hierarchySystem != -1)
        TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetHierarchy(), slot, hierarchySystem, interested);
}

void ParticleSystem::PrepareModulesAndSubEmittersForPlay()
{
    PrepareModulesForPlay(*m_Modules, m_ReadOnlyState->randomSeed);
    // One level of sub-emitters, switched on or not, each with its own seed: a replay repeats
    // their sequences too.
    for (const ParticleSubEmitterEntry& entry : m_Modules->sub.subEmitters)
    {
        auto* target = static_cast<ParticleSystem*>(ResolveReferenceOfClass(entry.emitter, GetClassTypeRecord()));
        if (target != nullptr && target != this)
            PrepareModulesForPlay(*target->m_Modules, target->m_ReadOnlyState->randomSeed);
    }
}

// Brings the particles to a given time and leaves the system paused and out of the live list. With
// `restart` the run begins from a computed start and span; without it the present state is simply
// stepped on by `time`. When a restart finds nothing to simulate, the system ends stopped instead.
void ParticleSystem::Simulate(float time, bool restart, bool fixedSteps)
{
    // The update's messages run scripts, which may destroy this system: nothing of it is touched
    // after an update that did.
    const int32_t self = GetInstanceID();
    const auto destroyed = [this, self] { return FindObjectByInstanceID(self, false) != this; };
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    if (restart)
    {
        PrepareModulesForPlay(*m_Modules, settings.randomSeed);
        state.needRestart = true;
        state.stopEmitting = true;
        state.stopTime = CurrentTime();
        Clear();
        const GameObject* gameObject = GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            Play();
        // The start delay of this play, drawn once and taken from the time first.
        ParticleRandom delay(settings.randomSeed);
        state.startDelay = settings.startDelay.Evaluate(0.0f, delay.GetFloat());
        state.previousPosition = state.localToWorld.GetPosition();
        state.firstUpdate = false;
        // A looping system first runs up to time 0, its prewarm if switched on, and is then
        // stepped by the whole `time` below. A one-shot system goes to `time` in a single run.
        float simulated = settings.looping && time != 0.0f ? 0.0f : time;
        if (simulated != 0.0f && state.time == 0.0f && state.startDelay > 0.0f)
        {
            // With a delay of 2 and a time of 5 this leaves a delay of 0 and 3 to simulate; with a
            // time of 1, a delay of 1 and nothing to simulate.
            const float consumed = std::fmin(state.startDelay, simulated);
            state.startDelay -= consumed;
            simulated -= consumed;
        }
        float span = 0.0f;
        const float fixedStep = GetParticleStepTime(true, settings.useUnscaledTime, 1.0f);
        // The run starts early enough for the longest life down the sub-emitter chain, so that
        // the children of particles born before the last lifetime still stand at the end.
        const float longest = m_Modules->initial.startLifetime.GetValueRange().maximum;
        const auto lookup = [](int32_t id, void*) {
            const auto* sub = static_cast<const ParticleSystem*>(ResolveReferenceOfClass(id, GetClassTypeRecord()));
            if (sub == nullptr)
                return ParticleSubEmitterTarget{};
            const GameObject* owner = sub->GetGameObjectPtr();
            return ParticleSubEmitterTarget{&sub->GetModules(), owner != nullptr ? owner->GetName() : ""};
        };
        const float chain = m_Modules->sub.GetEnabled() ? GetSubEmitterChainLifetime(GetInstanceID(), *m_Modules, longest, lookup, nullptr)
                                                        : longest;
        // False covers a one-shot past its end and times too large for the step; the system is
        // then left empty and stopped, ready for a fresh start.
        if (!ComputeSimulationStart(settings, state, *m_Modules, GetInstanceID(), fixedStep, simulated, chain, span))
        {
            state.needRestart = true;
            state.stopEmitting = true;
            state.stopTime = CurrentTime();
            Clear();
            return;
        }
        state.playState = kParticlePlaying;
        // Particles that follow from time alone are placed in closed form rather than stepped.
        UpdateImmediate(fixedSteps, state.supportsProcedural && !state.scriptModified, 0, span);
        if (destroyed())
            return;
        if (settings.looping && time != 0.0f)
        {
            UpdateImmediate(fixedSteps, false, 0, time);
            if (destroyed())
                return;
        }
    }
    else
    {
        state.playState = kParticlePlaying;
        UpdateImmediate(fixedSteps, false, 0, time);
        if (destroyed())
            return;
    }
    // Pausing without needRestart lets a later Play carry on from the time reached here.
    state.playState = kParticlePaused;
    state.needRestart = false;
    RemoveFromLiveList();
}

void ParticleSystem::Pause()
{
    m_State->playState = kParticlePaused;
    m_State->needRestart = false;
    RemoveFromLiveList();
}

// Catches up on the updates missed while culled: the elapsed time is simulated in one go, split
// where emission was stopped in between, and play then resumes.
void ParticleSystem::OnBecameVisible()
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    if (!state.culled)
        return;
    state.culled = false;
    if (state.playState != kParticlePlaying || !IsWorldPlaying())
        return;
    const double now = CurrentTime();
    const float elapsed = float(now - state.cullTime);
    const float lifetime = m_Modules->initial.startLifetime.GetScalar();
    // A one-shot of length 5 and lifetime 2 culled at time 4 is over once more than 3 seconds have
    // passed. A system that stopped emitting is over when its stop lies further back than one
    // lifetime.
    if ((!settings.looping && state.time + elapsed > settings.lengthInSec + lifetime)
        || (state.stopEmitting && now - state.stopTime > lifetime))
    {
        Stop(kParticleStopEmittingAndClear);
        return;
    }
    // Saved because Play switches emission back on; the values are restored at the end, so a
    // stopped system does not resume emitting.
    const bool stopEmitting = state.stopEmitting;
    const double stopTime = state.stopTime;
    // A looping system is stepped only by the remainder of a cycle: with length 5, 12 missed
    // seconds become 2.
    auto withinCycle = [&](float span) { return settings.looping ? std::fmod(span, settings.lengthInSec) : span; };
    // Culled at 10, stopped at 12 and seen again at 15: 2 seconds run with emission, then 3
    // without.
    if (state.stopTime > state.cullTime)
    {
        // Emission ran until it was stopped, then only the particles lived on.
        const float emitting = float(state.stopTime - state.cullTime);
        state.stopEmitting = false;
        Simulate(withinCycle(emitting), false, true);
        state.stopEmitting = true;
        Simulate(withinCycle(elapsed - emitting), false, true);
    }
    else if (elapsed > 0.0f)
    {
        Simulate(withinCycle(elapsed), false, true);
    }
    // Simulate leaves the system paused and off the live list; Play puts it back without a
    // restart.
    if (const GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Play();
    state.stopEmitting = stopEmitting;
    state.stopTime = stopTime;
}

void ParticleSystem::Stop(ParticleStopBehavior behavior)
{
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = CurrentTime();
    // Particles alive or events waiting may still run out by themselves, and the stop time
    // recorded above stays for the expiry checks. Otherwise Clear empties the system and marks it
    // stopped at once.
    if (behavior == kParticleStopEmitting && (m_Particles->GetParticleCount() != 0 || !m_State->emissionEvents.empty()))
        return;
    Clear();
}

// Empties the store and what was remembered about its particles, without changing the play state
// or the bounds; Clear adds those.
void ParticleSystem::ClearParticles()
{
    ParticleSystemParticles& particles = *m_Particles;
    particles.Resize(0);
    for (dynamic_array<uint32_t>& indices : particles.triggerParticleIndices)
        indices.clear();
    if (const size_t bits = particles.triggerInsideFlags.GetBitCount(); bits != 0)
    {
        particles.triggerInsideFlags.Resize(0);
        particles.triggerInsideFlags.Resize(bits);
    }
    m_State->emissionEvents.clear();
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
    // Surfaces cached for the old particles may be gone or moved by the time new ones arrive.
    m_Modules->collision.ClearCollisionCache();
    // The lights of the cleared particles light nothing more; views holding some keep them.
    m_Modules->lights.instances.Recycle();
    m_State->collisionQueryStart = 0;
}

// While the system still emits, only its particles go and it plays on; with stopEmitting set, the
// play state becomes stopped too.
void ParticleSystem::Clear()
{
    ClearParticles();
    if (m_State->stopEmitting)
        SetStopped();
    RecomputeBounds();
}

void ParticleSystem::SetStopped()
{
    m_State->playState = kParticleStopped;
}

void ParticleSystem::RecomputeBounds()
{
    UpdateParticleBounds(*m_Particles, *m_State, *m_ReadOnlyState, *m_Modules, nullptr, m_Modules->initial.GetGravity());
    HandBoundsToRenderer();
}

bool ParticleSystem::IsExpiredWhileCulled() const
{
    // The qualification is needed: the plain name would find this member instead of the free
    // function.
    return ::IsExpiredWhileCulled(*m_State, *m_ReadOnlyState, *m_Modules, CurrentTime());
}

// The play state alone is not enough: a system culled past its life may still be marked playing,
// yet counts as not playing here and as stopped in IsStopped.
bool ParticleSystem::IsPlaying() const
{
    return !IsExpiredWhileCulled() && m_State->playState == kParticlePlaying;
}

bool ParticleSystem::IsEmitting() const
{
    return !m_State->stopEmitting && IsPlaying();
}

bool ParticleSystem::IsStopped() const
{
    return IsExpiredWhileCulled() || m_State->playState == kParticleStopped;
}

bool ParticleSystem::IsPaused() const
{
    return m_State->playState == kParticlePaused;
}

bool ParticleSystem::IsAliveSingle() const
{
    if (IsExpiredWhileCulled())
        return false;
    return m_State->playState != kParticleStopped || m_Particles->GetParticleCount() != 0;
}

bool ParticleSystem::CanCull() const
{
    // Only a system whose particles follow from time alone can skip updates and be caught up
    // later; script changes rule that out until scriptModified is reset.
    return m_State->supportsProcedural && !m_State->scriptModified;
}

void ParticleSystem::AddToLiveList()
{
    // m_LiveIndex is the system's position in the list, or -1 when it is not listed, and so also
    // guards against a second entry.
    if (m_LiveIndex >= 0)
        return;
    dynamic_array<ParticleSystem*>& live = GetLiveParticleSystems();
    live.push_back(this);
    m_LiveIndex = int32_t(live.size() - 1);
}

void ParticleSystem::RemoveFromLiveList()
{
    if (m_LiveIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& live = GetLiveParticleSystems();
    // A list made anew (the manager was destroyed and made again) no longer holds the system.
    if (size_t(m_LiveIndex) >= live.size() || live[size_t(m_LiveIndex)] != this)
    {
        m_LiveIndex = -1;
        return;
    }
    // The last system fills the gap, so the list order changes: removing B from A, B, C, D leaves
    // A, D, C. If this system is itself the last, its index is written back first and only the
    // final assignment makes it -1.
    ParticleSystem* last = live.back();
    live[size_t(m_LiveIndex)] = last;
    last->m_LiveIndex = m_LiveIndex;
    live.pop_back();
    m_LiveIndex = -1;
}

// Reads or writes the settings and modules. The call order, the names and the Align calls set the
// stored form, so moving one changes the layout existing data is read by; a module's clamp, where
// it has one, follows its transfer at once.
template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    // Every kind clamps the live settings below, and the geometry jobs read the module block.
    SyncJobs(true);
    Super::Transfer(transfer);
    transfer.SetVersion(kParticleSystemStoredVersion);
    ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const int32_t scalingModeBefore = settings.scalingMode;
    transfer.Transfer(settings.lengthInSec, "lengthInSec");
    transfer.Transfer(settings.simulationSpeed, "simulationSpeed");
    transfer.Transfer(settings.stopAction, "stopAction");
    transfer.Transfer(settings.looping, "looping");
    transfer.Transfer(settings.prewarm, "prewarm");
    transfer.Transfer(settings.playOnAwake, "playOnAwake");
    transfer.Transfer(settings.useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(settings.autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(settings.useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();
    transfer.Transfer(settings.startDelay, "startDelay");
    transfer.Align();
    transfer.Transfer(settings.moveWithTransform, "moveWithTransform");
    transfer.Align();
    StoredReference<TransformReferenceNames> customSpace;
    // The stored form is a reference while the settings hold a bare instance ID, so it goes
    // through a temporary both ways.
    customSpace.m_InstanceID = settings.moveWithCustomTransform;
    transfer.Transfer(customSpace, "moveWithCustomTransform");
    settings.moveWithCustomTransform = customSpace.m_InstanceID;
    transfer.Transfer(settings.scalingMode, "scalingMode");
    // The unsigned seed travels as a signed number with the same bits: 4294967295 is stored as -1
    // and read back unchanged.
    int32_t seed = int32_t(settings.randomSeed);
    transfer.Transfer(seed, "randomSeed");
    settings.randomSeed = uint32_t(seed);
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        settings.ConvertOlderForms(transfer);
    // Clamped after the write too: what is stored is what the object held, so stored files keep
    // their bytes, while the live values follow the rules every read applies.
    settings.CheckConsistency();

    // The runtime state is never stored; the modules follow in their stored order, which puts the
    // trail module after the lights module. A module the stored data lacks keeps what it holds,
    // and its clamps still run.
    ParticleSystemModules& modules = *m_Modules;
    transfer.Transfer(modules.initial, "InitialModule");
    modules.initial.CheckConsistency();
    transfer.Transfer(modules.shape, "ShapeModule");
    modules.shape.CheckConsistency();
    transfer.Transfer(modules.emission, "EmissionModule");
    modules.emission.CheckConsistency(settings.lengthInSec);
    transfer.Transfer(modules.size, "SizeModule");
    transfer.Transfer(modules.rotation, "RotationModule");
    transfer.Transfer(modules.color, "ColorModule");
    transfer.Transfer(modules.uv, "UVModule");
    modules.uv.CheckConsistency();
    transfer.Transfer(modules.velocity, "VelocityModule");
    transfer.Transfer(modules.inheritVelocity, "InheritVelocityModule");
    modules.inheritVelocity.CheckConsistency();
    transfer.Transfer(modules.force, "ForceModule");
    transfer.Transfer(modules.externalForces, "ExternalForcesModule");
    transfer.Transfer(modules.clampVelocity, "ClampVelocityModule");
    modules.clampVelocity.CheckConsistency();
    transfer.Transfer(modules.noise, "NoiseModule");
    modules.noise.CheckConsistency();
    transfer.Transfer(modules.sizeBySpeed, "SizeBySpeedModule");
    modules.sizeBySpeed.CheckConsistency();
    transfer.Transfer(modules.rotationBySpeed, "RotationBySpeedModule");
    modules.rotationBySpeed.CheckConsistency();
    transfer.Transfer(modules.colorBySpeed, "ColorBySpeedModule");
    modules.colorBySpeed.CheckConsistency();
    transfer.Transfer(modules.collision, "CollisionModule");
    modules.collision.CheckConsistency();
    transfer.Transfer(modules.trigger, "TriggerModule");
    modules.trigger.CheckConsistency();
    transfer.Transfer(modules.sub, "SubModule");
    transfer.Transfer(modules.lights, "LightsModule");
    modules.lights.CheckConsistency();
    transfer.Transfer(modules.trail, "TrailModule");
    modules.trail.CheckConsistency();
    transfer.Transfer(modules.customData, "CustomDataModule");
    modules.customData.CheckConsistency();
    // The first stored form kept the inherited velocity as a factor of the initial module; it is
    // the inherit-velocity module's constant now. Only a positive factor (not NaN) converts.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        if (transfer.IsVersionAtMost(1) && modules.initial.inheritVelocity > 0.0f)
        {
            // An old factor of 0.5 becomes an enabled module with a constant curve of 0.5.
            modules.inheritVelocity.SetEnabled(true);
            modules.inheritVelocity.curve.Reset(kMinMaxCurveScalar, modules.initial.inheritVelocity);
        }
    }

    if constexpr (TransferFunction::kIsReading)
    {
        // A changed scaling mode changes the emitter's scale the particles are drawn with; the
        // transform pass clears the flag once it refreshed the emitter.
        if (settings.scalingMode != scalingModeBefore)
            m_State->transformDirty = true;
    }
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(ParticleSystem)
