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
//     QueltShaderFixtureWriter --compute-skin-fuzz-seeds FOLDER  (the compute shader and skinned
//                              renderer read target's seeds)
//     QueltShaderFixtureWriter --compute-file OUT.assets     (the compute fixture file)
//     QueltShaderFixtureWriter --occlusion-fuzz-seeds FOLDER (the occlusion data target's seeds)
//
// It starts the engine core as the player does, registers every class, writes the file and shuts
// the core down again. Exit status 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"
#include "Tests/ShaderFixtures/ComputeAndSkinFuzzSeeds.h"
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"
#include "Tests/ShaderFixtures/MaterialFixtureFile.h"
#include "Tests/ShaderFixtures/OcclusionFuzzSeeds.h"
#include "Tests/ShaderFixtures/RendererFuzzSeeds.h"
#include "Tests/ShaderFixtures/ShaderBuildFuzzSeeds.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/VariantFixtureFile.h"

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    const bool seeds = mode == "--fuzz-seeds";
    const bool builtin = mode == "--builtin-resources";
    const bool buildSeeds = mode == "--build-fuzz-seeds";
    const bool materialFile = mode == "--material-file";
    const bool materialSeeds = mode == "--material-fuzz-seeds";
    const bool rendererSeeds = mode == "--renderer-fuzz-seeds";
    const bool variantFile = mode == "--variant-file";
    const bool computeSkinSeeds = mode == "--compute-skin-fuzz-seeds";
    const bool computeFile = mode == "--compute-file";
    const bool occlusionSeeds = mode == "--occlusion-fuzz-seeds";
    // A lone option lacks its folder: it names no file to write.
    const bool fileOnly = argc == 2 && std::string(argv[1]).rfind("--", 0) != 0;
    if (!fileOnly && !seeds && !builtin && !buildSeeds && !materialFile && !materialSeeds && !rendererSeeds && !variantFile &&
        !computeSkinSeeds && !computeFile && !occlusionSeeds)
    {
        std::fputs("usage: QueltShaderFixtureWriter OUT.assets | --fuzz-seeds FOLDER | --build-fuzz-seeds FOLDER | "
                   "--builtin-resources DATA_FOLDER | --material-file OUT.assets | --material-fuzz-seeds FOLDER | "
                   "--renderer-fuzz-seeds FOLDER | --variant-file OUT.assets | --compute-skin-fuzz-seeds FOLDER | "
                   "--compute-file OUT.assets | --occlusion-fuzz-seeds FOLDER\n",
            stderr);
        return 1;
    }
    return RunEngineTool(argc, argv, "QueltShaderFixtureWriter", [&](std::string& error) {
        if (builtin)
            return WriteBuiltinResourcesFile(argv[2], error);
        if (buildSeeds)
            return WriteShaderBuildFuzzSeeds(argv[2], error);
        if (materialFile)
            return WriteMaterialFixtureFile(argv[2], error);
        if (materialSeeds)
            return WriteMaterialFixtureFuzzSeeds(argv[2], error);
        if (rendererSeeds)
            return WriteRendererFuzzSeeds(argv[2], error);
        if (variantFile)
            return WriteVariantFixtureFile(argv[2], error);
        if (computeSkinSeeds)
            return WriteComputeAndSkinFuzzSeeds(argv[2], error);
        if (computeFile)
            return WriteComputeFixtureFile(argv[2], error);
        if (occlusionSeeds)
            return WriteOcclusionFuzzSeeds(argv[2], error);
        return seeds ? WriteShaderFixtureFuzzSeeds(argv[2], error) : WriteShaderFixtureFile(argv[1], error);
    });
}
