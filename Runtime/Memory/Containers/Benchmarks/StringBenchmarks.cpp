// The engine string against std::string doing the same work in the same run: assigning and
// appending short texts (inline in both) and long ones (~100 characters, on the heap in both).
// Both take their heap blocks through the memory manager (operator new is routed through it).
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
const char kLongText[] =
    "A text of about one hundred characters, as a path, a log message or a serialized value would be...";
constexpr size_t kLongLength = sizeof(kLongText) - 1;
const char* const kShortTexts[] = {"Main Camera", "Player", "Transform", "m_LocalScale"};
constexpr size_t kShortLengths[] = {11, 6, 9, 12};
constexpr int kShortCount = 4;
const char kPiece[] = "0123456789";
constexpr size_t kPieceLength = 10;

template<typename String>
void StringBenchAssignShort(benchmark::State& state)
{
    String text;
    int index = 0;
    for (auto _ : state)
    {
        text.assign(kShortTexts[index], kShortLengths[index]);
        index = (index + 1) & (kShortCount - 1);
        benchmark::DoNotOptimize(text.data());
    }
}

template<typename String>
void StringBenchAssignLong(benchmark::State& state)
{
    String text;
    for (auto _ : state)
    {
        text.assign(kLongText, kLongLength);
        benchmark::DoNotOptimize(text.data());
        text.assign(kShortTexts[0], kShortLengths[0]);
        benchmark::DoNotOptimize(text.data());
    }
}

template<typename String>
void StringBenchConstructLong(benchmark::State& state)
{
    for (auto _ : state)
    {
        String text(kLongText, kLongLength);
        benchmark::DoNotOptimize(text.data());
    }
}

template<typename String>
void StringBenchAppendShort(benchmark::State& state)
{
    for (auto _ : state)
    {
        String text;
        text.append(kPiece, 5);
        text.append(kPiece, 4);
        text.append(kPiece, 5);
        benchmark::DoNotOptimize(text.data());
    }
}

template<typename String>
void StringBenchAppendLong(benchmark::State& state)
{
    for (auto _ : state)
    {
        String text;
        for (int i = 0; i < 10; ++i)
            text.append(kPiece, kPieceLength);
        benchmark::DoNotOptimize(text.data());
    }
}
}

BENCHMARK_TEMPLATE(StringBenchAssignShort, core::string);
BENCHMARK_TEMPLATE(StringBenchAssignShort, std::string);
BENCHMARK_TEMPLATE(StringBenchAssignLong, core::string);
BENCHMARK_TEMPLATE(StringBenchAssignLong, std::string);
BENCHMARK_TEMPLATE(StringBenchConstructLong, core::string);
BENCHMARK_TEMPLATE(StringBenchConstructLong, std::string);
BENCHMARK_TEMPLATE(StringBenchAppendShort, core::string);
BENCHMARK_TEMPLATE(StringBenchAppendShort, std::string);
BENCHMARK_TEMPLATE(StringBenchAppendLong, core::string);
BENCHMARK_TEMPLATE(StringBenchAppendLong, std::string);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
