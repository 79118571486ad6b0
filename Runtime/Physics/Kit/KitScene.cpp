/*
 * Wraps a Bullet world as a scene that actors enter and leave, and turns its contacts into touch
 * reports. Simulate submits a task whose RunStep advances the world and builds the reports;
 * FetchResults waits for it and hands them to the callback on its own thread, and must succeed
 * before the next Simulate. The pair filter stores each kept actor pair with its report flags, and
 * BuildReports reads those flags to decide what to record. The touch records of one step are kept
 * for the next, which tells found, persisting and lost touches apart by comparing the two sets.
 */
#include "Runtime/Physics/Kit/KitScene.h"

#include <algorithm>
#include <thread>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitContactMaterials.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitShape.h"

// [SECTION] Description, tasks
// [SECTION] Pair filter
// [SECTION] Scene life and actors
// [SECTION] Stepping
// [SECTION] Reports

// ------------------------------------------------------------------ [SECTION] Description, tasks

bool KitSceneDesc::IsValid() const
{
    // NaN fails each of these comparisons, so it makes the description invalid without a test of
    // its own; infinity is refused only for the gravity and the bounce threshold.
    return filterShader != nullptr && IsFiniteVector(gravity) && bounceThresholdVelocity > 0.0f &&
           std::isfinite(bounceThresholdVelocity) && wakeCounterResetValue > 0.0f && tolerancesScale.length > 0.0f &&
           tolerancesScale.speed > 0.0f && tolerancesScale.mass > 0.0f;
}

// Without a dispatcher the task runs to its end on the calling thread, so a step is already
// finished when Simulate returns. Release must follow Run, since it is what marks the step done.
void KitTaskManager::Submit(KitBaseTask& task)
{
    if (m_Dispatcher != nullptr)
    {
        m_Dispatcher->SubmitTask(task);
        return;
    }
    task.Run();
    task.Release();
}

uint32_t KitContactPair::ExtractContacts(KitContactPoint* out, uint32_t capacity) const
{
    // The count is 0 for a lost touch and for a pair that did not ask for points, so the point
    // address is not read then.
    const uint32_t count = std::min<uint32_t>(capacity, contactCount);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = points[i];
    return count;
}

// ------------------------------------------------------------------ [SECTION] Pair filter

namespace
{
// A pair with one of these bits needs touch records. The reportingPairs counter holds how many
// stored pairs have one, so each insertion into or removal from the pair table must keep it in
// step.
constexpr uint16_t kKitPairReportMask = kKitPairNotifyTouchFound | kKitPairNotifyTouchPersists | kKitPairNotifyTouchLost;

// A shape with neither flag, such as one kept for queries, is passed over by the filter and cannot
// make its actor pair.
bool KitShapeTakesPart(const KitShape& shape)
{
    return (shape.GetFlags() & (kKitShapeSimulation | kKitShapeTrigger)) != 0;
}

// A kinematic body counts as not moving here, although its type is dynamic.
bool KitActorMoves(const KitActor& actor)
{
    return actor.GetType() == kKitActorRigidDynamic &&
           (static_cast<const KitRigidDynamic&>(actor).GetFlags() & kKitBodyKinematic) == 0;
}

bool KitActorHasTrigger(const KitActor& actor)
{
    for (uint32_t i = 0; i < actor.GetNbShapes(); ++i)
        if ((actor.GetShape(i)->GetFlags() & kKitShapeTrigger) != 0)
            return true;
    return false;
}

// Runs the scene's shader over every pair of the two actors' shapes: the actors pair when one
// shape pair is kept, with the pair flags of all kept shape pairs.
bool KitFilterActors(const KitSceneDesc& desc, const KitActor& actor0, const KitActor& actor1, uint16_t& pairFlags)
{
    // The flags are gathered with OR and so must start empty. They belong to the actor pair as a
    // whole: if one shape pair asks for found touches and another for lost ones, both shape pairs
    // are reported for both.
    pairFlags = 0;
    // Two actors that never move meet only when a trigger watches one of them.
    if (!KitActorMoves(actor0) && !KitActorMoves(actor1) && !KitActorHasTrigger(actor0) && !KitActorHasTrigger(actor1))
        return false;
    bool kept = false;
    for (uint32_t i = 0; i < actor0.GetNbShapes(); ++i)
    {
        const KitShape& shape0 = *actor0.GetShape(i);
        if (!KitShapeTakesPart(shape0))
            continue;
        const uint32_t attributes0 = (shape0.GetFlags() & kKitShapeTrigger) != 0 ? kKitFilterAttributeTrigger : 0;
        for (uint32_t j = 0; j < actor1.GetNbShapes(); ++j)
        {
            const KitShape& shape1 = *actor1.GetShape(j);
            if (!KitShapeTakesPart(shape1))
                continue;
            const uint32_t attributes1 = (shape1.GetFlags() & kKitShapeTrigger) != 0 ? kKitFilterAttributeTrigger : 0;
            // Two triggers do not report each other, so the shader is not even asked.
            if (attributes0 != 0 && attributes1 != 0)
                continue;
            uint16_t flags = 0;
            if (desc.filterShader(attributes0, shape0.GetSimulationFilterData(), attributes1, shape1.GetSimulationFilterData(),
                    flags) != kKitFilterKeep)
                continue;
            kept = true;
            pairFlags |= flags;
        }
    }
    return kept;
}
} // namespace

