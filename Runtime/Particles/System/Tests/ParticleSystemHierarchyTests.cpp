/*
 * Walks a small scene of particle systems with the free functions that play, stop, pause, clear,
 * simulate and query liveness, and checks which systems each call reaches. The walk starts at a
 * Transform; the withChildren flag decides whether child systems take part, while sub-emitters are
 * reached through the entries in the parent's sub module, wherever they stand in the scene.
 * Fixture state is shared: SetUp builds four systems and links them, and the test bodies then fill
 * or play them and read back particle counts and play states.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemHierarchy.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
// root (a system) with two children: "sub", the root's sub-emitter, and "plain", a system of its
// own; "elsewhere" stands outside the tree and is the root's second sub-emitter.
class ParticleSystemHierarchyTest : public ParticleSystemSceneTest
{
protected:
    // The base SetUp runs first, then the nodes are made parent before child, since Node takes the
    // parent as an argument. The sub-emitter entries come last because they hold instance IDs,
    // which exist once the systems do.
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        m_Root = &Node("root", true);
        m_Sub = &Node("sub", true, m_Root);
        m_Plain = &Node("plain", true, m_Root);
        m_Elsewhere = &Node("elsewhere", true);
        SubModule& sub = Root().GetModules().sub;
        sub.SetEnabled(true);
        sub.subEmitters.push_back(ParticleSubEmitterEntry{Sub().GetInstanceID(), 0, 0});
        // The second field is the type the entry is listed under. A later test adds this same
        // system again under type 0.
        sub.subEmitters.push_back(ParticleSubEmitterEntry{Elsewhere().GetInstanceID(), 2, 0});
    }

    ParticleSystem& Root() { return SystemOf(*m_Root); }
    ParticleSystem& Sub() { return SystemOf(*m_Sub); }
    ParticleSystem& Plain() { return SystemOf(*m_Plain); }
    ParticleSystem& Elsewhere() { return SystemOf(*m_Elsewhere); }
    Transform& RootTransform() { return *m_Root->GetTransform(); }

    // Two particles with a second of their two-second lives left.
    static void GiveParticles(ParticleSystem& system)
    {
        ParticleRecord record{};
        record.size[0] = record.size[1] = record.size[2] = 1.0f;
        record.remainingLifetime = 1.0f;
        record.startLifetime = 2.0f;
        const std::vector<ParticleRecord> records(2, record);
        // The count must match the vector's size. The tests compare against exactly these 2
        // particles, so a change here means changing their expected counts.
        system.SetParticles(records.data(), 2);
    }

    // Filled in SetUp before each test body. The accessors above dereference these pointers
    // without a null check, so they can't be used before that.
    GameObject* m_Root = nullptr;
    GameObject* m_Sub = nullptr;
    GameObject* m_Plain = nullptr;
    GameObject* m_Elsewhere = nullptr;
};
} // namespace

TEST_F(ParticleSystemHierarchyTest, PlayWithChildrenPlaysTheTreeAndOnlyRefreshesASubEmitterFoundInIt)
{
    PlayParticleSystems(RootTransform(), false);
    EXPECT_TRUE(Root().IsPlaying());
    EXPECT_FALSE(Plain().IsPlaying()) << "the children only with withChildren";
    // Puts the root back to stopped, so that the IsPlaying check after the second call proves that
    // call and not the first one.
    Root().Stop(kParticleStopEmittingAndClear);

    m_Sub->GetTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    // A marker value: if it is still 1.5 after the walk, the sub-emitter's clock was left alone.
    // The moved position is the opposite probe, as it must show up in localToWorld although the
    // system does not play.
    Sub().GetState().time = 1.5f;
    PlayParticleSystems(RootTransform(), true);
    EXPECT_TRUE(Root().IsPlaying());
    EXPECT_TRUE(Plain().IsPlaying());
    EXPECT_FALSE(Sub().IsPlaying()) << "its parent restarts it";
    EXPECT_EQ(Sub().GetState().time, 1.5f);
    EXPECT_EQ(Sub().GetState().localToWorld.GetPosition(), Vector3f(0.0f, 3.0f, 0.0f)) << "its pose is taken afresh";
    EXPECT_FALSE(Elsewhere().IsPlaying()) << "outside the tree";

    // Met on its own, a sub-emitter is a system like any other.
    PlayParticleSystems(*m_Sub->GetTransform(), true);
    EXPECT_TRUE(Sub().IsPlaying());
    // The stop starts at the root and still ends the sub-emitter that was played on its own just
    // before.
    StopParticleSystems(RootTransform(), true, kParticleStopEmittingAndClear);
    for (ParticleSystem* system : {&Root(), &Sub(), &Plain(), &Elsewhere()})
        EXPECT_TRUE(system->IsStopped());
}

TEST_F(ParticleSystemHierarchyTest, StopKeepsLiveParticlesOnlyWhenAskedToAndClearsSubEmittersWithTheRest)
{
    struct Case
    {
        ParticleStopBehavior behavior;
        size_t rootLeft;
        size_t subEmittersLeft;
    };
    // Both rows fill every store with 2 particles first. Plain stopping leaves 2 and 2, while
    // stopping with clear leaves 0 and 0, in the sub-emitter outside the tree as well.
    for (const Case& c : {Case{kParticleStopEmitting, 2, 2}, Case{kParticleStopEmittingAndClear, 0, 0}})
    {
        for (ParticleSystem* system : {&Root(), &Sub(), &Elsewhere()})
            GiveParticles(*system);
        StopParticleSystems(RootTransform(), false, c.behavior);
        EXPECT_EQ(Root().GetParticles().GetParticleCount(), c.rootLeft) << c.behavior;
        EXPECT_EQ(Sub().GetParticles().GetParticleCount(), c.subEmittersLeft) << c.behavior;
        EXPECT_EQ(Elsewhere().GetParticles().GetParticleCount(), c.subEmittersLeft) << c.behavior;
        EXPECT_TRUE(Root().GetState().stopEmitting);
        // Liveness follows the particles, not the emission: with 2 left the stopped root still
        // counts as alive, with 0 it does not.
        EXPECT_EQ(AreParticleSystemsAlive(RootTransform(), false), c.rootLeft != 0) << c.behavior;
    }
}

TEST_F(ParticleSystemHierarchyTest, PauseAndClearReachTheSubEmittersOfEverySystemTheyMeet)
{
    for (ParticleSystem* system : {&Root(), &Sub(), &Plain(), &Elsewhere()})
    {
        system->Play();
        GiveParticles(*system);
    }
    // Without children, Sub is still paused because it is listed as a sub-emitter, not because it
    // is a child. Plain is a child too but is not listed, so it goes on playing.
    PauseParticleSystems(RootTransform(), false);
    EXPECT_TRUE(Root().IsPaused());
    EXPECT_TRUE(Sub().IsPaused());
    EXPECT_TRUE(Elsewhere().IsPaused());
    EXPECT_TRUE(Plain().IsPlaying());

    ClearParticleSystems(RootTransform(), false);
    EXPECT_EQ(Root().GetParticles().GetParticleCount(), 0u);
    EXPECT_EQ(Elsewhere().GetParticles().GetParticleCount(), 0u);
    EXPECT_EQ(Plain().GetParticles().GetParticleCount(), 2u);
    // The same call with children now reaches Plain, whose 2 particles survived the call before.
    ClearParticleSystems(RootTransform(), true);
    EXPECT_EQ(Plain().GetParticles().GetParticleCount(), 0u);
    StopParticleSystems(RootTransform(), true, kParticleStopEmittingAndClear);
}

// The walk reaches a system's sub-emitters through the module's collector: a system listed under
// two types is paused once, and one whose GameObject is switched off takes no part.
TEST_F(ParticleSystemHierarchyTest, TheSubEmittersReachedAreTheCollectorsOnes)
{
    // Elsewhere is now listed twice, under type 2 from SetUp and under type 0 here.
    Root().GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{Elsewhere().GetInstanceID(), 0, 0});
    for (ParticleSystem* system : {&Root(), &Sub(), &Elsewhere()})
    {
        system->Play();
        GiveParticles(*system);
    }
    PauseParticleSystems(RootTransform(), false);
    EXPECT_TRUE(Elsewhere().IsPaused());
    m_Elsewhere->SetActive(false);
    // Filled after the GameObject is switched off, so the 2 particles counted below do not depend
    // on what switching off does to the store.
    GiveParticles(Elsewhere());
    ClearParticleSystems(RootTransform(), false);
    EXPECT_EQ(Sub().GetParticles().GetParticleCount(), 0u);
    EXPECT_EQ(Elsewhere().GetParticles().GetParticleCount(), 2u) << "an inactive sub-emitter is not its parent's to clear";
    // Cleared directly, because a walk from the root passes over it while it is inactive.
    Elsewhere().Clear();
}

TEST_F(ParticleSystemHierarchyTest, IsAliveSeesParticlesInSubEmittersAndNotAfterACulledSystemMissedItsLife)
{
    EXPECT_FALSE(AreParticleSystemsAlive(RootTransform(), true));
    // Stopped, its particles still living.
    GiveParticles(Plain());
    EXPECT_FALSE(AreParticleSystemsAlive(RootTransform(), false));
    EXPECT_TRUE(AreParticleSystemsAlive(RootTransform(), true));
    Plain().Clear();
    // The only live particles are in a sub-emitter outside the tree.
    GiveParticles(Elsewhere());
    EXPECT_TRUE(AreParticleSystemsAlive(RootTransform(), false));
    Elsewhere().Clear();
    // Culled and past its duration and lifetime: dead although the store holds particles.
    GiveParticles(Root());
    ParticleSystemState& state = Root().GetState();
    // Needed for the expiry: a looping system does not end by its duration, so a time of 20 would
    // prove nothing while it loops.
    Root().GetReadOnlyState().looping = false;
    state.culled = true;
    state.time = 20.0f;
    EXPECT_FALSE(AreParticleSystemsAlive(RootTransform(), true));
    // The clocks stay as they were. Once the system is no longer culled they stop deciding, and
    // the particles in the store make it alive again.
    state.culled = false;
    EXPECT_TRUE(AreParticleSystemsAlive(RootTransform(), true));
    Root().Clear();
}

TEST_F(ParticleSystemHierarchyTest, SimulateWithRestartRestartsEachSubEmitterBeforeItsParent)
{
    // These 2 particles are the probe for the restart: they must be gone afterwards, whereas the
    // root, emitting 50 a second for half a second, must hold some.
    GiveParticles(Elsewhere());
    Root().GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    SimulateParticleSystems(RootTransform(), false, 0.5f, true, true);
    EXPECT_EQ(Elsewhere().GetParticles().GetParticleCount(), 0u) << "restarted from nothing";
    // A simulated system is left paused rather than playing, and this holds for its sub-emitters
    // too. Plain is a mere child and stays stopped.
    EXPECT_TRUE(Elsewhere().IsPaused());
    EXPECT_TRUE(Root().IsPaused());
    EXPECT_GT(Root().GetParticles().GetParticleCount(), 0u);
    EXPECT_TRUE(Plain().IsStopped());

    // Without restart the sub-emitters keep what they hold.
    GiveParticles(Elsewhere());
    // The step of 0.1 seconds is well below the 1 second of life the particles have left, so a
    // drop in the count could not be put down to ageing.
    SimulateParticleSystems(RootTransform(), false, 0.1f, false, true);
    EXPECT_EQ(Elsewhere().GetParticles().GetParticleCount(), 2u);
    StopParticleSystems(RootTransform(), true, kParticleStopEmittingAndClear);
}
