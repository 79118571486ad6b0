// Skipping stored data a class no longer asks for, with the type-checked read: an object whose
// one unread field is an array of items, each holding an empty array of a wide structure (1000
// fields). Every item's empty array asks how few bytes one wide element could take, so the cost of
// a skip must not grow with the element's width: the cost per stored byte stays flat from 4 KB to
// 400 KB of items. The binary read of all of the same bytes (the read that cannot skip) runs beside
// it, at each size, as the peer.
//   ns_per_byte      processor time per stored byte of one read
//   x_binary_read    that time against the binary read of the same object at the same size
//   x_per_byte_4KB   (400 KB row) its cost per byte against the 4 KB row's; goal 1.5 or less
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int kWideFieldCount = 1000;

const std::vector<std::string>& WideFieldNames()
{
    static const std::vector<std::string> s_Names = []
    {
        std::vector<std::string> names;
        for (int i = 0; i < kWideFieldCount; ++i)
            names.push_back("m_Value" + std::to_string(i));
        return names;
    }();
    return s_Names;
}

// Variable-size (the string at its end), so its least stored size is a walk of its fields.
struct SkipBenchmarkWide
{
    float m_Values[kWideFieldCount] = {};
    core::string m_Label;

    SkipBenchmarkWide() = default;
    static const char* GetTypeString() { return "SkipBenchmarkWide"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const std::vector<std::string>& names = WideFieldNames();
        for (int i = 0; i < kWideFieldCount; ++i)
            transfer.Transfer(m_Values[i], names[i].c_str());
        transfer.Transfer(m_Label, "m_Label");
    }
};

struct SkipBenchmarkItem
{
    std::vector<SkipBenchmarkWide> m_Inner;

    static const char* GetTypeString() { return "SkipBenchmarkItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Inner, "m_Inner");
    }
};

struct SkipBenchmarkStored
{
    std::vector<SkipBenchmarkItem> m_Items;
    int32_t m_Wanted = 0;

    static const char* GetTypeString() { return "SkipBenchmarkObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Items, "m_Items");
        transfer.Transfer(m_Wanted, "m_Wanted");
    }
};

// The class now: the items are gone.
struct SkipBenchmarkNow
{
    int32_t m_Wanted = 0;

    static const char* GetTypeString() { return "SkipBenchmarkObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Wanted, "m_Wanted");
    }
};

struct SkipBenchmarkObject
{
    explicit SkipBenchmarkObject(size_t storedBytes)
    {
        SkipBenchmarkStored object;
        // Each item stores its empty array's count: 4 bytes.
        object.m_Items.resize(storedBytes / 4);
        object.m_Wanted = 42;
        TypeTreeBuildTransfer build;
        build.Init(&m_Tree, 0, &object, static_cast<int32_t>(sizeof(object)));
        build.TransferRoot(object, SkipBenchmarkStored::GetTypeString());
        MemoryCacheWriter target(m_Bytes);
        BinaryStreamWriteTransfer write;
        write.Init(0, -2, 0).Init(target);
        write.TransferRoot(object, SkipBenchmarkStored::GetTypeString());
        write.GetCache().Finish();
    }

    TypeTree m_Tree;
    dynamic_array<uint8_t> m_Bytes;
};

SkipBenchmarkObject& GetSkipBenchmarkObject(size_t storedBytes)
{
    static SkipBenchmarkObject s_Small(4 * 1024);
    static SkipBenchmarkObject s_Large(400 * 1024);
    return storedBytes == 4 * 1024 ? s_Small : s_Large;
}

double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Nanoseconds per pass of the binary read, by size index (0: 4 KB, 1: 400 KB).
double g_BinaryNanosecondsPerPass[2] = {};
double g_SmallNanosecondsPerByte = 0;

size_t SizeIndex(size_t storedBytes)
{
    return storedBytes == 4 * 1024 ? 0 : 1;
}

void BinaryReadOfAllItems(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    SkipBenchmarkObject& stored = GetSkipBenchmarkObject(size);
    MemoryCacheReader source(stored.m_Bytes);
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        SkipBenchmarkStored object;
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, stored.m_Bytes.size());
        transfer.TransferRoot(object, SkipBenchmarkStored::GetTypeString());
        benchmark::DoNotOptimize(reader.End());
        benchmark::DoNotOptimize(object.m_Wanted);
    }
    const double perPass = (ThreadNanoseconds() - start) / static_cast<double>(state.iterations());
    g_BinaryNanosecondsPerPass[SizeIndex(size)] = perPass;
    state.counters["ns_per_byte"] = perPass / static_cast<double>(stored.m_Bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.m_Bytes.size()));
}

void TypeCheckedReadSkippingTheItems(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    SkipBenchmarkObject& stored = GetSkipBenchmarkObject(size);
    MemoryCacheReader source(stored.m_Bytes);
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        SkipBenchmarkNow object;
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(stored.m_Tree.Root(), 0, stored.m_Bytes.size(), 0, kMemDefault);
        reader.Init(source, 0, stored.m_Bytes.size());
        transfer.TransferRoot(object, SkipBenchmarkNow::GetTypeString());
        benchmark::DoNotOptimize(reader.End());
        if (object.m_Wanted != 42)
            state.SkipWithError("the field after the skipped items was not read");
    }
    const double perPass = (ThreadNanoseconds() - start) / static_cast<double>(state.iterations());
    const double perByte = perPass / static_cast<double>(stored.m_Bytes.size());
    state.counters["ns_per_byte"] = perByte;
    if (g_BinaryNanosecondsPerPass[SizeIndex(size)] > 0)
        state.counters["x_binary_read"] = perPass / g_BinaryNanosecondsPerPass[SizeIndex(size)];
    if (SizeIndex(size) == 0)
        g_SmallNanosecondsPerByte = perByte;
    else if (g_SmallNanosecondsPerByte > 0)
        state.counters["x_per_byte_4KB"] = perByte / g_SmallNanosecondsPerByte;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.m_Bytes.size()));
}
} // namespace

BENCHMARK(BinaryReadOfAllItems)->Arg(4 * 1024)->Arg(400 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeCheckedReadSkippingTheItems)->Arg(4 * 1024)->Arg(400 * 1024)->Unit(benchmark::kMicrosecond);