// As the pair cache's overlap filter this replaces Bullet's own group and mask test. Its answer is
// stored only when the pair is kept; a refused pair runs through the shader again whenever Bullet
// asks.
bool KitSceneWorld::Filter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    // A kept pair is known by its proxies alone: the objects behind them stay out of the cache.
    const uint64_t key = PairKey(proxy0, proxy1);
    if (world->pairs.Find(key) != nullptr)
        return true;
    const KitActor* actor0 = KitActorOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
    const KitActor* actor1 = KitActorOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
    if (actor0 == nullptr || actor1 == nullptr)
        return false;
    uint16_t flags = 0;
    if (!KitFilterActors(world->scene->GetDesc(), *actor0, *actor1, flags))
        return false;
    // The entry stays until PairWatcher or RefreshPairFlags erases it, so a later change of filter
    // data has no effect on it by itself.
    world->pairs.Insert(key, flags);
    if ((flags & kKitPairReportMask) != 0)
        ++world->reportingPairs;
    return true;
}

// Bullet calls this when an overlapping pair ends. The counter falls according to the flags that
// were stored, not freshly computed ones, so it takes back exactly what the filter added even if
// the shapes have changed since.
void* KitSceneWorld::PairWatcher::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*)
{
    uint16_t flags = 0;
    if (world->pairs.Erase(PairKey(proxy0, proxy1), &flags) && (flags & kKitPairReportMask) != 0)
        --world->reportingPairs;
    return nullptr;
}

void KitSceneWorld::PairWatcher::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher*)
{
    // The callback receives the stored flags of a pair being erased, which keeps the counter
    // balanced here too.
    world->pairs.EraseProxy(static_cast<uint32_t>(proxy->m_uniqueId), [this](uint16_t flags) {
        if ((flags & kKitPairReportMask) != 0)
            --world->reportingPairs;
    });
}

// ------------------------------------------------------------------ [SECTION] Scene life and actors

namespace
{
// Keeps the others' order: the lists answer in adding order.
void EraseKitActor(dynamic_array<KitActor*>& actors, const KitActor& actor)
{
    // The actor must be in the list: a miss would pass on the index one past the end. RemoveActor
    // makes sure of this by checking the actor's scene and held mark first.
    EraseArrayElement(actors, static_cast<size_t>(std::find(actors.begin(), actors.end(), &actor) - actors.begin()));
}

// Bullet calls this before each tick's collision detection and solving, inside stepSimulation and
// so under the kit lock that RunStep holds.
void KitPreTick(btDynamicsWorld* world, btScalar dt)
{
    KitScene* scene = static_cast<KitScene*>(world->getWorldUserInfo());
    scene->ForEachActor(kKitActorTypeRigidDynamic, [dt](KitActor& actor) {
        KitRigidDynamic& body = static_cast<KitRigidDynamic&>(actor);
        if (body.GetBulletObject()->isActive())
            body.ApplyDamping(dt);
        // Sleeping bodies too: one that is hit this step must not report an older velocity.
        body.CapturePreSolverVelocity();
    });
    // A contact point takes its materials when Bullet adds it (or finds it again); the points
    // kept from earlier steps need them again only when a friction follows the sliding speed or
    // a material changed since.
    KitSceneWorld& sceneWorld = *scene->GetWorld();
    const KitPhysics& physics = scene->GetPhysics();
    const uint32_t generation = physics.GetMaterialGeneration();
    if (generation == sceneWorld.materialGeneration && !physics.HasMaterialWithTwoFrictions())
        return;
    // Storing the generation makes one change cost one refresh: at 5 against a stored 4 every
    // manifold is updated, and the next step returns early unless a material has two frictions.
    sceneWorld.materialGeneration = generation;
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
        UpdateKitContactMaterials(*dispatcher->getManifoldByIndexInternal(i));
}
} // namespace

