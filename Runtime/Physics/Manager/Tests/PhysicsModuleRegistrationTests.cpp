// The physics module among the optional modules: its registration slot, its three lifecycle entries
// and the module object they publish, and the player-loop entries its start-up installs, driven by
// the player loop itself.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"

namespace
{
void PhysicsModuleTestFiller() {}
int s_EarlierEntryRuns = 0;
void PhysicsModuleTestEarlierEntry()
{
    ++s_EarlierEntryRuns;
}

// The three lists' entries of the module, taken out (and put back at the end) so that a test sees
// only what it registers; the runner's own module registration may have added them already.
class PhysicsModuleCallbacksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleCallbacks& callbacks = GetModuleCallbacks();
        m_HadEntries = callbacks.initialize.Contains(&CreatePhysicsModuleInterface);
        RemoveEntries();
        m_HadClothService = GetClothModuleInterface().IsModulePresent();
        m_HadTerrainManager = GetTerrainModuleInterface().IsModulePresent();
        m_Bytes = GetMemoryLabelLiveBytes(kMemPhysics);
    }
    void TearDown() override
    {
        DestroyPhysicsModuleInterface();
        // The vehicles module's entry stays in the list a test invokes: its object goes too.
        DestroyVehiclesModuleInterface();
        // So does the cloth module's, unless it ran before the test.
        if (!m_HadClothService)
            DestroyClothModuleInterface();
        // And the terrain module's manager, which the list's start entries make.
        if (!m_HadTerrainManager)
            StopTerrainManager();
        RemoveEntries();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), m_Bytes);
        if (m_HadEntries)
            RegisterPhysicsModule();
    }
    static void RemoveEntries()
    {
        ModuleCallbacks& callbacks = GetModuleCallbacks();
        callbacks.registerScriptBindings.Unregister(&RegisterPhysicsScriptBindings);
        callbacks.initialize.Unregister(&CreatePhysicsModuleInterface);
        callbacks.cleanup.Unregister(&DestroyPhysicsModuleInterface);
    }

    bool m_HadEntries = false;
    bool m_HadClothService = false;
    bool m_HadTerrainManager = false;
    int64_t m_Bytes = 0;
};

TEST(PhysicsModuleRegistration, TheModuleFillsThePhysicsSlot)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotPhysics), &RegisterPhysicsModule);
}

TEST_F(PhysicsModuleCallbacksTest, RegistrationAddsOneEntryToEachListAndTheyPublishAndWithdrawTheModuleObject)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const int bindings = callbacks.registerScriptBindings.GetCount();
    const int initialize = callbacks.initialize.GetCount();
    const int cleanup = callbacks.cleanup.GetCount();
    RegisterPhysicsModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), bindings + 1);
    EXPECT_EQ(callbacks.initialize.GetCount(), initialize + 1);
    EXPECT_EQ(callbacks.cleanup.GetCount(), cleanup + 1);
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterPhysicsScriptBindings));
    ASSERT_TRUE(callbacks.initialize.Contains(&CreatePhysicsModuleInterface));
    ASSERT_TRUE(callbacks.cleanup.Contains(&DestroyPhysicsModuleInterface));

    EXPECT_FALSE(GetPhysicsModuleInterface().IsModulePresent());
    CreatePhysicsModuleInterface();
    PhysicsModuleInterface& published = GetPhysicsModuleInterface();
    EXPECT_TRUE(published.IsModulePresent());
    // A second initialisation keeps the object it published.
    CreatePhysicsModuleInterface();
    EXPECT_EQ(&GetPhysicsModuleInterface(), &published);
    // What the module does not build yet answers as the stand-in does.
    EXPECT_EQ(published.CreateHeightField(PhysicsHeightFieldDescription()), nullptr);
    DestroyPhysicsModuleInterface();
    EXPECT_FALSE(GetPhysicsModuleInterface().IsModulePresent());
    DestroyPhysicsModuleInterface();
}

