/*
 * Drives the player's pause, focus, run-in-background and quit functions and compares what they
 * cause, entry by entry, with an expected journal. The fixture swaps in its own managers,
 * recording fakes and a listening component, and puts the process's state back afterwards. Pause,
 * focus and cancelled quits run in the test process, mostly as tables of rows that start from a
 * known state. A quit that goes ahead destroys the engine, so it runs in a child process that
 * hands back a text transcript. The last test adds a background job that races with the shutdown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/PreloadManagerOperation.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Startup/Tests/EngineInitializationChildProcess.h"
#include "Runtime/Player/Startup/Tests/PlayerLifecycleTestSupport.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

QUELT_IMPLEMENT_OBJECT_CLASS(PlayerLifecycleTestListener, 1991101, false)

namespace
{
// Serves both messages that carry a bool and tells them apart by index. Whatever is not the pause
// message is written down as focus, so it must be registered for these two only.
void PlayerLifecycleReceiveBool(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)receiver;
    const char* name = messageIndex == g_OnApplicationPauseMessage.m_Index ? "OnApplicationPause" : "OnApplicationFocus";
    RecordPlayerLifecycle(std::string(name) + "(" + PlayerLifecycleFlag(data->GetValue<bool>()) + ")");
}

void PlayerLifecycleReceiveQuit(Object* receiver, int32_t, MessageData*)
{
    // Recorded before the hook runs, so the message stands in the journal ahead of anything the
    // hook causes.
    RecordPlayerLifecycle("OnApplicationQuit");
    // The cast holds because this handler is registered for the listener's type alone.
    auto& listener = static_cast<PlayerLifecycleTestListener&>(*receiver);
    if (listener.m_OnQuit)
        listener.m_OnQuit();
}

// Has its own wording, so the journal shows the registry's callback and the component's message
// separately: "playerPause(true)" comes before "OnApplicationPause(true)".
void PlayerLifecyclePauseCallback(bool paused)
{
    RecordPlayerLifecycle(std::string("playerPause(") + PlayerLifecycleFlag(paused) + ")");
}

// Creates a manager with its reset values and puts it into the given slot, which must be the one
// for that type. The slot's former pointer is simply overwritten, so SetUp empties the table
// first.
template<class Manager>
Manager* PlayerLifecycleMakeManager(int32_t slot)
{
    auto* manager = static_cast<Manager*>(CreateObjectOfType(Manager::GetClassTypeRecord()));
    manager->Reset();
    SetGlobalManagerByIndex(slot, manager);
    return manager;
}
} // namespace

void RegisterPlayerLifecycleListenerHandlers()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The table is shared by the whole process, so it is emptied and initialised again before the
    // three handlers go in; Build comes last, once they are all registered.
    table.Clear();
    table.Initialize(EnsureAllClassesRegistered(), *Object::GetClassTypeRecord());
    const TypeRecord& listener = *PlayerLifecycleTestListener::GetClassTypeRecord();
    table.RegisterHandler(listener, g_OnApplicationPauseMessage, &PlayerLifecycleReceiveBool, nullptr);
    table.RegisterHandler(listener, g_OnApplicationFocusMessage, &PlayerLifecycleReceiveBool, nullptr);
    table.RegisterHandler(listener, g_OnApplicationQuitMessage, &PlayerLifecycleReceiveQuit, nullptr);
    table.Build();
}

void PlayerLifecycleTest::SetUp()
{
    EnsureAllClassesRegistered();
    FillGlobalManagerTableTypes();
    // A copy by value, taken before the slots are emptied, so TearDown can put the process's own
    // managers back.
    m_SavedTable = GetGlobalManagerTable();
    // TearDown destroys whatever it finds in the slots. Emptying them here keeps the process's own
    // managers out of that loop.
    for (GameManager*& slot : GetGlobalManagerTable().instances)
        slot = nullptr;
    m_PlayerSettings = PlayerLifecycleMakeManager<PlayerSettings>(kGlobalManagerPlayerSettings);
    // With the setting off, a focus loss leads to a pause request; tests that need it on write the
    // field themselves.
    m_PlayerSettings->m_RunInBackground = false;
    m_BuildSettings = PlayerLifecycleMakeManager<BuildSettings>(kGlobalManagerBuildSettings);
    m_Input = PlayerLifecycleMakeManager<InputManager>(kGlobalManagerInputManager);

    // The lists may already exist in this process. The flag makes TearDown destroy them only if
    // they were made here.
    if (GetActiveGameObjectList() == nullptr)
    {
        CreateActiveGameObjectLists();
        m_MadeActiveLists = true;
    }
    RegisterPlayerLifecycleListenerHandlers();
    m_GameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_GameObject->SetName("Listener");
    m_Listener = static_cast<PlayerLifecycleTestListener*>(CreateObjectOfType(PlayerLifecycleTestListener::GetClassTypeRecord()));
    m_GameObject->AppendComponent(*m_Listener);
    m_GameObject->SetActive(true);

    SetPlayerLifecycleServices(&m_Modules);
    SetPlayerPlatformServices(&m_Platform);
    SetManagedRuntimeServices(&m_Runtime);
    GetCallbackRegistry().playerPause.Register(&PlayerLifecyclePauseCallback);
    // Drops whatever the set-up itself recorded, so each test starts with an empty journal.
    GetPlayerLifecycleJournal().clear();
}

void PlayerLifecycleTest::TearDown()
{
    // The player's own state goes back to what a fresh process has: running and not focused.
    m_Modules = PlayerLifecycleFakeModules();
    // Runs while the build settings are still in their slot, because without them neither this
    // call nor the focus call changes anything. The fake modules were reset just above, so no
    // refusing XR device can block the return to running.
    SetPlayerPauseState(kPlayerRunning, false);
    SetApplicationFocus(false);

    GetCallbackRegistry().playerPause.Unregister(&PlayerLifecyclePauseCallback);
    SetManagedRuntimeServices(nullptr);
    SetPlayerPlatformServices(nullptr);
    SetPlayerLifecycleServices(nullptr);
    DestroyObjectInstance(m_Listener);
    DestroyObjectInstance(m_GameObject);
    // Destroys only what is in the table at this moment. That is why a test that takes a manager
    // out of its slot puts it back before it ends.
    for (GameManager*& manager : GetGlobalManagerTable().instances)
    {
        if (manager != nullptr)
            DestroyObjectInstance(manager);
    }
    // Has to follow the loop: restored earlier, the process's own managers would be destroyed with
    // the test's.
    GetGlobalManagerTable() = m_SavedTable;
    GetMessageHandlerTable().Clear();
    if (m_MadeActiveLists)
        DestroyActiveGameObjectLists();
    GetPlayerLifecycleJournal().clear();
}

void PlayerLifecycleTest::StartFrom(int32_t state)
{
    // Through running: a pause is never taken back to a request.
    SetPlayerPauseState(kPlayerRunning, false);
    SetPlayerPauseState(state, false);
    // A fatal assertion leaves only this helper, and the calling test runs on. An XR device that
    // refuses the change would trip it, so callers keep the device absent here.
    ASSERT_EQ(GetPlayerPauseState(), state);
    GetPlayerLifecycleJournal().clear();
}

namespace
{
// What the window system does on a focus change.
void PlayerLifecycleFocusLoss()
{
    // Focus goes first, so its message precedes the muting that comes with the pause request. The
    // request is not yet a pause; completing it is a separate step, which the rows make with
    // kPlayerPaused.
    SetApplicationFocus(false);
    if (!ShouldRunInBackground())
        SetPlayerPauseState(kPlayerPauseRequested, true);
}

void PlayerLifecycleFocusGain()
{
    SetApplicationFocus(true);
    SetPlayerPauseState(kPlayerRunning, true);
}

// The order counts, since journals are compared as whole sequences: audio, then video, then
// graphs.
const PlayerLifecycleJournal kPlayerLifecycleMuted = {"audio muted true", "video muted true", "graphs paused true"};
const PlayerLifecycleJournal kPlayerLifecycleUnmuted = {"audio muted false", "video muted false", "graphs paused false"};

// Lets rows share fragments. Joining {"xr may change 0 to 1"} with the muted list gives four
// entries, the question first.
PlayerLifecycleJournal PlayerLifecycleJoin(std::initializer_list<PlayerLifecycleJournal> parts)
{
    PlayerLifecycleJournal joined;
    for (const PlayerLifecycleJournal& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}
} // namespace

TEST_F(PlayerLifecycleTest, PauseAndFocusChangesFollowTheStateTableWithTheirMessages)
{
    // Each row sets the setting and the starting state, performs one act and compares state, focus
    // and journal. The journal holds only what the act caused, because StartFrom clears it.
    struct Row
    {
        const char* what;
        int32_t from;
        bool runInBackground;
        std::function<void()> act;
        int32_t expectedState;
        bool expectedFocus;
        PlayerLifecycleJournal expected;
    };
    // In the first row focus is already off, yet SetApplicationFocus(false) still records its two
    // entries; the pause request then adds the three muting entries, five in all. When a requested
    // pause is completed, the muting is expected a second time, followed by the pointer, cursor
    // and pause messages.
    const Row rows[] = {
        {"focus loss without run in background requests a pause at once, without a pause message", kPlayerRunning,
            false, &PlayerLifecycleFocusLoss, kPlayerPauseRequested, false,
            PlayerLifecycleJoin({{"input counters cleared", "OnApplicationFocus(false)"}, kPlayerLifecycleMuted})},
        {"focus loss with run in background keeps the player running", kPlayerRunning, true,
            &PlayerLifecycleFocusLoss, kPlayerRunning, false, {"input counters cleared", "OnApplicationFocus(false)"}},
        {"the main loop's turn makes a requested pause a pause, with its messages", kPlayerPauseRequested, false,
            [] { SetPlayerPauseState(kPlayerPaused, true); }, kPlayerPaused, false,
            PlayerLifecycleJoin({kPlayerLifecycleMuted, {"pointer inside false", "cursor lock allowed false",
                "playerPause(true)", "OnApplicationPause(true)"}})},
        {"focus gain from a requested pause resumes and says so although no pause was sent", kPlayerPauseRequested,
            false, &PlayerLifecycleFocusGain, kPlayerRunning, true,
            PlayerLifecycleJoin({{"OnApplicationFocus(true)"}, kPlayerLifecycleUnmuted,
                {"input counters cleared", "playerPause(false)", "OnApplicationPause(false)"}})},
        {"focus gain from a pause resumes", kPlayerPaused, false, &PlayerLifecycleFocusGain, kPlayerRunning, true,
            PlayerLifecycleJoin({{"OnApplicationFocus(true)"}, kPlayerLifecycleUnmuted,
                {"input counters cleared", "playerPause(false)", "OnApplicationPause(false)"}})},
        {"a completed pause is not taken back to a request", kPlayerPaused, false,
            [] { SetPlayerPauseState(kPlayerPauseRequested, true); }, kPlayerPaused, false, {}},
        {"the state it already has changes nothing", kPlayerPaused, false,
            [] { SetPlayerPauseState(kPlayerPaused, true); }, kPlayerPaused, false, {}},
        {"a pause without messages still mutes", kPlayerRunning, false,
            [] { SetPlayerPauseState(kPlayerPaused, false); }, kPlayerPaused, false,
            PlayerLifecycleJoin({kPlayerLifecycleMuted, {"pointer inside false", "cursor lock allowed false"}})},
        {"run in background switched on while paused resumes the player", kPlayerPaused, false,
            [] { SetRunInBackground(true); }, kPlayerRunning, false,
            PlayerLifecycleJoin({kPlayerLifecycleUnmuted,
                {"input counters cleared", "playerPause(false)", "OnApplicationPause(false)"}})},
        {"run in background switched on during a requested pause resumes the player", kPlayerPauseRequested, false,
            [] { SetRunInBackground(true); }, kPlayerRunning, false,
            PlayerLifecycleJoin({kPlayerLifecycleUnmuted,
                {"input counters cleared", "playerPause(false)", "OnApplicationPause(false)"}})},
        {"run in background switched on while running only stores it", kPlayerRunning, false,
            [] { SetRunInBackground(true); }, kPlayerRunning, false, {}},
        {"run in background switched off while paused only stores it", kPlayerPaused, true,
            [] { SetRunInBackground(false); }, kPlayerPaused, false, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Written straight into the field: SetRunInBackground(true) would resume a paused player
        // and record that as well.
        m_PlayerSettings->m_RunInBackground = row.runInBackground;
        StartFrom(row.from);
        row.act();
        EXPECT_EQ(GetPlayerPauseState(), row.expectedState);
        EXPECT_EQ(IsApplicationFocused(), row.expectedFocus);
        EXPECT_EQ(GetPlayerLifecycleJournal(), row.expected);
        // The focus-gain rows leave the player focused, and the next row expects to start without
        // focus. What this call records is cleared by the next StartFrom.
        SetApplicationFocus(false);
    }
}

TEST_F(PlayerLifecycleTest, AnXRDeviceMayRefuseAPauseChangeAndHearsEveryCompletedOne)
{
    struct Row
    {
        const char* what;
        bool allows;
        int32_t to;
        int32_t expectedState;
        PlayerLifecycleJournal expected;
    };
    // The numbers come from the state constants handed to the fake: running is 0, a requested
    // pause 1 and a pause 2. The device is asked about the request as well, but VRPauseChanged
    // follows only the completed pause.
    const Row rows[] = {
        {"a refusal changes nothing", false, kPlayerPaused, kPlayerRunning, {"xr may change 0 to 2: refused"}},
        {"an allowed pause is told to the device last", true, kPlayerPaused, kPlayerPaused,
            PlayerLifecycleJoin({{"xr may change 0 to 2"}, kPlayerLifecycleMuted,
                {"pointer inside false", "cursor lock allowed false", "playerPause(true)", "OnApplicationPause(true)",
                    "xr paused true"}})},
        {"a pause request is not told to the device", true, kPlayerPauseRequested, kPlayerPauseRequested,
            PlayerLifecycleJoin({{"xr may change 0 to 1"}, kPlayerLifecycleMuted})},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The first row leaves the fake refusing. With the device absent StartFrom is not subject
        // to that refusal, and the device comes back only for the call under test.
        m_Modules.m_HasVRDevice = false;
        StartFrom(kPlayerRunning);
        m_Modules.m_HasVRDevice = true;
        m_Modules.m_VRAllowsPauseChange = row.allows;
        SetPlayerPauseState(row.to, true);
        EXPECT_EQ(GetPlayerPauseState(), row.expectedState);
        EXPECT_EQ(GetPlayerLifecycleJournal(), row.expected);
    }
}

TEST_F(PlayerLifecycleTest, WithoutBuildSettingsPauseAndFocusChangeNothing)
{
    // Only the slot is emptied; m_BuildSettings still holds the object, so it can go back at the
    // end.
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, nullptr);
    SetPlayerPauseState(kPlayerPaused, true);
    SetApplicationFocus(true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_FALSE(IsApplicationFocused());
    // An empty journal shows that both calls stopped before any effect: no muting, no focus
    // message.
    EXPECT_EQ(GetPlayerLifecycleJournal(), PlayerLifecycleJournal());
    // Needed by TearDown, which resets the pause state through these settings and destroys the
    // managers it finds in the table.
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_BuildSettings);
}

TEST_F(PlayerLifecycleTest, RunningInBackgroundIsTheSettingUnlessAnXRDeviceAsksForIt)
{
    struct Row
    {
        const char* what;
        bool settingsLoaded;
        bool setting;
        bool hasDevice;
        bool deviceAsks;
        // The expected results of ShouldRunInBackground and GetRunInBackground. They differ in one
        // row: with the setting off and a device that asks, the first is true while the second
        // still reports the stored setting, false.
        bool should;
        bool get;
    };
    const Row rows[] = {
        {"the setting off", true, false, false, false, false, false},
        {"the setting on", true, true, false, false, true, true},
        {"a device that asks overrides the setting", true, false, true, true, true, false},
        {"a device that does not ask leaves the setting", true, true, true, false, true, true},
        {"a device's answer counts only while it is installed", true, false, false, true, false, false},
        {"without player settings neither runs in background", false, true, true, true, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_PlayerSettings->m_RunInBackground = row.setting;
        // The settings object stays reachable through m_PlayerSettings while its slot is empty, so
        // the field can be written either way.
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, row.settingsLoaded ? m_PlayerSettings : nullptr);
        m_Modules.m_HasVRDevice = row.hasDevice;
        m_Modules.m_VRRunsInBackground = row.deviceAsks;
        EXPECT_EQ(ShouldRunInBackground(), row.should);
        EXPECT_EQ(GetRunInBackground(), row.get);
    }
    // The last row leaves the slot empty; without this TearDown would not find the settings to
    // destroy.
    SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_PlayerSettings);
}

TEST_F(PlayerLifecycleTest, AQuitThatAScriptCancelsKeepsThePlayerRunning)
{
    struct Row
    {
        const char* what;
        int32_t from;
    };
    const Row rows[] = {
        {"from running", kPlayerRunning},
        {"from paused, which a cancelled quit does not restore", kPlayerPaused},
    };
    // Plays the script that cancels: while the quit message is being handled it takes back both
    // request flags.
    m_Listener->m_OnQuit = [this] { m_Input->quitRequested = m_Input->quitRequestedSecondary = false; };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartFrom(row.from);
        // Raised beforehand, so the check below shows that the flag was really cleared and not
        // just never set.
        m_Input->quitRequested = true;
        EXPECT_FALSE(RequestQuit(false));
        // Holds for the paused row too: the quit moves the player to running and the cancel leaves
        // it there. The journal has no unmuting and no resume message for that change.
        EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
        EXPECT_FALSE(m_Input->quitRequested);
        EXPECT_FALSE(m_Input->quitRequestedSecondary);
        // Nothing of the shutdown ran: only the message went out.
        EXPECT_EQ(GetPlayerLifecycleJournal(), PlayerLifecycleJournal {"OnApplicationQuit"});
    }
}

TEST_F(PlayerLifecycleTest, PreparingToQuitWithoutPlayerSettingsSendsNothing)
{
    SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
    // Without player settings there is nobody to ask, so the answer is to go ahead. The request
    // flag is not left raised and no message goes out.
    EXPECT_TRUE(PrepareQuit(false));
    EXPECT_FALSE(m_Input->quitRequested);
    EXPECT_EQ(GetPlayerLifecycleJournal(), PlayerLifecycleJournal());
    SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_PlayerSettings);
}

namespace
{
// Stands in for the legacy network manager (slot 13), which this player does not build.
class PlayerLifecycleNetworkManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(PlayerLifecycleNetworkManager, GlobalGameManager)
public:
    PlayerLifecycleNetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    // Worded differently from the fake modules' "network manager told", so the journal shows that
    // the modules are told first and the manager's own hook runs after.
    void OnQuit() override { RecordPlayerLifecycle("network manager quit hook"); }
};

// Global because the folder callback is a plain function pointer and cannot carry the path itself.
std::string g_PlayerLifecycleConfigFolder;

core::string PlayerLifecycleConfigFolder()
{
    return core::string(g_PlayerLifecycleConfigFolder.c_str());
}

void PlayerLifecycleQuittingCallback()
{
    RecordPlayerLifecycle("quitting");
}

// Which of the services that the shutdown destroys one by one are still there.
std::string PlayerLifecycleShutdownServices()
{
    // Reports presence only, by comparing with null. The job system counts as there while either
    // the background worker or the job queue exists.
    return std::string("stored-object manager ") + PlayerLifecycleFlag(GetStoredObjectManager() != nullptr)
        + ", read manager " + PlayerLifecycleFlag(GetAsyncReadManager() != nullptr) + ", job system "
        + PlayerLifecycleFlag(GetBackgroundWorker() != nullptr || GetJobQueue() != nullptr);
}

// Installed as the screen manager's release hook, it serves as a probe: it notes which services
// are still alive when the engine clean-up reaches that point.
void PlayerLifecycleEngineCleanedUp()
{
    RecordPlayerLifecycle("engine cleaned up; " + PlayerLifecycleShutdownServices());
}

// The crash handling goes after the stored objects and file reads, but before the job system.
class PlayerLifecycleQuitOrderRuntime : public PlayerLifecycleFakeRuntime
{
public:
    void RemoveCrashHandling() override
    {
        RecordPlayerLifecycle("crash handling removed; " + PlayerLifecycleShutdownServices());
    }
};
} // namespace
QUELT_IMPLEMENT_CATALOGUE_CLASS(PlayerLifecycleNetworkManager, 149)

TEST_F(PlayerLifecycleTest, AQuitThatGoesAheadShutsTheEngineDownInItsOrder)
{
    // What is told while the quit is prepared, which needs player settings: the script's message
    // first, then audio and network, and the cursor released last.
    const PlayerLifecycleJournal prepared = {"OnApplicationQuit", "audio quits", "network manager told",
        "network manager quit hook", "cursor visible true", "pointer inside false", "cursor unlocked", "cursor lock allowed false"};
    // The flags show the order. At clean-up all three services exist; when crash handling is
    // removed only the job system is left; the closing line of the transcript then reports that
    // gone too.
    const PlayerLifecycleJournal shutdown = {"quitting",
        "engine cleaned up; stored-object manager true, read manager true, job system true",
        "crash handling removed; stored-object manager false, read manager false, job system true"};
    struct Row
    {
        const char* what;
        bool force;
        bool scriptCancels;
        bool playerSettings;
        PlayerLifecycleJournal expected;
    };
    // In the last row the script would cancel, but without player settings its message is never
    // sent, so the hook does not run and the journal holds only the shutdown entries.
    const Row rows[] = {
        {"a quit that no script cancels", false, false, true, PlayerLifecycleJoin({prepared, shutdown})},
        {"a forced quit goes ahead although a script cancels", true, true, true, PlayerLifecycleJoin({prepared, shutdown})},
        {"without player settings nothing is told and the engine shuts down at once", false, true, false, shutdown},
    };
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/quelt-lifecycle-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    g_PlayerLifecycleConfigFolder = folder;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row gets its own child, because the shutdown destroys the objects and services the
        // fixture relies on. The child reports only through the returned text, and the comparisons
        // are made outside.
        const EngineChildResult result = RunInEngineChild([this, &row] {
            std::string text;
            // A service left over from earlier would blur the result, so it adds a line that makes
            // the transcript comparison fail.
            if (GetAsyncReadManager() != nullptr || GetBackgroundWorker() != nullptr || GetStoredObjectManager() != nullptr)
                text += "engine services before the test\n";
            // The preferences written at quit go to a scratch folder.
            ApplicationServices application;
            application.m_GetUserConfigFolder = &PlayerLifecycleConfigFolder;
            // This object, like the clean-up services and the runtime below, lives on the lambda's
            // stack. RequestQuit runs inside the same lambda, so they are all still there during
            // the shutdown.
            SetApplicationServices(&application);
            // The three services are made here so that the shutdown has something to destroy and
            // the reported flags can go from true to false.
            CreateAsyncReadManager();
            InitializeJobSystem();
            CreateStoredObjectManager();
            EngineCleanupServices cleanup;
            cleanup.releaseScreenManager = &PlayerLifecycleEngineCleanedUp;
            SetEngineCleanupServices(&cleanup);
            PlayerLifecycleQuitOrderRuntime runtime;
            // Takes the place of the fixture's runtime fake, whose entry does not say which
            // services remain.
            SetManagedRuntimeServices(&runtime);
            GetCallbackRegistry().quitting.Register(&PlayerLifecycleQuittingCallback);
            SetGlobalManagerByIndex(kGlobalManagerNetworkManager,
                CreateObjectOfType(PlayerLifecycleNetworkManager::GetClassTypeRecord()));
            if (!row.playerSettings)
                SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, nullptr);
            if (row.scriptCancels)
                m_Listener->m_OnQuit = [this] { m_Input->quitRequested = m_Input->quitRequestedSecondary = false; };
            // Taken before the quit, which destroys the listener. Afterwards the ID can still be
            // looked up, while the pointer must not be followed.
            const int32_t listenerID = m_Listener->GetInstanceID();

            ConsoleCapture console;
            const bool quit = RequestQuit(row.force);
            // The journal is a function's static object and not an engine object, so it can still
            // be read after the shutdown.
            for (const std::string& line : GetPlayerLifecycleJournal())
                text += line + "\n";
            text += std::string("result ") + PlayerLifecycleFlag(quit) + ", paused "
                + PlayerLifecycleFlag(GetPlayerPauseState() == kPlayerPaused) + ", objects left "
                + PlayerLifecycleFlag(FindRegisteredObject(listenerID) != nullptr) + ", stored-object manager "
                + PlayerLifecycleFlag(GetStoredObjectManager() != nullptr) + ", read manager "
                + PlayerLifecycleFlag(GetAsyncReadManager() != nullptr) + ", job system "
                + PlayerLifecycleFlag(GetBackgroundWorker() != nullptr || GetJobQueue() != nullptr) + "\n";
            return text;
        });
        EXPECT_EQ(result.status, "exit 0");
        std::string expected;
        for (const std::string& line : row.expected)
            expected += line + "\n";
        // The same closing line for every row: however the quit came about, it ends paused, with
        // the listener and all three services gone.
        expected += "result true, paused true, objects left false, stored-object manager false, read manager false, "
                    "job system false\n";
        EXPECT_EQ(result.transcript, expected);
    }
    // FTW_DEPTH visits a folder's contents before the folder itself, which std::remove needs
    // because it deletes only empty directories. FTW_PHYS keeps the walk from following symbolic
    // links.
    nftw(folder, [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

namespace
{
// Atomic because the quit handler sets it while the background job polls it.
std::atomic<bool> g_PlayerLifecycleQuitMessageSent{false};
std::atomic<bool> g_PlayerLifecycleLateOperationGone{false};

class PlayerLifecycleLateOperation : public PreloadManagerOperation
{
public:
    explicit PlayerLifecycleLateOperation(MemLabelIdentifier label) : PreloadManagerOperation(label) {}
    // The destructor is the probe: it runs only when the last reference has been given up, so a
    // reference still held anywhere leaves the flag false.
    ~PlayerLifecycleLateOperation() override { g_PlayerLifecycleLateOperationGone.store(true); }
    void Perform() override {}
};

// A background load that finishes while the player quits: once the quit is under way it hands
// its operation to the preload manager and drops the reference that kept it alive until then.
void PlayerLifecycleLateLoadJob(void* operation)
{
    // Holds the job back until the quit message is out, so the job is certain to be unfinished
    // when the shutdown begins.
    PollUntil([] { return g_PlayerLifecycleQuitMessageSent.load(); });
    // Gives the quit time to get past its message. If the shutdown did not wait for jobs, the
    // preload manager would most likely be gone by the time the operation is queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto* late = static_cast<PlayerLifecycleLateOperation*>(operation);
    // Queued before the release: the job's own reference keeps the operation alive until the
    // manager has received it.
    GetPreloadManager().AddToQueue(late);
    late->Release();
}
} // namespace

TEST_F(PlayerLifecycleTest, AQuitWaitsForTheBackgroundJobsBeforeThePreloadManagerGoes)
{
    char folder[] = "/tmp/quelt-lifecycle-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    g_PlayerLifecycleConfigFolder = folder;
    const EngineChildResult result = RunInEngineChild([this] {
        ApplicationServices application;
        application.m_GetUserConfigFolder = &PlayerLifecycleConfigFolder;
        SetApplicationServices(&application);
        CreateAsyncReadManager();
        InitializeJobSystem();
        CreateStoredObjectManager();
        EngineCleanupServices cleanup;
        SetEngineCleanupServices(&cleanup);
        // Only signals the waiting job; the request flags stay as they are, so the quit goes
        // ahead.
        m_Listener->m_OnQuit = [] { g_PlayerLifecycleQuitMessageSent.store(true); };

        auto* operation = CreateAsyncOperation<PlayerLifecycleLateOperation>(kMemDefault);
        // Called for its effect: the getter makes the manager on demand, so one exists before the
        // quit and the shutdown has it to destroy.
        GetPreloadManager();
        // The default fence names nothing to wait for, so the job may start at once and sit in its
        // poll. The reference from creating the operation passes to the job, which releases it.
        GetBackgroundWorker()->ScheduleJobDepends(&PlayerLifecycleLateLoadJob, operation, JobFence());
        const bool quit = RequestQuit(false);
        // A job that queued after the manager was destroyed made a new one, which holds the
        // operation for ever.
        return std::string("result ") + PlayerLifecycleFlag(quit) + ", operation released "
            + PlayerLifecycleFlag(g_PlayerLifecycleLateOperationGone.load()) + "\n";
    });
    EXPECT_EQ(result.status, "exit 0");
    // Both parts matter: the quit must go ahead, and the operation must have lost its last
    // reference by the time RequestQuit returns.
    EXPECT_EQ(result.transcript, "result true, operation released true\n");
    nftw(folder, [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
