// The analytics service without a web service: the enable counter, the user-tracking limit, the
// start from the connect settings (test mode, init modes, batch runs refused), the session's
// changes, the XR hooks through a fake device, and the session list and frame entry it fills.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// Connect settings in slot 21 and a chosen command line, both put back afterwards.
class AnalyticsCoreTest : public testing::Test
{
protected:
    // The class records and the slot types are filled in before the settings object is created and
    // stored in its slot. The old slot entry and the old command line are read before they are
    // overwritten, since TearDown needs both.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerConnectSettings);
        m_Settings = static_cast<QueltConnectSettings*>(CreateObjectOfType(QueltConnectSettings::GetClassTypeRecord()));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_Settings
        // without a null check.
        ASSERT_NE(m_Settings, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_Settings));
        m_ArgumentCount = GetArgumentCount();
        m_Arguments = GetArgumentVector();
        StoreCommandLine(1, kPlainRun);
    }
    // The previous entry goes back into the slot before the settings object is destroyed. In the
    // other order the slot would hold a pointer to a dead object for a moment.
    void TearDown() override
    {
        StoreCommandLine(m_ArgumentCount, m_Arguments);
        SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_PreviousSettings);
        DestroyObjectInstance(m_Settings);
    }

    // Static arrays outlive the fixture, so the pointers given to StoreCommandLine stay valid. The
    // count passed with them must match: 1 for the plain run, 2 for the batch run.
    static constexpr const char* kPlainRun[] = {"QueltPlayer"};
    static constexpr const char* kBatchRun[] = {"QueltPlayer", "-batchmode"};

    QueltConnectSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    int m_ArgumentCount = 0;
    const char* const* m_Arguments = nullptr;
    // As a member, the fake platform is constructed before SetUp and destroyed after TearDown, so
    // it is in place for cores that live inside a test body.
    InstalledFake m_Platform;
};
} // namespace

TEST_F(AnalyticsCoreTest, TheEnableCounterStartsAtOneAndGatesQueueEventButNotQueueEventAs)
{
    AnalyticsCore core;
    EXPECT_EQ(core.GetEnableCount(), 1);
    EXPECT_TRUE(core.GetDeviceStatsEnabled());
    EXPECT_EQ(core.GetProtocolVersion(), 1);
    AppStartEvent start;
    EXPECT_TRUE(core.QueueEvent(start, false));
    EXPECT_EQ(core.GetPendingLineCount(), 1u);

    // Device stats count towards the same counter as the service's own switch: this takes it from
    // 1 to 0. QueueEvent then refuses even with its second argument true, and the pending count
    // stays at 1.
    core.SetDeviceStatsEnabled(false);
    EXPECT_EQ(core.GetEnableCount(), 0);
    EXPECT_FALSE(core.QueueEvent(start, true));
    EXPECT_EQ(core.GetPendingLineCount(), 1u);
    EXPECT_TRUE(core.QueueEventAs(start, "perf", 1, false));
    EXPECT_EQ(core.GetPendingLineCount(), 2u);

    // Unchanged flags move nothing, and the counter never goes below 0.
    core.SetDeviceStatsEnabled(false);
    core.SetEnabled(false);
    EXPECT_EQ(core.GetEnableCount(), 0);
    // Counts up from 0, not from below it, so a single switch is enough to open QueueEvent again
    // while device stats are still off.
    core.SetEnabled(true);
    EXPECT_EQ(core.GetEnableCount(), 1);
    EXPECT_TRUE(core.QueueEvent(start, false));
    // The whole run is 1, 0, 0, 0, 1, 2. It ends one above its start because the second switch-off
    // found 0 and had nothing to take away.
    core.SetDeviceStatsEnabled(true);
    EXPECT_EQ(core.GetEnableCount(), 2);
}

