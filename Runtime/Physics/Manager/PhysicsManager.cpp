/*
 * Holds the global physics settings and drives one simulation step from start to finish. Changed
 * Transforms are pushed to bodies and colliders first, the kit then steps, and the resulting poses
 * go back to the Transforms before contact, trigger and joint-break handlers run. Between steps,
 * PreUpdate puts bodies back on their simulated pose and PostUpdate draws them part-way towards
 * it. Bodies are kept twice: in a flat array for per-body work and in linked lists by hierarchy
 * depth, so that parents are written before children. Writes the manager makes to Transforms are
 * discarded from change tracking, or the next sync would take them for outside moves.
 */
#include "Runtime/Physics/Manager/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ObjectText.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(PhysicsManager, 55, &InitializePhysics, nullptr, &CleanupPhysics)

namespace
{
// One bit per layer: a matrix row with this value collides with layers 0 to 31.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr const char* kLayerRangeMessage = "layer numbers must be between 0 and 31";
constexpr const char* kContactOffsetMessage = "The default contact offset must be greater than zero";

struct PhysicMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<PhysicMaterial>";
};

// Callers test this before shifting by a layer number, since shifting a 32-bit value by a negative
// amount or by 32 or more is undefined.
bool IsLayer(int32_t layer)
{
    return layer >= 0 && layer < PhysicsManager::kLayerCount;
}

// Out-of-range counts are corrected silently, not refused: 0 becomes 1 and 300 becomes 255.
int32_t ClampSolverIterations(int32_t count)
{
    return std::clamp(count, 1, 255);
}

// The cast holds because the walk asks for rigid dynamic actors alone.
void WakeEveryBody(KitScene& scene)
{
    scene.ForEachActor(kKitActorTypeRigidDynamic, [](KitActor& actor) { static_cast<KitRigidDynamic&>(actor).WakeUp(); });
}

} // namespace

PhysicsManager* GetPhysicsManagerIfExists()
{
    return static_cast<PhysicsManager*>(GetGlobalManagerByIndex(kGlobalManagerPhysicsManager));
}

// The matrix is filled here already, so a layer test made before any defaults or stored settings
// arrive still finds its 32 rows. The event callback is set only if the scene exists by now.
PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, -9.81f, 0.0f), m_LayerCollisionMatrix(kMemPhysics),
      m_DeferredMessages(kMemPhysics), m_Bodies(kMemPhysics), m_BodyOrder(kMemPhysics), m_SyncHandles(kMemPhysics),
      m_SyncMasks(kMemPhysics)
{
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    m_Query.Initialize();
    if (KitScene* scene = GetPhysicsScene())
        scene->SetSimulationEventCallback(this);
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::SetDefaults()
{
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_DefaultMaterial = 0;
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_EnablePCM = true;
    // Emptied before it is refilled: growing sets new rows only, so a matrix that already had 32
    // rows would otherwise keep its cleared bits.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    m_AutoSimulation = true;
    m_AutoSyncTransforms = true;
}

// Without a kit just the base part is reset and the settings keep their values. With one, the
// kit's default material goes back to its defaults as well, in step with m_DefaultMaterial
// becoming 0.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (GetKitPhysics() == nullptr)
        return;
    SetDefaults();
    m_InSimulation = false;
    ResetKitDefaultMaterial();
}

// Pushes the stored values into the running scene. Transfer writes gravity and the bounce
// threshold straight to their members, bypassing the setters, so this is where the scene learns of
// them.
void PhysicsManager::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (KitScene* scene = GetPhysicsScene())
    {
        scene->SetGravity(m_Gravity);
        // The threshold was read without a check, so zero, negative, infinite and NaN values are
        // held back here and the scene keeps the one it has.
        if (m_BounceThreshold > 0.0f && std::isfinite(m_BounceThreshold))
            scene->SetBounceThresholdVelocity(m_BounceThreshold);
    }
    // The kit has one default material, so a manager that is not the registered one must not
    // overwrite it.
    if (GetKitPhysics() == nullptr || GetPhysicsManagerIfExists() != this)
        return;
    // The kit's first material takes the default material's values, or the defaults without one.
    const PhysicMaterial* material = static_cast<const PhysicMaterial*>(
        ResolveReferenceOfClass(m_DefaultMaterial, PhysicMaterial::GetClassTypeRecord()));
    if (material != nullptr)
        material->UpdateKitDefaultMaterial();
    else
        ResetKitDefaultMaterial();
}

