// Prints what a serialized file of shaders holds (ShaderDump.h):
//
//     QueltShaderDump FILE
//
// Exit status 0 when the file was read, 1 otherwise.
#include <cstdio>
#include <string>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/ShaderFixtures/ShaderDump.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: QueltShaderDump FILE\n", stderr);
        return 1;
    }
    return RunEngineTool(argc, argv, "QueltShaderDump", [&](std::string& error) {
        // The engine core made the file system; the file reader also needs the read thread.
        const bool madeReadManager = GetAsyncReadManager() == nullptr;
        if (madeReadManager)
            CreateAsyncReadManager();
        std::string text;
        const bool read = DumpShaderFile(argv[1], text, error);
        std::fputs(text.c_str(), stdout);
        if (madeReadManager)
            DestroyAsyncReadManager();
        return read;
    });
}
