#pragma once
// The names under which serialized files refer to the engine's built-in resource files. They are
// not paths below the data folder: the player redirects the default one at start-up and opens
// both with the built-in resources option.
#include "Runtime/Memory/Containers/StringFwd.h"

/// The built-in default resources.
constexpr const char* kDefaultResourcesPath = "library/quelt default resources";
/// The built-in editor resources.
constexpr const char* kEditorResourcesPath = "library/quelt editor resources";

/// True when the path names one of the two files, ASCII case ignored.
bool IsBuiltinResourcesPath(const core::string& path);
