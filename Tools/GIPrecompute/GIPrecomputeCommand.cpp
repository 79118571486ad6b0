/*
 * Turns the arguments into options and a scene, runs the precompute and prints what it made. Every
 * flag is parsed before the scene file is opened, so a bad command line answers 2 even when the
 * scene is missing too. Past that point a failure to open, parse or run answers 1, and `out` is
 * written only after the run has succeeded.
 */
#include "Tools/GIPrecompute/GIPrecomputeCommand.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
int GIPrecomputeUsage(FILE* err)
{
    std::fprintf(err, "usage: QueltGIPrecompute <scene.txt> --out DIR [--cluster-size S] [--rays N] [--seed N]\n");
    return 2;
}

bool ParseGIPrecomputeNumber(const char* text, double& value)
{
    // strtod leaves `end` at the first character it did not take, so empty text and "16x" are both
    // refused.
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}
} // namespace

int RunGIPrecomputeCommand(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc < 1)
        return GIPrecomputeUsage(err);
    GIPrecomputeOptions options;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        double value = 0;
        // Each flag needs a value; checking here keeps the ++i below inside argv.
        if (i + 1 >= argc)
            return GIPrecomputeUsage(err);
        // A refused value ends in the last else, as `flag` matches no later branch. The cluster
        // size has no range here: 0 passes and RunGIPrecompute refuses it, with status 1.
        if (flag == "--out")
            folder = argv[++i];
        else if (flag == "--cluster-size" && ParseGIPrecomputeNumber(argv[++i], value))
            options.m_ClusterSize = float(value);
        else if (flag == "--rays" && ParseGIPrecomputeNumber(argv[++i], value) && value >= 1 && value <= 16777216)
            options.m_RayCount = uint32_t(value);
        else if (flag == "--seed" && ParseGIPrecomputeNumber(argv[++i], value) && value >= 0 && value < 1.8e19)
            options.m_Seed = uint64_t(value);
        else
            return GIPrecomputeUsage(err);
    }
    if (folder.empty())
        return GIPrecomputeUsage(err);
    std::ifstream file(argv[0]);
    if (!file)
    {
        std::fprintf(err, "QueltGIPrecompute: cannot open %s\n", argv[0]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    GIPrecomputeScene scene;
    std::string error;
    if (!ParseGIPrecomputeScene(text.str(), scene, error))
    {
        std::fprintf(err, "QueltGIPrecompute: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // A file system that already exists is left alone; one created here is destroyed before
    // `written` is tested, so a failed run releases it too.
    const bool ownsFileSystem = GetFileSystem() == nullptr;
    if (ownsFileSystem)
        CreateFileSystem();
    GIPrecomputeResult result;
    const bool written = RunGIPrecompute(scene, options, folder.c_str(), result, error);
    if (ownsFileSystem)
        DestroyFileSystem();
    if (!written)
    {
        std::fprintf(err, "QueltGIPrecompute: %s\n", error.c_str());
        return 1;
    }
    for (const GIPrecomputeSystemResult& system : result.m_Systems)
        std::fprintf(out, "system %s %s %u %ux%u\n", system.m_Name.c_str(), Hash128ToString(system.m_Hash).c_str(),
            system.m_ClusterCount, system.m_OutputWidth, system.m_OutputHeight);
    // The result's hashes are matched to the scene's probe sets by index.
    for (size_t p = 0; p < result.m_ProbeSets.size(); ++p)
        std::fprintf(out, "probes %s %s\n", scene.m_ProbeSets[p].m_Name.c_str(),
            Hash128ToString(result.m_ProbeSets[p]).c_str());
    return 0;
}
