#pragma once
// Where the asset-bundle cache keeps its folders unless a script names another place.
#include "Runtime/Memory/Containers/StringFwd.h"

/// Fills `folder` with the per-user cache folder (GetUserCacheFolder) and returns it. Any thread.
core::string& GetDefaultCacheFolder(core::string& folder);
