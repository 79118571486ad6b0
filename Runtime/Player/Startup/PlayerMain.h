#pragma once
// The player program's main: it reads the command line, finds the executable and its data
// folder, merges "boot.config", loads the managed runtime and the native plug-ins, initialises the
// engine without graphics, takes the single-instance lock, opens the log, the window and the
// graphics device, starts the first scene (behind the splash screen when one shows) and runs the
// main loop until quitting is allowed. Each platform's own main installs its platform services
// and returns PlayerMain's status:
//
//     int main(int argc, char** argv)
//     {
//         SetPlayerPlatformServices(&s_LinuxPlatformServices);
//         return PlayerMain(argc, argv);
//     }
//
// Exit statuses: 0 after a normal quit or when another player already runs; 1 on a start-up
// failure (also "Incompatible build settings."); 127 when the "-cleanedLogFile" logs cannot be
// opened; 255 when the screen manager cannot initialise. The pieces below are the steps that can
// be run and checked on their own. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class AsyncOperation;

/// The process-wide start-up switches and window options of the command line; -1 = not given.
struct PlayerStartupOptions
{
    bool batchMode = false;
    /// No window and the null graphics device; implies batch mode.
    bool noGraphics = false;
    bool singleInstance = false;
    bool noLog = false;
    bool popupWindow = false;
    int32_t fullscreen = -1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t quality = -1;
    /// Zero-based display index (the command line counts from 1).
    int32_t monitor = -1;
};

/// Reads the switches and window options of the stored command line: "-screen-fullscreen",
/// "-screen-width" (taken over 299), "-screen-height" (taken over 199), "-screen-quality",
/// "-monitor", "-nographics", "-single-instance", "-nolog", "-popupwindow" and the batch-mode
/// switch. Changes nothing else (start-up stores the fullscreen option in the preferences itself).
PlayerStartupOptions ReadPlayerStartupOptions();

/// What the player settings say about the window when the preferences say nothing.
struct PlayerWindowDefaults
{
    bool fullscreen = false;
    bool nativeResolution = false;
    int32_t width = 0;
    int32_t height = 0;
};

/// The window the player asks for at start-up; -1 x -1 means the desktop's resolution.
struct PlayerWindowChoice
{
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    int32_t monitor = -1;
};

/// The player settings' window defaults, or all-false/zero ones while no settings are loaded.
PlayerWindowDefaults GetPlayerWindowDefaults();
/// The window from the stored preferences, the defaults and the options; writes the four window
/// preferences back.
PlayerWindowChoice ChoosePlayerWindow(const PlayerStartupOptions& options, const PlayerWindowDefaults& defaults);

/// Works out the running executable's absolute path from the link `selfLink` (the process's own
/// executable link on this platform), makes its folder the current directory, or the working
/// directory when the program was started by a relative `argv0` (printing "Set current directory
/// to %s\n"), prints "Found path: %s\n" and makes the path the application path. False after
/// printing "No path found\n" when the link cannot be read or a path does not fit the buffers.
bool LocatePlayerExecutable(const char* argv0, const char* selfLink, core::string& executablePath);

/// Applies the start-up resolution from the preferences and the player settings; false when the
/// screen manager refuses the request.
bool ApplyStartupResolution();

/// The main loop, from its first turn until quitting is allowed. With `firstSceneOperation` (whose
/// reference it takes over) the turns integrate finished loads and draw the splash screen, let the
/// scene activate once the splash sequence is ready for it, and go on until the sequence has
/// finished; then, or without an operation from the start, each turn pumps the events and runs a
/// frame (only the paused-frame callbacks while paused). A quit noticed at the start of a turn ends
/// it; one raised during a turn ends it when RequestQuit lets it through.
void RunPlayerMainLoop(bool batchMode, AsyncOperation* firstSceneOperation);

/// The whole of the player's main; answers the exit status.
int PlayerMain(int argc, char** argv);
