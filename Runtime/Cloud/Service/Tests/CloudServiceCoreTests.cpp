// The service core on its own: the transition table, a nested request refused, the app id, events
// kept pending and discarded by a disabling configuration, the start-up events and their kept
// values, the app-running schedule, and what QueueEventAs stamps on a line.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Events/EventLine.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Service/CloudServiceCore.h"
#include "Runtime/Cloud/Values/ServiceValues.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"

namespace
{
// A copy of what reached QueueLine. It owns its text, so it stays readable after the EventLine has
// been released.
struct RecordedLine
{
    std::string m_Text;
    uint32_t m_Flags;
    uint32_t m_Format;
    bool m_Force;
};

// The bundle version is read through a plain function pointer that cannot carry state, so the
// value lives at file scope. Tests change it to imitate an application update, and SetUp resets it
// to "1.0".
std::string s_BundleVersion = "1.0";
core::string ReadBundleVersion()
{
    return core::string(s_BundleVersion.c_str());
}
// An empty folder path sends the kept values to the preferences instead of a file.
core::string NoFolder()
{
    return core::string();
}
// A constant time makes the "ts" field predictable, so whole lines can be compared as text.
uint64_t FixedClock()
{
    return 1700000000000u;
}

// A core without a web service that records its lines instead of queueing them (when asked),
// its app-running reports, and optionally asks for a transition from inside EnterStarting.
class TestCore final : public CloudServiceCore
{
public:
    // Bases are constructed before members, so the base receives the address of m_Values before
    // that object exists. Its constructor may keep the pointer but must not read through it.
    // Protocol version 1 is the value that stays when a configuration gives a negative one.
    TestCore() : CloudServiceCore(&m_Values)
    {
        m_ServiceName = "analytics";
        m_ProtocolVersion = 1;
    }

    // With recording off the base queues the line and GetPendingLineCount sees it. With recording
    // on this override takes the base's place as the consumer, so it has to release the line
    // itself, and it returns true so that the caller takes the event as accepted.
    bool QueueLine(EventLine& line, bool force) override
    {
        if (!m_Record)
            return CloudServiceCore::QueueLine(line, force);
        // The text is copied with its explicit size, and before Release, after which the line's
        // buffer must not be read.
        m_Lines.push_back({std::string(line.m_Text.c_str(), line.m_Text.size()), line.m_DispatchFlags, line.m_RequestFormat, force});
        line.Release();
        return true;
    }
    // Reads the top-level "type", which both line forms carry, so the order of events can be
    // checked without looking at their content.
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const RecordedLine& line : m_Lines)
            kinds.push_back(nlohmann::json::parse(line.m_Text)["type"].get<std::string>());
        return kinds;
    }
    // ordered_json keeps the keys as they were written, so tests can compare dump() with exact
    // text. An index past the end throws through at(), and a flat line that has no "msg" gives a
    // null value.
    nlohmann::ordered_json Message(size_t index) const { return nlohmann::ordered_json::parse(m_Lines.at(index).m_Text)["msg"]; }

    ServiceValues m_Values;
    bool m_Record = false;
    bool m_Nest = false;
    // Starts as true so that a later false proves two things: the nested request was made, and it
    // was refused.
    bool m_NestedResult = true;
    bool m_Limited = false;
    std::vector<RecordedLine> m_Lines;
    // The times at which the base found a report due. SendAppRunning stores them instead of
    // sending an event.
    std::vector<int32_t> m_Reports;

protected:
    // Without a web service nothing leaves the core, so queued lines remain pending and can be
    // counted.
    CloudWebService* CreateWebService() override { return nullptr; }
    void SendAppRunning(int32_t now, uint32_t) override { m_Reports.push_back(now); }
    bool IsUserTrackingLimited() const override { return m_Limited; }
    // The base step runs first, so the nested request arrives while the transition to Starting is
    // still in progress.
    void EnterStarting(bool requested) override
    {
        CloudServiceCore::EnterStarting(requested);
        if (m_Nest)
            m_NestedResult = RequestState(kCoreRunning);
    }
};

