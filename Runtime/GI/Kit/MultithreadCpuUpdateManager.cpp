/*
 * Runs the lighting solver behind a queue of commands, so that the caller can change the scene
 * while the solve works on tables of its own. The Enqueue calls check their arguments, keep the
 * m_Added lists and pack a payload; the static functions unpack it on the command side and change
 * the systems, probe sets, lights and environment there. Update queues a solve step, which turns
 * those tables into tasks, hands them to RunSolverStages and records what was solved. The m_Added
 * lists belong to the caller's side and the solver's tables to the command side, until the
 * destructor has stopped the commands.
 */
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/EnvironmentProjection.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GI/Kit/OccluderGrid.h"
#include "Runtime/GI/Kit/ThreadGroup.h"

namespace Enlighten
{
namespace
{
// Binary search for the first entry whose m_Id is not below `id`; the entries must be sorted by
// m_Id, which inserting at this index keeps true. Looking for 25 in 10, 20, 30: the middle 20 is
// below, so first becomes 2 with one entry left; 30 is not below, so the answer is 2, the place to
// insert 25.
template <class Entry>
uint32_t UpdateManagerLowerBound(const Geo::GeoArray<Entry>& entries, const Geo::GeoGuid& id)
{
    uint32_t first = 0;
    uint32_t count = entries.Size();
    while (count > 0)
    {
        const uint32_t half = count / 2;
        if (entries[first + half].m_Id < id)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

/// The entry's index, or the size when the GUID is absent.
template <class Entry>
uint32_t UpdateManagerFind(const Geo::GeoArray<Entry>& entries, const Geo::GeoGuid& id)
{
    const uint32_t index = UpdateManagerLowerBound(entries, id);
    return index < entries.Size() && entries[index].m_Id == id ? index : entries.Size();
}

struct RemoveRecord
{
    Geo::GeoGuid m_Id;
    void* m_Object;
};

// m_Light still holds the caller's table pointer, not the floats; SetLight copies them when the
// command runs, so the table must stay readable until then.
struct LightRecord
{
    Geo::GeoGuid m_Id;
    InputLight m_Light;
};

struct SolveStepRecord
{
    /// Whether the step counts in m_SolvesQueued (queued to the thread, not run at once).
    bool m_Counted = false;
    /// The commands queued before the step.
    uint64_t m_CommandsBefore = 0;
};

// The alignment makes the size a multiple of 16, so the cube's floats right behind the header
// start on a 16-byte boundary whenever the payload does.
struct alignas(16) EnvironmentHeader
{
    Geo::GeoGuid m_Id;
    int32_t m_Resolution;
};

// Copies the bytes out instead of casting the pointer, so the payload needs no alignment for T; T
// must be a type that a byte copy reproduces.
template <class T>
T ReadPayload(const void* payload)
{
    T value;
    std::memcpy(static_cast<void*>(&value), payload, sizeof(T));
    return value;
}
} // namespace

MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
{
    return Geo::GeoNew<MultithreadCpuUpdateManager>("MultithreadCpuUpdateManager", properties);
}

// The `this` given to m_Commands is the context that the static commands cast back. The group's
// start is queued after the command thread's start, so it runs there, or on the caller when there
// is no such thread.
MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties), m_Commands(this)
{
    m_Environment.SetZero();
    if (m_Properties.m_UseCommandThread)
        m_Commands.Start();
    // The group's threads belong to the command thread: it starts and stops them.
    QueueCommand(&StartThreadGroup, nullptr, 0);
}

// The order matters: the group's stop goes in behind the commands still waiting, then the command
// thread ends, and only then are the objects freed that those commands may use.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    QueueCommand(&StopThreadGroup, nullptr, 0);
    m_Commands.Stop();
    ReleaseEverything();
}

void MultithreadCpuUpdateManager::Release()
{
    this->~MultithreadCpuUpdateManager();
    Geo::GeoFree(this, __FILE__, __LINE__, "MultithreadCpuUpdateManager this");
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystemObject()
{
    return Geo::GeoNew<CpuSystem>("CpuSystem", 0);
}

// Goes to the queue directly and not through QueueCommand, because a step must not raise
// m_QueuedCommandCount: HasNothingToSolve compares that count with the one recorded here, and each
// Update would otherwise undo the idle state.
void MultithreadCpuUpdateManager::Update()
{
    SolveStepRecord record;
    record.m_Counted = m_Commands.IsThreaded();
    record.m_CommandsBefore = m_QueuedCommandCount;
    // Counted before it is queued, so the command thread cannot take the step off the count before
    // it was added.
    if (record.m_Counted)
        m_SolvesQueued.fetch_add(1, std::memory_order_acq_rel);
    ++m_QueuedSolveStepCount;
    m_Commands.Enqueue(&SolveStep, &record, sizeof(record));
}

// True when a finished step found no work and no command was queued since. The acquire load pairs
// with the release store in SolveStep; m_QueuedCommandCount is changed on the queuing side, so ask
// from there.
bool MultithreadCpuUpdateManager::HasNothingToSolve() const
{
    return m_IdleAfterCommands.load(std::memory_order_acquire) == m_QueuedCommandCount;
}

bool MultithreadCpuUpdateManager::QueueCommand(SolverCommandThread::CommandFunction function, const void* payload,
    uint32_t size)
{
    ++m_QueuedCommandCount;
    return m_Commands.Enqueue(function, payload, size);
}

void MultithreadCpuUpdateManager::FlushCommands()
{
    m_Commands.Flush();
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(
    const RadSystemCore* core, const InputWorkspace* workspace, const PrecomputedVisibility* visibility)
{
    CpuSystem* system = CreateSystemObject();
    if (system == nullptr)
        return nullptr;
    // On failure the unfilled system is released here, so the caller gets either a filled system
    // or null. It takes part in no solve until it is passed to EnqueueAddSystem.
    if (!system->SetData(core, workspace, visibility))
    {
        system->Release();
        return nullptr;
    }
    return system;
}

SystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(
    const RadSystemCore* core, const SolutionOutputTexture* outputs, int32_t irradianceFormat)
{
    // Works on a copy so that the directionality slot can be emptied for solve type 0 without
    // changing the caller's array; a null `outputs` leaves the slots empty.
    SolutionOutputTexture used[kSolutionOutputCount] = {};
    for (int32_t i = 0; outputs != nullptr && i < kSolutionOutputCount; ++i)
        used[i] = outputs[i];
    if (m_Properties.m_SolveType == 0)
        used[kSolutionOutputDirectionality] = SolutionOutputTexture();
    return Enlighten::AllocateSystemSolutionSpace(core, used, irradianceFormat, m_Properties.m_RGBMRange);
}

CpuProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(
    const RadProbeSetCore* core, SphericalHarmonicsL2* output, uint64_t outputBytes)
{
    return CpuProbeSet::Create(core, output, outputBytes);
}

// Searches the caller's list, which changes at once on add and remove, so a system is found here
// even before the command thread has it in m_Systems.
CpuSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& id) const
{
    const uint32_t index = UpdateManagerFind(m_AddedSystems, id);
    return index < m_AddedSystems.Size() ? static_cast<CpuSystem*>(m_AddedSystems[index].m_Object) : nullptr;
}

CpuProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& id) const
{
    const uint32_t index = UpdateManagerFind(m_AddedProbeSets, id);
    return index < m_AddedProbeSets.Size() ? static_cast<CpuProbeSet*>(m_AddedProbeSets[index].m_Object) : nullptr;
}

CpuSystem* MultithreadCpuUpdateManager::FindSolverSystem(const Geo::GeoGuid& id) const
{
    const uint32_t index = UpdateManagerFind(m_Systems, id);
    return index < m_Systems.Size() ? m_Systems[index].m_System : nullptr;
}

CpuProbeSet* MultithreadCpuUpdateManager::FindSolverProbeSet(const Geo::GeoGuid& id) const
{
    const uint32_t index = UpdateManagerFind(m_ProbeSets, id);
    return index < m_ProbeSets.Size() ? m_ProbeSets[index].m_ProbeSet : nullptr;
}

// The list entry is made before the command is queued, and a false answer has queued nothing, so
// the system then still belongs to the caller. After true the manager releases it, on removal or
// at destruction. A GUID already in the list is refused, which keeps duplicates out of m_Systems
// too.
bool MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
{
    if (system == nullptr || system->GetCore() == nullptr)
        return false;
    const uint32_t index = UpdateManagerLowerBound(m_AddedSystems, system->GetId());
    if (index < m_AddedSystems.Size() && m_AddedSystems[index].m_Id == system->GetId())
        return false;
    if (!m_AddedSystems.Insert(index, {system->GetId(), system}))
        return false;
    QueueCommand(&AddSystem, &system, sizeof(system));
    return true;
}

bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    const uint32_t index = UpdateManagerLowerBound(m_AddedProbeSets, probeSet->GetId());
    if (index < m_AddedProbeSets.Size() && m_AddedProbeSets[index].m_Id == probeSet->GetId())
        return false;
    if (!m_AddedProbeSets.Insert(index, {probeSet->GetId(), probeSet}))
        return false;
    QueueCommand(&AddProbeSet, &probeSet, sizeof(probeSet));
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& id)
{
    const uint32_t index = UpdateManagerFind(m_AddedSystems, id);
    if (index == m_AddedSystems.Size())
        return;
    // The record carries the object, so it is released even if its add never made the table.
    const RemoveRecord record = {id, m_AddedSystems[index].m_Object};
    // The entry leaves the list now, so the GUID can be added again at once, while the object
    // lives until the command runs. The record is filled first because Erase drops the list's
    // pointer to the object.
    m_AddedSystems.Erase(index);
    QueueCommand(&RemoveSystem, &record, sizeof(record));
}

