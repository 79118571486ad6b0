#pragma once
// The one object that runs 2D physics in the player, published as the 2D physics module
// interface. It owns the solver world and its static ground body (which colliders without a rigid
// body and joints without a connected body attach to), receives the world's contact events and
// lends its pair filter, keeps the registries of the rigid bodies (64 depth lists, so parents come
// before children without sorting), colliders (counted per GameObject, whose Transform the
// collider systems watch once), joints and effectors, and performs the fixed step: changed
// Transforms into the solver, the solver step, poses back into the Transforms, the effectors, the
// joint break checks and the contact reports. Once a frame it interpolates or extrapolates the
// rigid bodies that ask for it. Main thread, except the transform-change collectors of
// SyncTransforms, which run on the job system.
#include <atomic>
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/2D/Physics/Manager/Physics2DList.h"
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class Collider2D;
class Joint2D;
class Rigidbody2D;
class Physics2DEffector;
class Physics2DContactMap;
class Physics2DPairFilter;
class IgnoredColliderPairs;
struct TransformHandle;
namespace solver2d
{
class b2Body;
class b2PhysicsWorld;
class b2PairContact;
struct b2ContactManifold;
struct b2PairImpulseReport;
} // namespace solver2d

class Physics2DManager : public Physics2DModuleInterface, public solver2d::b2ContactEvents
{
public:
    /// Depth lists; deeper bodies share the last.
    static constexpr int32_t kDepthListCount = 64;
    /// Rows of the transform-change collectors (one per collection job).
    static constexpr int32_t kCollectorRows = 16;

    /// No world yet; every list empty, listsChanged set, the four system handles -1.
    explicit Physics2DManager(MemLabelIdentifier label);
    /// Destroys a world still held.
    ~Physics2DManager() override;
    Physics2DManager(const Physics2DManager&) = delete;
    Physics2DManager& operator=(const Physics2DManager&) = delete;

    bool IsModulePresent() const override { return true; }

    // The module interface, in slot order.
    void FixedStep() override;
    void InterpolatePoses() override;
    MonoObject* ConvertCollision2DToManaged(uint64_t collisionRecord) override;
    void GetRayIntersectionsForCamera(const float origin[3], const float direction[3], float length,
        uint32_t layerMask, dynamic_array<PhysicsRayHit>& hits) override;
    GameObject* GetHitMessageTarget(const PhysicsRayHit& hit) override;
    void QueryParticleCollisions(const float deltaTime4[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
        int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
        dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces) override;
    void QueryParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders,
        int32_t colliderCount) override;
    void ApplyForcesAtPoints(const Physics2DForceAtPoint* records, int32_t count) override;
    bool GetRigidbodyVelocity(Component& body, float outVelocity[2]) override;
    bool IsRigidbodyKinematic(Component& body) override;
    void SyncTransformsIfAuto() override;
    void SetAutoSyncTransforms(bool on) override;
    bool GetAutoSyncTransforms() override;

    // The world's contact events, forwarded to the contact map.
    void OnTouchBegin(solver2d::b2PairContact* contact) override;
    void BeforeSolve(solver2d::b2PairContact* contact, const solver2d::b2ContactManifold* previousManifold) override;
    void AfterSolve(solver2d::b2PairContact* contact, const solver2d::b2PairImpulseReport* report) override;
    void OnTouchEnd(solver2d::b2PairContact* contact) override;

    // World lifetime.

    /// The world with `gravity`, its contact events and pair filter, the static ground body and
    /// the four transform systems.
    void CreateWorld(const Vector2f& gravity);
    /// The four systems unregistered, the ground body, the pair filter and the world gone.
    void DestroyWorld();
    /// A world holding nothing but a bare ground body is replaced by one with the settings'
    /// current gravity; any other world stays.
    void RecreateWorldIfEmpty();
    /// CreateWorld with zero gravity and the two player-loop entries (the settings' class
    /// initialisation; the settings apply their own gravity when they load).
    void InitializeWorld();

    solver2d::b2PhysicsWorld* GetWorld() const { return m_World; }
    solver2d::b2Body* GetGroundBody() const { return m_GroundBody; }
    /// True without a world, or when it holds only a ground body without fixture or joint link.
    bool IsWorldEmpty() const;
    bool IsSimulating() const { return m_Simulating; }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    Physics2DContactMap* GetContacts() const { return m_Contacts; }
    IgnoredColliderPairs* GetIgnoredPairs() const { return m_IgnoredPairs; }

    // Registries.

