#pragma once
// The simulation scene over Bullet's discrete dynamics world: the description it was made with, the
// filter shader consulted for each new pair (its decisions kept in the layer's pair table), the
// material combining, sleeping and damping the engine expects, and the reports built after each
// step. A step runs as one task on the scene's dispatcher; FetchResults delivers its reports.
//
// Main thread, except that the step runs on whichever thread the dispatcher picks; between
// Simulate and FetchResults nothing else may touch the scene.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Kit/KitTask.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitPhysics;
class KitRigidDynamic;
class KitShape;
struct KitSceneWorld;

/// Scene flags (stored and answered).
enum KitSceneFlags : uint16_t
{
    kKitSceneEnableActiveActors = 0x1,
    kKitSceneEnableCcd = 0x2,
    kKitSceneDisableCcdResweep = 0x4,
    kKitSceneAdaptiveForce = 0x10,
    kKitSceneEnablePcm = 0x200,
};

/// What a scene is made from. The values the layer does not act on are stored and answered.
struct KitSceneDesc
{
    Vector3f gravity = Vector3f(0.0f, 0.0f, 0.0f);
    KitSimulationEventCallback* simulationEventCallback = nullptr;
    KitFilterShader filterShader = nullptr;
    KitCpuDispatcher* cpuDispatcher = nullptr;
    float meshContactMargin = 0.01f;
    int32_t frictionType = 0;
    float contactCorrelationDistance = 0.025f;
    float bounceThresholdVelocity = 2.0f;
    float frictionOffsetThreshold = 0.04f;
    uint16_t flags = 0;
    int32_t staticStructure = 1;
    int32_t dynamicStructure = 1;
    uint32_t dynamicTreeRebuildRateHint = 100;
    uint32_t solverBatchSize = 32;
    uint32_t nbContactDataBlocks = 0;
    uint32_t maxNbContactDataBlocks = 65536;
    uint32_t contactReportStreamBufferSize = 8192;
    uint32_t ccdMaxPasses = 1;
    float wakeCounterResetValue = 0.4f;
    Vector3f sanityBoundsMin = Vector3f(-1e37f, -1e37f, -1e37f);
    Vector3f sanityBoundsMax = Vector3f(1e37f, 1e37f, 1e37f);
    KitToleranceScale tolerancesScale;

    /// A shader, positive thresholds and finite values.
    bool IsValid() const;
};

/// Actor kinds for GetNbActors.
enum KitActorTypeFlags : uint32_t
{
    kKitActorTypeRigidStatic = 1,
    kKitActorTypeRigidDynamic = 2,
};

/// The order of actors held back by a scene (KitScene::HoldInsertions): lower keys enter first.
using KitInsertionKey = int64_t (*)(const KitActor& actor);

class KitScene
{
public:
    const KitSceneDesc& GetDesc() const { return m_Desc; }

    void SetGravity(const Vector3f& gravity);
    Vector3f GetGravity() const { return m_Desc.gravity; }
    /// Relative speeds below this do not bounce.
    void SetBounceThresholdVelocity(float velocity);
    float GetBounceThresholdVelocity() const { return m_Desc.bounceThresholdVelocity; }
    void SetSimulationEventCallback(KitSimulationEventCallback* callback) { m_Desc.simulationEventCallback = callback; }
    KitSimulationEventCallback* GetSimulationEventCallback() const { return m_Desc.simulationEventCallback; }
    KitTaskManager* GetTaskManager() { return &m_TaskManager; }

