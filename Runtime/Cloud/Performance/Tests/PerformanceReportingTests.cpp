// The performance-report manager in slot 23 over the module's analytics core, which is not
// running, so every report waits in its pending lines and is read back by an independent JSON
// reader; the time since start-up is the test's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Runtime/Cloud/Bindings/PerformanceReportingBindings.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Performance/PerformanceConfig.h"
#include "Runtime/Cloud/Performance/PerformanceReportingManager.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Text/Base64.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

namespace
{
// Held at file level because the services take a plain function pointer, which can't carry a
// fixture. SetUp puts it back to zero, so no test inherits another's time.
double s_PerformanceNow = 0.0;
double PerformanceNow()
{
    return s_PerformanceNow;
}

using PerfJson = nlohmann::ordered_json;

// Listener counts of the five callback lists the manager joins, compared as a whole before and
// after its lifetime.
struct PerformanceListCounts
{
    int sessions, graphics, firstScene, activation, activated;
    bool operator==(const PerformanceListCounts&) const = default;
};

PerformanceListCounts CountPerformanceLists()
{
    CallbackRegistry& r = GetCallbackRegistry();
    return {r.connectServicesEvent.GetCount(), r.engineGraphicsInitialized.GetCount(), r.beforeFirstScene.GetCount(),
        r.sceneActivation.GetCount(), r.sceneActivated.GetCount()};
}

// Looks through the whole table, since the slot a listener gets is not fixed by the test.
bool HasTimingListener()
{
    SceneLoadTimingListener* listeners = GetSceneLoadTimingListeners();
    for (int i = 0; i < kSceneLoadTimingListenerCount; ++i)
        if (listeners[i] != nullptr)
            return true;
    return false;
}

class PerformanceReportingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Types have to be registered and known to the manager table before objects are created by
        // type and put into slots.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_PreviousServices = &GetApplicationServices();
        // A copy of the current services with just the clock replaced. It is a member, so the
        // pointer installed below stays valid until TearDown puts the old one back.
        m_Services = *m_PreviousServices;
        m_Services.m_GetTimeSinceStartup = &PerformanceNow;
        SetApplicationServices(&m_Services);
        s_PerformanceNow = 0.0;
        // The fixture creates and destroys the core itself, so one left over from elsewhere would
        // spoil the counts.
        ASSERT_EQ(GetAnalyticsCore(), nullptr);
        AnalyticsCore::Create();
        // Counted after the core exists and before the manager does, so the differences the tests
        // look at come from the manager alone.
        m_Before = CountPerformanceLists();
        m_CoreUsers = GetAnalyticsCore()->GetEnableCount();
        for (int slot : {kGlobalManagerConnectSettings, kGlobalManagerPerformanceReportingManager})
            m_Previous[slot] = GetGlobalManagerByIndex(slot);
        m_Settings = static_cast<QueltConnectSettings*>(CreateObjectOfType(QueltConnectSettings::GetClassTypeRecord()));
        // Reporting is switched on before the manager is created; analytics keeps its default.
        m_Settings->GetPerformanceReportingSettings().m_Enabled = true;
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_Settings));
        m_Manager = static_cast<PerformanceReportingManager*>(CreateObjectOfType(PerformanceReportingManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPerformanceReportingManager, m_Manager));
    }
    void TearDown() override
    {
        // The old managers go back into their slots before the test's objects are destroyed, so
        // the table doesn't point at destroyed objects.
        for (const auto& [slot, manager] : m_Previous)
            SetGlobalManagerByIndex(slot, manager);
        DestroyObjectInstance(m_Manager);
        DestroyObjectInstance(m_Settings);
        // These checks run after the manager's destruction and before the core goes: by then it
        // must have left its lists, the frame entry, the timing table and the core's count, even
        // if the test ended with a session still running.
        EXPECT_TRUE(CountPerformanceLists() == m_Before);
        EXPECT_EQ(GetPlayerLoopSlots().entries[PerformanceReportingManager::kPlayerLoopEntry], nullptr);
        EXPECT_FALSE(HasTimingListener());
        EXPECT_EQ(GetAnalyticsCore()->GetEnableCount(), m_CoreUsers);
        AnalyticsCore::Destroy();
        SetApplicationServices(m_PreviousServices);
    }

    // Sends a session change through the registry, the way the manager hears of it, rather than
    // calling the manager directly.
    static void Session(int32_t state) { GetCallbackRegistry().connectServicesEvent.Invoke(state, 9, 0); }
    static void Activated()
    {
        // The queue lives just for this call, which is enough for listeners that use it during the
        // notification.
        ApplyLoadedStateQueue queue(kMemDefault);
        GetCallbackRegistry().sceneActivated.Invoke(1, queue, 0);
    }
    // The "perf" lines queued so far, by their type.
    std::vector<PerfJson> Lines(const std::string& type)
    {
        // Filters by "type" and hands back the "msg" objects in queue order, so lines[0] is the
        // earliest report of its type.
        std::vector<PerfJson> lines;
        AnalyticsCore& core = *GetAnalyticsCore();
        for (size_t i = 0; i < core.GetPendingLineCount(); ++i)
        {
            const core::string text = core.GetPendingLineText(i);
            PerfJson line = PerfJson::parse(std::string(text.c_str(), text.size()));
            if (line["type"] == type)
                lines.push_back(line["msg"]);
        }
        return lines;
    }
    // A rendering summary's "frame_bins": 120 little-endian counts.
    static std::vector<uint32_t> SentBins(const PerfJson& line)
    {
        const std::string text = line["frame_bins"];
        // Starts as zeros, because the size check below doesn't stop the test: after a failed
        // decode the bins compare as zeros rather than as stray memory.
        uint8_t bytes[480] = {};
        EXPECT_EQ(DecodeBase64(text.c_str(), text.size(), bytes, sizeof(bytes)), 480u) << text;
        std::vector<uint32_t> bins;
        // Lowest byte first: 32, 28, 0, 0 gives 32 + 28 * 256 = 7200. The top byte is made
        // unsigned before its shift, since 128 or more shifted by 24 would not fit an int.
        for (uint32_t i = 0; i < 120; ++i)
            bins.push_back(bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 | uint32_t(bytes[i * 4 + 3]) << 24);
        return bins;
    }
    // Copies into a standard vector so that counts can be compared with the decoded bins.
    static std::vector<uint32_t> Widened(const dynamic_array<uint32_t>& counts) { return std::vector<uint32_t>(counts.begin(), counts.end()); }
    // The reader keeps members in document order, so comparing these names checks the order of the
    // fields as well as their presence.
    static std::vector<std::string> Names(const PerfJson& object)
    {
        std::vector<std::string> names;
        for (const auto& member : object.items())
            names.push_back(member.key());
        return names;
    }

    // A member, so the fake platform is in place before SetUp and stays until after TearDown.
    InstalledFake m_Platform;
    const ApplicationServices* m_PreviousServices = nullptr;
    ApplicationServices m_Services;
    // What each slot held before the test, possibly null, to be put back in TearDown.
    std::map<int, GameManager*> m_Previous;
    QueltConnectSettings* m_Settings = nullptr;
    PerformanceReportingManager* m_Manager = nullptr;
    PerformanceListCounts m_Before {};
    // The core's enable count before the manager added itself.
    int32_t m_CoreUsers = 0;
};
} // namespace

