#pragma once
// The kit's update manager: it holds the GI systems, probe sets, lights and environment the
// engine hands it and solves them once a frame. Every change arrives as a command that runs, in
// the order given, on the manager's command thread ("EnlightenWorker"); the per-frame update
// queues one solve step there, which runs the solver stages (SolverStages.h) over the thread
// group of the properties. Without the command thread every command runs at once on the caller.
//
//     MultithreadCpuUpdateManager* manager = CreateMultithreadCpuUpdateManager(properties);
//     CpuSystem* system = manager->AllocateSystem(core, workspace, visibility);
//     manager->EnqueueAddSystem(system);
//     manager->EnqueueSystemCall(id, &CpuSystem::SetSolutionSpace, manager->AllocateSystemSolutionSpace(...));
//     manager->EnqueueSystemCall(id, &CpuSystem::UpdateAlbedo, albedoUpdate);
//     manager->Update();                       // once a frame
//     manager->FlushCommands();                // before reading what the solve wrote
//     manager->Release();
//
// A solve step solves every system with solves left (update count kUpdateEveryFrame, or positive,
// which counts down per solve) or a full update asked for, and that has its albedo and emission
// and a solution space. Direct light is recomputed only for systems whose lights or occluders
// changed since their last direct light: a light added or removed, a system added or removed.
//
// Threads: the public operations belong to one thread (the main thread), which never touches the
// command thread's tables: it keeps its own list of the systems and probe sets it added. The
// update counts, converged states and probe output counters may be read at any time.
#include <atomic>
#include <cstdint>