void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& id)
{
    const uint32_t index = UpdateManagerFind(m_AddedProbeSets, id);
    if (index == m_AddedProbeSets.Size())
        return;
    const RemoveRecord record = {id, m_AddedProbeSets[index].m_Object};
    m_AddedProbeSets.Erase(index);
    QueueCommand(&RemoveProbeSet, &record, sizeof(record));
}

bool MultithreadCpuUpdateManager::EnqueueReleaseSolutionSpaces(SystemSolutionSpace* const* spaces, uint32_t count)
{
    if (count == 0)
        return true;
    // The product is taken in 64 bits so that a large count cannot wrap around and pass the limit.
    // A count of 0 has already succeeded above, even with a null array.
    if (spaces == nullptr || uint64_t(count) * sizeof(SystemSolutionSpace*) > SolverCommandThread::kMaxPayloadBytes)
        return false;
    return QueueCommand(&ReleaseSolutionSpaces, spaces, count * uint32_t(sizeof(SystemSolutionSpace*)));
}

void MultithreadCpuUpdateManager::EnqueueAddLight(const Geo::GeoGuid& id, const InputLight& light)
{
    const LightRecord record = {id, light};
    QueueCommand(&AddLight, &record, sizeof(record));
}

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& id)
{
    QueueCommand(&RemoveLight, &id, sizeof(id));
}

