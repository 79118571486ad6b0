// Test program: linked with the player's modules, it runs the registrars the player runs at the
// managed runtime's start-up, catching every name instead of binding it, and prints each bound
// internal-call name once a line, in byte order. What it prints is what the player binds.
//
//     PlayerInternalCallsProgram
#include <cstdio>
#include <set>
#include <string>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
std::set<std::string> s_BoundNames;

void CollectBoundName(const char* fullName, const void*)
{
    s_BoundNames.insert(fullName);
}
} // namespace

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    const InternalCallSink previous = ExchangeInternalCallSink(&CollectBoundName);
    RunInternalCallRegistrars();
    ExchangeInternalCallSink(previous);
    for (const std::string& name : s_BoundNames)
        std::printf("%s\n", name.c_str());
    return s_BoundNames.empty() ? 1 : 0;
}
