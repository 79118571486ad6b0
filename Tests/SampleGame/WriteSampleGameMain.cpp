// The build's tool that writes the sample game beside the player:
//
//     QueltSampleGameWriter [DATA_FOLDER] [--archive] [--incompatible] [--scripts] [--splash] [--terrain] [--lit] [--gi]
//                           [--playables] [--animation] [--particles]
//                           [--company NAME] [--product NAME] [--export-table FILE]
//                           [--export-animation-table FILE] [--pipeline ASSEMBLY NAMESPACE.CLASS]
//
// It starts the engine core as the player does (command line, the main thread's allocators, the
// file system, the registered initialisations) and registers every class, writes the game and
// shuts the core down again. --splash gives the game a splash screen and --lit puts its meshes
// on "Sample/Lit" (SampleGame.h); --gi adds the real-time GI room, its lightmap settings and its
// precomputed GI data to the first scene (with --scripts, the script that watches it); --pipeline (with --scripts) carries ASSEMBLY and has the graphics
// settings name an asset of its pipeline asset class NAMESPACE.CLASS; --export-table writes the main scene's drawn part as a plain
// table (and its textures' bytes beside it) for the references, with or without the game. --animation writes the animated
// character game (its "CharacterDriver" script alone, Tests/SampleGame/SampleGameCharacter.h) and --export-animation-table
// its table. Exit status 0 when everything asked for was written, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/SampleGame/SampleGameCharacter.h"

namespace
{
constexpr const char* kSampleGameWriterUsage =
    "usage: QueltSampleGameWriter [DATA_FOLDER] [--archive] [--incompatible] [--scripts] [--splash] [--terrain] [--lit] [--gi]"
    " [--playables] [--animation] [--particles]"
    " [--company NAME]"
    " [--product NAME] [--export-table FILE] [--export-animation-table FILE] [--pipeline ASSEMBLY NAMESPACE.CLASS]\n";

// False (with the usage printed) for an argument it does not know.
// At least a data folder or a table to write.
bool ParseSampleGameWriterArguments(int argc, char** argv, std::string& folder, std::string& table, std::string& animationTable,
    SampleGameOptions& options)
{
    bool known = true;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argument, "--archive") == 0)
            options.packIntoArchive = true;
        else if (std::strcmp(argument, "--incompatible") == 0)
            options.incompatibleBuild = true;
        else if (std::strcmp(argument, "--scripts") == 0)
            options.withScripts = true;
        else if (std::strcmp(argument, "--splash") == 0)
            options.splashScreen = true;
        else if (std::strcmp(argument, "--terrain") == 0)
            options.withTerrain = true;
        else if (std::strcmp(argument, "--lit") == 0)
            options.litMaterials = true;
        else if (std::strcmp(argument, "--gi") == 0)
            options.withGI = true;
        else if (std::strcmp(argument, "--playables") == 0)
            options.withPlayables = true;
        // The animated character's game is its driver's alone: it comes with the scripts.
        else if (std::strcmp(argument, "--animation") == 0)
        {
            options.withAnimation = true;
            options.withCharacter = true;
            options.withScripts = true;
            options.scriptClasses = {"CharacterDriver"};
        }
        // The particle level is its script's alone: it comes with the scripts.
        else if (std::strcmp(argument, "--particles") == 0)
        {
            options.withParticles = true;
            options.withScripts = true;
        }
        else if (std::strcmp(argument, "--company") == 0 && hasValue)
            options.companyName = argv[++i];
        else if (std::strcmp(argument, "--product") == 0 && hasValue)
            options.productName = argv[++i];
        else if (std::strcmp(argument, "--export-table") == 0 && hasValue)
            table = argv[++i];
        else if (std::strcmp(argument, "--export-animation-table") == 0 && hasValue)
            animationTable = argv[++i];
        else if (std::strcmp(argument, "--pipeline") == 0 && i + 2 < argc && std::strrchr(argv[i + 2], '.') != nullptr)
        {
            options.renderPipelineAssembly = argv[++i];
            const std::string qualified = argv[++i];
            const size_t dot = qualified.rfind('.');
            options.renderPipelineAssetNamespace = qualified.substr(0, dot);
            options.renderPipelineAssetClass = qualified.substr(dot + 1);
        }
        else if (argument[0] != '-' && folder.empty())
            folder = argument;
        else
            known = false, i = argc;
    }
    const bool valid = known && (!folder.empty() || !table.empty() || !animationTable.empty());
    if (!valid)
        std::fputs(kSampleGameWriterUsage, stderr);
    return valid;
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string table;
    std::string animationTable;
    SampleGameOptions options;
    if (!ParseSampleGameWriterArguments(argc, argv, folder, table, animationTable, options))
        return 1;

    return RunEngineTool(argc, argv, "QueltSampleGameWriter", [&](std::string& error) {
        return (folder.empty() || WriteSampleGame(folder, options, &error)) && (table.empty() || WriteSampleGameSceneTable(table, &error)) &&
               (animationTable.empty() || WriteSampleGameCharacterTable(animationTable.c_str(), &error));
    });
}