bool MultithreadCpuUpdateManager::EnqueueSetEnvironment(const Geo::GeoGuid& id, int32_t resolution, const float* cube)
{
    // The resolution is bounded before a size is worked out from it, and the size is checked
    // before the copy, because the local buffer below holds kMaxPayloadBytes and no more.
    if (cube == nullptr || resolution < 1 || resolution > kMaxEnvironmentResolution)
        return false;
    const uint64_t bytes = sizeof(EnvironmentHeader) + EnvironmentCubeFloatCount(resolution) * sizeof(float);
    if (bytes > SolverCommandThread::kMaxPayloadBytes)
    {
        ReportError("MultithreadCpuUpdateManager::EnqueueSetEnvironment: the environment cube is larger than a command "
                    "can carry.");
        return false;
    }
    alignas(16) uint8_t payload[SolverCommandThread::kMaxPayloadBytes];
    const EnvironmentHeader header = {id, resolution};
    std::memcpy(payload, &header, sizeof(header));
    std::memcpy(payload + sizeof(header), cube, size_t(bytes - sizeof(header)));
    return QueueCommand(&SetEnvironment, payload, uint32_t(bytes));
}

void MultithreadCpuUpdateManager::EnqueueClearEnvironment(const Geo::GeoGuid& id)
{
    QueueCommand(&ClearEnvironment, &id, sizeof(id));
}

bool MultithreadCpuUpdateManager::EnqueueWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    // Written as a negation so that NaN is refused as well as 0 and negative values.
    if (!(properties.m_Parameter5 > 0.0f))
    {
        ReportError("MultithreadCpuUpdateManager::EnqueueWorkerProperties: refused, its sixth value must be above 0.");
        return false;
    }
    return QueueCommand(&SetWorkerProperties, &properties, sizeof(properties));
}

void MultithreadCpuUpdateManager::EnqueueFullUpdate()
{
    QueueCommand(&FullUpdate, nullptr, 0);
}

