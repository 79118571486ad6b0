/*
 * Owns the 2D solver world and keeps solver bodies and Transforms in agreement. Simulate pulls
 * Transform changes into the solver, steps it, writes poses back from shallow to deep, then runs
 * effectors, joint breaking and the contact map; InterpolatePoses smooths poses between steps.
 * Transform changes arrive through registered dispatch systems, whose collectors only gather into
 * one list per row, which SyncTransforms then applies. Poses the manager writes itself are
 * discarded from the dispatch, or they would come back as outside moves. The lists link components
 * without owning them, so DestroyWorld has components release their solver parts before it frees
 * the world.
 */
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"

#include <cmath>
#include <new>
#include <utility>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Effectors/Effector2D.h"
#include "Runtime/2D/Physics/Filtering/IgnoredColliderPairs.h"
#include "Runtime/2D/Physics/Filtering/Physics2DPairFilter.h"
#include "Runtime/2D/Physics/Joints/Joint2D.h"
#include "Runtime/2D/Physics/Joints/JointBreaking.h"
#include "Runtime/2D/Physics/Manager/Physics2DEffector.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/CameraRayIntersection2D.h"
#include "Runtime/2D/Physics/Queries/Particles/Physics2DParticleQueries.h"
#include "Runtime/2D/Physics/Physics2DWorldServices.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
using solver2d::b2Body;
using solver2d::b2PhysicsWorld;

constexpr int32_t kPoseChangeKinds = kPositionChanged | kRotationChanged | kScaleChanged;
// A collider's pose or scale relative to its body moved by more than this: its shapes rebuild.
constexpr float kColliderPoseTolerance = 0.00001f;
// Squared: Transform moves below 1e-4 are rounding, not a teleport.
constexpr float kBodyMoveToleranceSquared = 1.0e-8f;
// In radians, as it is compared with solver angles; 0.0001 is about 0.0057 degrees.
constexpr float kBodyTurnTolerance = 0.0001f;
// Used only when there is no settings object to give the iteration counts.
constexpr int32_t kDefaultVelocityIterations = 8;
constexpr int32_t kDefaultPositionIterations = 3;

// Not owned: InstallPhysics2DManager sets it, and the free functions below read it on each call.
Physics2DManager* s_InstalledManager = nullptr;

// The handle's index selects the Transform in its hierarchy's array. The callers treat the result
// as possibly null.
const Transform* TransformOfHandle(const TransformHandle& handle)
{
    return handle.hierarchy->transformObjects[handle.index];
}

// The component list carries each class's index beside the component: the searches read it
// alone, so a collector touches only the component it wants.
Rigidbody2D* FindExactRigidbody(const GameObject& gameObject)
{
    // The index must match exactly, so a component of a derived class would not be found here,
    // unlike the collider searches, which accept derived types.
    const RuntimeTypeIndex type = Rigidbody2D::GetClassTypeRecord()->runtimeTypeIndex;
    for (const ComponentPair& pair : gameObject.GetComponentPairs())
    {
        if (pair.typeIndex == type && pair.component != nullptr)
            return static_cast<Rigidbody2D*>(pair.component);
    }
    return nullptr;
}

// Turns change reports for the component's Transform on or off. A system of -1 is not registered
// and is skipped, and a Transform without a hierarchy has no slot to mark, so nothing happens for
// it.
void SetTransformInterest(const Object& component, int32_t poseSystem, int32_t parentSystem, bool on)
{
    Transform* transform = GetTransformOfObject(&component);
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const uint32_t slot = uint32_t(transform->GetHierarchyIndex());
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && poseSystem != -1)
        dispatch->SetSystemInterested(transform->GetHierarchy(), slot, poseSystem, on);
    if (parentSystem != -1)
        TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetHierarchy(), slot, parentSystem, on);
}

bool MatricesDiffer(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int32_t i = 0; i < 16; ++i)
    {
        // Written as a negated comparison so that an element that is not a number counts as a
        // difference; a plain "greater than" would be false for it and hide the change.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= kColliderPoseTolerance))
            return true;
    }
    return false;
}

void ReportWarningText(const char* text)
{
    ReportLogEntry(text, 0, "", 0, kLogModeWarning);
}

// The entries look up the installed manager when called instead of capturing one, so this constant
// table stays right when another manager is installed.
const Physics2DWorldServices kManagerWorldServices = {
    [] { return s_InstalledManager != nullptr ? s_InstalledManager->GetWorld() : nullptr; },
    [] {
        if (s_InstalledManager != nullptr)
            s_InstalledManager->ClearContactsWhileStopped();
    },
};
} // namespace

Physics2DManager* GetPhysics2DManager()
{
    return s_InstalledManager;
}

// The pointer, the module interface and the world services change together, so no caller finds one
// manager through one route and another elsewhere. Null uninstalls all three.
void InstallPhysics2DManager(Physics2DManager* manager)
{
    s_InstalledManager = manager;
    SetPhysics2DModuleInterface(manager);
    SetPhysics2DWorldServices(manager != nullptr ? &kManagerWorldServices : nullptr);
}

b2Body* GetPhysics2DGroundBody()
{
    return s_InstalledManager != nullptr ? s_InstalledManager->GetGroundBody() : nullptr;
}

bool IsPhysics2DWorldEmpty()
{
    // Having no manager counts as an empty world.
    return s_InstalledManager == nullptr || s_InstalledManager->IsWorldEmpty();
}

