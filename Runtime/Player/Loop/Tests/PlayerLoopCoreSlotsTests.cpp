/*
 * Runs whole frames through PlayerLoop with the player's slot bodies registered, and checks what
 * they do and in which order. Fakes and hooks append short text events to one shared list; a test
 * filters that list by prefix, joins it and compares it with an expected string. Values that leave
 * no event, such as the frame count or a key's state, are read from their managers instead. The
 * hooks are plain functions, so they reach the list and their settings through file-level
 * variables that the fixture must set before a frame runs and clear afterwards.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Player/Loop/Tests/PlayerLoopFakes.h"
#include "Runtime/Player/Loop/Tests/PlayerLoopTestSupport.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The recorders below dereference this without a check, so it has to point at a live list whenever
// one of them is installed and a frame runs.
FrameEvents* g_Events = nullptr;

// The number is the phase mask as passed: in the expected strings 4 is the start of the frame, 1 a
// fixed step, 2 the update phase and 32 the end of the frame.
void RecordDelayedCalls(int32_t phaseMask)
{
    g_Events->push_back("delayed " + std::to_string(phaseMask));
}

// A null argument leaves out the parentheses, so a call without an argument reads "script
// Application.InvokeOnBeforeRender" and one with it "script SendMouseEvents.DoSendMouseEvents(1)".
void RecordScriptCall(const char* className, const char* methodName, const int32_t* intArgument)
{
    std::string event = std::string("script ") + className + "." + methodName;
    if (intArgument != nullptr)
        event += "(" + std::to_string(*intArgument) + ")";
    g_Events->push_back(event);
}

// The hook is a function pointer and cannot capture a test's local value, so tests steer its
// answer through this variable; the same holds for the vertical-sync count below.
bool g_UsesOnMouseEvents = false;
bool UsesOnMouseEvents() { return g_UsesOnMouseEvents; }

int32_t g_VSyncCount = 0;
int32_t CurrentVSyncCount() { return g_VSyncCount; }

// A slot function gets no argument that tells which entry called it. Making the entry a template
// parameter gives each entry its own function, whose event carries the number.
template <int32_t Entry>
void RecordHook()
{
    g_Events->push_back("hook " + std::to_string(Entry));
}

template <int32_t Entry>
void RecordDisplayHook(int32_t displayIndex)
{
    g_Events->push_back("hook " + std::to_string(Entry) + " display " + std::to_string(displayIndex));
}

// The events that begin with one of the prefixes, in order.
FrameEvents Only(const FrameEvents& events, std::initializer_list<const char*> prefixes)
{
    // The search is anchored at the start of the event: "Update" keeps "Update" but not
    // "LateUpdate", and "stats" does not keep "save stats". A prefix must therefore spell out the
    // event's beginning.
    FrameEvents kept;
    for (const std::string& event : events)
        for (const char* prefix : prefixes)
            if (event.rfind(prefix, 0) == 0)
            {
                kept.push_back(event);
                // Stops at the first matching prefix, as an event that begins with two of them
                // would otherwise be kept twice.
                break;
            }
    return kept;
}

// Turns a list into one string, so a failed comparison prints both sequences whole. No separator
// precedes the first event, and an empty list gives an empty string.
std::string Join(const FrameEvents& events)
{
    std::string text;
    for (const std::string& event : events)
        text += (text.empty() ? "" : ", ") + event;
    return text;
}

// Counts the synchronisation requests, so a test can tell a node that was not asked from one that
// was asked and failed.
class FakeClusterInput final : public ClusterInputInterface
{
public:
    bool ready = true;
    bool synchronizes = true;
    int synchronizations = 0;
    bool IsModulePresent() const override { return true; }
    bool IsNodeReady() override { return ready; }
    bool Synchronize() override
    {
        ++synchronizations;
        return synchronizes;
    }
};

// The player's own slot bodies registered into empty slots, with fake device, screen and
// rendering services and recording hooks; every seam is put back afterwards.
class PlayerLoopCoreSlotsTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        // Set before any recorder is installed, because the recorders write through it.
        g_Events = &events;
        SetFrameDeviceServices(&device);
        SetFrameScreenServices(&screen);
        SetFrameRenderingServices(&rendering);
        SetDelayedCallsUpdateHook(&RecordDelayedCalls);
        SetCoreScriptCallHook(&RecordScriptCall);
        SetUsesOnMouseEventsHook(&UsesOnMouseEvents);
        // File-level variables outlive a test, so the values an earlier test left are reset here.
        g_UsesOnMouseEvents = false;
        g_VSyncCount = 0;
        m_SavedBatchMode = InBatchMode();
        // Batch mode skips rendering, presenting and the pointer check, which most tests here
        // observe; a run started with that switch would otherwise fail them.
        SetBatchMode(false);
        m_SavedTargetFrameRate = GetTargetFrameRate();
        // The quality settings install their hook at static initialisation; it must survive.
        m_SavedVSyncCountHook = GetVSyncCountHook();
        // Detached so that the vertical-sync count does not depend on quality settings that happen
        // to be loaded; tests that need a count install their own hook.
        SetVSyncCountHook(nullptr);
        RegisterPlayerLoopSlots();
    }

    // The services and the event list are members of this fixture, while the seams are
    // process-wide. They are detached here, before the members are destroyed, and the recording
    // hooks go before the list pointer they use.
    void TearDown() override
    {
        SetTargetFrameRate(m_SavedTargetFrameRate);
        SetBatchMode(m_SavedBatchMode);
        SetVSyncCountHook(m_SavedVSyncCountHook);
        SetUsesOnMouseEventsHook(nullptr);
        SetCoreScriptCallHook(nullptr);
        SetDelayedCallsUpdateHook(nullptr);
        SetClusterInputInterface(nullptr);
        SetFrameRenderingServices(nullptr);
        SetFrameScreenServices(nullptr);
        SetFrameDeviceServices(nullptr);
        g_Events = nullptr;
        PlayerLoopTest::TearDown();
    }

    // One frame with `dueSteps` fixed steps; answers its events.
    FrameEvents RunFrame(int32_t dueSteps = 1)
    {
        InstallTimeManagerWithDueFixedSteps(dueSteps);
        // Cleared for each frame, so the result holds this frame alone; it is returned as a copy,
        // which the next call does not disturb.
        events.clear();
        PlayerLoop();
        return events;
    }

    // Declared ahead of the fakes, which are constructed from it.
    FrameEvents events;
    FakeFrameDevice device{events};
    FakeFrameScreen screen{events};
    FakeFrameRendering rendering{events};

private:
    bool m_SavedBatchMode = false;
    int32_t m_SavedTargetFrameRate = -1;
    VSyncCountHook m_SavedVSyncCountHook = nullptr;
};
} // namespace

// The changed-screen case traces as follows: frame 1 presents at its end, so frame 2 has nothing
// to present at its start. Frame 2 renders, then the change drops that image and asks for a
// present at once. Frame 3 therefore presents at its end, and frame 4 again starts with nothing
// pending.
TEST_F(PlayerLoopCoreSlotsTest, FramesArePresentedAsThePresentModeAndScreenChangesAsk)
{
    struct Case
    {
        const char* name;
        int32_t presentMode;
        int32_t frameWithScreenChange; // 0: none
        std::vector<std::string> frames; // begin, end and present calls of frames 1 to 4
    };
    const Case cases[] = {
        // Deferred: what start-up drew before the first frame counts as rendered and is presented at
        // its start; the first frame presents at its end, every later one at the start of the next.
        {"deferred", 0, 0, {"present -1, begin, end, present -1", "begin, end", "present -1, begin, end", "present -1, begin, end"}},
        {"immediate", 1, 0, {"begin, end, present -1", "begin, end, present -1", "begin, end, present -1", "begin, end, present -1"}},
        // An applied resolution change drops the frame's image and presents the next one at its end.
        {"deferred with a screen change", 0, 2, {"present -1, begin, end, present -1", "begin, end", "begin, end, present -1", "begin, end"}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // The defaults say that a frame is rendered and that the next present comes at once, which
        // the expected first frames rely on. Without the reset, a case would inherit the image
        // still waiting after the deferred case's fourth frame.
        GetPlayerLoopState() = PlayerLoopState{};
        device.presentMode = testCase.presentMode;
        for (size_t frame = 0; frame < testCase.frames.size(); ++frame)
        {
            // Frames count from 1 here, so a frameWithScreenChange of 0 matches none of them.
            screen.pendingRequest = static_cast<int32_t>(frame + 1) == testCase.frameWithScreenChange;
            EXPECT_EQ(Join(Only(RunFrame(), {"begin", "end", "present"})), testCase.frames[frame]) << "frame " << frame + 1;
        }
    }
}

// Immediate mode gives one present per frame, so the numbers rise in step with the frames. The
// number must reach the device before the present it belongs to. The present event carries 7 with
// the low-resolution blit and -1 without it.
TEST_F(PlayerLoopCoreSlotsTest, PresentingPassesTheLowResolutionBlitAndFrameNumbersWhenTheDeviceAsks)
{
    device.presentMode = 1;
    device.needsLowResolutionBlit = true;
    device.wantsFrameNumbers = true;
    EXPECT_EQ(Join(Only(RunFrame(), {"present", "frame number"})), "frame number 1, present 7");
    EXPECT_EQ(Join(Only(RunFrame(), {"present", "frame number"})), "frame number 2, present 7");
}

// Both reset slots stay registered in either mode and their bodies choose by the present mode. A
// single "stats" event per frame shows that the two do not both reset: entry 18 comes before
// rendering, entry 112 is the last position of the walk.
TEST_F(PlayerLoopCoreSlotsTest, FrameStatisticsAreResetEarlyForDeferredAndLateForImmediateDevices)
{
    for (int32_t mode : {0, 1})
    {
        device.presentMode = mode;
        const FrameEvents frame = Only(RunFrame(), {"stats", "begin"});
        EXPECT_EQ(Join(frame), mode == 0 ? "stats, begin" : "begin, stats") << "present mode " << mode;
    }
}

// The performance reports read the device's counts at the before-fixed-steps entry, which runs
// after the reset in both modes and before the frame renders: what they read is the copy the reset
// kept of the frame rendered last, and a collection runs through every render, as the devices
// count draws only then.
TEST_F(PlayerLoopCoreSlotsTest, TheFrameStatisticsResetKeepsTheRenderedFrameForTheNextFramesReadersAndStartsTheNextCollection)
{
    // Entry 38 stands in for a reader of the statistics. It runs after entry 18 but before
    // rendering and entry 112, so it follows a reset of the same frame in deferred mode and one of
    // the previous frame in immediate mode.
    SetPlayerLoopEntry(38, &RecordHook<38>);
    struct Case
    {
        int32_t presentMode;
        const char* frame;
    };
    const Case cases[] = {
        {0, "save stats, stats, start stats, hook 38, cameras 0"},
        {1, "hook 38, cameras 0, save stats, stats, start stats"},
    };
    for (const Case& testCase : cases)
    {
        device.presentMode = testCase.presentMode;
        EXPECT_EQ(Join(Only(RunFrame(), {"save stats", "stats", "start stats", "hook 38", "cameras 0"})), testCase.frame)
            << "present mode " << testCase.presentMode;
    }
    SetPlayerLoopEntry(38, nullptr);
}

// The cameras and the canvas overlay (hook 121) run once per active display, even in stereo. The
// pass with hook 122 and the splash runs twice: once before "stereo 1" and once between "stereo 1"
// and "stereo 0". Display 1 is inactive and must leave no event.
TEST_F(PlayerLoopCoreSlotsTest, EveryActiveDisplayGetsItsCamerasAndOverlaysTwiceInStereoThenTheCamerasFinishOnce)
{
    SetPlayerLoopDisplayEntry(kPlayerLoopHookCanvasOverlay, &RecordDisplayHook<kPlayerLoopHookCanvasOverlay>);
    SetPlayerLoopDisplayEntry(kPlayerLoopHookGUIPass, &RecordDisplayHook<kPlayerLoopHookGUIPass>);
    screen.activeDisplays = {true, false, true};
    screen.stereoscopic = true;
    // The percent sign is a placeholder for the display index. Each pass turns sRGB writing off
    // and on again around its drawing.
    const std::string overlay = "srgb off, hook 122 display %, splash, srgb on";
    std::string display;
    for (const char* index : {"0", "2"})
    {
        std::string pass = overlay;
        pass.replace(pass.find('%'), 1, index);
        // Each display's text starts with a separator, so the pieces can be appended straight
        // after "begin" in the expected string.
        display += std::string(", screen display ") + index + ", device display " + index + ", cameras " + index +
            ", hook 121 display " + index + ", " + pass + ", stereo 1, " + pass + ", stereo 0";
    }
    const FrameEvents frame = Only(RunFrame(), {"offscreen", "back buffer", "begin", "screen display", "device display",
                                                  "cameras", "hook", "srgb", "splash", "stereo", "upkeep"});
    EXPECT_EQ(Join(frame),
        "offscreen cameras, back buffer, begin" + display + ", cameras finished, upkeep, back buffer, screen display 0");
    // The switch must be back on after the last pass, or the next frame's cameras would draw with
    // it off.
    EXPECT_TRUE(device.sRGBWrite);
}

TEST_F(PlayerLoopCoreSlotsTest, ALostDeviceSkipsRenderingButTheRestOfTheFrameRuns)
{
    struct Case
    {
        bool recovers;
        bool rendered;
    };
    for (const Case& testCase : {Case{false, false}, Case{true, true}})
    {
        SCOPED_TRACE(testCase.recovers ? "recovers" : "stays lost");
        // Both cases begin the frame with a lost device; the flag below decides whether it comes
        // back in time for rendering.
        device.valid = false;
        device.recovers = testCase.recovers;
        LogCapture capture;
        const FrameEvents frame = RunFrame();
        const int lostMessages = capture.CountContaining("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        // One message is due when the frame is skipped and none when the device recovers. The loop
        // below also requires it to be a plain log entry, not a warning or an error.
        EXPECT_EQ(lostMessages, testCase.rendered ? 0 : 1);
        for (const CapturedLogEntry& entry : capture.Entries())
            EXPECT_EQ(entry.type, kLogTypeLog);
        EXPECT_EQ(Only(frame, {"cameras 0"}).size(), testCase.rendered ? 1u : 0u);
        // Behaviour, delayed-call and end-of-frame work is not held up by the device.
        EXPECT_EQ(Join(Only(frame, {"delayed"})), "delayed 4, delayed 1, delayed 2, delayed 2, delayed 32");
    }
}

// The second frame, outside batch mode, shows that the clearing depends on the switch: once
// rendering is on again, entry 97 must leave the intermediate renderers alone.
TEST_F(PlayerLoopCoreSlotsTest, BatchModeRendersAndPresentsNothingAndClearsIntermediateRenderers)
{
    SetBatchMode(true);
    const FrameEvents frame = RunFrame();
    EXPECT_TRUE(Only(frame, {"begin", "end", "present", "cameras", "pointer"}).empty()) << Join(frame);
    EXPECT_EQ(Join(Only(frame, {"clear intermediate"})), "clear intermediate");
    SetBatchMode(false);
    EXPECT_TRUE(Only(RunFrame(), {"clear intermediate"}).empty());
}

// The order matters because end-of-frame calls may still draw into the image that the screenshot
// reads. The first frame suits this check, as it presents at its end even on a deferred device.
TEST_F(PlayerLoopCoreSlotsTest, TheScreenshotIsTakenAfterTheEndOfFrameDelayedCallsAndBeforePresenting)
{
    const FrameEvents frame = RunFrame();
    // The first present is the previous frame's, early in the frame.
    EXPECT_EQ(Join(Only(frame, {"delayed 32", "screenshot", "present"})),
        "present -1, delayed 32, screenshot, present -1")
        << Join(frame);
}

// Each fixed step gives one pair, the delayed calls (entry 49) and then the queued tasks (entry
// 50): none for 0 steps, three for 3. "delayed 2" comes twice per frame, from entries 64 and 82,
// with the before-render call of entry 76 between them.
TEST_F(PlayerLoopCoreSlotsTest, DelayedCallsAndManagedCallsRunAtTheirPhasesPerFixedStep)
{
    struct Case
    {
        int32_t dueSteps;
        bool usesOnMouseEvents;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, "delayed 4, delayed 2, script Application.InvokeOnBeforeRender, delayed 2, delayed 32"},
        {1, true,
         "delayed 4, delayed 1, script QueltSynchronizationContext.ExecuteTasks, script SendMouseEvents.DoSendMouseEvents(1), "
         "delayed 2, script Application.InvokeOnBeforeRender, delayed 2, delayed 32"},
        {3, false,
         "delayed 4, delayed 1, script QueltSynchronizationContext.ExecuteTasks, delayed 1, "
         "script QueltSynchronizationContext.ExecuteTasks, delayed 1, script QueltSynchronizationContext.ExecuteTasks, "
         "delayed 2, script Application.InvokeOnBeforeRender, delayed 2, delayed 32"},
    };
    for (const Case& testCase : cases)
    {
        g_UsesOnMouseEvents = testCase.usesOnMouseEvents;
        EXPECT_EQ(Join(Only(RunFrame(testCase.dueSteps), {"delayed", "script"})), testCase.expected) << testCase.dueSteps << " steps";
    }
}

TEST_F(PlayerLoopCoreSlotsTest, TheSlotBodiesCallTheirHooksInOrder)
{
    struct Hook
    {
        int32_t entry;
        PlayerLoopFunction recorder;
    };
    // Entry 126 is left out because registering replaces: a recorder there would displace the
    // player's own function, whose script call marks the place instead. Entries 121 and 122 need a
    // display index and cannot be set through this table.
    const Hook hooks[] = {
        {102, &RecordHook<102>}, {117, &RecordHook<117>}, {118, &RecordHook<118>}, {119, &RecordHook<119>},
        {120, &RecordHook<120>}, {123, &RecordHook<123>}, {124, &RecordHook<124>}, {125, &RecordHook<125>},
        {127, &RecordHook<127>}, {128, &RecordHook<128>},
    };
    for (const Hook& hook : hooks)
        SetPlayerLoopEntry(hook.entry, hook.recorder);
    // The hooks fire in the order of the slots that call them, not by number: 128 from entry 23,
    // 123, 127 and 125 from entry 76, 117 and 118 from entry 78, 120 and 119 from entry 95, 124
    // from entry 98 and 102 from entry 113.
    EXPECT_EQ(Join(Only(RunFrame(), {"hook", "release", "script Application"})),
        "release textures 15, hook 128, hook 123, hook 127, hook 125, script Application.InvokeOnBeforeRender, "
        "hook 117, hook 118, hook 120, hook 119, hook 124, hook 102");
}

namespace
{
// Reports its module as present, so installing it is enough to count as an XR device; the flag
// separates a device that paces frames from one that leaves this to the player.
class FakeXRDevice final : public VRDeviceInterface
{
public:
    bool pacesFrames = false;
    bool IsModulePresent() const override { return true; }
    bool PacesFramesItself() const override { return pacesFrames; }
};
} // namespace

// With vertical sync the cap is the refresh rate divided by the count, so 60 Hz and count 2 give
// 30. Without it the target counts. Either result is held to at most 1000, as 2000 Hz and a target
// of 5000 show, and a target of 0 or less gives -1, no cap.
TEST_F(PlayerLoopCoreSlotsTest, TheFrameRateCapFollowsTheVerticalSyncCountElseTheTarget)
{
    struct Case
    {
        int32_t vSyncCount;
        int32_t refreshRate;
        int32_t target;
        float cap;
    };
    const Case cases[] = {
        {2, 60, -1, 30.0f},
        {2, 0, -1, 30.0f}, // an unknown refresh rate counts as 60 Hz
        {3, 100, -1, 100.0f / 3.0f},
        {1, 144, 30, 144.0f}, // the vertical sync wins over the target
        {1, 2000, -1, 1000.0f},
        {0, 60, 5000, 1000.0f},
        {0, 60, 45, 45.0f},
        {0, 60, 0, -1.0f},
        {0, 60, -1, -1.0f},
    };
    SetVSyncCountHook(&CurrentVSyncCount);
    for (const Case& testCase : cases)
    {
        g_VSyncCount = testCase.vSyncCount;
        screen.refreshRate = testCase.refreshRate;
        SetTargetFrameRate(testCase.target);
        EXPECT_EQ(GetFrameRateCap(), testCase.cap) << "v " << testCase.vSyncCount << " refresh " << testCase.refreshRate << " target " << testCase.target;
    }

    // An XR device that paces its own frames leaves only the target.
    FakeXRDevice xrDevice;
    // The count of 2 is ignored while the device paces frames, so the target of 45 applies. Once
    // the device is removed, the count is back in force and the last case's 60 Hz gives 30,
    // although the target is still 45.
    xrDevice.pacesFrames = true;
    SetVRDeviceInterface(&xrDevice);
    g_VSyncCount = 2;
    SetTargetFrameRate(45);
    EXPECT_EQ(GetFrameRateCap(), 45.0f);
    // The fake is a local object, so the interface must be cleared before it goes out of scope.
    SetVRDeviceInterface(nullptr);
    EXPECT_EQ(GetFrameRateCap(), 30.0f);
    SetTargetFrameRate(77);
    EXPECT_EQ(GetTargetFrameRate(), 77);
}

// The time slot hands its own counts to the limiter choice: a limiter that ran has moved the time
// manager's end of the last frame, one that stayed out has left it.
TEST_F(PlayerLoopCoreSlotsTest, TheTimeSlotRunsTheLimiterUnlessTheSwapIntervalOrAnXRDevicePacesTheFrame)
{
    enum XR
    {
        kNoXR,
        kXRPaces,
        kXRLeavesPacing,
    };
    struct Case
    {
        const char* name;
        int32_t vSyncCount;
        int32_t maxDeviceVSyncCount;
        XR xr;
        bool limited;
    };
    // The last row has the same counts as the first, yet the limiter runs: with an XR device
    // present, the swap interval is not considered.
    const Case cases[] = {
        {"swap interval 2 paces vertical-sync count 2", 2, 2, kNoXR, false},
        {"swap interval 1 is too short for count 2", 2, 1, kNoXR, true},
        {"no vertical sync", 0, 4, kNoXR, true},
        {"an XR device paces its frames", 2, 2, kXRPaces, false},
        {"an XR device leaves pacing to the player", 2, 2, kXRLeavesPacing, true},
    };
    SetVSyncCountHook(&CurrentVSyncCount);
    FakeXRDevice xrDevice;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        g_VSyncCount = testCase.vSyncCount;
        device.maxVSyncCount = testCase.maxDeviceVSyncCount;
        xrDevice.pacesFrames = testCase.xr == kXRPaces;
        SetVRDeviceInterface(testCase.xr == kNoXR ? nullptr : &xrDevice);
        // The frame is run by hand here, not through RunFrame, because the end time has to be read
        // from the new time manager before the frame starts.
        TimeManager& time = InstallTimeManagerWithDueFixedSteps(0);
        const double lastFrameEnd = time.GetLastFrameEndTime();
        PlayerLoop();
        EXPECT_EQ(time.GetLastFrameEndTime() != lastFrameEnd, testCase.limited);
    }
    SetVRDeviceInterface(nullptr);
}

// Checks the choice by itself, without a frame. A missing cap is treated differently in the two
// branches: without XR the limiter runs at 1000, with XR it is handed -1, which means no limit.
TEST(PlayerLoopFrameLimit, TheLimiterStaysOutWhereTheSwapIntervalOrAnXRDevicePacesTheFrame)
{
    struct Case
    {
        const char* name;
        int32_t vSyncCount;
        float cap;
        int32_t maxDeviceVSyncCount;
        bool xrPresent;
        bool xrPaces;
        bool runs;
        float framesPerSecond;
    };
    const Case cases[] = {
        {"swap interval 2 paces", 2, 30.0f, 2, false, false, false, 0.0f},
        {"swap interval too short", 2, 30.0f, 1, false, false, true, 30.0f},
        {"no vertical sync, capped target", 0, 1000.0f, 4, false, false, true, 1000.0f},
        {"no cap", 0, -1.0f, 4, false, false, true, 1000.0f},
        {"XR paces itself", 0, 60.0f, 0, true, true, false, 0.0f},
        {"XR leaves pacing to the player", 0, 45.0f, 0, true, false, true, 45.0f},
        {"XR without a cap", 0, -1.0f, 0, true, false, true, -1.0f},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        const FrameLimit limit = ChooseFrameLimit(testCase.vSyncCount, testCase.cap, testCase.maxDeviceVSyncCount, testCase.xrPresent, testCase.xrPaces);
        EXPECT_EQ(limit.runs, testCase.runs);
        // The rate has no meaning when the limiter stays out, so the 0 in those rows is not
        // compared.
        if (limit.runs)
        {
            EXPECT_EQ(limit.framesPerSecond, testCase.framesPerSecond);
        }
    }
}

TEST_F(PlayerLoopCoreSlotsTest, AClusterNodeThatIsNotReadyAndCannotSynchroniseSkipsTheTimeUpdate)
{
    struct Case
    {
        bool ready;
        bool synchronizes;
        int synchronizations;
        int framesCounted;
    };
    // A ready node is not asked to synchronise. A node that is not ready is asked once, and its
    // answer decides whether the time manager counts the frame: 1 on success, 0 on failure.
    const Case cases[] = {{true, false, 0, 1}, {false, true, 1, 1}, {false, false, 1, 0}};
    FakeClusterInput cluster;
    SetClusterInputInterface(&cluster);
    for (const Case& testCase : cases)
    {
        cluster.ready = testCase.ready;
        cluster.synchronizes = testCase.synchronizes;
        cluster.synchronizations = 0;
        TimeManager& time = InstallTimeManagerWithDueFixedSteps(0);
        const int32_t before = time.GetFrameCount();
        events.clear();
        PlayerLoop();
        EXPECT_EQ(cluster.synchronizations, testCase.synchronizations) << testCase.ready << testCase.synchronizes;
        EXPECT_EQ(time.GetFrameCount() - before, testCase.framesCounted) << testCase.ready << testCase.synchronizes;
    }
}

// Without such a camera the step must leave no event at all; with one it runs once in the frame.
TEST_F(PlayerLoopCoreSlotsTest, MotionVectorsAdvanceOnlyWhenACameraRendersThem)
{
    for (bool motionVectors : {false, true})
    {
        rendering.motionVectors = motionVectors;
        EXPECT_EQ(Only(RunFrame(), {"motion vectors"}).size(), motionVectors ? 1u : 0u);
    }
}

TEST_F(PlayerLoopCoreSlotsTest, ThePointerIsInsideTheWindowOnItsEdgesAndOutsideBeyondThem)
{
    struct Case
    {
        float x;
        float y;
        bool inside;
    };
    const Case cases[] = {{0.0f, 0.0f, true}, {640.0f, 480.0f, true}, {320.5f, 12.0f, true}, {-0.5f, 10.0f, false},
                          {10.0f, 480.5f, false}, {640.5f, 0.0f, false}};
    InputManager& input = InstallInputManager();
    for (const Case& testCase : cases)
    {
        input.mousePosition.x = testCase.x;
        input.mousePosition.y = testCase.y;
        EXPECT_EQ(Join(Only(RunFrame(), {"pointer"})), testCase.inside ? "pointer inside" : "pointer outside") << testCase.x << ", " << testCase.y;
    }
}

namespace
{
// Installed as a slot function to move the keyboard focus in the middle of a running frame, which
// a test cannot do from outside PlayerLoop.
void TakeTextFieldFocus()
{
    GetInputManager().textFieldInput = true;
}
} // namespace

// The reset compares the focus at entry 107 with the snapshot of entry 55. Only a change from
// unfocused to focused lets the key go; in the second case both readings are true, so the key
// stays held.
TEST_F(PlayerLoopCoreSlotsTest, HeldKeysAreLetGoWhenATextFieldTakesTheKeyboardDuringTheFrame)
{
    struct Case
    {
        const char* name;
        bool focusedBeforeTheFrame;
        bool focusDuringTheFrame;
        bool keyHeldAfterwards;
    };
    const Case cases[] = {
        {"focus taken after mid-frame", false, true, false},
        {"focus held since before mid-frame", true, true, true},
        {"no focus", false, false, true},
    };
    InputManager& input = InstallInputManager();
    constexpr KeyCode kKeyA = 97;
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        input.textFieldInput = testCase.focusedBeforeTheFrame;
        input.SetKeyState(kKeyA, true);
        // Entry 56 is called between the mid-frame snapshot (entry 55) and the reset (entry 107).
        SetPlayerLoopEntry(56, testCase.focusDuringTheFrame ? &TakeTextFieldFocus : nullptr);
        RunFrame();
        EXPECT_EQ(input.GetKey(kKeyA), testCase.keyHeldAfterwards);
        // The same input manager serves all cases, so the key is released and the input frame
        // closed before the next one.
        input.SetKeyState(kKeyA, false);
        input.EndFrame();
    }
}

namespace
{
// Stands in for ConstantForce (75): a behaviour in all three update lists that records each call.
class LoopRecordingBehaviour : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(LoopRecordingBehaviour, Behaviour)
public:
    LoopRecordingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
    {
    }

    void Update() override { g_Events->push_back("Update"); }
    void FixedUpdate() override { g_Events->push_back("FixedUpdate"); }
    void LateUpdate() override { g_Events->push_back("LateUpdate"); }
    void AddToManager() override
    {
        // The behaviour sits in three lists at the same time, so it needs a separate node for
        // each.
        GetUpdateBehaviourManager()->AddBehaviour(m_UpdateNode, 0);
        GetFixedUpdateBehaviourManager()->AddBehaviour(m_FixedNode, 0);
        GetLateUpdateBehaviourManager()->AddBehaviour(m_LateNode, 0);
    }
    void RemoveFromManager() override
    {
        // The nodes are members of the behaviour, so they must leave the lists before the object
        // is destroyed; otherwise the managers would walk into freed memory.
        m_UpdateNode.Unlink();
        m_FixedNode.Unlink();
        m_LateNode.Unlink();
    }

private:
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS(LoopRecordingBehaviour, 75)

TEST_F(PlayerLoopCoreSlotsTest, BehavioursRunFixedUpdatePerStepThenUpdateThenLateUpdateBetweenTheDelayedCalls)
{
    // Remembered so that the managers are destroyed at the end only if they did not exist before
    // this test.
    const bool managersExisted = GetUpdateBehaviourManager() != nullptr;
    CreateBehaviourManagers();
    Object* behaviour = CreateObjectOfType(LoopRecordingBehaviour::GetClassTypeRecord());
    static_cast<LoopRecordingBehaviour*>(behaviour)->AddToManager();

    // Two steps give two pairs, each with FixedUpdate (entry 42) ahead of the step's delayed calls
    // (entry 49). Update and LateUpdate run once however many steps were due, and the next check
    // shows that they also run with none.
    EXPECT_EQ(Join(Only(RunFrame(2), {"delayed", "Update", "FixedUpdate", "LateUpdate"})),
        "delayed 4, FixedUpdate, delayed 1, FixedUpdate, delayed 1, Update, delayed 2, LateUpdate, delayed 2, delayed 32");
    EXPECT_EQ(Join(Only(RunFrame(0), {"Update", "FixedUpdate", "LateUpdate"})), "Update, LateUpdate");

    static_cast<LoopRecordingBehaviour*>(behaviour)->RemoveFromManager();
    DestroyObjectInstance(behaviour);
    if (!managersExisted)
        DestroyBehaviourManagers();
}

using PlayerLoopNeutralSeamsTest = PlayerLoopTest;

// Before the device, screen and rendering layers install anything, a frame must still run its
// other work quietly: no device means no rendering and no lost-device message every frame.
TEST_F(PlayerLoopNeutralSeamsTest, WithNothingInstalledAFrameRunsItsOtherWorkAndLogsNothing)
{
    // The base fixture installs none of the services that the fixture above does, so batch mode,
    // the recorder and the list pointer are handled by hand here. Batch mode is off because it
    // would hide the rendering path under test.
    const bool batchMode = InBatchMode();
    SetBatchMode(false);
    FrameEvents frameEvents;
    g_Events = &frameEvents;
    SetDelayedCallsUpdateHook(&RecordDelayedCalls);
    RegisterPlayerLoopSlots();
    InstallTimeManagerWithDueFixedSteps(1);

    LogCapture capture;
    PlayerLoop();

    // The streamed text is evaluated only when the check fails, which means the list has an entry;
    // front() is therefore not called on an empty list.
    EXPECT_TRUE(capture.Entries().empty()) << capture.Entries().front().message;
    EXPECT_EQ(Join(frameEvents), "delayed 4, delayed 1, delayed 2, delayed 2, delayed 32");
    EXPECT_EQ(GetFrameRateCap(), -1.0f);

    // The hook goes before the pointer it writes through, and both before the local list ends with
    // the test.
    SetDelayedCallsUpdateHook(nullptr);
    g_Events = nullptr;
    SetBatchMode(batchMode);
}
