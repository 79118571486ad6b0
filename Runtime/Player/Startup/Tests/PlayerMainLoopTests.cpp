// The player's main loop: the splash turns around the first scene, the turns that pause, resume
// and hand over the batch switch, and where quitting ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ftw.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Player/Startup/PlayerMain.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Startup/SplashScreenServices.h"
#include "Runtime/Player/Startup/Tests/EngineInitializationChildProcess.h"
#include "Runtime/Player/Startup/Tests/PlayerLifecycleTestSupport.h"

namespace
{
// What the loop's neighbours saw, one line per call.
std::string g_PlayerMainLoopTranscript;
InputManager* g_PlayerMainLoopInput = nullptr;

// Every pump raises the quit request, as a window's close button would.
class PlayerMainLoopPlatform : public PlayerPlatformServices
{
public:
    void PumpEvents() override
    {
        g_PlayerMainLoopTranscript += "pump\n";
        g_PlayerMainLoopInput->quitRequested = true;
    }
};

// Ready for the scene after two draws, finished after three.
class PlayerMainLoopSplash : public SplashScreenServices
{
public:
    void Draw(bool beforeSceneReady) override
    {
        ++m_Draws;
        g_PlayerMainLoopTranscript += beforeSceneReady ? "draw before the scene\n" : "draw\n";
    }
    bool IsReadyForScene() const override { return m_Draws >= 2; }
    void NotifySceneReady() override { g_PlayerMainLoopTranscript += "scene ready\n"; }
    bool IsFinished() const override { return m_Draws >= 3; }

private:
    int m_Draws = 0;
};

class PlayerMainLoopOperation : public AsyncOperation
{
public:
    explicit PlayerMainLoopOperation(MemLabelIdentifier label) : AsyncOperation(label) {}
    ~PlayerMainLoopOperation() override
    {
        g_PlayerMainLoopTranscript += m_Allow ? "operation freed, activation allowed\n" : "operation freed, held\n";
    }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    bool GetAllowSceneActivation() const override { return m_Allow; }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }

private:
    bool m_Allow = false;
};

// Runs the loop in a forked child, since a quit it lets through shuts the engine down for good;
// answers the child's transcript, or how the child ended when it did not finish.
std::string RunPlayerMainLoopInChild(bool quitBeforeTheFirstTurn, bool withFirstSceneOperation)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        alarm(60);
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        g_PlayerMainLoopInput = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerInputManager, g_PlayerMainLoopInput);
        g_PlayerMainLoopInput->quitRequested = quitBeforeTheFirstTurn;
        PlayerMainLoopPlatform platform;
        PlayerMainLoopSplash splash;
        SetPlayerPlatformServices(&platform);
        SetSplashScreenServices(&splash);
        AsyncOperation* operation =
            withFirstSceneOperation ? CreateAsyncOperation<PlayerMainLoopOperation>(kMemDefault) : nullptr;
        RunPlayerMainLoop(true, operation);
        // A quit noticed before any turn never goes through RequestQuit, which would pause first.
        if (quitBeforeTheFirstTurn)
            g_PlayerMainLoopTranscript += GetPlayerPauseState() == kPlayerRunning ? "running\n" : "paused\n";
        const std::string& text = g_PlayerMainLoopTranscript;
        const bool sent = write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    if (child < 0)
    {
        close(channel[0]);
        return "no fork";
    }
    std::string transcript;
    char buffer[1024];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof(buffer))) > 0;)
        transcript.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        transcript += "child ended with status " + std::to_string(status) + "\n";
    return transcript;
}
} // namespace

TEST(PlayerMainLoop, TheSplashTurnsActivateTheFirstSceneOnceTheSplashIsReadyThenFramesRun)
{
    // Two draws before the scene; the second makes the splash ready, so that turn lets the scene
    // activate and frees the operation before the splash hears of it; the third draw finishes the
    // splash, and only then does a turn pump the events (whose quit ends the loop).
    EXPECT_EQ(RunPlayerMainLoopInChild(false, true),
        "draw before the scene\n"
        "draw before the scene\n"
        "operation freed, activation allowed\n"
        "scene ready\n"
        "draw\n"
        "pump\n");
}

TEST(PlayerMainLoop, AQuitBeforeTheFirstTurnEndsTheLoopWithoutATurnOrTheQuitSequence)
{
    // Neither the splash nor a frame runs, and the first scene's operation is given back.
    EXPECT_EQ(RunPlayerMainLoopInChild(true, true), "operation freed, held\nrunning\n");
    EXPECT_EQ(RunPlayerMainLoopInChild(true, false), "running\n");
}

