// Every fuzz target starts the engine core the way the player and the test runners do: command
// line first, then the main thread's allocators, then the registered initialisations. libFuzzer
// calls this once before the first input.
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StoreCommandLine(*argc, *argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    return 0;
}
