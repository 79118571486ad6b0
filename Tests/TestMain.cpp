// The test runners' main: starts the engine core the way the player does (command line first,
// then the main thread's allocators, then the registered initialisations), runs the tests, and
// shuts the core down again in reverse.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Tests/TestMemoryLabelWatch.h"
#include "Tests/TestRunWatch.h"

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    // gtest removes its own flags from the vector it is given; the engine keeps the full one.
    std::vector<char*> testArguments(argv, argv + argc + 1);
    int testArgumentCount = argc;
    testing::InitGoogleTest(&testArgumentCount, testArguments.data());
    testing::UnitTest::GetInstance()->listeners().Append(CreateTestRunWatch());
    testing::UnitTest::GetInstance()->listeners().Append(CreateTestMemoryLabelWatch());
    const int result = RUN_ALL_TESTS();

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();

    MemoryManager& manager = GetMemoryManager();
    manager.FrameMaintenance(true);
    manager.ThreadCleanup();

    fflush(stdout);
    fflush(stderr);
    if constexpr (kMemoryPassThrough)
        return result;
    // The heaps are gone: the test framework's static destructors must not run on them. Only the
    // handlers registered for a quick exit run (they remove the runner's scratch folders).
    std::quick_exit(result);
}