namespace
{
// The pause state as the journal names it.
const char* PlayerMainLoopStateName(int32_t state)
{
    switch (state)
    {
        case kPlayerRunning: return "running";
        case kPlayerPauseRequested: return "pause requested";
        case kPlayerPaused: return "paused";
        default: return "unknown";
    }
}

// The pumps of one run, in turn order: the pump of turn n runs entry n after recording itself.
using PlayerMainLoopPumps = std::vector<std::function<void()>>;

PlayerMainLoopPumps g_PlayerMainLoopPumps;
size_t g_PlayerMainLoopTurn = 0;

std::string PlayerMainLoopJournalText()
{
    std::string text;
    for (const std::string& line : GetPlayerLifecycleJournal())
        text += line + "\n";
    return text;
}

// Each pump notes the state the turn found, then does what the script says for that turn. A loop
// that goes on past its script prints what it did so far and aborts, where the alarm would end the
// child without a word.
class PlayerMainLoopScriptedPlatform : public PlayerPlatformServices
{
public:
    void PumpEvents() override
    {
        const InputManager* input = GetInputManagerPtr();
        RecordPlayerLifecycle(std::string("pump: ") + PlayerMainLoopStateName(GetPlayerPauseState())
            + (input != nullptr && input->quitRequested ? ", quit requested" : ""));
        if (g_PlayerMainLoopTurn >= g_PlayerMainLoopPumps.size())
        {
            RecordPlayerLifecycle("turn past the script");
            std::fprintf(stderr, "%s", PlayerMainLoopJournalText().c_str());
            std::abort();
        }
        const std::function<void()>& action = g_PlayerMainLoopPumps[g_PlayerMainLoopTurn++];
        if (action)
            action();
    }
    void EnableScreenSaver() override { RecordPlayerLifecycle("screen saver enabled"); }
    void WaitForEvents(int32_t timeoutMilliseconds) override
    {
        RecordPlayerLifecycle("wait for events: " + std::to_string(timeoutMilliseconds) + " ms");
    }
};

// The headless platform's wait, measured: the pumps of the first second of wall time record the
// process's processor time then, and the one after it quits.
class PlayerMainLoopPausedSecondPlatform : public PlayerPlatformServices
{
public:
    void PumpEvents() override
    {
        const double now = ClockSeconds(CLOCK_MONOTONIC);
        if (m_StartWall < 0.0)
        {
            m_StartWall = now;
            m_StartProcessor = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
            return;
        }
        if (now - m_StartWall < 1.0 || GetInputManagerPtr()->quitRequested)
            return;
        const double used = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_StartProcessor;
        // A spinning loop uses about the whole second.
        RecordPlayerLifecycle(used < 0.25 ? std::string("a paused second used little processor time")
                                          : "a paused second used " + std::to_string(used) + " s of processor time");
        InputManager* input = GetInputManagerPtr();
        input->quitRequested = input->quitRequestedSecondary = true;
    }

private:
    static double ClockSeconds(clockid_t clock)
    {
        timespec time;
        clock_gettime(clock, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    }

    double m_StartWall = -1.0;
    double m_StartProcessor = 0.0;
};

void PlayerMainLoopRecordFrame()
{
    RecordPlayerLifecycle("frame");
}

void PlayerMainLoopRecordFrameBatchMode()
{
    RecordPlayerLifecycle(std::string("frame, batch mode ") + PlayerLifecycleFlag(InBatchMode()));
}

void PlayerMainLoopPausedFrameWithData(const void* userData)
{
    RecordPlayerLifecycle(std::string("paused frame: ") + static_cast<const char*>(userData));
}

void PlayerMainLoopPausedFrame()
{
    RecordPlayerLifecycle("paused frame: second");
}

void PlayerMainLoopQuitCallbacks()
{
    RecordPlayerLifecycle("quit callbacks");
}

std::string g_PlayerMainLoopConfigFolder;

core::string PlayerMainLoopConfigFolder()
{
    return core::string(g_PlayerMainLoopConfigFolder.c_str());
}

// What the window system does on a focus change.
void PlayerMainLoopFocusLoss()
{
    SetApplicationFocus(false);
    if (!ShouldRunInBackground())
        SetPlayerPauseState(kPlayerPauseRequested, true);
}

void PlayerMainLoopFocusGain()
{
    SetApplicationFocus(true);
    SetPlayerPauseState(kPlayerRunning, true);
}

std::string PlayerMainLoopLines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\n";
    return text;
}

// How every run ends: the quit that no script cancels goes through the whole quit sequence, which
// leaves the player paused.
const std::string kPlayerMainLoopQuitGoesThrough = PlayerMainLoopLines(
    {"OnApplicationQuit", "quit callbacks", "crash handling removed", "loop ended: paused"});

// The player, build and input settings and a listening GameObject of the lifecycle fixture; the
// loop runs in a child with the scripted pumps, a recording first frame entry and two paused-frame
// callbacks, the first registered with user data. The quit that ends each run goes through the
// quit sequence, whose preferences land in a scratch folder.
class PlayerMainLoopTest : public PlayerLifecycleTest
{
protected:
    void SetUp() override
    {
        PlayerLifecycleTest::SetUp();
        char folder[] = "/tmp/quelt-main-loop-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        g_PlayerMainLoopConfigFolder = folder;
    }
    void TearDown() override
    {
        nftw(g_PlayerMainLoopConfigFolder.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        PlayerLifecycleTest::TearDown();
    }

    /// The journal of one run of the loop, then "loop ended: <pause state>"; the child's status
    /// when it did not end well.
    std::string RunLoop(bool batchMode, PlayerMainLoopPumps pumps, PlayerLoopFunction frame = &PlayerMainLoopRecordFrame,
        bool pausedSecond = false)
    {
        const EngineChildResult result = RunInEngineChild([&] {
            ApplicationServices application;
            application.m_GetUserConfigFolder = &PlayerMainLoopConfigFolder;
            SetApplicationServices(&application);
            // Only the loop's own calls are of interest here, not what the modules are told.
            SetPlayerLifecycleServices(nullptr);
            PlayerMainLoopScriptedPlatform platform;
            PlayerMainLoopPausedSecondPlatform timed;
            SetPlayerPlatformServices(pausedSecond ? static_cast<PlayerPlatformServices*>(&timed) : &platform);
            g_PlayerMainLoopPumps = std::move(pumps);
            g_PlayerMainLoopTurn = 0;

            ClearPlayerLoopSlots(GetPlayerLoopSlots());
            SetPlayerLoopEntry(kPlayerLoopOrder[0].entry, frame);
            static const char kFirst[] = "first, with its user data";
            GetCallbackRegistry().pausedFrame.Register(&PlayerMainLoopPausedFrameWithData, kFirst);
            GetCallbackRegistry().pausedFrame.Register(&PlayerMainLoopPausedFrame);
            GetCallbackRegistry().quitting.Register(&PlayerMainLoopQuitCallbacks);

            ConsoleCapture console;
            RunPlayerMainLoop(batchMode, nullptr);
            RecordPlayerLifecycle(std::string("loop ended: ") + PlayerMainLoopStateName(GetPlayerPauseState()));
            // Whatever else reached the console (an error of the loop, say) shows in the journal;
            // the preferences' scratch folders being made is no news.
            const std::string text = console.Text();
            for (size_t begin = 0, end; begin < text.size(); begin = end + 1)
            {
                end = std::min(text.find('\n', begin), text.size());
                const std::string line = text.substr(begin, end - begin);
                if (line.rfind("PlayerPrefs - Creating folder", 0) != 0)
                    RecordPlayerLifecycle("console: " + line);
            }
            return PlayerMainLoopJournalText();
        });
        if (result.status != "exit 0")
            return result.transcript + "child ended with " + result.status + "\n";
        return result.transcript;
    }

    void RaiseQuit() { m_Input->quitRequested = m_Input->quitRequestedSecondary = true; }
};
} // namespace

TEST_F(PlayerMainLoopTest, PauseStatesDecideWhetherATurnRunsAFrameOrOnlyThePausedFrameCallbacks)
{
    // Every turn pumps first, so a change the events bring decides that very turn.
    const std::function<void()> quit = [this] { RaiseQuit(); };
    // A paused turn then waits for the next event, so that it does not spin.
    const std::string paused = PlayerMainLoopLines(
        {"paused frame: first, with its user data", "paused frame: second", "wait for events: 50 ms"});
    struct Row
    {
        const char* what;
        int32_t from;
        PlayerMainLoopPumps pumps;
        std::string expected;
    };
    const Row rows[] = {
        {"while paused every turn pumps and runs the paused-frame callbacks in order, never a frame",
            kPlayerPaused, {nullptr, nullptr, quit},
            "pump: paused\n" + paused + "pump: paused\n" + paused + "pump: paused\n" + paused},
        {"a requested pause becomes paused with its messages and the screen saver back, and that turn runs "
         "a frame",
            kPlayerPauseRequested, {nullptr, quit},
            PlayerMainLoopLines({"pump: pause requested", "playerPause(true)", "OnApplicationPause(true)",
                "screen saver enabled", "frame", "pump: paused"})
                + paused},
        {"a focus loss among the events requests a pause, which the same turn completes", kPlayerRunning,
            {&PlayerMainLoopFocusLoss, quit},
            PlayerMainLoopLines({"pump: running", "OnApplicationFocus(false)", "playerPause(true)",
                "OnApplicationPause(true)", "screen saver enabled", "frame", "pump: paused"})
                + paused},
        {"a focus gain among the events resumes a paused player, and that turn runs a frame", kPlayerPaused,
            {&PlayerMainLoopFocusGain, quit},
            PlayerMainLoopLines({"pump: paused", "OnApplicationFocus(true)", "playerPause(false)",
                "OnApplicationPause(false)", "frame", "pump: running", "frame"})},
        {"a running player runs a frame every turn", kPlayerRunning, {nullptr, quit},
            PlayerMainLoopLines({"pump: running", "frame", "pump: running", "frame"})},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartFrom(row.from);
        EXPECT_EQ(RunLoop(true, row.pumps), row.expected + kPlayerMainLoopQuitGoesThrough);
    }
}

TEST_F(PlayerMainLoopTest, AQuitThatAScriptCancelsKeepsTheLoopRunningUntilALaterQuitGoesThrough)
{
    // The script cancels the first quit only; the turn after it finds no quit request and the
    // player running, also when it was paused before the quit, so frames run again.
    struct Row
    {
        const char* what;
        int32_t from;
        std::string expected;
    };
    const Row rows[] = {
        {"from running", kPlayerRunning,
            PlayerMainLoopLines({"pump: running", "frame", "OnApplicationQuit", "pump: running", "frame",
                "pump: running", "frame"})},
        {"from paused", kPlayerPaused,
            PlayerMainLoopLines({"pump: paused", "paused frame: first, with its user data", "paused frame: second",
                "wait for events: 50 ms", "OnApplicationQuit", "pump: running", "frame", "pump: running", "frame"})},
    };
    const std::function<void()> quit = [this] { RaiseQuit(); };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StartFrom(row.from);
        int cancels = 1;
        m_Listener->m_OnQuit = [this, cancels]() mutable {
            if (cancels-- > 0)
                m_Input->quitRequested = m_Input->quitRequestedSecondary = false;
        };
        EXPECT_EQ(RunLoop(true, {quit, nullptr, quit}), row.expected + kPlayerMainLoopQuitGoesThrough);
    }
}