TEST_F(AnalyticsCoreTest, StartsFromTheSettingsTestModeAndRefusesABatchRunWithoutIt)
{
    struct Case
    {
        bool m_TestMode;
        bool m_Batch;
        int32_t m_InitMode;
        bool m_Starts;
        // What GetInitMode must report after the start. It is not read for a row that is refused.
        int32_t m_UsedInitMode;
    };
    // In test mode the core starts even in a batch run; modes 1 and 2 are kept, while 5 and -1
    // fall back to 0. Without test mode the configured mode 2 is ignored and 0 is used, and a
    // batch run is refused.
    const Case cases[] = {
        {true, true, 2, true, 2},
        {true, false, 1, true, 1},
        {true, true, 5, true, 0},
        {true, true, -1, true, 0},
        {false, false, 2, true, 0},
        {false, true, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        // The command line and the settings are in place before StartFromSettings reads them. A
        // new core for each row makes the state begin at kCoreNone, so a refused start can be told
        // from one that left an old state behind.
        StoreCommandLine(c.m_Batch ? 2 : 1, c.m_Batch ? kBatchRun : kPlainRun);
        m_Settings->SetTestMode(c.m_TestMode);
        m_Settings->SetTestInitMode(c.m_InitMode);
        m_Settings->SetTestConfigUrl(core::string("http://127.0.0.1:1/config"));
        m_Settings->SetTestEventUrl(core::string("http://127.0.0.1:1/v1/events"));
        AnalyticsCore core;
        EXPECT_EQ(core.StartFromSettings(), c.m_Starts) << c.m_TestMode << c.m_Batch << c.m_InitMode;
        EXPECT_EQ(core.GetState(), c.m_Starts ? kCoreStarting : kCoreNone);
        if (c.m_Starts)
        {
            EXPECT_EQ(core.GetInitMode(), c.m_UsedInitMode);
        }
    }

    // Without connect settings nothing starts.
    SetGlobalManagerByIndex(kGlobalManagerConnectSettings, nullptr);
    AnalyticsCore core;
    EXPECT_FALSE(core.StartFromSettings());
    EXPECT_EQ(core.GetState(), kCoreNone);
    // The core above is destroyed after this line, so its destructor runs with the settings back
    // in the slot.
    SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_Settings);
}

TEST_F(AnalyticsCoreTest, SessionChangesDriveTheLifecycleAndMarkNewSessions)
{
    m_Settings->SetTestMode(true);
    AnalyticsCore core;
    // Nothing has started the core before this: the session's start alone brings it up from the
    // settings and puts the session id into the common header.
    core.OnSessionStateChanged(kSessionStarted, 42, 0);
    EXPECT_EQ(core.GetCommonHeader().sessionid, 42u);
    // Starting, then the request for Running waits for the configuration.
    EXPECT_EQ(core.GetState(), kCoreAwaitingConfig);
    core.OnSessionStateChanged(kSessionPaused, 42, 0);
    EXPECT_EQ(core.GetState(), kCorePaused);
    // No configuration has been applied, so Paused cannot go straight back to Running. The request
    // ends in AwaitingConfig, as in the Paused rows of the ResolveCoreTransition test.
    core.OnSessionStateChanged(kSessionResumed, 42, 0);
    EXPECT_EQ(core.GetState(), kCoreAwaitingConfig);
    // Without a web service there is nothing to stop: the state stays.
    core.OnSessionStateChanged(kSessionStopped, 42, 0);
    EXPECT_EQ(core.GetState(), kCoreAwaitingConfig);
}

TEST_F(AnalyticsCoreTest, LimitingUserTrackingHidesTheDeviceIdentifier)
{
    m_Platform.fake.m_DeviceId = "device-1";
    m_Settings->SetTestMode(true);
    AnalyticsCore core;
    EXPECT_EQ(core.GetDeviceIdentifier(), "device-1");
    // The limit acts on the next read, without a restart. Starting while it is set also puts
    // "unknown" into the common header, so the real identifier does not reach the header at the
    // start.
    core.SetLimitUserTracking(true);
    EXPECT_EQ(core.GetDeviceIdentifier(), "unknown");
    ASSERT_TRUE(core.StartFromSettings());
    EXPECT_EQ(core.GetCommonHeader().deviceid, "unknown");
    // The limit only masks the identifier: once it is lifted, the platform's value is returned
    // again.
    core.SetLimitUserTracking(false);
    EXPECT_EQ(core.GetDeviceIdentifier(), "device-1");
}

