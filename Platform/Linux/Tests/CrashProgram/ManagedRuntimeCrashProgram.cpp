// Test program: starts the managed runtime of a data folder with the engine's crash handler, then
// faults: natively ("native": a null write in engine code) or in a script ("managed": a null
// dereference that the script catches). Prints "managed: <result>" and ends with status 0 when
// the fault was the script's.
//
//     ManagedRuntimeCrashProgram DATA_FOLDER native|managed
#include <cstdio>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/LoadManagedRuntime.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

// Kept out of line and named, so the crash report has a frame to show for it. A sanitized build
// would stop at the null write itself; the fault has to reach the signal handlers.
__attribute__((noinline, no_sanitize("undefined"))) void CrashProgramWriteThroughNull(volatile int* target)
{
    *target = 42;
}

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ManagedRuntimeCrashProgram DATA_FOLDER native|managed\n");
        return 2;
    }
    const core::string dataFolder(argv[1]);
    dynamic_array<core::string> assemblyFolders(kMemString);
    assemblyFolders.push_back(dataFolder + "/Managed");
    if (!LoadManagedRuntime(assemblyFolders, dataFolder + "/Mono/etc", dataFolder + "/Mono/x86_64/libmono.so", argc, argv))
        return 1;
    std::fflush(stdout);
    if (std::strcmp(argv[2], "native") == 0)
    {
        volatile int* nowhere = nullptr;
        CrashProgramWriteThroughNull(nowhere);
        return 3;
    }
    if (LoadManagedAssembly((dataFolder + "/Managed/QueltMonoTestScripts.dll").c_str()) == nullptr)
        return 4;
    ScriptingMethodPtr method = FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "Scenarios", "DereferenceNull");
    void* arguments[] = {nullptr};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(method, nullptr, arguments, &exception);
    std::printf("managed: %s\n", exception != nullptr ? "escaped" : ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str());
    std::fflush(stdout);
    return 0;
}