void MultithreadCpuUpdateManager::EnqueueSetUpdateCount(int32_t count)
{
    QueueCommand(&SetUpdateCount, &count, sizeof(count));
}

namespace
{
struct WorkerCallRecord
{
    void (MultithreadCpuUpdateManager::*m_Operation)(WorkerCallParameters*);
    WorkerCallParameters m_Parameters;
};
} // namespace

void MultithreadCpuUpdateManager::EnqueueWorkerCall(
    void (MultithreadCpuUpdateManager::*operation)(WorkerCallParameters*), const WorkerCallParameters& parameters)
{
    if (operation == nullptr)
        return;
    const WorkerCallRecord record = {operation, parameters};
    QueueCommand(&RunWorkerCall, &record, sizeof(record));
}

// Hands out a copy of a system's direct light, four floats per cluster with 1 in the fourth:
// cluster 2 has its colour in floats 8 to 10. On a failure the pointer behind m_Result is not
// written, so the caller should set it to null beforehand. The manager keeps no pointer to the
// copy, which belongs to the receiver.
void MultithreadCpuUpdateManager::CopyInputLighting(WorkerCallParameters* parameters)
{
    const CpuSystem* system = FindSolverSystem(parameters->m_System);
    const SystemSolutionSpace* space = system != nullptr ? system->GetSolutionSpace() : nullptr;
    if (space == nullptr || space->m_Solution == nullptr || parameters->m_Result == nullptr)
        return;
    const RadiositySolution& solution = *space->m_Solution;
    // The extra 16 bytes keep the size above 0 for a system without clusters; 3 clusters take 3 *
    // 16 + 16 = 64 bytes.
    float* copy = static_cast<float*>(Geo::GeoAlignedMalloc(
        size_t(solution.m_ClusterCount) * 4 * sizeof(float) + 16, 16, __FILE__, __LINE__, "InputLighting copy"));
    if (copy == nullptr)
        return;
    for (uint32_t k = 0; k < solution.m_ClusterCount; ++k)
    {
        for (int c = 0; c < 3; ++c)
            copy[k * 4 + c] = solution.m_Direct[k][c];
        copy[k * 4 + 3] = 1.0f;
    }
    *static_cast<float**>(parameters->m_Result) = copy;
}

// ---- Commands (the command thread, or the caller when unthreaded) ----

void MultithreadCpuUpdateManager::RunWorkerCall(void* context, const void* payload, uint32_t)
{
    // The operation gets a copy of the parameters, so what it changes in them is lost; results go
    // out through pointers such as m_Result.
    WorkerCallRecord record = ReadPayload<WorkerCallRecord>(payload);
    (static_cast<MultithreadCpuUpdateManager*>(context)->*record.m_Operation)(&record.m_Parameters);
}

void MultithreadCpuUpdateManager::StartThreadGroup(void* context, const void*, uint32_t)
{
    if (IThreadGroup* group = static_cast<MultithreadCpuUpdateManager*>(context)->m_Properties.m_ThreadGroup)
        group->Start();
}

void MultithreadCpuUpdateManager::StopThreadGroup(void* context, const void*, uint32_t)
{
    if (IThreadGroup* group = static_cast<MultithreadCpuUpdateManager*>(context)->m_Properties.m_ThreadGroup)
        group->Stop();
}

void MultithreadCpuUpdateManager::SolveStep(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    const SolveStepRecord record = ReadPayload<SolveStepRecord>(payload);
    // A step that found nothing changed nothing: until the next command, every step would find
    // the same nothing. Stored before the step counts as finished, so whoever sees it finished
    // sees this too.
    const bool found = manager.RunSolveStep();
    // If 7 commands were queued before an empty step, 7 is stored and HasNothingToSolve is true
    // while the count stays 7; an eighth command makes it false again. A step with work stores
    // kNeverIdle.
    manager.m_IdleAfterCommands.store(found ? kNeverIdle : record.m_CommandsBefore, std::memory_order_release);
    if (record.m_Counted)
        manager.m_SolvesQueued.fetch_sub(1, std::memory_order_acq_rel);
}