void Physics2DFixedUpdate()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return;
    // While the world is not playing no time passes in the solver, but its bodies still follow
    // Transform edits.
    if (IsWorldPlayingThisFrame())
        manager->FixedStep();
    else
        manager->SyncTransforms();
}

void Physics2DFrameUpdate()
{
    if (Physics2DManager* manager = GetPhysics2DManager(); manager != nullptr && IsWorldPlayingThisFrame())
        manager->InterpolatePoses();
}

namespace
{
template<class T, class... Arguments>
T* NewWithLabel(MemLabelIdentifier label, Arguments&&... arguments)
{
    // The alignment is at least 16: a type that needs 8 gets 16, one that needs 32 gets 32. The
    // memory does not come from plain new, so such objects must go back through DeleteWithLabel
    // with the same label.
    void* memory = AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label);
    return new (memory) T(std::forward<Arguments>(arguments)...);
}

template<class T>
void DeleteWithLabel(T*& object, MemLabelIdentifier label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, label);
    // The pointer is taken by reference and cleared, so a second call for the same member does
    // nothing.
    object = nullptr;
}
} // namespace

Physics2DManager::Physics2DManager(MemLabelIdentifier label) : m_MemoryLabel(label)
{
    // Pairs a script ignores outlive the worlds; the contact records live as long as the manager.
    m_IgnoredPairs = NewWithLabel<IgnoredColliderPairs>(label);
    m_Contacts = NewWithLabel<Physics2DContactMap>(label, *this, label);
    // Instance IDs are never the two reserved keys.
    m_ColliderObjects.set_empty_key(INT32_MIN);
    // The map needs both keys set before use: the empty key before any insert, the deleted key
    // before RemoveCollider's first erase.
    m_ColliderObjects.set_deleted_key(INT32_MIN + 1);
}

Physics2DManager::~Physics2DManager()
{
    // The world must go first. Its pair filter refers to m_IgnoredPairs, and shapes destroyed
    // during the teardown can still report ended contacts to m_Contacts.
    DestroyWorld();
    DeleteWithLabel(m_Contacts, m_MemoryLabel);
    DeleteWithLabel(m_IgnoredPairs, m_MemoryLabel);
}

// ---------------------------------------------------------------------------------------------
// World lifetime.

void Physics2DManager::CreateWorld(const Vector2f& gravity)
{
    // A world that already exists is kept as it is, and the gravity passed in is then ignored.
    if (m_World != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(b2PhysicsWorld), 16, m_MemoryLabel);
    m_World = new (memory) b2PhysicsWorld(solver2d::b2Vec2{gravity.x, gravity.y});
    m_World->SetContactEvents(this);
    m_PairFilter = NewWithLabel<Physics2DPairFilter>(m_MemoryLabel, *m_IgnoredPairs);
    m_World->SetPairFilter(m_PairFilter);

    // The ground is a static body at the origin that no component owns. Its null owner tells it
    // apart from component bodies, which CollectMovedColliders relies on, and IsWorldEmpty expects
    // it to be the one body left.
    solver2d::b2BodyDef ground = {};
    ground.type = solver2d::kStaticBody;
    ground.position = {0.0f, 0.0f};
    ground.angle = 0.0f;
    ground.linearVelocity = {0.0f, 0.0f};
    ground.angularVelocity = 0.0f;
    ground.linearDamping = 0.0f;
    ground.angularDamping = 0.0f;
    ground.gravityScale = 1.0f;
    ground.allowSleep = true;
    ground.awake = false;
    ground.fixedRotation = false;
    ground.bullet = false;
    ground.active = true;
    ground.owner = nullptr;
    m_GroundBody = m_World->CreateBody(ground);

    // Bodies and colliders get separate systems, so SyncTransforms can place all moved bodies
    // first and only then ask for the collider changes.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        m_RigidbodyPoseSystem = dispatch->RegisterSystem(kPoseChangeKinds);
        m_ColliderPoseSystem = dispatch->RegisterSystem(kPoseChangeKinds);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        m_RigidbodyParentSystem = dispatch->RegisterSystem(kHierarchyParentChanged, &OnRigidbodyParentsChanged);
        m_ColliderParentSystem = dispatch->RegisterSystem(kHierarchyParentChanged, &OnColliderParentsChanged);
    }
}