KitScene::KitScene(KitPhysics& physics, const KitSceneDesc& desc)
    : m_Physics(physics), m_Desc(desc), m_TaskManager(desc.cpuDispatcher), m_Actors(kMemPhysics)
{
    m_StepTask.scene = this;
    // The alignment is at least 16, which Bullet's SIMD types need, and more if the struct itself
    // asks for it.
    void* memory = AllocateMemory(sizeof(KitSceneWorld), alignof(KitSceneWorld) > 16 ? alignof(KitSceneWorld) : 16, kMemPhysics);
    m_World = new (memory) KitSceneWorld();
    KitSceneWorld& w = *m_World;
    w.scene = this;
    // The filter and the watcher reach the pair table through these pointers, so they are set
    // before Bullet is given either object.
    w.filter.world = m_World;
    w.watcher.world = m_World;
    // The order follows the constructors: the dispatcher needs the configuration, and the world
    // needs all four of the others.
    w.configuration = new btDefaultCollisionConfiguration();
    w.dispatcher = new btCollisionDispatcher(w.configuration);
    w.broadphase = new btDbvtBroadphase();
    w.solver = new btSequentialImpulseConstraintSolver();
    w.world = new btDiscreteDynamicsWorld(w.dispatcher, w.broadphase, w.solver, w.configuration);
    w.broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&w.filter);
    w.broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(&w.watcher);
    // The last argument asks for the call before the tick instead of after it; `this` becomes the
    // world user info that KitPreTick reads back.
    w.world->setInternalTickCallback(&KitPreTick, this, true);
    w.world->setGravity(ToBullet(desc.gravity));
    btContactSolverInfo& solverInfo = w.world->getSolverInfo();
    solverInfo.m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // With random order off, the solver takes its rows in the order given, so equal input does not
    // get shuffled differently between steps.
    solverInfo.m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    // Bullet keeps one deactivation time for every body of the process.
    gDeactivationTime = desc.wakeCounterResetValue;
}

// The world goes first because its destructor still uses the broadphase and the dispatcher to
// clean up proxies. The KitSceneWorld goes last because the filter and the watcher that Bullet
// points to live inside it.
KitScene::~KitScene()
{
    KitSceneWorld& w = *m_World;
    delete w.world;
    delete w.solver;
    delete w.broadphase;
    delete w.dispatcher;
    delete w.configuration;
    m_World->~KitSceneWorld();
    FreeMemory(m_World, kMemPhysics);
}

void KitScene::Release()
{
    MutexAutoLock lock(KitLock());
    FetchResults(true);
    // RemoveActor shortens the list, which ends the loop; taking from the back means no other
    // actor has to move up. Nothing is woken, as the whole scene is going.
    while (!m_Actors.empty())
        RemoveActor(*m_Actors.back(), false);
    KitJoint::OnSceneReleased(*this);
    // The scene was built in memory from the engine's allocator, so it is destroyed and freed by
    // hand; no member may be touched after this.
    this->~KitScene();
    FreeMemory(this, kMemPhysics);
}

void KitScene::SetGravity(const Vector3f& gravity)
{
    MutexAutoLock lock(KitLock());
    if (!IsFiniteVector(gravity))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitScene::SetGravity: the gravity is not finite", __FILE__, __LINE__);
        return;
    }
    m_Desc.gravity = gravity;
    m_World->world->setGravity(ToBullet(gravity));
    // The world's setGravity also writes the new value into bodies, so those that have gravity
    // disabled must be set back to zero afterwards.
    for (KitActor* actor : m_Actors)
        if (actor->GetType() == kKitActorRigidDynamic &&
            (static_cast<KitRigidDynamic*>(actor)->GetFlags() & kKitBodyDisableGravity) != 0)
            static_cast<KitRigidDynamic*>(actor)->GetBulletBody()->setGravity(btVector3(0.0f, 0.0f, 0.0f));
}

void KitScene::SetBounceThresholdVelocity(float velocity)
{
    MutexAutoLock lock(KitLock());
    // The negated comparison catches NaN as well as zero and negatives; infinity needs the second
    // test.
    if (!(velocity > 0.0f) || !std::isfinite(velocity))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitScene::SetBounceThresholdVelocity: the velocity must be finite and positive", __FILE__, __LINE__);
        return;
    }
    m_Desc.bounceThresholdVelocity = velocity;
    m_World->world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

bool KitScene::AddActor(KitActor& actor)
{
    MutexAutoLock lock(KitLock());
    // A step counts as running until FetchResults has taken it, so an actor is refused even when
    // the job itself has already finished.
    if (actor.m_Scene != nullptr || m_Simulating)
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitScene::AddActor: the actor is in a scene already, or the scene is stepping", __FILE__, __LINE__);
        return false;
    }
    actor.m_Scene = this;
    m_Actors.push_back(&actor);
    // While insertions are held the actor belongs to the scene and is counted in its lists, but
    // Bullet does not know it until InsertHeldActors runs.
    if (m_Holding)
    {
        actor.m_Held = true;
        m_HeldActors.push_back(&actor);
        return true;
    }
    EnterWorld(actor);
    return true;
}

