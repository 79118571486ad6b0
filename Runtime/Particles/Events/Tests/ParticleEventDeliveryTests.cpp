#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Particles/Events/ParticleEventDelivery.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Hears "OnParticleCollision" as "receiver other" and "OnParticleTrigger" as "receiver trigger";
// when armed, the first collision message it hears destroys the GameObject named by `Victim`.
class ParticleEventRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleEventRecorder, Component)
public:
    ParticleEventRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Static, because the handlers are free functions and the recorder that heard a message may be
    // destroyed before the test reads the list. SetUp must clear it, or one test would see the
    // messages of another.
    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }
    static GameObject*& Victim()
    {
        static GameObject* victim = nullptr;
        return victim;
    }
    // What a trigger callback saw of the four lists.
    static std::vector<std::vector<int32_t>>& TriggerCounts()
    {
        static std::vector<std::vector<int32_t>> counts;
        return counts;
    }
};
QUELT_IMPLEMENT_OBJECT_CLASS(ParticleEventRecorder, 1740213977, false)

void RecordCollision(Object* receiver, int32_t, MessageData* data)
{
    GameObject& own = *static_cast<Component*>(receiver)->GetGameObjectPtr();
    // The message carries the GameObject as an Object pointer, so it is read back as that type and
    // only then cast down.
    const auto* other = static_cast<const GameObject*>(data->GetValue<Object*>());
    ParticleEventRecorder::Heard().push_back(std::string(own.GetName()) + " " + other->GetName());
    if (GameObject* victim = ParticleEventRecorder::Victim())
    {
        // Disarmed before the destruction, so later messages, or any sent while the object is
        // being destroyed, do not destroy it a second time.
        ParticleEventRecorder::Victim() = nullptr;
        DestroyGameObject(*victim);
    }
}

void RecordTrigger(Object* receiver, int32_t, MessageData*)
{
    GameObject& own = *static_cast<Component*>(receiver)->GetGameObjectPtr();
    ParticleEventRecorder::Heard().push_back(std::string(own.GetName()) + " trigger");
    auto* system = static_cast<ParticleSystem*>(FindComponentOfType(own, *ParticleSystem::GetClassTypeRecord()));
    // Counted here inside the callback because the lists are emptied once the message has
    // returned. A count of -1 marks a receiver without a particle system, which no real count can
    // equal.
    std::vector<int32_t> counts;
    for (int32_t kind = 0; kind < 4; ++kind)
        counts.push_back(system != nullptr ? system->GetTriggerParticleCount(kind) : -1);
    ParticleEventRecorder::TriggerCounts().push_back(counts);
}

// A box trigger of half extent 1 round the origin in the stand-in physics: a lane is inside when
// its sphere at the end of its step overlaps the box (the analytic answer of the test).
class BoxTriggerPhysics : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const*, int32_t colliderCount) override
    {
        // Counted before the early return, so a call with no colliders still shows up in the
        // total.
        ++calls;
        // With no colliders the results stay as the caller set them.
        if (colliderCount == 0)
            return;
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                // Distance from the sphere's centre to the box along each axis, zero within the
                // box's extent. With endX 1.04 and radius 0.05 the gap is 0.04, and 0.0016 <=
                // 0.0025 counts as inside; at 1.06 the gap of 0.06 gives 0.0036, which is outside.
                const float dx = std::fmax(std::fabs(blocks[b].endX[lane]) - 1.0f, 0.0f);
                const float dy = std::fmax(std::fabs(blocks[b].endY[lane]) - 1.0f, 0.0f);
                const float dz = std::fmax(std::fabs(blocks[b].endZ[lane]) - 1.0f, 0.0f);
                const float r = blocks[b].radius[lane];
                blocks[b].result[lane] = dx * dx + dy * dy + dz * dz <= r * r ? 1 : 0;
            }
        }
    }
    int32_t calls = 0;
};