void MultithreadCpuUpdateManager::AddSystem(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    CpuSystem* system = ReadPayload<CpuSystem*>(payload);
    const uint32_t index = UpdateManagerLowerBound(manager.m_Systems, system->GetId());
    // The step's arrays grow with the table, so a solve step never allocates.
    const uint32_t systems = manager.m_Systems.Size() + 1;
    // Without memory for its grid the system's quads are tested one by one.
    OccluderGrid* grid = CreateOccluderGrid(*system->GetInputWorkspace());
    // The insertion comes last, so if a reservation fails the table is unchanged. The system
    // itself is not released here: the caller's list still holds it, and it goes with its removal
    // or with the manager.
    if (!manager.m_SystemTasks.Reserve(systems) || !manager.m_TaskSystems.Reserve(systems) ||
        !manager.m_Occluders.Reserve(systems) || !manager.m_OccluderGrids.Reserve(systems) ||
        !manager.m_Systems.Insert(index, {system->GetId(), system, grid, true}))
    {
        ReleaseOccluderGrid(grid);
        ReportError("MultithreadCpuUpdateManager: out of memory adding a system; it is not solved.");
        return;
    }
    // The new quads can throw shadows on the other systems, so their direct light is out of date
    // as well.
    manager.MarkDirectLightStale();
}

void MultithreadCpuUpdateManager::AddProbeSet(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    CpuProbeSet* probeSet = ReadPayload<CpuProbeSet*>(payload);
    const uint32_t index = UpdateManagerLowerBound(manager.m_ProbeSets, probeSet->GetId());
    const uint32_t probeSets = manager.m_ProbeSets.Size() + 1;
    // Counts one solution slot per system that a set names, even when two sets name the same one:
    // sets with 3 and 5 systems plus a new one with 4 need 12. The sum is in 64 bits, and the
    // limit below keeps the cast to 32 bits exact.
    uint64_t solutions = probeSet->GetCore()->m_SystemCount;
    for (uint32_t i = 0; i < manager.m_ProbeSets.Size(); ++i)
        solutions += manager.m_ProbeSets[i].m_ProbeSet->GetCore()->m_SystemCount;
    if (solutions > UINT32_MAX / 2 || !manager.m_ProbeSetTasks.Reserve(probeSets) ||
        !manager.m_TaskProbeSets.Reserve(probeSets) || !manager.m_ProbeSetSolutions.Reserve(uint32_t(solutions)) ||
        !manager.m_ProbeSets.Insert(index, {probeSet->GetId(), probeSet, true}))
        ReportError("MultithreadCpuUpdateManager: out of memory adding a probe set; it is not solved.");
}

void MultithreadCpuUpdateManager::RemoveSystem(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    const RemoveRecord record = ReadPayload<RemoveRecord>(payload);
    const uint32_t index = UpdateManagerFind(manager.m_Systems, record.m_Id);
    // Only an entry that holds this very object is erased, and the grid, which the table owns, is
    // released first. If the add had failed there is no entry, and the object is still released
    // below.
    if (index < manager.m_Systems.Size() && manager.m_Systems[index].m_System == record.m_Object)
    {
        ReleaseOccluderGrid(manager.m_Systems[index].m_Grid);
        manager.m_Systems.Erase(index);
    }
    CpuSystem* system = static_cast<CpuSystem*>(record.m_Object);
    // The space is reached through the system, so it has to be released before the system is. The
    // quads that are gone no longer shade the others, hence the stale mark at the end.
    ReleaseSystemSolutionSpace(system->GetSolutionSpace());
    system->Release();
    manager.MarkDirectLightStale();
}

void MultithreadCpuUpdateManager::RemoveProbeSet(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    const RemoveRecord record = ReadPayload<RemoveRecord>(payload);
    const uint32_t index = UpdateManagerFind(manager.m_ProbeSets, record.m_Id);
    // The entry goes before the object, so the table keeps no pointer to a released set. Direct
    // light stays valid, as probe sets block no rays.
    if (index < manager.m_ProbeSets.Size() && manager.m_ProbeSets[index].m_ProbeSet == record.m_Object)
        manager.m_ProbeSets.Erase(index);
    static_cast<CpuProbeSet*>(record.m_Object)->Release();
}

void MultithreadCpuUpdateManager::ReleaseSolutionSpaces(void* context, const void* payload, uint32_t size)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    for (uint32_t s = 0; s < size / sizeof(SystemSolutionSpace*); ++s)
    {
        SystemSolutionSpace* space = ReadPayload<SystemSolutionSpace*>(static_cast<const uint8_t*>(payload) + s * sizeof(space));
        if (space == nullptr)
            continue;
        // Systems that use the space are detached before it is freed; RunSolveStep passes over a
        // system without a space.
        for (uint32_t i = 0; i < manager.m_Systems.Size(); ++i)
            if (manager.m_Systems[i].m_System->GetSolutionSpace() == space)
                manager.m_Systems[i].m_System->SetSolutionSpace(nullptr);
        ReleaseSystemSolutionSpace(space);
    }
}

