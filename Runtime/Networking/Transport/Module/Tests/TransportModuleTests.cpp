// The transport's module glue: its registration joins each engine list once, and the player-loop
// slot lives exactly as long as the global manager, calling the managed update once per playing
// frame and never after Shutdown.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Networking/Transport/Bindings/NetworkTransportBindings.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Networking/Transport/Module/TransportModule.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// What the slot asked of the managed side.
int g_Finds = 0;
int g_Invokes = 0;
bool g_MethodExists = true;
int g_Method = 0;

void* CountingFind()
{
    ++g_Finds;
    return g_MethodExists ? &g_Method : nullptr;
}

void CountingInvoke(void* method)
{
    EXPECT_EQ(method, &g_Method);
    ++g_Invokes;
}

// Counts the calls of a method the real lookup found, then makes the real call.
void CountingRealInvoke(void* method)
{
    ASSERT_NE(method, nullptr);
    ++g_Invokes;
    ManagedMethodCall call;
    call.InitForMethod(static_cast<ScriptingMethodPtr>(method));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
}

// The real loop walks a record holding only what the test installs, with the counting managed
// calls in place of the runtime's.
class TransportModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedSlots = GetPlayerLoopSlots();
        ClearPlayerLoopSlots(GetPlayerLoopSlots());
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        g_Finds = 0;
        g_Invokes = 0;
        g_MethodExists = true;
        SetTransportScriptUpdateCalls(TransportScriptUpdateCalls{&CountingFind, &CountingInvoke});
        m_Config.m_ReactorModel = kPollReactor;
    }
    void TearDown() override
    {
        TransportManager::Shutdown();
        SetTransportScriptUpdateCalls(TransportScriptUpdateCalls{nullptr, nullptr});
        SetWorldPlaying(m_WasPlaying);
        GetPlayerLoopSlots() = m_SavedSlots;
    }

    PlayerLoopFunction Entry() const { return GetPlayerLoopSlots().entries[kPlayerLoopEntryTransport]; }

    GlobalConfig m_Config;

private:
    PlayerLoopSlots m_SavedSlots{};
    bool m_WasPlaying = true;
};
} // namespace

TEST_F(TransportModuleTest, TheModuleFillsItsSlotAndJoinsEachEngineListOnce)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotMultiplayerTransport), &RegisterTransportCallbacks);

    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const int initializeBefore = callbacks.initialize.GetCount();
    const int cleanupBefore = callbacks.cleanup.GetCount();
    RegisterTransportCallbacks();
    const int initializeAfter = callbacks.initialize.GetCount();
    const int cleanupAfter = callbacks.cleanup.GetCount();
    // The engine may have registered the module already; either way one call adds at most one each.
    EXPECT_LE(initializeAfter, initializeBefore + 1);
    EXPECT_LE(cleanupAfter, cleanupBefore + 1);
    // The script bindings join their list exactly once, whoever registered first.
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterNetworkTransportBindings));
    const int bindingsAfter = callbacks.registerScriptBindings.GetCount();
    RegisterTransportCallbacks();
    RegisterTransportCallbacks();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), bindingsAfter);
    EXPECT_EQ(callbacks.initialize.GetCount(), initializeAfter);
    EXPECT_EQ(callbacks.cleanup.GetCount(), cleanupAfter);
    // The engine's own run of both lists finds the module's entries harmless without a manager.
    callbacks.initialize.Invoke();
    callbacks.cleanup.Invoke();
    EXPECT_EQ(TransportManager::GetGlobal(), nullptr);
    EXPECT_EQ(Entry(), nullptr);
}

TEST_F(TransportModuleTest, InitAndShutdownLeaveEveryListTheyJoinAtItsOldCount)
{
    const int pauseBefore = GetCallbackRegistry().playerPause.GetCount();
    for (int round = 0; round < 2; ++round)
    {
        TransportManager::Init(&m_Config);
        EXPECT_EQ(Entry(), &TransportPlayerLoopUpdate);
        EXPECT_EQ(GetCallbackRegistry().playerPause.GetCount(), pauseBefore + 1);
        PlayerLoop();
        TransportManager::Shutdown();
        EXPECT_EQ(Entry(), nullptr) << "round " << round;
        EXPECT_EQ(GetCallbackRegistry().playerPause.GetCount(), pauseBefore) << "round " << round;
        EXPECT_FALSE(GetMultiplayerTransport().IsModulePresent());
    }
}

TEST_F(TransportModuleTest, TheLoopCallsTheManagedUpdateOncePerPlayingFrameWhileTheManagerLives)
{
    // Without a manager the slot is empty: frames call nothing.
    PlayerLoop();
    EXPECT_EQ(g_Finds + g_Invokes, 0);

    TransportManager::Init(&m_Config);
    PlayerLoop();
    EXPECT_EQ(g_Finds, 1);
    EXPECT_EQ(g_Invokes, 1);
    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();
    EXPECT_EQ(g_Finds, 1) << "a cached method is not looked up again";
    EXPECT_EQ(g_Invokes, 5);

    // A frame in which the world does not play calls nothing.
    SetWorldPlaying(false);
    PlayerLoop();
    SetWorldPlaying(true);
    EXPECT_EQ(g_Invokes, 5);

    // Once the scripting classes are cleaned up (a domain unload) nothing stale is invoked; their
    // refresh finds the method again.
    ClearCommonScriptingClasses();
    PlayerLoop();
    EXPECT_EQ(g_Invokes, 5);
    EXPECT_EQ(g_Finds, 2) << "a forgotten method is looked up again";
    PlayerLoop();
    EXPECT_EQ(g_Invokes, 6);

    TransportManager::Shutdown();
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_EQ(g_Invokes, 6);
    EXPECT_EQ(g_Finds, 2);
}

TEST_F(TransportModuleTest, WithoutAManagedRuntimeTheRealLookupFindsNothingAndTheFrameRunsOn)
{
    SetTransportScriptUpdateCalls(TransportScriptUpdateCalls{nullptr, nullptr});
    TransportManager::Init(&m_Config);
    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    EXPECT_EQ(Entry(), &TransportPlayerLoopUpdate);
}

// On the real runtime, with the networking assembly loaded, the module's own lookup finds the
// update: every playing frame calls it.
TEST_F(TransportModuleTest, WithTheNetworkingAssemblyLoadedTheRealLookupFindsTheUpdateAndEveryPlayingFrameCallsIt)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    SetTransportScriptUpdateCalls(TransportScriptUpdateCalls{nullptr, &CountingRealInvoke});
    TransportManager::Init(&m_Config);
    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();
    EXPECT_EQ(g_Invokes, 4);
    TransportManager::Shutdown();
    PlayerLoop();
    EXPECT_EQ(g_Invokes, 4);

    // The module's own call of the method it found runs every frame without fault.
    SetTransportScriptUpdateCalls(TransportScriptUpdateCalls{nullptr, nullptr});
    TransportManager::Init(&m_Config);
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_EQ(Entry(), &TransportPlayerLoopUpdate);
}

TEST_F(TransportModuleTest, AMissingManagedUpdateIsLookedUpAgainEveryPlayingFrameAndCalledOnceFound)
{
    g_MethodExists = false;
    TransportManager::Init(&m_Config);
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_EQ(g_Finds, 3);
    EXPECT_EQ(g_Invokes, 0);

    g_MethodExists = true;
    PlayerLoop(); // found: called from the next frame on
    EXPECT_EQ(g_Invokes, 0);
    PlayerLoop();
    EXPECT_EQ(g_Finds, 4);
    EXPECT_EQ(g_Invokes, 1);
}