// A playing world-space system on "emitter" with a time manager in its slot, the world not
// playing, its shape off and a fixed seed; recorders hear the messages.
class ParticleEventDeliveryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        // Kept so that TearDown can put the earlier manager back into the slot before this one is
        // destroyed.
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(false);
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        // Both handlers are registered for the recorder class before Build, and before any
        // GameObject that could receive a message is created.
        table.RegisterHandler(*ParticleEventRecorder::GetClassTypeRecord(), g_OnParticleCollisionMessage, &RecordCollision, nullptr);
        table.RegisterHandler(*ParticleEventRecorder::GetClassTypeRecord(), g_OnParticleTriggerMessage, &RecordTrigger, nullptr);
        table.Build();
        ParticleEventRecorder::Heard().clear();
        ParticleEventRecorder::TriggerCounts().clear();
        ParticleEventRecorder::Victim() = nullptr;
        // Baselines are taken before the emitter exists, so whatever it allocates under these
        // labels must be gone again when TearDown compares.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
        m_TempJobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
        m_GameObject = &CreateGameObject("emitter", {"Transform", "ParticleSystem", "ParticleEventRecorder"});
        // The ID is kept instead of a pointer, so a test can ask whether the system still exists
        // after a script has destroyed it.
        m_SystemID = FindComponentOfType(*m_GameObject, *ParticleSystem::GetClassTypeRecord())->GetInstanceID();
        ParticleSystem& system = System();
        system.GetReadOnlyState().autoRandomSeed = false;
        system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
        system.GetReadOnlyState().looping = false;
        // System length and particle lifetime are both 100 seconds, while the longest test
        // simulates 1.2 seconds, so no particle dies of age and counts change only through what is
        // tested.
        system.GetReadOnlyState().lengthInSec = 100.0f;
        // No particles are emitted over time; the ones in a test come from Burst alone.
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        system.GetModules().shape.SetEnabled(false);
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        system.GetModules().initial.startSize.Reset(kMinMaxCurveScalar, 0.1f);
    }
    void TearDown() override
    {
        // A test may have destroyed the emitter through a message, so the system must still be
        // registered before its GameObject is destroyed here.
        if (m_GameObject != nullptr && FindObjectByInstanceID(m_SystemID, false) != nullptr)
            DestroyGameObject(*m_GameObject);
        for (GameObject* other : m_Others)
            DestroyGameObject(*other);
        GetMessageHandlerTable().Clear();
        // Checked after all GameObjects are gone, since a living system would still be listed and
        // would still hold particle memory.
        EXPECT_TRUE(GetLiveParticleSystems().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_TempJobBytes);
        SetWorldPlaying(m_WasPlaying);
        // The slot is restored first, so it never names the time manager destroyed on the next
        // line.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Time);
    }

    // Looks the system up on each call and dereferences the result, so it may only be used while
    // the system is alive.
    ParticleSystem& System() { return *static_cast<ParticleSystem*>(FindObjectByInstanceID(m_SystemID, false)); }
    GameObject& Other(const char* name, std::initializer_list<const char*> components)
    {
        // The list owns the GameObject until TearDown. A test that destroys one itself must take
        // it out of the list, or it would be destroyed twice.
        m_Others.push_back(&CreateGameObject(name, components));
        return *m_Others.back();
    }

    // `count` particles at `position` moving at `velocity`, emitted now.
    void Burst(int32_t count, const Vector3f& position, const Vector3f& velocity)
    {
        ParticleSystem& system = System();
        // The simulation is in world space, so the emitter has to be in place before Emit; moving
        // it afterwards would not carry the particles along.
        m_GameObject->GetTransform()->SetPosition(position);
        system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        system.Play();
        system.Emit(count);
        ParticleSystemParticles& p = system.GetParticles();
        // Velocities are written straight into storage, with the start speed at zero, so the
        // motion is exactly what the test asked for. The loop covers every live particle,
        // including any from an earlier burst.
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
        {
            p.velocity.x[i] = velocity.x;
            p.velocity.y[i] = velocity.y;
            p.velocity.z[i] = velocity.z;
        }
    }
    size_t HeardCount(const std::string& what) const
    {
        size_t n = 0;
        for (const std::string& heard : ParticleEventRecorder::Heard())
            n += heard == what ? 1 : 0;
        return n;
    }

    TimeManager* m_Time = nullptr;
    GameManager* m_PreviousTime = nullptr;
    bool m_WasPlaying = true;
    int64_t m_ParticleBytes = 0;
    int64_t m_TempJobBytes = 0;
    GameObject* m_GameObject = nullptr;
    int32_t m_SystemID = 0;
    std::vector<GameObject*> m_Others;
};
} // namespace

