// Loading a shader's platform slices from a file in a scratch folder against the floor of the same
// work done by hand: the file holds the slice table and the compressed slices of four platforms,
// the OpenGL core one 5 MB unpacked. BM_LoadShaderPlatformBlob reads the file and unpacks the
// executing device's slice with UnpackShaderPlatformSlices (the device picks it, the codec
// factory's decompressor unpacks it, the length is checked); BM_ReadFileAndLz4DecompressSafe reads
// the same file and calls LZ4_decompress_safe on that slice into a new buffer. The ratio follows
// the table (aim: at most 1.5).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"

namespace
{
constexpr size_t kBenchSliceBytes = 5u * 1024u * 1024u;
constexpr uint32_t kBenchPlatforms[] = {5, 9, 15, 18}; // the OpenGL core slice (15) is the large one

class BenchRendererDevice : public NullGfxDevice
{
public:
    BenchRendererDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

// A program blob of GLSL-like entries: text the compressor shrinks about as far as real shaders.
std::vector<uint8_t> MakeBenchProgramBlob(size_t bytes)
{
    static const char* const words[] = {"uniform ", "vec4 ", "_MainTex_ST", " = ", "texture(", "_Color", " * ", "in_POSITION0",
        ";\n", "gl_Position", "mat4 ", "hlslcc_mtx4x4unity_ObjectToWorld[", "u_xlat", "0", "1", "2", "3", ".xyzw", ")", "\n#ifdef VERTEX\n"};
    std::vector<std::vector<uint8_t>> entries;
    uint32_t state = 12345;
    size_t total = 0;
    while (total < bytes)
    {
        std::vector<uint8_t> entry;
        while (entry.size() < 4096)
        {
            state = state * 1664525u + 1013904223u;
            const char* word = words[(state >> 16) % (sizeof(words) / sizeof(words[0]))];
            entry.insert(entry.end(), word, word + std::strlen(word));
        }
        total += entry.size() + 8;
        entries.push_back(std::move(entry));
    }
    return WriteShaderProgramBlob(entries);
}

// The scratch file: four platform records {platform, offset, compressed, unpacked}, then the slices.
struct BenchShaderFile
{
    std::string folder;
    std::string path;
    uint32_t glOffset = 0;
    uint32_t glCompressed = 0;
    uint32_t glUnpacked = 0;

    BenchShaderFile()
    {
        char pattern[] = "/tmp/quelt-shader-blob-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        folder = pattern;
        path = folder + "/shader.bin";
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> slices;
        for (uint32_t platform : kBenchPlatforms)
            slices.emplace_back(platform, MakeBenchProgramBlob(platform == 15 ? kBenchSliceBytes : kBenchSliceBytes / 8));
        const ShaderPlatformSliceArrays arrays = WriteShaderPlatformSlices(slices);
        std::vector<uint32_t> header;
        for (size_t i = 0; i < arrays.platforms.size(); ++i)
        {
            header.insert(header.end(), {arrays.platforms[i], arrays.offsets[i], arrays.compressedLengths[i], arrays.decompressedLengths[i]});
            if (arrays.platforms[i] == 15)
            {
                glOffset = arrays.offsets[i];
                glCompressed = arrays.compressedLengths[i];
                glUnpacked = arrays.decompressedLengths[i];
            }
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            std::abort();
        std::fwrite(header.data(), 4, header.size(), file);
        std::fwrite(arrays.compressedBlob.data(), 1, arrays.compressedBlob.size(), file);
        std::fclose(file);
    }
    ~BenchShaderFile()
    {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
};

BenchShaderFile& GetBenchShaderFile()
{
    static BenchShaderFile file;
    return file;
}

std::vector<uint8_t> ReadBenchFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    std::fclose(file);
    return bytes;
}

constexpr size_t kBenchRecordWords = 4 * 4;

void BM_LoadShaderPlatformBlob(benchmark::State& state)
{
    BenchShaderFile& shader = GetBenchShaderFile();
    BenchRendererDevice device;
    SetExecutingGfxDevice(&device);
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadBenchFile(shader.path);
        uint32_t records[kBenchRecordWords];
        std::memcpy(records, bytes.data(), sizeof(records));
        uint32_t platforms[4], offsets[4], compressed[4], unpacked[4];
        for (int i = 0; i < 4; ++i)
        {
            platforms[i] = records[4 * i];
            offsets[i] = records[4 * i + 1];
            compressed[i] = records[4 * i + 2];
            unpacked[i] = records[4 * i + 3];
        }
        const ShaderPlatformSlices slices {platforms, offsets, compressed, unpacked,
            std::span<const uint8_t>(bytes.data() + sizeof(records), bytes.size() - sizeof(records))};
        ShaderProgramBlob blob;
        UnpackShaderPlatformSlices(slices, blob);
        if (blob.GetSize() != shader.glUnpacked)
            state.SkipWithError("the slice did not unpack");
        benchmark::DoNotOptimize(blob.GetData());
    }
    SetExecutingGfxDevice(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shader.glUnpacked));
}

void BM_ReadFileAndLz4DecompressSafe(benchmark::State& state)
{
    BenchShaderFile& shader = GetBenchShaderFile();
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadBenchFile(shader.path);
        std::unique_ptr<char[]> out(new char[shader.glUnpacked]);
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(bytes.data()) + kBenchRecordWords * 4 + shader.glOffset,
            out.get(), int(shader.glCompressed), int(shader.glUnpacked));
        if (produced != int(shader.glUnpacked))
            state.SkipWithError("the slice did not unpack");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shader.glUnpacked));
}

const bool g_ShaderProgramBlobRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_LoadShaderPlatformBlob", "BM_ReadFileAndLz4DecompressSafe");
} // namespace

BENCHMARK(BM_LoadShaderPlatformBlob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileAndLz4DecompressSafe)->Unit(benchmark::kMillisecond);
