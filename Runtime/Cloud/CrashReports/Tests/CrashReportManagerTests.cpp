// The crash-report manager in slot 22: a reporter only for a session with a cloud project id and
// crash reporting switched on, flushed at a pause and dropped at the stop.
#include <gtest/gtest.h>

#include "Runtime/Cloud/Bindings/CrashReportHandlerBindings.h"
#include "Runtime/Cloud/CrashReports/CrashReportManager.h"
#include "Runtime/Cloud/CrashReports/CrashReportPoster.h"
#include "Runtime/Cloud/CrashReports/CrashReporter.h"
#include "Runtime/Cloud/CrashReports/Tests/RecordingCrashReportPoster.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

namespace
{
// Puts its own player settings, connect settings and manager into the global slots and drives them
// through the callback lists, as the engine does. The list counts taken at the start are compared
// at the end, so a registration that outlives its owner fails the test that left it.
class CrashReportManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        // Installed before a session can start, so a reporter the manager makes posts into the
        // recorder.
        SetCrashReportPoster(&m_Poster);
        for (int slot : {kGlobalManagerPlayerSettings, kGlobalManagerConnectSettings, kGlobalManagerCrashReportManager})
            m_Previous[slot] = GetGlobalManagerByIndex(slot);
        // Counted before the manager exists: it joins the session list itself, and a later count
        // would include it and fail the comparison in TearDown.
        m_Sessions = GetCallbackRegistry().connectServicesEvent.GetCount();
        m_Logs = GetCallbackRegistry().logMessage.GetCount();
        m_PlayerSettings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        m_Settings = static_cast<QueltConnectSettings*>(CreateObjectOfType(QueltConnectSettings::GetClassTypeRecord()));
        m_Manager = static_cast<CrashReportManager*>(CreateObjectOfType(CrashReportManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_PlayerSettings));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerConnectSettings, m_Settings));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerCrashReportManager, m_Manager));
        // The complete setup, with which a session start makes a reporter; the tests take single
        // conditions away from here.
        m_PlayerSettings->m_CloudProjectId = "proj";
        m_Settings->GetCrashReportingSettings().m_Enabled = true;
        m_Settings->GetCrashReportingSettings().m_EventUrl = "https://crash.example";
    }
    void TearDown() override
    {
        // The old managers return to their slots before the test's own are destroyed, so the table
        // does not point at a dead object in between.
        for (const auto& [slot, manager] : m_Previous)
            SetGlobalManagerByIndex(slot, manager);
        DestroyObjectInstance(m_Manager);
        DestroyObjectInstance(m_Settings);
        DestroyObjectInstance(m_PlayerSettings);
        SetCrashReportPoster(nullptr);
        // Checked after the manager is gone, because its destruction has to take its entries off
        // the lists.
        EXPECT_EQ(GetCallbackRegistry().connectServicesEvent.GetCount(), m_Sessions);
        EXPECT_EQ(GetCallbackRegistry().logMessage.GetCount(), m_Logs);
    }
    // The 41 is the session id that the posted reports must carry.
    static void Session(int32_t state) { GetCallbackRegistry().connectServicesEvent.Invoke(state, 41, 0); }
    // The stack is the same for each throw, so the message alone decides whether it is a new
    // exception or a repetition.
    static void Throw(const char* message)
    {
        LogEntry entry;
        entry.message = message;
        entry.stackTrace = "at A";
        GetCallbackRegistry().logMessage.Invoke(entry, kLogTypeException, true);
    }

    InstalledFake m_Platform;
    RecordingCrashReportPoster m_Poster;
    std::map<int, GameManager*> m_Previous;
    PlayerSettings* m_PlayerSettings = nullptr;
    QueltConnectSettings* m_Settings = nullptr;
    CrashReportManager* m_Manager = nullptr;
    int m_Sessions = 0;
    int m_Logs = 0;
};
} // namespace

TEST_F(CrashReportManagerTest, ASessionStartMakesAReporterOnlyWithAProjectIdAndCrashReportingOn)
{
    EXPECT_EQ(GetCrashReportManager(), m_Manager);
    EXPECT_TRUE(m_Manager->IsSessionCallbackRegistered());
    struct Case
    {
        const char* what;
        const char* projectId;
        bool enabled;
        bool settings;
        bool reporter;
    };
    // The first three rows each take away one condition, and the last has them all, which shows
    // that the missing condition was the cause.
    const Case cases[] = {
        {"no project id", "", true, true, false},
        {"crash reporting off", "proj", false, true, false},
        {"no connect settings", "proj", true, false, false},
        {"everything there", "proj", true, true, true},
    };
    for (const Case& c : cases)
    {
        m_PlayerSettings->m_CloudProjectId = c.projectId;
        m_Settings->GetCrashReportingSettings().m_Enabled = c.enabled;
        SetGlobalManagerByIndex(kGlobalManagerConnectSettings, c.settings ? m_Settings : nullptr);
        Session(kSessionStarted);
        EXPECT_EQ(m_Manager->GetReporter() != nullptr, c.reporter) << c.what;
        // Each row ends its session, since a start with a reporter already there would keep it and
        // hide the next row's result.
        Session(kSessionStopped);
        EXPECT_EQ(m_Manager->GetReporter(), nullptr) << c.what;
    }
}

