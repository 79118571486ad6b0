/*
 * Checks how the XR module hooks into the engine: its registration slot, the callbacks it adds,
 * the script bindings hook, and the creation and cleanup of the device manager. The callback
 * lists, the hook and the manager are process-wide, so the tests compare against values read
 * beforehand and take back entries they added. Creation and cleanup are called directly where the
 * manager's lifetime is tested, without going through the lists.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Device/XRModule.h"

namespace
{
void XRModuleTestFiller() {}

int s_BindingRegistrations = 0;
void CountBindingRegistration()
{
    ++s_BindingRegistrations;
}
} // namespace

TEST(XRModule, TheModuleFillsTheFirstVRSlot)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotVR1), &RegisterVRCallbacks);
}

TEST(XRModule, RegistrationAddsTheManagersCreationTheBindingsAndCleanup)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The lists may already hold entries, so the counts are taken first and the checks look for
    // one more in each.
    const int initializeCount = callbacks.initialize.GetCount();
    const int bindingsCount = callbacks.registerScriptBindings.GetCount();
    const int cleanupCount = callbacks.cleanup.GetCount();
    RegisterVRCallbacks();
    EXPECT_EQ(callbacks.initialize.GetCount(), initializeCount + 1);
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), bindingsCount + 1);
    EXPECT_EQ(callbacks.cleanup.GetCount(), cleanupCount + 1);
    EXPECT_TRUE(callbacks.initialize.Contains(&CreateVRDeviceManager));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterXRScriptBindings));
    EXPECT_TRUE(callbacks.cleanup.Contains(&CleanupXRModuleManager));
    callbacks.initialize.Unregister(&CreateVRDeviceManager);
    callbacks.registerScriptBindings.Unregister(&RegisterXRScriptBindings);
    callbacks.cleanup.Unregister(&CleanupXRModuleManager);
}

TEST(XRModule, TheBindingEntryRunsTheInstalledRegistrarAndNothingWithoutOne)
{
    // The hook is global, so the one found here is put back at the end whatever the test installs
    // in between.
    const XRScriptBindingsHook saved = GetXRScriptBindingsHook();
    SetXRScriptBindingsHook(nullptr);
    s_BindingRegistrations = 0;
    RegisterXRScriptBindings();
    EXPECT_EQ(s_BindingRegistrations, 0);
    SetXRScriptBindingsHook(&CountBindingRegistration);
    RegisterXRScriptBindings();
    EXPECT_EQ(s_BindingRegistrations, 1);
    SetXRScriptBindingsHook(saved);
}

TEST(XRModule, AFullInitialisationListLeavesTheManagerUncreated)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The runner's module registration may have run already: its entry is set aside meanwhile.
    const bool registeredBefore = callbacks.initialize.Contains(&CreateVRDeviceManager);
    if (registeredBefore)
        callbacks.initialize.Unregister(&CreateVRDeviceManager);
    // The filler takes each remaining place. If the list were five entries short of kMaxCallback,
    // free would be 5, and five fillers would leave no room for the manager's creation.
    const int free = CallbackArray<>::kMaxCallback - callbacks.initialize.GetCount();
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Register(&XRModuleTestFiller);
    {
        LogCapture log;
        RegisterVRCallbacks();
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_FALSE(callbacks.initialize.Contains(&CreateVRDeviceManager));
    // The same function was registered free times, so it is unregistered as many times.
    for (int i = 0; i < free; ++i)
        callbacks.initialize.Unregister(&XRModuleTestFiller);
    // Only the initialise list was filled up, so the cleanup entry is removed separately.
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
    XRDeviceManagerScriptServices& neutral = GetXRDeviceManagerScriptServices();
    EXPECT_TRUE(neutral.GetSupportedDevices().empty());
    CreateVRDeviceManager();
    VRDeviceManager* manager = GetVRDeviceManager();
    ASSERT_NE(manager, nullptr);
    // A second call must keep the existing manager, so the pointer stays the same.
    CreateVRDeviceManager();
    EXPECT_EQ(GetVRDeviceManager(), manager);
    // Scripts reach the manager while it exists: its supported list is the device list.
    EXPECT_NE(&GetXRDeviceManagerScriptServices(), &neutral);
    const dynamic_array<core::string> supported = GetXRDeviceManagerScriptServices().GetSupportedDevices();
    ASSERT_EQ(supported.size(), VRDeviceManager::BuildDeviceList().size());
    EXPECT_EQ(supported[0], VRDeviceManager::BuildDeviceList()[0]);
    // Cleanup must also switch the script services back, or scripts would still reach the freed
    // manager.
    CleanupXRModuleManager();
    EXPECT_EQ(GetVRDeviceManager(), nullptr);
    EXPECT_EQ(&GetXRDeviceManagerScriptServices(), &neutral);
}
