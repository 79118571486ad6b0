// The internal calls the shipped engine assemblies declare against the ones the player binds: a
// declared call that nothing binds fails only when a script reaches it, as a missing method and a
// runtime warning in the middle of a game, so every declaration of every engine assembly in the
// player's Managed folder must be bound by the registrars the player runs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/TestPaths.h"

namespace
{
std::set<std::string> OutputLines(const std::string& output)
{
    std::set<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

/// The engine assemblies of a Managed folder: "QueltEngine.dll" and every "QueltEngine.*.dll".
std::vector<std::string> EngineAssemblies(const std::string& folder)
{
    std::vector<std::string> found;
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(directory))
        {
            const std::string name = entry->d_name;
            if (name.rfind("QueltEngine.", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
                found.push_back(name);
        }
        closedir(directory);
    }
    return found;
}

TEST(PlayerInternalCalls, EveryInternalCallAShippedEngineAssemblyDeclaresIsBoundByThePlayer)
{
    const ProgramRun registrars = RunCommandLine("'" + TestProgramPath("PlayerInternalCallsProgram") + "'");
    ASSERT_EQ(registrars.waitStatus, 0) << registrars.output;
    const std::set<std::string> bound = OutputLines(registrars.output);
    ASSERT_EQ(bound.count("QueltEngine.Transform::INTERNAL_get_position"), 1u) << "the core families are among the bound";

    const std::string managed = TestPlayerPath("QueltPlayer_Data/Managed");
    const std::vector<std::string> assemblies = EngineAssemblies(managed);
    ASSERT_FALSE(assemblies.empty()) << "no engine assembly in " << managed;
    size_t declaredCount = 0;
    for (const std::string& assembly : assemblies)
    {
        SCOPED_TRACE(assembly);
        const ProgramRun lister = RunCommandLine("MONO_PATH='" + managed + "' mono '" +
            TestProgramPath("BindingChecks/ListInternalCalls.exe") + "' '" + managed + "/" + assembly + "'");
        ASSERT_EQ(lister.waitStatus, 0) << lister.output;
        const std::set<std::string> declared = OutputLines(lister.output);
        declaredCount += declared.size();
        std::string unbound;
        for (const std::string& name : declared)
            if (bound.count(name) == 0)
                unbound += "  " + name + "\n";
        EXPECT_TRUE(unbound.empty()) << "declared by " << assembly << " and bound by nothing the player runs:\n" << unbound;
    }
    EXPECT_GT(declaredCount, bound.size() / 2) << "the lister read the assemblies' declarations";
}
} // namespace
