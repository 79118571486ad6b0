// The build's tool that writes the shader fixture file:
//
//     QueltShaderFixtureWriter OUT.assets
//     QueltShaderFixtureWriter --fuzz-seeds FOLDER    (the shader records' fuzz seeds instead)
//     QueltShaderFixtureWriter --build-fuzz-seeds FOLDER    (the shader build target's seeds)
//     QueltShaderFixtureWriter --builtin-resources DATA_FOLDER
//                              (the built-in resources file, DATA_FOLDER/Resources/quelt default resources)
//     QueltShaderFixtureWriter --material-file OUT.assets    (the material fixture file)
//     QueltShaderFixtureWriter --material-fuzz-seeds FOLDER  (the material read target's seeds)
//     QueltShaderFixtureWriter --renderer-fuzz-seeds FOLDER  (the renderer read target's seeds)
//     QueltShaderFixtureWriter --light-probes-fuzz-seeds FOLDER  (the light probe and lightmap settings read target's seeds)
//     QueltShaderFixtureWriter --light-fuzz-seeds FOLDER  (the light read target's seeds, versions 1 to 8)
//     QueltShaderFixtureWriter --compute-skin-fuzz-seeds FOLDER  (the compute shader and skinned
//                              renderer read target's seeds)
//     QueltShaderFixtureWriter --compute-file OUT.assets     (the compute fixture file)
//     QueltShaderFixtureWriter --occlusion-fuzz-seeds FOLDER (the occlusion data target's seeds)
//     QueltShaderFixtureWriter --font-fuzz-seeds FOLDER      (the font layout target's seeds)
//     QueltShaderFixtureWriter --canvas-fuzz-seeds FOLDER    (the canvas batch target's seeds)
//
// It starts the engine core as the player does, registers every class, writes the file and shuts
// the core down again. Exit status 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"
#include "Tests/ShaderFixtures/ComputeAndSkinFuzzSeeds.h"
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"
#include "Tests/ShaderFixtures/CanvasFuzzSeeds.h"
#include "Tests/ShaderFixtures/FontFuzzSeeds.h"
#include "Tests/ShaderFixtures/LightFuzzSeeds.h"
#include "Tests/ShaderFixtures/LightProbesFuzzSeeds.h"
#include "Tests/ShaderFixtures/MaterialFixtureFile.h"
#include "Tests/ShaderFixtures/OcclusionFuzzSeeds.h"
#include "Tests/ShaderFixtures/RendererFuzzSeeds.h"
#include "Tests/ShaderFixtures/ShaderBuildFuzzSeeds.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/VariantFixtureFile.h"

namespace
{
using FixtureWriteFunction = bool (*)(const std::string& destination, std::string& error);

struct FixtureWriterMode
{
    const char* option;
    const char* destination;
    FixtureWriteFunction write;
};

// One row per mode; the usage line is made from the same rows.
constexpr FixtureWriterMode kFixtureWriterModes[] = {
    {"--fuzz-seeds", "FOLDER", &WriteShaderFixtureFuzzSeeds},
    {"--build-fuzz-seeds", "FOLDER", &WriteShaderBuildFuzzSeeds},
    {"--builtin-resources", "DATA_FOLDER", &WriteBuiltinResourcesFile},
    {"--material-file", "OUT.assets", &WriteMaterialFixtureFile},
    {"--material-fuzz-seeds", "FOLDER", &WriteMaterialFixtureFuzzSeeds},
    {"--renderer-fuzz-seeds", "FOLDER", &WriteRendererFuzzSeeds},
    {"--variant-file", "OUT.assets", &WriteVariantFixtureFile},
    {"--compute-skin-fuzz-seeds", "FOLDER", &WriteComputeAndSkinFuzzSeeds},
    {"--compute-file", "OUT.assets", &WriteComputeFixtureFile},
    {"--occlusion-fuzz-seeds", "FOLDER", &WriteOcclusionFuzzSeeds},
    {"--light-probes-fuzz-seeds", "FOLDER", &WriteLightProbesFuzzSeeds},
    {"--light-fuzz-seeds", "FOLDER", &WriteLightFuzzSeeds},
    {"--font-fuzz-seeds", "FOLDER", &WriteFontFuzzSeeds},
    {"--canvas-fuzz-seeds", "FOLDER", &WriteCanvasFuzzSeeds},
};
} // namespace

int main(int argc, char** argv)
{
    FixtureWriteFunction write = nullptr;
    const char* destination = nullptr;
    // A lone argument that is not an option names the shader fixture file; an option needs its folder or file.
    if (argc == 2 && std::string(argv[1]).rfind("--", 0) != 0)
    {
        write = &WriteShaderFixtureFile;
        destination = argv[1];
    }
    else if (argc == 3)
    {
        for (const FixtureWriterMode& mode : kFixtureWriterModes)
            if (std::string(argv[1]) == mode.option)
            {
                write = mode.write;
                destination = argv[2];
            }
    }
    if (write == nullptr)
    {
        std::string usage = "usage: QueltShaderFixtureWriter OUT.assets";
        for (const FixtureWriterMode& mode : kFixtureWriterModes)
            usage += std::string(" | ") + mode.option + " " + mode.destination;
        std::fprintf(stderr, "%s\n", usage.c_str());
        return 1;
    }
    return RunEngineTool(argc, argv, "QueltShaderFixtureWriter", [&](std::string& error) { return write(destination, error); });
}