class CloudServiceCoreTest : public testing::Test
{
protected:
    // The function pointer is set before the services are installed, so no reader can find it
    // empty. The global keeps the address of m_Services, which lets a test change a callback later
    // and have it take effect.
    void SetUp() override
    {
        s_BundleVersion = "1.0";
        m_Services.m_GetBundleVersion = &ReadBundleVersion;
        SetApplicationServices(&m_Services);
        SetCloudWallClockReading(&FixedClock);
        m_Platform.fake.m_OperatingSystem = "Linux 6.1";
        m_Platform.fake.m_DeviceName = "host";
    }
    // Both global hooks are cleared before the fixture and its m_Services are destroyed; otherwise
    // the global pointer would dangle into the next test.
    void TearDown() override
    {
        SetCloudWallClockReading(nullptr);
        SetApplicationServices(nullptr);
    }

    ApplicationServices m_Services;
    InstalledFake m_Platform;
};
} // namespace

TEST(CloudServiceCoreTransitions, EveryRowOfTheTableHolds)
{
    // The first five fields are the arguments of ResolveCoreTransition in order, and the last is
    // its result. The function takes all it needs as arguments, so the table needs no core and no
    // fixture.
    struct Row
    {
        CoreState m_Current;
        CoreState m_Requested;
        bool m_Enabled;
        bool m_Applied;
        bool m_NewSession;
        // kCoreNone here means that the request is refused, since no row leads into None.
        CoreState m_Entered;
    };
    const Row rows[] = {
        // The same state is refused everywhere.
        {kCoreNone, kCoreNone, true, false, false, kCoreNone},
        {kCoreRunning, kCoreRunning, true, true, false, kCoreNone},
        {kCorePaused, kCorePaused, true, true, false, kCoreNone},
        // Only Starting leaves None and Stopped.
        {kCoreNone, kCoreStarting, true, false, false, kCoreStarting},
        {kCoreStopped, kCoreStarting, true, false, false, kCoreStarting},
        {kCoreNone, kCoreRunning, true, false, false, kCoreNone},
        {kCoreStopped, kCorePaused, true, false, false, kCoreNone},
        {kCoreStopped, kCoreAwaitingConfig, true, false, false, kCoreNone},
        // Starting: Running waits for the configuration, Paused is refused.
        {kCoreStarting, kCoreRunning, true, false, false, kCoreAwaitingConfig},
        {kCoreStarting, kCorePaused, true, false, false, kCoreNone},
        {kCoreStarting, kCoreStopped, true, false, false, kCoreStopped},
        {kCoreStarting, kCoreAwaitingConfig, true, false, false, kCoreAwaitingConfig},
        // AwaitingConfig: a disabled service pauses instead of running.
        {kCoreAwaitingConfig, kCoreRunning, true, false, false, kCoreRunning},
        {kCoreAwaitingConfig, kCoreRunning, false, true, false, kCorePaused},
        {kCoreAwaitingConfig, kCorePaused, true, false, false, kCorePaused},
        {kCoreAwaitingConfig, kCoreStopped, true, false, false, kCoreStopped},
        // Running goes wherever asked.
        {kCoreRunning, kCorePaused, true, true, false, kCorePaused},
        {kCoreRunning, kCoreStopped, true, true, false, kCoreStopped},
        {kCoreRunning, kCoreStarting, true, true, false, kCoreStarting},
        // Paused: straight back only with an applied configuration and the same session.
        {kCorePaused, kCoreRunning, true, true, false, kCoreRunning},
        {kCorePaused, kCoreRunning, true, true, true, kCoreAwaitingConfig},
        {kCorePaused, kCoreRunning, true, false, false, kCoreAwaitingConfig},
        {kCorePaused, kCoreStopped, true, true, false, kCoreStopped},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(ResolveCoreTransition(row.m_Current, row.m_Requested, row.m_Enabled, row.m_Applied, row.m_NewSession), row.m_Entered)
            << row.m_Current << " -> " << row.m_Requested << " enabled " << row.m_Enabled << " applied " << row.m_Applied
            << " new session " << row.m_NewSession;
    }
}