#include "Runtime/GI/Kit/CpuProbeSet.h"
#include "Runtime/GI/Kit/CpuSystem.h"
#include "Runtime/GI/Kit/GeoArray.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/GI/Kit/SolverCommandThread.h"
#include "Runtime/GI/Kit/SolverStages.h"
#include "Runtime/GI/Kit/SystemSolutionSpace.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace Enlighten
{
class IThreadGroup;
struct OccluderGrid;

/// What a manager is built with.
struct UpdateManagerProperties
{
    int32_t m_IrradianceOutputFormat = kIrradianceOutputRGB9E5;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 1;
    /// 0: irradiance only; 1: directionality as well.
    int32_t m_SolveType = 0;
    /// The range RGBM irradiance is encoded with.
    int32_t m_RGBMRange = 5;
    /// The group the stages fan out over (not owned: started on the command thread, stopped when
    /// the manager is destroyed; its creator releases it afterwards). Null: the stages run on the
    /// command thread.
    IThreadGroup* m_ThreadGroup = nullptr;
    /// False: no command thread, every command runs at once on the caller.
    bool m_UseCommandThread = true;
};

/// The parameter record of a worker call: the system it is about and where the result goes.
struct WorkerCallParameters
{
    Geo::GeoGuid m_System;
    void* m_Result = nullptr;
};

/// The settings the engine pushes while the manager runs.
struct UpdateManagerWorkerProperties
{
    int32_t m_Revision = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    /// Held for the engine; the solve does not read it.
    float m_Parameter4 = 0.0625f;
    /// Must be above 0 for the block to be taken; the solve does not read it otherwise.
    float m_Parameter5 = 1.0f;
    int32_t m_Reserved = 0;
    uint8_t m_Flags = 0x3C;
    uint8_t m_Padding[3] = {};
};
static_assert(sizeof(UpdateManagerWorkerProperties) == 32, "the engine's block is 32 bytes");

class MultithreadCpuUpdateManager : public Geo::IGeoReleasable
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    /// Destroys the manager (stopping its command thread and thread group, releasing every system,
    /// probe set and solution space it still holds) and frees it through the kit allocator.
    void Release() override;

    /// Queues one solve step.
    void Update();
    /// Whether a solve step now would solve nothing: the last step found no system or probe set
    /// to solve and no command was queued since (only commands change what a step finds). The
    /// engine sends no step then; a caller that queues one anyway gets a step that does nothing.
    bool HasNothingToSolve() const;
    /// Commands (every change, worker call and command object; not solve steps or flushes) and
    /// solve steps queued so far.
    uint64_t GetQueuedCommandCount() const { return m_QueuedCommandCount; }
    uint64_t GetQueuedSolveStepCount() const { return m_QueuedSolveStepCount; }
    /// Returns once every command queued before it has run.
    void FlushCommands();
    /// Whether a solve step queued by Update has not finished yet (the engine skips a frame then).
    bool IsPreviousSolveRunning() const { return m_SolvesQueued.load(std::memory_order_acquire) > 0; }
    bool IsThreaded() const { return m_Commands.IsThreaded(); }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }

    /// A system made by the factory over the data (kept alive by the caller while the system is in
    /// the manager); null when the data do not fit together or the factory fails.
    CpuSystem* AllocateSystem(const RadSystemCore* core, const InputWorkspace* workspace,
        const PrecomputedVisibility* visibility);
    /// A solution space for the core's system writing into `outputs` (kSolutionOutputCount entries);
    /// irradiance only unless the solve type asks for directionality. See AllocateSystemSolutionSpace.
    SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, const SolutionOutputTexture* outputs,
        int32_t irradianceFormat);
    CpuProbeSet* AllocateProbeSet(const RadProbeSetCore* core, SphericalHarmonicsL2* output, uint64_t outputBytes);

    /// The system or probe set added under the GUID (and not removed since), or null.
    CpuSystem* FindSystem(const Geo::GeoGuid& id) const;
    CpuProbeSet* FindProbeSet(const Geo::GeoGuid& id) const;

    /// The manager takes the system; false (the caller keeps it) for a null system or a GUID added before.
    bool EnqueueAddSystem(CpuSystem* system);
    bool EnqueueAddProbeSet(CpuProbeSet* probeSet);
    /// The object leaves the manager and is released (a system with the solution space still
    /// attached to it); an unknown GUID does nothing.
    void EnqueueRemoveSystem(const Geo::GeoGuid& id);
    void EnqueueRemoveProbeSet(const Geo::GeoGuid& id);
    /// Detaches the spaces from their systems and frees them.
    bool EnqueueReleaseSolutionSpaces(SystemSolutionSpace* const* spaces, uint32_t count);
    /// Adds or replaces the light under the GUID. The falloff table is copied when the command
    /// runs: the caller keeps it alive until then, not while the light stays.
    void EnqueueAddLight(const Geo::GeoGuid& id, const InputLight& light);
    /// Queues a command object: on the command thread its Execute(manager) runs and then the
    /// object is destroyed there; unthreaded both happen at once on the caller. The object is
    /// moved into the command ring (sizeof(Command) bytes, aligned to 16), so whatever it holds
    /// (a reference it keeps alive) lives until it has run.
    template <class Command>
    void EnqueueCommand(Command&& command);
    void EnqueueRemoveLight(const Geo::GeoGuid& id);
    /// The environment under the GUID from a cube of face size `resolution` (EnvironmentProjection.h);
    /// false, changing nothing, for a bad cube or one too large for a command.
    bool EnqueueSetEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* cube);
    /// The environment under the GUID contributes nothing any more.
    void EnqueueClearEnvironment(const Geo::GeoGuid& id);
    /// False (reported, nothing changed) when the block's fifth value is not above 0.
    bool EnqueueWorkerProperties(const UpdateManagerWorkerProperties& properties);
    /// Every system and probe set is solved in the next step, whatever its update count.
    void EnqueueFullUpdate();
    /// The count becomes every system's and probe set's update count.
    void EnqueueSetUpdateCount(int32_t count);
    /// Runs `operation` with `argument` on the system or probe set of the GUID on the command
    /// thread; nothing when the GUID is unknown there.
    template <class Argument>
    void EnqueueSystemCall(const Geo::GeoGuid& id, void (CpuSystem::*operation)(Argument), const Argument& argument);
    template <class Argument>
    void EnqueueProbeSetCall(const Geo::GeoGuid& id, void (CpuProbeSet::*operation)(Argument), const Argument& argument);
    /// Runs one of the manager's own command-thread operations with a pointer to a copy of the
    /// parameters (CopyInputLighting); read the result only after FlushCommands.
    void EnqueueWorkerCall(void (MultithreadCpuUpdateManager::*operation)(WorkerCallParameters*),
        const WorkerCallParameters& parameters);

    /// Command thread (a worker call): stores through m_Result (a float** the caller set to null)
    /// a new block from the kit allocator of the system's current direct light, four floats a
    /// cluster (red, green, blue, 1), freed by the caller with the kit's free ("InputLighting
    /// copy"); null stays for an unknown system, one without a solution, or no memory.
    void CopyInputLighting(WorkerCallParameters* parameters);

    /// Command thread: the system or probe set of the solver's tables, or null.
    CpuSystem* FindSolverSystem(const Geo::GeoGuid& id) const;
    CpuProbeSet* FindSolverProbeSet(const Geo::GeoGuid& id) const;
    /// Command thread: adds or replaces the light under the GUID, copying its falloff table.
    void SetLight(const Geo::GeoGuid& id, const InputLight& light);
    /// Command thread: the light under the GUID (its table pointing at the manager's copy), or null.
    const InputLight* FindSolverLight(const Geo::GeoGuid& id) const;
    /// Command thread: the settings the solve runs with.
    const RadiositySolveSettings& GetSolveSettings() const { return m_Settings; }

protected:
    virtual ~MultithreadCpuUpdateManager();
    /// The system factory: a new, empty system from the kit allocator, or null.
    virtual CpuSystem* CreateSystemObject();

