#pragma once
// Loading every shared library below a game's plug-in folder once at start-up. Libraries may
// depend on each other in any order, so failures are retried in passes until a pass loads nothing
// more; what never loads is listed. Handles are kept open for the life of the process. Main thread.
#include "Runtime/Memory/Containers/StringFwd.h"

/// Loads every "*.so" and "*.so.*" file (not "*.meta", not folders) found anywhere below the
/// folder, printing "Preloaded '%s'\n" for each; then lists the ones that never loaded after
/// "Unable to preload the following plugins:\n". True when at least one library was loaded; a
/// missing folder loads nothing and prints nothing.
bool PreloadNativePluginsInFolder(const core::string& pluginFolder);
