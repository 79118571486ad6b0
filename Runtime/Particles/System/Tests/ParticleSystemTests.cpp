/*
 * Runs particle systems as components on real GameObjects and follows their life: creation, play,
 * pause, stop, clear, culling, loading, and release of their memory. No simulation step is taken;
 * tests place particles, times and queued emissions by hand, then call one operation and look at
 * the play state, the live list and the storage. The clock is a time manager the fixture puts into
 * the global slot, so tests that depend on time set the frame time first. Systems start out
 * stopped because the world is marked as not playing, and TearDown expects the live list empty and
 * the particle memory back at its starting level.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Systems on GameObjects of their own, a time manager in its slot and the world's playing flag
// restored; the "Particles" label must be back where it was when the test ends.
class ParticleSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // The table of manager types is filled before the time manager is placed in its slot
        // further down.
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        // The manager found in the slot is remembered, not destroyed, because TearDown puts it
        // back.
        m_PreviousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_WasPlaying = IsWorldPlaying();
        // New systems would play on awake in a playing world; the tests start them themselves.
        SetWorldPlaying(false);
        // Taken last, so whatever the setup itself allocates is part of the baseline and not
        // mistaken for a leak.
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
    void TearDown() override
    {
        // The systems go first, while the test's time manager is still in its slot, and the checks
        // on the live list and the memory only mean something once they are gone.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        EXPECT_TRUE(GetLiveParticleSystems().empty());
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_ParticleBytes);
        SetWorldPlaying(m_WasPlaying);
        // The earlier manager returns to the slot before the test's own is destroyed, so the table
        // never points at a dead object.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_PreviousTime);
        DestroyObjectInstance(m_Time);
    }

    // The GameObject owns the system and TearDown destroys the GameObject. A test that destroys
    // one itself must take it out of m_GameObjects first.
    ParticleSystem& AddSystem(const char* name = "emitter")
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform", "ParticleSystem"});
        m_GameObjects.push_back(&gameObject);
        auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
        EXPECT_NE(system, nullptr);
        return *system;
    }

    // Stands in for emission: the particles lie on the x axis at 0, 1, 2 and so on with size 1.
    // Only position and the x size are written, so a test that needs other particle values has to
    // fill them in. A count of 0 leaves the storage empty.
    static void GiveParticles(ParticleSystem& system, size_t count)
    {
        ParticleSystemParticles& particles = system.GetParticles();
        particles.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            particles.position.x[i] = float(i);
            particles.position.y[i] = 0.0f;
            particles.position.z[i] = 0.0f;
            particles.size.x[i] = 1.0f;
        }
    }

    TimeManager* m_Time = nullptr;
    GameManager* m_PreviousTime = nullptr;
    bool m_WasPlaying = true;
    int64_t m_ParticleBytes = 0;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace

TEST_F(ParticleSystemTest, Class198IsAComponentWithoutEnabledFlag)
{
    const TypeRecord* record = ParticleSystem::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 198);
    ASSERT_TRUE(record->HasRuntimeIndex());
    EXPECT_EQ(record->base, Component::GetClassTypeRecord());

    ParticleSystem& system = AddSystem();
    EXPECT_FALSE(system.HasEnabledFlag());
    // The capture has to exist before the call whose message it is meant to catch.
    LogCapture capture;
    system.SetEnabled(false);
    EXPECT_TRUE(capture.Contains("does not support SetEnabled"));
    // The refused call is reported and changes nothing: the system still counts as enabled.
    EXPECT_TRUE(system.GetEnabled());
}

TEST_F(ParticleSystemTest, ANewSystemHasTheDefaultsAndItsOwnSeed)
{
    ParticleSystem& first = AddSystem("first");
    ParticleSystem& second = AddSystem("second");
    // Both systems are checked after both exist, so a default that creating the second one
    // disturbed in the first would show. The reference count of 1 means the system is the only
    // holder of its particles, and a live index of -1 means it is not listed.
    for (const ParticleSystem* system : {&first, &second})
    {
        const ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
        EXPECT_EQ(settings.lengthInSec, 5.0f);
        EXPECT_EQ(settings.simulationSpeed, 1.0f);
        EXPECT_TRUE(settings.looping);
        EXPECT_TRUE(settings.playOnAwake);
        EXPECT_TRUE(settings.autoRandomSeed);
        EXPECT_FALSE(settings.prewarm);
        EXPECT_EQ(settings.scalingMode, 1);
        EXPECT_EQ(system->GetParticles().GetReferenceCount(), 1);
        EXPECT_EQ(system->GetParticles().GetParticleCount(), 0u);
        EXPECT_TRUE(system->IsStopped());
        EXPECT_EQ(system->GetLiveIndex(), -1);
    }
    EXPECT_NE(first.GetReadOnlyState().randomSeed, second.GetReadOnlyState().randomSeed);

    // Added while the world plays, a system that plays on awake starts at once.
    SetWorldPlaying(true);
    // The flag must be up before the system is created, since the start happens while the
    // component is being added. TearDown puts the flag back.
    ParticleSystem& awake = AddSystem("awake");
    EXPECT_TRUE(awake.IsPlaying());
    EXPECT_GE(awake.GetLiveIndex(), 0);
}

TEST_F(ParticleSystemTest, ANewSystemBringsItsRendererOnce)
{
    // Opened before the system is created, so it covers both the creation and the later reset; the
    // loop at the end turns every captured message into a failure.
    LogCapture capture;
    ParticleSystem& system = AddSystem();
    GameObject& gameObject = *system.GetGameObjectPtr();
    const TypeRecord& rendererType = *ParticleSystemRenderer::GetClassTypeRecord();
    auto* renderer = static_cast<ParticleSystemRenderer*>(FindComponentOfType(gameObject, rendererType));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetRendererType(), uint32_t(kRendererTypeParticleSystem));

    // A reset of the system finds the renderer there and adds no second one.
    system.PostReset();
    size_t renderers = 0;
    // Counts by base type, so a renderer of a derived class would also be found as a second one.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        renderers += gameObject.GetComponentAtIndex(i).IsDerivedFrom(rendererType) ? 1 : 0;
    EXPECT_EQ(renderers, 1u);
    for (const std::string& message : capture.Messages())
        ADD_FAILURE() << message;
}

TEST_F(ParticleSystemTest, PauseThenPlayResumesAndStopThenPlayRestarts)
{
    ParticleSystem& system = AddSystem();
    system.GetReadOnlyState().autoRandomSeed = false;
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GE(system.GetLiveIndex(), 0);
    GiveParticles(system, 6);
    // The time of 1.5 and the six particles are markers: a resume must leave both as they are, a
    // restart must wipe them.
    system.GetState().time = 1.5f;

    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_TRUE(system.IsAliveSingle());
    // A paused system is still alive but leaves the live list, and Play lists it again.
    EXPECT_EQ(system.GetLiveIndex(), -1);
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_EQ(system.GetState().time, 1.5f);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 6u);

    system.Stop(kParticleStopEmittingAndClear);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u);
    // The stop asked for a restart, so this Play begins at time 0, unlike the one after the pause,
    // which went on from 1.5.
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.IsEmitting());
    EXPECT_EQ(system.GetState().time, 0.0f);
}

TEST_F(ParticleSystemTest, StopEndsAPlayAtOnceUnlessParticlesMayLiveOut)
{
    struct Case
    {
        ParticleStopBehavior behavior;
        size_t particles;
        bool queuedEmission;
        bool playing;
        size_t particlesAfter;
    };
    // A plain stop lets the play run on while there are particles or a queued emission, so 4
    // particles or one waiting event is enough, and with neither it ends at once. Stopping with
    // clear throws both away and ends the play in each row.
    const Case cases[] = {
        {kParticleStopEmitting, 4, false, true, 4},
        {kParticleStopEmitting, 0, false, false, 0},
        {kParticleStopEmitting, 0, true, true, 0},
        {kParticleStopEmittingAndClear, 4, false, false, 0},
        {kParticleStopEmittingAndClear, 0, true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "behavior " << c.behavior << ", particles " << c.particles << ", queued "
                                        << c.queuedEmission);
        ParticleSystem& system = AddSystem();
        system.Play();
        GiveParticles(system, c.particles);
        if (c.queuedEmission)
            system.GetState().emissionEvents.push_back(ParticleEmissionEvent{1.0f, 0.0f, 0.0f, 0.1f, 3, 0});
        // A time other than 0 is set before the stop, so a recorded stop time can be told from the
        // 0 expected of a play that has ended.
        m_Time->SetFrameTime(3.25);
        system.Stop(c.behavior);
        EXPECT_FALSE(system.IsEmitting());
        EXPECT_EQ(system.IsPlaying(), c.playing);
        EXPECT_EQ(system.IsStopped(), !c.playing);
        EXPECT_EQ(system.GetParticles().GetParticleCount(), c.particlesAfter);
        EXPECT_EQ(system.GetState().stopTime, c.playing ? m_Time->GetCurTime() : 0.0);
        EXPECT_TRUE(system.GetState().needRestart);
        // Only the third row still has its event afterwards: it had one queued and is still
        // playing. In the other rows none was queued or the clear removed it.
        EXPECT_EQ(system.GetState().emissionEvents.empty(), !c.playing || !c.queuedEmission);
    }
}

TEST_F(ParticleSystemTest, ClearEmptiesTheTriggerStateAndEndsOnlyAStoppedEmission)
{
    ParticleSystem& system = AddSystem();
    ParticleSystemParticles& particles = system.GetParticles();
    // The trigger state is switched on before the test puts entries into its lists and flags.
    particles.SetTriggerStateEnabled(true);
    system.Play();
    GiveParticles(system, 5);
    particles.triggerParticleIndices[kParticleTriggerInside].push_back(2);
    // Flag 3 belongs to one of the five particles just made. After the clear there are none, and
    // the flag must read as false so that it cannot pass to a later particle in that place.
    particles.triggerInsideFlags.Assign(3, true);
    system.GetState().emissionEvents.push_back(ParticleEmissionEvent{});

    system.Clear();
    EXPECT_TRUE(system.GetState().emissionEvents.empty());
    EXPECT_EQ(particles.GetParticleCount(), 0u);
    EXPECT_TRUE(particles.triggerParticleIndices[kParticleTriggerInside].empty());
    EXPECT_FALSE(particles.triggerInsideFlags.Test(3));
    EXPECT_TRUE(system.IsPlaying()) << "emission was not stopped";
    // An empty system's bounds sit a hair around its origin.
    EXPECT_NEAR(system.GetState().boundsMax.x - system.GetState().boundsMin.x, 0.00002f, 1e-6f);

    // The system is empty already, so the only thing that differs from the first clear is the
    // stopped emission, and that is what lets this clear end the play.
    system.GetState().stopEmitting = true;
    system.Clear();
    EXPECT_TRUE(system.IsStopped());
}

TEST_F(ParticleSystemTest, ARestartReseedsTheModulesOfTheSystemsItsSubEmitterListNames)
{
    ParticleSystem& parent = AddSystem("parent");
    ParticleSystem& child = AddSystem("child");
    ParticleSystem& grandchild = AddSystem("grandchild");
    parent.GetReadOnlyState().autoRandomSeed = false;
    // The child keeps its default of drawing seeds automatically, and still the reseed is expected
    // to use the 4242 it holds.
    child.GetReadOnlyState().randomSeed = 4242;
    // The list may name the system itself and IDs of other classes; only systems count, one level.
    parent.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{parent.GetInstanceID(), 0, 0});
    parent.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{m_Time->GetInstanceID(), 0, 0});
    parent.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), 2, 0});
    child.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{grandchild.GetInstanceID(), 0, 0});
    child.GetModules().lights.selectionAccumulator = 0.75f;
    child.GetModules().shape.runningValues[2] = 0.5f;
    grandchild.GetModules().lights.selectionAccumulator = 0.5f;
    // Puts the generator into a state other than the one seed 4242 gives, so the comparison below
    // cannot pass unless a reseed took place.
    SeedRandom4(child.GetModules().initial.random, 1);

    parent.Play();
    EXPECT_EQ(child.GetModules().lights.selectionAccumulator, 0.0f);
    EXPECT_EQ(child.GetModules().shape.runningValues[2], 0.0f);
    Rand4 expected;
    SeedRandom4(expected, 4242);
    // Compares the whole generator state byte by byte with one seeded the same way, so no random
    // numbers have to be drawn.
    EXPECT_EQ(std::memcmp(&child.GetModules().initial.random, &expected, sizeof(expected)), 0)
        << "seeded with the sub-emitter's own seed";
    EXPECT_EQ(grandchild.GetModules().lights.selectionAccumulator, 0.5f) << "one level only";
    EXPECT_FALSE(child.IsPlaying()) << "only the hooks run: the sub-emitter is not played";
}

TEST_F(ParticleSystemTest, ACulledSystemPastItsEstimatedEndCountsAsStopped)
{
    ParticleSystem& system = AddSystem();
    // Without looping the end can be worked out in advance: 2 s of duration plus the longest
    // lifetime of 1 s.
    system.GetReadOnlyState().looping = false;
    system.GetReadOnlyState().lengthInSec = 2.0f;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    system.Play();
    GiveParticles(system, 3);
    ParticleSystemState& state = system.GetState();
    // Culling is set by hand: the system left view at clock time 10 with 0.5 s of its cycle
    // played.
    state.culled = true;
    state.cullTime = 10.0;
    state.time = 0.5f;

    struct Case
    {
        double now;
        bool expired;
    };
    // Expired once now - cullTime + time passes duration + lifetime (3 s).
    for (const Case& c : {Case{12.0, false}, Case{12.5, false}, Case{12.6, true}})
    {
        SCOPED_TRACE(c.now);
        m_Time->SetFrameTime(c.now);
        EXPECT_EQ(system.IsPlaying(), !c.expired);
        // Nobody calls Stop and the three particles are still in storage; the answer follows from
        // the clock alone.
        EXPECT_EQ(system.IsStopped(), c.expired);
        EXPECT_EQ(system.IsAliveSingle(), !c.expired);
        EXPECT_FALSE(system.IsPaused());
    }
}

TEST_F(ParticleSystemTest, TheLiveListMovesItsLastEntryIntoAFreedPlace)
{
    ParticleSystem& a = AddSystem("a");
    ParticleSystem& b = AddSystem("b");
    ParticleSystem& c = AddSystem("c");
    for (ParticleSystem* system : {&a, &b, &c})
        system->AddToLiveList();
    // Adding a listed system again must do nothing, or the size below would be 4 and one system
    // would appear twice.
    a.AddToLiveList();
    dynamic_array<ParticleSystem*>& live = GetLiveParticleSystems();
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(b.GetLiveIndex(), 1);

    // The list is a, b, c. Taking out a at place 0 moves c from place 2 into the gap and updates
    // its stored index, while b stays at 1. Removal does not keep the order, so code walking the
    // list must not rely on it.
    a.RemoveFromLiveList();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(a.GetLiveIndex(), -1);
    EXPECT_EQ(live[0], &c);
    EXPECT_EQ(c.GetLiveIndex(), 0);
    EXPECT_EQ(live[size_t(b.GetLiveIndex())], &b);
    // Removing a system that is not listed must change nothing; its index of -1 is not a place in
    // the list.
    a.RemoveFromLiveList();
    EXPECT_EQ(live.size(), 2u);

    // Leaving the active hierarchy stops, clears and unlists.
    b.Play();
    GiveParticles(b, 2);
    b.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(b.GetLiveIndex(), -1);
    EXPECT_TRUE(b.IsStopped());
    EXPECT_EQ(b.GetParticles().GetParticleCount(), 0u);
    EXPECT_TRUE(b.GetState().needRestart);
    // c was listed by hand and never played, and it stays when b goes.
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], &c);
}

TEST_F(ParticleSystemTest, ALoadPlaysOnAwakeWhileTheWorldPlaysAndListsASystemWithWork)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool worldPlaying;
        bool playOnAwake;
        size_t particles;
        bool playing;
        bool listed;
    };
    // Only the first row plays: it needs a mode that runs the hooks, a playing world and play on
    // awake, all together. The last row does not play but is listed all the same, because its
    // three particles still need work.
    const Case cases[] = {
        {"loaded while playing", 8, true, true, 0, true, true},
        {"fresh objects are left alone", 0, true, true, 0, false, false},
        {"mode 16 is left alone", 16, true, true, 0, false, false},
        {"not playing on awake", 8, true, false, 0, false, false},
        {"world not playing", 8, false, true, 0, false, false},
        {"stopped with particles still listed", 8, false, true, 3, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous row may have left the world playing, and then the new system would start on
        // creation, before the load under test.
        SetWorldPlaying(false);
        ParticleSystem& system = AddSystem();
        system.GetReadOnlyState().playOnAwake = c.playOnAwake;
        GiveParticles(system, c.particles);
        // These two values are markers: a load that runs its hooks clears the flag and sets the
        // size to 0, and one that is left alone keeps true and 4.
        system.GetState().scriptModified = true;
        system.GetState().maxSize = 4.0f;
        SetWorldPlaying(c.worldPlaying);
        system.ApplyLoadedState(c.mode);
        EXPECT_EQ(system.IsPlaying(), c.playing);
        EXPECT_EQ(system.GetLiveIndex() >= 0, c.listed);
        const bool hooksRan = c.mode != 0 && c.mode != 16;
        EXPECT_EQ(system.GetState().scriptModified, !hooksRan);
        EXPECT_EQ(system.GetState().maxSize, hooksRan ? 0.0f : 4.0f);
        // Every row makes its own system and the earlier ones live on until TearDown, so each is
        // unlisted before the next row starts.
        system.RemoveFromLiveList();
    }
}

TEST_F(ParticleSystemTest, LoadedSettingsAreClampedByTheSystemsConsistencyCheck)
{
    ParticleSystem& system = AddSystem();
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.lengthInSec = 0.05f;
    settings.simulationSpeed = 200.0f;
    settings.looping = false;
    settings.prewarm = true;
    // Called directly, with no stored data involved: length goes up from 0.05 to 0.1, speed down
    // from 200 to 100, and prewarm is dropped because looping is off.
    system.CheckConsistency();
    EXPECT_EQ(settings.lengthInSec, 0.1f);
    EXPECT_EQ(settings.simulationSpeed, 100.0f);
    EXPECT_FALSE(settings.prewarm);
}

TEST_F(ParticleSystemTest, TheLastHolderOfTheParticlesFreesTheModulesWithThem)
{
    ParticleSystem& system = AddSystem();
    GiveParticles(system, 40);
    ParticleSystemParticles& particles = system.GetParticles();
    // Adds a second holder beside the system, so destroying the system lowers the count from 2 to
    // 1 and does not free the storage.
    particles.AddReference();
    // Copied out now, because the system cannot be asked for its label once it is destroyed.
    const MemLabelIdentifier label = system.GetMemoryLabel();
    GameObject* gameObject = system.GetGameObjectPtr();
    // The GameObject is destroyed here, so the fixture must forget it or TearDown would destroy it
    // a second time.
    m_GameObjects.clear();
    DestroyGameObject(*gameObject);

    // The system is gone; the storage and the modules block wait for the other holder.
    EXPECT_EQ(particles.GetReferenceCount(), 1);
    const int64_t held = GetMemoryManager().GetLiveBytes(label);
    // True means this was the last reference. The storage is gone after this, so the particles
    // reference must not be used again.
    EXPECT_TRUE(particles.Release());
    // The sizes of the two structs are a lower bound, as the buffers for the 40 particles may come
    // on top. That nothing at all remains is checked by the exact comparison in TearDown.
    EXPECT_GE(held - GetMemoryManager().GetLiveBytes(label), int64_t(sizeof(ParticleSystemModules) + sizeof(ParticleSystemParticles)));
}
