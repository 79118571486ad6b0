#pragma once
// The network game as a data folder the real player runs: the global managers (the engine's
// assemblies the web request, WWW and networking scripts need, the game's scripts), one scene
// holding "NetworkGame" with the frame bound every player keeps (Managed/NetworkGameBound.cs) and
// the objects of every run of NetworkGameRuns.h, the game's scripts from Tests/NetworkGame/Managed,
// and the managed runtime and built-in resources the player needs to start. Which run a player
// plays, and its part in it, are its command line's ("-run web -role client -port 8080").
//
//     std::string error;
//     if (!WriteNetworkGame("/tmp/x/QueltPlayer_Data", &error)) ...
//
// The engine core must be running with every class registered.
#include <string>

#include "Tests/GameWriting/GameScripts.h"

/// The game's script classes in the order of their script assets: the frame bound, then every
/// run's scripts in the order of the list.
GameScriptSet NetworkGameScripts();

/// Creates the data folder (and its parents) and writes the game into it; false with the reason
/// in `error` (when given) when a file cannot be written or two runs list one name or class.
bool WriteNetworkGame(const std::string& dataFolder, std::string* error);

/// The game's table: a line "run NAME" for each run followed by a line "script CLASS" for each of
/// its scripts, in the game's order; false with the reason when it cannot be written.
bool WriteNetworkGameTable(const std::string& path, std::string* error);
