// The build's tool that writes the shader fixture file:
//
//     QueltShaderFixtureWriter OUT.assets
//     QueltShaderFixtureWriter --fuzz-seeds FOLDER    (the shader records' fuzz seeds instead)
//
// It starts the engine core as the player does, registers every class, writes the file and shuts
// the core down again. Exit status 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Startup/EngineCore.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

int main(int argc, char** argv)
{
    const bool seeds = argc == 3 && std::string(argv[1]) == "--fuzz-seeds";
    if (argc != 2 && !seeds)
    {
        std::fputs("usage: QueltShaderFixtureWriter OUT.assets | --fuzz-seeds FOLDER\n", stderr);
        return 1;
    }
    StoreCommandLine(argc, argv);
    InitializeEngineCore();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();

    std::string error;
    const bool written = seeds ? WriteShaderFixtureFuzzSeeds(argv[2], error) : WriteShaderFixtureFile(argv[1], error);
    if (!written)
        std::fprintf(stderr, "QueltShaderFixtureWriter: %s\n", error.c_str());

    ShutdownEngineCore();
    GetMemoryManager().ThreadCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    if constexpr (kMemoryPassThrough)
        return written ? 0 : 1;
    // The heaps are gone: static destructors must not run on them.
    _exit(written ? 0 : 1);
}