TEST_F(CloudServiceCoreTest, InitializeStartsWithTheLocalAppIdAndANestedRequestIsRefused)
{
    TestCore core;
    // Must be set before Initialize, because Initialize itself asks for Starting and so runs
    // EnterStarting.
    core.m_Nest = true;
    EXPECT_TRUE(core.Initialize(core::string(), core::string("abc"), 1));
    // An empty app id is replaced by "local." and the second argument, here "local.abc". The
    // header gets the same id.
    EXPECT_EQ(core.GetAppId(), "local.abc");
    EXPECT_EQ(core.GetState(), kCoreStarting);
    // Running asked from Starting would normally lead to AwaitingConfig. The state still being
    // Starting shows that the nested request was dropped, not put off until the transition ended.
    EXPECT_FALSE(core.m_NestedResult);
    EXPECT_EQ(core.GetCommonHeader().appid, "local.abc");
    EXPECT_EQ(std::string(core.GetCommonHeader().sdk_ver.c_str()), std::string("q") + ConnectPlatformInfo::GetEngineVersion());
    EXPECT_EQ(core.GetCommonHeader().platformid, 13u);
    EXPECT_EQ(core.GetCommonHeader().platform, "LinuxPlayer");

    // A second start is the same state and refused; Running from Starting waits for the config.
    EXPECT_FALSE(core.RequestState(kCoreStarting));
    EXPECT_FALSE(core.RequestState(kCorePaused));
    // The request refused from inside the transition is accepted now. True means that a transition
    // was made, not that the requested state was reached: the core is in AwaitingConfig.
    EXPECT_TRUE(core.RequestState(kCoreRunning));
    EXPECT_EQ(core.GetState(), kCoreAwaitingConfig);

    TestCore named;
    // An app id that is given is used as it stands, without the "local." prefix or the second
    // argument.
    named.Initialize(core::string("proj"), core::string("abc"), 0);
    EXPECT_EQ(named.GetAppId(), "proj");
}

TEST_F(CloudServiceCoreTest, PendingLinesWaitAndADisablingConfigurationDiscardsThemAndPauses)
{
    TestCore core;
    core.Initialize(core::string("proj"), core::string("abc"), 0);
    AppStartEvent start;
    AppStopEvent stop;
    // Without a web service even a forced event waits.
    EXPECT_TRUE(core.QueueEvent(start, false));
    EXPECT_TRUE(core.QueueEvent(stop, true));
    EXPECT_EQ(core.GetPendingLineCount(), 2u);
    ASSERT_TRUE(core.RequestState(kCoreRunning));
    ASSERT_EQ(core.GetState(), kCoreAwaitingConfig);

    // Edits the loaded configuration only. The core keeps acting on the old values until
    // ApplyConfig.
    core.GetConfigValue().m_Enabled = false;
    // Drops both pending lines, then leaves AwaitingConfig. With the service disabled that leads
    // to Paused instead of Running, the same result as the disabled row in the transition table.
    core.ApplyConfig();
    EXPECT_EQ(core.GetPendingLineCount(), 0u);
    EXPECT_EQ(core.GetState(), kCorePaused);
    EXPECT_FALSE(core.IsEnabled());
}

TEST_F(CloudServiceCoreTest, ApplyConfigTakesTheProtocolVersionOnlyWhenNotNegative)
{
    struct Case
    {
        int32_t m_Configured;
        int32_t m_Expected;
    };
    // 0 is a valid version and replaces the default 1; only the negative value leaves it alone. A
    // new core per case keeps one case's version from showing up in the next.
    for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{3, 3}})
    {
        TestCore core;
        core.GetConfigValue().m_ProtocolVersion = c.m_Configured;
        core.ApplyConfig();
        EXPECT_EQ(core.GetProtocolVersion(), c.m_Expected) << c.m_Configured;
    }
    TestCore empty;
    // An empty schedule is allowed and gives the fallback interval of 3600 seconds.
    empty.GetConfigValue().m_AppRunningTimeoutInSeconds.clear();
    empty.ApplyConfig();
    EXPECT_EQ(empty.GetAppRunningInterval(), 3600);
}

