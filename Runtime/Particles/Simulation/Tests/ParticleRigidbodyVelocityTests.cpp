#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
// The 3D and 2D physics as the bodies' modules answer for them: one velocity for every body, and
// kinematic when the test says so; the transform syncs counted.
class BodyPhysics : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool GetRigidbodyVelocity(Component&, Vector3f& outVelocity) override
    {
        // Deliberately not what moving the Transform would give: the riding test moves the body at
        // 10 units a second along x, yet expects 3.
        outVelocity = Vector3f(3.0f, 0.0f, -1.0f);
        return true;
    }
    bool IsKinematic(Component&) override { return kinematic; }
    void AutoSyncTransforms() override { ++syncs; }
    bool kinematic = false;
    int32_t syncs = 0;
};

// Answers with two components, which the tracked velocity takes as x and y with z at 0: (-2, 4)
// becomes (-2, 4, 0).
class BodyPhysics2D : public Physics2DModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool GetRigidbodyVelocity(Component&, float outVelocity[2]) override
    {
        outVelocity[0] = -2.0f;
        outVelocity[1] = 4.0f;
        return true;
    }
    bool IsRigidbodyKinematic(Component&) override { return kinematic; }
    void SyncTransformsIfAuto() override { ++syncs; }
    bool kinematic = false;
    int32_t syncs = 0;
};

// A world-space emitter under a "body" GameObject, with the world playing.
class ParticleRigidbodyVelocityTest : public ParticleSystemSceneTest
{
protected:
    // The world is set playing and the modules are installed before the first rig is built,
    // because tracking needs both and a new system may start playing on awake.
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        SetWorldPlaying(true);
        SetPhysicsModuleInterface(&m_Physics);
        SetPhysics2DModuleInterface(&m_Physics2D);
        Rig(nullptr);
    }
    // The interfaces point at members of this fixture, so they are taken back before it goes away.
    // Left installed, they would dangle into the next test.
    void TearDown() override
    {
        SetPhysics2DModuleInterface(nullptr);
        SetPhysicsModuleInterface(nullptr);
        ParticleSystemSceneTest::TearDown();
    }
    // Looked up on each call because Rig replaces the emitter: a reference taken before a Rig
    // names the earlier system.
    ParticleSystem& System() { return SystemOf(*m_Emitter); }
    // A fresh body (with a component of `bodyClass` when given) carrying a fresh emitter.
    void Rig(const char* bodyClass)
    {
        m_Body = &Node("body", false);
        if (bodyClass != nullptr)
            m_Body->AddComponentByName(bodyClass, nullptr);
        m_Emitter = &Node("emitter", true, m_Body);
        System().GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
        System().GetState().firstUpdate = false;
    }

    // Makes the two class names available as components for the fixture's lifetime, which adding a
    // body by name in Rig relies on.
    StandInComponentScope m_StandIns{"Rigidbody", "Rigidbody2D"};
    BodyPhysics m_Physics;
    BodyPhysics2D m_Physics2D;
    GameObject* m_Body = nullptr;
    GameObject* m_Emitter = nullptr;
};
} // namespace

