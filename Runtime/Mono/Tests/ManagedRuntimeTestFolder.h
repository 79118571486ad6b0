#pragma once
// Test helper: gives a game's data folder the managed runtime as a build ships it, from the files
// the build made ("<build>/TestPrograms/ManagedRuntime"): the runtime library of the chosen
// flavour under "Mono/x86_64" (or "MonoBleedingEdge/x86_64"), its "etc" folder, and "Managed"
// with the engine's assemblies and the core library. Files are linked, not copied.
//
//     std::string error;
//     ASSERT_TRUE(WriteManagedRuntimeFolder(dataFolder, TestProgramPath("ManagedRuntime"), {}, &error)) << error;
#include <string>

struct ManagedRuntimeFolderOptions
{
    /// The latest flavour's folder and library name instead of the legacy ones.
    bool latest = false;
    /// The library that lacks three functions, in place of the complete one.
    bool incomplete = false;
    /// Extra assemblies (file names in the build's Managed folder) beside the engine's own.
    std::string extraAssembly;
};

/// Creates the folders and links; false with the reason in `error` when one cannot be made.
bool WriteManagedRuntimeFolder(const std::string& dataFolder, const std::string& runtimeBuildFolder,
    const ManagedRuntimeFolderOptions& options, std::string* error);
