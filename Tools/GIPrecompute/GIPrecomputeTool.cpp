// QueltGIPrecompute: the GI data of a text scene (README.md), written into a GI folder.
//   QueltGIPrecompute <scene.txt> --out DIR [--cluster-size S] [--rays N] [--seed N]
// Prints one line per system ("system NAME HASH CLUSTERS WxH") and per probe set
// ("probes NAME HASH"); exit 1 with the reason on a mistake.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: QueltGIPrecompute <scene.txt> --out DIR [--cluster-size S] [--rays N] [--seed N]\n");
    return 2;
}

bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}
} // namespace

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (argc < 2)
        return Usage();
    GIPrecomputeOptions options;
    std::string out;
    for (int i = 2; i < argc; ++i)
    {
        const std::string flag = argv[i];
        double value = 0;
        if (i + 1 >= argc)
            return Usage();
        if (flag == "--out")
            out = argv[++i];
        else if (flag == "--cluster-size" && ParseNumber(argv[++i], value))
            options.m_ClusterSize = float(value);
        else if (flag == "--rays" && ParseNumber(argv[++i], value) && value >= 1 && value <= 16777216)
            options.m_RayCount = uint32_t(value);
        else if (flag == "--seed" && ParseNumber(argv[++i], value) && value >= 0)
            options.m_Seed = uint64_t(value);
        else
            return Usage();
    }
    if (out.empty())
        return Usage();
    std::ifstream file(argv[1]);
    if (!file)
    {
        std::fprintf(stderr, "QueltGIPrecompute: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    GIPrecomputeScene scene;
    std::string error;
    if (!ParseGIPrecomputeScene(text.str(), scene, error))
    {
        std::fprintf(stderr, "QueltGIPrecompute: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    GIPrecomputeResult result;
    const bool written = RunGIPrecompute(scene, options, out.c_str(), result, error);
    DestroyFileSystem();
    if (!written)
    {
        std::fprintf(stderr, "QueltGIPrecompute: %s\n", error.c_str());
        return 1;
    }
    for (const GIPrecomputeSystemResult& system : result.m_Systems)
        std::printf("system %s %s %u %ux%u\n", system.m_Name.c_str(), Hash128ToString(system.m_Hash).c_str(),
            system.m_ClusterCount, system.m_OutputWidth, system.m_OutputHeight);
    for (size_t p = 0; p < result.m_ProbeSets.size(); ++p)
        std::printf("probes %s %s\n", scene.m_ProbeSets[p].m_Name.c_str(), Hash128ToString(result.m_ProbeSets[p]).c_str());
    return 0;
}