TEST_F(CloudServiceCoreTest, QueueEventAsStampsRendersAndSelectsTheRequestFormat)
{
    TestCore core;
    core.m_Record = true;
    AppStartEvent start;
    // QueueEvent uses the core's own service name and protocol version 1, which gives the nested
    // form with "msg". The next call passes version 0 and gets the flat form, with the bare event
    // name as "type" and the fields beside it.
    core.QueueEvent(start, true);
    core.QueueEventAs(start, "perf", 0, false);
    core.QueueEventAs(start, "perf", 2, false);
    ASSERT_EQ(core.m_Lines.size(), 3u);
    EXPECT_EQ(core.m_Lines[0].m_Text, R"({"type":"analytics.appStart.v1","msg":{"ts":1700000000000}})");
    EXPECT_EQ(core.m_Lines[0].m_Flags, 1u);
    // A protocol version other than the reference (0) selects format 2; the reference keeps 0.
    EXPECT_EQ(core.m_Lines[0].m_Format, 2u);
    EXPECT_TRUE(core.m_Lines[0].m_Force);
    EXPECT_EQ(core.m_Lines[1].m_Text, R"({"type":"appStart","ts":1700000000000})");
    EXPECT_EQ(core.m_Lines[1].m_Format, 0u);
    EXPECT_EQ(core.m_Lines[2].m_Format, 2u);
    // The stamp is written into the event object as well as into the line, so the caller's event
    // is changed by queueing.
    EXPECT_EQ(start.GetTimeStamp(), 1700000000000u);
}