// Goes through ApplyLoadedState to refresh the kit's default material, which also sends gravity
// and the bounce threshold to the scene again. An ID that resolves to no material gives the kit
// defaults.
void PhysicsManager::SetDefaultMaterial(int32_t instanceID)
{
    m_DefaultMaterial = instanceID;
    ApplyLoadedState(0);
}

void PhysicsManager::PadLayerCollisionMatrix()
{
    // A matrix stored with fewer rows would be read past its end by every layer test (the pair
    // filter's on the stepping job too): missing rows collide with everything, extra rows go.
    if (m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    else if (m_LayerCollisionMatrix.size() > static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize_uninitialized(kLayerCount);
}

// One body serves reading, writing, type description and reference remapping, so the order of the
// calls, the names and the Align positions together form the stored layout. Moving one changes the
// format for data already saved.
template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    // True for a transfer that fills the members from stored data; it decides at compile time
    // whether the checks after a read are built in.
    constexpr bool reading = !std::is_same_v<TransferFunction, BinaryStreamWriteTransfer> &&
                             !std::is_same_v<TransferFunction, TypeTreeBuildTransfer> &&
                             !std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    TransferWithNodeFlag(transfer, m_Gravity, "m_Gravity", 0x200000);
    // The temporary carries the ID both ways: it starts from the member for writing, and whatever
    // a read or a remap leaves in it is copied back.
    StoredReference<PhysicMaterialReferenceNames> material;
    material.m_InstanceID = m_DefaultMaterial;
    transfer.Transfer(material, "m_DefaultMaterial");
    m_DefaultMaterial = material.m_InstanceID;
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");

    // These go through their setters' checks when read, and only while the kit exists.
    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    // WasFieldRead is given no field name, so it is asked straight after the transfer it concerns,
    // before the next field replaces the answer.
    const bool sleepRead = WasFieldRead(transfer);
    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    const bool contactOffsetRead = WasFieldRead(transfer);
    int32_t iterations = m_DefaultSolverIterations;
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    const bool iterationsRead = WasFieldRead(transfer);
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    const bool velocityIterationsRead = WasFieldRead(transfer);
    // A field missing from the data skips its setter and leaves the current value alone. A stored
    // sleep threshold of -1 is reported and dropped, while 300 solver iterations end up as 255.
    if constexpr (reading && !std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (GetKitPhysics() != nullptr)
        {
            if (sleepRead)
                SetSleepThreshold(sleepThreshold);
            if (contactOffsetRead)
                SetDefaultContactOffset(contactOffset);
            if (iterationsRead)
                SetDefaultSolverIterations(iterations);
            if (velocityIterationsRead)
                SetDefaultSolverVelocityIterations(velocityIterations);
        }
    }

    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        // Version 1 data keeps this flag under another name. It is read after the current name, so
        // the old value wins where it is present.
        if (transfer.IsVersion(1))
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    }
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Transfer(m_EnablePCM, "m_EnablePCM");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    transfer.Align();
    // Has to follow the matrix read directly, before anything can index a row the data did not
    // supply.
    if constexpr (reading)
        PadLayerCollisionMatrix();
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PhysicsManager)

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z))
    {
        ReportError("Physics.gravity: the gravity must be finite; it is left unchanged");
        return;
    }
    // Setting the same gravity again must not wake sleeping bodies, so it ends here.
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    if (KitScene* scene = GetPhysicsScene())
    {
        scene->SetGravity(gravity);
        // A sleeping body is not moved by the solver and would hang where it rests under the new
        // gravity until something touched it.
        WakeEveryBody(*scene);
    }
    // Cloth is told even when there is no physics scene.
    GetClothModuleInterface().SetClothSceneGravity(gravity);
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (GetKitPhysics() == nullptr || value == m_BounceThreshold)
        return;
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative values; isfinite then catches infinity.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ReportError("Physics.bounceThreshold: the threshold must be finite and greater than zero; it is left unchanged");
        return;
    }
    m_BounceThreshold = value;
    if (KitScene* scene = GetPhysicsScene())
        scene->SetBounceThresholdVelocity(value);
}

