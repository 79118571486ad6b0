#include "Runtime/Player/Startup/PlayerLifecycle.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Shutdown/ObjectCleanup.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
int32_t s_PlayerPauseState = kPlayerRunning;
bool s_ApplicationFocused = false;

void SendBoolMessageToAllGameObjects(const MessageDescriptor& message, bool value)
{
    MessageData data = MessageData::Make(message.m_ParameterType, value);
    SendMessageToAllGameObjects(message, data);
}

// The change itself, once the caller has ruled out the changes that do nothing.
void ChangePlayerPauseState(int32_t state, bool sendMessages)
{
    PlayerLifecycleServices& modules = GetPlayerLifecycleServices();
    if (modules.HasVRDevice() && !modules.VRMayChangePauseState(s_PlayerPauseState, state))
        return;

    const bool muted = state != kPlayerRunning;
    modules.PauseAudio(muted);
    modules.PauseVideo(muted);
    modules.PausePlayableGraphs(muted);

    // The first frame after a pause must not count the time spent paused.
    if (TimeManager* time = GetTimeManager())
        time->RequestNominalStep();

    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    if (state == kPlayerPaused)
    {
        platform.SetPointerInsideWindow(false);
        platform.SetAllowCursorLock(false);
    }
    else if (state == kPlayerRunning)
    {
        // Keys held when the player paused are let go rather than held for ever.
        platform.ClearPendingInputCounters();
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInputState();
    }

    s_PlayerPauseState = state;
    // Listeners read the new state (playable graphs pause with the sound, a requested pause included).
    GetCallbackRegistry().pauseStateChanged.Invoke();
    if (state == kPlayerPauseRequested)
        return;

    const bool paused = state == kPlayerPaused;
    if (sendMessages)
    {
        GetCallbackRegistry().playerPause.Invoke(paused);
        SendBoolMessageToAllGameObjects(g_OnApplicationPauseMessage, paused);
    }
    if (modules.HasVRDevice())
        modules.VRPauseChanged(paused);
}
} // namespace

int32_t GetPlayerPauseState()
{
    return s_PlayerPauseState;
}

void SetPlayerPauseState(int32_t state, bool sendMessages)
{
    if (state == s_PlayerPauseState)
        return;
    // A pause that completed is not taken back to a request.
    if (s_PlayerPauseState == kPlayerPaused && state == kPlayerPauseRequested)
        return;
    if (GetBuildSettingsForReading() == nullptr)
        return;
    ChangePlayerPauseState(state, sendMessages);
}

void SetApplicationFocus(bool focused)
{
    if (GetBuildSettingsForReading() == nullptr)
        return;
    s_ApplicationFocused = focused;
    if (!focused)
        GetPlayerPlatformServices().ResetAllInputState();
    SendBoolMessageToAllGameObjects(g_OnApplicationFocusMessage, focused);
}

bool IsApplicationFocused()
{
    return s_ApplicationFocused;
}

bool ShouldRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    const PlayerLifecycleServices& modules = GetPlayerLifecycleServices();
    if (modules.HasVRDevice() && modules.VRRunsInBackground())
        return true;
    return settings->m_RunInBackground;
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_RunInBackground;
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->m_RunInBackground == value)
        return;
    settings->m_RunInBackground = value;
    if (value && s_PlayerPauseState != kPlayerRunning)
        SetPlayerPauseState(kPlayerRunning, true);
}

bool PrepareQuit(bool force)
{
    if (GetGlobalManagerByIndex(kGlobalManagerPlayerSettings) == nullptr)
        return true;

    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
        input->quitRequested = input->quitRequestedSecondary = true;

    MessageData none;
    SendMessageToAllGameObjects(g_OnApplicationQuitMessage, none);

    // A script that called CancelQuit from "OnApplicationQuit" cleared both flags.
    const bool cancelled = input != nullptr && !input->quitRequested && !input->quitRequestedSecondary;
    if (!force && cancelled)
        return false;

    PlayerLifecycleServices& modules = GetPlayerLifecycleServices();
    modules.QuitAudio();
    for (const int32_t slot : {kGlobalManagerNetworkManager, kGlobalManagerMasterServerInterface})
    {
        if (GameManager* manager = GetGlobalManagerByIndex(slot))
        {
            modules.NotifyNetworkManagerQuitting(*manager);
            // The manager's own quit hook: the master server client restores its defaults here.
            manager->OnQuit();
        }
    }

    PlayerPlatformServices& platform = GetPlayerPlatformServices();
    platform.SetCursorVisible(true);
    platform.SetPointerInsideWindow(false);
    platform.UnlockCursor();
    platform.SetAllowCursorLock(false);

    GetPreloadManager().Stop();
    if (NativeSceneManager* scenes = GetNativeSceneManager())
        scenes->AbortLoadingScenes();
    return true;
}

bool RequestQuit(bool force)
{
    // Paused without messages or muting: nothing runs a frame while the scripts decide.
    s_PlayerPauseState = kPlayerPaused;
    if (!PrepareQuit(force))
    {
        s_PlayerPauseState = kPlayerRunning;
        return false;
    }

    GetCallbackRegistry().quitting.Invoke();
    // Background jobs hand their finished work to the preload manager: they must all have run
    // before it goes, or one would queue with a manager that is gone (or make a new one on its
    // worker thread, which nothing ever frees).
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->WaitForAllJobs();
    DestroyPreloadManager();
    PlayerPrefs::Sync();
    CleanupEngine();
    DestroyStoredObjectManager();
    DestroyAsyncReadManager();
    GetManagedRuntimeServices().RemoveCrashHandling();
    CleanupJobSystem();
    return true;
}
