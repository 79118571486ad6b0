#pragma once
// Starting other programs: with an argument vector through fork and execvp, never through a
// shell. A launch that does not wait leaves no child behind: the program runs as a grandchild
// that the system reaps. The child inherits the environment and working directory, and of the
// descriptors only standard input, output and error: every other one (the single-instance lock,
// sockets, files the engine has open) is closed when the program starts. Any thread.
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

/// True when the URL starts with a scheme the desktop's browser may be handed: "http", "https",
/// "mailto" or "file" (any letter case) followed by ':', and holds no zero byte (which would cut
/// the argument short). Other schemes can name arbitrary programs' handlers, and a text without a
/// scheme (a bare path, or an option of the opener) is opened as whatever the desktop makes of it.
bool IsOpenableURL(const core::string& url);
/// Hands an openable URL to "xdg-open" (found on the executable path) as its one argument, without
/// a shell and without waiting; any other URL is refused with the error "OpenURL refused '%s': only
/// http, https, mailto and file URLs are opened". A failed fork reports "Error spawning child
/// process: %s".
void OpenURL(const core::string& url);

/// The descriptor bound a child made by fork must cover, read before forking (reading it in the
/// child is not safe in a threaded process).
int GetInheritedDescriptorLimit();
/// In a child between fork and exec: marks every descriptor from 3 up close-on-exec, so that the
/// exec'd program keeps only its standard streams while the child itself may still write to its
/// own pipes until then. Async-signal-safe.
void MarkInheritedDescriptorsCloseOnExec(int descriptorLimit);