// Zero is accepted here, unlike for the bounce threshold and contact offset. The value is only
// stored; no existing body is changed by this call.
void PhysicsManager::SetSleepThreshold(float value)
{
    if (GetKitPhysics() == nullptr)
        return;
    // Stored unchecked but for values the kit would refuse.
    if (!(value >= 0.0f) || !std::isfinite(value))
    {
        ReportError("Physics.sleepThreshold: the threshold must be finite and not negative; it is left unchanged");
        return;
    }
    m_SleepThreshold = value;
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (GetKitPhysics() == nullptr)
        return;
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ReportError(kContactOffsetMessage);
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetDefaultSolverIterations(int32_t count)
{
    if (GetKitPhysics() != nullptr)
        m_DefaultSolverIterations = ClampSolverIterations(count);
}

void PhysicsManager::SetDefaultSolverVelocityIterations(int32_t count)
{
    if (GetKitPhysics() != nullptr)
        m_DefaultSolverVelocityIterations = ClampSolverIterations(count);
}

// The matrix stores who collides, so the answer is the inverse of the bit: with bit 5 of row 3
// cleared, layers 3 and 5 ignore each other and this returns true. A bad layer number is reported
// and answered with false.
bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ReportError(kLayerRangeMessage);
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

// The quiet counterpart of GetIgnoreLayerCollision: an unknown layer collides with everything and
// nothing is logged.
bool PhysicsManager::LayersCollide(uint32_t layer1, uint32_t layer2) const
{
    if (layer1 >= static_cast<uint32_t>(kLayerCount) || layer2 >= static_cast<uint32_t>(kLayerCount))
        return true;
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) != 0;
}

// Keeps the matrix symmetric, which lets the tests read one row only. Ignoring layers 3 and 5
// clears bit 5 (0x20) in row 3 and bit 3 (0x08) in row 5. An unchanged setting returns early and
// spares the walk over the scene's actors.
void PhysicsManager::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ReportError(kLayerRangeMessage);
        return;
    }
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // Pairs the filter already decided are asked again: each moving actor with a shape on either
    // layer has its filter data set to what it is.
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    const uint32_t count = scene->GetNbActors(kKitActorTypeRigidDynamic);
    dynamic_array<KitActor*> actors(kMemTempAlloc);
    actors.resize_uninitialized(count);
    scene->GetActors(kKitActorTypeRigidDynamic, actors.data(), count);
    for (KitActor* actor : actors)
    {
        for (uint32_t i = 0; i < actor->GetNbShapes(); ++i)
        {
            KitShape* shape = actor->GetShape(i);
            // The low eight bits of word0 carry the shape's layer; the higher bits are masked off
            // before the comparison.
            const uint32_t layer = shape->GetSimulationFilterData().word0 & 0xFF;
            if (layer == static_cast<uint32_t>(layer1) || layer == static_cast<uint32_t>(layer2))
                shape->SetSimulationFilterData(shape->GetSimulationFilterData());
        }
    }
}

// Cuts the links between the manager and objects that may outlive it: message records, bodies and
// the scene.
void PhysicsManager::ReleaseBeforeDestroy()
{
    // The records belong to their colliders. With the flag down, a collider that unlinks its
    // record later returns at once instead of looking for a manager.
    for (DeferredPhysicsMessage* record : m_DeferredMessages)
        record->queued = false;
    m_DeferredMessages.clear();
    m_Bodies.clear();
    m_BodyOrder.clear();
    // Unfiling the head makes the next body the head, so the loop empties the list. It also resets
    // each body's own link, so that no body keeps pointers to neighbours.
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
        while (m_DepthFirst[depth] != nullptr)
            UnfileBody(*m_DepthFirst[depth]);
    ClearTriggerPairs();
    if (KitScene* scene = GetPhysicsScene())
        if (scene->GetSimulationEventCallback() == this)
            scene->SetSimulationEventCallback(nullptr);
    Super::ReleaseBeforeDestroy();
}

// Unlinking first keeps a record in the list at most once. New records go to the front, so A
// queued before B prints as B, then A; queuing A again moves it ahead of B.
void PhysicsManager::QueueDeferredMessage(DeferredPhysicsMessage& record)
{
    UnlinkDeferredMessage(record);
    m_DeferredMessages.push_back(&record);
    MoveArrayElement(m_DeferredMessages, m_DeferredMessages.size() - 1, 0);
    record.queued = true;
}

