/*
 * Exercises the particle manager's frame passes on real GameObjects, with time, the world's
 * playing flag and particle counts set by hand so that the expected numbers can be worked out. The
 * fixture puts its own time and delayed-call managers into the global slots and owns the
 * GameObjects; a test that sees one destroyed must tell the fixture. The live list, loop slots,
 * callback lists and physics interfaces are process-wide, so tests undo what they install there,
 * and the teardown checks the live list and the particle memory. A derived fixture replays one
 * simulation and compares the results bit by bit across worker counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Containers/CollisionVoxelCache.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Systems on GameObjects of their own, a time manager and a delayed-call manager in their slots,
// the world's playing flag restored; every system leaves the live list and "Particles" is back
// where it was when the test ends.
class ParticleSystemManagerTest : public testing::Test
{
protected:
    // Classes are registered and the manager table's types filled before managers are created and
    // put into slots. The previous managers are read before the fixture's own go in, or TearDown
    // would have nothing to restore. The world starts out not playing, so a test that expects a
    // stop action has to switch it on.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_Delayed = static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        ASSERT_NE(m_Delayed, nullptr);
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        m_PreviousDelayed = GetGlobalManagerByIndex(kGlobalManagerDelayedCallManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_Delayed));
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(false);
        // Taken before the test adds a system, so whatever its systems allocate under this label
        // has to be released again by the end.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    // The GameObjects go first, while the fixture's managers are still in their slots, because the
    // two checks after them hold only once no system is left. The previous managers return to the
    // slots before the fixture's own are destroyed, so that no slot is left naming a destroyed
    // manager.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        EXPECT_TRUE(GetLiveParticleSystems().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        SetWorldPlaying(m_WasPlaying);
        SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_PreviousDelayed);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Delayed);
        DestroyObjectInstance(m_Time);
    }

    // The new system is not on the live list until the test calls Play. The reference is good for
    // as long as the GameObject exists.
    ParticleSystem& AddSystem(const char* name = "emitter")
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform", "ParticleSystem"});
        m_GameObjects.push_back(&gameObject);
        auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
        EXPECT_NE(system, nullptr);
        return *system;
    }
    // The GameObject is gone: the fixture no longer destroys it.
    void Forget(GameObject* gameObject)
    {
        // std::remove only shifts the remaining pointers forward; the erase shortens the vector. A
        // pointer left in it would be destroyed a second time by TearDown.
        m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), gameObject), m_GameObjects.end());
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    GameManager* m_PreviousTime = nullptr;
    GameManager* m_PreviousDelayed = nullptr;
    bool m_WasPlaying = true;
    int64_t m_ParticleBytes = 0;
    std::vector<GameObject*> m_GameObjects;
};

// Sets the particle count directly, without emission, so that a test can pick an exact number.
// Storage for the count is reserved before the size is set.
void GiveParticles(ParticleSystem& system, size_t count)
{
    ParticleSystemParticles& particles = system.GetParticles();
    particles.ReserveForCount(count);
    particles.Resize(count);
}
} // namespace

// Each case ends a system in two steps. Emission stops while three particles live, which must
// leave the system playing and listed; then the particles are taken away, which must retire it in
// the end-of-frame pass.
TEST_F(ParticleSystemManagerTest, TheEndOfFrameRetiresASystemAfterItsLastParticleAndRunsItsStopAction)
{
    struct Case
    {
        const char* name;
        int32_t stopAction;
        bool worldPlaying;
        bool subEmitter;
        // The state right after the end-of-frame pass. The destroy action leaves the GameObject
        // active until the delayed pass, so both this and the next flag are true in that row.
        bool activeAfter;
        bool destroyedAtTheDelayedPass;
    };
    const Case cases[] = {
        {"nothing", kParticleStopActionNone, true, false, true, false},
        {"deactivate while playing", kParticleStopActionDisable, true, false, false, false},
        {"deactivate only while playing", kParticleStopActionDisable, false, false, true, false},
        {"destroy at the delayed pass", kParticleStopActionDestroy, true, false, true, true},
        {"a sub-emitter is never destroyed by its stop action", kParticleStopActionDestroy, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = AddSystem("ending");
        GameObject* gameObject = system.GetGameObjectPtr();
        const int32_t gameObjectID = gameObject->GetInstanceID();
        system.GetReadOnlyState().stopAction = c.stopAction;
        ParticleSystem* parent = nullptr;
        // A system counts as a sub-emitter once a live system's list names it, so the parent has
        // to play before the update pass sets the flags.
        if (c.subEmitter)
        {
            parent = &AddSystem("parent");
            parent->GetModules().sub.SetEnabled(true);
            parent->GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{system.GetInstanceID(), 2, 0});
            parent->Play();
        }
        SetWorldPlaying(c.worldPlaying);
        system.Play();
        GiveParticles(system, 3);
        system.Stop(kParticleStopEmitting);
        // The update half flags the sub-emitters; the finish half then meets three live particles
        // and has to leave the system alone.
        UpdateAndFinishAllParticleSystems();
        EXPECT_TRUE(system.IsPlaying()) << "particles still live";
        EXPECT_GE(system.GetLiveIndex(), 0);

        // Emission has already stopped, so an empty particle list is the last condition for
        // retiring. The finish pass alone has to notice it, without another update.
        system.GetParticles().Resize(0);
        FinishAllParticleSystems();
        EXPECT_TRUE(system.IsStopped());
        EXPECT_EQ(system.GetLiveIndex(), -1);
        EXPECT_EQ(gameObject->IsSelfActive(), c.activeAfter);
        EXPECT_EQ(FindObjectByInstanceID(gameObjectID, false), gameObject) << "nothing is destroyed before the delayed pass";
        // Runs the calls that the destroy action queued. The outcome is looked up by instance ID
        // and not read through the pointer, which may name a destroyed object by now.
        m_Delayed->Update(kDelayedCallFrameUpdate);
        const bool destroyed = FindObjectByInstanceID(gameObjectID, false) == nullptr;
        EXPECT_EQ(destroyed, c.destroyedAtTheDelayedPass);
        if (destroyed)
            Forget(gameObject);
        SetWorldPlaying(false);
        if (parent != nullptr)
            parent->Stop(kParticleStopEmittingAndClear);
    }
}

// The expected shares are in list order, which here is the order in which the systems are played.
TEST_F(ParticleSystemManagerTest, WorldCollisionQueriesShareTheRaycastBudget)
{
    struct Case
    {
        const char* name;
        int32_t quality;
        int32_t budget;
        std::vector<size_t> particles;
        std::vector<int32_t> expected;
    };
    // In the second row, 11 over three systems is 3 each with 2 left, so the first gets 5. In the
    // third, 12 over three is 4 each; the first system has one particle and takes 1, which leaves
    // 3 over, and the second takes them on top of its own 4. In the first row the budget of 4 does
    // not limit anything, as quality 0 takes the full counts of 10 and 7.
    const Case cases[] = {
        {"quality 0 takes every particle", 0, 4, {10, 7}, {10, 7}},
        {"quality 1 shares evenly, the remainder to the first", 1, 11, {10, 10, 10}, {5, 3, 3}},
        {"what a small system leaves goes to the first that can take it", 1, 12, {1, 20, 20}, {1, 7, 4}},
        {"a budget past every count", 1, 100, {3, 4}, {3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ParticleSystem*> systems;
        for (size_t count : c.particles)
        {
            ParticleSystem& system = AddSystem();
            CollisionModule& collision = system.GetModules().collision;
            collision.SetEnabled(true);
            // Type 1 collides with the world, the kind of collision that needs raycasts, so the
            // system takes part in the sharing.
            collision.type = 1;
            collision.quality = c.quality;
            system.Play();
            // A share is capped by the particle count, so a system without particles would get
            // nothing whatever the budget.
            GiveParticles(system, count);
            systems.push_back(&system);
        }
        DistributeParticleRaycastBudget(c.budget);
        std::vector<int32_t> budgets;
        for (ParticleSystem* system : systems)
            budgets.push_back(system->raycastBudget);
        EXPECT_EQ(budgets, c.expected);
        // The systems of one case must be off the live list before the next case, or they would
        // count as sharers in its division. Clearing the particles lets the finish pass retire
        // them.
        for (ParticleSystem* system : systems)
            system->Stop(kParticleStopEmittingAndClear);
        FinishAllParticleSystems();
    }
}

TEST_F(ParticleSystemManagerTest, LowQualityWorldCollisionsQueryOneFrameInFive)
{
    ParticleSystem& system = AddSystem();
    CollisionModule& collision = system.GetModules().collision;
    collision.SetEnabled(true);
    collision.type = 1;
    collision.quality = 2;
    system.Play();
    GiveParticles(system, 8);
    std::vector<int32_t> frames;
    // Eleven frames, numbered from 0, cover two full periods of five and one frame more, so the
    // list shows the spacing of the queries as well as the first one.
    for (int32_t frame = 0; frame < 11; ++frame)
    {
        DistributeParticleRaycastBudget(100);
        // The budget of 100 is well above the 8 particles, so a share of zero can only mean a
        // frame that the schedule skips.
        if (system.raycastBudget != 0)
            frames.push_back(frame);
    }
    // The schedule restarts when the quality is first seen: four frames off, then one on.
    EXPECT_EQ(frames, (std::vector<int32_t>{4, 9}));
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemManagerTest, ALoadedSceneEmptiesTheWorldCollisionCaches)
{
    ParticleSystem& system = AddSystem();
    CollisionModule& collision = system.GetModules().collision;
    collision.SetEnabled(true);
    collision.type = 1;
    collision.quality = 1;
    system.Play();
    // Making an update context gives the module its collision cache. The context has no other use
    // here and is destroyed straight away, while the cache stays with the module.
    ParticleSystemUpdateContext* context = CreateParticleUpdateContext(system, 0.02f, 0);
    DestroyParticleUpdateContext(context);
    ASSERT_NE(collision.GetCollisionCache(), nullptr);
    // The getter hands out a const cache; the cast is there to plant an entry in it.
    auto& cache = const_cast<CollisionVoxelCache&>(*collision.GetCollisionCache());
    const CollisionVoxelVector at{0.0f, 0.0f, 0.0f};
    // An entry has to be in the cache first, or the count of 0 at the end would prove nothing.
    ASSERT_TRUE(cache.Insert(at, {1.0f, 0.0f, 0.0f}, at, at, 1, 1, collision.voxelSize));
    // The module's start puts the level-loaded listener in place, so it has to come before the
    // invocation.
    StartParticleSystemManager();
    GetCallbackRegistry().levelLoaded.Invoke();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    StopParticleSystemManager();
    system.Stop(kParticleStopEmittingAndClear);
}

// The lists form root, middle, leaf and back to middle. Only root plays, so the other two can be
// reached through the lists alone.
TEST_F(ParticleSystemManagerTest, SubEmittersAreFlaggedThroughSystemsThatAreNotLiveAndALoopStopsOnce)
{
    ParticleSystem& root = AddSystem("root");
    ParticleSystem& middle = AddSystem("middle");
    ParticleSystem& leaf = AddSystem("leaf");
    const auto lists = [](ParticleSystem& from, ParticleSystem& to) {
        from.GetModules().sub.SetEnabled(true);
        from.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{to.GetInstanceID(), 0, 0});
    };
    lists(root, middle);
    lists(middle, leaf);
    lists(leaf, middle);
    root.Play();
    LogCapture capture;
    FlagParticleSubEmitters();
    // The second pass meets the same loop again, yet the warning count below must still be 1.
    FlagParticleSubEmitters();
    // No list names root, so it must stay free to emit for itself.
    EXPECT_FALSE(root.GetState().isSubEmitter);
    for (ParticleSystem* flagged : {&middle, &leaf})
    {
        EXPECT_TRUE(flagged->GetState().isSubEmitter);
        EXPECT_TRUE(flagged->GetState().stopEmitting);
        EXPECT_TRUE(flagged->GetState().scriptModified) << "a sub-emitter is never culled";
    }
    EXPECT_EQ(capture.CountContaining("Sub-emitter loop ignored at middle"), 1u);
    root.Stop(kParticleStopEmittingAndClear);
}

// Each system names its child for birth and for death, each twice, as lists from files may: the
// chain's systems are each walked once, where following every entry would walk the last one 4^13
// times (a hang, not a slow pass).
TEST_F(ParticleSystemManagerTest, AChainWhoseSystemsNameTheirChildManyTimesIsFlaggedByOneWalk)
{
    // Fourteen systems make 13 links, and with four entries on each link, following every entry
    // would arrive at the last system 67,108,864 times.
    constexpr int kDepth = 14;
    std::vector<ParticleSystem*> chain;
    for (int level = 0; level < kDepth; ++level)
        chain.push_back(&AddSystem(("s" + std::to_string(level)).c_str()));
    // Stops one short of the end: the last system has no child to name.
    for (int level = 0; level + 1 < kDepth; ++level)
    {
        SubModule& sub = chain[size_t(level)]->GetModules().sub;
        sub.SetEnabled(true);
        // Naming one child four times is a repeat and not a loop, so the log check at the end
        // expects no warning.
        for (int32_t type : {0, 2, 0, 2})
            sub.subEmitters.push_back(ParticleSubEmitterEntry{chain[size_t(level) + 1]->GetInstanceID(), type, 0});
    }
    chain[0]->Play();
    LogCapture capture;
    FlagParticleSubEmitters();
    EXPECT_FALSE(chain[0]->GetState().isSubEmitter);
    for (int level = 1; level < kDepth; ++level)
    {
        const ParticleSystemState& state = chain[size_t(level)]->GetState();
        EXPECT_TRUE(state.isSubEmitter && state.stopEmitting && state.scriptModified) << level;
        EXPECT_LT(chain[size_t(level)]->GetLiveIndex(), 0) << "reached through systems that are not live";
    }
    EXPECT_EQ(capture.CountContaining("Sub-emitter loop"), 0u);
    chain[0]->Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemManagerTest, TheModuleFillsItsLoopEntriesAndPublishesItsInterfaceWhileStarted)
{
    ParticleSystem& system = AddSystem();
    // Playing puts the system on the live list, so a manager with an entry in it already exists
    // when the module starts.
    system.Play();
    StartParticleSystemManager();
    const PlayerLoopSlots& slots = GetPlayerLoopSlots();
    EXPECT_EQ(slots.entries[kParticleUpdateLoopEntry], &UpdateAllParticleSystems);
    EXPECT_EQ(slots.entries[kParticleFinishLoopEntry], &FinishAllParticleSystems);
    EXPECT_TRUE(GetParticleSystemModuleInterface().IsModulePresent());
    // The live list is the manager's: the started module keeps the system that was playing.
    EXPECT_EQ(GetLiveParticleSystems().size(), 1u);
    GetParticleSystemModuleInterface().SyncAllParticleSystems();
    // Stopping takes the live list with it: the system that was listed is listed no more.
    StopParticleSystemManager();
    // The system itself was never stopped. Resetting its index keeps it from pointing into a list
    // that is gone, and TearDown can still destroy its GameObject.
    EXPECT_EQ(system.GetLiveIndex(), -1);
    EXPECT_EQ(slots.entries[kParticleUpdateLoopEntry], nullptr);
    EXPECT_EQ(slots.entries[kParticleFinishLoopEntry], nullptr);
    EXPECT_FALSE(GetParticleSystemModuleInterface().IsModulePresent());
}

namespace
{
// The two physics seams as the collider forces reach them.
class RecordingPhysicsQueries : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // The IDs are copied out during the call, because the pass empties the lists once it has
    // handed them over.
    void ApplyParticleCollisionForces(const dynamic_array<PhysicsParticleForce>& forces) override
    {
        for (const PhysicsParticleForce& force : forces)
            bodies.push_back(force.bodyInstanceID);
    }
    std::vector<int32_t> bodies;
};

class RecordingPhysics2D : public Physics2DModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // A 2D record names its body by pointer, not by instance ID. The pass has to resolve the ID
    // first, and that is where a destroyed body drops out.
    void ApplyForcesAtPoints(const Physics2DForceAtPoint* records, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
        {
            bodies.push_back(records[i].body);
            forcesX.push_back(records[i].force[0]);
        }
    }
    std::vector<Component*> bodies;
    // The x part of each force is enough to tell the two 2D entries of the test apart, 5 for the
    // live body and 8 for the missing one.
    std::vector<float> forcesX;
};
} // namespace

TEST_F(ParticleSystemManagerTest, ColliderForcesGoToThePhysicsOfTheCollisionModeAndAreUsedOnce)
{
    RecordingPhysicsQueries queries;
    RecordingPhysics2D physics2D;
    // Both interfaces are process-wide. The previous ones are kept and put back before the
    // recorders, which live on this function's stack, go away.
    PhysicsQueryInterface* previousQueries = &GetPhysicsQueryInterface();
    Physics2DModuleInterface* previous2D = &GetPhysics2DModuleInterface();
    SetPhysicsQueryInterface(&queries);
    SetPhysics2DModuleInterface(&physics2D);

    ParticleSystem& in3D = AddSystem("3D");
    ParticleSystem& in2D = AddSystem("2D");
    // Mode 1 selects 2D collision. The other system keeps its default mode, which sends its forces
    // to the 3D side.
    in2D.GetModules().collision.collisionMode = 1;
    in3D.Play();
    in2D.Play();
    // Any live component can stand for the body that was hit, because the recorder applies no
    // force to it.
    Component* body = &in2D;
    // The 3D interface receives the ID as it stands, so the test needs no object numbered 4242.
    in3D.GetState().colliderForces.push_back(PhysicsParticleForce{{1, 2, 3}, {0, 0, 0}, 4242});
    // A body destroyed in between is left out of the 2D records.
    in2D.GetState().colliderForces.push_back(PhysicsParticleForce{{5, 6, 7}, {1, 1, 1}, body->GetInstanceID()});
    in2D.GetState().colliderForces.push_back(PhysicsParticleForce{{8, 9, 0}, {1, 1, 1}, 0x7ffffff1});
    ApplyParticleColliderForces();
    // The second call must find the lists empty. Had the first one left them filled, each recorder
    // would show its body twice.
    ApplyParticleColliderForces();

    SetPhysicsQueryInterface(previousQueries == &queries ? nullptr : previousQueries);
    SetPhysics2DModuleInterface(previous2D == &physics2D ? nullptr : previous2D);
    EXPECT_EQ(queries.bodies, (std::vector<int32_t>{4242}));
    EXPECT_EQ(physics2D.bodies, (std::vector<Component*>{body}));
    EXPECT_EQ(physics2D.forcesX, (std::vector<float>{5.0f}));
    EXPECT_TRUE(in3D.GetState().colliderForces.empty());
    EXPECT_TRUE(in2D.GetState().colliderForces.empty());
    in3D.Stop(kParticleStopEmittingAndClear);
    in2D.Stop(kParticleStopEmittingAndClear);
    FinishAllParticleSystems();
}

namespace
{
// Does nothing when called; it serves to take up places in the callback list.
void OtherSceneActivationListener(int64_t, ApplyLoadedStateQueue&, int32_t) {}
} // namespace

TEST_F(ParticleSystemManagerTest, TheSceneActivationListenerIsRegisteredOnceAndAFullListStaysAsItIs)
{
    CallbackArray<int64_t, ApplyLoadedStateQueue&, int32_t>& activated = GetCallbackRegistry().sceneActivated;
    const int before = activated.GetCount();
    StartParticleSystemManager();
    // The second start must not add a second listener, and the one stop below must bring the count
    // back to where it was.
    StartParticleSystemManager();
    EXPECT_EQ(activated.GetCount(), before + 1);
    StopParticleSystemManager();
    EXPECT_EQ(activated.GetCount(), before);

    int added = 0;
    // The same function is registered over and over, each time taking one more place. The counter
    // records how many registrations have to be undone afterwards.
    while (activated.GetCount() < CallbackArray<>::kMaxCallback)
    {
        activated.Register(&OtherSceneActivationListener);
        ++added;
    }
    {
        LogCapture capture;
        // There is no room for the module's listener now, so the start has to report it once and
        // leave the list at its full length.
        StartParticleSystemManager();
        EXPECT_EQ(capture.CountContaining("Callback registration failed. Increase kMaxCallback."), 1u);
        EXPECT_EQ(activated.GetCount(), CallbackArray<>::kMaxCallback);
        StopParticleSystemManager();
    }
    for (int i = 0; i < added; ++i)
        activated.Unregister(&OtherSceneActivationListener);
    EXPECT_EQ(activated.GetCount(), before);
}

TEST_F(ParticleSystemManagerTest, AFrameUpdatesEveryTopLevelSystemAndTheEndOfFrameFinishesIt)
{
    ParticleSystem& system = AddSystem("bursting");
    EmissionModule& emission = system.GetModules().emission;
    // With a rate of zero, the single burst of 7 is the only source of particles, and the count
    // after the frame can be stated exactly.
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    emission.burstCount = 1;
    emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 7.0f);
    ParticleSystem& child = AddSystem("child");
    // The child gets a burst as well, so it would have something to emit if the update took it for
    // a top-level system.
    child.GetModules().emission.burstCount = 1;
    system.GetModules().sub.SetEnabled(true);
    system.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), 0, 0});
    system.Play();
    child.Play();
    m_Time->SetFrameTime(1.0);
    // The step is the difference between the two frame times, 1.02 - 1.0 = 0.02 s.
    m_Time->SetFrameTime(1.02);

    UpdateAllParticleSystems();
    // Right after the update the job may still be waiting or running, or it may have ended; both
    // are correct. The count is read only when no update is pending, since a pending job may still
    // be writing the particles.
    EXPECT_TRUE(system.IsUpdatePending() || system.GetParticles().GetParticleCount() == 7u);
    FinishAllParticleSystems();
    EXPECT_FALSE(system.IsUpdatePending());
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 7u);
    EXPECT_FALSE(child.IsUpdatePending());
    EXPECT_EQ(child.GetParticles().GetParticleCount(), 0u) << "a sub-emitter is its parent's to drive";

    system.Stop(kParticleStopEmittingAndClear);
    child.Stop(kParticleStopEmittingAndClear);
    FinishAllParticleSystems();
}

namespace
{
// The frame's update jobs on worker threads.
class ParticleSystemManagerConcurrency : public ParticleSystemManagerTest
{
protected:
    // Eight systems of their own seeds, speeds, rates, start sizes in every curve mode, random start
    // colours and repeating bursts (the first one moving in world space, the last one the root of a
    // sub-emitter chain) stepped through `frames` frames of 1/60 s; every system's bounds and every
    // particle's position, velocity, colour, age and seed, system after system.
    int64_t m_CollisionsSeen = 0;

    // One run from creation to destruction. Seeds, frame times and positions are the same in each
    // run, so two runs differ only in the job queue they meet. The loop index decides which
    // modules a system gets: system 0 has forces, velocity clamping and inherited velocity, system
    // 1 has custom data and hits the wall.
    std::vector<float> RunFrames(int32_t frames)
    {
        std::vector<ParticleSystem*> systems;
        // A wall at z = 0.5 facing the emitters, that two systems bounce off with random bounces.
        GameObject& wall = CreateGameObject("wall", {"Transform"});
        wall.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.5f));
        // The angle is minus a quarter turn about x, which takes the wall's up axis from +y to -z,
        // back towards the emitters.
        wall.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), -1.5707964f));
        for (uint32_t i = 0; i < 8; ++i)
        {
            ParticleSystem& system = AddSystem("stepped");
            // Seeds 100 to 107 take the place of the manager's, which come from a generator seeded
            // by the wall clock and would make each run different.
            system.SetRandomSeed(100 + i);
            InitialModule& initial = system.GetModules().initial;
            // Reset gives the mode and the upper value, SetMinScalar the lower one: system 3
            // starts its particles at speeds between 1 and 5.
            initial.startSpeed.Reset(kMinMaxCurveTwoScalars, 2.0f + float(i));
            initial.startSpeed.SetMinScalar(1.0f);
            initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f + 0.1f * float(i));
            system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 30.0f + 10.0f * float(i));
            // The remainder runs through modes 0 to 3, so each mode is used by two of the eight
            // systems.
            initial.startSize.Reset(int16_t(i % 4), 1.0f + 0.25f * float(i));
            initial.startSize.SetMinScalar(0.5f);
            initial.startColor.Reset(i % 2 == 0 ? kMinMaxGradientTwoColors : kMinMaxGradientTwoGradients);
            initial.startColor.SetMinColor(ColorRGBAf{0.1f * float(i), 0.5f, 1.0f, 1.0f});
            EmissionModule& emission = system.GetModules().emission;
            emission.burstCount = 1;
            // Three cycles 0.3 s apart: system 2 bursts at 0.2, 0.5 and 0.8 s, with 2 to 6
            // particles each time.
            emission.bursts[0].time = 0.1f * float(i);
            emission.bursts[0].cycleCount = 3;
            emission.bursts[0].repeatInterval = 0.3f;
            emission.bursts[0].countCurve.Reset(kMinMaxCurveTwoScalars, 6.0f);
            emission.bursts[0].countCurve.SetMinScalar(2.0f);
            // The velocity modules and the custom data, each system its own mix.
            ParticleSystemModules& modules = system.GetModules();
            modules.force.SetEnabled(i % 2 == 0);
            // Of the even systems, which have forces, 0 and 4 follow a curve while 2 and 6 draw a
            // value between 1 and -3.
            modules.force.y.Reset(i % 4 == 0 ? kMinMaxCurveCurve : kMinMaxCurveTwoScalars, -3.0f);
            modules.force.y.SetMinScalar(1.0f);
            modules.force.randomizePerFrame = i == 2;
            modules.clampVelocity.SetEnabled(i % 3 == 0);
            modules.clampVelocity.dampen = 0.3f;
            modules.clampVelocity.separateAxis = i == 3;
            modules.clampVelocity.drag.Reset(kMinMaxCurveScalar, 0.5f);
            modules.inheritVelocity.SetEnabled(i == 0);
            modules.inheritVelocity.mode = 1;
            modules.inheritVelocity.curve.Reset(kMinMaxCurveScalar, 0.5f);
            modules.externalForces.SetEnabled(i == 5);
            modules.customData.SetEnabled(i % 2 == 1);
            modules.customData.mode[0] = kCustomDataVector;
            modules.customData.mode[1] = kCustomDataColor;
            modules.customData.vector0Y.Reset(kMinMaxCurveTwoScalars, 2.0f);
            modules.collision.SetEnabled(i == 1 || i == 4);
            modules.collision.planes[0] = wall.GetTransform()->GetInstanceID();
            modules.collision.collisionMessages = true;
            modules.collision.bounce.Reset(kMinMaxCurveTwoScalars, 0.9f);
            modules.collision.bounce.SetMinScalar(0.3f);
            modules.collision.energyLossOnCollision.Reset(kMinMaxCurveScalar, 0.1f);
            system.Play();
            systems.push_back(&system);
        }
        // The first emitter moves in world space: its particles are spread along its path.
        systems[0]->GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
        Transform& moving = *systems[0]->GetGameObjectPtr()->GetTransform();
        // A chain root -> A -> B: each job after its parent's.
        for (const char* name : {"A", "B"})
        {
            ParticleSystem& child = AddSystem(name);
            // The births they take start from their own seeds too.
            child.SetRandomSeed(name[0] == 'A' ? 300u : 301u);
            // The last entry of the list is the eighth system when A is added and A itself when B
            // is added, because each child joins the list at the end of its turn. This makes a
            // chain and not two children of one root.
            SubModule& sub = systems.back()->GetModules().sub;
            sub.SetEnabled(true);
            sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), 0, 0});
            child.Play();
            systems.push_back(&child);
        }
        // Measured after the set-up, so the comparison inside the loop concerns only what the
        // frames' jobs allocate.
        const int64_t jobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
        double now = 10.0;
        // Sets the time from which the first step is measured; without it, that step would depend
        // on whatever time was set before and not be 1/60 s.
        m_Time->SetFrameTime(now);
        for (int32_t frame = 0; frame < frames; ++frame)
        {
            now += 1.0 / 60.0;
            m_Time->SetFrameTime(now);
            // Moved before the update so that the step works with the new position. At frame 60
            // the emitter is at x = 3 and z = 1.2, a steady 3 units a second along x.
            moving.SetPosition(Vector3f(0.05f * float(frame), 0.0f, 0.02f * float(frame)));
            UpdateAllParticleSystems();
            FinishAllParticleSystems();
            // Read between the finish pass and the next update, when no update job can be writing
            // the events.
            for (const ParticleSystem* system : systems)
                m_CollisionsSeen += int64_t(system->GetParticles().collisionEvents.size());
            // Every job freed its context when it ended.
            EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), jobBytes) << frame;
        }
        std::vector<float> values;
        for (ParticleSystem* system : systems)
        {
            const ParticleSystemParticles& p = system->GetParticles();
            // Each system's values begin with its count, so runs with different numbers of
            // particles cannot pass for equal.
            values.push_back(float(p.GetParticleCount()));
            const ParticleSystemState& state = system->GetState();
            for (const Vector3f& corner : {state.boundsMin, state.boundsMax})
                values.insert(values.end(), {corner.x, corner.y, corner.z});
            for (size_t i = 0; i < p.GetParticleCount(); ++i)
            {
                values.push_back(p.position.x[i]);
                values.push_back(p.position.z[i]);
                values.push_back(p.velocity.y[i]);
                // The mask keeps 24 bits, because a float holds every whole number up to 2^24
                // exactly. With all 32 bits, different colours could round to the same float and a
                // difference would go unseen.
                values.push_back(float(p.color[i].ToPacked() & 0xFFFFFF));
                values.push_back(p.agePercent[i]);
                values.push_back(float(p.randomSeed[i] & 0xFFFF));
                values.push_back(p.velocity.x[i]);
                for (int32_t stream = 0; stream < 2; ++stream)
                {
                    // Asked before indexing, since a stream not in use need not have arrays as
                    // long as the particle count.
                    if (p.UsesCustomData(stream))
                        values.insert(values.end(), {p.customData[stream].x[i], p.customData[stream].y[i], p.customData[stream].w[i]});
                }
            }
            // The last update's collisions, in their sorted order.
            values.push_back(float(p.collisionEvents.size()));
            // The words are carried into floats bit for bit and not converted, so the byte
            // comparison of two runs sees the recorded bits themselves.
            for (const ParticleCollisionEventRecord& event : p.collisionEvents)
                values.insert(values.end(), {std::bit_cast<float>(event.words[2]), std::bit_cast<float>(event.words[8])});
            // Stopping comes after the values are read, because the clear drops the particles.
            system->Stop(kParticleStopEmittingAndClear);
        }
        FinishAllParticleSystems();
        DestroyGameObject(wall);
        // Everything is destroyed before the run returns, so that the next run starts without
        // these systems. The GameObject pointer is taken first, as the system goes with its
        // GameObject, and Forget keeps TearDown from destroying it again.
        for (ParticleSystem* system : systems)
        {
            GameObject* gameObject = system->GetGameObjectPtr();
            Forget(gameObject);
            DestroyGameObject(*gameObject);
        }
        return values;
    }
};
} // namespace

TEST_F(ParticleSystemManagerConcurrency, EveryWorkerCountStepsTheSameParticles)
{
    // The reference run, made before the test creates a job queue of its own. 300 frames of 1/60 s
    // are 5 s, several times the longest lifetime set on the eight systems (1.2 s), so particles
    // die and are replaced within the run.
    const std::vector<float> alone = RunFrames(300);
    ASSERT_GT(alone.size(), 8u * 4u) << "the systems emitted";
    EXPECT_GT(m_CollisionsSeen, 0) << "the wall was hit";
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Particle Test Jobs", "Particle Worker", workers);
        const std::vector<float> shared = RunFrames(300);
        // The queue is destroyed before the checks, because a failing ASSERT leaves the test at
        // once and the worker threads would stay behind.
        DestroyJobQueue();
        ASSERT_EQ(shared.size(), alone.size());
        // Comparing bytes is stricter than comparing floats, as 0.0 and -0.0 differ here. The
        // sizes have to be equal first, or the comparison could read past the shorter vector.
        EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(float)), 0);
    }
}

TEST_F(ParticleSystemManagerTest, VisibleParticleRenderersAndParticleLightsAreListedOnceAndLeaveWithTheModule)
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    CallbackRegistry::RendererPreparationList& visible = callbacks.visibleRendererCulling[kRendererTypeParticleSystem];
    CallbackArray<>& lights = callbacks.lightCulling;
    const int visibleBefore = visible.GetCount();
    const int lightsBefore = lights.GetCount();
    StartParticleSystemManager();
    StartParticleSystemManager();
    EXPECT_EQ(visible.GetCount(), visibleBefore + 1);
    EXPECT_TRUE(visible.Contains(&OnParticleRenderersVisible));
    EXPECT_EQ(lights.GetCount(), lightsBefore) << "no system has lights yet";

    // Two systems with lights finish their updates: one light-culling entry.
    for (const char* name : {"lit", "also lit"})
    {
        ParticleSystem& system = AddSystem(name);
        system.GetModules().lights.SetEnabled(true);
        system.Play();
    }
    m_Time->SetFrameTime(1.0);
    m_Time->SetFrameTime(1.02);
    UpdateAllParticleSystems();
    // The culling code's call settles every pending update.
    OnParticleRenderersVisible(nullptr, 0, nullptr, Matrix4x4f().SetIdentity());
    for (ParticleSystem* system : GetLiveParticleSystems())
        EXPECT_FALSE(system->IsUpdatePending());
    EXPECT_EQ(lights.GetCount(), lightsBefore + 1);
    EXPECT_TRUE(lights.Contains(&OnParticleLightsCulling));

    // Walks a copy, so that the loop stays valid should a stop change the live list.
    for (ParticleSystem* system : std::vector<ParticleSystem*>(GetLiveParticleSystems().begin(), GetLiveParticleSystems().end()))
        system->Stop(kParticleStopEmittingAndClear);
    FinishAllParticleSystems();
    // One stop has to answer for both starts and also take out the light-culling entry, which the
    // start itself did not add.
    StopParticleSystemManager();
    EXPECT_EQ(visible.GetCount(), visibleBefore);
    EXPECT_EQ(lights.GetCount(), lightsBefore);
}

TEST_F(ParticleSystemManagerTest, TheLoopRunsTheUpdateJustBeforeLateUpdateAndTheFinishAfterTheDelayedCallsBeforeSkinningAndDrawing)
{
    // Turns an entry number into its place in the order, or -1 when it is absent. The constants
    // below are entry numbers too, and a number by itself does not say when its entry runs.
    const auto positionOf = [](int32_t entry) {
        for (int32_t position = 0; position < kPlayerLoopPositionCount; ++position)
        {
            if (kPlayerLoopOrder[position].entry == entry)
                return position;
        }
        return -1;
    };
    constexpr int32_t kScriptsLateUpdate = 75;
    constexpr int32_t kDelayedCalls = 82;
    constexpr int32_t kSkinning = 92;
    constexpr int32_t kRendering = 96;
    const int32_t update = positionOf(kParticleUpdateLoopEntry);
    const int32_t finish = positionOf(kParticleFinishLoopEntry);
    // Checked first, because a missing entry's -1 would pass the checks below that ask whether the
    // finish comes earlier.
    ASSERT_GE(update, 0);
    ASSERT_GE(finish, 0);
    EXPECT_EQ(update + 1, positionOf(kScriptsLateUpdate)) << "the jobs run while the scripts' LateUpdate runs";
    EXPECT_GT(finish, positionOf(kDelayedCalls));
    // Covers the entries from 85, the number after the finish entry's own 84, up to skinning at
    // 92. One that is absent gives -1 and fails, so all eight have to be in the order.
    for (int32_t entry = 85; entry <= kSkinning; ++entry)
        EXPECT_LT(finish, positionOf(entry)) << entry;
    EXPECT_LT(finish, positionOf(kRendering));
}