TEST_F(PerformanceReportingTest, TheManagerJoinsItsListsAndTheFrameEntryFromCreationAndStartsOnlyWithReportingOn)
{
    // One more listener on each list: a second registration would fail this as surely as a missing
    // one.
    EXPECT_EQ(CountPerformanceLists(), (PerformanceListCounts {m_Before.sessions + 1, m_Before.graphics + 1, m_Before.firstScene + 1,
                                m_Before.activation + 1, m_Before.activated + 1}));
    EXPECT_NE(GetPlayerLoopSlots().entries[PerformanceReportingManager::kPlayerLoopEntry], nullptr);
    EXPECT_EQ(GetAnalyticsCore()->GetEnableCount(), m_CoreUsers + 1);
    EXPECT_TRUE(m_Manager->GetEnabled());
    // Bin 24 is the target bin of 60 frames a second.
    EXPECT_EQ(m_Manager->GetHistogram().GetTargetBin(), 24u);

    // Neither analytics nor performance reporting on: the session notifications start nothing.
    m_Settings->GetPerformanceReportingSettings().m_Enabled = false;
    Session(kSessionStarted);
    EXPECT_FALSE(m_Manager->IsStarted());
    // One switch on at a time: either analytics or performance reporting is enough to start, and a
    // resumed session starts the manager as well as a new one does.
    for (bool analytics : {true, false})
    {
        m_Settings->GetAnalyticsSettings().m_Enabled = analytics;
        m_Settings->GetPerformanceReportingSettings().m_Enabled = !analytics;
        Session(kSessionResumed);
        EXPECT_TRUE(m_Manager->IsStarted());
        EXPECT_TRUE(HasTimingListener());
        EXPECT_TRUE(m_Manager->GetConfig().IsListenerRegistered());
        // Stopping has to undo what starting did, or the next pass would begin with a listener
        // still in place.
        Session(kSessionStopped);
        EXPECT_FALSE(m_Manager->IsStarted());
        EXPECT_FALSE(HasTimingListener());
        EXPECT_FALSE(m_Manager->GetConfig().IsListenerRegistered());
    }
    // The scripts' switch counts the manager out of the core and back in.
    m_Manager->SetEnabled(false);
    // The count falls back to its value before the manager, so switching off releases exactly the
    // one use it took.
    EXPECT_EQ(GetAnalyticsCore()->GetEnableCount(), m_CoreUsers);
    m_Manager->SetEnabled(true);
    EXPECT_EQ(GetAnalyticsCore()->GetEnableCount(), m_CoreUsers + 1);
}

