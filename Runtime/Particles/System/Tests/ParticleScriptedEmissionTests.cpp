/*
 * Exercises the calls through which scripts add or replace particles: emission by count, a single
 * record, a whole array of records, and emission with parameters. The cases check both the stored
 * particles and the state around them, such as whether the system wakes with its own emission
 * stopped and whether scriptModified is set. Counted emission leaves that flag alone, whereas the
 * record, array and parameter calls set it. Several tests take a reference to the particle store
 * once and read it again after further calls, so it shows the store as it then is.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
class ParticleScriptedEmissionTest : public ParticleSystemSceneTest
{
protected:
    ParticleSystem& AddSystem(const char* name) { return SystemOf(Node(name, true)); }

    // The first argument is the time left and the second the whole life; the time left may exceed
    // the life, which one test uses to check clamping. Fields not set below are zero, among them
    // position, velocity and seed.
    static ParticleRecord Record(float remaining, float start)
    {
        ParticleRecord record{};
        record.size[0] = record.size[1] = record.size[2] = 1.0f;
        record.remainingLifetime = remaining;
        record.startLifetime = start;
        record.color = 0xffffffffu;
        return record;
    }
};
} // namespace

TEST_F(ParticleScriptedEmissionTest, EmitMakesParticlesAtTheEmittersPoseOfThisMomentAndWakesTheSystem)
{
    ParticleSystem& system = AddSystem("system");
    system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    // At the emitter's point, not on its cone.
    system.GetModules().shape.SetEnabled(false);
    ParticleSystemState& state = system.GetState();
    // A copy, so that the position from before the move is still there to compare with at the end.
    const Vector3f seen = state.localToWorld.GetPosition();

    for (int32_t count : {0, -3})
    {
        // A count of zero or below makes nothing and must not wake the system either: it stays
        // stopped, with a live index of -1.
        system.Emit(count);
        EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u) << count;
        EXPECT_TRUE(system.IsStopped()) << count;
        EXPECT_EQ(system.GetLiveIndex(), -1) << count;
    }

    // Moved without an update in between, so the state still holds the old pose. Emit has to take
    // the transform's present position for the particles to appear at (1, 2, 3).
    system.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    system.Emit(5);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetParticleCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(particles.position.x[i], 1.0f) << i;
        EXPECT_FLOAT_EQ(particles.position.y[i], 2.0f) << i;
        EXPECT_FLOAT_EQ(particles.position.z[i], 3.0f) << i;
        EXPECT_FLOAT_EQ(particles.agePercent[i], 0.0f) << i;
    }
    EXPECT_EQ(state.playState, kParticlePlaying);
    EXPECT_TRUE(state.stopEmitting) << "the system simulates what scripts emit but does not emit by itself";
    EXPECT_GE(system.GetLiveIndex(), 0);
    EXPECT_FALSE(state.scriptModified) << "particles made as the system's own emission makes them";
    // The next update measures the emitter's velocity from the pose it saw before.
    EXPECT_EQ(state.localToWorld.GetPosition(), seen);
}

TEST_F(ParticleScriptedEmissionTest, AnInactiveSystemStoresWhatIsEmittedButIsNotWoken)
{
    ParticleSystem& system = AddSystem("system");
    // Deactivated before emitting: the three counted particles and the single one are stored, four
    // in all, but playback does not begin.
    system.GetGameObjectPtr()->SetActive(false);
    system.Emit(3);
    system.EmitParticle(Record(1.0f, 1.0f));
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 4u);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetLiveIndex(), -1);
}

TEST_F(ParticleScriptedEmissionTest, ASingleParticleLivesAtMostItsStartLifetimeAndNeedsLifetimeLeft)
{
    ParticleSystem& system = AddSystem("system");
    ParticleSystemState& state = system.GetState();

    // With no time left the particle is refused, and a refused particle does not wake the system.
    system.EmitParticle(Record(0.0f, 2.0f));
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u);
    EXPECT_TRUE(state.scriptModified) << "set even when nothing came of it";
    EXPECT_TRUE(system.IsStopped());

    ParticleRecord record = Record(5.0f, 2.0f);
    record.position[0] = 4.0f;
    system.EmitParticle(record);
    ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetParticleCount(), 1u);
    EXPECT_FLOAT_EQ(particles.agePercent[0], 0.0f) << "5 s left of a 2 s life is clamped to 2 s";
    // The store holds one over the lifetime, here 0.5, so it is inverted back to 2 s.
    EXPECT_FLOAT_EQ(1.0f / particles.inverseStartLifetime[0], 2.0f);
    EXPECT_TRUE(system.IsPlaying());
    // The four-wide passes read the slots up to the next multiple of four.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(particles.position.x.data()[i], 4.0f) << i;

    // The new particle takes slot 1, which until now held a padding copy of the first. One second
    // left of four means three quarters have passed, hence 75.
    system.EmitParticle(Record(1.0f, 4.0f));
    ASSERT_EQ(particles.GetParticleCount(), 2u);
    EXPECT_FLOAT_EQ(particles.agePercent[1], 75.0f);
    EXPECT_FLOAT_EQ(particles.position.x[0], 4.0f) << "the first particle stays where it was";
}

// In these rows a rotation about x or a spin about y needs the 3D rotation group, a spin about z
// needs just angular velocity, and unequal sizes need the 3D size group.
TEST_F(ParticleScriptedEmissionTest, ScriptedThreeDimensionalValuesSwitchOnTheirGroups)
{
    struct Case
    {
        const char* name;
        ParticleRecord record;
        bool rotation3D;
        bool size3D;
        bool angularVelocity;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", Record(1.0f, 1.0f), false, false, false});
    cases.push_back({"turned about x", Record(1.0f, 1.0f), true, false, false});
    // back() reaches the row just pushed, so each change has to follow its own push_back.
    cases.back().record.rotation[0] = 0.5f;
    cases.push_back({"spinning about z", Record(1.0f, 1.0f), false, false, true});
    cases.back().record.angularVelocity[2] = 1.0f;
    cases.push_back({"spinning about y", Record(1.0f, 1.0f), true, false, true});
    cases.back().record.angularVelocity[1] = 1.0f;
    cases.push_back({"stretched", Record(1.0f, 1.0f), false, true, false});
    cases.back().record.size[2] = 3.0f;

    for (const Case& c : cases)
    {
        ParticleSystem& system = AddSystem(c.name);
        // Both ways run on one system in this order: the record is first added, then the store is
        // replaced by that same record, and the flags must read the same after each.
        for (int32_t way = 0; way < 2; ++way)
        {
            if (way == 0)
                system.EmitParticle(c.record);
            else
                system.SetParticles(&c.record, 1);
            const ParticleSystemParticles& particles = system.GetParticles();
            const ParticleSystemState& state = system.GetState();
            EXPECT_EQ(state.scripted3DRotation, c.rotation3D) << c.name << way;
            EXPECT_EQ(particles.UsesRotation3D(), c.rotation3D) << c.name << way;
            EXPECT_EQ(state.scriptedNonUniformSize, c.size3D) << c.name << way;
            EXPECT_EQ(particles.UsesSize3D(), c.size3D) << c.name << way;
            EXPECT_EQ(particles.UsesAngularVelocity(), c.angularVelocity) << c.name << way;
            // The maximum follows the largest component, so sizes of 1, 1 and 3 give 3.
            EXPECT_FLOAT_EQ(state.maxSize, c.size3D ? 3.0f : 1.0f) << c.name << way;
        }
    }
}

TEST_F(ParticleScriptedEmissionTest, EmissionKeepsOnlyTheRoomTheParticleLimitLeaves)
{
    ParticleSystem& system = AddSystem("system");
    system.GetModules().initial.maxNumParticles = 3;
    // The request is cut to the limit instead of being refused, so three of ten are made. With the
    // store full, the two calls after it add nothing.
    system.Emit(10);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
    system.EmitParticle(Record(1.0f, 1.0f));
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
    system.Emit(1);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
}

TEST_F(ParticleScriptedEmissionTest, SetParticlesReplacesTheStoreAndRemovesTheDeadAtOnce)
{
    ParticleSystem& system = AddSystem("system");
    system.Emit(6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ParticleRecord> records;
    // Three of these survive: 1.5, 2 and 0.5. The -1 is past its end, NaN gives no age, and the 1
    // is ruled out after the loop by a NaN start lifetime.
    for (float remaining : {1.5f, -1.0f, 2.0f, nan, 0.5f, 1.0f})
    {
        records.push_back(Record(remaining, 2.0f));
        // The x position serves as a label, so a survivor can be recognised after the dead are
        // removed.
        records.back().position[0] = remaining;
    }
    records[5].startLifetime = nan;

    system.SetParticles(records.data(), int32_t(records.size()));
    const ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_TRUE(system.GetState().scriptModified);
    ASSERT_EQ(particles.GetParticleCount(), 3u) << "a past lifetime and no number for an age or a lifetime die";
    std::vector<float> kept;
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        kept.push_back(particles.position.x[i]);
        EXPECT_LE(particles.agePercent[i], 100.0f);
    }
    // Sorting keeps the check independent of the order in which removal leaves the survivors.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<float>{0.5f, 1.5f, 2.0f}));
    // The capacity has room for the six records given, not just for the three that survive, and is
    // a multiple of 32.
    EXPECT_GE(particles.GetCapacity(), 6u);
    EXPECT_EQ(particles.GetCapacity() % 32u, 0u);
    EXPECT_TRUE(particles.UsesRotationAxis());
    EXPECT_EQ(particles.GetEmissionAccumulatorCount(), 2);

    // A negative count empties the store. A null array gives an empty store too, although the
    // count passed with it is 4.
    system.SetParticles(records.data(), -1);
    EXPECT_EQ(particles.GetParticleCount(), 0u);
    system.SetParticles(nullptr, 4);
    EXPECT_EQ(particles.GetParticleCount(), 0u);
}

TEST_F(ParticleScriptedEmissionTest, EmitWithParametersKeepsTheScriptsValuesAndDrawsTheOthersAsEmissionDoes)
{
    ParticleSystem& system = AddSystem("system");
    system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    // From the emitter's point along +Z; the shape's placement has its own case.
    system.GetModules().shape.SetEnabled(false);
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
    // In the two-scalar mode 4 is the upper bound and 2, set next, the lower one, so drawn
    // lifetimes fall in [2, 4).
    initial.startLifetime.Reset(kMinMaxCurveTwoScalars, 4.0f);
    initial.startLifetime.SetMinScalar(2.0f);
    system.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // This zero-length simulation leaves the system paused, the state from which the wake-up check
    // below starts. The emitter velocity is set after it, so that this call cannot replace the
    // value.
    system.Simulate(0.0f, true, true);
    system.GetState().emitterVelocity = Vector3f(0.5f, 0.0f, 0.0f);
    // Switched on before emission, so that the particles have a place to keep the 0.5 checked
    // below.
    system.GetParticles().EnableInheritedVelocity();

    for (int32_t count : {0, -3})
    {
        system.EmitWithParameters(ParticleEmitParameters(), count);
        EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u) << count;
    }

    // Nothing set: the emitter's place, +Z at the start speed, a drawn lifetime, seed and size.
    ParticleEmitParameters drawn;
    system.EmitWithParameters(drawn, 5);
    // Everything set but the velocity.
    ParticleEmitParameters given;
    given.particle = Record(1.5f, 3.0f);
    given.particle.position[0] = 7.0f;
    given.particle.randomSeed = 42;
    given.particle.color = 0x11223344u;
    given.particle.size[0] = given.particle.size[1] = given.particle.size[2] = 0.25f;
    // The flags, not the values, decide what is taken from the script. velocitySet stays false, so
    // the zero velocity in the record gives way to the start speed of 3.
    given.positionSet = given.startLifetimeSet = given.randomSeedSet = given.startColorSet = given.startSizeSet = true;
    system.EmitWithParameters(given, 2);

    const ParticleSystemState& state = system.GetState();
    EXPECT_TRUE(state.scriptModified);
    EXPECT_EQ(state.playState, kParticlePlaying) << "a paused system is woken with its emission stopped";
    EXPECT_TRUE(state.stopEmitting);
    // The five drawn particles come first and the two given ones after them, which the index
    // ranges of the two loops rely on.
    std::vector<ParticleRecord> records(7);
    ASSERT_EQ(system.GetParticles(records.data(), 7), 7);
    for (size_t i = 0; i < 5; ++i)
    {
        const ParticleRecord& r = records[i];
        EXPECT_FLOAT_EQ(r.position[0], 1.0f) << i;
        EXPECT_FLOAT_EQ(r.position[2], 3.0f) << i;
        EXPECT_FLOAT_EQ(r.velocity[2], 3.0f) << i;
        EXPECT_TRUE(r.startLifetime >= 2.0f && r.startLifetime < 4.0f) << r.startLifetime;
        EXPECT_FLOAT_EQ(r.remainingLifetime, r.startLifetime) << i;
        EXPECT_FLOAT_EQ(r.inheritedVelocity[0], 0.5f) << "world space keeps the emitter's velocity";
        // Compares each seed with those before it, ten pairs for five particles, so a seed shared
        // by two of them would show.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(r.randomSeed, records[j].randomSeed) << i << " " << j;
    }
    for (size_t i = 5; i < 7; ++i)
    {
        const ParticleRecord& r = records[i];
        EXPECT_FLOAT_EQ(r.position[0], 7.0f) << i;
        // Zero comes from the record; the emitter's own y of 2 is not added to it.
        EXPECT_FLOAT_EQ(r.position[1], 0.0f) << "a set position is the script's whole position";
        EXPECT_FLOAT_EQ(r.velocity[2], 3.0f) << "an unset velocity leaves at the start speed";
        EXPECT_FLOAT_EQ(r.remainingLifetime, 1.5f);
        EXPECT_FLOAT_EQ(r.startLifetime, 3.0f);
        // A set seed goes to both particles alike, unlike the distinct seeds drawn above.
        EXPECT_EQ(r.randomSeed, 42u);
        EXPECT_EQ(r.color, 0x11223344u);
        EXPECT_FLOAT_EQ(r.size[0], 0.25f);
    }

    // A set velocity is the particle's whole velocity: no start speed on top.
    ParticleEmitParameters moving;
    moving.particle = Record(1.0f, 1.0f);
    moving.particle.velocity[1] = 2.0f;
    moving.velocitySet = true;
    system.EmitWithParameters(moving, 1);
    ParticleRecord last{};
    // Eight particles exist by now, but the call copies no more than the seven asked for. The
    // eighth is fetched separately, as one record from index 7.
    ASSERT_EQ(system.GetParticles(records.data(), 7), 7);
    system.GetParticles().CopyToRecords(&last, 1, 7);
    EXPECT_FLOAT_EQ(last.velocity[1], 2.0f);
    // The start speed of 3 along z would show here if it were added.
    EXPECT_FLOAT_EQ(last.velocity[2], 0.0f);
}

TEST_F(ParticleScriptedEmissionTest, EmitWithParametersPlacesThroughTheShapeUnlessThePositionIsTheScripts)
{
    // In these rows applyShape matters where a position is set, while velocitySet and axisSet keep
    // the script's value although the shape still places the particle.
    const struct
    {
        const char* name;
        bool positionSet;
        bool applyShape;
        bool velocitySet;
        bool axisSet;
    } rows[] = {
        {"nothing set: placed as the system's own emission places", false, false, false, false},
        {"a set position with the shape applied: the shape's offset from it", true, true, false, false},
        {"a set position: the script's, leaving along +Z", true, false, false, false},
        {"a set velocity survives the shape's direction", false, false, true, false},
        {"a set axis of rotation survives the shape", false, false, false, true},
    };
    const Vector3f emitterAt(1.0f, 2.0f, 3.0f);
    int row = 0;
    for (const auto& c : rows)
    {
        SCOPED_TRACE(c.name);
        // Two systems from one seed on the same pose: one emits by count, the other with parameters.
        ParticleSystem* systems[2];
        for (int k = 0; k < 2; ++k)
        {
            // The row number keeps the names distinct between rows, and the temporary string lives
            // until AddSystem has returned.
            ParticleSystem& s = AddSystem((std::string(k == 0 ? "counted" : "scripted") + std::to_string(row)).c_str());
            s.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
            // Automatic seeding is switched off so that both systems keep seed 77 and draw the
            // same placements. Otherwise particle i of one could not be compared with particle i
            // of the other.
            s.GetReadOnlyState().autoRandomSeed = false;
            s.SetRandomSeed(77u);
            s.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
            s.GetModules().shape.type = ShapeModule::kShapeSphere;
            // The rotation axis needs its storage in both systems before emission, as it is
            // compared at the end.
            s.GetParticles().EnableRotationAxis();
            s.GetGameObjectPtr()->GetTransform()->SetPosition(emitterAt);
            s.Simulate(0.0f, true, true);
            systems[k] = &s;
        }
        ++row;
        systems[0]->Emit(5);
        ParticleEmitParameters given;
        // These values are filled in for each row, even where the flag is off. Using one without
        // its flag would show, for instance as an x near 7 in the first row, where the emitter and
        // the shape decide the position.
        given.particle = Record(1.0f, 2.0f);
        given.particle.position[0] = 7.0f;
        given.particle.velocity[0] = -2.0f;
        given.particle.rotationAxis[0] = 1.0f;
        given.startLifetimeSet = true;
        given.positionSet = c.positionSet;
        given.applyShapeToPosition = c.applyShape;
        given.velocitySet = c.velocitySet;
        given.axisOfRotationSet = c.axisSet;
        systems[1]->EmitWithParameters(given, 5);

        const ParticleSystemParticles& counted = systems[0]->GetParticles();
        const ParticleSystemParticles& scripted = systems[1]->GetParticles();
        ASSERT_EQ(counted.GetParticleCount(), 5u);
        ASSERT_EQ(scripted.GetParticleCount(), 5u);
        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            // What the shape added to the emitter's point, measured on the counted system and used
            // as the reference for the scripted one.
            const Vector3f offset(counted.position.x[i] - emitterAt.x, counted.position.y[i] - emitterAt.y,
                counted.position.z[i] - emitterAt.z);
            // With a zero offset the rows with and without the shape would look alike, so the test
            // stops in that case.
            ASSERT_GT(Magnitude(offset), 1e-4f) << "the sphere places off the centre";
            Vector3f expected = emitterAt + offset;
            // A set position replaces the emitter's point: x is 7 without the shape and 7 plus the
            // offset's x with it. The tolerance below absorbs the rounding from subtracting and
            // adding positions.
            if (c.positionSet)
                expected = Vector3f(7.0f, 0.0f, 0.0f) + (c.applyShape ? offset : Vector3f(0.0f, 0.0f, 0.0f));
            EXPECT_NEAR(scripted.position.x[i], expected.x, 1e-5f);
            EXPECT_NEAR(scripted.position.y[i], expected.y, 1e-5f);
            EXPECT_NEAR(scripted.position.z[i], expected.z, 1e-5f);
            Vector3f velocity(counted.velocity.x[i], counted.velocity.y[i], counted.velocity.z[i]);
            // The script's velocity comes first. Next, a set position without the shape leaves at
            // 3 along +Z; in the remaining rows the velocity is the one the counted particle got
            // from the shape.
            if (c.velocitySet)
                velocity = Vector3f(-2.0f, 0.0f, 0.0f);
            else if (c.positionSet && !c.applyShape)
                velocity = Vector3f(0.0f, 0.0f, 3.0f);
            EXPECT_FLOAT_EQ(scripted.velocity.x[i], velocity.x);
            EXPECT_FLOAT_EQ(scripted.velocity.y[i], velocity.y);
            EXPECT_FLOAT_EQ(scripted.velocity.z[i], velocity.z);
            // A set axis must arrive unchanged; otherwise the axis is compared with the counted
            // one where the shape was applied.
            if (c.axisSet)
            {
                EXPECT_EQ(scripted.rotationAxis.x[i], 1.0f);
            }
            else if (!c.positionSet || c.applyShape)
            {
                EXPECT_EQ(scripted.rotationAxis.x[i], counted.rotationAxis.x[i]);
            }
        }
    }
}

TEST_F(ParticleScriptedEmissionTest, EmitWithParametersFillsOnlyTheRoomTheLimitLeavesAndItsTail)
{
    ParticleSystem& system = AddSystem("system");
    system.GetModules().initial.SetMaxNumParticles(6);
    ParticleSystemParticles& particles = system.GetParticles();
    ParticleEmitParameters given;
    given.particle = Record(0.5f, 1.0f);
    given.startLifetimeSet = given.startSizeSet = true;
    system.EmitWithParameters(given, 10);
    ASSERT_EQ(particles.GetParticleCount(), 6u);
    // Six particles round up to eight slots, so slots 6 and 7 must hold the same age as the rest:
    // 0.5 s left of 1 s is 50 percent.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(particles.agePercent[i], 50.0f) << "the four-wide passes read the tail " << i;
}

TEST_F(ParticleScriptedEmissionTest, ScriptedParticlesTakeTheirCurrentSizeFromSizeOverLifetime)
{
    ParticleSystem& system = AddSystem("system");
    system.GetModules().size.SetEnabled(true);
    ParticleSystemParticles& particles = system.GetParticles();
    // The current size is kept apart from the start size, and its storage is switched on before
    // the first emission.
    particles.EnableCurrentSize();

    // Half of a 2 s life is left: the default ramp gives half the start size.
    ParticleEmitParameters given;
    given.particle = Record(1.0f, 2.0f);
    given.particle.size[0] = given.particle.size[1] = given.particle.size[2] = 4.0f;
    given.startLifetimeSet = given.startSizeSet = true;
    system.EmitWithParameters(given, 1);
    ASSERT_EQ(particles.GetParticleCount(), 1u);
    // 0.5 × 4 = 2. No update has run yet, so emission itself has to work the current size out.
    EXPECT_FLOAT_EQ(particles.currentSize.x[0], 2.0f);

    // Emitted now: no size yet.
    system.Emit(1);
    ASSERT_EQ(particles.GetParticleCount(), 2u);
    EXPECT_FLOAT_EQ(particles.currentSize.x[1], 0.0f);

    // An update leaves every particle with the size of its new age.
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    system.Simulate(0.5f, false, false);
    // The update adds no particles, since the system was woken with its own emission stopped.
    ASSERT_EQ(particles.GetParticleCount(), 2u);
    // The first particle goes from 50 to 75 percent of its 2 s life, and 0.75 × 4 = 3.
    EXPECT_NEAR(particles.currentSize.x[0], 3.0f, 1e-4f);
    // Half a second of a 5 s life is a tenth of it, so the ramp gives a tenth of the start size.
    EXPECT_NEAR(particles.currentSize.x[1], 0.1f * particles.size.x[1], 1e-4f);
}
