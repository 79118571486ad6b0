#pragma once
// The project's 3D physics settings (class 55, global manager slot 9), loaded from
// "globalgamemanagers" and applied to the kit scene, and the bookkeeping the step and the reports
// share: the layer collision matrix the pair filter reads, the solver defaults new bodies take and
// the flags of the step. Main thread; the pair filter reads the matrix from the stepping job, which
// only runs while nothing on the main thread changes it.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Kit/KitTypes.h"
#include "Runtime/Physics/Manager/DeferredPhysicsMessage.h"
#include "Runtime/Physics/Manager/PhysicsReports.h"
#include "Runtime/Physics/Manager/SimulationCompletionTask.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

class Rigidbody;

class Collider;

class PhysicsManager : public GlobalGameManager, public KitSimulationEventCallback
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)

public:
    /// The stored form's version.
    static constexpr int32_t kSerializedVersion = 3;
    static constexpr int32_t kLayerCount = 32;

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    /// The defaults, when the kit exists.
    void Reset() override;
    /// Pushes gravity and the bounce threshold to the kit scene.
    void ApplyLoadedState(int32_t mode) override;
    /// Unlinks every deferred record.
    void ReleaseBeforeDestroy() override;

    /// "m_Gravity", "m_DefaultMaterial", "m_BounceThreshold", "m_SleepThreshold",
    /// "m_DefaultContactOffset", "m_DefaultSolverIterations", "m_DefaultSolverVelocityIterations",
    /// "m_QueriesHitBackfaces", "m_QueriesHitTriggers", "m_EnableAdaptiveForce", "m_EnablePCM",
    /// "m_LayerCollisionMatrix", "m_AutoSimulation", "m_AutoSyncTransforms"; version 3.
    QUELT_DECLARE_OBJECT_TRANSFERS

    const Vector3f& GetGravity() const { return m_Gravity; }
    /// A different value (NaN counts as different) is stored and set on the scene, waking every
    /// body; a value that is not finite is refused with an error.
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    /// A value not above 0 reports "The default contact offset must be greater than zero" and
    /// keeps the old one.
    void SetDefaultContactOffset(float value);
    int32_t GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int32_t GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    /// Clamped to 1-255.
    void SetDefaultSolverIterations(int32_t count);
    void SetDefaultSolverVelocityIterations(int32_t count);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool on) { m_QueriesHitBackfaces = on; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool on) { m_AutoSyncTransforms = on; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    int32_t GetDefaultMaterial() const { return m_DefaultMaterial; }
    /// The material whose values the kit's first material takes (0: the defaults).
    void SetDefaultMaterial(int32_t instanceID);
    /// Obsolete settings: the setters do nothing, the getters answer 0.
    float GetSleepVelocity() const { return 0.0f; }
    float GetSleepAngularVelocity() const { return 0.0f; }

    /// True when the layers do not collide; a layer outside 0-31 reports "layer numbers must be
    /// between 0 and 31" and answers false.
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    /// Changes both bits together and has the kit filter the affected pairs again; the same
    /// message for layers outside 0-31, and nothing at all when the matrix already says so.
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    /// The matrix read without reports, for the pair filter (any thread): layers outside the
    /// matrix collide with everything.
    bool LayersCollide(uint32_t layer1, uint32_t layer2) const;
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    /// One step of `step` seconds with its reports. A step not above 0 warns "Physics.Simulate(...)
    /// was called with a negative time. This is not supported therefore the simulation was not run."
    /// (0 too); a call from a physics callback warns and does nothing. The deferred messages are
    /// printed first; a scene without a moving body stops there.
    void Simulate(float step);
    /// Pushes Transform edits of the bodies and colliders to the kit.
    void SyncTransforms();
    /// SyncTransforms while "m_AutoSyncTransforms" is on: before anything reads poses from the kit.
    void AutoSyncTransforms()
    {
        if (m_AutoSyncTransforms)
            SyncTransforms();
    }
    /// Drops the changes the physics module's own Transform writes raised (pose, scale and body
    /// systems; an animation's moves in the physics step stay pending).
    void DiscardOwnTransformWrites();
    /// Sets or clears the body's Transform's interest in the two body systems and the body
    /// hierarchy system.
    static void SetBodyTransformInterest(const Rigidbody& body, bool on);
    /// Before the frame's fixed steps: interpolated bodies are put back where the kit has them.
    void PreUpdate();
    /// After the fixed steps: interpolated and extrapolated bodies are drawn between steps.
    void PostUpdate();
    /// PostUpdate at the time `now` (seconds of the time manager's current clock).
    void PostUpdateAt(double now);
    /// Links the record at the front of the deferred list (unlinking it first).
    void QueueDeferredMessage(DeferredPhysicsMessage& record);
    void UnlinkDeferredMessage(DeferredPhysicsMessage& record);
    /// Logs every queued record once with its object, then empties the list.
    void PrintDeferredMessages();
    /// The bodies the step writes back; a body added again is filed again under its depth.
    void AddBody(Rigidbody& body);
    void RemoveBody(Rigidbody& body);
    static constexpr int32_t kDepthListCount = 64;
    /// Moves the body to the end of the list of `depth` (out of the one it was in): the step walks
    /// the lists from depth 0 to 63, so parents come before their children. A depth above 62
    /// reports "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look
    /// strange" and is filed as 63.
    void FileBodyByDepth(Rigidbody& body, int32_t depth);
    /// Takes the body out of its depth list (nothing when it is in none).
    void UnfileBody(Rigidbody& body);
    /// The filed bodies, depth 0 to 63, each list from its front, in place of what `order` held.
    void CollectBodiesByDepth(dynamic_array<Rigidbody*>& order) const;
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

    // Reports (the kit's callbacks record; the step delivers).
    void OnContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count) override;
    void OnTrigger(const KitTriggerPair* pairs, uint32_t count) override;
    /// Keeps the instance ID of each broken kit joint's engine joint that still exists.
    void OnConstraintBreak(const KitConstraintBreak* breaks, uint32_t count) override;
    void ProcessTriggerEvents();
    void ProcessTriggerStay();
    void ProcessCollisions();
    /// "OnJointBreak" with the joint's force to each broken joint on an active GameObject (force
    /// magnitudes all taken first), then the joint is destroyed, message or not.
    void ProcessJointBreaks();
    /// Erases the flagged keys of both trigger-pair maps.
    void EraseFlaggedTriggerPairs();
    /// Flags every pair of the collider (in both maps) for erasure: it sends no exit.
    void RemoveTriggerPairsOfCollider(const Collider& collider);
    /// The same for every pair one of whose colliders sits on the body (a body that goes away
    /// ends its colliders' pairs quietly).
    void RemoveTriggerPairsOfBody(const Rigidbody& body);
    /// Copies the collider's pairs (or those of colliders on the body) into the map whose pairs
    /// hear "OnTriggerStay", when a component that answers it appears.
    void PromoteTriggerPairsOfCollider(const Collider& collider);
    void PromoteTriggerPairsOfBody(const Rigidbody& body);
    /// Empties both maps and their pending erasures.
    void ClearTriggerPairs();
    const PhysicsReports& GetReports() const { return m_Reports; }

    /// Both colliders ignore each other (or stop), when the first's state differs.
    void IgnoreCollision(Collider& collider1, Collider& collider2, bool ignore);
    /// The colliders the two filter records name (words 1 and 3); false when either is none.
    static bool GetIgnoreCollision(const KitFilterData& data1, const KitFilterData& data2);

    bool GetReportKitErrors() const { return m_ReportKitErrors; }
    void SetReportKitErrors(bool on) { m_ReportKitErrors = on; }
    bool IsInSimulation() const { return m_InSimulation; }
    /// The one object every scene query goes through.
    PhysicsQuery& GetQuery() { return m_Query; }