// The scripts' calls are the manager's switch: off, it counts the manager out of the core and
// keeps frames out of the histogram; without the manager they read false and keep nothing.
TEST_F(PerformanceReportingTest, TheScriptsCallsSwitchTheManagerAndWithoutOneReadFalse)
{
    // The lookup takes the full name of the script call, so both accessors share this prefix.
    const std::string family = "QueltEngine.Analytics.PerformanceReporting::";
    auto get = FindRegisteredBindingAs<bool()>(&RegisterPerformanceReportingBindings, family + "get_enabled");
    auto set = FindRegisteredBindingAs<void(bool)>(&RegisterPerformanceReportingBindings, family + "set_enabled");
    ASSERT_NE(get, nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(get());
    set(false);
    EXPECT_FALSE(get());
    EXPECT_FALSE(m_Manager->GetEnabled());
    EXPECT_EQ(GetAnalyticsCore()->GetEnableCount(), m_CoreUsers);
    const std::vector<uint32_t> before = Widened(m_Manager->GetHistogram().GetCounts());
    // A half-second frame would land far from the target bin, so unchanged counts show that it was
    // ignored.
    m_Manager->OnFrame(0.5f, 0, 0);
    EXPECT_EQ(Widened(m_Manager->GetHistogram().GetCounts()), before);

    // With the slot empty the setter has nothing to switch. The manager object still exists and
    // must stay off, which shows that the calls go through the table.
    SetGlobalManagerByIndex(kGlobalManagerPerformanceReportingManager, nullptr);
    set(true);
    EXPECT_FALSE(get());
    EXPECT_FALSE(m_Manager->GetEnabled());
    // Back in its slot before the last part, which expects the setter to reach it again.
    SetGlobalManagerByIndex(kGlobalManagerPerformanceReportingManager, m_Manager);

    set(true);
    EXPECT_TRUE(get());
    EXPECT_EQ(GetAnalyticsCore()->GetEnableCount(), m_CoreUsers + 1);
}

TEST_F(PerformanceReportingTest, ASceneLoadIsReportedInWholeMicrosecondsWhileBothSwitchesAreOn)
{
    // The timing listener is registered when a session starts, so this must come before the search
    // below.
    Session(kSessionStarted);
    SceneLoadTimingListener listener = nullptr;
    // Takes the first registered listener and calls it directly, so no scene has to be loaded.
    for (int i = 0; i < kSceneLoadTimingListenerCount && listener == nullptr; ++i)
        listener = GetSceneLoadTimingListeners()[i];
    ASSERT_NE(listener, nullptr);
    // Times come in as milliseconds: 1.5 is sent as 1500 microseconds and 0.25 as 250.
    listener(1.5f, 0.25f, 0.0f, 2.0f, 0);
    // A negative scene index is not reported.
    listener(1.0f, 1.0f, 1.0f, 1.0f, -1);
    m_Manager->SetEnabled(false);
    listener(1.0f, 1.0f, 1.0f, 1.0f, 1);
    m_Manager->SetEnabled(true);
    // The second switch comes from the configuration document. The text "false" turns it off, and
    // the number 2 further down turns it on again.
    GetAnalyticsCore()->GetSectionHandlers().Dispatch(R"({"performance":{"enabled":"false"}})");
    listener(1.0f, 1.0f, 1.0f, 1.0f, 2);
    GetAnalyticsCore()->GetSectionHandlers().Dispatch(R"({"performance":{"enabled":2}})");
    listener(3.0f, 0.0f, 0.0f, 3.0f, 3);

    const std::vector<PerfJson> lines = Lines("perf.sceneLoadingTime.v1");
    // Of the five calls, those for scenes 0 and 3 were sent; the others had index -1 or one of the
    // switches off.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Names(lines[0]), (std::vector<std::string> {"ts", "scene_name", "scene_index", "background_time", "integrate_time",
                                   "ts_integrate_time", "total_time"}));
    EXPECT_EQ(lines[0]["scene_index"], 0);
    EXPECT_TRUE(lines[0]["background_time"].is_number_unsigned());
    EXPECT_EQ(lines[0]["background_time"], 1500u);
    EXPECT_EQ(lines[0]["integrate_time"], 250u);
    EXPECT_EQ(lines[0]["ts_integrate_time"], 0u);
    EXPECT_EQ(lines[0]["total_time"], 2000u);
    EXPECT_EQ(lines[1]["scene_index"], 3);
    EXPECT_EQ(lines[1]["total_time"], 3000u);
}

