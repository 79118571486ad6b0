// Reading 100,000 small objects from memory with the binary read transfer, against memcpy of the
// same bytes (the limit), in one run. The memcpy benchmark runs first and leaves its processor time
// per pass; each read benchmark reports its own as a multiple of it ("x_memcpy", goal 3 or less).
//   ObjectsEachOwnTransfer: one transfer and one reader Init ... End per object, as objects are
//     read from a serialized file.
//   ObjectsOneTransfer: every object through one transfer: the cost of the fields alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

namespace
{
constexpr int kBenchmarkObjectCount = 100000;

// A typical small component: 44 stored bytes.
struct BenchmarkSmallObject
{
    int32_t m_Identifier = 0;
    float m_Weight = 0;
    bool m_Enabled = false;
    Vector3f m_Position;
    int64_t m_Key = 0;
    core::string m_Name;

    static const char* GetTypeString() { return "BenchmarkSmallObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Identifier, "m_Identifier");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Key, "m_Key");
        transfer.Transfer(m_Name, "m_Name");
    }
};

struct BenchmarkStream
{
    BenchmarkStream()
    {
        MemoryCacheWriter target(m_Bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        for (int i = 0; i < kBenchmarkObjectCount; ++i)
        {
            BenchmarkSmallObject object;
            object.m_Identifier = i;
            object.m_Weight = static_cast<float>(i) * 0.5f;
            object.m_Enabled = i % 3 == 0;
            object.m_Position = Vector3f(1.0f, static_cast<float>(i), -1.0f);
            object.m_Key = int64_t(i) * 7919;
            object.m_Name = "object";
            object.m_Name += static_cast<char>('a' + i % 26);
            m_Offsets.push_back(transfer.GetCache().GetPosition());
            transfer.TransferRoot(object, "BenchmarkSmallObject");
        }
        m_Offsets.push_back(transfer.GetCache().GetPosition());
        transfer.GetCache().Finish();
    }

    dynamic_array<uint8_t> m_Bytes;
    std::vector<uint64_t> m_Offsets;
};

BenchmarkStream& GetBenchmarkStream()
{
    static BenchmarkStream s_Stream;
    return s_Stream;
}

double g_MemcpyNanosecondsPerPass = 0;

// The thread's processor time: on a shared machine, wall time also counts the time others ran.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void ReportAgainstMemcpy(benchmark::State& state, double nanoseconds)
{
    const double perPass = nanoseconds / static_cast<double>(state.iterations());
    if (g_MemcpyNanosecondsPerPass > 0)
        state.counters["x_memcpy"] = perPass / g_MemcpyNanosecondsPerPass;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchmarkObjectCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetBenchmarkStream().m_Bytes.size()));
}

void MemcpyOfTheSameBytes(benchmark::State& state)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    std::vector<uint8_t> destination(stream.m_Bytes.size());
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        std::memcpy(destination.data(), stream.m_Bytes.data(), stream.m_Bytes.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    g_MemcpyNanosecondsPerPass = (ThreadNanoseconds() - start) / static_cast<double>(state.iterations());
    ReportAgainstMemcpy(state, ThreadNanoseconds() - start);
}

void BinaryReadObjectsEachOwnTransfer(benchmark::State& state)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    MemoryCacheReader source(stream.m_Bytes);
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        for (int i = 0; i < kBenchmarkObjectCount; ++i)
        {
            BinaryStreamReadTransfer transfer;
            BlockCacheReader& reader = transfer.Init(0, kMemDefault);
            reader.Init(source, stream.m_Offsets[i], stream.m_Offsets[i + 1] - stream.m_Offsets[i]);
            transfer.TransferRoot(objects[i], "BenchmarkSmallObject");
            benchmark::DoNotOptimize(reader.End());
        }
        benchmark::ClobberMemory();
    }
    ReportAgainstMemcpy(state, ThreadNanoseconds() - start);
}

void BinaryReadObjectsOneTransfer(benchmark::State& state)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    MemoryCacheReader source(stream.m_Bytes);
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, stream.m_Bytes.size());
        for (BenchmarkSmallObject& object : objects)
            transfer.TransferRoot(object, "BenchmarkSmallObject");
        benchmark::DoNotOptimize(reader.End());
        benchmark::ClobberMemory();
    }
    ReportAgainstMemcpy(state, ThreadNanoseconds() - start);
}
}

BENCHMARK(MemcpyOfTheSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BinaryReadObjectsEachOwnTransfer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BinaryReadObjectsOneTransfer)->Unit(benchmark::kMicrosecond);
