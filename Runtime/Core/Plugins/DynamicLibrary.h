#pragma once
// Shared libraries opened at run time. Each name is opened once: repeated requests get the handle
// remembered for that name. Main thread (the scripting loader and the XR binding call these).

/// The handle of the library named `name` (a path or a file name the dynamic linker searches),
/// opening it on the first request; null when it cannot be opened (not remembered, not reported).
void* FindOrLoadDynamicLibrary(const char* name);
/// The address of `symbolName` in the library; a missing symbol is reported and gives null.
void* LoadDynamicLibrarySymbol(void* handle, const char* symbolName);
/// Closes the library of `handle` and forgets its name; an unknown handle does nothing.
void UnloadDynamicLibrary(void* handle);

/// Keeps the graphics driver libraries loaded now (the GL drivers with their EGL and dispatch
/// libraries, the Vulkan driver and validation layer, and the compiler library both run on) loaded
/// until the process ends, whoever unloads them later. A leak check at exit names the library of
/// each block it reports, and its suppressions of the drivers' own allocations match those names:
/// a block of a library unloaded by then can be named by nobody. Call it while the drivers are
/// loaded (a GL context or a Vulkan instance exists). Any thread.
void KeepGraphicsDriverLibrariesLoaded();
