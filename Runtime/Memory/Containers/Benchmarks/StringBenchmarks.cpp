// The engine string against std::string doing the same work in the same run: assigning and
// appending short texts (inline in both) and long ones (~100 characters, on the heap in both),
// and the search forms. The engine string takes its blocks from the memory manager as it does in
// the engine; the std::string takes them from plain malloc through an allocator of its own, as it
// would in a program without the engine (this program routes operator new through the manager).
// Every search answer is checked against the expected index before its loop is timed. The ratios
// (engine time / std::string time, medians when the run has repetitions) are printed after the
// table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
template<typename T>
struct StringBenchMallocAllocator
{
    using value_type = T;
    StringBenchMallocAllocator() = default;
    template<typename U>
    StringBenchMallocAllocator(const StringBenchMallocAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        void* block = malloc(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { free(block); }
    template<typename U>
    bool operator==(const StringBenchMallocAllocator<U>&) const
    {
        return true;
    }
};

using MallocString = std::basic_string<char, std::char_traits<char>, StringBenchMallocAllocator<char>>;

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

// A 4 KiB text of lower-case words, without '#', '@' or upper-case letters.
template<typename String>
const String& StringBenchLargeText()
{
    static const String text = [] {
        String built;
        while (built.size() < 4096)
            built.append(kLongText, 40);
        built.resize(4096);
        for (size_t i = 0; i < built.size(); ++i)
        {
            if (built[i] == 'A')
                built[i] = 'a';
        }
        return built;
    }();
    return text;
}

// Runs one search in the timed loop once its answer was found right.
template<typename Search>
void StringBenchSearch(benchmark::State& state, size_t expected, Search search)
{
    if (search() != expected)
    {
        state.SkipWithError("wrong search result");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(search());
}

constexpr size_t kNotFound = ~size_t(0);

template<typename String>
void StringBenchFindShortNeedle(benchmark::State& state)
{
    const String text(kLongText, kLongLength);
    StringBenchSearch(state, 70, [&text] { return text.find("serialized", 0); });
}

template<typename String>
void StringBenchFindCharPresent(benchmark::State& state)
{
    const String text(kLongText, kLongLength);
    StringBenchSearch(state, 77, [&text] { return text.find('z', 0); });
}

template<typename String>
void StringBenchFindCharAbsent4K(benchmark::State& state)
{
    const String& text = StringBenchLargeText<String>();
    StringBenchSearch(state, kNotFound, [&text] { return text.find('#', 0); });
}

template<typename String>
void StringBenchFindNeedleAbsent4K(benchmark::State& state)
{
    const String& text = StringBenchLargeText<String>();
    StringBenchSearch(state, kNotFound, [&text] { return text.find("a text ox", 0); });
}

// A 6-character needle at the very end of the 4 KiB text, starting with a letter that occurs
// nowhere else in it.
template<typename String>
void StringBenchFindRareFirstByte4K(benchmark::State& state)
{
    String text = StringBenchLargeText<String>();
    text.resize(4096 - 6);
    text.append("Quartz", 6);
    StringBenchSearch(state, 4096 - 6, [&text] { return text.find("Quartz", 0); });
}

// A needle whose first byte is common and whose only occurrence is at the end of the 4 KiB text.
template<typename String>
void StringBenchFindCommonFirstByteAtEnd4K(benchmark::State& state)
{
    String text = StringBenchLargeText<String>();
    text.resize(4096 - 9);
    text.append("a text oz", 9);
    StringBenchSearch(state, 4096 - 9, [&text] { return text.find("a text oz", 0); });
}

template<typename String>
void StringBenchRFindCharAbsent4K(benchmark::State& state)
{
    const String& text = StringBenchLargeText<String>();
    StringBenchSearch(state, kNotFound, [&text] { return text.rfind('#'); });
}

template<typename String>
void StringBenchFindFirstOfAbsent4K(benchmark::State& state)
{
    const String& text = StringBenchLargeText<String>();
    StringBenchSearch(state, kNotFound, [&text] { return text.find_first_of("#@X", 0); });
}

// Prints engine time / std::string time for every benchmark after the usual table.
class StringBenchRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const std::string engine = "<core::string>";
        for (const auto& [name, time] : Times())
        {
            const size_t at = name.find(engine);
            if (at == std::string::npos)
                continue;
            std::string peer = name;
            peer.replace(at, engine.size(), "<MallocString>");
            PrintRatio(name, time, peer, Time(peer));
        }
    }
};
}

BENCHMARK_TEMPLATE(StringBenchFindShortNeedle, core::string);
BENCHMARK_TEMPLATE(StringBenchFindShortNeedle, MallocString);
BENCHMARK_TEMPLATE(StringBenchFindCharPresent, core::string);
BENCHMARK_TEMPLATE(StringBenchFindCharPresent, MallocString);
BENCHMARK_TEMPLATE(StringBenchFindCharAbsent4K, core::string);
BENCHMARK_TEMPLATE(StringBenchFindCharAbsent4K, MallocString);
BENCHMARK_TEMPLATE(StringBenchFindNeedleAbsent4K, core::string);
BENCHMARK_TEMPLATE(StringBenchFindNeedleAbsent4K, MallocString);
BENCHMARK_TEMPLATE(StringBenchFindRareFirstByte4K, core::string);
BENCHMARK_TEMPLATE(StringBenchFindRareFirstByte4K, MallocString);
BENCHMARK_TEMPLATE(StringBenchFindCommonFirstByteAtEnd4K, core::string);
BENCHMARK_TEMPLATE(StringBenchFindCommonFirstByteAtEnd4K, MallocString);
BENCHMARK_TEMPLATE(StringBenchRFindCharAbsent4K, core::string);
BENCHMARK_TEMPLATE(StringBenchRFindCharAbsent4K, MallocString);
BENCHMARK_TEMPLATE(StringBenchFindFirstOfAbsent4K, core::string);
BENCHMARK_TEMPLATE(StringBenchFindFirstOfAbsent4K, MallocString);
BENCHMARK_TEMPLATE(StringBenchAssignShort, core::string);
BENCHMARK_TEMPLATE(StringBenchAssignShort, MallocString);
BENCHMARK_TEMPLATE(StringBenchAssignLong, core::string);
BENCHMARK_TEMPLATE(StringBenchAssignLong, MallocString);
BENCHMARK_TEMPLATE(StringBenchConstructLong, core::string);
BENCHMARK_TEMPLATE(StringBenchConstructLong, MallocString);
BENCHMARK_TEMPLATE(StringBenchAppendShort, core::string);
BENCHMARK_TEMPLATE(StringBenchAppendShort, MallocString);
BENCHMARK_TEMPLATE(StringBenchAppendLong, core::string);
BENCHMARK_TEMPLATE(StringBenchAppendLong, MallocString);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    StringBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
