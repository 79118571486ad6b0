// The video module's registration: its slot is filled, it adds one initialise, one clean-up and
// one script-binding entry, initialisation installs both loop entries and clean-up takes only the target-texture
// entry off; the manager puts the decode material's release on the quit list once.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Manager/VideoModule.h"
#include "Runtime/Video/Output/VideoDecodePasses.h"

// The test process may already hold the video entries in the three shared lists, so the body notes
// what was there, takes the entries out, registers from a known state and restores the lists at
// the end.
TEST(VideoModule, FillsItsSlotAndAddsOneInitialiseCleanupAndScriptBindingEntry)
{
    // A static object's constructor in VideoModule.cpp sets this hook during static
    // initialisation, so it is expected here without any set-up call.
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotVideo), &RegisterVideoCallbacks);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    const bool initialiseListed = callbacks.initialize.Contains(&InitializeVideoModule);
    const bool cleanupListed = callbacks.cleanup.Contains(&CleanupVideoModule);
    const bool scriptingListed = callbacks.registerScriptBindings.Contains(&RegisterVideoModuleScripting);
    // Taking the entries out first makes the counts below a baseline without them, so "plus one"
    // holds whether or not they were registered before.
    callbacks.initialize.Unregister(&InitializeVideoModule);
    callbacks.cleanup.Unregister(&CleanupVideoModule);
    callbacks.registerScriptBindings.Unregister(&RegisterVideoModuleScripting);
    const int counts[3] = {callbacks.initialize.GetCount(), callbacks.cleanup.GetCount(), callbacks.registerScriptBindings.GetCount()};
    RegisterVideoCallbacks();
    EXPECT_EQ(counts[0] + 1, callbacks.initialize.GetCount());
    EXPECT_EQ(counts[1] + 1, callbacks.cleanup.GetCount());
    EXPECT_EQ(counts[2] + 1, callbacks.registerScriptBindings.GetCount());
    EXPECT_TRUE(callbacks.initialize.Contains(&InitializeVideoModule));
    EXPECT_TRUE(callbacks.cleanup.Contains(&CleanupVideoModule));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterVideoModuleScripting));
    // Only entries that were absent at the start are taken off. Those listed before stay, since
    // the registration above has put them back.
    if (!scriptingListed)
        callbacks.registerScriptBindings.Unregister(&RegisterVideoModuleScripting);
    if (!initialiseListed)
        callbacks.initialize.Unregister(&InitializeVideoModule);
    if (!cleanupListed)
        callbacks.cleanup.Unregister(&CleanupVideoModule);
}

TEST(VideoModule, InitialisationInstallsBothLoopEntriesAndCleanupRemovesTheTexturePass)
{
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    // Both slots are process-wide, so their functions are kept and put back at the end, including
    // null for an empty slot.
    const PlayerLoopFunction saved[2] = {slots.entries[kPlayerLoopEntryVideoUpdate],
        slots.entries[kPlayerLoopEntryVideoTargetTextures]};
    InitializeVideoModule();
    EXPECT_EQ(&RunVideoUpdateEntry, slots.entries[kPlayerLoopEntryVideoUpdate]);
    EXPECT_EQ(&RunVideoTargetTexturePass, slots.entries[kPlayerLoopEntryVideoTargetTextures]);
    // Without a manager or a device both entries do nothing.
    if (GetVideoManager() == nullptr)
    {
        // The guard matters because a live manager would really update its players here. The
        // second call does not look at the manager itself but goes through the installed module
        // interface.
        RunVideoUpdateEntry();
        RunVideoTargetTexturePass();
    }
    CleanupVideoModule();
    // The update entry may stay after clean-up because its function checks for a manager on each
    // call.
    EXPECT_EQ(&RunVideoUpdateEntry, slots.entries[kPlayerLoopEntryVideoUpdate]);
    EXPECT_EQ(nullptr, slots.entries[kPlayerLoopEntryVideoTargetTextures]);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoUpdate, saved[0]);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTargetTextures, saved[1]);
}

TEST(VideoModule, TheManagerListsTheDecodeMaterialReleaseForQuittingOnce)
{
    // With a manager alive, CreateVideoManager would do nothing and DestroyVideoManager would tear
    // down an object this test does not own.
    if (GetVideoManager() != nullptr)
        GTEST_SKIP() << "a manager of another test is alive";
    CallbackArray<>& quitting = GetCallbackRegistry().quitting;
    const bool listed = quitting.Contains(&ReleaseVideoDecodeMaterials);
    quitting.Unregister(&ReleaseVideoDecodeMaterials);
    const int count = quitting.GetCount();
    // Destroying the manager leaves the release on the quit list, so the second creation meets an
    // existing entry. Without the Contains check in CreateVideoManager the count would end at
    // count + 2.
    CreateVideoManager();
    DestroyVideoManager();
    CreateVideoManager();
    EXPECT_TRUE(quitting.Contains(&ReleaseVideoDecodeMaterials));
    EXPECT_EQ(count + 1, quitting.GetCount());
    DestroyVideoManager();
    if (!listed)
        quitting.Unregister(&ReleaseVideoDecodeMaterials);
}

namespace
{
// Counts the passes that get through RunVideoTargetTexturePass, in place of a manager with real
// players.
class CountingVideoModule final : public VideoModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void RenderTargetTextures() override { ++passes; }
    int passes = 0;
};
} // namespace

// The target-texture pass sits after the phase before rendering (93) and before the canvas
// render hooks (95), and reaches the module only with a device in a valid state.
TEST(VideoModule, TheTargetTexturePassRunsBeforeRenderingAndOnlyWithAValidDevice)
{
    int32_t position = -1;
    for (int32_t i = 0; i < kPlayerLoopPositionCount; ++i)
        if (kPlayerLoopOrder[i].entry == kPlayerLoopEntryVideoTargetTextures)
            position = i;
    // Both neighbours are read below, so the position must be neither the first nor the last. A
    // failed assertion returns here, before any global has been replaced.
    ASSERT_GT(position, 0);
    ASSERT_LT(position + 1, kPlayerLoopPositionCount);
    EXPECT_EQ(93, kPlayerLoopOrder[position - 1].entry);
    EXPECT_EQ(95, kPlayerLoopOrder[position + 1].entry);

    VideoModuleInterface* previousModule = &GetVideoModuleInterface();
    GfxDevice* previousDevice = GetGfxDevice();
    CountingVideoModule module;
    SetVideoModuleInterface(&module);
    // With no device the function returns before it asks for the module, so the count stays 0. The
    // next call differs only in the device, which shows that the device decides.
    SetGfxDevice(nullptr);
    RunVideoTargetTexturePass();
    EXPECT_EQ(0, module.passes);
    NullGfxDevice device;
    SetGfxDevice(&device);
    RunVideoTargetTexturePass();
    EXPECT_EQ(1, module.passes);
    // The device and the module are locals, so the globals must stop pointing at them before the
    // test returns.
    SetGfxDevice(previousDevice);
    // The getter yields a reference even when no module is installed, so IsModulePresent decides
    // between restoring the old module and setting null.
    SetVideoModuleInterface(previousModule->IsModulePresent() ? previousModule : nullptr);
}