void Physics2DManager::DestroyWorld()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(m_RigidbodyPoseSystem);
        dispatch->UnregisterSystem(m_ColliderPoseSystem);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        dispatch->UnregisterSystem(m_RigidbodyParentSystem);
        dispatch->UnregisterSystem(m_ColliderParentSystem);
    }
    // -1 marks a system as not registered; the code that sets interest, syncs and discards tests
    // for it before using the number.
    m_RigidbodyPoseSystem = m_ColliderPoseSystem = m_RigidbodyParentSystem = m_ColliderParentSystem = -1;
    if (m_World == nullptr)
        return;

    // Components still holding bodies, fixtures or joints of this world would keep pointers into
    // freed memory: their solver parts go first, through their own operations: the fixtures (so a
    // body going next has none to hand up the hierarchy), then the bodies with their joints.
    for (b2Body* body = m_World->GetBodyList(); body != nullptr; body = body->m_Next)
    {
        while (body->m_FixtureList != nullptr)
        {
            Collider2D* collider = Collider2D::FromFixture(body->m_FixtureList);
            // Without a collider nothing here would take the fixture off the list, so leaving the
            // loop keeps it from running forever.
            if (collider == nullptr)
                break;
            collider->DestroyShapes(kCollider2DDestroyForDeactivation, false);
        }
    }
    // DestroyBody may unlink the body from its depth list, which the walk allows because it takes
    // the next member first.
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
        m_DepthLists[depth].ForEach([](Rigidbody2D& body) { body.DestroyBody(2); });
    // What a body did not take with it: joints whose component is on no rigid body.
    while (m_World->m_JointList != nullptr)
    {
        solver2d::b2Joint* joint = m_World->m_JointList;
        if (auto* owner = static_cast<Joint2D*>(joint->GetUserData()))
            owner->DestroyJoint(true);
        // A joint without an owner, or one still at the head after its owner's call, is removed
        // directly, so the loop moves on past it.
        if (m_World->m_JointList == joint)
            m_World->RemoveJoint(joint);
    }
    // This only unlinks the pose records, which belong to the rigid bodies.
    m_Interpolated.Clear();

    // From here on removals are no longer reported to this manager; the components have already
    // let go of their parts.
    m_World->SetContactEvents(nullptr);
    if (m_GroundBody != nullptr)
        m_World->RemoveBody(m_GroundBody);
    // Detached before it is freed, so the world, which is destroyed after the filter, holds no
    // pointer to it.
    m_World->SetPairFilter(nullptr);
    DeleteWithLabel(m_PairFilter, m_MemoryLabel);
    DeleteWithLabel(m_World, m_MemoryLabel);
    m_GroundBody = nullptr;
}

bool Physics2DManager::IsWorldEmpty() const
{
    if (m_World == nullptr)
        return true;
    // The one body allowed is the ground, which CreateWorld adds to each new world.
    if (m_World->GetBodyCount() != 1 || m_World->GetJointCount() != 0)
        return false;
    // Fixtures can sit on the ground body itself, which the body count alone would not show.
    return m_GroundBody != nullptr && m_GroundBody->m_FixtureCount == 0 && m_GroundBody->m_JointList == nullptr;
}

void Physics2DManager::RecreateWorldIfEmpty()
{
    // A missing world also counts as empty, so this call can create the first one. In a world in
    // use the components hold solver pointers, and replacing it here would pull them away.
    if (!IsWorldEmpty())
        return;
    Vector2f gravity(0.0f, 0.0f);
    if (const Physics2DSettings* settings = GetPhysics2DSettings())
        gravity = settings->GetGravity();
    DestroyWorld();
    CreateWorld(gravity);
}

void Physics2DManager::InitializeWorld()
{
    // The world starts without gravity; RecreateWorldIfEmpty is what builds one with the gravity
    // from the settings.
    CreateWorld(Vector2f(0.0f, 0.0f));
    SetPlayerLoopEntry(kPlayerLoopEntryPhysics2DFixedUpdate, &Physics2DFixedUpdate);
    SetPlayerLoopEntry(kPlayerLoopEntryPhysics2DFrameUpdate, &Physics2DFrameUpdate);
}

void Physics2DManager::ClearContactsWhileStopped()
{
    // Contacts are dropped only while the world is stopped and the settings have automatic
    // simulation on; in any other case they are left alone.
    if (m_World == nullptr || IsWorldPlaying())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr || !settings->GetAutoSimulation())
        return;
    m_World->m_PairManager.RemoveAllContacts();
}

// ---------------------------------------------------------------------------------------------
// Registries.

void Physics2DManager::AddRigidbody(Rigidbody2D& body)
{
    const Transform* transform = GetTransformOfObject(&body);
    int32_t depth = transform != nullptr ? transform->GetDepth() : 0;
    // The depth picks the list, so walking the lists from 0 upwards meets a parent before its
    // children. Values outside the range are clamped: -1 goes to list 0, and kDepthListCount or
    // more to the last list, which the deepest bodies share.
    depth = depth < 0 ? 0 : (depth >= kDepthListCount ? kDepthListCount - 1 : depth);
    // PushBack unlinks first, so adding a body again after its depth changed moves it to the right
    // list.
    m_DepthLists[depth].PushBack(body.GetDepthLink());
    // Tells the next Simulate to rebuild the interpolation list, which has to follow the depth
    // lists.
    m_ListsChanged = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthLink().Unlink();
    // The pose record has its own link in the interpolation list and must leave it as well, or
    // InterpolatePoses would still visit the body.
    body.GetPoseRecord().link.Unlink();
    m_ListsChanged = true;
}

void Physics2DManager::SetRigidbodyTracking(Rigidbody2D& body, bool on)
{
    SetTransformInterest(body, m_RigidbodyPoseSystem, m_RigidbodyParentSystem, on);
}

void Physics2DManager::AddCollider(Collider2D& collider)
{
    const int32_t id = collider.GetGameObjectInstanceID();
    // Interest is kept per GameObject, not per collider. With two colliders on one object the
    // first add turns it on and the second only raises the count to 2; the first removal lowers it
    // to 1, and the second erases the entry and turns interest off.
    auto found = m_ColliderObjects.find(id);
    if (found != m_ColliderObjects.end())
    {
        ++found->second;
        return;
    }
    m_ColliderObjects.insert({id, 1});
    SetTransformInterest(collider, m_ColliderPoseSystem, m_ColliderParentSystem, true);
}

