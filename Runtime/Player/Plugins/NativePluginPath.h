#pragma once
// Where a native plug-in's library lies, from the name script code imports it by. A name is
// resolved once per process and remembered (the cache is never emptied, so a later request opens
// the same path again even when the file has gone meanwhile). Only names that stay inside the data
// folder are resolved there: an empty one, one that begins or ends with "/", has a ".." component,
// or holds a backslash or a zero byte is refused.
//
// The cache is guarded by the plug-in mutex: any thread.
#include "Runtime/Memory/Containers/StringFwd.h"

/// True when the name can only name a file under a folder it is joined to: it is not empty, does
/// not begin or end with "/", no component of it is "..", and it holds no backslash (the file
/// layer's other separator) and no zero byte. Any thread.
bool IsNativePluginNameInsideFolder(const core::string& name);
/// The library of `name` under the data folder, searched afresh: "Mono/MonoEmbedRuntime/x86_64/"
/// + name when that is a file; otherwise the name's folder part joined with "lib" + its last
/// component + ".so", under "Plugins/x86_64" (when that is a folder), then under "Plugins"; the name
/// unchanged when none of these is a file. A refused name comes back unchanged after the report
/// "Native plug-in name %s is refused: it must name a file and must not begin with '/', have a '..'
/// component or contain '\\' or a zero byte". Any thread.
core::string ResolveNativePluginPath(const core::string& dataFolder, const core::string& name);
/// ResolveNativePluginPath under GetDataFolderPath(), done once per name and then taken from the
/// cache (refused names are not remembered: each request is reported). Any thread.
core::string FindNativePluginPath(const core::string& name);