void PhysicsManager::UnlinkDeferredMessage(DeferredPhysicsMessage& record)
{
    if (!record.queued)
        return;
    for (size_t i = 0; i < m_DeferredMessages.size(); ++i)
    {
        if (m_DeferredMessages[i] == &record)
        {
            EraseArrayElement(m_DeferredMessages, i);
            break;
        }
    }
    record.queued = false;
}

void PhysicsManager::PrintDeferredMessages()
{
    // Printing may run script log handlers: the list is taken first.
    dynamic_array<DeferredPhysicsMessage*> records(std::move(m_DeferredMessages));
    m_DeferredMessages = dynamic_array<DeferredPhysicsMessage*>(kMemPhysics);
    // Flags are lowered for the whole batch before the first line is printed, so a log handler
    // that queues one of these records puts it in the fresh list for the next step.
    for (DeferredPhysicsMessage* record : records)
        record->queued = false;
    for (DeferredPhysicsMessage* record : records)
    {
        core::string text(record->message);
        const core::string context = GetHierarchyPathMessage(FindRegisteredObject(record->contextInstanceID));
        if (!context.empty())
            text += core::string(" ") + context;
        ReportLogEntry(text.c_str(), 0, "", 0, record->isWarning != 0 ? kLogModeWarning : 0x100u, record->contextInstanceID);
    }
}

// Runs one step synchronously: on return the poses are written back and the handlers have run. The
// order of the stages matters, as each one reads what the one before it left.
void PhysicsManager::Simulate(float step)
{
    // 0 takes this road too, under the same text that scripts and tests match.
    if (!(step > 0.0f))
    {
        ReportWarning("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    // Set from just before the kit steps until the last handler has returned, so a handler that
    // calls Simulate is turned away here instead of starting a step inside a step.
    if (m_InSimulation)
    {
        ReportWarning("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.");
        return;
    }
    // Only positive infinity gets this far: NaN and minus infinity already failed the test for a
    // step above zero.
    if (!std::isfinite(step))
    {
        ReportWarning("Physics.Simulate(...) was called with an infinite time. This is not supported therefore the simulation was not run.");
        return;
    }
    // Comes before the early returns below, so queued messages appear even when there is nothing
    // to simulate.
    PrintDeferredMessages();
    KitScene* scene = GetPhysicsScene();
    if (GetKitPhysics() == nullptr || scene == nullptr)
        return;
    VehiclesModuleInterface& vehicles = GetVehiclesModuleInterface();
    // With no dynamic body and no vehicle the step is skipped whole: no sync, no handlers, and the
    // last simulation time stays as it was.
    if (scene->GetNbDynamicBodies() == 0 && !vehicles.HasVehicles())
        return;
    // Moves made since the last sync must reach the bodies before constraints are applied and
    // previous poses are captured, or both would work from outdated poses.
    SyncTransforms();
    for (Rigidbody* body : m_Bodies)
        if (body->GetConstraints() != 0)
            body->ApplyConstraints();
    CapturePreviousPoses();
    m_InSimulation = true;
    const TimeManager* time = GetTimeManager();
    // PostUpdateAt measures from this time and divides by the step length to find how far between
    // two poses to draw.
    m_LastSimulationTime = time != nullptr ? time->GetFixedClock().time : 0.0;
    m_LastSimulationStep = step;
    vehicles.UpdateVehicles(step);
    m_CompletionTask.Prepare(*scene);
    // If the kit refuses the step there is nothing to wait for or fetch, but the write-back and
    // event stages below still run and the flag is still lowered.
    if (scene->Simulate(step, &m_CompletionTask))
    {
        m_CompletionTask.RemoveReference();
        m_CompletionTask.WaitUntilDone();
        scene->FetchResults(true);
    }
    // Parents first, so a child body's own pose is what stays on its Transform.
    // The order array is kept from step to step: no allocation once it is large enough.
    CollectBodiesByDepth(m_BodyOrder);
    for (Rigidbody* body : m_BodyOrder)
        body->WriteBackPose();
    // The write-back has just marked these Transforms as changed; left pending, the next sync
    // would push the same poses into the bodies as if they had been moved from outside.
    DiscardOwnTransformWrites();
    // Handlers may not destroy objects at once while the reports are walked.
    const uint32_t restriction = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | 1u);
    ProcessTriggerEvents();
    ProcessTriggerStay();
    ProcessCollisions();
    // The caller's flags are put back before joint breaks are handled, so the destroy restriction
    // covers the trigger and collision handlers only.
    SetDestroyRestrictionFlags(restriction);
    ProcessJointBreaks();
    // Left until the handlers have finished, so no pair is removed while the trigger stages are
    // still walking them.
    EraseFlaggedTriggerPairs();
    m_InSimulation = false;
}

namespace
{
// At least this many bodies a job: fewer do not pay for their job.
constexpr int64_t kPreviousPosesPerJob = 256;

// Lives on the stack of CapturePreviousPoses and is shared by its jobs, which only read it.
struct PreviousPoseJobs
{
    Rigidbody* const* bodies = nullptr;
    JobRange ranges[kMaxJobRanges];
};

void CapturePreviousPosesJob(void* userData, uint32_t index)
{
    const PreviousPoseJobs& jobs = *static_cast<const PreviousPoseJobs*>(userData);
    const JobRange& range = jobs.ranges[index];
    for (int64_t i = range.m_Start; i < range.m_Start + range.m_Count; ++i)
        jobs.bodies[i]->CapturePreviousPose();
}
} // namespace

void PhysicsManager::CapturePreviousPoses()
{
    if (m_Bodies.empty())
        return;
    // Each job writes its own bodies only. They end before the step starts rather than beside it:
    // Bullet keeps no copy of a pose from before a step, so a read during the step would see the
    // body part-way moved.
    PreviousPoseJobs jobs;
    jobs.bodies = m_Bodies.data();
    const int32_t count = CalculateJobRanges(jobs.ranges, static_cast<int64_t>(m_Bodies.size()), kPreviousPosesPerJob);
    JobFence fence;
    ScheduleJobForEach(fence, &CapturePreviousPosesJob, &jobs, static_cast<uint32_t>(count));
    // The jobs point at the local ranges and at m_Bodies' storage, so the wait must come before
    // this function returns and before anything can add or remove a body.
    SyncFence(fence);
}

// Without a manager the message is dropped and the record stays marked as not queued.
void QueueDeferredPhysicsMessage(DeferredPhysicsMessage& record)
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->QueueDeferredMessage(record);
}

