#pragma once
// Test helper: gives a game's data folder the managed runtime as a build ships it, from the files
// the build made ("<build>/TestPrograms/ManagedRuntime"): the runtime library of the chosen
// flavour under "Mono/x86_64" (or "MonoBleedingEdge/x86_64"), its "etc" folder with the runtime's
// configuration ("etc/mono/config"), and "Managed"
// with the engine's assemblies, the class libraries and the core library. Files are linked, not copied. Also the
// scratch folder such a data folder goes into, and a run of a program that starts the runtime
// (a process can start it only once).
//
//     ScratchFolder scratch("QueltRuntime");
//     std::string error;
//     ASSERT_TRUE(WriteManagedRuntimeFolder(scratch.Path() + "/Game_Data", TestProgramPath("ManagedRuntime"), {}, &error)) << error;
//     const ProgramRun run = RunProgram("'" + TestProgramPath("ManagedRuntimeStartProgram") + "' ...");
#include <string>

#include "Tests/TestPaths.h"

/// A new folder "/tmp/<prefix>XXXXXX", removed with everything in it at destruction.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    /// Empty when the folder could not be made.
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

struct ProgramRun
{
    /// As waitpid reports it (the shell's 128 + signal for a child a signal ended).
    int waitStatus = -1;
    std::string output;
};

/// Runs a shell command line with its standard error joined to its output, which is collected.
ProgramRun RunCommandLine(const std::string& commandLine);

/// RunCommandLine for a program that starts the runtime: a sanitized one still looks for the
/// engine's leaks, not for the runtime's.
inline ProgramRun RunProgram(const std::string& commandLine)
{
    return RunCommandLine("LSAN_OPTIONS=suppressions='" + TestSourcePath("Tests/lsan-suppressions.txt") + "' " + commandLine);
}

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