void MultithreadCpuUpdateManager::AddLight(void* context, const void* payload, uint32_t)
{
    const LightRecord record = ReadPayload<LightRecord>(payload);
    static_cast<MultithreadCpuUpdateManager*>(context)->SetLight(record.m_Id, record.m_Light);
}

// m_LightIds, m_Lights and m_LightTables are parallel arrays sorted by GUID. A known GUID has its
// light replaced in place; a new one is inserted at the same index in all three.
void MultithreadCpuUpdateManager::SetLight(const Geo::GeoGuid& id, const InputLight& light)
{
    // The solve reads the table long after the engine's copy may have changed or gone.
    LightTable table = {};
    table.m_HasTable = light.m_FalloffTable != nullptr;
    if (table.m_HasTable)
        std::memcpy(table.m_Values, light.m_FalloffTable, sizeof(table.m_Values));
    const uint32_t index = UpdateManagerLowerBound(m_LightIds, id);
    if (index < m_LightIds.Size() && m_LightIds[index].m_Id == id)
    {
        m_Lights[index] = light;
        m_LightTables[index] = table;
    }
    else if (!m_Lights.Reserve(m_Lights.Size() + 1) || !m_LightTables.Reserve(m_LightTables.Size() + 1) ||
             !m_LightIds.Insert(index, {id}))
    {
        ReportError("MultithreadCpuUpdateManager: out of memory adding a light; it lights nothing.");
        return;
    }
    else
    {
        // Both arrays were reserved before the GUID went in, so these insertions need no further
        // memory and the three arrays keep the same length.
        m_Lights.Insert(index, light);
        m_LightTables.Insert(index, table);
    }
    RepointLightTables();
    MarkDirectLightStale();
}

const InputLight* MultithreadCpuUpdateManager::FindSolverLight(const Geo::GeoGuid& id) const
{
    const uint32_t index = UpdateManagerFind(m_LightIds, id);
    return index < m_Lights.Size() ? &m_Lights[index] : nullptr;
}

// The lights point into m_LightTables, whose elements move when it grows or an entry is inserted
// or erased, so this has to follow each such change. Without it, erasing light 0 of three would
// leave the former light 1 pointing at slot 1, where the table of the former light 2 now lies.
void MultithreadCpuUpdateManager::RepointLightTables()
{
    for (uint32_t i = 0; i < m_Lights.Size(); ++i)
        m_Lights[i].m_FalloffTable = m_LightTables[i].m_HasTable ? m_LightTables[i].m_Values : nullptr;
}

void MultithreadCpuUpdateManager::RemoveLight(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    const uint32_t index = UpdateManagerFind(manager.m_LightIds, ReadPayload<Geo::GeoGuid>(payload));
    if (index == manager.m_LightIds.Size())
        return;
    manager.m_LightIds.Erase(index);
    manager.m_Lights.Erase(index);
    manager.m_LightTables.Erase(index);
    manager.RepointLightTables();
    manager.MarkDirectLightStale();
}

void MultithreadCpuUpdateManager::SetEnvironment(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    const EnvironmentHeader header = ReadPayload<EnvironmentHeader>(payload);
    const float* cube = reinterpret_cast<const float*>(static_cast<const uint8_t*>(payload) + sizeof(header));
    // The id and the flag change only after a projection that worked. There is one environment at
    // a time: a later one takes the place of the earlier, whatever its GUID.
    if (!ProjectEnvironmentToSH(cube, header.m_Resolution, manager.m_Environment))
        return;
    manager.m_EnvironmentId = header.m_Id;
    manager.m_HasEnvironment = true;
}

void MultithreadCpuUpdateManager::ClearEnvironment(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    // The GUID must match, so a late clear for a replaced environment does not remove its
    // successor.
    if (manager.m_HasEnvironment && manager.m_EnvironmentId == ReadPayload<Geo::GeoGuid>(payload))
    {
        manager.m_HasEnvironment = false;
        manager.m_Environment.SetZero();
    }
}

void MultithreadCpuUpdateManager::SetWorkerProperties(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    manager.m_WorkerProperties = ReadPayload<UpdateManagerWorkerProperties>(payload);
    manager.m_Settings.m_BounceScale = manager.m_WorkerProperties.m_BounceScale;
    manager.m_Settings.m_IndirectScale = manager.m_WorkerProperties.m_IndirectOutputScale;
}

