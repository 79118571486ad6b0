#pragma once
// The way lower layers open a file with the desktop's default application. The platform layer
// installs its launcher here during static initialisation; without one, opening fails quietly.
// Any thread.
#include "Runtime/Memory/Containers/String.h"

/// Opens `path` with the default application without waiting; true when the opener was started.
using OpenWithDefaultApplicationHook = bool (*)(const core::string& path);

/// Installs the platform's opener; null removes it.
void SetOpenWithDefaultApplicationHook(OpenWithDefaultApplicationHook hook);
/// The installed opener, or null.
OpenWithDefaultApplicationHook GetOpenWithDefaultApplicationHook();
/// Opens `path` through the installed opener; false when none is installed.
bool OpenWithDefaultApplication(const core::string& path);
