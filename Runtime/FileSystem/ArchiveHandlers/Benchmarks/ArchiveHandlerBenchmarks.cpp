// Reading a 64 MiB node of an LZ4-compressed archive (the writer's 128 KiB chunks) sequentially
// through "archive:/" (front end, redirect handler, archive handler, node source, reader and its
// block cache), against LZ4_decompress_safe over the same compressed blocks held in memory, and
// against reading each block from the file and decoding it. The two peers run first and leave
// their processor time per pass; each handler run reports its own as a multiple of them
// ("x_lz4": the decode from memory, "x_read_lz4": the file read and decode). Reads of 64 KiB take
// half a block each, through the cache; reads of 1 MiB cover whole blocks, decoded in place.
// The goal is the handler within 15% of the plain decode.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Compression/CompressionType.h"

namespace
{
constexpr size_t kNodeSize = size_t(64) << 20;
constexpr uint32_t kChunkSize = 128 << 10;

// Processor time per pass of the two peers, left by their runs for the handler's ratios.
double g_DecodeNanosecondsPerPass = 0;
double g_ReadAndDecodeNanosecondsPerPass = 0;

// The thread's processor time: on a shared machine, wall time also counts the time others ran.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

struct StoredBlock
{
    uint64_t position;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    int32_t type;
};

// Words drawn from a small vocabulary: text-like data that LZ4 shrinks to about a half.
std::vector<char> MakeNodeBytes()
{
    static const char* const kWords[] = {"archive ", "node ", "block ", "reader ", "handler ", "stream ", "player ", "data ",
        "0x3f ", "level ", "shared ", "assets\n", "quelt ", "chunk ", "cache ", "file "};
    std::vector<char> bytes;
    bytes.reserve(kNodeSize + 16);
    uint32_t state = 2463534242u;
    while (bytes.size() < kNodeSize)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const char* word = kWords[state & 15];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        if ((state >> 8 & 7) == 0)
        {
            const std::string number = std::to_string(state >> 12);
            bytes.insert(bytes.end(), number.begin(), number.end());
        }
    }
    bytes.resize(kNodeSize);
    return bytes;
}

// The archive lives for the whole run and goes at exit.
struct ArchiveBenchmarkFile
{
    ArchiveBenchmarkFile()
    {
        char name[] = "/tmp/quelt-archive-benchmark-XXXXXX";
        const int descriptor = mkstemp(name);
        close(descriptor);
        m_Path = name;
        CreateFileSystem();
        {
            const std::vector<char> bytes = MakeNodeBytes();
            ArchiveWriter writer;
            if (!writer.Create(m_Path.c_str(), false) || !writer.BeginChunkedBlock(kCompressionLz4, 1, kChunkSize) ||
                !writer.AddData("big.bin", 0, bytes.data(), bytes.size()) || !writer.Finish(nullptr))
                std::abort();
        }
        ArchiveReader* reader = NewArchiveReader(kMemFile);
        if (reader->OpenAndReadHeader(m_Path.c_str(), 0) != 0)
            std::abort();
        const auto& blocks = reader->GetBlockTable().blocks;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            m_Blocks.push_back({reader->GetDataStart() + reader->GetCompressedOffsets()[i], blocks[i].compressedSize,
                blocks[i].uncompressedSize, blocks[i].GetCompressionType()});
            m_CompressedBytes += blocks[i].compressedSize;
        }
        reader->CloseFile();
        reader->Release();
        m_Compressed.resize(m_CompressedBytes);
        const int file = open(m_Path.c_str(), O_RDONLY);
        char* out = m_Compressed.data();
        for (const StoredBlock& block : m_Blocks)
        {
            if (pread(file, out, block.compressedSize, static_cast<off_t>(block.position)) != block.compressedSize)
                std::abort();
            out += block.compressedSize;
        }
        close(file);
        if (!GetArchiveRedirectHandler()->MountArchiveFile(m_Path.c_str()))
            std::abort();
    }
    ~ArchiveBenchmarkFile() { unlink(m_Path.c_str()); }

    std::string m_Path;
    std::vector<StoredBlock> m_Blocks;
    std::vector<char> m_Compressed;
    uint64_t m_CompressedBytes = 0;
};

const ArchiveBenchmarkFile& GetArchiveBenchmarkFile()
{
    static ArchiveBenchmarkFile s_File;
    return s_File;
}

bool DecodeBlock(const StoredBlock& block, const char* source, char* destination)
{
    if (block.type == kCompressionNone)
    {
        std::memcpy(destination, source, block.uncompressedSize);
        return true;
    }
    return LZ4_decompress_safe(source, destination, static_cast<int>(block.compressedSize), static_cast<int>(kChunkSize)) ==
        static_cast<int>(block.uncompressedSize);
}

// Reports the bytes and the compression ratio; returns the processor time per pass since start.
double FinishState(benchmark::State& state, double start)
{
    const double perPass = (ThreadNanoseconds() - start) / static_cast<double>(state.iterations());
    const ArchiveBenchmarkFile& archive = GetArchiveBenchmarkFile();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kNodeSize));
    state.counters["compressed"] = static_cast<double>(archive.m_CompressedBytes) / static_cast<double>(kNodeSize);
    return perPass;
}

void ReadNodeThroughArchiveHandler(benchmark::State& state)
{
    GetArchiveBenchmarkFile();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        FileAccessor file;
        if (!file.OpenPath("archive:/big.bin", kFileAccessRead, 0))
        {
            state.SkipWithError("open failed");
            break;
        }
        uint64_t total = 0;
        uint64_t bytesRead = 0;
        while (total < kNodeSize && file.Read(buffer.size(), buffer.data(), bytesRead) && bytesRead != 0)
            total += bytesRead;
        if (total != kNodeSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    const double perPass = FinishState(state, start);
    if (g_DecodeNanosecondsPerPass > 0)
        state.counters["x_lz4"] = perPass / g_DecodeNanosecondsPerPass;
    if (g_ReadAndDecodeNanosecondsPerPass > 0)
        state.counters["x_read_lz4"] = perPass / g_ReadAndDecodeNanosecondsPerPass;
}

void DecodeBlocksWithLz4(benchmark::State& state)
{
    const ArchiveBenchmarkFile& archive = GetArchiveBenchmarkFile();
    std::vector<char> block(kChunkSize);
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        const char* source = archive.m_Compressed.data();
        for (const StoredBlock& stored : archive.m_Blocks)
        {
            if (!DecodeBlock(stored, source, block.data()))
                state.SkipWithError("decode failed");
            source += stored.compressedSize;
            benchmark::DoNotOptimize(block.data());
        }
    }
    g_DecodeNanosecondsPerPass = FinishState(state, start);
}

void ReadAndDecodeBlocksWithLz4(benchmark::State& state)
{
    const ArchiveBenchmarkFile& archive = GetArchiveBenchmarkFile();
    std::vector<char> compressed(LZ4_compressBound(static_cast<int>(kChunkSize)));
    std::vector<char> block(kChunkSize);
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        const int file = open(archive.m_Path.c_str(), O_RDONLY);
        for (const StoredBlock& stored : archive.m_Blocks)
        {
            if (pread(file, compressed.data(), stored.compressedSize, static_cast<off_t>(stored.position)) != stored.compressedSize ||
                !DecodeBlock(stored, compressed.data(), block.data()))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(block.data());
        }
        close(file);
    }
    g_ReadAndDecodeNanosecondsPerPass = FinishState(state, start);
}
} // namespace

BENCHMARK(DecodeBlocksWithLz4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadAndDecodeBlocksWithLz4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadNodeThroughArchiveHandler)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->MinTime(1.0);