void Physics2DManager::RemoveCollider(Collider2D& collider)
{
    const int32_t id = collider.GetGameObjectInstanceID();
    auto found = m_ColliderObjects.find(id);
    // Removing a collider whose object was never counted does nothing, so the count cannot fall
    // below zero.
    if (found == m_ColliderObjects.end())
        return;
    if (--found->second > 0)
        return;
    m_ColliderObjects.erase(found);
    SetTransformInterest(collider, m_ColliderPoseSystem, m_ColliderParentSystem, false);
}

int32_t Physics2DManager::GetColliderCount(int32_t gameObjectInstanceID) const
{
    auto found = m_ColliderObjects.find(gameObjectInstanceID);
    return found != m_ColliderObjects.end() ? found->second : 0;
}

void Physics2DManager::AddJoint(Physics2DListNode<Joint2D>& jointLink)
{
    m_Joints.PushBack(jointLink);
}

void Physics2DManager::RemoveJoint(Physics2DListNode<Joint2D>& jointLink)
{
    jointLink.Unlink();
}

void Physics2DManager::AddEffector(Physics2DEffector& effector)
{
    m_Effectors.PushBack(effector.GetEffectorLink());
}

void Physics2DManager::RemoveEffector(Physics2DEffector& effector)
{
    effector.GetEffectorLink().Unlink();
}

// ---------------------------------------------------------------------------------------------
// The step.

bool Physics2DManager::Simulate(float step)
{
    // With nothing to simulate the call succeeds at once. This test comes first, so even a
    // negative step returns true in an empty world.
    if (m_World == nullptr || IsWorldEmpty())
        return true;
    if (step < 0.0f)
    {
        ReportWarningText("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore "
                          "the simulation was not run.");
        return false;
    }
    // The flag stays set through effectors, joint breaking and contact processing, so a callback
    // from any of them cannot start a second step inside this one.
    if (m_Simulating)
    {
        ReportWarningText("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it "
                          "can cause many side effects therefore the simulation was not run.");
        return false;
    }
    m_Simulating = true;
    // The solver has to start from where the Transforms are now; otherwise the write-back below
    // would overwrite moves made since the last step.
    SyncTransforms();

    const TimeManager* time = GetTimeManager();
    // InterpolatePoses measures elapsed time from this moment and divides it by the step length.
    m_LastStepTime = time != nullptr ? time->GetFixedTime() : 0.0;
    m_LastStepLength = step;

    // This has to run before the solver step, while currentPose still holds the earlier result;
    // WriteBackPose replaces it afterwards.
    m_Interpolated.ForEach([](Rigidbody2DPoseRecord& record) {
        if (!record.owner->GetSimulated())
            return;
        if (record.owner->GetInterpolation() != Rigidbody2D::kInterpolateNone)
            record.AdvanceHistory();
        else
            record.ResetHistory(false);
    });

    const Physics2DSettings* settings = GetPhysics2DSettings();
    m_World->RunStep(step, settings != nullptr ? settings->GetVelocityIterations() : kDefaultVelocityIterations,
        settings != nullptr ? settings->GetPositionIterations() : kDefaultPositionIterations);

    // After bodies were added or removed, the interpolation list is emptied and refilled during
    // the depth walk below. It thus stays in parent-first order, which matters because
    // InterpolatePoses sets world poses and moving a parent later would carry its children along.
    const bool listsChanged = m_ListsChanged;
    if (listsChanged)
        m_Interpolated.Clear();
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
    {
        m_DepthLists[depth].ForEach([&](Rigidbody2D& body) {
            if (!body.GetSimulated())
                return;
            WriteBackPose(body, depth);
            Rigidbody2DPoseRecord& record = body.GetPoseRecord();
            // A pending move lasts for a single step, so both kinds end here whether or not the
            // body reached its target.
            record.EndMovePosition();
            record.EndMoveRotation();
            if (listsChanged && body.GetInterpolation() != Rigidbody2D::kInterpolateNone)
                m_Interpolated.PushBack(record.link);
        });
    }
    m_ListsChanged = false;
    // The write-back has just changed many Transforms; without this the next SyncTransforms would
    // collect them all again.
    DiscardOwnPoseChanges();

    // The next effector is taken before the call, so one that leaves the list keeps the walk whole.
    m_Effectors.ForEach([step](Physics2DEffector& effector) {
        if (effector.GetContactRecordCount() != 0)
            effector.ApplyEffector(step);
    });

    // Joint breaking and contact processing come last, so they run after the poses are written and
    // the effectors have acted.
    BreakOverloadedJoints2D(m_Joints, step);
    m_Contacts->ProcessContacts(nullptr, IsWorldPlaying());

    m_Simulating = false;
    return true;
}

