#pragma once
// The current folder and the application's folders by free function, forwarded to the front end
// (empty texts while it does not exist). The per-user configuration and cache folders are those
// of Runtime/Core/Application/ApplicationServices.h, which the local handler answers with too.
#include "Runtime/Memory/Containers/StringFwd.h"

/// The current folder. Any thread.
core::string GetCurrentDirectory();
/// Replaces the current folder. Main thread.
void SetCurrentDirectory(const core::string& path);
/// Empties the current folder. Main thread.
void ResetCurrentDirectory();
/// Stores the running executable's path. Main thread, at start-up.
void SetApplicationPath(const core::string& path);
/// The running executable's path. Any thread.
core::string GetApplicationPath();
/// The folder holding the executable. Any thread.
core::string GetApplicationFolder();
/// The folder of the managed assemblies. Any thread.
core::string GetManagedFolder();
/// The player's data folder. Any thread.
core::string GetDataFolder();
/// The per-user data folder. Any thread.
core::string GetUserDataFolder();
