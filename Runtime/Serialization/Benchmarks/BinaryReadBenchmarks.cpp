// Reading 100,000 small objects from memory with the binary read transfer, against a hand-written
// bounds-checked reader of the same fields (the peer: each field read with one size check, as a
// careful programmer writes it by hand) and memcpy of the same bytes (the limit), in one run.
//   EachOwnTransfer / ByHandEachObject: one transfer (one reader) per object, bounded by the
//     object's own byte range, as objects are read from a serialized file.
//   OneTransfer / ByHandOneStream: every object through one reader: the cost of the fields alone.
//   FromFileKeptBlock / FromFileEachPin: one transfer per object over the serialized files' own
//     source (the same bytes in a scratch file, 7168-byte blocks), the block kept pinned from one
//     object to the next as the loader keeps it, against pinning and unpinning it per object.
// Every reader's objects are checked against the written ones before anything is timed; ratios
// come from the medians of the repetitions, after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/KeptCacheBlock.h"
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

/// The object as written at index i.
BenchmarkSmallObject WrittenObject(int i)
{
    BenchmarkSmallObject object;
    object.m_Identifier = i;
    object.m_Weight = static_cast<float>(i) * 0.5f;
    object.m_Enabled = i % 3 == 0;
    object.m_Position = Vector3f(1.0f, static_cast<float>(i), -1.0f);
    object.m_Key = int64_t(i) * 7919;
    object.m_Name = "object";
    object.m_Name += static_cast<char>('a' + i % 26);
    return object;
}

struct BenchmarkStream
{
    BenchmarkStream()
    {
        MemoryCacheWriter target(m_Bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        for (int i = 0; i < kBenchmarkObjectCount; ++i)
        {
            BenchmarkSmallObject object = WrittenObject(i);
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

/// The peer: the same fields read by hand from a byte range, each read checked against the
/// bytes left; a failed check stops the object and marks the reader failed.
struct ByHandReader
{
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Failed = false;

    template<class T>
    bool Read(T& value)
    {
        if (m_Size - m_Position < sizeof(T))
            return Fail();
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }
    bool Align4()
    {
        const size_t aligned = (m_Position + 3) & ~size_t(3);
        if (aligned > m_Size)
            return Fail();
        m_Position = aligned;
        return true;
    }
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    bool ReadObject(BenchmarkSmallObject& object)
    {
        uint8_t enabled = 0;
        int32_t length = 0;
        if (!Read(object.m_Identifier) || !Read(object.m_Weight) || !Read(enabled) || !Align4() ||
            !Read(object.m_Position.x) || !Read(object.m_Position.y) || !Read(object.m_Position.z) ||
            !Read(object.m_Key) || !Read(length))
            return false;
        object.m_Enabled = enabled != 0;
        if (length < 0 || m_Size - m_Position < size_t(length))
            return Fail();
        object.m_Name.assign(reinterpret_cast<const char*>(m_Data + m_Position), size_t(length));
        m_Position += size_t(length);
        return Align4();
    }
};

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchmarkObjectCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetBenchmarkStream().m_Bytes.size()));
}

// One pass of each reader over every object into `objects`.

void ReadEachOwnTransfer(MemoryCacheReader& source, std::vector<BenchmarkSmallObject>& objects)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    for (int i = 0; i < kBenchmarkObjectCount; ++i)
    {
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, stream.m_Offsets[i], stream.m_Offsets[i + 1] - stream.m_Offsets[i]);
        transfer.TransferRoot(objects[i], "BenchmarkSmallObject");
        benchmark::DoNotOptimize(reader.End());
    }
}

/// The stream's bytes in a scratch file, read through the serialized files' source; the file is
/// removed at exit.
class BenchmarkStreamFile
{
public:
    BenchmarkStreamFile()
        : m_Path(WriteStream(m_Written))
        , m_Reader(kMemDefault, core::string(m_Path.c_str()), FileCacheReader::kSerializedFileBlockSize, false)
    {
    }
    ~BenchmarkStreamFile() { unlink(m_Path.c_str()); }
    FileCacheReader& GetReader() { return m_Reader; }
    bool IsWritten() const { return m_Written; }

private:
    // Writes the stream to a new scratch file; answers its path.
    static std::string WriteStream(bool& written)
    {
        char path[] = "/tmp/quelt-binaryread-XXXXXX";
        const int descriptor = mkstemp(path);
        const dynamic_array<uint8_t>& bytes = GetBenchmarkStream().m_Bytes;
        written = descriptor >= 0 && write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (descriptor >= 0)
            close(descriptor);
        return path;
    }