    /// Puts an actor into the scene; false (reported) for one that is in a scene already.
    bool AddActor(KitActor& actor);
    /// Takes it out; its touching pairs are reported lost at the next step.
    void RemoveActor(KitActor& actor, bool wakeOnLostTouch = true);
    /// From now on actors added join the scene (listed, counted, answering it as their scene) but
    /// enter Bullet's world only when the hold ends, all at once, by `key` (ties, or without a key,
    /// in their adding order). Filled this way while its objects still come up, each added and then
    /// changed again as its parts are, the world holds its objects, pairs and contacts in the order
    /// of one built object by object, and the solver meets their contacts in that order. Whatever
    /// reads the world (a step, a query, a controller's move) ends the hold first.
    void HoldInsertions(KitInsertionKey key = nullptr);
    /// Puts the held actors into the world and ends the hold; nothing without one. Const: the held
    /// actors are in the scene either way, so a reader of a const scene ends the hold too.
    void InsertHeldActors() const;
    bool IsHoldingInsertions() const { return m_Holding; }
    uint32_t GetNbActors(uint32_t typeFlags) const;
    /// Up to `capacity` actors of the kinds, from `start`, in insertion order. Each call walks the
    /// actors from the first: a pass over all of them is ForEachActor.
    uint32_t GetActors(uint32_t typeFlags, KitActor** out, uint32_t capacity, uint32_t start = 0) const;
    /// Hands every actor of the kinds to `visit`, in insertion order, in one walk; `visit` must not
    /// add or remove actors.
    template <class Visit>
    void ForEachActor(uint32_t typeFlags, Visit visit) const
    {
        for (KitActor* actor : m_Actors)
            if (IsOfKinds(*actor, typeFlags))
                visit(*actor);
    }
    /// Awake or asleep, non-kinematic bodies: what the step can move.
    uint32_t GetNbDynamicBodies() const;

    /// Starts a step of `dt` seconds; `completion` gets a reference that the step drops when done.
    /// false (reported) for a step that is not positive and finite or while one runs.
    bool Simulate(float dt, KitLightCpuTask* completion = nullptr);
    /// True once the step is over; with `block` it waits (running queued jobs) until it is. Then
    /// delivers the reports to the simulation event callback. Nothing happens without a step.
    bool FetchResults(bool block);
    bool IsSimulating() const { return m_Simulating; }

    /// Has the filter shader look at the actor's pairs again (after a filter-data change).
    void ResetFiltering(KitActor& actor);
    /// After a change of filter data that decides no pair, only what a kept pair asks for (its
    /// reports): the shader gives the actor's pairs their flags again where they stand, so the
    /// actor, its pairs and their contacts keep their place in the solver's order. A pair the
    /// shader now suppresses has the actor filtered again whole (ResetFiltering).
    void RefreshPairFlags(KitActor& actor);
    /// Times ResetFiltering reached Bullet.
    uint32_t GetRefilterCount() const { return m_RefilterCount; }
    /// The pair flags the shader gave the pair of the two actors' shapes, or 0 when they do not
    /// pair (their bounds do not overlap, the shader suppressed them or one is held).
    uint16_t GetPairFlags(const KitActor& actor0, const KitActor& actor1) const;

    /// Frees the scene; actors still in it are taken out (not released).
    void Release();

    // The layer's own bookkeeping.
    void OnShapeRemoved(KitShape& shape);
    void OnActorCollisionShapeChanged(KitActor& actor);
    KitPhysics& GetPhysics() const { return m_Physics; }
    /// The world as a reader finds it: a hold ends first.
    KitSceneWorld* GetWorld() const
    {
        if (m_Holding)
            InsertHeldActors();
        return m_World;
    }

private:
    friend class KitPhysics;
    struct StepTask final : KitBaseTask
    {
        KitScene* scene = nullptr;
        void Run() override;
        const char* GetName() const override { return "KitScene.Step"; }
        void Release() override;
    };

    KitScene(KitPhysics& physics, const KitSceneDesc& desc);
    ~KitScene();
    static bool IsOfKinds(const KitActor& actor, uint32_t typeFlags);
    void RunStep();
    /// Bullet's side of adding an actor.
    void EnterWorld(KitActor& actor) const;
    void BuildReports();
    void DeliverReports();

    KitPhysics& m_Physics;
    KitSceneDesc m_Desc;
    KitTaskManager m_TaskManager;
    KitSceneWorld* m_World = nullptr;
    dynamic_array<KitActor*> m_Actors;
    /// Added during a hold, in adding order.
    mutable dynamic_array<KitActor*> m_HeldActors{kMemPhysics};
    mutable KitInsertionKey m_HoldKey = nullptr;
    mutable bool m_Holding = false;
    StepTask m_StepTask;
    KitLightCpuTask* m_Completion = nullptr;
    float m_StepLength = 0.0f;
    std::atomic<bool> m_StepDone{false};
    bool m_Simulating = false;
    bool m_ReportsPending = false;
    uint32_t m_RefilterCount = 0;
};