private:
    void SetDefaults();
    void PadLayerCollisionMatrix();
    /// Before a step: every body clears its skip-once flag and an interpolating one keeps its
    /// pose, in jobs of at least 256 bodies.
    void CapturePreviousPoses();

    Vector3f m_Gravity;
    int32_t m_DefaultMaterial = 0;
    float m_BounceThreshold = 2.0f;
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    int32_t m_DefaultSolverIterations = 6;
    int32_t m_DefaultSolverVelocityIterations = 1;
    bool m_QueriesHitBackfaces = false;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    bool m_EnablePCM = true;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation = true;
    bool m_AutoSyncTransforms = true;

    bool m_ReportKitErrors = true;
    bool m_InSimulation = false;
    double m_LastSimulationTime = 0.0;
    float m_LastSimulationStep = 0.0f;
    dynamic_array<DeferredPhysicsMessage*> m_DeferredMessages;
    dynamic_array<Rigidbody*> m_Bodies;
    Rigidbody* m_DepthFirst[kDepthListCount] = {};
    Rigidbody* m_DepthLast[kDepthListCount] = {};
    // The write-back's and the drawing's walk of the depth lists (not reentered: neither runs
    // inside the other).
    dynamic_array<Rigidbody*> m_BodyOrder;
    dynamic_array<TransformHandle> m_SyncHandles;
    dynamic_array<uint64_t> m_SyncMasks;
    bool m_Syncing = false;
    SimulationCompletionTask m_CompletionTask;
    PhysicsReports m_Reports;
    PhysicsQuery m_Query;
};

/// The deferred list of the manager, when there is one (else the record stays unqueued).
void QueueDeferredPhysicsMessage(DeferredPhysicsMessage& record);
void UnlinkDeferredPhysicsMessage(DeferredPhysicsMessage& record);

/// The manager in global slot 9, or null.
PhysicsManager* GetPhysicsManagerIfExists();
