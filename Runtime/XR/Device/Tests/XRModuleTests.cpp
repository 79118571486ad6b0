#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Device/XRModule.h"

namespace
{
void XRModuleTestFiller() {}
} // namespace

TEST(XRModule, TheModuleFillsTheFirstVRSlot)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotVR1), &RegisterVRCallbacks);
}

TEST(XRModule, RegistrationAddsTheManagersCreationAndCleanup)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const int initializeCount = callbacks.initialize.GetCount();
    const int cleanupCount = callbacks.cleanup.GetCount();
    RegisterVRCallbacks();
    EXPECT_EQ(callbacks.initialize.GetCount(), initializeCount + 1);
    EXPECT_EQ(callbacks.cleanup.GetCount(), cleanupCount + 1);
    EXPECT_TRUE(callbacks.initialize.Contains(&CreateVRDeviceManager));
    EXPECT_TRUE(callbacks.cleanup.Contains(&CleanupXRModuleManager));
    callbacks.initialize.Unregister(&CreateVRDeviceManager);
    callbacks.cleanup.Unregister(&CleanupXRModuleManager);
}

TEST(XRModule, AFullInitialisationListLeavesTheManagerUncreated)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The runner's module registration may have run already: its entry is set aside meanwhile.
    const bool registeredBefore = callbacks.initialize.Contains(&CreateVRDeviceManager);
    if (registeredBefore)
        callbacks.initialize.Unregister(&CreateVRDeviceManager);
    const int free = CallbackArray<>::kMaxCallback - callbacks.initialize.GetCount();
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Register(&XRModuleTestFiller);
    {
        LogCapture log;
        RegisterVRCallbacks();
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_FALSE(callbacks.initialize.Contains(&CreateVRDeviceManager));
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Unregister(&XRModuleTestFiller);
    callbacks.cleanup.Unregister(&CleanupXRModuleManager);
    if (registeredBefore)
        callbacks.initialize.Register(&CreateVRDeviceManager);

    // Without the manager, what would reach it does nothing.
    ASSERT_EQ(GetVRDeviceManager(), nullptr);
    dynamic_array<core::string> names;
    names.push_back(core::string("split"));
    LoadVRDeviceByName(names, true);
    EXPECT_EQ(GetVRDeviceManager(), nullptr);
}

TEST(XRModule, TheManagerIsCreatedOnceAndItsCleanupFreesIt)
{
    CreateVRDeviceManager();
    VRDeviceManager* manager = GetVRDeviceManager();
    ASSERT_NE(manager, nullptr);
    CreateVRDeviceManager();
    EXPECT_EQ(GetVRDeviceManager(), manager);
    CleanupXRModuleManager();
    EXPECT_EQ(GetVRDeviceManager(), nullptr);
}
