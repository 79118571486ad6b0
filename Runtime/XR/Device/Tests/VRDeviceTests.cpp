/*
 * Tests VRDevice on its own against a scripted device whose answers each test sets and whose
 * received events it reads back. Answers go into the script before Initialise, which starts the
 * device; the device is active only when it is both enabled and present. Most checks compare the
 * exact list of events, so their order and the absence of extra ones count as much as their
 * arguments. Callbacks are plain functions, so what they hear is kept in file-level variables that
 * the tests reset. Helpers stand in for the screen and the audio module and are published globally
 * for the length of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"

namespace
{
// Supplies the window size that eye textures fall back to when the device gives no size of its
// own.
class VRDeviceTestScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return 800; }
    int32_t GetScreenHeight() const override { return 600; }
};

// Event arguments are 32-bit words, and a scale travels as the bits of its float: 0x3F800000 is
// 1.0. Copying the bytes avoids both a numeric conversion and an aliasing violation.
float VRTestFloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A device over the scripted kind; the test sets the answers before Initialise.
class VRDeviceTest : public ::testing::Test
{
protected:
    // Tests go on to change m_Script after this and still see the effect, so the definition has to
    // draw its answers from the script when the device starts, not here.
    void SetUp() override { m_Definition = m_Script.Definition("scripted"); }
    void TearDown() override
    {
        // Null when the test made no device here or has already deleted it. The screen services
        // are withdrawn last, because Shutdown may still ask them to restore the orientation.
        if (m_Device != nullptr)
        {
            m_Device->Shutdown();
            delete m_Device;
        }
        SetFrameScreenServices(nullptr);
    }
    VRDevice& Make()
    {
        // TearDown deletes whatever m_Device points to, so a test calls this once and does not
        // delete the device without setting the pointer to null.
        m_Device = new VRDevice(&m_Definition);
        return *m_Device;
    }
    VRDevice& MakeInitialised(bool enable = true)
    {
        VRDevice& device = Make();
        EXPECT_TRUE(device.Initialise(enable));
        // Removes the events of the start itself, so a test sees only those it causes. A test that
        // wants the activation events uses Make and calls Initialise on its own.
        m_Script.events.clear();
        return device;
    }

    ScriptedVRDevice m_Script;
    QueltVRDeviceDefinition m_Definition = {};
    VRDevice* m_Device = nullptr;
};
} // namespace

TEST_F(VRDeviceTest, ANewDeviceIsInactiveWithItsDefaultsAndCallsNothing)
{
    VRDevice& device = Make();
    EXPECT_FALSE(device.GetActive());
    EXPECT_FALSE(device.GetEnabled());
    // -1 means that no answer about the user has been received yet.
    EXPECT_EQ(device.GetUserPresence(), -1);
    EXPECT_TRUE(device.GetShowDeviceView());
    EXPECT_TRUE(device.GetStereoRenderingEnabled());
    EXPECT_TRUE(device.GetFrameEnded());
    EXPECT_FLOAT_EQ(device.GetEyeTextureResolutionScale(), 1.0f);
    EXPECT_FLOAT_EQ(device.GetRenderViewportScale(), 1.0f);
    EXPECT_FLOAT_EQ(device.GetOcclusionMaskScale(), 1.0f);
    EXPECT_FLOAT_EQ(device.GetFovZoomFactor(), 1.0f);
    EXPECT_FLOAT_EQ(device.GetStereoSeparation(), 0.064f);
    EXPECT_FLOAT_EQ(device.GetRefreshRate(), 0.0f);
    EXPECT_EQ(device.GetFamily(), core::string("scripted"));
    // Building the device must not reach into device code; that waits for Initialise.
    EXPECT_EQ(m_Script.initializeCalls, 0);
}

TEST_F(VRDeviceTest, SettersClampAndIgnoreChangesWithinTheTolerance)
{
    struct Row
    {
        const char* setting;
        float value;
        float stored;
    };
    // Comparisons with NaN are false, so a careless clamp would let it through. It is expected to
    // land on the lower bound: 0.01 for the resolution and 0 for the viewport.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"resolution", 1.0000005f, 1.0f}, // within 1e-6: no change
        {"resolution", 1.4f, 1.4f},
        {"resolution", 20.0f, 10.0f},     // the textures are made at 10 at most
        {"resolution", -3.0f, 0.01f},
        {"resolution", nan, 0.01f},
        {"viewport", 1.7f, 1.0f},
        {"viewport", -0.2f, 0.0f},
        {"viewport", nan, 0.0f},
        {"viewport", 0.5f, 0.5f},
        {"occlusion", 0.5f, 1.0f},
        {"occlusion", 1.5f, 1.5f},
        {"zoom", 0.5f, 1.0f},
        {"zoom", 1.5f, 1.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.setting) + " " + std::to_string(row.value));
        // A fresh device for each row, so that each value is measured against the default of 1 and
        // not against the row before.
        VRDevice device(&m_Definition);
        const std::string setting = row.setting;
        if (setting == "resolution")
        {
            device.SetEyeTextureResolutionScale(row.value);
            EXPECT_FLOAT_EQ(device.GetEyeTextureResolutionScale(), row.stored);
        }
        else if (setting == "viewport")
        {
            device.SetRenderViewportScale(row.value);
            EXPECT_FLOAT_EQ(device.GetRenderViewportScale(), row.stored);
        }
        else if (setting == "occlusion")
        {
            device.SetOcclusionMaskScale(row.value);
            EXPECT_FLOAT_EQ(device.GetOcclusionMaskScale(), row.stored);
        }
        else
        {
            // A setting name that matches none of the three above ends up here as the zoom.
            device.SetFovZoomFactor(row.value);
            EXPECT_FLOAT_EQ(device.GetFovZoomFactor(), row.stored);
        }
    }
}

TEST_F(VRDeviceTest, ScaleChangesSendTheirEventsOnlyWhenTheyChangeSomething)
{
    VRDevice& device = MakeInitialised();
    ASSERT_TRUE(device.GetActive());
    // The change of about 0.0000005 is under the tolerance, so neither the event nor the dirty
    // mark may appear; a false dirty mark would announce new eye textures for nothing.
    device.SetEyeTextureResolutionScale(1.0000005f);
    EXPECT_TRUE(m_Script.events.empty());
    EXPECT_FALSE(device.GetEyeTexturesDirty());

    device.SetEyeTextureResolutionScale(1.5f);
    ASSERT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventResolutionScale}));
    // The second half of a recorded event is its argument, here the bits of the new scale.
    EXPECT_FLOAT_EQ(VRTestFloatOf(m_Script.events[0].second), 1.5f);
    EXPECT_TRUE(device.GetEyeTexturesDirty());

    m_Script.events.clear();
    // The value is clamped before it is compared: 1.7 becomes 1, equals the stored 1 and so sends
    // nothing.
    device.SetRenderViewportScale(1.7f); // stored as 1, which it already is
    EXPECT_TRUE(m_Script.events.empty());
    device.SetRenderViewportScale(0.25f);
    ASSERT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventRenderViewportScale}));
    EXPECT_FLOAT_EQ(VRTestFloatOf(m_Script.events[0].second), 0.25f);
}

TEST_F(VRDeviceTest, TheViewportScaleEventGoesOutAlsoWhenInactive)
{
    VRDevice& device = MakeInitialised(false);
    ASSERT_FALSE(device.GetActive());
    device.SetRenderViewportScale(0.5f);
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventRenderViewportScale}));
    m_Script.events.clear();
    // These two setters, unlike the viewport scale, keep quiet while the device is inactive.
    device.SetEyeTextureResolutionScale(2.0f);
    device.SetShowDeviceView(false);
    EXPECT_TRUE(m_Script.events.empty());
}

TEST_F(VRDeviceTest, EyeTextureSizesScaleTheBlockSizeOrFollowTheWindow)
{
    VRDeviceTestScreen screen;
    SetFrameScreenServices(&screen);
    VRDevice& device = Make();
    // The block gives no eye size at this point, so the 800 x 600 window is used at scale 1.
    EXPECT_EQ(device.GetEyeTextureWidth(), 800);
    EXPECT_EQ(device.GetEyeTextureHeight(), 600);

    device.GetCallbacks().eyeTextureWidth = 1512;
    device.GetCallbacks().eyeTextureHeight = 1680;
    device.SetEyeTextureResolutionScale(1.4f);
    EXPECT_EQ(device.GetEyeTextureWidth(), 2117); // 1512 x 1.4 + 0.5 = 2117.3
    EXPECT_EQ(device.GetEyeTextureHeight(), 2352);

    // Sizes from device code may be anything: the product stays a valid size.
    device.GetCallbacks().eyeTextureWidth = 2147483647;
    device.GetCallbacks().eyeTextureHeight = -1680;
    // 2147483647 x 1.4 is about 3 billion, more than a 32-bit integer holds, so it is held at the
    // maximum. The negative height is raised to 0.
    EXPECT_EQ(device.GetEyeTextureWidth(), 2147483647);
    EXPECT_EQ(device.GetEyeTextureHeight(), 0);
    // Shutting down puts the screen's orientation back: while this test's screen still lives.
    device.Shutdown();
    // The local screen is gone by the time TearDown runs, so the device is ended here. The null
    // pointer tells TearDown that there is nothing left to shut down.
    delete m_Device;
    m_Device = nullptr;
    SetFrameScreenServices(nullptr);
}

TEST_F(VRDeviceTest, TheModelNameIsReadWithinItsSixtyFourBytes)
{
    VRDevice& device = Make();
    // Fills the array completely, leaving no terminating zero inside it, so the length must come
    // from the size of the array.
    std::memset(device.GetCallbacks().modelName, 'M', sizeof(device.GetCallbacks().modelName));
    device.GetCallbacks().fieldOfView = 90.0f; // the bytes after the name
    EXPECT_EQ(device.GetModel(), core::string(std::string(64, 'M').c_str()));
}

TEST_F(VRDeviceTest, InitialiseFailsWithoutChangingAnythingWhenTheDeviceRefuses)
{
    m_Script.initializeAnswer = false;
    VRDevice& device = Make();
    EXPECT_FALSE(device.Initialise(true));
    EXPECT_FALSE(device.GetActive());
    EXPECT_FALSE(device.GetEnabled());
    // A refused start must leave no hook behind, or the player loop would call into a device that
    // never came up.
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopHookXRFrame], nullptr);
}

TEST_F(VRDeviceTest, InitialiseDisabledInstallsTheHooksAndEnablingActivates)
{
    m_Script.block.renderScaleIncrement = 0.4f;
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialise(false));
    EXPECT_FALSE(device.GetActive());
    // The block's increment is added to the default scale: 1 + 0.4 = 1.4. This happens at
    // Initialise, although the device is not enabled yet.
    EXPECT_FLOAT_EQ(device.GetEyeTextureResolutionScale(), 1.4f);
    for (int32_t entry : {28, 45, int32_t(kPlayerLoopHookXRBeforeRender), int32_t(kPlayerLoopHookXREndOfFrame),
             int32_t(kPlayerLoopHookXRFrame)})
        EXPECT_NE(GetPlayerLoopSlots().entries[entry], nullptr) << entry;

    device.SetEnabled(true);
    EXPECT_TRUE(device.GetActive());
    EXPECT_TRUE(device.GetPresent());
    // The drain before the device information, then the activation event; a block without eye
    // texture sets creates none, so nothing is drained after it.
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventGraphicsThreadIdle, kVRDeviceEventActivated}));

    // Shutdown clears the same five entries and sends its own event after the others. TearDown
    // then calls it once more on this device.
    device.Shutdown();
    for (int32_t entry : {28, 45, int32_t(kPlayerLoopHookXRBeforeRender), int32_t(kPlayerLoopHookXREndOfFrame),
             int32_t(kPlayerLoopHookXRFrame)})
        EXPECT_EQ(GetPlayerLoopSlots().entries[entry], nullptr) << entry;
    EXPECT_EQ(m_Script.EventCodes().back(), kVRDeviceEventShutdown);
}

TEST_F(VRDeviceTest, AnAbsentDeviceStaysInactiveUntilItAppears)
{
    m_Script.present = false;
    // Initialise succeeds even though the device is absent. Enabled records what was asked for,
    // while active also needs the device to be present.
    VRDevice& device = MakeInitialised();
    EXPECT_FALSE(device.GetActive());
    EXPECT_TRUE(device.GetEnabled());
    device.UpdatePresence();
    EXPECT_FALSE(device.GetPresent());
    EXPECT_FALSE(device.GetActive());
}

TEST_F(VRDeviceTest, LosingThePresentDeviceDeactivatesItAndClearsTheModel)
{
    VRDevice& device = MakeInitialised();
    // The cast presents the name's 64 bytes as the char array that the helper takes.
    SetQueltVRDefinitionText(*reinterpret_cast<char(*)[64]>(device.GetCallbacks().modelName), "Model");
    ASSERT_TRUE(device.GetActive());
    m_Script.present = false;
    // Nothing polls the device in this test, so the loss is noticed only through this call. The
    // model goes with it, so that no name is reported for a device that is gone.
    device.UpdatePresence();
    EXPECT_FALSE(device.GetActive());
    EXPECT_EQ(device.GetModel(), core::string(""));
    EXPECT_EQ(m_Script.EventCodes().back(), kVRDeviceEventDeactivated);
}

namespace
{
std::vector<int32_t> s_VRTestPresenceHeard;
void VRTestPresenceChanged(int32_t presence)
{
    s_VRTestPresenceHeard.push_back(presence);
}
} // namespace

TEST_F(VRDeviceTest, UserPresenceFiresOnlyOnAChangeAfterTheFirstAnswer)
{
    m_Script.hasUserPresence = true;
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialise(false)); // inactive: activation asks nothing
    // Reached as the engine's callers reach it, through the interface.
    static_cast<VRDeviceInterface&>(device).GetUserPresenceCallbacks()->Register(&VRTestPresenceChanged);
    s_VRTestPresenceHeard.clear();
    // One answer is taken per UpdatePresence, in this order. Had activation asked too, it would
    // have used up the first 1 and shifted the sequence.
    m_Script.userPresenceAnswers = {1, 1, 0};
    device.UpdatePresence(); // -1 -> 1: the first answer fires nothing
    device.UpdatePresence(); // 1 -> 1
    device.UpdatePresence(); // 1 -> 0
    EXPECT_EQ(device.GetUserPresence(), 0);
    EXPECT_EQ(s_VRTestPresenceHeard, (std::vector<int32_t>{0}));
}

namespace
{
std::vector<float> s_VRTestAspectsHeard;
void VRTestAspectChanged(float aspect)
{
    s_VRTestAspectsHeard.push_back(aspect);
}
float s_VRTestNextAspect = 0.0f;
// Stands in for a device that reports a different aspect each time it is asked: the test sets the
// value, then triggers an activation.
void VRTestUpdateDeviceInfo(VRDeviceCallbacks* block, float)
{
    block->aspect = s_VRTestNextAspect;
}
} // namespace

// Activation lets the device describe itself again; a new aspect reaches the interface's list.
TEST_F(VRDeviceTest, AnAspectChangedByTheDevicesInformationFiresTheAspectList)
{
    // Nothing published: no lists to register with.
    EXPECT_EQ(GetVRDeviceInterface().GetAspectCallbacks(), nullptr);
    EXPECT_EQ(GetVRDeviceInterface().GetUserPresenceCallbacks(), nullptr);
    m_Script.block.aspect = 1.0f;
    m_Script.block.updateDeviceInfo = &VRTestUpdateDeviceInfo;
    VRDevice& device = Make();
    static_cast<VRDeviceInterface&>(device).GetAspectCallbacks()->Register(&VRTestAspectChanged);
    s_VRTestAspectsHeard.clear();
    s_VRTestNextAspect = 1.0f; // unchanged: nothing fires
    ASSERT_TRUE(device.Initialise(true));
    // Activating again is what makes the device describe itself anew. The first activation
    // reported 1 against the block's 1; this one reports 0.9436, so the list holds a single entry.
    device.Deactivate();
    s_VRTestNextAspect = 0.9436f;
    device.Activate();
    EXPECT_EQ(s_VRTestAspectsHeard, (std::vector<float>{0.9436f}));
}

namespace
{
// A screen that keeps its orientation request and its current orientation apart, as the screen
// manager does, and lists the requests it heard.
class VRDeviceOrientationScreen : public FrameScreenServices
{
public:
    int32_t GetRequestedOrientation() const override { return requested; }
    int32_t GetOrientation() const override { return current; }
    void RequestOrientation(int32_t orientation) override
    {
        // Changes the request but not the current orientation, as if the screen had not turned
        // yet.
        requested = orientation;
        heard.push_back(orientation);
    }
    int32_t requested = 0;
    int32_t current = 1;
    std::vector<int32_t> heard;
};
} // namespace

// A loaded device asks for landscape left and puts back, when it goes, what the player had: the
// pending request when there was one, else the current orientation; a screen already there is
// not asked again.
TEST_F(VRDeviceTest, TheDeviceAsksForLandscapeLeftAndPutsThePlayersOrientationBack)
{
    struct Row
    {
        const char* what;
        int32_t requested;
        int32_t current;
        std::vector<int32_t> heard;
    };
    // 3 is landscape left and 0 means no pending request. In the first row nothing was pending, so
    // the current 1 is put back. In the last row the screen already shows 3 but 1 is pending, so 3
    // is still requested: the pending request decides, not the current orientation.
    const Row rows[] = {
        {"portrait, nothing asked", 0, 1, {3, 1}},
        {"landscape right asked", 4, 1, {3, 4}},
        {"landscape left already", 3, 3, {}},
        {"landscape left current, portrait asked", 1, 3, {3, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        VRDeviceOrientationScreen screen;
        screen.requested = row.requested;
        screen.current = row.current;
        SetFrameScreenServices(&screen);
        {
            // The device lives in an inner scope so that it is gone before the screen is withdrawn
            // and destroyed.
            VRDevice device(&m_Definition);
            ASSERT_TRUE(device.Initialise(true));
            EXPECT_EQ(screen.requested, 3);
            device.Shutdown();
        }
        EXPECT_EQ(screen.heard, row.heard);
        SetFrameScreenServices(nullptr);
    }
}

TEST_F(VRDeviceTest, AFrameSendsItsEventsInLoopOrderAndCountsTheFrame)
{
    VRDevice& device = MakeInitialised();
    // The calls follow the order of the player loop. FrameUpdateAfterLateUpdate accounts for two
    // of the six events, the after-late-update and the after-frame-update ones.
    device.FrameUpdateBeforeInput();
    device.FixedUpdate();
    device.FrameUpdateAfterLateUpdate();
    device.EndOfFrame();
    device.AfterFrame();
    EXPECT_EQ(m_Script.EventCodes(),
        (std::vector<int32_t>{kVRDeviceEventFrameBegin, kVRDeviceEventFixedUpdate, kVRDeviceEventAfterLateUpdate,
            kVRDeviceEventAfterFrameUpdate, kVRDeviceEventEndOfFrame, kVRDeviceEventAfterFrame}));
    EXPECT_EQ(device.GetCallbacks().frameCounter, 1u);

    m_Script.events.clear();
    device.FrameUpdateBeforeInput();
    ASSERT_FALSE(m_Script.events.empty());
    // The frame-begin event carries the frame counter, so the second frame announces itself with
    // 1.
    EXPECT_EQ(m_Script.events[0], std::make_pair(int32_t(kVRDeviceEventFrameBegin), 1u));
}

TEST_F(VRDeviceTest, SyncModeTwoWaitsForThePreviousFrameAfterLateUpdate)
{
    // In this mode the wait for the graphics thread stands before the after-late-update event.
    // AfterFrame itself waits for nothing, as the first list shows.
    m_Script.block.frameSyncMode = 2;
    VRDevice& device = MakeInitialised();
    device.AfterFrame();
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventAfterFrame}));
    m_Script.events.clear();
    device.FrameUpdateAfterLateUpdate();
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventGraphicsThreadIdle,
                                         kVRDeviceEventAfterLateUpdate, kVRDeviceEventAfterFrameUpdate}));
}

TEST_F(VRDeviceTest, SyncModeOneDrainsAtTheEndOfTheFrame)
{
    m_Script.block.frameSyncMode = 1;
    VRDevice& device = MakeInitialised();
    device.EndOfFrame();
    // The wait comes before the end-of-frame event, so the device hears of the end once the
    // graphics thread is idle. In the frame test above, without this mode, no such wait is sent.
    EXPECT_EQ(m_Script.EventCodes(),
        (std::vector<int32_t>{kVRDeviceEventGraphicsThreadIdle, kVRDeviceEventEndOfFrame}));
    EXPECT_TRUE(device.GetFrameEnded());
}

TEST_F(VRDeviceTest, AnInactiveDeviceSendsNoFrameEvents)
{
    VRDevice& device = MakeInitialised(false);
    device.FrameUpdateBeforeInput();
    device.FixedUpdate();
    device.FrameUpdateAfterLateUpdate();
    device.EndOfFrame();
    device.AfterFrame();
    EXPECT_TRUE(m_Script.events.empty());
    // The counter stands still as well, so the first frame after activation begins counting from
    // 0.
    EXPECT_EQ(device.GetCallbacks().frameCounter, 0u);
}

TEST_F(VRDeviceTest, PauseNegotiationFollowsTheStrongestRequest)
{
    struct Row
    {
        bool runInBackground;
        int32_t current;
        int32_t requested;
        bool allowed;
    };
    const Row rows[] = {
        {false, 1, 2, true},  // 1 -> 2 is always allowed, and stored nowhere
        {false, 0, 2, true},
        {false, 0, 1, true},
        {true, 1, 2, true},   // even a device that must run in the background allows 1 -> 2
        {true, 0, 2, false},  // every other request of the application is refused
        {true, 2, 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.runInBackground << " " << row.current << " -> " << row.requested);
        // The flag is read from the block when a device starts, so it is set before the row's own
        // device is made.
        m_Script.block.requiresRunInBackground = row.runInBackground;
        VRDevice device(&m_Definition);
        ASSERT_TRUE(device.Initialise(true));
        EXPECT_EQ(device.CanChangePlayerState(row.current, row.requested), row.allowed);
        device.Shutdown();
    }

}

TEST_F(VRDeviceTest, ResumingSendsThePauseEventsToBothThreads)
{
    VRDevice& device = MakeInitialised();
    // The argument tells the two events apart: 1 for pausing, 0 for resuming.
    device.SetPaused(true);
    device.SetPaused(false);
    EXPECT_EQ(m_Script.events, (std::vector<std::pair<int32_t, uint32_t>>{
                                   {kVRDeviceEventPaused, 1u}, {kVRDeviceEventPaused, 0u}}));
}

TEST_F(VRDeviceTest, ShowDeviceViewAndRecenterSendTheirEventsWhenActive)
{
    VRDevice& device = MakeInitialised();
    // Showing the view is the default, so this sets what is already stored and must leave no event
    // in the list.
    device.SetShowDeviceView(true); // unchanged
    device.SetShowDeviceView(false);
    device.Recenter();
    EXPECT_EQ(m_Script.events, (std::vector<std::pair<int32_t, uint32_t>>{
                                   {kVRDeviceEventShowDeviceView, 0u}, {kVRDeviceEventRecenter, 0u}}));
    EXPECT_FALSE(device.GetShowDeviceView());
}

namespace
{
void* VRTestNoExtensions(int32_t)
{
    return nullptr;
}
intptr_t VRTestHook(intptr_t argument)
{
    // Doubling the argument shows both that it arrived and that the result came back: 21 gives 42.
    return argument * 2;
}
} // namespace

TEST_F(VRDeviceTest, MissingGraphicsExtensionsAreWarnedOfAtTheNextActivation)
{
    m_Definition.getGraphicsExtensions = &VRTestNoExtensions;
    VRDevice& device = MakeInitialised(false);
    EXPECT_EQ(device.GetGraphicsExtensions(21), nullptr);
    // Started after the failed query, so the warning it catches must come from the activation. The
    // device therefore has to remember the failure in between.
    LogCapture log;
    device.SetEnabled(true);
    EXPECT_TRUE(log.Contains("If your machine has multiple graphics adapters"));
}

TEST_F(VRDeviceTest, SmallQueriesAnswerTheBlockOrTheirNeutralValue)
{
    m_Script.block.refreshRate = 90.0f;
    m_Script.block.hook = &VRTestHook;
    VRDevice& device = MakeInitialised();
    EXPECT_FLOAT_EQ(device.GetRefreshRate(), 90.0f);
    EXPECT_EQ(device.InvokeDeviceHook(21), 42);
    EXPECT_EQ(device.InvokeDeviceHookNoArgs(), 0); // the device gives no such hook
    EXPECT_EQ(device.GetEyeTextureDepthFormat(), 2); // no eye textures
    EXPECT_EQ(device.GetEyeTextureDimension(), 2);
    // Filled with ones so that the zeros checked below must have been written by the call.
    float area[3] = {1.0f, 1.0f, 1.0f};
    device.GetPlayAreaDimensions(area);
    EXPECT_FLOAT_EQ(area[0] + area[1] + area[2], 0.0f);
    device.SendFocusEvent(true);
    EXPECT_EQ(m_Script.events.back(), std::make_pair(int32_t(kVRDeviceEventFocus), 1u));
    core::string family;
    device.GetFamily(family);
    EXPECT_EQ(family, core::string("scripted"));

    device.SetEnabled(false);
    // The block still says 90, but a disabled device reports the neutral value.
    EXPECT_FLOAT_EQ(device.GetRefreshRate(), 0.0f);
}

namespace
{
// A boundary of three points for the play area; the tracked area claims far more points than it
// was given room for, as a faulty device may.
int32_t VRTestBoundaryGeometry(float* points, int32_t capacity, int32_t type)
{
    const int32_t count = type == 0 ? 3 : 1000;
    for (int32_t index = 0; index < count && index < capacity; ++index)
    {
        points[index * 3] = float(index);
        points[index * 3 + 1] = 0.0f;
        points[index * 3 + 2] = float(type);
    }
    // Returns the count it claims and not the count it wrote, so for the tracked area 1000 comes
    // back however small the buffer was. The caller has to limit it.
    return count;
}
} // namespace

namespace
{
std::vector<std::string> s_VRTestSplashCalls;
bool VRTestShowSplash(void*, const float position[3], const float size[2])
{
    // Notes the depth of the position and the width of the size, so the call below is recorded as
    // "show 3 2".
    s_VRTestSplashCalls.push_back("show " + std::to_string(int(position[2])) + " " + std::to_string(int(size[0])));
    return true;
}
void VRTestHideSplash()
{
    s_VRTestSplashCalls.push_back("hide");
}
} // namespace

// The splash's quad goes to the device only while it is active.
TEST_F(VRDeviceTest, TheDevicesOwnSplashIsShownAndHiddenOnlyWhileActive)
{
    m_Script.block.showSplash = &VRTestShowSplash;
    m_Script.block.hideSplash = &VRTestHideSplash;
    VRDevice& device = MakeInitialised(false);
    s_VRTestSplashCalls.clear();
    const float position[3] = {0.0f, 0.0f, 3.0f};
    const float size[2] = {2.0f, 1.0f};
    // While inactive the request is answered with false and does not reach the device's function;
    // hiding is dropped in the same way.
    EXPECT_FALSE(device.ShowDeviceSplash(nullptr, position, size));
    device.HideDeviceSplash();
    EXPECT_TRUE(s_VRTestSplashCalls.empty());
    device.SetEnabled(true);
    EXPECT_TRUE(device.ShowDeviceSplash(nullptr, position, size));
    device.HideDeviceSplash();
    EXPECT_EQ(s_VRTestSplashCalls, (std::vector<std::string>{"show 3 2", "hide"}));
    EXPECT_FALSE(GetVRDeviceInterface().ShowDeviceSplash(nullptr, position, size)) << "nothing published";
}

namespace
{
int32_t s_VRTestTrackingSpace = 0;
int32_t VRTestGetTrackingSpace(VRDeviceCallbacks*)
{
    return s_VRTestTrackingSpace;
}
bool VRTestSetTrackingSpace(int32_t type)
{
    // Accepts types 0 and 1 and leaves the stored type alone for others, so a refused change can
    // be seen to have had no effect.
    if (type < 0 || type > 1)
        return false;
    s_VRTestTrackingSpace = type;
    return true;
}
} // namespace

// What scripts read of the device: its native pointer and frame statistics only while active,
// its tracking space through its own functions (0 and false without them).
TEST_F(VRDeviceTest, TheNativePointerFrameStatisticsAndTrackingSpaceComeFromTheDevice)
{
    // Serves only as a distinct address to compare; its value is not read.
    static int s_Native = 0;
    m_Script.block.nativePointer = &s_Native;
    m_Script.block.frameStatistics.droppedFrameCount = {true, 3};
    VRDevice& device = MakeInitialised(false);
    EXPECT_EQ(device.GetNativePointer(), nullptr);
    EXPECT_FALSE(device.GetFrameStatistics().droppedFrameCount.hasValue);
    // -1 is a value the device does not report, so it shows whether a failed query wrote to the
    // output.
    int32_t count = -1;
    EXPECT_FALSE(device.TryGetDroppedFrameCount(count));
    EXPECT_EQ(count, -1) << "nothing written without a value";
    EXPECT_EQ(device.GetTrackingSpaceType(), 0);
    EXPECT_FALSE(device.SetTrackingSpaceType(1));
    device.SetEnabled(true);
    EXPECT_EQ(device.GetNativePointer(), &s_Native);
    EXPECT_TRUE(device.GetFrameStatistics().droppedFrameCount.hasValue);
    EXPECT_EQ(device.GetFrameStatistics().droppedFrameCount.value, 3);
    EXPECT_TRUE(device.TryGetDroppedFrameCount(count));
    EXPECT_EQ(count, 3);
    float milliseconds = -1.0f;
    EXPECT_FALSE(device.TryGetGPUTimeLastFrame(milliseconds)) << "a value the device does not report";
    EXPECT_EQ(milliseconds, -1.0f);

    // Set on the running device and effective at once, so the functions are looked up at each call
    // and not remembered from the start.
    device.GetCallbacks().getTrackingSpace = &VRTestGetTrackingSpace;
    device.GetCallbacks().setTrackingSpace = &VRTestSetTrackingSpace;
    s_VRTestTrackingSpace = 0;
    EXPECT_TRUE(device.SetTrackingSpaceType(1));
    EXPECT_EQ(device.GetTrackingSpaceType(), 1);
    EXPECT_FALSE(device.SetTrackingSpaceType(7)) << "the device's own answer";
    EXPECT_EQ(device.GetTrackingSpaceType(), 1);
}

TEST_F(VRDeviceTest, BoundaryGeometryIsHeldToTheRoomTheCallerGave)
{
    EXPECT_EQ(GetVRDeviceInterface().GetPlayAreaGeometry(nullptr, 0), 0) << "nothing published";
    m_Script.block.boundaryGeometry = &VRTestBoundaryGeometry;
    VRDevice& device = MakeInitialised();
    // Room for four points of three floats each. The capacity passed to the calls counts points
    // and not floats.
    float points[4 * 3] = {};
    EXPECT_EQ(device.GetPlayAreaGeometry(points, 4), 3);
    EXPECT_FLOAT_EQ(points[2 * 3], 2.0f);
    // The device claims 1000 points and has filled 4, so 4 is answered; a larger answer would send
    // the caller past the end of its array. The float at 3 x 3 + 2 is the z of the fourth point,
    // which holds the type, 1.
    EXPECT_EQ(device.GetTrackedAreaGeometry(points, 4), 4);
    EXPECT_FLOAT_EQ(points[3 * 3 + 2], 1.0f);
    // With no room or no buffer the answer is 0, even though the device has three points to give.
    EXPECT_EQ(device.GetPlayAreaGeometry(points, 0), 0);
    EXPECT_EQ(device.GetPlayAreaGeometry(nullptr, 4), 0);
    EXPECT_TRUE(device.HasBoundaryGeometry());
}

namespace
{
bool VRTestBoundaryDimensions(float dimensions[3], int32_t type)
{
    dimensions[0] = 3.0f;
    dimensions[1] = 0.0f;
    dimensions[2] = 2.0f;
    // The array is written even when the answer is false, so a caller must go by the result and
    // not by the contents.
    return type == 0;
}
} // namespace

// The dimensions answer the device's own success; without its function, false and nothing written.
TEST_F(VRDeviceTest, BoundaryDimensionsAnswerTheDevicesOwnSuccess)
{
    VRDevice& device = MakeInitialised();
    float dimensions[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(device.TryGetBoundaryDimensions(0, dimensions));
    // The 9 put in beforehand is still there, which shows that nothing was written.
    EXPECT_EQ(dimensions[0], 9.0f);
    EXPECT_FALSE(device.HasBoundaryGeometry());
    device.GetCallbacks().boundaryDimensions = &VRTestBoundaryDimensions;
    EXPECT_TRUE(device.TryGetBoundaryDimensions(0, dimensions));
    EXPECT_EQ(dimensions[0], 3.0f);
    EXPECT_FALSE(device.TryGetBoundaryDimensions(1, dimensions));
    EXPECT_FALSE(device.TryGetBoundaryDimensions(0, nullptr));
}

namespace
{
// The audio module as far as the XR device uses it: its answer to a driver switch is set.
class VRTestAudioModule : public AudioModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool IsAudioDisabled() const override { return disabled; }
    bool SetActiveOutputDriver(const uint8_t* identifier) override
    {
        // The first byte is enough to tell the test's identifiers apart. A null identifier asks
        // for the default driver and is noted as -1.
        outputs.push_back(identifier != nullptr ? identifier[0] : -1);
        return succeeds;
    }
    void SelectInputDevice(const uint8_t* identifier) override { inputs.push_back(identifier != nullptr ? identifier[0] : -1); }

    bool succeeds = true;
    bool disabled = false;
    std::vector<int> outputs; // first byte of each identifier asked for, -1 for the default
    std::vector<int> inputs;
};

uint8_t s_VRTestAudioOutput[16] = {7};
uint8_t s_VRTestAudioInput[16] = {9};
const uint8_t* VRTestAudioOutputId()
{
    return s_VRTestAudioOutput;
}
const uint8_t* VRTestAudioInputId()
{
    return s_VRTestAudioInput;
}

// Publishes the module for the length of a scope. The member exists before the constructor body
// runs and outlives the destructor body, so the global pointer does not outlast it.
struct ScopedVRTestAudio
{
    ScopedVRTestAudio() { SetAudioModuleInterface(&module); }
    ~ScopedVRTestAudio() { SetAudioModuleInterface(nullptr); }
    VRTestAudioModule module;
};
} // namespace

TEST_F(VRDeviceTest, TheDevicesAudioDevicesBecomeTheAudioModulesAndShutdownGoesBackToTheDefault)
{
    ScopedVRTestAudio audio;
    m_Definition.getAudioOutputDeviceId = &VRTestAudioOutputId;
    m_Definition.getAudioInputDeviceId = &VRTestAudioInputId;
    VRDevice& device = MakeInitialised();
    EXPECT_EQ(audio.module.outputs, (std::vector<int>{7}));
    EXPECT_EQ(audio.module.inputs, (std::vector<int>{9}));
    // Unchanged identifiers are not set again each frame; a new one is.
    device.FrameUpdateBeforeInput();
    EXPECT_EQ(audio.module.outputs.size(), 1u);
    // The same array with a new first byte: the change is found by comparing contents, since the
    // pointer the device returns stays the same.
    s_VRTestAudioOutput[0] = 8;
    device.FrameUpdateBeforeInput();
    EXPECT_EQ(audio.module.outputs, (std::vector<int>{7, 8}));
    // The array is shared by the tests of this file, so its first value is put back.
    s_VRTestAudioOutput[0] = 7;
    device.Shutdown();
    EXPECT_EQ(audio.module.outputs.back(), -1);
    // The audio module is a local of this test, so the device is deleted while it is still
    // published, and TearDown is left with nothing to shut down.
    delete m_Device;
    m_Device = nullptr;
}

TEST_F(VRDeviceTest, AFailedAudioDriverSwitchWarnsAndKeepsTheDefault)
{
    ScopedVRTestAudio audio;
    audio.module.succeeds = false;
    m_Definition.getAudioOutputDeviceId = &VRTestAudioOutputId;
    // Started before the device, because the switch that fails happens inside Initialise.
    LogCapture log;
    MakeInitialised();
    EXPECT_TRUE(log.Contains("XR: Error setting active audio output driver.  Falling back to default."));

    // Disabled audio is left alone.
    audio.module.disabled = true;
    audio.module.outputs.clear();
    // Called directly, since the device is already running. With audio disabled the module must
    // not be asked at all, not even for the default.
    m_Device->SetUpAudioOutputDriver();
    EXPECT_TRUE(audio.module.outputs.empty());
}