TEST_F(CloudServiceCoreTest, StartUpEventsFollowTheKeptValues)
{
    // The first run: appStart, appInstall and deviceInfo, and the values remember them.
    ServiceValues kept;
    {
        TestCore core;
        core.m_Record = true;
        // This flag is what brings appStart. The blocks below that leave it unset expect no
        // appStart in their lists.
        core.SetNewSessionPending(true);
        core.SendStartupEvents();
        EXPECT_EQ(core.Kinds(), (std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"}));
        EXPECT_EQ(core.Message(1)["quelt_ver"], ConnectPlatformInfo::GetEngineVersion());
        EXPECT_EQ(core.Message(1)["app_ver"], "1.0");
        EXPECT_EQ(core.Message(2)["device_name"], "host");
        for (const RecordedLine& line : core.m_Lines)
            EXPECT_TRUE(line.m_Force);
        EXPECT_TRUE(core.m_Values.m_AppInstalled);
        EXPECT_EQ(core.m_Values.m_AppVersion, "1.0");
        EXPECT_EQ(core.m_Values.m_EngineVersion, ConnectPlatformInfo::GetEngineVersion());
        // The stored hash is the one that was sent, so a later run can compare its own device
        // facts with it.
        EXPECT_EQ(core.m_Values.m_AppInfoHash, core.Message(2)["device_info_hash"].get<uint32_t>());
        // A copy of the values outlives this core and plays the part of what an earlier run left
        // behind.
        kept = core.m_Values;
    }
    // A later run on the same device: appStart only.
    {
        TestCore core;
        // The kept values must be in place before SendStartupEvents, which compares them with the
        // present versions and device facts. Here they all match, so neither appInstall nor
        // deviceInfo is sent.
        core.m_Values = kept;
        core.m_Record = true;
        core.SetNewSessionPending(true);
        core.SendStartupEvents();
        EXPECT_EQ(core.Kinds(), (std::vector<std::string>{"analytics.appStart.v1"}));
    }
    // A new application version: appUpdate with "app_ver" alone, then deviceInfo; versions stored.
    {
        s_BundleVersion = "1.1";
        TestCore core;
        core.m_Values = kept;
        core.m_Record = true;
        core.SendStartupEvents();
        EXPECT_EQ(core.Kinds(), (std::vector<std::string>{"analytics.appUpdate.v1", "analytics.deviceInfo.v1"}));
        // The exact text also proves what is absent: the engine version did not change, so
        // "quelt_ver" is not in the message.
        EXPECT_EQ(core.Message(0).dump(), R"({"ts":1700000000000,"app_ver":"1.1"})");
        EXPECT_EQ(core.m_Values.m_AppVersion, "1.1");
        // Back to the version in the kept values, so that the next block differs in the engine
        // version and not in the application's.
        s_BundleVersion = "1.0";
    }
    // An engine version change alone: appUpdate with "quelt_ver" alone.
    {
        TestCore core;
        core.m_Values = kept;
        core.m_Values.m_EngineVersion = "2016.4";
        // Replaces the hash kept from the first run, so the device information no longer matches
        // and deviceInfo is due as well.
        core.m_Values.m_AppInfoHash = 1;
        core.m_Record = true;
        core.SendStartupEvents();
        ASSERT_EQ(core.Kinds(), (std::vector<std::string>{"analytics.appUpdate.v1", "analytics.deviceInfo.v1"}));
        EXPECT_EQ(core.Message(0).dump(), std::string(R"({"ts":1700000000000,"quelt_ver":")") + ConnectPlatformInfo::GetEngineVersion() + "\"}");
        EXPECT_EQ(core.m_Values.m_EngineVersion, ConnectPlatformInfo::GetEngineVersion());
    }
    // Device information that changed with the same versions: deviceInfo without appUpdate; while
    // user tracking is limited the device's name is sent empty.
    {
        TestCore core;
        core.m_Values = kept;
        core.m_Limited = true;
        // The new system name alters the device information while both versions stay equal to the
        // kept ones. That separates the deviceInfo condition from the appUpdate one.
        m_Platform.fake.m_OperatingSystem = "Linux 6.2";
        core.m_Record = true;
        core.SendStartupEvents();
        ASSERT_EQ(core.Kinds(), (std::vector<std::string>{"analytics.deviceInfo.v1"}));
        EXPECT_EQ(core.Message(0)["device_name"], "");
        EXPECT_EQ(core.Message(0)["os_ver"], "Linux 6.2");
        // A second check in the same run with the same facts sends nothing.
        core.m_Lines.clear();
        // The send above has already stored the new hash, so this comparison finds no difference.
        // The recorded lines are cleared first so that anything found afterwards comes from this
        // call.
        core.CheckDeviceAndVersion(true);
        EXPECT_TRUE(core.m_Lines.empty());
    }
}

TEST_F(CloudServiceCoreTest, TheAppRunningScheduleRepeatsItsLastEntry)
{
    TestCore core;
    const int32_t schedule[] = {60, 120, 120, 300, 600, 900};
    // The default entries have to go first, since push_back would only add to them.
    core.GetConfigValue().m_AppRunningTimeoutInSeconds.clear();
    for (int32_t entry : schedule)
        core.GetConfigValue().m_AppRunningTimeoutInSeconds.push_back(entry);
    // The first tick sends nothing and fixes the starting time at 10. The reports then fall at 10
    // + 60 = 70, 70 + 120 = 190, 310, 610, 1210 and 2110. With the list used up its last entry,
    // 900, repeats: 3010 and 3910.
    core.TickAppRunning(10);
    core.ApplyConfig();
    // One tick per second, so a report carries the exact second it became due. Wider steps would
    // record the time of the first tick after it.
    for (int32_t now = 11; now <= 3910; ++now)
        core.TickAppRunning(now);
    EXPECT_EQ(core.m_Reports, (std::vector<int32_t>{70, 190, 310, 610, 1210, 2110, 3010, 3910}));

    // Without entries: every 3600 seconds.
    TestCore bare;
    bare.GetConfigValue().m_AppRunningTimeoutInSeconds.clear();
    bare.ApplyConfig();
    // Here the first tick comes after ApplyConfig, and the count still begins at that tick: 5 +
    // 3600 = 3605, then 7205.
    bare.TickAppRunning(5);
    for (int32_t now = 6; now <= 7205; ++now)
        bare.TickAppRunning(now);
    EXPECT_EQ(bare.m_Reports, (std::vector<int32_t>{3605, 7205}));
}

TEST_F(CloudServiceCoreTest, TheFirstReadOnlyLoadsAndADocumentThatDoesNotParseChangesNothing)
{
    TestCore core;
    core.Initialize(core::string("proj"), core::string(), 0);
    // The first read takes the document but applies nothing: the state and enabled stay.
    core.OnFileRead(core::string("config"), core::string(R"({"connect":{"enabled":false,"protocol_version":4}})"), true);
    // The loaded configuration and the values in force are separate: the document is already
    // visible here, while IsEnabled and GetProtocolVersion still give the old answers until
    // ApplyConfig.
    EXPECT_FALSE(core.GetConfigValue().m_Enabled);
    EXPECT_TRUE(core.IsEnabled());
    EXPECT_FALSE(core.IsConfigApplied());
    EXPECT_EQ(core.GetProtocolVersion(), 1);
    EXPECT_EQ(core.GetState(), kCoreStarting);

    // A cut-off document and one of the wrong kind leave the configuration as it was.
    core.GetConfigValue().m_Enabled = true;
    for (const char* text : {R"({"connect":{"enabled":false,)", R"([{"connect":{"enabled":false}}])", ""})
    {
        core.OnFileRead(core::string("config"), core::string(text), true);
        EXPECT_TRUE(core.GetConfigValue().m_Enabled) << text;
    }
    // Puts into force what the first read loaded. Version 4 arriving here shows that the refused
    // documents did not reset the other fields either.
    core.ApplyConfig();
    EXPECT_TRUE(core.IsEnabled());
    EXPECT_EQ(core.GetProtocolVersion(), 4);
}

TEST_F(CloudServiceCoreTest, WithoutADataFolderTheValuesLiveInThePreferences)
{
    // Has to come before the first use of PlayerPrefs. Without a map the test is reported as
    // skipped, not as failed.
    if (PlayerPrefs::GetMap() == nullptr)
        GTEST_SKIP() << "the runner has no preferences map";
    const core::string key("quelt.analytics_values");
    // Deletes the preference when the test ends, also when a failed check or an exception leaves
    // it early, so no stored values reach another test. It holds a reference to the key, which is
    // declared before it and so outlives it.
    struct KeyCleared
    {
        const core::string& m_Key;
        ~KeyCleared() { PlayerPrefs::DeleteKey(m_Key); }
    } cleared{key};
    m_Services.m_GetUserConfigFolder = &NoFolder;
    PlayerPrefs::SetString(key, core::string(R"({"config_etag":"\"e7\"","app_info_hash":9,"app_installed":true,"engine_ver":"1.2","app_ver":"3.4"})"));

    // The first read of the stored configuration loads the values, from the preference here.
    TestCore core;
    core.Initialize(core::string("proj"), core::string(), 0);
    // The values are loaded along with the first read, even though this read brings no
    // configuration text.
    core.OnFileRead(core::string("config"), core::string(), false);
    // The quotation marks belong to the ETag and must survive both the load and the save.
    EXPECT_EQ(core.m_Values.m_ConfigETag, "\"e7\"");
    EXPECT_EQ(core.m_Values.m_AppInfoHash, 9u);
    EXPECT_TRUE(core.m_Values.m_AppInstalled);
    EXPECT_EQ(core.m_Values.m_EngineVersion, "1.2");
    EXPECT_EQ(core.m_Values.m_AppVersion, "3.4");

    // Two of the five fields are changed. The saved document must hold these and also the three
    // that were only loaded.
    core.m_Values.m_AppVersion = "5.0";
    core.m_Values.m_AppInstalled = false;
    core.SaveValues();
    const core::string saved = PlayerPrefs::GetString(key);
    // Comparing parsed documents ignores spacing, but ordered_json also compares the order of the
    // keys, so that order is part of what is checked.
    EXPECT_EQ(nlohmann::ordered_json::parse(std::string(saved.c_str(), saved.size())),
        nlohmann::ordered_json::parse(R"({"config_etag":"\"e7\"","app_info_hash":9,"app_installed":false,"engine_ver":"1.2","app_ver":"5.0"})"));

    // A preference cut off, or absent, leaves the values as they are.
    for (const char* stored : {R"({"app_ver":"6.0","engine_ver":)", static_cast<const char*>(nullptr)})
    {
        // A null entry stands for the absent preference. In the cut-off text "app_ver" is complete
        // and reads "6.0", so "5.0" afterwards proves that a broken document is dropped whole and
        // not read up to the break.
        if (stored != nullptr)
            PlayerPrefs::SetString(key, core::string(stored));
        else
            PlayerPrefs::DeleteKey(key);
        core.LoadValues();
        EXPECT_EQ(core.m_Values.m_AppVersion, "5.0") << (stored != nullptr ? stored : "absent");
        EXPECT_EQ(core.m_Values.m_EngineVersion, "1.2");
    }
    // A valid document may be partial: the key it has is taken, giving "7.0", and the engine
    // version it lacks keeps its earlier value.
    PlayerPrefs::SetString(key, core::string(R"({"app_ver":"7.0"})"));
    core.LoadValues();
    EXPECT_EQ(core.m_Values.m_AppVersion, "7.0");
    EXPECT_EQ(core.m_Values.m_EngineVersion, "1.2");
}