TEST_F(PlayerMainLoopTest, EveryFrameStartsWithTheLoopsBatchModeHandedToTheCommandLineStore)
{
    // The events set the other value every turn, as anything between two frames might, so a loop
    // that handed its switch over once, or before the events, shows the other value in a frame.
    for (const bool batchMode : {true, false})
    {
        SCOPED_TRACE(batchMode ? "batch mode" : "not batch mode");
        const auto other = [batchMode] { SetBatchMode(!batchMode); };
        const auto otherThenQuit = [this, batchMode] {
            SetBatchMode(!batchMode);
            RaiseQuit();
        };
        const std::string turn =
            "pump: running\nframe, batch mode " + std::string(PlayerLifecycleFlag(batchMode)) + "\n";
        EXPECT_EQ(RunLoop(batchMode, {other, other, otherThenQuit}, &PlayerMainLoopRecordFrameBatchMode),
            turn + turn + turn + kPlayerMainLoopQuitGoesThrough);
    }
}

// A paused player's turns wait for events instead of returning at once: over a second of wall
// time the process uses a small part of a second of processor time.
TEST_F(PlayerMainLoopTest, APausedPlayerWaitsForEventsInsteadOfSpinning)
{
    StartFrom(kPlayerPaused);
    const std::string turns = RunLoop(true, {}, &PlayerMainLoopRecordFrame, true);
    EXPECT_NE(turns.find("a paused second used little processor time\n"), std::string::npos) << turns;
    EXPECT_EQ(turns.find("frame\n"), std::string::npos) << turns;
}
