#pragma once
// The particle system component (class 198): one emitter with its main settings, its runtime
// state, its 22 modules and the storage of its live particles. It has no enabled flag. The
// renderer on the same GameObject draws it. Main thread; the system's update job writes the state
// and the particles, so settings change only after that job is synced.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class JobBatchDispatcher;
class ParticleSystemModules;
struct ParticleSystemUpdateContext;
struct ParticleEmitParameters;
struct ParticleRecord;
struct Vector4f;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// How Stop ends a play.
enum ParticleStopBehavior : int32_t
{
    kParticleStopEmittingAndClear = 0,
    kParticleStopEmitting = 1,
};

class ParticleSystem : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleSystem, Component)

public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    /// A new component: a renderer on the GameObject (a refusal is logged), the default settings,
    /// a fresh seed and every module at its defaults.
    void PostReset() override;
    /// Loads run the range clamps of the main settings, then of every module.
    void CheckConsistency() override;
    /// Class set-up: older data's name of the simulation speed, the manager with its loop entries
    /// and the module's interface. The clean-up takes them down.
    static void InitializeClass();
    static void CleanupClass();
    /// The handlers of a shape's mesh: "OnDidModifyMesh" rebuilds its tables,
    /// "OnDidModifyMeshDelete" forgets the mesh (both after the system's job). Needs the message
    /// table numbered and not yet built.
    static void RegisterMeshHandlers();
    /// Holds the shape's mesh geometry for the emissions to come (main thread, jobs synced);
    /// the end of the update lets it go.
    void AcquireShapeMesh();
    /// The same for the sub-emitters this update emits into (their own update lets it go).
    void AcquireSubEmitterShapeMeshes(const ParticleSystemUpdateContext& context);

    /// Finishes a pending update of the system (its fence synced; the finishing step only when the
    /// frame's delta time, unscaled with "useUnscaledTime", is not 0); with `waitForGeometry` also
    /// waits for the last geometry submissions. Every reader and writer of a setting calls it first.
    void SyncJobs(bool waitForGeometry);
    /// The main-thread step after a finished update: the frame's trigger lists emptied and the
    /// particles' world bounds handed to the renderer.
    void FinishUpdate();
    /// Schedules the system's update for this frame's delta time (its unscaled one with
    /// "useUnscaledTime") as a job, after `dependsOn` when given; the system then belongs to the
    /// job until SyncJobs.
    void ScheduleUpdate(float deltaTime, float unscaledDeltaTime, const JobFence* dependsOn = nullptr);
    /// The same with a prepared context (the job frees it), batched on `dispatcher`: the job waits
    /// for the dispatcher's kick.
    void ScheduleUpdate(ParticleSystemUpdateContext* context, JobBatchDispatcher& dispatcher, const JobFence* dependsOn);
    /// One update on the calling thread, by `deltaTime` (in fixed steps when asked, fast-forward
    /// only for a system whose particles follow from time alone), with the emitter's pose taken
    /// afresh and standing still meanwhile, then the step after an update. Simulate runs it with no
    /// raycast budget.
    void UpdateImmediate(bool fixedSteps, bool fastForward, int32_t raycastBudget, float deltaTime);
    /// This frame's delta time for the system: the unscaled one with "useUnscaledTime".
    float ChooseDeltaTime(float deltaTime, float unscaledDeltaTime) const;
    bool IsUpdatePending() const { return m_UpdatePending; }
    const JobFence& GetUpdateFence() const { return m_UpdateFence; }
    /// The update job of the parent that emits into this system this frame: SyncJobs and the
    /// destructor wait for it too, which matters when this system has no job of its own behind it.
    void SetSpawnerFence(const JobFence& fence) { m_SpawnerFence = fence; }
    /// After a load into an active GameObject: the modules' load hooks, the script flags cleared,
    /// a play when the world plays and the system plays on awake, and a place in the live list
    /// while there is work. Modes 0 (fresh) and 16 do none of it.
    void ApplyLoadedState(int32_t mode) override;
    /// Leaving the active hierarchy: the pending update finished, the system stopped, cleared
    /// and out of the live list.
    void Deactivate(int32_t deactivationMode) override;

    /// After the component's fields the main settings: "lengthInSec", "simulationSpeed",
    /// "stopAction", the six flags "looping", "prewarm", "playOnAwake", "useUnscaledTime",
    /// "autoRandomSeed", "useRigidbodyForVelocity" (aligned), "startDelay" (aligned),
    /// "moveWithTransform" (aligned), "moveWithCustomTransform", "scalingMode", "randomSeed".
    /// The runtime state is never stored. The 22 modules follow, each under its class name, in the
    /// stored order (the trail module after the lights module). Older data's "speed" is read as
    /// "simulationSpeed".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Plays from the beginning after a stop, resumes after a pause or while playing (emission
    /// stopped by a script's particles starts again). A restart also runs the play hooks of the
    /// modules of every system the sub-emitter list names. A sub-emitter never restarts here: it
    /// only starts playing, for its parent to restart.
    void Play();
    /// Particles and time stay; the next Play resumes.
    void Pause();
    /// Advances the system by `time` seconds on the calling thread (in fixed steps when asked)
    /// and leaves it paused. With `restart` it first plays from the beginning: the start delay
    /// takes its share of the time, and only the span the particles alive at the end need is
    /// simulated (nothing for a one-shot system past its end).
    void Simulate(float time, bool restart, bool fixedSteps);
    /// The renderer became visible: a system culled while the world played catches up by the time
    /// it missed (within one cycle when looping; emission stopped in between is honoured) and plays
    /// on, or is stopped and cleared when its particles must all have died meanwhile.
    void OnBecameVisible();
    /// Emission stops. kParticleStopEmitting lets the live particles and the queued emissions run
    /// out; otherwise, or with nothing left to live out, the system is cleared and stopped at once.
    void Stop(ParticleStopBehavior behavior);
    /// No particles, no trigger lists; a stopped emission also ends the play.
    void Clear();
    void ClearParticles();
    void SetStopped();

    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsStopped() const;
    bool IsPaused() const;
    /// Still has something to do: playing, paused, or particles alive.
    bool IsAliveSingle() const;
    /// A closed-form motion that no script changed: it may stop simulating while invisible.
    bool CanCull() const;
    bool IsExpiredWhileCulled() const;

    // Script-facing settings. Each stores what it is given, without the load clamps; the callers
    // sync the system's jobs first.
    /// A fixed seed: automatic seeding is switched off.
    void SetRandomSeed(uint32_t seed);
    /// Stored as given: a time past the duration is not wrapped.
    void SetTime(float time);
    /// Sets "playOnAwake" on the whole tree of particle systems this one belongs to: from the
    /// topmost particle-system ancestor down through every child with a particle system (a child
    /// without one ends its branch).
    void SetPlayOnAwake(bool playOnAwake);
    /// The start speed, lifetime and gravity modifier scalars: a script changed the motion, so the
    /// system can no longer be culled until it restarts. The size and rotation scalars do not.
    void SetStartSpeed(float value);
    void SetStartLifetime(float value);
    void SetGravityModifier(float value);
    void SetStartSize(float value);
    void SetStartRotation(float value);

    /// Copies the first `count` particles into script records (the groups the records carry
    /// switched on first); answers the number copied.
    int32_t GetParticles(ParticleRecord* records, int32_t count);
    /// Custom data of stream 0 or 1 (switched on when written); an unwritten stream reads as
    /// zeros, for at most the particle count.
    void SetCustomParticleData(int32_t stream, const Vector4f* values, int32_t count);
    void GetCustomParticleData(int32_t stream, Vector4f* values, int32_t count);
    /// The particles a trigger met this step, of kind 0 inside, 1 outside, 2 enter or 3 exit:
    /// none unless the trigger module's action for the kind is 2 (callback).
    int32_t GetTriggerParticleCount(int32_t kind) const;
    int32_t GetTriggerParticles(int32_t kind, ParticleRecord* records, int32_t capacity) const;
    /// Writes `count` records over the particles of entries offset .. offset + count - 1 of kind
    /// `kind`'s list. An offset outside the list or a kind outside 0..3 is refused with an error;
    /// records past the list's end are dropped with an error once. False when refused.
    bool SetTriggerParticles(int32_t kind, const ParticleRecord* records, int32_t offset, int32_t count);
    // Scripted emission. The callers sync the system's jobs first.
    /// A stopped or paused system on an active GameObject plays with its own emission stopped, so
    /// that what scripts emit is simulated; it joins the live list. An inactive one is left alone.
    void WakeForEmission();
    /// `count` particles made as the system's own emission makes them, all born now at the
    /// emitter's current pose; below 1 nothing happens. The next update still measures the
    /// emitter's velocity from the pose it saw last.
    void Emit(int32_t count);
    /// One particle as the script filled it (its remaining lifetime no longer than its start
    /// lifetime); nothing when it has no lifetime left or the particle limit leaves no room.
    void EmitParticle(const ParticleRecord& record);
    /// `count` copies of the given particle (below 1 nothing happens): the values whose switch is
    /// off are drawn as the system's emission draws them, and a velocity the script did not set
    /// leaves at the start speed. In world space the copies inherit the emitter's velocity. The
    /// particle limit cuts the count to the room it leaves.
    void EmitWithParameters(const ParticleEmitParameters& given, int32_t count);
    /// Replaces every particle by the first `count` records (below 0 counts as 0); records whose
    /// age comes out past their lifetime, or as no number, are removed at once.
    void SetParticles(const ParticleRecord* records, int32_t count);
    /// The texture sheet's columns and rows, (1, 1) without the texture-sheet module.
    void GetTextureSheetTiles(int32_t& tilesX, int32_t& tilesY) const;
    /// The system queries the physics world this frame: world collisions switched on, its query
    /// schedule at 0 and its GameObject active.
    bool QueriesWorldCollisionsNow() const;

    /// Watches the system's Transform for pose changes and for children gained or lost (nothing
    /// when the pose watch already is as asked).
    void SetTransformChangeInterest(bool interested);
    /// Hands this system's "playOnAwake" down to every particle system below it, as SetPlayOnAwake
    /// does below the tree's top (this system itself is left as it is).
    void HandPlayOnAwakeToChildren();

    void AddToLiveList();
    void RemoveFromLiveList();
    int32_t GetLiveIndex() const { return m_LiveIndex; }

    /// The world-collision query schedule the frame update keeps: the collision quality seen last
    /// frame, the frames skipped between query frames (0 or 4), the frames left until the next
    /// one and this frame's share of the raycast budget. All 0 for a new system.
    int32_t collisionQualitySeen = 0;
    int32_t raycastInterval = 0;
    int32_t raycastCountdown = 0;
    int32_t raycastBudget = 0;

    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    const ParticleSystemParticles& GetParticles() const { return *m_Particles; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return *m_ReadOnlyState; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }

private:
    void AddRequiredRenderer();
    /// The play hooks of the system's modules, then of each system its sub-emitter list names.
    void PrepareModulesAndSubEmittersForPlay();
    void RecomputeBounds();
    /// The renderer on the GameObject takes the particles' world box (it draws what it is told).
    void HandBoundsToRenderer();

    ParticleSystemParticles* m_Particles = nullptr;
    ParticleSystemReadOnlyState* m_ReadOnlyState = nullptr;
    ParticleSystemState* m_State = nullptr;
    ParticleSystemModules* m_Modules = nullptr;
    int32_t m_LiveIndex = -1;
    bool m_UpdatePending = false;
    JobFence m_UpdateFence;
    /// Owned by the spawning parent: only waited on, never cleared through.
    JobFence m_SpawnerFence;
};

/// The particle system module: fills its slot among the optional modules during static
/// initialisation and registers class 198 when RegisterAllModules calls it.
void RegisterParticleSystemModule();
