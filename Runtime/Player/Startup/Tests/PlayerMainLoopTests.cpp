// The player's main loop: the splash turns around the first scene, and where quitting ends it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Startup/PlayerMain.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Startup/SplashScreenServices.h"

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