    bool m_Written = false;
    std::string m_Path;
    FileCacheReader m_Reader;
};

BenchmarkStreamFile& GetBenchmarkStreamFile()
{
    static BenchmarkStreamFile s_File;
    return s_File;
}

// One transfer per object from the scratch file; kKeepBlock keeps the block from one object to the
// next as the loader does.
template<bool kKeepBlock>
void ReadFromFile(MemoryCacheReader&, std::vector<BenchmarkSmallObject>& objects)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    FileCacheReader& source = GetBenchmarkStreamFile().GetReader();
    KeptCacheBlock kept;
    for (int i = 0; i < kBenchmarkObjectCount; ++i)
    {
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        const uint64_t start = stream.m_Offsets[i];
        const uint64_t size = stream.m_Offsets[i + 1] - start;
        if constexpr (kKeepBlock)
            reader.Init(source, start, size, kept);
        else
            reader.Init(source, start, size);
        transfer.TransferRoot(objects[i], "BenchmarkSmallObject");
        benchmark::DoNotOptimize(kKeepBlock ? reader.End(kept) : reader.End());
    }
}

void ReadOneTransfer(MemoryCacheReader& source, std::vector<BenchmarkSmallObject>& objects)
{
    BinaryStreamReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemDefault);
    reader.Init(source, 0, GetBenchmarkStream().m_Bytes.size());
    for (BenchmarkSmallObject& object : objects)
        transfer.TransferRoot(object, "BenchmarkSmallObject");
    benchmark::DoNotOptimize(reader.End());
}

void ReadByHandEachObject(std::vector<BenchmarkSmallObject>& objects)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    for (int i = 0; i < kBenchmarkObjectCount; ++i)
    {
        ByHandReader reader{stream.m_Bytes.data() + stream.m_Offsets[i], size_t(stream.m_Offsets[i + 1] - stream.m_Offsets[i])};
        reader.ReadObject(objects[i]);
        // A copy: the reader's own address never escapes, so it can live in registers.
        size_t reached = reader.m_Position;
        benchmark::DoNotOptimize(reached);
    }
}

void ReadByHandOneStream(std::vector<BenchmarkSmallObject>& objects)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    ByHandReader reader{stream.m_Bytes.data(), stream.m_Bytes.size()};
    for (BenchmarkSmallObject& object : objects)
        reader.ReadObject(object);
    size_t reached = reader.m_Position;
    benchmark::DoNotOptimize(reached);
}