TEST_F(PerformanceReportingTest, StartupTimeIsSentOnceWithTheMilestonesReachedEvenWithTheScriptsSwitchOff)
{
    CallbackRegistry& registry = GetCallbackRegistry();
    // A scene activated before reporting started sends nothing and keeps the report pending.
    Activated();
    // Graphics and first scene are reached before the session starts, so their times must be kept
    // until a report can be sent: 0.12 s becomes 120000 microseconds.
    s_PerformanceNow = 0.12;
    registry.engineGraphicsInitialized.Invoke();
    s_PerformanceNow = 0.18;
    registry.beforeFirstScene.Invoke();
    Session(kSessionStarted);
    s_PerformanceNow = 0.24;
    ApplyLoadedStateQueue queue(kMemDefault);
    registry.sceneActivation.Invoke(1, queue, 0);
    // Unlike frames and scene loads, the start-up report does not depend on this switch.
    m_Manager->SetEnabled(false);
    s_PerformanceNow = 0.25;
    Activated();
    // The report went out at 0.25 s, so this later activation must neither send a second line nor
    // move "scene_done".
    s_PerformanceNow = 0.5;
    Activated();
    const std::vector<PerfJson> lines = Lines("perf.startupTime.v1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Names(lines[0]), (std::vector<std::string> {"ts", "gfx_done", "first_scene", "scene_init", "scene_done"}));
    EXPECT_EQ(lines[0]["gfx_done"], 120000u);
    EXPECT_EQ(lines[0]["first_scene"], 180000u);
    EXPECT_EQ(lines[0]["scene_init"], 240000u);
    EXPECT_EQ(lines[0]["scene_done"], 250000u);
    EXPECT_TRUE(m_Manager->IsStartupSent());
}

TEST_F(PerformanceReportingTest, APauseSendsTheHistogramsSnapshotAndPeakAndTwoPausesSendTheSame)
{
    Session(kSessionStarted);
    // Frames 0, 40, 80, 120 and 160 take 0.1 s. The drops of the first two wait until a second of
    // frame time has built up, and then the first snapshot is taken.
    for (int i = 0; i < 200; ++i)
        m_Manager->OnFrame(i % 40 == 0 ? 0.1f : 0.016f, 12, 9);
    // Not counted while the scripts' switch is off.
    m_Manager->SetEnabled(false);
    // If counted, this frame would add dozens of drops and pull both averages down, and the sums
    // below would show it.
    m_Manager->OnFrame(1.0f, 0, 0);
    // This pause comes with the switch off and sends nothing, so three pauses leave two lines.
    Session(kSessionPaused);
    m_Manager->SetEnabled(true);
    Session(kSessionPaused);
    Session(kSessionPaused);
    const std::vector<PerfJson> lines = Lines("perf.renderingInfo.v1");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Names(lines[0]), (std::vector<std::string> {"ts", "frame_bins", "frame_drops", "draw_calls", "batches"}));
    // Sending does not reset the histogram: with no frame in between, the second pause repeats the
    // first.
    EXPECT_EQ(lines[0]["frame_bins"], lines[1]["frame_bins"]);
    const FrameTimeHistogram& histogram = m_Manager->GetHistogram();
    EXPECT_EQ(SentBins(lines[0]), Widened(histogram.GetSnapshot()));
    EXPECT_GT(histogram.GetPeakDrops(), 0u);
    EXPECT_EQ(lines[0]["frame_drops"], histogram.GetPeakDrops());
    // The running means start from zero and approach 12 and 9 from below. Cut to whole numbers
    // they are still 11 and 8.
    EXPECT_EQ(lines[0]["draw_calls"], 11u);
    EXPECT_EQ(lines[0]["batches"], 8u);
}