private:
    struct SystemEntry
    {
        Geo::GeoGuid m_Id;
        CpuSystem* m_System;
        /// The system's quads for the shadow rays (null: tested one by one).
        OccluderGrid* m_Grid;
        bool m_DirectLightStale;
    };
    struct ProbeSetEntry
    {
        Geo::GeoGuid m_Id;
        CpuProbeSet* m_ProbeSet;
        bool m_FullUpdate;
    };
    struct LightEntry
    {
        Geo::GeoGuid m_Id;
    };
    /// The manager's copy of a light's falloff table; the light points at it.
    struct LightTable
    {
        float m_Values[InputLightFalloffTable::kTableSize];
        bool m_HasTable;
    };
    struct ObjectRef
    {
        Geo::GeoGuid m_Id;
        void* m_Object;
    };

    static void StartThreadGroup(void* context, const void* payload, uint32_t size);
    static void StopThreadGroup(void* context, const void* payload, uint32_t size);
    static void SolveStep(void* context, const void* payload, uint32_t size);
    static void AddSystem(void* context, const void* payload, uint32_t size);
    static void AddProbeSet(void* context, const void* payload, uint32_t size);
    static void RemoveSystem(void* context, const void* payload, uint32_t size);
    static void RemoveProbeSet(void* context, const void* payload, uint32_t size);
    static void ReleaseSolutionSpaces(void* context, const void* payload, uint32_t size);
    static void AddLight(void* context, const void* payload, uint32_t size);
    static void RemoveLight(void* context, const void* payload, uint32_t size);
    static void SetEnvironment(void* context, const void* payload, uint32_t size);
    static void ClearEnvironment(void* context, const void* payload, uint32_t size);
    static void SetWorkerProperties(void* context, const void* payload, uint32_t size);
    static void FullUpdate(void* context, const void* payload, uint32_t size);
    static void SetUpdateCount(void* context, const void* payload, uint32_t size);
    static void RunWorkerCall(void* context, const void* payload, uint32_t size);
    template <class Argument>
    static void RunSystemCall(void* context, const void* payload, uint32_t size);
    template <class Argument>
    static void RunProbeSetCall(void* context, const void* payload, uint32_t size);
    template <class Command>
    static void RunCommandObject(void* context, const void* payload, uint32_t size);

    /// Counts the command and queues it.
    bool QueueCommand(SolverCommandThread::CommandFunction function, const void* payload, uint32_t size);
    /// False when no system or probe set had anything to solve (the step changed nothing).
    bool RunSolveStep();
    void MarkDirectLightStale();
    /// Points every light at its table copy again (after the arrays moved).
    void RepointLightTables();
    void ReleaseEverything();

    UpdateManagerProperties m_Properties;
    SolverCommandThread m_Commands;
    std::atomic<int32_t> m_SolvesQueued{0};
    static constexpr uint64_t kNeverIdle = ~uint64_t(0);
    // Main thread: commands and solve steps queued so far.
    uint64_t m_QueuedCommandCount = 0;
    uint64_t m_QueuedSolveStepCount = 0;
    /// Command thread writes: the commands queued before the last step when it found nothing to
    /// solve, else kNeverIdle.
    std::atomic<uint64_t> m_IdleAfterCommands{kNeverIdle};

    // Main thread: what was added and not removed, sorted by GUID.
    Geo::GeoArray<ObjectRef> m_AddedSystems{"UpdateManager added systems"};
    Geo::GeoArray<ObjectRef> m_AddedProbeSets{"UpdateManager added probe sets"};

    // Command thread: the solver's tables, sorted by GUID, and the solve step's arrays (kept
    // between steps, so a step allocates nothing once the tables stopped growing).
    Geo::GeoArray<SystemEntry> m_Systems{"UpdateManager systems"};
    Geo::GeoArray<ProbeSetEntry> m_ProbeSets{"UpdateManager probe sets"};
    Geo::GeoArray<LightEntry> m_LightIds{"UpdateManager light ids"};
    Geo::GeoArray<InputLight> m_Lights{"UpdateManager lights"};
    Geo::GeoArray<LightTable> m_LightTables{"UpdateManager light tables"};
    Geo::GeoArray<SystemSolveTask> m_SystemTasks{"UpdateManager system tasks"};
    Geo::GeoArray<uint32_t> m_TaskSystems{"UpdateManager task systems"};
    Geo::GeoArray<const InputWorkspace*> m_Occluders{"UpdateManager occluders"};
    Geo::GeoArray<const OccluderGrid*> m_OccluderGrids{"UpdateManager occluder grids"};
    Geo::GeoArray<ProbeSetSolveTask> m_ProbeSetTasks{"UpdateManager probe-set tasks"};
    Geo::GeoArray<uint32_t> m_TaskProbeSets{"UpdateManager task probe sets"};
    Geo::GeoArray<const RadiositySolution*> m_ProbeSetSolutions{"UpdateManager probe-set solutions"};
    RadiositySolveSettings m_Settings;
    UpdateManagerWorkerProperties m_WorkerProperties;
    Geo::GeoGuid m_EnvironmentId;
    bool m_HasEnvironment = false;
    SphericalHarmonicsL2 m_Environment;
};

/// A manager from the kit allocator; null when that fails.
MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
} // namespace Enlighten

#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.inl"
