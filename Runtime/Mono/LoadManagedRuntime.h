#pragma once
// Binding and starting the managed runtime, which main calls once the data folder is known. Main
// thread, before any other thread exists.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

/// BindManagedRuntime, then InitializeManagedRuntime; false when either fails (a failed start-up
/// prints "mono: initialization failed\n"). The caller prints "Failed to load mono\n".
bool LoadManagedRuntime(const dynamic_array<core::string>& assemblyFolders, const core::string& configFolder,
    const core::string& libraryPath, int argc, char** argv);