// Makes systems and probe sets due for a solve even at an update count of 0. A system keeps the
// request itself, a probe set has it in its table entry; RunSolveStep clears both only after a
// solve that worked.
void MultithreadCpuUpdateManager::FullUpdate(void* context, const void*, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    for (uint32_t i = 0; i < manager.m_Systems.Size(); ++i)
        manager.m_Systems[i].m_System->RequestFullUpdate();
    for (uint32_t i = 0; i < manager.m_ProbeSets.Size(); ++i)
        manager.m_ProbeSets[i].m_FullUpdate = true;
}

// Reaches the objects now in the tables; those added later keep their own count. At 0 they are
// solved only when a full update is requested.
void MultithreadCpuUpdateManager::SetUpdateCount(void* context, const void* payload, uint32_t)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(context);
    const int32_t count = ReadPayload<int32_t>(payload);
    for (uint32_t i = 0; i < manager.m_Systems.Size(); ++i)
        manager.m_Systems[i].m_System->SetUpdateCount(count);
    for (uint32_t i = 0; i < manager.m_ProbeSets.Size(); ++i)
        manager.m_ProbeSets[i].m_ProbeSet->SetUpdateCount(count);
}

// Marks all systems, since a light or a system's quads may affect any of them. The work waits for
// the next step that solves the system, so several changes in a row cost one computation.
void MultithreadCpuUpdateManager::MarkDirectLightStale()
{
    for (uint32_t i = 0; i < m_Systems.Size(); ++i)
        m_Systems[i].m_DirectLightStale = true;
}