// A game that holds its target rate never reaches a drop peak, so it has no snapshot: its summary
// sends where its frames fell now, not 120 empty bins. A frame slower than the target but short of
// two target frames is in a later bin and drops nothing.
TEST_F(PerformanceReportingTest, APauseOfAGameThatNeverDroppedAFrameSendsTheCurrentCounts)
{
    Session(kSessionStarted);
    // The one frame of 30 ms covers 1.8 targets: weight 1 and 0.8 of a drop, which is cut to 0.
    for (int i = 0; i < 300; ++i)
        m_Manager->OnFrame(i == 150 ? 0.03f : 0.0165f, 0, 0);
    Session(kSessionPaused);
    const std::vector<PerfJson> lines = Lines("perf.renderingInfo.v1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["frame_drops"], 0u);
    const FrameTimeHistogram& histogram = m_Manager->GetHistogram();
    const std::vector<uint32_t> bins = SentBins(lines[0]);
    // With no peak reached the snapshot is still empty, so the live counts are what must arrive.
    EXPECT_EQ(bins, Widened(histogram.GetCounts()));
    ASSERT_EQ(bins.size(), 120u);
    EXPECT_EQ(bins[histogram.BinOf(0.03f)], 1u);
    // Frames 120 to 300 each push out one of the 7200 initial entries, 181 in all, so at least
    // 7019 remain here.
    EXPECT_GT(bins[histogram.GetTargetBin()], 7000u);
}

TEST(PerformanceConfig, ThePerformanceSectionsSwitchFollowsItsKindsAndOtherDocumentsLeaveIt)
{
    // A document is sent to a configuration whose switch is known to be before, and the switch
    // must then be after.
    struct Case
    {
        const char* document;
        bool before;
        bool after;
    };
    // As text, just the exact lower-case "true" means on. Numbers are on unless zero, and null or
    // an array is off. A section without the key, a section that is not an object, or another
    // section changes nothing, so those cases have equal values before and after.
    const Case cases[] = {
        {R"({"performance":{"enabled":false}})", true, false},
        {R"({"performance":{"enabled":true}})", false, true},
        {R"({"performance":{"enabled":"false"}})", true, false},
        {R"({"performance":{"enabled":"true"}})", false, true},
        {R"({"performance":{"enabled":"TRUE"}})", true, false},
        {R"({"performance":{"enabled":2}})", false, true},
        {R"({"performance":{"enabled":0.0}})", true, false},
        {R"({"performance":{"enabled":null}})", true, false},
        {R"({"performance":{"enabled":[true]}})", true, false},
        {R"({"performance":{}})", false, false},
        {R"({"performance":{}})", true, true},
        {R"({"performance":false})", true, true},
        {R"({"performance":"enabled"})", false, false},
        {R"({"analytics":{"enabled":false}})", true, true},
    };
    for (const Case& c : cases)
    {
        // Fresh handlers and a fresh configuration for each case, so the switch starts from its
        // default and not from the previous document.
        ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
        PerformanceConfig config;
        config.RegisterListener(*handlers);
        // A new configuration starts switched on, so a document is needed just for the cases that
        // begin off.
        if (!c.before)
            handlers->Dispatch(R"({"performance":{"enabled":false}})");
        ASSERT_EQ(config.IsEnabled(), c.before) << c.document;
        handlers->Dispatch(c.document);
        EXPECT_EQ(config.IsEnabled(), c.after) << c.document;
        // The listener leaves while the handlers still exist; after the release there would be
        // nothing left to unregister from.
        config.UnregisterListener(*handlers);
        handlers->Release();
    }
}

namespace
{
// Read through a plain function pointer, so the value can't live in the test case itself.
int32_t s_VSyncCount = 0;
int32_t TestVSyncCount()
{
    return s_VSyncCount;
}

// A screen that answers with one fixed refresh rate; zero plays a display whose rate is unknown.
class RefreshRateScreen final : public FrameScreenServices
{
public:
    explicit RefreshRateScreen(int32_t refreshRate) : m_RefreshRate(refreshRate) {}
    int32_t GetCurrentRefreshRate() const override { return m_RefreshRate; }

private:
    int32_t m_RefreshRate;
};
} // namespace

// The rate the frame-time bins are measured against, from whichever paces the frames: the headset,
// then vertical sync over the display's refresh, then the scripts' target.
TEST(EffectiveTargetFrameRateTest, TheHeadsetThenVerticalSyncThenTheScriptsTargetPaceTheFrames)
{
    struct Case
    {
        const char* name;
        bool xrPresent;
        bool xrActive;
        float xrRate;
        int32_t vSyncCount; // -1: no quality settings installed
        int32_t refreshRate;
        int32_t target;
        float expected;
    };
    // Sync divides the refresh rate by its count: 120 Hz at a count of 2 gives 60. An unknown
    // display counts as 60 Hz, so a count of 3 gives 20. Results stop at 1000, and -1 means that
    // nothing sets a rate.
    const Case cases[] = {
        {"no target at all", false, false, 0.0f, -1, 0, -1, -1.0f},
        {"no target with the sync off", false, false, 0.0f, 0, 144, 0, -1.0f},
        {"the scripts' target", false, false, 0.0f, -1, 144, 30, 30.0f},
        {"a target over 1000", false, false, 0.0f, 0, 0, 5000, 1000.0f},
        {"every refresh of a 144 Hz display", false, false, 0.0f, 1, 144, 30, 144.0f},
        {"every second refresh", false, false, 0.0f, 2, 120, 30, 60.0f},
        {"every third refresh of an unknown display", false, false, 0.0f, 3, 0, -1, 20.0f},
        {"the sync off leaves the target", false, false, 0.0f, 0, 144, 50, 50.0f},
        {"the headset over the sync and the target", true, true, 90.0f, 1, 60, 30, 90.0f},
        {"a headset that is not in use", true, false, 90.0f, 1, 75, 30, 75.0f},
        {"a headset that reports no rate", true, true, 0.0f, 0, 60, 45, 45.0f},
        {"a headset over 1000", true, true, 2000.0f, 0, 0, -1, 1000.0f},
    };
    // The target and the hook are global to the program, so they are put back after the loop for
    // the tests that follow.
    const int32_t previousTarget = GetTargetFrameRate();
    const VSyncCountHook previousHook = GetVSyncCountHook();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so no headset facts carry over from the one before.
        InstalledFake machine;
        machine.fake.m_HasXR = c.xrPresent;
        machine.fake.m_XR.active = c.xrActive;
        machine.fake.m_XR.refreshRate = c.xrRate;
        s_VSyncCount = c.vSyncCount;
        // Without a hook there are no quality settings to ask, which differs from a hook that
        // answers 0 for sync switched off.
        SetVSyncCountHook(c.vSyncCount >= 0 ? &TestVSyncCount : nullptr);
        RefreshRateScreen screen(c.refreshRate);
        SetFrameScreenServices(&screen);
        SetTargetFrameRate(c.target);
        // A failed expectation doesn't leave the loop, so the clean-up below it still runs.
        EXPECT_FLOAT_EQ(GetEffectiveTargetFrameRate(), c.expected);
        // The screen is a local object, so its pointer must be withdrawn before this pass ends.
        SetFrameScreenServices(nullptr);
    }
    SetTargetFrameRate(previousTarget);
    SetVSyncCountHook(previousHook);
}
