/*
 * Runs the particle simulation on a real system and compares each particle's position, velocity
 * and age with values worked out by hand. The fixture leaves that system playing but with zero
 * emission rate and no shape, so a case adds the emission and modules it needs. Some cases call
 * the emission, step or queue functions directly with state they have set themselves; others go
 * through Simulate, Play or OnBecameVisible. Several run one setup twice, stepped and
 * fast-forwarded in closed form, and hold both results to the same expected motion. The world
 * flag, the time manager slot and the physics interface are process-wide, so what a case changes
 * there reaches beyond it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// A playing system on a GameObject of its own with a time manager in its slot, the world not
// playing (fixed steps are then 0.02 s); "Particles" is back where it was when the test ends.
class ParticleSystemUpdateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Class registration and the manager table come first, because the lines below look up a
        // type record, create objects by type and write to a manager slot.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        // The slot's present occupant is read before it is overwritten; TearDown needs it to put
        // the table back.
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(false);
        // The baseline is taken before the GameObject exists, so whatever the system allocates
        // under this label counts as growth and must be gone again by the end of the test.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
        m_GameObject = &CreateGameObject("emitter", {"Transform", "ParticleSystem"});
        m_System = static_cast<ParticleSystem*>(FindComponentOfType(*m_GameObject, *ParticleSystem::GetClassTypeRecord()));
        ASSERT_NE(m_System, nullptr);
        m_System->GetReadOnlyState().autoRandomSeed = false;
        // With no rate emission, the particles in a case come from its own bursts, its direct
        // calls or a rate it sets itself, which is what makes exact particle counts possible.
        m_System->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        // The cases follow particles that leave the emitter's centre along +Z; the shape's own
        // cases switch it back on.
        m_System->GetModules().shape.SetEnabled(false);
        // Play comes after the settings above, so the system starts with them already in place.
        m_System->Play();
    }
    void TearDown() override
    {
        // The system goes first: the empty live list and the byte count checked next can hold only
        // once it has been destroyed.
        DestroyGameObject(*m_GameObject);
        EXPECT_TRUE(GetLiveParticleSystems().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        SetWorldPlaying(m_WasPlaying);
        // The earlier manager returns to the slot before m_Time is destroyed, so the table does
        // not hold a pointer to a dead object in between.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Time);
    }

    // Not looping, a burst of 7 at 0, speed 5 (the default), lifetime 2, the shape off, local space.
    void OneShotBurstOfSeven()
    {
        m_System->GetReadOnlyState().looping = false;
        EmissionModule& emission = m_System->GetModules().emission;
        emission.burstCount = 1;
        emission.bursts[0].time = 0.0f;
        emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 7.0f);
        // With a lifetime of 2 s, one percent of age is 0.02 s, the length of a fixed step. The
        // cases below turn agePercent back into seconds by the same factor of 2.
        m_System->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    }

    // Created in SetUp and destroyed by TearDown; the table's slot only borrows it for the length
    // of the test.
    TimeManager* m_Time = nullptr;
    // Borrowed, not owned: it is kept only to be put back and may be null if the slot was empty.
    GameManager* m_PreviousTime = nullptr;
    bool m_WasPlaying = true;
    int64_t m_ParticleBytes = 0;
    GameObject* m_GameObject = nullptr;
    // Found among the GameObject's components and destroyed along with it, so it is not deleted
    // separately.
    ParticleSystem* m_System = nullptr;
};
} // namespace

TEST_F(ParticleSystemUpdateTest, RateParticlesAreSpreadOverTheWindowAndBurstsBornAtItsEnd)
{
    // The accumulator and the spacing decide where in the window each rate particle is born. They
    // are set by hand here because no update has run to fill them.
    ParticleSystemState& state = m_System->GetState();
    state.emissionState.accumulator = 0.5f;
    state.emissionState.particleSpacing = 0.25f;
    // Three of the four particles are spread by rate; the one left over is the burst particle,
    // which takes the last index.
    EmitParticleBatch(*m_System, 3, 4, 1.0f, 0.1f, 0.0f);
    const ParticleSystemParticles& p = m_System->GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 4u);
    // The age of rate particle i is (accumulator + i) * spacing * step: (0.5 + 0) * 0.25 * 0.1 =
    // 0.0125, then 1.5 * 0.025 = 0.0375 and 2.5 * 0.025 = 0.0625. The burst particle is born at
    // the window's end and has age 0.
    const float ages[4] = {0.0125f, 0.0375f, 0.0625f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // Lifetime 5, speed 5 along +z.
        EXPECT_NEAR(p.agePercent[i], ages[i] * 100.0f / 5.0f, 1e-4f);
        EXPECT_NEAR(p.position.z[i], 5.0f * ages[i], 1e-5f);
        EXPECT_NEAR(p.velocity.z[i], 5.0f, 1e-5f);
    }
}

namespace
{
// Gravity (0, -6, 0) from a physics module, so no warning about its absence.
class FixedGravityPhysics : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool GetGravity(Vector3f& outGravity) override
    {
        // A gravity of -6 with the modifier of 0.5 used below gives an acceleration of -3, the
        // factor in the expected velocities. Returning true tells the caller that the vector was
        // filled in.
        outGravity = Vector3f(0.0f, -6.0f, 0.0f);
        return true;
    }
};
} // namespace

TEST_F(ParticleSystemUpdateTest, RateParticlesLiveTheirShareOfTheStepThroughTheModules)
{
    // What each module does to a particle over its birth share a, with the start velocity (0, 0, 5)
    // and a step that changes the velocity first and then moves by it: gravity and force add to the
    // velocity, velocity over lifetime adds a module velocity.
    struct Case
    {
        const char* name;
        // Plain function pointers are enough for the table because none of its lambdas captures
        // anything.
        void (*enable)(ParticleSystemModules&);
        Vector3f (*velocity)(float a);
        // Kept apart from velocity because it moves the particle without becoming part of its
        // stored velocity; the checks below add the two only for the position.
        Vector3f (*moduleVelocity)(float a);
    };
    const Case cases[] = {
        {"gravity modifier 0.5", [](ParticleSystemModules& m) { m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f); },
            [](float a) { return Vector3f(0.0f, -3.0f * a, 5.0f); }, [](float) { return Vector3f(); }},
        {"random gravity modifier 0.5..0.5",
            [](ParticleSystemModules& m) {
                // Both ends of the random range are 0.5, so any pick gives 0.5. The two-scalar
                // mode is exercised while the expected motion stays that of the constant case.
                m.initial.gravityModifier.Reset(kMinMaxCurveTwoScalars, 0.5f);
                m.initial.gravityModifier.SetMinScalar(0.5f);
            },
            [](float a) { return Vector3f(0.0f, -3.0f * a, 5.0f); }, [](float) { return Vector3f(); }},
        {"force (0, -4, 0)",
            [](ParticleSystemModules& m) {
                m.force.SetEnabled(true);
                m.force.y.Reset(kMinMaxCurveScalar, -4.0f);
            },
            [](float a) { return Vector3f(0.0f, -4.0f * a, 5.0f); }, [](float) { return Vector3f(); }},
        {"velocity over lifetime (2, 0, 0)",
            [](ParticleSystemModules& m) {
                m.velocity.SetEnabled(true);
                m.velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
            },
            [](float) { return Vector3f(0.0f, 0.0f, 5.0f); }, [](float) { return Vector3f(2.0f, 0.0f, 0.0f); }},
    };
    FixedGravityPhysics physics;
    SetPhysicsModuleInterface(&physics);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The system is shared by all cases, so the previous case's particles must go or the count
        // of six would not hold.
        m_System->Clear();
        ParticleSystemModules& modules = m_System->GetModules();
        // Each module a case may have switched on is put back to neutral before the next one is
        // enabled; otherwise gravity, force and module velocity would add up from case to case.
        modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        modules.force.SetEnabled(false);
        modules.velocity.SetEnabled(false);
        c.enable(modules);
        ParticleSystemState& state = m_System->GetState();
        // Set again on each pass, so every case starts from the same emission phase and can share
        // one table of ages.
        state.emissionState.accumulator = 0.5f;
        state.emissionState.particleSpacing = 0.25f;
        // Five rate particles (the second block holds one) and a burst one.
        EmitParticleBatch(*m_System, 5, 6, 1.0f, 0.1f, 0.0f);
        const ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 6u);
        // The fifth rate particle would get 4.5 * 0.25 * 0.1 = 0.1125 s, more than the step
        // itself, and is expected to be held at the full step of 0.1 s.
        const float ages[6] = {0.0125f, 0.0375f, 0.0625f, 0.0875f, 0.1f, 0.0f};
        for (size_t i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            const float a = ages[i];
            const Vector3f v = c.velocity(a);
            const Vector3f mv = c.moduleVelocity(a);
            EXPECT_NEAR(p.velocity.x[i], v.x, 1e-6f);
            EXPECT_NEAR(p.velocity.y[i], v.y, 1e-6f);
            EXPECT_NEAR(p.velocity.z[i], v.z, 1e-5f);
            // The position is the final velocity times the age, not the integral of the
            // acceleration. Under gravity at a = 0.1 the velocity is -0.3 and the displacement
            // -0.03, where the exact parabola would give -0.015.
            EXPECT_NEAR(p.position.x[i], (v.x + mv.x) * a, 1e-6f);
            EXPECT_NEAR(p.position.y[i], (v.y + mv.y) * a, 1e-6f);
            EXPECT_NEAR(p.position.z[i], (v.z + mv.z) * a, 1e-5f);
            EXPECT_NEAR(p.agePercent[i], a * 100.0f / 5.0f, 1e-4f);
        }
    }
    SetPhysicsModuleInterface(nullptr);
}

TEST_F(ParticleSystemUpdateTest, AWorldSpaceBatchIsPlacedBackAlongTheEmittersPath)
{
    m_System->GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    // Set directly, since no transform update runs in this case to derive it from a move.
    m_System->GetState().emitterVelocity = Vector3f(10.0f, 0.0f, 0.0f);
    // Emitted in the first of three 0.1 s steps: two more steps of the emitter's move to come.
    EmitParticleBatch(*m_System, 0, 2, 0.1f, 0.1f, 2.0f);
    const ParticleSystemParticles& p = m_System->GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 2u);
    // The emitter still has 10 * 0.1 * 2 = 2 units to travel before the update ends, so a particle
    // born now belongs 2 units behind its final place.
    EXPECT_NEAR(p.position.x[0], -2.0f, 1e-5f);
    EXPECT_NEAR(p.position.z[1], 0.0f, 1e-6f) << "born at the end of the window: no age of its own";
}

TEST_F(ParticleSystemUpdateTest, NoRoomPastTheParticleLimitEmitsNothing)
{
    m_System->GetModules().initial.maxNumParticles = 3;
    // The request for ten is cut to the three that fit rather than refused. The second call then
    // meets a full system, where the room is zero and nothing may be added.
    EmitParticleBatch(*m_System, 0, 10, 0.1f, 0.1f, 0.0f);
    EXPECT_EQ(m_System->GetParticles().GetParticleCount(), 3u);
    EmitParticleBatch(*m_System, 0, 10, 0.1f, 0.1f, 0.0f);
    EXPECT_EQ(m_System->GetParticles().GetParticleCount(), 3u);
}

TEST_F(ParticleSystemUpdateTest, TheClockStandsStillWhileTheStartDelayRuns)
{
    ParticleSystemState& state = m_System->GetState();
    state.startDelay = 1.0f;
    std::vector<float> times;
    for (int step = 0; step < 4; ++step)
    {
        // Refilled before each call with exactly one step's worth of time, so every pass of the
        // loop runs a single step and records a single clock value.
        state.accumulatedTime = 0.4f;
        UpdateParticleSteps(*m_System, 0.4f);
        times.push_back(state.time);
    }
    // The delay of 1.0 falls to 0.6, then 0.2, and runs out during the third step. The 0.2 s left
    // of that step is not given to the clock, which first moves in the fourth step, by a whole
    // 0.4.
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.4f}));
    EXPECT_EQ(state.startDelay, 0.0f);
}

TEST_F(ParticleSystemUpdateTest, ASystemThatDoesNotLoopStopsEmittingAtItsEndAndClearsWhenEmpty)
{
    m_System->GetReadOnlyState().looping = false;
    m_System->GetReadOnlyState().lengthInSec = 2.0f;
    ParticleSystemState& state = m_System->GetState();
    // Steps of 0.1 s through 1.9 s stay short of the 2 s length, so emission must still be on. The
    // next 0.3 s carries the system over the end.
    state.accumulatedTime = 1.9f;
    UpdateParticleSteps(*m_System, 0.1f);
    EXPECT_FALSE(state.stopEmitting);
    state.accumulatedTime = 0.3f;
    UpdateParticleSteps(*m_System, 0.1f);
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_TRUE(state.needRestart);
    // The clock is held exactly at the length and does not run on to about 2.2.
    EXPECT_EQ(state.time, 2.0f);
    EXPECT_TRUE(m_System->IsStopped()) << "nothing left to live out";
}

TEST_F(ParticleSystemUpdateTest, ABurstAtTheStartMovesAlongZAtItsSpeedOverTheFixedSteps)
{
    EmissionModule& emission = m_System->GetModules().emission;
    emission.burstCount = 1;
    emission.bursts[0].time = 0.0f;
    emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 7.0f);
    m_System->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    // Ten fixed steps of 0.02 s: the burst is born at the end of the first and ages nine more.
    UpdateParticleSystem(*m_System, true, 0, 0.2f);
    const ParticleSystemParticles& p = m_System->GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        // Nine steps of 0.02 s make an age of 0.18 s, which at speed 5 is 0.9 along z and 9
        // percent of the 2 s lifetime.
        EXPECT_NEAR(p.position.z[i], 5.0f * 0.18f, 1e-4f);
        EXPECT_NEAR(p.position.x[i], 0.0f, 1e-6f);
        EXPECT_NEAR(p.agePercent[i], 0.18f / 2.0f * 100.0f, 1e-3f);
    }
    // The system's clock counts all ten steps, including the one at whose end the burst was born,
    // so it is 0.02 s ahead of the particles' age.
    EXPECT_NEAR(m_System->GetState().time, 0.2f, 1e-5f);
    EXPECT_GT(m_System->GetState().boundsMax.z, 0.9f) << "the bounds follow the particles";
}

TEST_F(ParticleSystemUpdateTest, SimulatingABurstFromTheStartLeavesItWhereTheFixedStepsPutItAndPaused)
{
    OneShotBurstOfSeven();
    // The step loop as the system runs it: steps of 0.02 s while a whole one is left; the burst is
    // born at the end of the first and ages through the others.
    float accumulated = 1.01f;
    int steps = 0;
    // Repeats the subtraction in float instead of dividing, so rounding gives the same step count
    // as a loop doing the same. From 1.01 that is 50 steps, with about 0.01 left over.
    while (accumulated >= 0.02f)
    {
        accumulated -= 0.02f;
        ++steps;
    }
    float age = 0.0f;
    // Starts at 1 because the burst does not age in the step that bears it: 49 * 0.02 = 0.98 s.
    for (int step = 1; step < steps; ++step)
        age += 0.02f;

    // A closed-form motion is fast-forwarded from the queued burst; an enabled sub-emitter module
    // (with nothing listed, so the motion is the same) makes the system step its particles.
    for (bool stepped : {false, true})
    {
        SCOPED_TRACE(stepped ? "stepped" : "fast-forward");
        m_System->GetModules().sub.SetEnabled(stepped);
        // Restarting from the beginning is what lets the second pass of this loop expect seven
        // particles again, not those of the first pass as well.
        m_System->Simulate(1.01f, true, true);
        EXPECT_EQ(m_System->GetState().supportsProcedural, !stepped);
        // The fast-forward path keeps the burst as one queued event, whatever its particle count;
        // the stepped path must leave the queue empty.
        EXPECT_EQ(m_System->GetState().emissionEvents.size(), stepped ? 0u : 1u);
        const ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 7u);
        for (size_t i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(p.position.x[i], 0.0f, 1e-4f);
            EXPECT_NEAR(p.position.z[i], 5.0f * age, 1e-4f);
            // Compares the remaining lifetime: 2 - 0.98 = 1.02 s.
            EXPECT_NEAR(2.0f * (1.0f - p.agePercent[i] / 100.0f), 2.0f - age, 1e-4f);
        }
        EXPECT_NEAR(p.position.z[0], 4.9f, 1e-4f);
        EXPECT_TRUE(m_System->IsPaused());
        // Simulate leaves the system paused and outside the live list, which an index of -1 stands
        // for.
        EXPECT_EQ(m_System->GetLiveIndex(), -1);

        // Continues from the present state instead of restarting. Three more seconds take the
        // burst well past its 2 s lifetime, yet the system is expected to stay paused even though
        // it is empty.
        m_System->Simulate(3.0f, false, true);
        EXPECT_EQ(m_System->GetParticles().GetParticleCount(), 0u);
        EXPECT_TRUE(m_System->IsPaused());
    }
}

TEST_F(ParticleSystemUpdateTest, AForceGivesFastForwardedParticlesItsClosedFormAndSteppedOnesNearlyTheSame)
{
    OneShotBurstOfSeven();
    ForceModule& force = m_System->GetModules().force;
    force.SetEnabled(true);
    force.y.Reset(kMinMaxCurveScalar, -4.0f);
    float age = 0.0f;
    // The 1.01 s simulated below holds 50 whole steps, of which the burst ages through 49, giving
    // 0.98 s.
    for (int step = 1; step < 50; ++step)
        age += 0.02f;
    for (bool stepped : {false, true})
    {
        SCOPED_TRACE(stepped ? "stepped" : "fast-forward");
        m_System->GetModules().sub.SetEnabled(stepped);
        m_System->Simulate(1.01f, true, true);
        EXPECT_EQ(m_System->GetState().supportsProcedural, !stepped);
        const ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 7u);
        for (size_t i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(i);
            // Placed at their age: c·t of velocity and c·t²/2 of displacement, exactly; stepped, the
            // per-step sums within a step's worth of it.
            EXPECT_NEAR(p.velocity.y[i], -4.0f * age, stepped ? 0.1f : 1e-4f);
            // The closed form gives -2 * 0.98 * 0.98 = -1.92. Steps that add to the velocity
            // before moving sum to -4 * 0.0004 * 1225 = -1.96, so the two ways differ by about
            // 0.04 and need the wider tolerance.
            EXPECT_NEAR(p.position.y[i], -2.0f * age * age, stepped ? 0.1f : 1e-4f);
            EXPECT_NEAR(p.position.z[i], 5.0f * age, 1e-4f);
        }
    }
}

TEST_F(ParticleSystemUpdateTest, AVelocityOverLifetimeMovesFastForwardedAndSteppedParticlesAlike)
{
    OneShotBurstOfSeven();
    VelocityModule& velocity = m_System->GetModules().velocity;
    velocity.SetEnabled(true);
    velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
    velocity.y.Reset(kMinMaxCurveScalar, -3.0f);
    float age = 0.0f;
    for (int step = 1; step < 50; ++step)
        age += 0.02f;
    for (bool stepped : {false, true})
    {
        SCOPED_TRACE(stepped ? "stepped" : "fast-forward");
        m_System->GetModules().sub.SetEnabled(stepped);
        m_System->Simulate(1.01f, true, true);
        EXPECT_EQ(m_System->GetState().supportsProcedural, !stepped);
        const ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 7u);
        for (size_t i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(i);
            // The module's velocity sits in arrays of its own, and the position moves by the sum
            // of both. It is constant here, so stepping adds up to the closed form and one
            // tolerance serves both paths.
            EXPECT_FLOAT_EQ(p.moduleVelocity.x[i], 2.0f);
            EXPECT_FLOAT_EQ(p.moduleVelocity.y[i], -3.0f);
            // At an age of 0.98 s this is 1.96 along x, and -2.94 along y below.
            EXPECT_NEAR(p.position.x[i], 2.0f * age, 1e-4f);
            EXPECT_NEAR(p.position.y[i], -3.0f * age, 1e-4f);
            EXPECT_NEAR(p.position.z[i], 5.0f * age, 1e-4f);
            EXPECT_FLOAT_EQ(p.velocity.x[i], 0.0f) << "the particle's own velocity stays";
        }
    }
}

TEST_F(ParticleSystemUpdateTest, TheFastForwardQueueHoldsNoMoreThanTheParticleLimitAndReplaysTheDeadAsDead)
{
    ParticleSystemState& state = m_System->GetState();
    m_System->GetModules().initial.maxNumParticles = 100;
    m_System->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    m_System->Play();
    // No particle is alive yet, so the limit has to be applied to what is already queued: the
    // first 60 fit under 100 and the second request is cut to the remaining 40.
    QueueParticleEmission(*m_System, 0, 60, 0.5f, 0.1f);
    QueueParticleEmission(*m_System, 0, 60, 0.5f, 0.1f);
    ASSERT_EQ(state.emissionEvents.size(), 2u);
    EXPECT_EQ(state.emissionEvents[1].count, 40);
    // With no room left, the request adds no event at all, not even one with a count of zero.
    QueueParticleEmission(*m_System, 0, 5, 0.5f, 0.1f);
    EXPECT_EQ(state.emissionEvents.size(), 2u) << "100 particles queued leave no room";

    // The second event has aged past the particles' lifetime: made and removed at once.
    state.emissionEvents[0].age = 0.25f;
    state.emissionEvents[1].age = 1.5f;
    ReplayParticleEmissionQueue(*m_System);
    const ParticleSystemParticles& p = m_System->GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 60u);
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        EXPECT_NEAR(p.agePercent[i], 25.0f, 1e-3f) << i;
        // Checked against each particle's own velocity: a replayed particle must have moved for
        // exactly the age of its event.
        EXPECT_NEAR(p.position.z[i], 0.25f * p.velocity.z[i], 1e-5f) << i;
    }
}

TEST_F(ParticleSystemUpdateTest, ACulledSystemCatchesUpWhenVisibleOrEndsWhenItsParticlesMustHaveDied)
{
    // Catching up depends on the world playing; the last part of this case switches it off and
    // expects no time to be made up.
    SetWorldPlaying(true);
    ParticleSystemState& state = m_System->GetState();
    ParticleSystemReadOnlyState& settings = m_System->GetReadOnlyState();
    settings.lengthInSec = 2.0f;
    m_System->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    // Cull times are given relative to the time manager's own clock, so the missed time is exact
    // whatever that clock reads.
    const double now = m_Time->GetCurTime();

    // Looping: 5 s missed on a 2 s cycle is 1 s simulated.
    settings.looping = true;
    state.culled = true;
    state.cullTime = now - 5.0;
    state.stopTime = 0.0;
    m_System->OnBecameVisible();
    EXPECT_FALSE(state.culled);
    EXPECT_NEAR(state.time, 1.0f, 1e-4f);
    EXPECT_EQ(state.cycleCount, 0) << "only what remains of the last cycle is simulated";
    EXPECT_TRUE(m_System->IsPlaying());
    // Unlike after Simulate, the system stays playing and in the live list, so ordinary updates
    // carry on from here.
    EXPECT_GE(m_System->GetLiveIndex(), 0);
    EXPECT_FALSE(state.stopEmitting);

    // Not looping, culled at 0.5 s for 3 s: 0.5 + 3 > 2 + 1, so everything has died.
    settings.looping = false;
    state.time = 0.5f;
    state.culled = true;
    state.cullTime = now - 3.0;
    m_System->OnBecameVisible();
    EXPECT_TRUE(m_System->IsStopped());
    EXPECT_EQ(m_System->GetParticles().GetParticleCount(), 0u);

    // Not culled, or culled while the world did not play: nothing to catch up.
    m_System->Play();
    const float time = state.time;
    m_System->OnBecameVisible();
    SetWorldPlaying(false);
    state.culled = true;
    state.cullTime = now - 1.0;
    m_System->OnBecameVisible();
    // The culled flag is cleared even when no time is made up; the clock is compared exactly
    // because it must not have been touched.
    EXPECT_FALSE(state.culled);
    EXPECT_EQ(state.time, time);
}

TEST_F(ParticleSystemUpdateTest, PlayRestartsOnlyAfterAStopAndNeverRestartsASubEmitter)
{
    struct Case
    {
        const char* name;
        // Puts the running system into the state from which the second Play is called.
        void (*before)(ParticleSystem&);
        bool restarts;
    };
    const Case cases[] = {
        {"playing, emission stopped by a script", [](ParticleSystem& s) { s.GetState().stopEmitting = true; }, false},
        {"paused", [](ParticleSystem& s) { s.Pause(); }, false},
        {"stopped", [](ParticleSystem& s) { s.Stop(kParticleStopEmittingAndClear); }, true},
    };
    ParticleSystemState& state = m_System->GetState();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stopping, clearing and playing again gives every case the same fresh start, whatever the
        // previous one left behind.
        m_System->Stop(kParticleStopEmittingAndClear);
        m_System->Play();
        // The three particles and the clock at 0.7 are markers: a restart wipes both, a mere
        // resume keeps both.
        m_System->Emit(3);
        state.time = 0.7f;
        // Cleared by hand so that finding it true afterwards can only be the work of what follows,
        // whether or not the system restarts.
        state.firstUpdate = false;
        c.before(*m_System);
        m_System->Play();
        EXPECT_TRUE(m_System->IsPlaying());
        EXPECT_FALSE(state.stopEmitting);
        EXPECT_TRUE(state.firstUpdate) << "the next update takes a fresh previous position";
        EXPECT_EQ(state.time, c.restarts ? 0.0f : 0.7f);
        EXPECT_EQ(m_System->GetParticles().GetParticleCount(), c.restarts ? 0u : 3u);
    }

    m_System->Stop(kParticleStopEmittingAndClear);
    // The system has just been stopped, the state from which the table above expects a restart. As
    // a sub-emitter it must play on with its clock at 0.7 and the restart still pending.
    state.isSubEmitter = true;
    state.time = 0.7f;
    m_System->Play();
    EXPECT_TRUE(m_System->IsPlaying());
    EXPECT_TRUE(state.needRestart) << "its parent restarts it";
    EXPECT_EQ(state.time, 0.7f);
    EXPECT_GE(m_System->GetLiveIndex(), 0);
    state.isSubEmitter = false;
}

TEST_F(ParticleSystemUpdateTest, AOneShotSystemSimulatedPastItsEndHasNothingToSimulate)
{
    OneShotBurstOfSeven();
    // Ten seconds covers both the system's length and the 2 s lifetime, so the system ends
    // stopped, where the shorter simulations in other cases end paused.
    m_System->Simulate(10.0f, true, true);
    EXPECT_EQ(m_System->GetParticles().GetParticleCount(), 0u);
    EXPECT_TRUE(m_System->IsStopped());
}

TEST_F(ParticleSystemUpdateTest, TheEmitterSnapshotFollowsTheScalingMode)
{
    Transform& transform = *m_GameObject->GetTransform();
    transform.SetLocalPositionRotationScale(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    struct Case
    {
        // The transform's scale of 2 must show up either in the matrix and simulation scale or in
        // the emitter scale, not in both, or it would be applied twice.
        int32_t mode;
        float matrixScale;
        float simulationScale;
        float emitterScale;
    };
    const Case cases[] = {
        {kParticleScalingHierarchy, 2.0f, 2.0f, 1.0f},
        {kParticleScalingLocal, 2.0f, 2.0f, 1.0f},
        {kParticleScalingShape, 1.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        m_System->GetReadOnlyState().scalingMode = c.mode;
        // The matrices and scales are a snapshot kept in the state, so a new mode takes effect
        // only once they are computed again.
        UpdateParticleTransforms(*m_System);
        const ParticleSystemState& state = m_System->GetState();
        EXPECT_NEAR(state.localToWorld.GetPosition().y, 2.0f, 1e-6f);
        EXPECT_NEAR(state.localToWorld.MultiplyVector3(Vector3f(1, 0, 0)).x, c.matrixScale, 1e-6f);
        EXPECT_NEAR(state.simulationScale.x, c.simulationScale, 1e-6f);
        EXPECT_NEAR(state.emitterScale.x, c.emitterScale, 1e-6f);
        EXPECT_NEAR(state.worldToLocal.MultiplyPoint3(Vector3f(1, 2, 3)).z, 0.0f, 1e-5f) << "the inverse of the emitter";
    }
}

TEST_F(ParticleSystemUpdateTest, AWorldSpaceSystemsEmitterVelocityComesFromItsMove)
{
    m_System->GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    Transform& transform = *m_GameObject->GetTransform();
    UpdateParticleTransforms(*m_System);
    // One update is run before the move so that the measured one is not the system's first, which
    // would take a fresh previous position and see no movement.
    UpdateParticleSystem(*m_System, true, 0, 0.02f);
    ParticleSystemState& state = m_System->GetState();
    state.previousPosition = state.localToWorld.GetPosition();
    transform.SetLocalPositionRotationScale(Vector3f(0.2f, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    UpdateParticleTransforms(*m_System);
    UpdateParticleSystem(*m_System, true, 0, 0.02f);
    // A move of 0.2 units within a 0.02 s update is 10 units per second.
    EXPECT_NEAR(state.emitterVelocity.x, 10.0f, 1e-3f);
}

TEST_F(ParticleSystemUpdateTest, SimulateTakesTheEmittersPoseAfreshAndCountsTheMoveAsItsVelocity)
{
    m_System->GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    // A rate of 100 over 0.1 s gives about ten births on a 5 unit path, roughly 0.5 apart. That
    // spacing is why the newest particle is accepted within 0.6 of the end.
    m_System->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    // One update settles the emitter where it stands.
    m_System->Simulate(0.1f, false, false);
    // Particles born at the old place are removed, so those examined later come from the moving
    // update alone.
    m_System->Clear();
    m_GameObject->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));

    // No transform update is called after the move; Simulate has to read the new pose itself. Five
    // units in 0.1 s give the velocity of 50.
    m_System->Simulate(0.1f, false, false);
    const ParticleSystemState& state = m_System->GetState();
    EXPECT_NEAR(state.emitterVelocity.x, 50.0f, 1e-3f);
    const ParticleSystemParticles& p = m_System->GetParticles();
    ASSERT_GT(p.GetParticleCount(), 0u);
    // Starts below every expected x, as the path runs from 0 to 5. The largest x marks the newest
    // particle, since the emitter moves along x and the particles' own speed is along z.
    float newest = -1.0f;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
        newest = std::fmax(newest, p.position.x[i]);
    EXPECT_NEAR(newest, 5.0f, 0.6f) << "born along the path that ends at the new place";
    EXPECT_TRUE(m_System->IsPaused());
}

TEST_F(ParticleSystemUpdateTest, AConeBurstLeavesFromTheConesRimAtTheStartSpeedSteppedAndInClosedForm)
{
    OneShotBurstOfSeven();
    m_System->GetModules().emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 4.0f);
    ShapeModule& shape = m_System->GetModules().shape;
    shape.SetEnabled(true);
    shape.type = ShapeModule::kShapeCone;
    shape.angle = 25.0f;
    shape.radius.value = 1.0f;
    // Zero thickness confines births to the outer edge, so every particle starts at radius 1
    // whatever its place on the arc.
    shape.radiusThickness = 0.0f;
    // Speed 5 at an angle of 25 degrees splits into 5 * sin 25 = 2.113 outwards and 5 * cos 25 =
    // 4.532 along z. Four particles spread evenly over the circle lie 90 degrees apart.
    const Vector3f spread[4] = {{2.113f, 0.0f, 4.532f}, {0.0f, 2.113f, 4.532f}, {-2.113f, 0.0f, 4.532f}, {0.0f, -2.113f, 4.532f}};
    // The burst spread keeps the system stepping; random places let it fast-forward in closed form.
    for (const int32_t mode : {3, 0})
    {
        SCOPED_TRACE(mode == 3 ? "burst spread, stepped" : "random, closed form");
        shape.arc.mode = mode;
        if (mode == 3)
            UpdateParticleSystem(*m_System, true, 0, 0.2f);
        else
        {
            // Restarts the system, so the four particles of the stepped pass are replaced, not
            // added to.
            m_System->Simulate(0.2f, true, true);
            EXPECT_TRUE(m_System->GetState().supportsProcedural);
            EXPECT_EQ(m_System->GetState().emissionEvents.size(), 1u);
        }
        const ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const Vector3f v(p.velocity.x[i], p.velocity.y[i], p.velocity.z[i]);
            // Random places have no known direction per particle, so only the spread is checked
            // axis by axis; the outward speed below holds for both.
            if (mode == 3)
            {
                EXPECT_NEAR(v.x, spread[i].x, 5e-4f);
                EXPECT_NEAR(v.y, spread[i].y, 5e-4f);
            }
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 2.113f, 5e-4f);
            EXPECT_NEAR(v.z, 4.532f, 5e-4f);
            // Born on the rim, then moved on by its velocity for its age.
            const float age = p.agePercent[i] * 0.01f * 2.0f;
            // Takes the motion back by the particle's age to recover its birthplace, which works
            // because the velocity is constant in this case.
            const Vector3f born(p.position.x[i] - v.x * age, p.position.y[i] - v.y * age, p.position.z[i] - v.z * age);
            EXPECT_NEAR(std::sqrt(born.x * born.x + born.y * born.y), 1.0f, 1e-4f);
            EXPECT_NEAR(born.z, 0.0f, 1e-4f);
            // Leaving outwards from where it was born.
            EXPECT_GT(born.x * v.x + born.y * v.y, 0.0f);
        }
    }
}

TEST_F(ParticleSystemUpdateTest, TheDefaultRotationOverLifetimeTurnsFortyFiveDegreesASecondSteppedAndInClosedForm)
{
    OneShotBurstOfSeven();
    m_System->GetModules().rotation.SetEnabled(true);
    for (const bool closedForm : {false, true})
    {
        SCOPED_TRACE(closedForm ? "closed form" : "stepped");
        if (closedForm)
        {
            // 1.02 s is 51 fixed steps: the burst is born at the end of the first and ages through
            // 50, which makes its age 1 s.
            m_System->Simulate(1.02f, true, true);
            EXPECT_TRUE(m_System->GetState().supportsProcedural);
            EXPECT_EQ(m_System->GetState().emissionEvents.size(), 1u);
        }
        else
            UpdateParticleSystem(*m_System, true, 0, 1.02f);
        const ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 7u);
        ASSERT_TRUE(p.UsesAngularVelocity());
        for (size_t i = 0; i < 7; ++i)
        {
            const float age = p.agePercent[i] * 0.01f * 2.0f;
            EXPECT_NEAR(age, 1.0f, 1e-4f);
            // Rotation is stored in radians and converted to degrees here, so after 1 s each
            // particle should have turned by 45.
            EXPECT_NEAR(p.rotation.z[i] * 57.29578f, 45.0f * age, 1e-3f) << i;
        }
    }
}

TEST_F(ParticleSystemUpdateTest, TrailsRecordEachStepCountTheirVerticesAndEmptyWhenSwitchedOff)
{
    OneShotBurstOfSeven();
    TrailModule& trail = m_System->GetModules().trail;
    trail.SetEnabled(true);
    // At 5 per second a step of 0.02 s moves 0.1: with a distance of 0.05 every step records.
    trail.minVertexDistance = 0.05f;
    UpdateParticleSystem(*m_System, true, 0, 0.2f);
    const ParticleSystemParticles& p = m_System->GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 7u);
    ASSERT_TRUE(p.UsesTrailRings());
    // Born at the end of the first step, the burst records in the nine after it: two rings' worth.
    EXPECT_EQ(p.trailPositions.GetRingLength(), 16u);
    for (size_t i = 0; i < 7; ++i)
    {
        ASSERT_EQ(p.trailPositions.GetCount(i), 9u) << i;
        const ParticleTrailPosition& newest = p.trailPositions.GetEntry(i, size_t(p.trailPositions.GetHead(i)));
        // Exact equality is intended: the trail point is a copy of the position after the step's
        // move, not a value computed a second time.
        EXPECT_EQ(newest.z, p.position.z[i]) << "the newest point is where the step left the particle";
    }
    // The trail clock runs through all ten steps, including the one before any particle existed.
    EXPECT_NEAR(trail.trailClock, 0.2f, 1e-6f);
    // Seven trails of nine points come to 7 * 2 * 11 = 154 vertices.
    EXPECT_EQ(p.totalTrailVertexCount, 7u * 2u * (9u + 2u));

    trail.SetEnabled(false);
    // Switching the module off takes effect in the next update, which drops the rings; the point
    // counts must then read zero.
    UpdateParticleSystem(*m_System, true, 0, 0.02f);
    EXPECT_FALSE(p.UsesTrailRings());
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(p.trailPositions.GetCount(i), 0u) << i;
    trail.SetEnabled(true);
    UpdateParticleSystem(*m_System, true, 0, 0.02f);
    // One step since the module came back means one point; the nine recorded before must not
    // reappear.
    EXPECT_EQ(p.trailPositions.GetCount(0), 1u) << "switched on again, each trail starts afresh";
}
