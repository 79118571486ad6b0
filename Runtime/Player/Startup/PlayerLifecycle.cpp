#include "Runtime/Player/Startup/PlayerLifecycle.h"

// Skeleton so that the other areas link until pause, focus and quit are built.
int32_t GetPlayerPauseState() { return kPlayerRunning; }
void SetPlayerPauseState(int32_t, bool) {}
void SetApplicationFocus(bool) {}
bool IsApplicationFocused() { return false; }
bool ShouldRunInBackground() { return false; }
bool GetRunInBackground() { return false; }
void SetRunInBackground(bool) {}
bool RequestQuit(bool) { return true; }
bool PrepareQuit(bool) { return true; }
