#include "Runtime/Player/Startup/EngineTool.h"

#include <cstdio>
#include <unistd.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Startup/EngineCore.h"

int RunEngineToolWork(int argc, char** argv, const char* name, EngineToolWork work, void* data)
{
    StoreCommandLine(argc, argv);
    InitializeEngineCore();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    // As in the player: a manager that takes its slot while it is built (the script manager does)
    // finds the slot's class known.
    FillGlobalManagerTableTypes();

    std::string error;
    const bool done = work(data, error);
    if (!done)
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());

    ShutdownEngineCore();
    GetMemoryManager().ThreadCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    if constexpr (kMemoryPassThrough)
        return done ? 0 : 1;
    _exit(done ? 0 : 1);
}
