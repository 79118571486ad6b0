/*
 * Exercises the property side of a particle system on systems placed in a scene: setters with side
 * effects, play-on-awake spreading over a tree, custom data and trigger particles. Values are
 * written through the system's own methods and read back from its settings, state or particle
 * store. The buffers passed in are often larger than what the system holds, which shows where
 * copying stops.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
using ParticleSystemPropertiesTest = ParticleSystemSceneTest;
} // namespace

TEST_F(ParticleSystemPropertiesTest, TheSettersKeepTheirQuirks)
{
    ParticleSystem& system = SystemOf(Node("system", true));
    system.SetRandomSeed(7);
    EXPECT_FALSE(system.GetReadOnlyState().autoRandomSeed);
    // Setting a seed switched the automatic one off. Switching it back on leaves the 7 in place,
    // and the Play below then draws a new seed because it starts from the beginning.
    system.GetReadOnlyState().autoRandomSeed = true;
    EXPECT_EQ(system.GetReadOnlyState().randomSeed, 7u) << "the seed stays until the next play from the beginning";
    system.Play();
    EXPECT_NE(system.GetReadOnlyState().randomSeed, 7u);
    system.Stop(kParticleStopEmittingAndClear);

    system.GetReadOnlyState().lengthInSec = 2.0f;
    // Longer than the 2 second duration on purpose: wrapping would give 1.5, but the time is
    // stored as passed.
    system.SetTime(3.5f);
    EXPECT_EQ(system.GetState().time, 3.5f) << "no wrap";

    EXPECT_TRUE(system.CanCull());
    system.SetStartSize(3.0f);
    system.SetStartRotation(1.0f);
    EXPECT_TRUE(system.CanCull()) << "size and rotation leave the motion alone";
    // Comes last because it takes CanCull away. Called earlier, it would hide that size and
    // rotation leave it true.
    system.SetStartSpeed(9.0f);
    EXPECT_FALSE(system.CanCull());
    EXPECT_EQ(system.GetModules().initial.startSpeed.GetScalar(), 9.0f);
    EXPECT_EQ(system.GetModules().initial.startSize.GetScalar(), 3.0f);
    FinishAllParticleSystems();
}

TEST_F(ParticleSystemPropertiesTest, PlayOnAwakeGoesThroughTheWholeTreeOfSystemsButNotPastAGameObjectWithout)
{
    GameObject& root = Node("root", true);
    GameObject& child = Node("child", true, &root);
    GameObject& sibling = Node("sibling", true, &root);
    GameObject& plain = Node("plain", false, &child);
    GameObject& below = Node("below", true, &plain);
    // Set on a child, yet the root above it and the sibling beside it change as well. The spread
    // stops at plain, which has no system, so below keeps its default of true.
    SystemOf(child).SetPlayOnAwake(false);
    EXPECT_FALSE(SystemOf(root).GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(SystemOf(child).GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(SystemOf(sibling).GetReadOnlyState().playOnAwake);
    EXPECT_TRUE(SystemOf(below).GetReadOnlyState().playOnAwake);
}

TEST_F(ParticleSystemPropertiesTest, CustomDataNeverWrittenReadsAsZerosForAtMostTheParticleCount)
{
    ParticleSystem& system = SystemOf(Node("system", true));
    system.GetParticles().ReserveForCount(3);
    system.GetParticles().Resize(3);
    std::vector<Vector4f> values(5, Vector4f(9, 9, 9, 9));
    // Asks for 5 values while there are 3 particles. The first three 9s become 0 and the fourth
    // stays 9, so the caller's buffer is untouched past the particle count.
    system.GetCustomParticleData(1, values.data(), 5);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(values[i].x, 0.0f) << i;
    EXPECT_EQ(values[3].x, 9.0f);
    const Vector4f written[3] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    system.SetCustomParticleData(1, written, 3);
    system.GetCustomParticleData(1, values.data(), 3);
    EXPECT_EQ(values[2].w, 12.0f);
}

TEST_F(ParticleSystemPropertiesTest, TriggerParticlesAreReadOnlyForCallbacksAndWrittenOnlyInsideTheirList)
{
    ParticleSystem& system = SystemOf(Node("system", true));
    ParticleSystemParticles& particles = system.GetParticles();
    particles.ReserveForCount(4);
    particles.Resize(4);
    // Makes each x equal to the particle's index, so a record read back shows which particle it
    // came from.
    for (size_t i = 0; i < 4; ++i)
        particles.position.x[i] = float(i);
    // The list holds particle indices, here 3 and then 1. Records come back in list order, not
    // sorted, so records[0] is particle 3.
    particles.triggerParticleIndices[kParticleTriggerEnter].push_back(3);
    particles.triggerParticleIndices[kParticleTriggerEnter].push_back(1);

    EXPECT_EQ(system.GetTriggerParticleCount(kParticleTriggerEnter), 0) << "the enter action is not a callback";
    // Selects the callback action. The list was filled before this, yet its count reads as 0 until
    // the action is set.
    system.GetModules().trigger.enter = 2;
    ASSERT_EQ(system.GetTriggerParticleCount(kParticleTriggerEnter), 2);
    ParticleRecord records[3] = {};
    // There is room for 3 records but the result is 2, the length of the list.
    EXPECT_EQ(system.GetTriggerParticles(kParticleTriggerEnter, records, 3), 2);
    EXPECT_EQ(records[0].position[0], 3.0f);
    EXPECT_EQ(records[1].position[0], 1.0f);

    records[0].position[0] = 30.0f;
    records[1].position[0] = 10.0f;
    records[2].position[0] = 99.0f;
    // Must exist before the calls below, whose messages it counts.
    LogCapture capture;
    // Three records are offered for a list of two. The first two are written to particles 3 and 1,
    // the third with its 99 is dropped with a message, and the call still returns true.
    EXPECT_TRUE(system.SetTriggerParticles(kParticleTriggerEnter, records, 0, 3));
    EXPECT_EQ(particles.position.x[3], 30.0f);
    EXPECT_EQ(particles.position.x[1], 10.0f);
    EXPECT_EQ(capture.CountContaining("Assigning trigger particles to the wrong event type!"), 1u);

    // Offsets below 0 or past the list, and kinds past the four, write nothing.
    EXPECT_FALSE(system.SetTriggerParticles(kParticleTriggerEnter, records, -1, 1));
    // The list has 2 entries, so valid offsets are 0 and 1, and 2 is already one past the end.
    EXPECT_FALSE(system.SetTriggerParticles(kParticleTriggerEnter, records, 2, 1));
    EXPECT_FALSE(system.SetTriggerParticles(4, records, 0, 1));
    EXPECT_EQ(capture.CountContaining("index (-1) is out of bounds (0-1)"), 1u);
    EXPECT_EQ(capture.CountContaining("index (4) is out of bounds (0-3)"), 1u);
    // Particles 0 and 2 are not in the list, so their positions must come through all the calls
    // unchanged.
    EXPECT_EQ(particles.position.x[0], 0.0f);
    EXPECT_EQ(particles.position.x[2], 2.0f);
}
