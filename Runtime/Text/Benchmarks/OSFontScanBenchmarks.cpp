// The one scan of the installed fonts (every file below the system font folder opened with
// FreeType and its scalable faces entered by family and style), against fc-scan over the same
// folder run as a program; reported, with no aim, since the peer pays a process start and writes
// far more per face.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Text/Fonts/OSFontTable.h"

namespace
{
void BM_OSFontScan(benchmark::State& state)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    for (auto _ : state)
    {
        DestroyOSFontTable();
        names.clear();
        GetOSInstalledFontNames(names);
        benchmark::DoNotOptimize(names.size());
    }
    state.counters["names"] = double(names.size());
}
BENCHMARK(BM_OSFontScan)->Unit(benchmark::kMillisecond);

void BM_OSFontScanFcScanPeer(benchmark::State& state)
{
    const std::string command = std::string("fc-scan '") + GetOSFontScanRoot() + "' > /dev/null 2>&1";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("fc-scan (fontconfig) is not installed");
            return;
        }
    }
}
BENCHMARK(BM_OSFontScanFcScanPeer)->Unit(benchmark::kMillisecond);

const bool s_ScanRatio = BenchmarkTimesReporter::RegisterRatio("BM_OSFontScan", "BM_OSFontScanFcScanPeer");
} // namespace
