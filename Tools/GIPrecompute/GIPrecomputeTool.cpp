// QueltGIPrecompute: the GI data of a text scene (README.md), written into a GI folder.
//   QueltGIPrecompute <scene.txt> --out DIR [--cluster-size S] [--rays N] [--seed N]
#include <cstdio>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Tools/GIPrecompute/GIPrecomputeCommand.h"

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    return RunGIPrecomputeCommand(argc - 1, argv + 1, stdout, stderr);
}