void Physics2DManager::WriteBackPose(Rigidbody2D& rigidbody, int32_t depth)
{
    b2Body* body = rigidbody.GetBody();
    if (body == nullptr)
        return;
    Transform* transform = GetTransformOfObject(&rigidbody);
    if (transform == nullptr)
        return;
    Rigidbody2DPoseRecord& record = rigidbody.GetPoseRecord();
    const Rigidbody2D* parent = rigidbody.GetParentRigidbody();
    const int32_t type = rigidbody.GetBodyType();
    if (parent == nullptr)
    {
        // A sleeping body without a parent body has kept its pose, so its Transform is left alone.
        // A static body below another Transform is written anyway, as a Transform above it may
        // have carried it off.
        if (!body->IsAwake() && !(type == Rigidbody2D::kStatic && depth > 0))
            return;
    }
    else
    {
        // With a parent body the child is written even while asleep: the parent's Transform,
        // usually written earlier in this walk, drags the child's Transform with it, and the
        // solver pose has to be put back.
        const b2Body* parentBody = parent->GetBody();
        if (parentBody == nullptr)
            return;
        if (type == Rigidbody2D::kKinematic && parentBody->IsAwake())
        {
            // A kinematic child of a moving ancestor follows its Transform instead.
            Rigidbody2DPose pose;
            transform->GetPositionAndRotation(pose.position, pose.rotation);
            body->PlaceAt({pose.position.x, pose.position.y}, Physics2DAngleOfRotation(pose.rotation));
            body->Wake();
            record.currentPose = pose;
            record.syncedPose = pose;
            return;
        }
    }

    // Values that are not finite must not reach the Transform, from where they would spread to its
    // children.
    if (!std::isfinite(body->m_Pose.position.x) || !std::isfinite(body->m_Pose.position.y) || !std::isfinite(body->GetAngle()))
        rigidbody.ResetToOrigin();

    Rigidbody2DPose pose;
    transform->GetPositionAndRotation(pose.position, pose.rotation);
    Quaternionf q = pose.rotation;
    // A quaternion and its negative are the same rotation; choosing the one with w not below zero
    // keeps theta within -180 to 180 degrees.
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    const float theta = 2.0f * std::atan2(q.z, q.w);
    // Only the missing turn about z is added, so any tilt about x and y survives. With the
    // Transform at 30 degrees and the body at 50, the difference is 20 degrees; a quaternion takes
    // half of it, 10 degrees or 0.1745 radians, and the product ends at 50.
    const float turn = 0.5f * (body->GetAngle() - theta);
    const Quaternionf rz(0.0f, 0.0f, std::sin(turn), std::cos(turn));
    pose.rotation = rz * q;
    // The solver knows only x and y, so z stays what the Transform had.
    pose.position = Vector3f(body->m_Pose.position.x, body->m_Pose.position.y, pose.position.z);
    transform->SetPositionAndRotation(pose.position, pose.rotation);
    // currentPose is the end point for interpolation, while syncedPose is what CollectMovedBodies
    // measures later moves against.
    record.currentPose = pose;
    record.syncedPose = pose;
}

void Physics2DManager::DiscardOwnPoseChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    // One bit per registered system: numbers 2 and 5 give 4 + 32 = 36. The tests for -1 matter,
    // since shifting by a negative amount is undefined.
    uint64_t systems = 0;
    if (m_RigidbodyPoseSystem != -1)
        systems |= uint64_t(1) << m_RigidbodyPoseSystem;
    if (m_ColliderPoseSystem != -1)
        systems |= uint64_t(1) << m_ColliderPoseSystem;
    if (systems != 0)
        dispatch->DiscardChanges(systems);
}

// ---------------------------------------------------------------------------------------------
// Pose synchronisation.

void Physics2DManager::CollectMovedBodies(void* userData, int32_t row, const TransformHandle* handles,
    const uint64_t* masks, int32_t count)
{
    (void)masks;
    auto& manager = *static_cast<Physics2DManager*>(userData);
    // Calls for different rows do not get in each other's way: each appends to its own list, and
    // the counter is atomic. Nothing is ordered by the counter, so relaxed order is enough.
    manager.m_CollectorCalls.fetch_add(1, std::memory_order_relaxed);
    dynamic_array<MovedBody>& moved = manager.m_MovedBodies[row];
    // A moved Transform leads through its GameObject and component list to the rigid body and its
    // solver body, each elsewhere in memory: the batch walks those links one level at a time for
    // all its Transforms, asking for the next level of every one before reading any, so their
    // cache misses overlap instead of queueing one behind the other.
    constexpr int32_t kBatch = TransformChangeDispatch::kMaxBatchEntries;
    const Transform* transforms[kBatch];
    const GameObject* gameObjects[kBatch];
    Rigidbody2D* rigidbodies[kBatch];
    for (int32_t start = 0; start < count; start += kBatch)
    {
        const int32_t n = count - start < kBatch ? count - start : kBatch;
        for (int32_t i = 0; i < n; ++i)
        {
            transforms[i] = TransformOfHandle(handles[start + i]);
            gameObjects[i] = transforms[i] != nullptr ? transforms[i]->GetGameObjectPtr() : nullptr;
            if (gameObjects[i] != nullptr)
                __builtin_prefetch(gameObjects[i]);
        }
        for (int32_t i = 0; i < n; ++i)
            if (gameObjects[i] != nullptr)
                __builtin_prefetch(gameObjects[i]->GetComponentPairs().begin());
        for (int32_t i = 0; i < n; ++i)
        {
            rigidbodies[i] = gameObjects[i] != nullptr ? FindExactRigidbody(*gameObjects[i]) : nullptr;
            if (rigidbodies[i] != nullptr)
                rigidbodies[i]->PrefetchPlacementFields();
        }
        // All of the solver body: the angle is read here, and the placement below writes its pose,
        // its sweep and walks its fixture and joint lists.
        for (int32_t i = 0; i < n; ++i)
        {
            if (rigidbodies[i] == nullptr || rigidbodies[i]->GetBody() == nullptr)
                continue;
            const char* body = reinterpret_cast<const char*>(rigidbodies[i]->GetBody());
            // One request per 64 bytes, plus the last byte for a body that does not start on a
            // cache line. A body of 160 bytes starting 40 bytes into a line gets requests at bytes
            // 40, 104 and 168 of that stretch, while its end at 199 lies in a fourth line.
            for (size_t offset = 0; offset < sizeof(b2Body); offset += 64)
                __builtin_prefetch(body + offset);
            __builtin_prefetch(body + sizeof(b2Body) - 1);
        }
        for (int32_t i = 0; i < n; ++i)
        {
            Rigidbody2D* rigidbody = rigidbodies[i];
            b2Body* body = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
            if (body == nullptr)
                continue;
            Rigidbody2DPoseRecord& record = rigidbody->GetPoseRecord();
            // Copied first, because the next call overwrites the synced pose in place.
            const Vector3f oldPosition = record.syncedPose.position;
            transforms[i]->GetPositionAndRotation(record.syncedPose.position, record.syncedPose.rotation);
            const Vector3f& position = record.syncedPose.position;
            const float angle = Physics2DAngleOfRotation(record.syncedPose.rotation);
            const float dx = position.x - oldPosition.x;
            const float dy = position.y - oldPosition.y;
            // A move of 0.0003 along x gives 0.00000009, above the limit of 0.00000001, and
            // counts; one of 0.00005 gives 0.0000000025 and does not. The angle is compared with
            // the solver body's own instead of the last synced pose.
            const bool positionChanged = dx * dx + dy * dy > kBodyMoveToleranceSquared;
            const bool angleChanged = std::fabs(angle - body->GetAngle()) > kBodyTurnTolerance;
            // The move is only noted here. Placing the body changes solver state, which
            // SyncTransforms does after all rows are collected.
            if (positionChanged || angleChanged)
                moved.push_back({rigidbody, body, position.x, position.y, angle, positionChanged, angleChanged});
        }
    }
}

