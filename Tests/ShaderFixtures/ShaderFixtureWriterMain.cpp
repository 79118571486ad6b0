// The build's tool that writes the shader fixture file:
//
//     QueltShaderFixtureWriter OUT.assets
//     QueltShaderFixtureWriter --fuzz-seeds FOLDER    (the shader records' fuzz seeds instead)
//
// It starts the engine core as the player does, registers every class, writes the file and shuts
// the core down again. Exit status 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

int main(int argc, char** argv)
{
    const bool seeds = argc == 3 && std::string(argv[1]) == "--fuzz-seeds";
    if (argc != 2 && !seeds)
    {
        std::fputs("usage: QueltShaderFixtureWriter OUT.assets | --fuzz-seeds FOLDER\n", stderr);
        return 1;
    }
    return RunEngineTool(argc, argv, "QueltShaderFixtureWriter", [&](std::string& error) {
        return seeds ? WriteShaderFixtureFuzzSeeds(argv[2], error) : WriteShaderFixtureFile(argv[1], error);
    });
}