TEST_F(PhysicsModuleCallbacksTest, AFullInitialisationListRefusesThatEntryAndKeepsTheOthers)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The list holds one entry of the test's own, so that invoking it starts no other module of
    // the runner (their objects would outlive the test).
    const CallbackArray<> saved = callbacks.initialize;
    callbacks.initialize = CallbackArray<>();
    s_EarlierEntryRuns = 0;
    callbacks.initialize.Register(&PhysicsModuleTestEarlierEntry);
    const int free = CallbackArray<>::kMaxCallback - callbacks.initialize.GetCount();
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Register(&PhysicsModuleTestFiller);
    {
        LogCapture log;
        RegisterPhysicsModule();
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_FALSE(callbacks.initialize.Contains(&CreatePhysicsModuleInterface));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterPhysicsScriptBindings));
    EXPECT_TRUE(callbacks.cleanup.Contains(&DestroyPhysicsModuleInterface));
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Unregister(&PhysicsModuleTestFiller);
    // The entry already in the list still runs.
    callbacks.initialize.Invoke();
    EXPECT_EQ(s_EarlierEntryRuns, 1);
    EXPECT_FALSE(GetPhysicsModuleInterface().IsModulePresent());
    callbacks.initialize = saved;
}

// The module started, the player loop holding only the physics entries, and a time manager whose
// clock makes a chosen number of fixed steps due.
class PhysicsPlayerLoopTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        m_SavedSlots = GetPlayerLoopSlots();
        m_SavedTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        PhysicsModuleTest::SetUp();
        const PlayerLoopSlots started = GetPlayerLoopSlots();
        ClearPlayerLoopSlots(GetPlayerLoopSlots());
        for (const int32_t entry : {kPreUpdate, kFixedUpdate, kPostUpdate})
        {
            EXPECT_NE(started.entries[entry], nullptr) << "entry " << entry;
            SetPlayerLoopEntry(entry, started.entries[entry]);
        }
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        m_Time->Reset();
        m_Time->ApplyLoadedState(0);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        for (const int32_t entry : {kPreUpdate, kFixedUpdate, kPostUpdate})
            EXPECT_EQ(GetPlayerLoopSlots().entries[entry], nullptr) << "entry " << entry << " outlived the module";
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_SavedTime);
        DestroyObjectInstance(m_Time);
        GetPlayerLoopSlots() = m_SavedSlots;
    }

    /// One frame of the player loop with `steps` fixed steps of 0.02 s due.
    void RunFrameWithDueSteps(int32_t steps)
    {
        m_Time->RestartClocks(true);
        // After a restart a step is due at fixed time 0, then one per whole step the frame clock
        // is ahead; the half step keeps rounding out of it.
        if (steps > 0)
            m_Time->SetFrameTime(0.02 * (steps - 1) + 0.01);
        else
            while (m_Time->StepFixedTime())
            {
            }
        PlayerLoop();
    }

    static constexpr int32_t kPreUpdate = 34;
    static constexpr int32_t kFixedUpdate = 46;
    static constexpr int32_t kPostUpdate = 53;
    PlayerLoopSlots m_SavedSlots{};
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
};

TEST_F(PhysicsPlayerLoopTest, EachDueFixedStepOfAFrameStepsTheBodies)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    constexpr int32_t kSteps = 3;
    RunFrameWithDueSteps(kSteps);
    // The kit's integration moves the body by g·dt²·n(n+1)/2 after n steps.
    const float dt = 0.02f;
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 5.0f - 9.81f * dt * dt * kSteps * (kSteps + 1) / 2.0f, 1e-5f);
    EXPECT_EQ(m_Manager->GetLastSimulationStep(), dt);

    // With automatic simulation off the fixed entry leaves the bodies where they are.
    const float y = ball.GetTransform()->GetPosition().y;
    m_Manager->SetAutoSimulation(false);
    RunFrameWithDueSteps(2);
    EXPECT_EQ(ball.GetTransform()->GetPosition().y, y);
}

TEST_F(PhysicsPlayerLoopTest, AFrameWithoutAPhysicsManagerOrWithoutDueStepsChangesNothing)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    RunFrameWithDueSteps(0);
    EXPECT_EQ(ball.GetTransform()->GetPosition().y, 5.0f);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr));
    {
        LogCapture log;
        RunFrameWithDueSteps(2);
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_EQ(ball.GetTransform()->GetPosition().y, 5.0f);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, m_Manager));
}
} // namespace
