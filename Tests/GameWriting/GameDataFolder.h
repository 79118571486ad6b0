#pragma once
// A written game's data folder: created with its parents, the managed runtime the build made (the
// engine's assemblies and the runtime's libraries), the built-in resources file under the name the
// player looks for, the game's script assembly under "Managed", and the game's own files, loose
// (any data archive of an earlier write is removed: the player would read it first).
//
//     GameDataFiles files;
//     files.emplace_back("globalgamemanagers", WriteGameManagers(options));
//     ...
//     if (!WriteGameDataFolder(folder, QUELT_NAVIGATION_GAME_SCRIPT_ASSEMBLY, scripts, files, &error)) ...
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tests/GameWriting/GameScripts.h"

/// The game's files by name in the data folder; an empty file is one that could not be made.
using GameDataFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

/// False with the reason in `error` (when given) when the engine's classes are not registered or
/// anything cannot be made, copied or written ("cannot write NAME" for an empty file).
/// `scriptAssemblyFile` is copied as "Managed/" + scripts.assembly.
bool WriteGameDataFolder(const std::string& dataFolder, const std::string& scriptAssemblyFile, const GameScriptSet& scripts,
    const GameDataFiles& files, std::string* error);

/// Sets `error` (when given) to `reason` and answers false.
bool GameWritingFail(std::string* error, const std::string& reason);
