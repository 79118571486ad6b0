#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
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
        m_ParticleBytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    }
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

void GiveParticles(ParticleSystem& system, size_t count)
{
    ParticleSystemParticles& particles = system.GetParticles();
    particles.ReserveForCount(count);
    particles.Resize(count);
}
} // namespace

TEST_F(ParticleSystemManagerTest, TheEndOfFrameRetiresASystemAfterItsLastParticleAndRunsItsStopAction)
{
    struct Case
    {
        const char* name;
        int32_t stopAction;
        bool worldPlaying;
        bool subEmitter;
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
        UpdateAndFinishAllParticleSystems();
        EXPECT_TRUE(system.IsPlaying()) << "particles still live";
        EXPECT_GE(system.GetLiveIndex(), 0);

        system.GetParticles().Resize(0);
        FinishAllParticleSystems();
        EXPECT_TRUE(system.IsStopped());
        EXPECT_EQ(system.GetLiveIndex(), -1);
        EXPECT_EQ(gameObject->IsSelfActive(), c.activeAfter);
        EXPECT_EQ(FindObjectByInstanceID(gameObjectID, false), gameObject) << "nothing is destroyed before the delayed pass";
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
            collision.type = 1;
            collision.quality = c.quality;
            system.Play();
            GiveParticles(system, count);
            systems.push_back(&system);
        }
        DistributeParticleRaycastBudget(c.budget);
        std::vector<int32_t> budgets;
        for (ParticleSystem* system : systems)
            budgets.push_back(system->raycastBudget);
        EXPECT_EQ(budgets, c.expected);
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
    for (int32_t frame = 0; frame < 11; ++frame)
    {
        DistributeParticleRaycastBudget(100);
        if (system.raycastBudget != 0)
            frames.push_back(frame);
    }
    // The schedule restarts when the quality is first seen: four frames off, then one on.
    EXPECT_EQ(frames, (std::vector<int32_t>{4, 9}));
    system.Stop(kParticleStopEmittingAndClear);
}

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
    FlagParticleSubEmitters();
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

TEST_F(ParticleSystemManagerTest, TheModuleFillsItsLoopEntriesAndPublishesItsInterfaceWhileStarted)
{
    ParticleSystem& system = AddSystem();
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
    EXPECT_EQ(system.GetLiveIndex(), -1);
    EXPECT_EQ(slots.entries[kParticleUpdateLoopEntry], nullptr);
    EXPECT_EQ(slots.entries[kParticleFinishLoopEntry], nullptr);
    EXPECT_FALSE(GetParticleSystemModuleInterface().IsModulePresent());
}