TEST_F(AnalyticsCoreTest, XRHooksJoinTheDeviceAtStartAndReportEachChange)
{
    m_Settings->SetTestMode(true);
    {
        // No XR device interface: no hooks.
        AnalyticsCore core;
        ASSERT_TRUE(core.StartFromSettings());
        EXPECT_FALSE(core.AreXRHooksRegistered());
    }
    // The core looks for the interface when it starts, so the fake is changed before a second core
    // is made. The first one has already left its scope.
    m_Platform.fake.m_HasXRInterface = true;
    m_Platform.fake.m_TracksControllers = true;
    AnalyticsCore core;
    ASSERT_TRUE(core.StartFromSettings());
    EXPECT_TRUE(core.AreXRHooksRegistered());
    ASSERT_NE(m_Platform.fake.m_XRListener, nullptr);
    EXPECT_TRUE(m_Platform.fake.m_XRListenerControllers);
    // The start may leave lines of its own, so the three reports (aspect ratio, user presence,
    // controllers) are counted from here, one line each.
    const size_t before = core.GetPendingLineCount();
    m_Platform.fake.m_XRListener->OnXRAspectRatioChanged(1.5f);
    m_Platform.fake.m_XRListener->OnXRUserPresenceChanged(1);
    dynamic_array<core::string> names;
    names.push_back(core::string("left"));
    m_Platform.fake.m_XRListener->OnXRControllersChanged(names);
    EXPECT_EQ(core.GetPendingLineCount(), before + 3);
    // Clears the device's listener pointer, which would otherwise still lead to a core that is
    // about to go out of scope.
    core.UnregisterXRHooks();
    EXPECT_EQ(m_Platform.fake.m_XRListener, nullptr);
    EXPECT_FALSE(core.AreXRHooksRegistered());
}

TEST_F(AnalyticsCoreTest, CreateJoinsTheSessionListAndTheFrameEntryAndDestroyLeavesThem)
{
    // Create fills a global instance, so the test is meaningful only if no earlier one was left
    // behind.
    ASSERT_EQ(GetAnalyticsCore(), nullptr);
    CallbackRegistry& registry = GetCallbackRegistry();
    // Other listeners may already be in the list, so the test compares with this count rather than
    // with 0 and 1.
    const int listed = registry.connectServicesEvent.GetCount();
    AnalyticsCore::Create();
    ASSERT_NE(GetAnalyticsCore(), nullptr);
    EXPECT_EQ(registry.connectServicesEvent.GetCount(), listed + 1);
    EXPECT_NE(GetPlayerLoopSlots().entries[AnalyticsCore::kPlayerLoopEntry], nullptr);
    EXPECT_TRUE(GetAnalyticsCore()->GetRemoteSettings().IsRegistered());
    EXPECT_EQ(GetAnalyticsCore()->GetSectionHandlers().GetListeners("prefs").GetCount(), 1);

    // A configuration's "prefs" reach the remote settings.
    GetAnalyticsCore()->GetSectionHandlers().Dispatch(R"({"prefs":{"k":1}})");
    EXPECT_EQ(GetAnalyticsCore()->GetRemoteSettings().GetInt(core::string("k"), 0), 1);

    // The session's list reaches the service.
    m_Settings->SetTestMode(true);
    // Goes through the registry instead of calling OnSessionStateChanged directly, which proves
    // that Create connected the two. The resulting state is the same as for a direct call.
    registry.connectServicesEvent.Invoke(kSessionStarted, 7, 0);
    EXPECT_EQ(GetAnalyticsCore()->GetState(), kCoreAwaitingConfig);
    EXPECT_EQ(GetAnalyticsCore()->GetCommonHeader().sessionid, 7u);

    AnalyticsCore* core = GetAnalyticsCore();
    // The extra reference keeps the object alive through Destroy. The checks that follow therefore
    // show that Destroy itself unregisters the remote settings and the "prefs" listener, not the
    // destructor.
    core->AddRef();
    AnalyticsCore::Destroy();
    EXPECT_EQ(GetAnalyticsCore(), nullptr);
    EXPECT_FALSE(core->GetRemoteSettings().IsRegistered());
    EXPECT_EQ(core->GetSectionHandlers().GetListeners("prefs").GetCount(), 0);
    // Gives back the test's reference. From here on the pointer must not be used, so the last
    // checks look only at the registry and the loop slot.
    core->Release();
    EXPECT_EQ(registry.connectServicesEvent.GetCount(), listed);
    EXPECT_EQ(GetPlayerLoopSlots().entries[AnalyticsCore::kPlayerLoopEntry], nullptr);
}
