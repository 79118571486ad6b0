/*
 * Checks how the NScreen module creates, drives and tears down its bridge, with a shared memory
 * segment made by the test standing in for the remote host. The tests that start the module build
 * the environment first, then the host's segment where one is wanted, then the command line with
 * the screen number, because initialisation looks for all three. Each of them uses its own screen
 * number offset. Results are read from the outside: the global bridge pointer, one player loop
 * entry, the quitting callbacks and the captured console text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/XR/NScreen/NScreenBridge.h"
#include "Runtime/XR/NScreen/NScreenModule.h"
#include "Runtime/XR/NScreen/Tests/NScreenTestHost.h"

namespace
{
// Index of the player loop entry that holds the bridge's update while the module runs and null
// before and after.
constexpr int32_t kNScreenTestLoopEntry = 12;
} // namespace

TEST(NScreenModule, TheModuleFillsItsSlotAndRegistersTheBridgeClass)
{
    EnsureAllClassesRegistered();
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotVR3), &RegisterNScreenModule);
    const TypeRecord* record = NScreenBridge::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 280);
}

TEST(NScreenModule, WithoutTheOptionNothingOfTheBridgeIsMade)
{
    NScreenTestEnvironment environment;
    ScopedTestCommandLine commandLine({});
    InitializeNScreenModule();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kNScreenTestLoopEntry], nullptr);
}

TEST(NScreenModule, WithoutAHostThePlayerRunsOnWithoutTheBridge)
{
    NScreenTestEnvironment environment;
    ScopedTestCommandLine commandLine({"-nscreenid", std::to_string(NScreenTestScreenId(3))});
    // Capturing starts before the module does, since the message looked for below is written
    // during initialisation.
    ConsoleCapture console;
    InitializeNScreenModule();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kNScreenTestLoopEntry], nullptr);
    EXPECT_NE(console.Text().find("NScreenSharedMem: Unable to open shared memory"), std::string::npos);
}

TEST(NScreenModule, WithAHostTheBridgeRunsEveryFrameUntilCleanup)
{
    NScreenTestEnvironment environment;
    NScreenTestHost host(NScreenTestScreenId(4));
    ASSERT_TRUE(host.IsOpen());
    ScopedTestCommandLine commandLine({"-nscreenid", std::to_string(NScreenTestScreenId(4))});
    // Only the difference to this count is compared, so callbacks that others registered do not
    // disturb the test.
    const int quitEntries = GetCallbackRegistry().quitting.GetCount();
    InitializeNScreenModule();
    NScreenBridge* bridge = GetNScreenBridge();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetScreenId(), NScreenTestScreenId(4));
    EXPECT_EQ(bridge->GetHideFlags(), 61u);
    PlayerLoopFunction update = GetPlayerLoopSlots().entries[kNScreenTestLoopEntry];
    ASSERT_NE(update, nullptr);

    // One event is placed in the segment, code 97 with kind 4; a single update must carry it into
    // the input manager, where key 97 then reads as held.
    host.Header().keyEventCount = 1;
    host.Header().keyCodes[0] = 97;
    host.Header().keyKinds[0] = 4;
    update();
    EXPECT_TRUE(environment.input->GetKey(97));

    // Quitting disconnects; the clean-up destroys the bridge, empties the entry and leaves the list.
    EXPECT_EQ(GetCallbackRegistry().quitting.GetCount(), quitEntries + 1);
    CleanupNScreenModule();
    EXPECT_EQ(GetCallbackRegistry().quitting.GetCount(), quitEntries);
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kNScreenTestLoopEntry], nullptr);
}

TEST(NScreenModule, ABridgeTheEngineAlreadyDestroyedIsLeftAloneAtCleanup)
{
    NScreenTestEnvironment environment;
    NScreenTestHost host(NScreenTestScreenId(5));
    ASSERT_TRUE(host.IsOpen());
    ScopedTestCommandLine commandLine({"-nscreenid", std::to_string(NScreenTestScreenId(5))});
    InitializeNScreenModule();
    NScreenBridge* bridge = GetNScreenBridge();
    ASSERT_NE(bridge, nullptr);
    // The engine's clean-up deletes the remaining objects before the modules' clean-up runs.
    DestroyObjectInstance(bridge);
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    // The entry must outlive the bridge: the call goes straight through the pointer, so an entry
    // emptied by the destruction would crash here.
    GetPlayerLoopSlots().entries[kNScreenTestLoopEntry](); // the frame's update finds no bridge
    CleanupNScreenModule();
    EXPECT_EQ(GetPlayerLoopSlots().entries[kNScreenTestLoopEntry], nullptr);
}
