#pragma once
// Where the game's data lives. The player looks for the data folder once, beside the executable,
// and installs the cached answer as the application services' data folder, so that
// GetDataFolderPath (Runtime/Core/Application/ApplicationServices.h) is the one place every layer
// asks. Main thread for the lookup; the cached text is read from any thread after start-up.
#include "Runtime/Memory/Containers/StringFwd.h"

/// True when the folder holds a regular file "globalgamemanagers" or "data.quelt3d".
bool IsValidDataFolder(const core::string& folder);
/// The uncached search for the executable at `executablePath`: its path without the extension
/// plus "_Data", else "DataSource", else "Data" beside it; the first valid one, or empty.
core::string FindDataFolderForExecutable(const core::string& executablePath);
/// FindDataFolderForExecutable for the file system's application path (set by start-up).
core::string FindDataFolder();
/// The data folder found on the first call (label Utility), by copy; the cache is freed at the
/// engine core's shutdown. This is the player's answer behind GetDataFolderPath.
core::string GetPlayerDataFolderPath();
/// The data folder joined with "Mono/x86_64" when that is a folder, else with "Mono".
core::string GetMonoFolder();
