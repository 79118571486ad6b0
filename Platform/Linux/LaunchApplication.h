#pragma once
// Starting other programs: with an argument vector through fork and execvp, never through a
// shell. A launch that does not wait leaves no child behind: the program runs as a grandchild
// that the system reaps. The child inherits the environment, working directory and descriptors.
// Any thread.
#include <span>

#include "Runtime/Memory/Containers/String.h"

/// Runs `program` (searched on the executable path when it holds no '/') with `arguments`, each
/// wrapped in double quotes when quoteArguments is set. With waitForExit the call returns after
/// the program has ended, whatever its exit status. True when the program's process was started.
bool LaunchApplication(const core::string& program, std::span<const core::string> arguments, bool quoteArguments,
    bool waitForExit);
/// Runs `program` with the single argument `argument`, unquoted, without waiting.
bool LaunchApplication(const core::string& argument, const core::string& program);
/// Opens `path` with the default open command, unquoted, without waiting.
bool LaunchApplication(const core::string& path);

/// A copy of the default open command ("xdg-open" unless changed).
core::string GetDefaultOpenCommand();
/// Replaces the default open command (for desktops without the usual opener, and tests).
void SetDefaultOpenCommand(const core::string& command);