void KitScene::EnterWorld(KitActor& actor) const
{
    if (actor.GetType() == kKitActorRigidDynamic)
    {
        KitRigidDynamic& body = static_cast<KitRigidDynamic&>(actor);
        m_World->world->addRigidBody(body.GetBulletBody());
        // addRigidBody gives the body the world's gravity, so a disabled gravity has to be zeroed
        // after the insertion, not before.
        if ((body.GetFlags() & kKitBodyDisableGravity) != 0)
            body.GetBulletBody()->setGravity(btVector3(0.0f, 0.0f, 0.0f));
    }
    else
        m_World->world->addCollisionObject(actor.m_Object, btBroadphaseProxy::StaticFilter,
            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    // The joints are told last, so that they find the actor's object already in the world.
    KitJoint::OnActorAdded(*this, actor);
}

void KitScene::HoldInsertions(KitInsertionKey key)
{
    MutexAutoLock lock(KitLock());
    // A second call during a hold is ignored, and the key of the first one stays in force.
    if (m_Holding)
        return;
    m_Holding = true;
    m_HoldKey = key;
}

void KitScene::InsertHeldActors() const
{
    MutexAutoLock lock(KitLock());
    if (!m_Holding)
        return;
    // The hold ends before anything enters: the joints that enter with their bodies read the world.
    m_Holding = false;
    if (m_HoldKey != nullptr)
    {
        const KitInsertionKey key = m_HoldKey;
        // The stable sort keeps adding order among equal keys: actors A, B and C with keys 2, 1
        // and 1 enter as B, C, A. Without a key they enter in adding order. The scene's own actor
        // list is not reordered.
        std::stable_sort(m_HeldActors.begin(), m_HeldActors.end(),
            [key](const KitActor* a, const KitActor* b) { return key(*a) < key(*b); });
    }
    m_HoldKey = nullptr;
    for (KitActor* actor : m_HeldActors)
    {
        actor->m_Held = false;
        EnterWorld(*actor);
    }
    m_HeldActors.clear();
}

void KitScene::RemoveActor(KitActor& actor, bool wakeOnLostTouch)
{
    MutexAutoLock lock(KitLock());
    if (actor.m_Scene != this)
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitScene::RemoveActor: the actor is not in this scene", __FILE__, __LINE__);
        return;
    }
    if (actor.m_Held)
    {
        // Never in the world: it has no pairs, touches or joints there.
        EraseKitActor(m_HeldActors, actor);
        EraseKitActor(m_Actors, actor);
        actor.m_Held = false;
        actor.m_Scene = nullptr;
        return;
    }
    // The old touches are marked, not erased, so that the next BuildReports can still report them
    // as lost. Side 0 sets bit 1 and side 1 sets bit 2, which match the removed flags of the
    // reports. Removing an actor also takes its shape out of the touch.
    for (KitTouchRecord& record : m_World->previous)
        for (int side = 0; side < 2; ++side)
            if (record.actors[side] == &actor)
            {
                record.removedActors |= static_cast<uint8_t>(1 << side);
                record.removedShapes |= static_cast<uint8_t>(1 << side);
                // An actor removed before is only a key now: its memory may be gone.
                KitActor* other = record.actors[1 - side];
                // The removed bit of the other side is tested before the pointer is followed,
                // because the order of the two conditions is what keeps freed memory from being
                // read.
                if (wakeOnLostTouch && (record.removedActors & (1 << (1 - side))) == 0 && other->GetType() == kKitActorRigidDynamic)
                    other->m_Object->activate(true);
            }
    // The joints are dealt with while the actor is still in the world, before Bullet loses its
    // object.
    KitJoint::OnActorRemoved(*this, actor);
    if (actor.GetType() == kKitActorRigidDynamic)
        m_World->world->removeRigidBody(static_cast<KitRigidDynamic&>(actor).GetBulletBody());
    else
        m_World->world->removeCollisionObject(actor.m_Object);
    EraseKitActor(m_Actors, actor);
    actor.m_Scene = nullptr;
}

// Held actors are counted too, since they are in the list from AddActor on.
uint32_t KitScene::GetNbActors(uint32_t typeFlags) const
{
    uint32_t count = 0;
    for (const KitActor* actor : m_Actors)
        count += IsOfKinds(*actor, typeFlags);
    return count;
}

// Any type other than static is matched against the dynamic bit.
bool KitScene::IsOfKinds(const KitActor& actor, uint32_t typeFlags)
{
    return (actor.GetType() == kKitActorRigidStatic ? (typeFlags & kKitActorTypeRigidStatic) : (typeFlags & kKitActorTypeRigidDynamic)) != 0;
}

// Pages through the matching actors: of five matches, start 2 and capacity 2 skip the first two,
// write the third and fourth, and stop at the fifth with a result of 2. A start past the last
// match gives 0.
uint32_t KitScene::GetActors(uint32_t typeFlags, KitActor** out, uint32_t capacity, uint32_t start) const
{
    uint32_t seen = 0;
    uint32_t written = 0;
    for (KitActor* actor : m_Actors)
    {
        if (!IsOfKinds(*actor, typeFlags))
            continue;
        if (seen++ < start)
            continue;
        if (written == capacity)
            break;
        out[written++] = actor;
    }
    return written;
}

uint32_t KitScene::GetNbDynamicBodies() const
{
    uint32_t count = 0;
    for (const KitActor* actor : m_Actors)
        count += KitActorMoves(*actor);
    return count;
}