TEST_F(ParticleEventDeliveryTest, ParticlesFallingOntoAPlaneKeepTheirSpeedAndEachSideHearsOneMessageAnUpdate)
{
    GameObject& floor = Other("floor", {"Transform", "ParticleEventRecorder"});
    ParticleSystem& system = System();
    CollisionModule& collision = system.GetModules().collision;
    collision.SetEnabled(true);
    // Planes are named by their Transform's instance ID. The Transform is a component on a
    // GameObject, so the same ID serves as the body when messages are delivered.
    collision.planes[2] = floor.GetTransform()->GetInstanceID();
    collision.collisionMessages = true;
    system.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    // The ten particles start at the same height and at rest, so they fall together and reach the
    // floor in the same update.
    Burst(10, Vector3f(0.0f, 0.3f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

    int32_t updatesWithHits = 0;
    for (int32_t frame = 0; frame < 60; ++frame)
    {
        // The recorder list grows over the whole run, so the messages of one update are the
        // difference in its size.
        const size_t heardBefore = ParticleEventRecorder::Heard().size();
        system.UpdateImmediate(false, false, 0, 1.0f / 60.0f);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 10u);
        const size_t heard = ParticleEventRecorder::Heard().size() - heardBefore;
        if (p.collisionEvents.empty())
        {
            EXPECT_EQ(heard, 0u) << frame;
            continue;
        }
        ++updatesWithHits;
        EXPECT_EQ(p.collisionEvents.size(), 10u) << "every particle hits in the same update";
        EXPECT_EQ(heard, 2u) << "one message to each side however many particles hit";
        for (size_t i = 0; i < p.collisionEvents.size(); ++i)
        {
            const ParticleCollisionEvent event = FromCollisionRecord(p.collisionEvents[i]);
            EXPECT_EQ(event.bodyInstanceID, floor.GetTransform()->GetInstanceID());
            // The event holds the velocity at the hit and the storage the one after it. Their
            // lengths must agree although the direction has turned, which the check for an upward
            // y confirms.
            const float after = std::sqrt(p.velocity.x[i] * p.velocity.x[i] + p.velocity.y[i] * p.velocity.y[i] + p.velocity.z[i] * p.velocity.z[i]);
            EXPECT_NEAR(after, Magnitude(event.velocity), 1e-5f) << "bounce 1 and dampen 0 keep the speed";
            EXPECT_GT(p.velocity.y[i], 0.0f);
        }
    }
    // Without this the loop would pass even if no particle ever reached the floor.
    EXPECT_GT(updatesWithHits, 0);
    // The two directions are counted apart, since the per-update total of two would also accept
    // two messages to the same side.
    EXPECT_EQ(HeardCount("emitter floor"), size_t(updatesWithHits));
    EXPECT_EQ(HeardCount("floor emitter"), size_t(updatesWithHits));
}

TEST_F(ParticleEventDeliveryTest, AnUnresolvedPlaneIsSkippedAndTheOthersKeepTheirOrder)
{
    GameObject& floor = Other("floor", {"Transform"});
    ParticleSystem& system = System();
    CollisionModule& collision = system.GetModules().collision;
    collision.SetEnabled(true);
    // An ID that names no object here, put in front of the real plane so that the search has to
    // get past it.
    collision.planes[0] = 0x7ffffff3;
    collision.planes[4] = floor.GetTransform()->GetInstanceID();
    collision.collisionMessages = true;
    // A step of 0.02 seconds at speed 1 covers the 0.02 down to the floor, so all three hit in the
    // single update that follows.
    Burst(3, Vector3f(0.0f, 0.02f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    system.UpdateImmediate(false, false, 0, 0.02f);
    ASSERT_EQ(system.GetParticles().collisionEvents.size(), 3u);
    EXPECT_EQ(FromCollisionRecord(system.GetParticles().collisionEvents[0]).colliderInstanceID, floor.GetTransform()->GetInstanceID());
}

TEST_F(ParticleEventDeliveryTest, AReceiverThatDestroysTheSystemEndsTheDelivery)
{
    GameObject& low = Other("low", {"Transform", "ParticleEventRecorder"});
    GameObject& wall = Other("wall", {"Transform", "ParticleEventRecorder"});
    wall.GetTransform()->SetPosition(Vector3f(0.05f, 0.0f, 0.0f));
    // A quarter turn about z swings the local up axis from +y to -x, so the wall at x = 0.05 faces
    // the particles coming from the origin.
    wall.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
    ParticleSystem& system = System();
    CollisionModule& collision = system.GetModules().collision;
    collision.SetEnabled(true);
    collision.planes[0] = low.GetTransform()->GetInstanceID();
    collision.planes[1] = wall.GetTransform()->GetInstanceID();
    collision.collisionMessages = true;
    // One particle on the floor, three against the wall: two bodies.
    Burst(4, Vector3f(0.0f, 0.02f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    ParticleSystemParticles& p = system.GetParticles();
    p.velocity.y[0] = -1.0f;
    for (size_t i = 1; i < 4; ++i)
    {
        // Lifted far above the floor so these three can only meet the wall; in one step they move
        // 0.02 towards it.
        p.position.y[i] = 5.0f;
        p.velocity.x[i] = 1.0f;
    }
    // The emitter's own recorder is the first to hear a collision, so it destroys its own system
    // before the body's side has been told and while a second body is still waiting.
    ParticleEventRecorder::Victim() = m_GameObject;
    system.UpdateImmediate(false, false, 0, 0.02f);
    EXPECT_EQ(FindObjectByInstanceID(m_SystemID, false), nullptr);
    // One entry shows both stops at once: neither the return message to the first body nor
    // anything for the second was sent.
    ASSERT_EQ(ParticleEventRecorder::Heard().size(), 1u) << "nothing after the system went";
    // The pointer is dangling by now; clearing it keeps TearDown away from it.
    m_GameObject = nullptr;
}

TEST_F(ParticleEventDeliveryTest, ADestroyedBodyIsSkippedAndTheNextBodyStillHearsIt)
{
    GameObject& alive = Other("alive", {"Transform", "ParticleEventRecorder"});
    GameObject& gone = CreateGameObject("gone", {"Transform"});
    // Read while the object still exists, because the test needs the ID of something that is then
    // destroyed.
    const int32_t goneID = gone.GetTransform()->GetInstanceID();
    DestroyGameObject(gone);
    dynamic_array<ParticleCollisionEventRecord> events(kMemTempAlloc);
    const int32_t aliveID = alive.GetTransform()->GetInstanceID();
    const int32_t low = goneID < aliveID ? goneID : aliveID;
    (void)low;
    // The dead body comes first, so delivery has to carry on past it. The two records for the
    // living one then collapse into a single exchange.
    events.push_back(ToCollisionRecord(MakeCollisionEvent({}, {}, {}, goneID, goneID)));
    events.push_back(ToCollisionRecord(MakeCollisionEvent({}, {}, {}, aliveID, aliveID)));
    events.push_back(ToCollisionRecord(MakeCollisionEvent({}, {}, {}, aliveID, aliveID)));
    SendParticleCollisionMessages(events, m_SystemID);
    EXPECT_EQ(ParticleEventRecorder::Heard(), (std::vector<std::string>{"emitter alive", "alive emitter"}));

    // A script's copy of one body's events stops at the capacity and at the next body.
    ParticleCollisionEvent out[4];
    // The search passes the dead body, finds the living one at index 1 and copies the records at 1
    // and 2; the end of the list ends the run.
    EXPECT_EQ(GetCollisionEventsForGameObject(events, alive.GetInstanceID(), out, 4), 2);
    EXPECT_EQ(GetCollisionEventsForGameObject(events, alive.GetInstanceID(), out, 1), 1);
    EXPECT_EQ(GetCollisionEventsForGameObject(events, alive.GetInstanceID(), out, 0), 0);
    // No body in the list belongs to this GameObject, so the whole list is searched and nothing is
    // copied.
    EXPECT_EQ(GetCollisionEventsForGameObject(events, 0x7ffffff5, out, 4), 0);
}

namespace
{
class TriggerDeliveryTest : public ParticleEventDeliveryTest
{
protected:
    void SetUp() override
    {
        ParticleEventDeliveryTest::SetUp();
        // Runs after the base SetUp. The earlier interface is remembered because the replacement
        // is a member of this fixture and must not stay installed once the fixture is gone.
        m_Previous = &GetPhysicsQueryInterface();
        SetPhysicsQueryInterface(&m_Physics);
    }
    void TearDown() override
    {
        SetPhysicsQueryInterface(m_Previous);
        ParticleEventDeliveryTest::TearDown();
    }
    GameObject& Box()
    {
        GameObject& box = Other("box", {"Transform", "BoxCollider"});
        TriggerModule& trigger = System().GetModules().trigger;
        trigger.SetEnabled(true);
        trigger.colliders[3] = box.GetTransform()->GetInstanceID();
        return box;
    }

    // Fixture members are built before SetUp and destroyed after TearDown, so this one outlasts
    // each box that uses the class.
    StandInComponentScope m_StandIns{"BoxCollider"};
    BoxTriggerPhysics m_Physics;
    PhysicsQueryInterface* m_Previous = nullptr;
};
} // namespace

TEST_F(TriggerDeliveryTest, EachParticleEntersOnceAndExitsOnceAndTheListsFollowTheBox)
{
    Box();
    TriggerModule& trigger = System().GetModules().trigger;
    trigger.inside = TriggerModule::kActionCallback;
    trigger.enter = TriggerModule::kActionCallback;
    trigger.exit = TriggerModule::kActionCallback;
    // With all four actions set to callback, each particle is in the inside or the outside list
    // after every update, and the one where it crosses the edge also puts it in enter or exit.
    trigger.outside = TriggerModule::kActionCallback;
    // Five particles 0.5 apart along x, all moving +x at 10 through the box [-1, 1]: radius 0.05.
    Burst(5, Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f));
    ParticleSystemParticles& p = System().GetParticles();
    // The particles start at -3 to -5 and move 0.2 an update, so the 60 updates carry even the
    // last one from -5 to 7. They stop at 1.0 or 1.1 on either side of the 1.05 edge, never close
    // enough for rounding to change the answer.
    for (size_t i = 0; i < 5; ++i)
        p.position.x[i] = -3.0f - 0.5f * float(i);
    int32_t entered = 0;
    int32_t exited = 0;
    const float dt = 0.02f;
    for (int32_t frame = 0; frame < 60; ++frame)
    {
        System().UpdateImmediate(false, false, 0, dt);
        ASSERT_EQ(ParticleEventRecorder::TriggerCounts().size(), size_t(frame + 1)) << "the message arrives every update";
        // Order of the counts: inside, outside, enter, exit.
        const std::vector<int32_t>& counts = ParticleEventRecorder::TriggerCounts().back();
        // The analytic box test of each particle's position after the update.
        int32_t inside = 0;
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            inside += std::fabs(p.position.x[i]) - 1.0f <= 0.05f ? 1 : 0;
        // The callback's count, taken during the update, must match the positions left after it,
        // which shows that the test uses the end of each step.
        EXPECT_EQ(counts[0], inside) << frame;
        EXPECT_EQ(counts[1], 5 - inside) << frame;
        entered += counts[2];
        exited += counts[3];
    }
    // Five in total over all updates means each particle was reported once, not again for every
    // update it spent inside.
    EXPECT_EQ(entered, 5);
    EXPECT_EQ(exited, 5);
    for (int32_t kind = 0; kind < 4; ++kind)
        EXPECT_EQ(System().GetParticles().triggerParticleIndices[kind].size(), 0u) << "emptied after the message";
}

TEST_F(TriggerDeliveryTest, KillRemovesAnEnteringParticleAfterOneVisibleFrame)
{
    Box();
    TriggerModule& trigger = System().GetModules().trigger;
    trigger.inside = TriggerModule::kActionKill;
    // One step of 0.2 takes the particle from -1.2 to -1.0, which is within reach of the box, so
    // it enters in the first update.
    Burst(1, Vector3f(-1.2f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f));
    System().UpdateImmediate(false, false, 0, 0.02f);
    ASSERT_EQ(System().GetParticles().GetParticleCount(), 1u) << "still there in the frame it entered";
    // Killing sets the age to its end and leaves the removal to the next update. The value is
    // exactly 100 because the cap after the message changes only ages above its limit.
    EXPECT_EQ(System().GetParticles().agePercent[0], 100.0f);
    System().UpdateImmediate(false, false, 0, 0.02f);
    EXPECT_EQ(System().GetParticles().GetParticleCount(), 0u);
}

TEST_F(TriggerDeliveryTest, RemovingTheColliderMakesTheParticlesInsideExit)
{
    GameObject& box = Box();
    TriggerModule& trigger = System().GetModules().trigger;
    // Inside is ignored, but exit still needs the module to remember which particles were in the
    // box.
    trigger.inside = TriggerModule::kActionIgnore;
    trigger.exit = TriggerModule::kActionCallback;
    // The particles rest at the centre of the box, so an exit can only come from the collider
    // going away.
    Burst(3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    System().UpdateImmediate(false, false, 0, 0.02f);
    EXPECT_EQ(ParticleEventRecorder::TriggerCounts().back()[3], 0);
    DestroyGameObject(box);
    // The box was the only entry, and TearDown would otherwise destroy it again.
    m_Others.clear();
    System().UpdateImmediate(false, false, 0, 0.02f);
    // All three leave at once without having moved.
    EXPECT_EQ(ParticleEventRecorder::TriggerCounts().back()[3], 3);
    System().UpdateImmediate(false, false, 0, 0.02f);
    EXPECT_EQ(ParticleEventRecorder::TriggerCounts().back()[3], 0) << "the flags were cleared";
}

TEST_F(TriggerDeliveryTest, AllActionsIgnoredTestsNothing)
{
    Box();
    TriggerModule& trigger = System().GetModules().trigger;
    // Only inside is set here; the other three actions keep the values the module starts with.
    trigger.inside = TriggerModule::kActionIgnore;
    Burst(3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    System().UpdateImmediate(false, false, 0, 0.02f);
    // Zero calls shows that the physics query was not made at all, rather than made with its
    // results dropped.
    EXPECT_EQ(m_Physics.calls, 0);
    EXPECT_EQ(System().GetParticles().GetParticleCount(), 3u);
}

TEST_F(TriggerDeliveryTest, TriggerCopiesSkipIndicesPastTheLiveParticles)
{
    Burst(2, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    ParticleSystemParticles& p = System().GetParticles();
    // The list is filled by hand with no update in between, so nothing has tidied it. Two
    // particles are live, so 1 and 0 are valid and 7 is not: record 0 receives particle 1 and
    // record 1 receives particle 0.
    p.triggerParticleIndices[kParticleTriggerEnter].push_back(1);
    p.triggerParticleIndices[kParticleTriggerEnter].push_back(7);
    p.triggerParticleIndices[kParticleTriggerEnter].push_back(0);
    ParticleRecord records[3];
    EXPECT_EQ(CopyTriggerParticles(p, kParticleTriggerEnter, records, 3), 2);
    EXPECT_EQ(CopyTriggerParticles(p, kParticleTriggerEnter, records, 0), 0);
    // The kinds run from 0 to 3, so 4 and -1 are the nearest values on either side and must be
    // turned away before they index the lists.
    EXPECT_EQ(CopyTriggerParticles(p, 4, records, 3), 0);
    EXPECT_EQ(CopyTriggerParticles(p, -1, records, 3), 0);
}
