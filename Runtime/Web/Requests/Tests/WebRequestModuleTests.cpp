#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Bindings/WebRequestScriptBindings.h"
#include "Runtime/Web/Requests/WebRequestModule.h"
#include "Runtime/Web/Transport/CurlSetup.h"

TEST(WebRequestModule, TheModuleInitialisesTheManagerAndTakesTheEntryBeforeTheWorkerStep)
{
    ASSERT_EQ(nullptr, GetPlayerLoopSlots().entries[WebRequestManager::kPlayerLoopEntry]);
    InitializeWebRequestModule();
    EXPECT_TRUE(GetWebRequestManager()->IsInitialized());
    EXPECT_EQ(1, GetCurlGlobalUserCount());
    EXPECT_NE(nullptr, GetPlayerLoopSlots().entries[WebRequestManager::kPlayerLoopEntry]);
    // The entry pumps the manager; with no script handler it does nothing.
    GetPlayerLoopSlots().entries[WebRequestManager::kPlayerLoopEntry]();
    CleanupWebRequestModule();
    EXPECT_FALSE(GetWebRequestManager()->IsInitialized());
    EXPECT_EQ(0, GetCurlGlobalUserCount());
    EXPECT_EQ(nullptr, GetPlayerLoopSlots().entries[WebRequestManager::kPlayerLoopEntry]);
}

TEST(WebRequestModule, RegistrationAddsTheInitialiseBindingsAndCleanupEntries)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const int32_t initializeBefore = callbacks.initialize.GetCount();
    const int32_t bindingsBefore = callbacks.registerScriptBindings.GetCount();
    const int32_t cleanupBefore = callbacks.cleanup.GetCount();
    RegisterWebRequestCallbacks();
    EXPECT_EQ(initializeBefore + 1, callbacks.initialize.GetCount());
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterWebRequestScriptBindings));
    EXPECT_EQ(bindingsBefore + 1, callbacks.registerScriptBindings.GetCount());
    EXPECT_EQ(cleanupBefore + 1, callbacks.cleanup.GetCount());
    callbacks.initialize.Unregister(&InitializeWebRequestModule);
    callbacks.registerScriptBindings.Unregister(&RegisterWebRequestScriptBindings);
    callbacks.cleanup.Unregister(&CleanupWebRequestModule);
    EXPECT_EQ(initializeBefore, callbacks.initialize.GetCount());
}
