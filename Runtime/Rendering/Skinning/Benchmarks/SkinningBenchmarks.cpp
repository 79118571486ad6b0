// Skinned meshes against their plain peers, in one program so both see the same compiler flags and
// machine. This file holds the program's main and the ratios of the CPU deformation (beside it in
// SkinDeformBenchmarks.cpp); other benchmark files of the program register their own ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class SkinningRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_SkinEngine4Bones", Time("BM_SkinEngine4Bones"), "BM_SkinPlainScalarLoop4Bones",
            Time("BM_SkinPlainScalarLoop4Bones"));
        // The bandwidth limit: the vertex's source, output and weights (112 bytes) moved at the
        // memcpy rate of this run. At or below 2 the skinning reaches half of it.
        PrintRatio("BM_SkinEngine4Bones", Time("BM_SkinEngine4Bones"), "BM_SkinBandwidthMemcpy",
            Time("BM_SkinBandwidthMemcpy"));
        for (const char* percent : {"/1", "/10", "/100"})
            PrintRatio(std::string("BM_BlendShapesEngine") + percent, Time(std::string("BM_BlendShapesEngine") + percent),
                "BM_BlendShapesEngine/0", Time("BM_BlendShapesEngine/0"));
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<SkinningRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