    /// Into depth list min(Transform depth, 63), appended; out of any list it was in.
    void AddRigidbody(Rigidbody2D& body);
    /// Out of its depth list and the interpolation list.
    void RemoveRigidbody(Rigidbody2D& body);
    /// The body's Transform watched (or no longer) by the two rigid-body systems.
    void SetRigidbodyTracking(Rigidbody2D& body, bool on);
    /// Counts the collider's GameObject; the first makes its Transform watched by the two
    /// collider systems.
    void AddCollider(Collider2D& collider);
    /// The last one of a GameObject ends the watching; one never added changes nothing.
    void RemoveCollider(Collider2D& collider);
    /// Colliders registered on the GameObject of this instance ID (0 for a collider without one).
    int32_t GetColliderCount(int32_t gameObjectInstanceID) const;
    /// Appended, or moved to the end when already listed.
    void AddJoint(Physics2DListNode<Joint2D>& jointLink);
    void RemoveJoint(Physics2DListNode<Joint2D>& jointLink);
    void AddEffector(Physics2DEffector& effector);
    void RemoveEffector(Physics2DEffector& effector);
    Physics2DList<Joint2D>& GetJoints() { return m_Joints; }
    /// The list of `depth`, kept in [0, 63] as registration keeps it.
    Physics2DList<Rigidbody2D>& GetDepthList(int32_t depth)
    {
        return m_DepthLists[depth < 0 ? 0 : (depth >= kDepthListCount ? kDepthListCount - 1 : depth)];
    }

    // The step and pose synchronisation.

    /// One step of `step` seconds; false (with a warning) for a negative step or from inside a
    /// step; true when it ran or there was nothing to do.
    bool Simulate(float step);
    /// Every Transform change since the last synchronisation into the solver, in two passes.
    void SyncTransforms();
    /// With no world playing and automatic simulation on, the world forgets every contact.
    void ClearContactsWhileStopped();

    /// The hierarchy-change callbacks of the two parent systems.
    static void OnRigidbodyParentsChanged(const TransformHandle* handles, int32_t count);
    static void OnColliderParentsChanged(const TransformHandle* handles, int32_t count);

    int32_t GetRigidbodyPoseSystem() const { return m_RigidbodyPoseSystem; }
    int32_t GetColliderPoseSystem() const { return m_ColliderPoseSystem; }

    /// One rigid body the collectors found moved: where its Transform now puts it.
    struct MovedBody
    {
        Rigidbody2D* rigidbody;
        solver2d::b2Body* body;
        float x, y, angle;
        bool positionChanged;
        bool angleChanged;
    };

private:
    static void CollectMovedBodies(void* userData, int32_t row, const TransformHandle* handles, const uint64_t* masks,
        int32_t count);
    static void CollectMovedColliders(void* userData, int32_t row, const TransformHandle* handles,
        const uint64_t* masks, int32_t count);
    /// The pose write-back of step 10 for one rigid body of depth list `depth`.
    void WriteBackPose(Rigidbody2D& body, int32_t depth);
    /// The pending changes of the two pose systems dropped: the manager's own writes.
    void DiscardOwnPoseChanges();

    IgnoredColliderPairs* m_IgnoredPairs = nullptr;
    MemLabelIdentifier m_MemoryLabel;
    solver2d::b2PhysicsWorld* m_World = nullptr;
    solver2d::b2Body* m_GroundBody = nullptr;
    Physics2DPairFilter* m_PairFilter = nullptr;
    Physics2DContactMap* m_Contacts = nullptr;
    Physics2DList<Rigidbody2D> m_DepthLists[kDepthListCount];
    Physics2DList<Physics2DEffector> m_Effectors;
    Physics2DList<Joint2D> m_Joints;
    Physics2DList<class Rigidbody2DPoseRecord> m_Interpolated;
    double m_LastStepTime = 0.0;
    float m_LastStepLength = 0.0f;
    bool m_ListsChanged = true;
    bool m_Simulating = false;
    int32_t m_RigidbodyPoseSystem = -1;
    int32_t m_ColliderPoseSystem = -1;
    int32_t m_RigidbodyParentSystem = -1;
    int32_t m_ColliderParentSystem = -1;
    google::dense_hash_map<int32_t, int32_t> m_ColliderObjects;

    // The collectors' rows, kept between steps so a step allocates nothing once warm.
    dynamic_array<MovedBody> m_MovedBodies[kCollectorRows];
    dynamic_array<Collider2D*> m_MovedColliders[kCollectorRows];
    std::atomic<int32_t> m_CollectorCalls{0};
};

/// The installed manager: null before module start-up and after shutdown.
Physics2DManager* GetPhysics2DManager();
/// Publishes `manager` (null withdraws it) as the module interface and as the settings' world.
void InstallPhysics2DManager(Physics2DManager* manager);
/// The installed manager's ground body; null without a world.
solver2d::b2Body* GetPhysics2DGroundBody();
/// IsWorldEmpty of the installed manager; true without one.
bool IsPhysics2DWorldEmpty();

/// The player-loop entries of 2D physics: within every fixed step after the scripts' fixed update
/// and the 3D physics step, and once a frame after the fixed steps and 3D interpolation, before
/// the scripts' Update.
constexpr int32_t kPlayerLoopEntryPhysics2DFixedUpdate = 47;
constexpr int32_t kPlayerLoopEntryPhysics2DFrameUpdate = 54;

/// The player-loop functions: the fixed step while the world plays (else only the Transform
/// synchronisation), and the interpolation after the fixed steps.
void Physics2DFixedUpdate();
void Physics2DFrameUpdate();