void Physics2DManager::CollectMovedColliders(void* userData, int32_t row, const TransformHandle* handles,
    const uint64_t* masks, int32_t count)
{
    (void)masks;
    auto& manager = *static_cast<Physics2DManager*>(userData);
    manager.m_CollectorCalls.fetch_add(1, std::memory_order_relaxed);
    dynamic_array<Collider2D*>& moved = manager.m_MovedColliders[row];
    const TypeRecord& colliderType = *Collider2D::GetClassTypeRecord();
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* transform = TransformOfHandle(handles[i]);
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // One GameObject can carry several colliders under a single interest entry, so each of
        // them is tested on its own.
        for (const ComponentPair& pair : gameObject->GetComponentPairs())
        {
            if (pair.component == nullptr || !pair.IsDerivedFrom(colliderType))
                continue;
            auto* collider = static_cast<Collider2D*>(pair.component);
            if (!collider->GetEnabled())
                continue;
            b2Body* body = nullptr;
            Matrix4x4f matrix;
            // The matrix is the collider's pose relative to its body, so a collider that moves
            // along with its body yields the stored matrix again and keeps its shapes. Only a
            // shift against the body leads to a rebuild.
            collider->FindAttachedBody(nullptr, body, matrix);
            // The scale stays 1 when the collider has no body or its body has no owner, as with
            // the ground.
            Vector3f scale(1.0f, 1.0f, 1.0f);
            if (body != nullptr && body->m_Owner != nullptr)
            {
                const Transform* bodyTransform = GetTransformOfObject(static_cast<Rigidbody2D*>(body->m_Owner));
                if (bodyTransform != nullptr)
                    scale = bodyTransform->GetLocalScale();
            }
            const Vector3f d = scale - collider->GetBodyScale();
            // Compares squared lengths to avoid a root, and is negated so that a scale that is not
            // a number also counts as changed.
            const bool scaleChanged =
                !(d.x * d.x + d.y * d.y + d.z * d.z <= kColliderPoseTolerance * kColliderPoseTolerance);
            if (scaleChanged || MatricesDiffer(matrix, collider->GetBodyMatrix()))
                moved.push_back(collider);
        }
    }
}

void Physics2DManager::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (m_World == nullptr || dispatch == nullptr)
        return;
    if (m_RigidbodyPoseSystem != -1)
    {
        // The rows still hold the last sync's entries, whose pointers may be out of date by now,
        // so they are emptied before the collectors append.
        for (dynamic_array<MovedBody>& row : m_MovedBodies)
            row.clear();
        dispatch->GetChangedTransforms(uint64_t(1) << m_RigidbodyPoseSystem, &CollectMovedBodies, this);
        for (dynamic_array<MovedBody>& row : m_MovedBodies)
        {
            for (const MovedBody& moved : row)
            {
                moved.body->PlaceAt({moved.x, moved.y}, moved.angle);
                moved.rigidbody->RefreshAfterTeleport();
                Rigidbody2DPoseRecord& record = moved.rigidbody->GetPoseRecord();
                // The poses kept for blending date from before the jump and no longer fit the new
                // place.
                record.ResetHistory(true);
                // A direct Transform change cancels a pending move.
                if (moved.positionChanged)
                    record.EndMovePosition();
                if (moved.angleChanged)
                    record.EndMoveRotation();
            }
        }
    }
    if (m_ColliderPoseSystem != -1)
    {
        for (dynamic_array<Collider2D*>& row : m_MovedColliders)
            row.clear();
        // Asked for only after the bodies are placed, since colliders are compared and rebuilt
        // relative to their bodies.
        dispatch->GetChangedTransforms(uint64_t(1) << m_ColliderPoseSystem, &CollectMovedColliders, this);
        for (dynamic_array<Collider2D*>& row : m_MovedColliders)
        {
            for (Collider2D* collider : row)
                collider->RecreateShapes(nullptr);
        }
    }
}

