// Test program: starts the managed runtime of a data folder with the engine's crash handler, then
// faults: natively ("native": a null write in engine code) or in a script ("managed": a null
// dereference that the script catches). Prints "managed: <result>" and ends with status 0 when
// the fault was the script's. "trace" instead prints the log's native stack trace taken inside an
// internal call that a script method called, between "trace:" and "end of trace" lines, then one
// "script frame: " line per frame of compiled script code and how a native frame is described.
//
//     ManagedRuntimeCrashProgram DATA_FOLDER native|managed|trace
#include <cstdio>
#include <cstring>

#include "Platform/Linux/StackTrace.h"
#include "Runtime/Core/Logging/StackTrace.h"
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

void PrintNativeStackTraceFromInternalCall()
{
    core::string text;
    GetStacktrace(text, 0);
    std::printf("trace:\n%send of trace\n", text.c_str());
    StackFrameCapture capture;
    CaptureStackFrameArray(capture, 64, 0);
    for (const ManagedCodeLocation& location : GetManagedStackFrames(capture.frames))
        std::printf("script frame: %s | %s | %s | %s:%d\n", location.methodName.c_str(), location.fullMethodName.c_str(),
            location.imageName.c_str(), location.sourceFile.c_str(), location.sourceLine);
    ManagedCodeLocation untouched;
    untouched.methodName = "untouched";
    const bool described = DescribeManagedCodeAddress(reinterpret_cast<void*>(&PrintNativeStackTraceFromInternalCall), untouched);
    std::printf("native frame: %s %s\n", described ? "described" : "not described", untouched.methodName.c_str());
}

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ManagedRuntimeCrashProgram DATA_FOLDER native|managed|trace\n");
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
    if (std::strcmp(argv[2], "trace") == 0)
    {
        RegisterInternalCall("QueltTests.NativeCalls::PrintNativeStackTrace", reinterpret_cast<const void*>(&PrintNativeStackTraceFromInternalCall));
        ScriptingMethodPtr method =
            FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "Scenarios", "PrintStackTraceFromScript");
        ScriptingObjectPtr exception = nullptr;
        InvokeScriptingMethod(method, nullptr, nullptr, &exception);
        std::fflush(stdout);
        return exception != nullptr ? 5 : 0;
    }
    ScriptingMethodPtr method = FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "Scenarios", "DereferenceNull");
    void* arguments[] = {nullptr};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(method, nullptr, arguments, &exception);
    std::printf("managed: %s\n", exception != nullptr ? "escaped" : ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str());
    std::fflush(stdout);
    return 0;
}