// Marks the shape's side in the last step's records. BuildReports then treats the touch as lost
// and does not match it with a new shape that happens to get the same address.
void KitScene::OnShapeRemoved(KitShape& shape)
{
    for (KitTouchRecord& record : m_World->previous)
        for (int side = 0; side < 2; ++side)
            if (record.shapes[side] == &shape)
                record.removedShapes |= static_cast<uint8_t>(1 << side);
}

void KitScene::OnActorCollisionShapeChanged(KitActor& actor)
{
    // Bullet caches collision algorithms per pair and shape; taking the proxy out and back in
    // drops them and asks the filter again.
    ResetFiltering(actor);
}

void KitScene::ResetFiltering(KitActor& actor)
{
    MutexAutoLock lock(KitLock());
    // A held actor's pairs are found when it enters the world.
    if (actor.m_Scene != this || actor.m_Held)
        return;
    // Unlike RemoveActor, this leaves the touch records and joints alone, so a touch that the
    // filter keeps and that still holds at the next step is reported as persisting, not as lost
    // and found.
    ++m_RefilterCount;
    btCollisionObject* object = actor.m_Object;
    if (actor.GetType() == kKitActorRigidDynamic)
    {
        btRigidBody* body = static_cast<KitRigidDynamic&>(actor).GetBulletBody();
        const int activation = body->getActivationState();
        // Taking the body out ends its pairs, which clears their stored flags through the watcher;
        // only then does the filter run the shader again instead of answering from the table.
        m_World->world->removeRigidBody(body);
        m_World->world->addRigidBody(body);
        if ((static_cast<KitRigidDynamic&>(actor).GetFlags() & kKitBodyDisableGravity) != 0)
            body->setGravity(btVector3(0.0f, 0.0f, 0.0f));
        // The saved state is forced back so that refiltering does not change whether the body
        // sleeps. The plain setter would refuse to leave the states that disable deactivation or
        // simulation.
        body->forceActivationState(activation);
    }
    else
    {
        m_World->world->removeCollisionObject(object);
        m_World->world->addCollisionObject(object, btBroadphaseProxy::StaticFilter,
            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
}

// Recomputes the stored flags of the actor's pairs in place, without the cost of taking it out of
// the world. It sees only pairs that Bullet already holds, so it cannot bring back one the filter
// refused; that needs ResetFiltering.
void KitScene::RefreshPairFlags(KitActor& actor)
{
    MutexAutoLock lock(KitLock());
    if (actor.m_Scene != this || actor.m_Held)
        return;
    const btBroadphaseProxy* proxy = actor.m_Object->getBroadphaseHandle();
    if (proxy == nullptr)
        return;
    btBroadphasePairArray& pairs = m_World->broadphase->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
    {
        const btBroadphasePair& pair = pairs[i];
        if (pair.m_pProxy0 != proxy && pair.m_pProxy1 != proxy)
            continue;
        const uint64_t key = KitSceneWorld::PairKey(pair.m_pProxy0, pair.m_pProxy1);
        const KitActor* actor0 = KitActorOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
        const KitActor* actor1 = KitActorOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
        uint16_t flags = 0;
        // A pair that is no longer kept must leave Bullet, which the full reset does for all of
        // the actor's pairs at once. The reset also changes the array being walked, so the loop
        // has to end here.
        if (actor0 == nullptr || actor1 == nullptr || !KitFilterActors(m_Desc, *actor0, *actor1, flags))
        {
            ResetFiltering(actor);
            return;
        }
        // The old flags are taken off the counter and the new ones added: a pair that reported
        // before and still does leaves it unchanged, while one that stops reporting lowers it by
        // 1.
        uint16_t kept = 0;
        if (m_World->pairs.Erase(key, &kept) && (kept & kKitPairReportMask) != 0)
            --m_World->reportingPairs;
        m_World->pairs.Insert(key, flags);
        if ((flags & kKitPairReportMask) != 0)
            ++m_World->reportingPairs;
    }
}

uint16_t KitScene::GetPairFlags(const KitActor& actor0, const KitActor& actor1) const
{
    MutexAutoLock lock(KitLock());
    const btBroadphaseProxy* proxy0 = actor0.m_Object->getBroadphaseHandle();
    const btBroadphaseProxy* proxy1 = actor1.m_Object->getBroadphaseHandle();
    // An actor outside the world, held ones included, has no proxy. A result of 0 can therefore
    // mean no such pair as well as a kept pair without flags.
    if (proxy0 == nullptr || proxy1 == nullptr)
        return 0;
    const uint16_t* flags = m_World->pairs.Find(KitSceneWorld::PairKey(proxy0, proxy1));
    return flags != nullptr ? *flags : 0;
}

// ------------------------------------------------------------------ [SECTION] Stepping

bool KitScene::Simulate(float dt, KitLightCpuTask* completion)
{
    MutexAutoLock lock(KitLock());
    // The negated comparison refuses NaN too. The running mark is cleared by FetchResults alone,
    // so two calls in a row fail even if the first step has finished.
    if (!(dt > 0.0f) || !std::isfinite(dt) || m_Simulating)
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitScene::Simulate: the step must be positive and finite, and no step may be running", __FILE__, __LINE__);
        return false;
    }
    // Held actors enter before the step is marked as running, so this step already simulates them.
    InsertHeldActors();
    m_Simulating = true;
    m_ReportsPending = false;
    m_StepLength = dt;
    m_StepDone.store(false, std::memory_order_relaxed);
    m_Completion = completion;
    // This reference is dropped by StepTask::Release, so the completion task cannot start before
    // the step is done.
    if (completion != nullptr)
        completion->AddReference();
    // The solver runs the most iterations any moving body asks for.
    uint32_t iterations = 1;
    for (const KitActor* actor : m_Actors)
        if (KitActorMoves(*actor))
            iterations = std::max(iterations, static_cast<const KitRigidDynamic*>(actor)->GetSolverPositionIterations());
    m_World->world->getSolverInfo().m_numIterations = static_cast<int>(iterations);
    m_World->breaks.clear();
    KitJoint::PrepareStep(*this);
    // Everything the step reads has to be set by now, because without a dispatcher the whole step
    // runs inside this call. On another thread RunStep waits for the kit lock that this method
    // still holds.
    m_TaskManager.Submit(m_StepTask);
    return true;
}

void KitScene::StepTask::Run()
{
    scene->RunStep();
}

void KitScene::StepTask::Release()
{
    // The pointer is copied and the member cleared before the done mark is set. From that mark on
    // the fetching thread may start another step, which writes m_Completion, or release the scene,
    // so only the local copy is used afterwards.
    KitLightCpuTask* completion = scene->m_Completion;
    scene->m_Completion = nullptr;
    scene->m_StepDone.store(true, std::memory_order_release);
    if (completion != nullptr)
        completion->RemoveReference();
}

void KitScene::RunStep()
{
    MutexAutoLock lock(KitLock());
    // Zero substeps make Bullet take the given length as a single tick: 0.05 runs as one tick of
    // 0.05, not as several fixed ones with interpolation.
    m_World->world->stepSimulation(m_StepLength, 0, m_StepLength);
    // A kinematic target holds for one step only; a body that is to keep moving needs a new one
    // before the next.
    for (KitActor* actor : m_Actors)
        if (actor->GetType() == kKitActorRigidDynamic)
            static_cast<KitRigidDynamic*>(actor)->ClearKinematicTarget();
    KitJoint::CheckBreaks(*this, m_World->breaks);
    BuildReports();
}

bool KitScene::FetchResults(bool block)
{
    if (!m_Simulating)
        return true;
    // The acquire pairs with the release store in StepTask::Release, so the reports built on the
    // other thread are visible once this reads true.
    while (!m_StepDone.load(std::memory_order_acquire))
    {
        // The step stays marked as running, so the caller can ask again later.
        if (!block)
            return false;
        // The waiting thread helps with queued jobs, which may include the step itself, and yields
        // only when there is nothing to run.
        if (!ExecuteOneQueuedJob())
            std::this_thread::yield();
    }
    // Cleared before the delivery, so that a callback which adds an actor is not refused.
    m_Simulating = false;
    m_ReportsPending = true;
    DeliverReports();
    return true;
}

// ------------------------------------------------------------------ [SECTION] Reports

namespace
{
// Orders records by shape addresses, which serves the search alone: reports follow the order of
// the records, so addresses do not affect it.
bool KitTouchKeyLess(const KitTouchRecord& a, const KitTouchRecord& b)
{
    if (a.shapes[0] != b.shapes[0])
        return a.shapes[0] < b.shapes[0];
    return a.shapes[1] < b.shapes[1];
}
} // namespace

// Collects this step's touches from Bullet's manifolds, compares them with the last step's to make
// events, then keeps them for the next comparison. Runs in the step task under the kit lock, and
// its arrays are read by DeliverReports.
void KitScene::BuildReports()
{
    KitSceneWorld& w = *m_World;
    w.current.clear();
    w.points.clear();
    w.triggerReports.clear();
    w.contactHeaders.clear();
    w.contactPairs.clear();
    // Old touches keep the work going even when no pair reports any more, because they may still
    // have to be reported as lost.
    if (w.reportingPairs == 0 && w.previous.empty())
        return;

    // This step's touching shape pairs, in the dispatcher's manifold order.
    btDispatcher* dispatcher = w.dispatcher;
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        KitActor* actor0 = KitActorOf(manifold->getBody0());
        KitActor* actor1 = KitActorOf(manifold->getBody1());
        // A manifold can exist without points while only the bounding boxes overlap; that is no
        // touch.
        if (actor0 == nullptr || actor1 == nullptr || manifold->getNumContacts() == 0)
            continue;
        const btBroadphaseProxy* proxy0 = manifold->getBody0()->getBroadphaseHandle();
        const btBroadphaseProxy* proxy1 = manifold->getBody1()->getBroadphaseHandle();
        uint16_t pairFlags = 0;
        if (proxy0 != nullptr && proxy1 != nullptr)
        {
            if (const uint16_t* flags = w.pairs.Find(KitSceneWorld::PairKey(proxy0, proxy1)))
                pairFlags = *flags;
        }
        // A pair that asked for no touch report needs no record: nothing can be reported of it.
        if ((pairFlags & (kKitPairNotifyTouchFound | kKitPairNotifyTouchPersists | kKitPairNotifyTouchLost)) == 0)
            continue;
        // Records from here on belong to this manifold, so the search below for a shape pair stays
        // short.
        const size_t manifoldStart = w.current.size();
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            KitShape* shape0 = actor0->ShapeForChild(point.m_index0);
            KitShape* shape1 = actor1->ShapeForChild(point.m_index1);
            if (shape0 == nullptr || shape1 == nullptr)
                continue;
            const bool trigger = ((shape0->GetFlags() | shape1->GetFlags()) & kKitShapeTrigger) != 0;
            // Solid shapes touch within the sum of their contact offsets, triggers only when they
            // really meet: with offsets of 0.02 each, a point at distance 0.03 counts for two
            // solids but not for a trigger.
            const float reach = trigger ? 0.0f : shape0->GetContactOffset() + shape1->GetContactOffset();
            if (point.getDistance() > reach)
                continue;
            // Triggers report the trigger shape first.
            const bool swap = trigger && (shape0->GetFlags() & kKitShapeTrigger) == 0;
            KitShape* first = swap ? shape1 : shape0;
            KitShape* second = swap ? shape0 : shape1;
            KitTouchRecord* record = nullptr;
            for (size_t r = manifoldStart; r < w.current.size(); ++r)
                if (w.current[r].shapes[0] == first && w.current[r].shapes[1] == second)
                    record = &w.current[r];
            if (record == nullptr)
            {
                KitTouchRecord added;
                added.shapes[0] = first;
                added.shapes[1] = second;
                added.actors[0] = swap ? actor1 : actor0;
                added.actors[1] = swap ? actor0 : actor1;
                added.pairFlags = pairFlags;
                added.trigger = trigger;
                w.current.push_back(added);
                record = &w.current.back();
            }
            ++record->pointCount;
        }
        // The points of each pair, contiguous.
        for (size_t r = manifoldStart; r < w.current.size(); ++r)
        {
            KitTouchRecord& record = w.current[r];
            // An index and not an address, since the array may still grow and move: after a first
            // record with 3 points the next one starts at 3.
            record.firstPoint = static_cast<uint32_t>(w.points.size());
            // Counted again while the points are stored, so the number matches what lies in the
            // array from firstPoint on. A trigger stores none and ends at 0.
            record.pointCount = 0;
            if (record.trigger)
                continue;
            for (int p = 0; p < manifold->getNumContacts(); ++p)
            {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                // The shapes can be compared side by side because only trigger records are
                // swapped, and those were skipped above.
                if (actor0->ShapeForChild(point.m_index0) != record.shapes[0] ||
                    actor1->ShapeForChild(point.m_index1) != record.shapes[1] ||
                    point.getDistance() > record.shapes[0]->GetContactOffset() + record.shapes[1]->GetContactOffset())
                    continue;
                KitContactPoint contact;
                contact.position = FromBullet(point.getPositionWorldOnB());
                contact.separation = point.getDistance();
                contact.normal = FromBullet(point.m_normalWorldOnB);
                // Only the impulse along the normal is included, not friction: a normal of (0, 1,
                // 0) and an applied impulse of 5 give (0, 5, 0).
                contact.impulse = FromBullet(point.m_normalWorldOnB * point.getAppliedImpulse());
                record.impulse += contact.impulse;
                w.points.push_back(contact);
                ++record.pointCount;
            }
        }
    }

    // Events against the last step's pairs (a removed shape's old record never matches: its
    // address may have been reused).
    for (KitTouchRecord& record : w.previous)
        record.matched = false;
    for (const KitTouchRecord& record : w.current)
    {
        // The search runs over indices sorted by key and yields the first old record that is not
        // less than this one, which may be a different pair; hence the comparison of both shapes
        // below.
        auto found = std::lower_bound(w.previousSorted.begin(), w.previousSorted.end(), record,
            [&w](uint32_t index, const KitTouchRecord& key) { return KitTouchKeyLess(w.previous[index], key); });
        bool persists = false;
        if (found != w.previousSorted.end())
        {
            KitTouchRecord& old = w.previous[*found];
            if (old.shapes[0] == record.shapes[0] && old.shapes[1] == record.shapes[1] && old.removedShapes == 0)
            {
                // Old records left without this mark are the lost touches of the last loop.
                old.matched = true;
                persists = true;
            }
        }
        if (record.trigger)
        {
            // A trigger that goes on overlapping gives no event; only the beginning and the end
            // are reported.
            if (!persists && (record.pairFlags & kKitPairNotifyTouchFound) != 0)
            {
                KitTriggerPair pair;
                pair.triggerShape = record.shapes[0];
                pair.triggerActor = record.actors[0];
                pair.otherShape = record.shapes[1];
                pair.otherActor = record.actors[1];
                pair.status = kKitEventTouchFound;
                w.triggerReports.push_back(pair);
            }
            continue;
        }
        const uint16_t event = persists ? kKitEventTouchPersists : kKitEventTouchFound;
        // The event value itself is tested against the pair flags, so the notify bits must keep
        // the same values as the touch events.
        if ((record.pairFlags & event) == 0)
            continue;
        KitContactPairHeader header;
        header.actors[0] = record.actors[0];
        header.actors[1] = record.actors[1];
        KitContactPair pair;
        pair.shapes[0] = record.shapes[0];
        pair.shapes[1] = record.shapes[1];
        // Without a request for points the count is 0, though the points were stored.
        pair.contactCount = (record.pairFlags & kKitPairNotifyContactPoints) != 0 ? static_cast<uint16_t>(record.pointCount) : 0;
        // The pointer field carries the index for now: 3 is stored as address 3 and becomes the
        // address of the fourth point in DeliverReports. It must not be followed before that.
        pair.points = reinterpret_cast<const KitContactPoint*>(static_cast<uintptr_t>(record.firstPoint));
        pair.flags = kKitContactHasImpulses;
        pair.events = event;
        // Headers and pairs are pushed together, because DeliverReports joins them by index.
        w.contactHeaders.push_back(header);
        w.contactPairs.push_back(pair);
    }
    // Works from the flags and pointers saved in the old records, since the pair may be gone from
    // the table. The pointers are copied without being followed, as their shapes or actors may
    // have been freed.
    for (const KitTouchRecord& record : w.previous)
    {
        if (record.matched)
            continue;
        if (record.trigger)
        {
            if ((record.pairFlags & kKitPairNotifyTouchLost) == 0)
                continue;
            KitTriggerPair pair;
            pair.triggerShape = record.shapes[0];
            pair.triggerActor = record.actors[0];
            pair.otherShape = record.shapes[1];
            pair.otherActor = record.actors[1];
            pair.status = kKitEventTouchLost;
            // Bit 1 stands for the trigger shape and bit 2 for the other one, as the record lists
            // the trigger first.
            pair.flags = static_cast<uint8_t>(record.removedShapes & 3);
            w.triggerReports.push_back(pair);
            continue;
        }
        if ((record.pairFlags & kKitPairNotifyTouchLost) == 0)
            continue;
        KitContactPairHeader header;
        header.actors[0] = record.actors[0];
        header.actors[1] = record.actors[1];
        header.flags = record.removedActors & 3;
        KitContactPair pair;
        pair.shapes[0] = record.shapes[0];
        pair.shapes[1] = record.shapes[1];
        pair.flags = record.removedShapes & 3;
        pair.events = kKitEventTouchLost;
        pair.points = reinterpret_cast<const KitContactPoint*>(static_cast<uintptr_t>(0));
        w.contactHeaders.push_back(header);
        w.contactPairs.push_back(pair);
    }

    // This step's records become the old ones, and the emptied role of the other array passes to
    // storage that the next step clears and fills again.
    std::swap(w.previous, w.current);
    w.previousSorted.resize_uninitialized(w.previous.size());
    for (uint32_t i = 0; i < w.previous.size(); ++i)
        w.previousSorted[i] = i;
    // Sorting indices leaves the records in manifold order, which is the order in which lost
    // touches are reported.
    std::sort(w.previousSorted.begin(), w.previousSorted.end(),
        [&w](uint32_t a, uint32_t b) { return KitTouchKeyLess(w.previous[a], w.previous[b]); });
}

// Must run once for each BuildReports, since a second pass would add the base address to pointers
// that are already complete. FetchResults sees to this by returning early when no step is running.
void KitScene::DeliverReports()
{
    KitSceneWorld& w = *m_World;
    // Point offsets become addresses only now: the point array no longer grows.
    for (KitContactPair& pair : w.contactPairs)
        pair.points = w.points.data() + reinterpret_cast<uintptr_t>(pair.points);
    KitSimulationEventCallback* callback = m_Desc.simulationEventCallback;
    if (callback == nullptr)
        return;
    // Triggers come first, then contacts, then broken joints; an empty trigger or break list makes
    // no call.
    if (!w.triggerReports.empty())
        callback->OnTrigger(w.triggerReports.data(), static_cast<uint32_t>(w.triggerReports.size()));
    // Each contact pair goes out in a call of its own, even when two pairs share the same actors.
    for (size_t i = 0; i < w.contactPairs.size(); ++i)
        callback->OnContact(w.contactHeaders[i], &w.contactPairs[i], 1);
    if (!w.breaks.empty())
        callback->OnConstraintBreak(w.breaks.data(), static_cast<uint32_t>(w.breaks.size()));
}