bool MultithreadCpuUpdateManager::RunSolveStep()
{
    // These arrays are rebuilt in each step; the add commands reserved room for the pushes below,
    // which is why their results are not checked.
    m_SystemTasks.Clear();
    m_TaskSystems.Clear();
    m_Occluders.Clear();
    m_OccluderGrids.Clear();
    m_ProbeSetTasks.Clear();
    m_TaskProbeSets.Clear();
    m_ProbeSetSolutions.Clear();
    for (uint32_t i = 0; i < m_Systems.Size(); ++i)
    {
        const SystemEntry& entry = m_Systems[i];
        CpuSystem& system = *entry.m_System;
        // Taken before the test below, so a system that is not solved this time still casts
        // shadows, and m_Occluders and m_OccluderGrids keep matching indices.
        m_Occluders.PushBack(system.GetInputWorkspace());
        m_OccluderGrids.PushBack(entry.m_Grid);
        SystemSolutionSpace* space = system.GetSolutionSpace();
        if ((system.GetUpdateCount() == 0 && !system.IsFullUpdateRequested()) || system.GetAlbedo() == nullptr ||
            system.GetEmission() == nullptr || space == nullptr || space->m_Solution == nullptr)
            continue;
        SystemSolveTask task;
        task.m_Workspace = system.GetInputWorkspace();
        task.m_Core = system.GetCore();
        task.m_Visibility = system.GetVisibility();
        task.m_Albedo = system.GetAlbedo();
        task.m_Emission = system.GetEmission();
        task.m_Space = space;
        task.m_System = &system;
        task.m_UpdateDirectLight = entry.m_DirectLightStale;
        task.m_SeesEnvironment = m_HasEnvironment && system.GetEnvironmentId() == m_EnvironmentId;
        m_SystemTasks.PushBack(task);
        // Remembers which table entry the task came from: with the second of three systems
        // skipped, tasks 0 and 1 belong to entries 0 and 2.
        m_TaskSystems.PushBack(i);
    }
    for (uint32_t i = 0; i < m_ProbeSets.Size(); ++i)
    {
        const ProbeSetEntry& entry = m_ProbeSets[i];
        CpuProbeSet& probeSet = *entry.m_ProbeSet;
        if (probeSet.GetUpdateCount() == 0 && !entry.m_FullUpdate)
            continue;
        const RadProbeSetCore& core = *probeSet.GetCore();
        ProbeSetSolveTask task;
        task.m_Core = &core;
        task.m_SolutionCount = core.m_SystemCount;
        for (uint32_t s = 0; s < core.m_SystemCount; ++s)
        {
            const CpuSystem* system = FindSolverSystem(core.m_Systems[s]);
            const SystemSolutionSpace* space = system != nullptr ? system->GetSolutionSpace() : nullptr;
            // A system that is not loaded gets a null slot rather than none, so slot s of the task
            // stays the solution of the core's system s.
            m_ProbeSetSolutions.PushBack(space != nullptr ? space->m_Solution : nullptr);
        }
        task.m_SeesEnvironment = m_HasEnvironment && probeSet.GetEnvironmentId() == m_EnvironmentId;
        m_ProbeSetTasks.PushBack(task);
        m_TaskProbeSets.PushBack(i);
    }
    // Each task's solutions follow the previous one's; pointed at once the array is complete.
    uint32_t firstSolution = 0;
    for (uint32_t t = 0; t < m_ProbeSetTasks.Size(); ++t)
    {
        ProbeSetSolveTask& task = m_ProbeSetTasks[t];
        const CpuProbeSet& probeSet = *m_ProbeSets[m_TaskProbeSets[t]].m_ProbeSet;
        task.m_Solutions = m_ProbeSetSolutions.Data() + firstSolution;
        firstSolution += task.m_SolutionCount;
        task.m_Output = probeSet.GetOutput();
        task.m_OutputCount = probeSet.GetOutputProbeCount();
    }

    // Nothing to solve: the workers are not woken for empty stages.
    if (m_SystemTasks.Size() == 0 && m_ProbeSetTasks.Size() == 0)
        return false;
    SolveFrame frame;
    frame.m_Systems = m_SystemTasks.Data();
    frame.m_SystemCount = m_SystemTasks.Size();
    frame.m_ProbeSets = m_ProbeSetTasks.Data();
    frame.m_ProbeSetCount = m_ProbeSetTasks.Size();
    frame.m_Lights = m_Lights.Data();
    frame.m_LightCount = m_Lights.Size();
    frame.m_Occluders = m_Occluders.Data();
    frame.m_OccluderCount = m_Occluders.Size();
    frame.m_OccluderGrids = m_OccluderGrids.Data();
    frame.m_Environment = m_HasEnvironment ? &m_Environment : nullptr;
    frame.m_Settings = m_Settings;
    // A stage the group could not finish leaves its results unusable: nothing is counted, and
    // the next step does the work again.
    if (!RunSolverStages(m_Properties.m_ThreadGroup, frame))
        return true;

    for (uint32_t t = 0; t < m_SystemTasks.Size(); ++t)
    {
        const SystemSolveTask& task = m_SystemTasks[t];
        SystemEntry& entry = m_Systems[m_TaskSystems[t]];
        entry.m_DirectLightStale = false;
        // A task left unsolved keeps its full update request and is not counted, so a later step
        // tries it again.
        if (!task.m_Solved)
            continue;
        entry.m_System->CountSolve();
        entry.m_System->ClearFullUpdate();
        entry.m_System->SetConverged(task.m_Space->m_Solution->m_Converged);
    }
    for (uint32_t t = 0; t < m_ProbeSetTasks.Size(); ++t)
    {
        if (!m_ProbeSetTasks[t].m_Solved)
            continue;
        ProbeSetEntry& entry = m_ProbeSets[m_TaskProbeSets[t]];
        entry.m_FullUpdate = false;
        entry.m_ProbeSet->CountSolve();
        entry.m_ProbeSet->CountOutputWritten();
    }
    return true;
}

void MultithreadCpuUpdateManager::ReleaseEverything()
{
    // Grids belong to the solver's table, systems and probe sets to the lists of what was added;
    // freeing each from its own side releases it once.
    for (uint32_t i = 0; i < m_Systems.Size(); ++i)
        ReleaseOccluderGrid(m_Systems[i].m_Grid);
    // Every command has run: what the main thread added and did not remove is alive, whether
    // or not its add made the solver's table.
    for (uint32_t i = 0; i < m_AddedSystems.Size(); ++i)
    {
        CpuSystem* system = static_cast<CpuSystem*>(m_AddedSystems[i].m_Object);
        ReleaseSystemSolutionSpace(system->GetSolutionSpace());
        system->Release();
    }
    for (uint32_t i = 0; i < m_AddedProbeSets.Size(); ++i)
        static_cast<CpuProbeSet*>(m_AddedProbeSets[i].m_Object)->Release();
    m_Systems.Clear();
    m_ProbeSets.Clear();
    m_AddedSystems.Clear();
    m_AddedProbeSets.Clear();
}
} // namespace Enlighten