void Physics2DManager::InterpolatePoses()
{
    // Before a first step of positive length there is nothing to blend, and the length test also
    // keeps zero out of the division below.
    if (m_World == nullptr || IsWorldEmpty() || m_Interpolated.IsEmpty() || !(m_LastStepLength > 0.0f))
        return;
    // Transform edits made since the step are taken in first; otherwise the poses written below
    // would replace them unseen.
    SyncTransforms();
    const TimeManager* time = GetTimeManager();
    // Without a time manager the elapsed time is 0, which shows the pose at the start of the
    // blend.
    const double elapsedTime = (time != nullptr ? time->GetCurTime() : m_LastStepTime) - m_LastStepTime;
    double factor = elapsedTime / double(m_LastStepLength);
    // With a step of 0.02 seconds that began at 1.00, a frame at 1.005 gives 0.25. A late frame
    // stops at 1, the current pose; extrapolation uses the elapsed time itself, which is not
    // clamped.
    factor = factor < 0.0 ? 0.0 : (factor > 1.0 ? 1.0 : factor);
    const float elapsed = float(elapsedTime);
    const float t = float(factor);

    m_Interpolated.ForEach([&](Rigidbody2DPoseRecord& record) {
        Rigidbody2D& rigidbody = *record.owner;
        const b2Body* body = rigidbody.GetBody();
        if (!rigidbody.GetSimulated() || !record.historyValid || body == nullptr || !body->IsAwake())
            return;
        Transform* transform = GetTransformOfObject(&rigidbody);
        if (transform == nullptr)
            return;
        Vector3f position;
        Quaternionf rotation;
        const int32_t mode = rigidbody.GetInterpolation();
        if (mode == Rigidbody2D::kInterpolate)
        {
            // Blending runs from the previous step's pose to the current one, so what is shown
            // trails the solver. From x = 2 to x = 6 with t = 0.25 it shows 3.
            position = record.previousPose.position * (1.0f - t) + record.currentPose.position * t;
            rotation = Slerp(record.previousPose.rotation, record.currentPose.rotation, t);
        }
        else if (mode == Rigidbody2D::kExtrapolate)
        {
            const Vector2f velocity = rigidbody.GetVelocity();
            // Extrapolation starts from the last solver pose and runs ahead along the present
            // velocity, without knowing of any collision on the way.
            position = record.currentPose.position + Vector3f(velocity.x, velocity.y, 0.0f) * elapsed;
            rotation = record.currentPose.rotation;
            const float degreesPerSecond = rigidbody.GetAngularVelocity();
            if (std::fabs(degreesPerSecond) > 0.000001f)
            {
                // Half the turn, as a quaternion needs: 90 degrees per second over 0.01 seconds is
                // a turn of 0.9 degrees, so 0.45 degrees or 0.00785 radians.
                const float half = 0.5f * degreesPerSecond * elapsed * Physics2DSettings::kDegreesToRadians;
                rotation = Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)) * rotation;
            }
        }
        else
            return;
        position.z = transform->GetPosition().z;
        transform->SetPositionAndRotation(position, rotation);
        // Only the synced pose follows the displayed one. currentPose must stay the solver's
        // result, because the next frame blends from it again.
        record.syncedPose.position = position;
        record.syncedPose.rotation = rotation;
    });
    // The displayed poses must not return as outside moves, or the next sync would place the
    // solver bodies at blended positions.
    DiscardOwnPoseChanges();
}

void Physics2DManager::OnRigidbodyParentsChanged(const TransformHandle* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* transform = TransformOfHandle(handles[i]);
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        const RuntimeTypeIndex type = Rigidbody2D::GetClassTypeRecord()->runtimeTypeIndex;
        for (const ComponentPair& pair : gameObject->GetComponentPairs())
        {
            // A new parent Transform can put the body under another rigid body, which
            // WriteBackPose relies on to decide how its pose is written.
            if (pair.typeIndex == type && pair.component != nullptr)
                static_cast<Rigidbody2D*>(pair.component)->FindParentRigidbody(nullptr);
        }
    }
}

void Physics2DManager::OnColliderParentsChanged(const TransformHandle* handles, int32_t count)
{
    const TypeRecord& colliderType = *Collider2D::GetClassTypeRecord();
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* transform = TransformOfHandle(handles[i]);
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (const ComponentPair& pair : gameObject->GetComponentPairs())
        {
            if (pair.component == nullptr || !pair.IsDerivedFrom(colliderType))
                continue;
            auto* collider = static_cast<Collider2D*>(pair.component);
            // Moving under another parent can change which body a collider belongs to; one that is
            // not active in the hierarchy is passed over.
            if (collider->IsActiveAndEnabledInHierarchy())
                collider->ReattachToBody();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The module interface.

void Physics2DManager::FixedStep()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // With automatic simulation off, time moves only when Simulate is called directly.
    if (settings == nullptr || !settings->GetAutoSimulation())
        return;
    const TimeManager* time = GetTimeManager();
    if (time != nullptr)
        Simulate(time->GetFixedDeltaTime());
}

MonoObject* Physics2DManager::ConvertCollision2DToManaged(uint64_t collisionRecord)
{
    return ConvertContact2DRecordToManaged(collisionRecord);
}

void Physics2DManager::GetRayIntersectionsForCamera(const float origin[3], const float direction[3], float length,
    uint32_t layerMask, dynamic_array<PhysicsRayHit>& hits)
{
    PhysicsRayHit hit{};
    // At most one hit is added, and whatever the list already holds stays in place.
    if (Physics2DQueries::GetCameraRayIntersection(origin, direction, layerMask, length, hit))
        hits.push_back(hit);
}

GameObject* Physics2DManager::GetHitMessageTarget(const PhysicsRayHit& hit)
{
    auto* collider = static_cast<Collider2D*>(nullptr);
    // The hit carries only an instance ID, so the object may be gone or be of another type; either
    // way there is no target.
    if (Object* object = FindRegisteredObject(hit.colliderInstanceID);
        object != nullptr && object->IsDerivedFrom(*Collider2D::GetClassTypeRecord()))
        collider = static_cast<Collider2D*>(object);
    if (collider == nullptr)
        return nullptr;
    // A collider that belongs to a rigid body passes the message to the body's object, so a body
    // made of several child colliders answers as one.
    if (Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false))
        return rigidbody->GetGameObjectPtr();
    return collider->GetGameObjectPtr();
}