void UnlinkDeferredPhysicsMessage(DeferredPhysicsMessage& record)
{
    if (!record.queued)
        return;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->UnlinkDeferredMessage(record);
    // Lowers the flag even when the manager is already gone, so the record never claims to be in a
    // list that no longer exists.
    record.queued = false;
}

// May be called again for a body already known: the array gets no duplicate, and the body is filed
// anew under its Transform's present depth. A body without a Transform counts as depth 0.
void PhysicsManager::AddBody(Rigidbody& body)
{
    if (std::find(m_Bodies.begin(), m_Bodies.end(), &body) == m_Bodies.end())
        m_Bodies.push_back(&body);
    const GameObject* gameObject = body.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    FileBodyByDepth(body, transform != nullptr ? transform->GetDepth() : 0);
}

void PhysicsManager::RemoveBody(Rigidbody& body)
{
    auto found = std::find(m_Bodies.begin(), m_Bodies.end(), &body);
    if (found != m_Bodies.end())
        EraseArrayElement(m_Bodies, static_cast<size_t>(found - m_Bodies.begin()));
    UnfileBody(body);
}

void PhysicsManager::FileBodyByDepth(Rigidbody& body, int32_t depth)
{
    // The last list is shared by hierarchies too deep for a list of their own. Were there 8 lists,
    // depths 0 to 6 would each have one, and 7 and deeper would be reported and put together in
    // list 7, with no parent-first order among them.
    if (depth > kDepthListCount - 2)
    {
        ReportError("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthListCount - 1;
    }
    depth = std::max(depth, 0);
    // A body has a single link, so it must leave its old list before the link is overwritten;
    // otherwise its former neighbours would still point at it. It then joins at the tail, which
    // keeps filing order within a depth.
    UnfileBody(body);
    RigidbodyOrderingLink& link = body.GetOrderingLink();
    link.depth = depth;
    link.previous = m_DepthLast[depth];
    link.next = nullptr;
    if (link.previous != nullptr)
        link.previous->GetOrderingLink().next = &body;
    else
        m_DepthFirst[depth] = &body;
    m_DepthLast[depth] = &body;
}

void PhysicsManager::UnfileBody(Rigidbody& body)
{
    RigidbodyOrderingLink& link = body.GetOrderingLink();
    // A negative depth marks a body that is in no list, which makes a second unfiling harmless.
    if (link.depth < 0)
        return;
    // A body without a predecessor is the head, and one without a successor the tail, so the
    // list's ends are moved instead of a neighbour's link. Removing a lone body takes both paths
    // and leaves both ends null.
    if (link.previous != nullptr)
        link.previous->GetOrderingLink().next = link.next;
    else
        m_DepthFirst[link.depth] = link.next;
    if (link.next != nullptr)
        link.next->GetOrderingLink().previous = link.previous;
    else
        m_DepthLast[link.depth] = link.previous;
    link = RigidbodyOrderingLink();
}

// Walks the lists from the shallowest depth down, so a parent comes before its children without
// sorting. The array's old contents are dropped but its storage is reused.
void PhysicsManager::CollectBodiesByDepth(dynamic_array<Rigidbody*>& order) const
{
    order.clear();
    order.reserve(m_Bodies.size());
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
        for (Rigidbody* body = m_DepthFirst[depth]; body != nullptr; body = body->GetOrderingLink().next)
            order.push_back(body);
}

namespace
{
// System 3 gives 8. An unregistered system has a negative number and gives 0, so it drops out of
// the combined masks.
uint64_t SystemBit(int32_t system)
{
    return system >= 0 ? uint64_t(1) << system : 0;
}

GameObject* TransformGameObjectAt(const TransformHandle& handle)
{
    Transform* transform = handle.hierarchy->transformObjects[handle.index];
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}
} // namespace

// Brings bodies and colliders up to date with Transforms changed since the last call. The dispatch
// hands back each changed Transform with a mask telling which of the four systems it concerns.
void PhysicsManager::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    const uint64_t scaleBit = SystemBit(GetColliderScaleSystem());
    const uint64_t poseBit = SystemBit(GetColliderPoseSystem());
    const uint64_t bodyBit = SystemBit(GetBodySystem());
    const uint64_t animatedBit = SystemBit(GetBodyAnimatedSystem());
    const uint64_t systems = scaleBit | poseBit | bodyBit | animatedBit;
    if (systems == 0)
        return;
    // A cheap way out when nothing is pending, as this runs several times a frame.
    if ((dispatch->GetPendingSystems() & systems) == 0)
        return;
    // The arrays are kept from call to call (a controller's every move syncs); a sync started by
    // what this one calls takes arrays of its own.
    dynamic_array<TransformHandle> nestedHandles(kMemTempAlloc);
    dynamic_array<uint64_t> nestedMasks(kMemTempAlloc);
    // An outer call may be half-way through m_SyncHandles, and refilling that array would change
    // the entries under its loop.
    const bool nested = m_Syncing;
    dynamic_array<TransformHandle>& handles = nested ? nestedHandles : m_SyncHandles;
    dynamic_array<uint64_t>& masks = nested ? nestedMasks : m_SyncMasks;
    m_Syncing = true;
    const int32_t count = dispatch->GetChangedTransformHandlesAndMasks(systems, handles, masks);
    // Bodies first: a collider placed on a body afterwards sees the body where its Transform is.
    for (int32_t i = 0; i < count; ++i)
    {
        if ((masks[size_t(i)] & (bodyBit | animatedBit)) == 0)
            continue;
        GameObject* gameObject = TransformGameObjectAt(handles[size_t(i)]);
        if (Rigidbody* body = gameObject != nullptr ? static_cast<Rigidbody*>(FindComponentOfType(*gameObject, *Rigidbody::GetClassTypeRecord())) : nullptr)
            body->SyncFromTransform((masks[size_t(i)] & animatedBit) == 0);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if ((masks[size_t(i)] & (scaleBit | poseBit)) == 0)
            continue;
        GameObject* gameObject = TransformGameObjectAt(handles[size_t(i)]);
        if (gameObject == nullptr)
            continue;
        // An object can hold several colliders, so the whole component list is walked and each one
        // is told.
        for (int32_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component& component = gameObject->GetComponentAtIndex(c);
            if (!component.GetTypeRecord()->IsDerivedFrom(*Collider::GetClassTypeRecord()))
                continue;
            Collider& collider = static_cast<Collider&>(component);
            if ((masks[size_t(i)] & scaleBit) != 0)
                collider.ScaleChanged();
            if ((masks[size_t(i)] & poseBit) != 0)
                collider.TransformChanged();
        }
    }
    // Restores what was found on entry: a nested call leaves the flag up for the outer one, and
    // the outermost call lowers it.
    m_Syncing = nested;
}