// Goes through the kinds of body in a table with a fresh rig for each, then takes away the other
// conditions one at a time on a dynamic body.
TEST_F(ParticleRigidbodyVelocityTest, TheNearestDynamicBodyGivesTheVelocityAndAKinematicOneOrNoneGivesNothing)
{
    struct Case
    {
        const char* name;
        const char* body;
        bool kinematic;
        bool tracked;
        Vector3f velocity;
    };
    const Case cases[] = {
        {"no body", nullptr, false, false, Vector3f()},
        {"a dynamic body", "Rigidbody", false, true, Vector3f(3.0f, 0.0f, -1.0f)},
        {"a kinematic body", "Rigidbody", true, false, Vector3f()},
        {"a dynamic 2D body", "Rigidbody2D", false, true, Vector3f(-2.0f, 4.0f, 0.0f)},
        {"a kinematic 2D body", "Rigidbody2D", true, false, Vector3f()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig(c.body);
        m_Physics.kinematic = m_Physics2D.kinematic = c.kinematic;
        ParticleSystemState& state = System().GetState();
        state.rigidbodyVelocity = Vector3f();
        UpdateParticleRigidbodyVelocity(System());
        EXPECT_EQ(state.rigidbodyTracked, c.tracked);
        // The velocity is compared only for a tracked body. Without one, the flag is what tells
        // the system to ignore the value.
        if (c.tracked)
        {
            EXPECT_EQ(state.rigidbodyVelocity, c.velocity);
        }
    }

    // The flag off, or the world not playing, tracks nothing even on a dynamic body.
    Rig("Rigidbody");
    System().GetReadOnlyState().useRigidbodyForVelocity = false;
    UpdateParticleRigidbodyVelocity(System());
    EXPECT_FALSE(System().GetState().rigidbodyTracked);
    // Switched on again so that the stopped world is the only reason left for tracking nothing.
    System().GetReadOnlyState().useRigidbodyForVelocity = true;
    SetWorldPlaying(false);
    UpdateParticleRigidbodyVelocity(System());
    EXPECT_FALSE(System().GetState().rigidbodyTracked);
    // Without a physics module nothing is tracked either.
    SetWorldPlaying(true);
    // Only the 3D module is taken away. The 2D one stays installed, but the body on this rig is a
    // 3D one.
    SetPhysicsModuleInterface(nullptr);
    UpdateParticleRigidbodyVelocity(System());
    EXPECT_FALSE(System().GetState().rigidbodyTracked);
}

// The emitter's total move is (0.2, 0.02, 0), of which the body accounts for (0.2, 0, 0). The
// remaining 0.02 along y over 0.02 s is 1 unit a second, and with the body's (3, 0, -1) that makes
// (3, 1, -1).
TEST_F(ParticleRigidbodyVelocityTest, AnEmitterRidingItsBodyMovesAtTheBodysVelocityPlusItsOwnMoveOnIt)
{
    Rig("Rigidbody");
    ParticleSystem& system = System();
    ParticleSystemState& state = system.GetState();
    Transform& body = *m_Body->GetTransform();
    UpdateParticleTransforms(system);
    UpdateParticleRigidbodyVelocity(system);
    EXPECT_EQ(state.rigidbodyPreviousPosition, state.rigidbodyPosition) << "a first sample has no earlier one";

    // The body carries the emitter 0.2 along x in 0.02 s, and the emitter moves 0.02 along y on it.
    state.previousPosition = state.localToWorld.GetPosition();
    body.SetPosition(Vector3f(0.2f, 0.0f, 0.0f));
    // Set after the body, since moving the parent carries the child along. This position leaves
    // the emitter 0.02 along y of its own.
    m_Emitter->GetTransform()->SetPosition(Vector3f(0.2f, 0.02f, 0.0f));
    UpdateParticleTransforms(system);
    UpdateParticleRigidbodyVelocity(system);
    // The second sample keeps the first one's position as the earlier one, here the origin, and
    // the difference between the two is the body's move.
    EXPECT_EQ(state.rigidbodyPreviousPosition, Vector3f());
    EXPECT_EQ(state.rigidbodyPosition, Vector3f(0.2f, 0.0f, 0.0f));
    system.Play();
    // Set after Play so that the update does not count as a first one and measures the emitter's
    // move from the origin given below.
    state.firstUpdate = false;
    state.previousPosition = Vector3f();
    UpdateParticleSystem(system, true, 0, 0.02f);
    EXPECT_NEAR(state.emitterVelocity.x, 3.0f, 1e-4f) << "the body's own velocity, not its move";
    // Without taking off the body's move this would still be 1, but x would be 3 + 10 = 13.
    EXPECT_NEAR(state.emitterVelocity.y, 1.0f, 1e-4f);
    EXPECT_NEAR(state.emitterVelocity.z, -1.0f, 1e-4f);
    system.Stop(kParticleStopEmittingAndClear);
}

// Counts the syncs around two frame updates, one with the system stopped and cleared and one with
// it playing.
TEST_F(ParticleRigidbodyVelocityTest, TheFrameUpdateSyncsBothPhysicsWorldsOnlyWhenSystemsAreToBeUpdated)
{
    // The world plays, so the new system played on awake.
    System().Stop(kParticleStopEmittingAndClear);
    // Finishes outstanding work before the idle update, so that it starts with the stop taken into
    // account.
    FinishAllParticleSystems();
    UpdateAllParticleSystems();
    FinishAllParticleSystems();
    EXPECT_EQ(m_Physics.syncs, 0);
    EXPECT_EQ(m_Physics2D.syncs, 0);

    System().Play();
    UpdateAllParticleSystems();
    FinishAllParticleSystems();
    // Exactly one sync for each world: the counters start at 0 with each fixture, and the idle
    // update before added nothing.
    EXPECT_EQ(m_Physics.syncs, 1);
    EXPECT_EQ(m_Physics2D.syncs, 1);
    System().Stop(kParticleStopEmittingAndClear);
    FinishAllParticleSystems();
}
