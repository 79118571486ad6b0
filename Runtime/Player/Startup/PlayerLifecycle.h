#pragma once
// The application state that scripts and the window system change (the pause state, the focus
// flag, run in background) and the quit sequence, which shuts the engine down in a fixed order.
// Main thread only.
#include <cstdint>

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};

int32_t GetPlayerPauseState();
void SetPlayerPauseState(int32_t state, bool sendMessages);
void SetApplicationFocus(bool focused);
/// The script-facing focus value.
bool IsApplicationFocused();
bool ShouldRunInBackground();
bool GetRunInBackground();
void SetRunInBackground(bool value);
/// True when the engine has been shut down and the main loop must end; false when a script
/// cancelled the quit.
bool RequestQuit(bool force);
/// The first half of RequestQuit: the quit messages and what stops before the shutdown.
bool PrepareQuit(bool force);