// Callers run SyncTransforms earlier in the same pass; otherwise pending changes made by others
// would be thrown away with the manager's own. The animated system is left out, so its changes
// stay pending.
void PhysicsManager::DiscardOwnTransformWrites()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const uint64_t systems = SystemBit(GetColliderScaleSystem()) | SystemBit(GetColliderPoseSystem()) | SystemBit(GetBodySystem());
    if (dispatch != nullptr && systems != 0)
        dispatch->DiscardChanges(systems);
}

void PhysicsManager::SetBodyTransformInterest(const Rigidbody& body, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const GameObject* gameObject = body.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // A body with no Transform, or one not yet in a hierarchy, has no slot to mark, so the request
    // is dropped.
    if (dispatch == nullptr || transform == nullptr || transform->GetTransformAccess().hierarchy == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    for (const int32_t system : {GetBodySystem(), GetBodyAnimatedSystem()})
        if (system >= 0)
            dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, on);
    if (GetBodyHierarchySystem() >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(handle.hierarchy, handle.index, GetBodyHierarchySystem(), on);
}

// Outside changes are synced before the simulated poses are restored, so the restore works on
// up-to-date bodies and its own writes can then be discarded.
void PhysicsManager::PreUpdate()
{
    SyncTransforms();
    for (Rigidbody* body : m_Bodies)
        body->RestoreSimulatedPose();
    DiscardOwnTransformWrites();
}

void PhysicsManager::PostUpdate()
{
    const TimeManager* time = GetTimeManager();
    // Without a time manager the elapsed time becomes zero, so after a step bodies are drawn at
    // the start of the interval.
    PostUpdateAt(time != nullptr ? time->GetCurTime() : m_LastSimulationTime);
}

void PhysicsManager::PostUpdateAt(double now)
{
    SyncTransforms();
    // Subtracted as doubles and narrowed afterwards, since a float loses the small difference once
    // the clock has run for long.
    const float elapsed = static_cast<float>(now - m_LastSimulationTime);
    // After a 0.02 s step at time 1.00, a frame at 1.005 gives 0.25 and one at 1.03 is clamped to
    // 1. With no step length recorded it is 1, which also avoids dividing by zero. The elapsed
    // time is passed on unclamped.
    const float t = m_LastSimulationStep > 0.0f ? std::clamp(elapsed / m_LastSimulationStep, 0.0f, 1.0f) : 1.0f;
    CollectBodiesByDepth(m_BodyOrder);
    for (Rigidbody* body : m_BodyOrder)
        body->DrawBetweenSteps(t, elapsed);
    DiscardOwnTransformWrites();
}

// Each collider records the other, so either one can answer for the pair, and the early test needs
// to ask just the first.
void PhysicsManager::IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore)
{
    if (collider1.IsIgnoring(&collider2) == ignore)
        return;
    collider1.IgnoreCollision(collider2, ignore);
    collider2.IgnoreCollision(collider1, ignore);
}

// Each collider's address travels in its filter data, the high half in word3 and the low half in
// word1: 0x7F1234567890 is split into 0x7F12 and 0x34567890. The first collider is read through
// that address, so it must outlive its use in the filter. A zero address means no collider, and
// the pair is not ignored.
bool PhysicsManager::GetIgnoreCollision(const KitFilterData& data1, const KitFilterData& data2)
{
    const Collider* first = reinterpret_cast<const Collider*>(static_cast<uintptr_t>((static_cast<uint64_t>(data1.word3) << 32) | data1.word1));
    const Collider* second = reinterpret_cast<const Collider*>(static_cast<uintptr_t>((static_cast<uint64_t>(data2.word3) << 32) | data2.word1));
    return first != nullptr && second != nullptr && first->IsIgnoring(second);
}