void Physics2DManager::QueryParticleCollisions(const float deltaTime4[4], const PhysicsParticleBlock* blocks,
    uint32_t blockCount, int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
    dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces)
{
    Physics2DQueries::QueryParticleCollisions(deltaTime4, blocks, blockCount, particleCount, parameters, events, forces);
}

void Physics2DManager::QueryParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount,
    Component* const* colliders, int32_t colliderCount)
{
    Physics2DQueries::QueryParticleTriggers(blocks, blockCount, colliders, colliderCount);
}

void Physics2DManager::ApplyForcesAtPoints(const Physics2DForceAtPoint* records, int32_t count)
{
    if (records == nullptr)
        return;
    const TypeRecord& rigidbodyType = *Rigidbody2D::GetClassTypeRecord();
    for (int32_t i = 0; i < count; ++i)
    {
        const Physics2DForceAtPoint& record = records[i];
        if (record.body == nullptr || !record.body->IsDerivedFrom(rigidbodyType))
            continue;
        b2Body* body = static_cast<Rigidbody2D*>(record.body)->GetBody();
        // Static and kinematic bodies are skipped, since forces do not move them.
        if (body == nullptr || body->m_Type != solver2d::kDynamicBody)
            continue;
        // Woken first, since a sleeping body takes no part in the solver's integration. The forces
        // add up until a step uses them.
        body->Wake();
        body->m_Force.x += record.force[0];
        body->m_Force.y += record.force[1];
        const solver2d::b2Vec2& centre = body->GetWorldCenter();
        // The lever arm from the centre of mass crossed with the force: a point 2 to the right of
        // the centre pushed up with 3 adds a torque of 2 * 3 - 0 * 0 = 6, counterclockwise.
        body->m_Torque += (record.point[0] - centre.x) * record.force[1] - (record.point[1] - centre.y) * record.force[0];
    }
}

bool Physics2DManager::GetRigidbodyVelocity(Component& body, float outVelocity[2])
{
    // For any other component the output is left untouched, so the result has to be checked before
    // reading it.
    if (!body.IsDerivedFrom(*Rigidbody2D::GetClassTypeRecord()))
        return false;
    const Vector2f velocity = static_cast<Rigidbody2D&>(body).GetVelocity();
    outVelocity[0] = velocity.x;
    outVelocity[1] = velocity.y;
    return true;
}

bool Physics2DManager::IsRigidbodyKinematic(Component& body)
{
    return body.IsDerivedFrom(*Rigidbody2D::GetClassTypeRecord()) &&
        static_cast<Rigidbody2D&>(body).GetBodyType() == Rigidbody2D::kKinematic;
}

void Physics2DManager::SyncTransformsIfAuto()
{
    // Missing settings count as off, as in GetAutoSyncTransforms.
    if (const Physics2DSettings* settings = GetPhysics2DSettings(); settings != nullptr && settings->GetAutoSyncTransforms())
        SyncTransforms();
}

void Physics2DManager::SetAutoSyncTransforms(bool on)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSyncTransforms(on);
}

bool Physics2DManager::GetAutoSyncTransforms()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetAutoSyncTransforms();
}

// ---------------------------------------------------------------------------------------------
// Contact events: the contact map records them.

void Physics2DManager::OnTouchBegin(solver2d::b2PairContact* contact)
{
    // Effectors see the contact before the contact map does, here as well as before solving and at
    // the end of a touch, so what they decide about it is in place when the map handles it.
    Effector2D::HandleBeginContact(*contact);
    m_Contacts->OnTouchBegin(contact);
}

void Physics2DManager::BeforeSolve(solver2d::b2PairContact* contact, const solver2d::b2ContactManifold* previousManifold)
{
    // A contact an effector keeps disabled is not offered to the effectors again; the contact map
    // clears its enabled flag.
    if ((contact->m_Flags & solver2d::b2PairContact::kKeepDisabled) == 0)
        Effector2D::HandlePreSolve(*contact);
    m_Contacts->BeforeSolve(contact, previousManifold);
}

void Physics2DManager::AfterSolve(solver2d::b2PairContact* contact, const solver2d::b2PairImpulseReport* report)
{
    // Effectors take no part once a contact is solved; the impulses go to the contact map alone.
    m_Contacts->AfterSolve(contact, report);
}

void Physics2DManager::OnTouchEnd(solver2d::b2PairContact* contact)
{
    Effector2D::HandleEndContact(*contact);
    m_Contacts->OnTouchEnd(contact);
}