TEST_F(CrashReportManagerTest, APauseFlushesTheCountsAndTheStopDropsTheReporterAndItsListEntries)
{
    Session(kSessionStarted);
    CrashReporter* reporter = m_Manager->GetReporter();
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->GetUploadUrl(), "https://crash.example/proj");
    EXPECT_EQ(GetCallbackRegistry().logMessage.GetCount(), m_Logs + 1);
    // A second start keeps the reporter and so its switch.
    reporter->SetCaptureExceptions(false);
    Session(kSessionStarted);
    EXPECT_EQ(m_Manager->GetReporter(), reporter);
    reporter->SetCaptureExceptions(true);

    // The first throw is posted at once and the other two are only counted, so one post is there
    // now and the pause sends a counter of 2.
    Throw("E");
    Throw("E");
    Throw("E");
    ASSERT_EQ(m_Poster.Take().size(), 1u);
    Session(kSessionPaused);
    std::vector<RecordedCrashPost> posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Json()["counter"], 2);
    EXPECT_EQ(posts[0].Json()["sessionid"], 41);

    // Again one post at once and one counted repetition. The first is taken away here, so the
    // single post found after the stop can only be the flushed count.
    Throw("F");
    Throw("F");
    m_Poster.Take();
    // The stop flushes before the reporter goes.
    Session(kSessionStopped);
    EXPECT_EQ(m_Manager->GetReporter(), nullptr);
    EXPECT_EQ(m_Poster.Take().size(), 1u);
    EXPECT_EQ(GetCallbackRegistry().logMessage.GetCount(), m_Logs);
    // The reporter has left the log list, so this throw reaches nobody.
    Throw("G");
    EXPECT_TRUE(m_Poster.Take().empty());
}

TEST_F(CrashReportManagerTest, TheCrashReportingSectionIsEnabledFromTheSettingsAndResetKeepsItsUrl)
{
    // SetUp had switched crash reporting on, so the false below comes from Reset, while the URL
    // set there survives it.
    m_Settings->Reset();
    EXPECT_FALSE(m_Settings->GetCrashReportingSettings().m_Enabled);
    EXPECT_FALSE(m_Settings->GetPerformanceReportingSettings().m_Enabled);
    EXPECT_EQ(m_Settings->GetCrashReportingSettings().m_EventUrl, "https://crash.example");
    for (ConnectSubSettings* record : m_Settings->GetRecords())
        EXPECT_EQ(record->GetOwner(), m_Settings);
    // The project id is still "proj", so the disabled section alone keeps the reporter away.
    Session(kSessionStarted);
    EXPECT_EQ(m_Manager->GetReporter(), nullptr);
}

TEST_F(CrashReportManagerTest, TheScriptsSwitchIsTheCurrentReportersAndWithoutOneReadsFalseAndKeepsNothing)
{
    const std::string family = "QueltEngine.CrashReportHandler.CrashReportHandler::";
    auto get = FindRegisteredBindingAs<bool()>(&RegisterCrashReportHandlerBindings, family + "get_enableCaptureExceptions");
    auto set = FindRegisteredBindingAs<void(bool)>(&RegisterCrashReportHandlerBindings, family + "set_enableCaptureExceptions");
    ASSERT_NE(get, nullptr);
    ASSERT_NE(set, nullptr);
    set(true);
    EXPECT_FALSE(get());
    // With the slot empty the bindings must cope without a manager as well.
    SetGlobalManagerByIndex(kGlobalManagerCrashReportManager, nullptr);
    set(true);
    EXPECT_FALSE(get());
    SetGlobalManagerByIndex(kGlobalManagerCrashReportManager, m_Manager);

    // The reporter starts with its own default, which is on.
    Session(kSessionStarted);
    EXPECT_TRUE(get());
    set(false);
    EXPECT_FALSE(m_Manager->GetReporter()->GetCaptureExceptions());
    EXPECT_FALSE(get());
    // With the switch off a new exception is neither posted now nor kept for later.
    Throw("E");
    EXPECT_TRUE(m_Poster.Take().empty());
    // A new session's reporter captures again.
    Session(kSessionStopped);
    // The switch lives in the reporter, so the false set above went with the old one.
    Session(kSessionStarted);
    EXPECT_TRUE(get());
}