void MemcpyOfTheSameBytes(benchmark::State& state)
{
    BenchmarkStream& stream = GetBenchmarkStream();
    std::vector<uint8_t> destination(stream.m_Bytes.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), stream.m_Bytes.data(), stream.m_Bytes.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

void BinaryReadObjectsEachOwnTransfer(benchmark::State& state)
{
    MemoryCacheReader source(GetBenchmarkStream().m_Bytes);
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    for (auto _ : state)
    {
        ReadEachOwnTransfer(source, objects);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

// One pass of `read` per iteration (handed the memory source, which the file readers ignore).
void RunReader(benchmark::State& state, void (*read)(MemoryCacheReader&, std::vector<BenchmarkSmallObject>&))
{
    MemoryCacheReader source(GetBenchmarkStream().m_Bytes);
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    for (auto _ : state)
    {
        read(source, objects);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

void BinaryReadObjectsFromFileEachPin(benchmark::State& state)
{
    RunReader(state, ReadFromFile<false>);
}

void BinaryReadObjectsFromFileKeptBlock(benchmark::State& state)
{
    RunReader(state, ReadFromFile<true>);
}

void BinaryReadObjectsOneTransfer(benchmark::State& state)
{
    MemoryCacheReader source(GetBenchmarkStream().m_Bytes);
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    for (auto _ : state)
    {
        ReadOneTransfer(source, objects);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

void ByHandReadObjectsEachObject(benchmark::State& state)
{
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    for (auto _ : state)
    {
        ReadByHandEachObject(objects);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

void ByHandReadObjectsOneStream(benchmark::State& state)
{
    std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
    for (auto _ : state)
    {
        ReadByHandOneStream(objects);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

/// "" when every object read equals the written one, else the first difference.
std::string DescribeReadFaults(const char* reader, const std::vector<BenchmarkSmallObject>& objects)
{
    for (int i = 0; i < kBenchmarkObjectCount; ++i)
    {
        const BenchmarkSmallObject written = WrittenObject(i);
        const BenchmarkSmallObject& read = objects[size_t(i)];
        if (read.m_Identifier != written.m_Identifier || read.m_Weight != written.m_Weight ||
            read.m_Enabled != written.m_Enabled || !(read.m_Position == written.m_Position) || read.m_Key != written.m_Key ||
            read.m_Name != written.m_Name)
            return std::string(reader) + ": object " + std::to_string(i) + " differs";
    }
    return "";
}

/// Runs every reader once and checks what it read.
bool CheckAllReaders()
{
    MemoryCacheReader source(GetBenchmarkStream().m_Bytes);
    struct Check
    {
        const char* name;
        void (*read)(MemoryCacheReader&, std::vector<BenchmarkSmallObject>&);
    };
    const Check checks[] = {
        {"one transfer per object", ReadEachOwnTransfer},
        {"one transfer", ReadOneTransfer},
        {"one transfer per object from the file", ReadFromFile<false>},
        {"one transfer per object from the file, block kept", ReadFromFile<true>},
        {"by hand per object", [](MemoryCacheReader&, std::vector<BenchmarkSmallObject>& objects) { ReadByHandEachObject(objects); }},
        {"by hand, one stream", [](MemoryCacheReader&, std::vector<BenchmarkSmallObject>& objects) { ReadByHandOneStream(objects); }},
    };
    bool agree = true;
    for (const Check& check : checks)
    {
        std::vector<BenchmarkSmallObject> objects(kBenchmarkObjectCount);
        check.read(source, objects);
        const std::string faults = DescribeReadFaults(check.name, objects);
        if (!faults.empty())
        {
            std::fprintf(stderr, "%s\n", faults.c_str());
            agree = false;
        }
    }
    return agree;
}

// Each transfer run over its hand-written peer and over memcpy.
class BinaryReadRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const struct
        {
            const char* engine;
            const char* peer;
        } pairs[] = {
            {"BinaryReadObjectsEachOwnTransfer", "ByHandReadObjectsEachObject"},
            {"BinaryReadObjectsOneTransfer", "ByHandReadObjectsOneStream"},
        };
        for (const auto& pair : pairs)
        {
            const double engine = TimeByPrefix(std::string(pair.engine) + "/");
            PrintRatio(pair.engine, engine, pair.peer, TimeByPrefix(std::string(pair.peer) + "/"));
            PrintRatio(pair.engine, engine, "MemcpyOfTheSameBytes", TimeByPrefix("MemcpyOfTheSameBytes/"));
        }
        PrintRatio("BinaryReadObjectsFromFileKeptBlock", TimeByPrefix("BinaryReadObjectsFromFileKeptBlock/"),
            "BinaryReadObjectsFromFileEachPin", TimeByPrefix("BinaryReadObjectsFromFileEachPin/"));
    }
};
} // namespace

BENCHMARK(MemcpyOfTheSameBytes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BinaryReadObjectsEachOwnTransfer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ByHandReadObjectsEachObject)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BinaryReadObjectsOneTransfer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ByHandReadObjectsOneStream)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BinaryReadObjectsFromFileEachPin)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BinaryReadObjectsFromFileKeptBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // The file source reads through the process's file system and read service.
    CreateFileSystem();
    CreateAsyncReadManager();
    if (!GetBenchmarkStreamFile().IsWritten())
    {
        std::fprintf(stderr, "the scratch file of the stream could not be written\n");
        return 1;
    }
    // Timings of readers that read something else compare nothing.
    if (!CheckAllReaders())
        return 1;
    InitializeInterleavedBenchmarks(argc, argv);
    BinaryReadRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
