#pragma once
// Test helper: the internal calls a compiled engine assembly declares, as the build's lister
// program ("<build>/TestPrograms/BindingChecks/ListInternalCalls.exe") reads them from its
// metadata, so that a module's tests can hold the assembly against the names its registrars bind.
//
//     std::string failure;
//     const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.AIModule.dll", &failure);
//     ASSERT_TRUE(failure.empty()) << failure;
#include <set>
#include <sstream>
#include <string>

#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/TestPaths.h"

/// Every declaration's full name ("Namespace.Class::member"), an overloaded name once per
/// overload, of the assembly of that file name in the build's Managed folder; the assemblies it
/// references are found beside it. Empty, with the lister's output in `failure`, when it fails.
inline std::multiset<std::string> DeclaredInternalCalls(const std::string& assemblyFileName, std::string* failure)
{
    const std::string managed = TestProgramPath("ManagedRuntime/Managed");
    const ProgramRun run = RunCommandLine("MONO_PATH='" + managed + "' mono '" + TestProgramPath("BindingChecks/ListInternalCalls.exe") +
                                          "' '" + managed + "/" + assemblyFileName + "'");
    std::multiset<std::string> names;
    if (run.waitStatus != 0)
    {
        *failure = run.output.empty() ? std::string("the lister failed without output") : run.output;
        return names;
    }
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.insert(line);
    return names;
}
