// Prints what a serialized file of shaders holds (ShaderDump.h):
//
//     QueltShaderDump FILE
//
// Exit status 0 when the file was read, 1 otherwise.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Startup/EngineCore.h"
#include "Tests/ShaderFixtures/ShaderDump.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: QueltShaderDump FILE\n", stderr);
        return 1;
    }
    StoreCommandLine(argc, argv);
    InitializeEngineCore();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    // The engine core made the file system; the file reader also needs the read thread.
    const bool madeReadManager = GetAsyncReadManager() == nullptr;
    if (madeReadManager)
        CreateAsyncReadManager();

    std::string text;
    std::string error;
    const bool read = DumpShaderFile(argv[1], text, error);
    std::fputs(text.c_str(), stdout);
    if (!read)
        std::fprintf(stderr, "QueltShaderDump: %s\n", error.c_str());

    if (madeReadManager)
        DestroyAsyncReadManager();
    ShutdownEngineCore();
    GetMemoryManager().ThreadCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    if constexpr (kMemoryPassThrough)
        return read ? 0 : 1;
    _exit(read ? 0 : 1);
}
