#pragma once
// Loading the game's native plug-ins. A plug-in is named the way script code imports it ("MyFx",
// "audio/MyFx"); the name is resolved to a library file in the data folder once per process, the
// library is opened, its entry points are looked up and it is told of the graphics device. Loaded
// plug-ins stay loaded until the process exits: "QueltPluginUnload" is never called.
//
// Name resolution and its cache are guarded by the plug-in mutex, so any thread may ask for a
// plug-in; opening and registering run on the calling thread, which the scripting loader, the XR
// binding and start-up keep on the main thread.
#include <cstddef>

#include "Runtime/Memory/Containers/StringFwd.h"

/// Loads the plug-in `name`: the resolved path when the library was opened (and `outHandle`, when
/// given, receives its handle), otherwise `name` unchanged with `*outHandle` null. An unopenable
/// library logs "Couldn't open %s, error: %s". Main thread.
core::string LoadNativePlugin(const core::string& name, void** outHandle);
/// LoadNativePlugin without the handle. Main thread.
core::string LoadNativePluginByName(const core::string& name);
/// Looks up the entry points of an opened library and, the first time the handle is seen, records
/// it and initialises the plug-in (load entry point, device announcement, extension tables).
/// Main thread.
void RegisterNativePluginEntryPoints(void* libraryHandle);
/// Loads each of `names` in order; after each one every loaded plug-in hears the initialise event
/// without a device (renderer kind 4). The build settings' "preloadedPlugins". Main thread.
void LoadPreloadedPlugins(const core::string* names, size_t count);
