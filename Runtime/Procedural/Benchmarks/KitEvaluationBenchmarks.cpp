// The kit's evaluation of a 1024 × 1024 noise-blend-normal graph against a plain scalar loop of
// the same formulas (one thread; aim: within 1.5×), and a cache hit (decoding a cache file)
// against the LZ4 decoder alone on the same bytes (aim: within 1.3×) and against computing the
// output again. Every benchmark reports in microseconds, so the ratios compare like with like.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/Lz4Decompressor.h"
#include "Runtime/Procedural/Cache/SubstanceCacheFile.h"
#include "Runtime/Procedural/Kit/KitEvaluator.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"

namespace
{
// Times four loops that share one image size, with setup kept outside every timed loop.
// LinkedGraph turns the test graph into a package, links it and opens a kit handle; the kit
// benchmark then pushes, starts, collects and finishes one job per iteration on that handle.
// CachedOutput runs such a job once and encodes its diffuse, and the two cache benchmarks decode
// those bytes by different routes. The scalar loop needs none of this and repeats the graph's
// constants by hand, so a change to the graph must be repeated there. The ratios at the end pair
// the results by benchmark name.
constexpr uint32_t kSide = 1024;

// Serves as the allocation callback of DecodeSubstanceCacheFile and gives null when memory runs
// out. It allocates under kMemSubstance, the label BenchFree passes back, so the two must change
// together.
void* BenchAllocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}
void BenchFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

// noise (4 cells, 3 octaves) blended over a gradient, and a normal from a height noise.
KitGraph NoiseBlendNormalGraph()
{
    // The first argument is the side as a power of two: 10 gives 1024, which has to agree with
    // kSide. The second, 7, is also the seed the scalar loop hands to ScalarNoise.
    KitGraph graph = kittest::MakeThreeOutputGraph(10, 7);
    return graph;
}

// A linked handle over the graph with its diffuse and normal outputs, RGBA8.
struct LinkedGraph
{
    // Runs the whole road from graph to ready handle: write the package, link it, copy the linked
    // bytes, then create a context and a handle over the copy. The linker objects are gone by the
    // end; only the three members remain.
    LinkedGraph()
    {
        const KitGraph graph = NoiseBlendNormalGraph();
        dynamic_array<uint8_t> package(kMemSubstance);
        WriteProceduralPackage(graph, package);
        KitLinkerContext* linkerContext = nullptr;
        KitLinkerHandle* linker = nullptr;
        KitCreateLinkerContext(&linkerContext, kKitLinkerVersion, kKitLinkerPlatform);
        KitCreateLinkerHandle(&linker, linkerContext);
        substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
        // Only two of the graph's outputs are selected for linking, the same two that
        // BM_KitNoiseBlendNormal later pushes.
        substanceLinkerHandleSelectOutputs(linker, 1, kittest::kDiffuseOutput);
        substanceLinkerHandleSelectOutputs(linker, 1, kittest::kNormalOutput);
        const void* data = nullptr;
        size_t size = 0;
        substanceLinkerHandleLink(linker, &data, &size);
        // The linked bytes are copied while the linker handle that produced them still exists, so
        // nothing below depends on the linker's memory.
        linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        KitReleaseLinkerHandle(linker);
        KitReleaseLinkerContext(linkerContext);
        KitCreateContext(&context, nullptr, kKitEngineVersion, 0);
        substanceHandleInit(&handle, context, linked.data(), linked.size(), nullptr);
    }
    ~LinkedGraph()
    {
        // The handle goes before the context it was made in. Both go before the linked bytes,
        // because members are destroyed only after the destructor's body has run.
        KitReleaseHandle(handle);
        KitReleaseContext(context);
    }
    // The bytes the handle was initialised over, kept here so that they live as long as the handle
    // does.
    std::vector<uint8_t> linked;
    KitContext* context = nullptr;
    KitHandle* handle = nullptr;
};

void BM_KitNoiseBlendNormal(benchmark::State& state)
{
    LinkedGraph graph;
    const uint32_t outputs[2] = {kittest::kDiffuseOutput, kittest::kNormalOutput};
    for (auto _ : state)
    {
        // One iteration is one complete job: push both outputs, start, take each texture, finish.
        // The next iteration pushes again on the same handle, so linking is never part of the
        // time.
        KitPushOutputs(graph.handle, 2, outputs, 2, 0);
        KitStart(graph.handle, 0);
        for (uint32_t uid : outputs)
        {
            SubstanceTexture texture;
            if (KitGetOutputTexture(graph.handle, 2, uid, 1, &texture) == kKitOk)
            {
                benchmark::DoNotOptimize(texture.buffer);
                // The buffer belongs to the caller once the texture is fetched; without this, each
                // iteration would leave two images behind.
                BenchFree(texture.buffer);
            }
        }
        KitFinishJob(graph.handle);
    }
}
BENCHMARK(BM_KitNoiseBlendNormal)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same formulas written out as one loop per image, in float, without the graph.
float ScalarNoise(float u, float v, int32_t cells, int32_t octaves, float persistence, uint32_t seed)
{
    float sum = 0.0f, weights = 0.0f, amplitude = 1.0f;
    // Each octave doubles the cells and scales the amplitude by the persistence. With 4 cells, 3
    // octaves and 0.5, the grids are 4, 8 and 16 cells wide and the weights 1, 0.5 and 0.25;
    // dividing by their sum, 1.75, brings the result back to the range of a single octave.
    for (int32_t o = 0; o < octaves; ++o, cells *= 2)
    {
        const float x = u * float(cells), y = v * float(cells);
        const float fx = std::floor(x), fy = std::floor(y);
        const int32_t x0 = int32_t(fx) % cells, y0 = int32_t(fy) % cells;
        // The far corner wraps to cell 0, which makes the noise tile: with 4 cells, x0 = 3 gives
        // x1 = 0.
        const int32_t x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
        const float tx = x - fx, ty = y - fy;
        // Smoothstep weights, flat at both ends of a cell so that no crease shows at the borders:
        // t = 0.25 becomes 0.15625.
        const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
        const float k = 1.0f / 4294967295.0f;
        const float a = float(KitNoiseHash(x0, y0, seed + uint32_t(o))) * k;
        const float b = float(KitNoiseHash(x1, y0, seed + uint32_t(o))) * k;
        const float c = float(KitNoiseHash(x0, y1, seed + uint32_t(o))) * k;
        const float d = float(KitNoiseHash(x1, y1, seed + uint32_t(o))) * k;
        const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
        sum += amplitude * (top + (bottom - top) * sy);
        weights += amplitude;
        amplitude *= persistence;
    }
    return sum / weights;
}

uint8_t Byte(float v)
{
    // Clamps first, then rounds to nearest: 0.5 gives 127.5 + 0.5, stored as 128.
    return v <= 0.0f ? 0 : v >= 1.0f ? 255 : uint8_t(v * 255.0f + 0.5f);
}

void BM_ScalarNoiseBlendNormal(benchmark::State& state)
{
    std::vector<float> noise(kSide * kSide), height(kSide * kSide);
    std::vector<uint8_t> diffuse(kSide * kSide * 4), normal(kSide * kSide * 4);
    const float dark[3] = {0.1f, 0.15f, 0.3f}, tint[3] = {0.9f, 0.5f, 0.2f};
    for (auto _ : state)
    {
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
            {
                // Samples at pixel centres, so u and v stay strictly between 0 and 1.
                const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
                const size_t t = size_t(y) * kSide + x;
                noise[t] = ScalarNoise(u, v, 4, 3, 0.5f, 7);
                height[t] = ScalarNoise(u, v, 8, 2, 0.6f, 7);
                const float gradient = u;
                // A blend from the dark colour to the tinted gradient, weighted by the noise. For
                // red at u = 0.5 and noise 0.5: 0.1 + (0.45 - 0.1) * 0.5 = 0.275, stored as 70.
                for (int c = 0; c < 3; ++c)
                    diffuse[t * 4 + c] = Byte(dark[c] + (tint[c] * gradient - dark[c]) * noise[t]);
                diffuse[t * 4 + 3] = 255;
            }
        // A second pass, because the slopes read neighbours on all four sides and row 0 reads row
        // 1023: the height image must be complete first.
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
            {
                // Adding kSide before subtracting 1 keeps the unsigned index from going below
                // zero: x = 0 reads column 1023.
                const float dx = (height[y * kSide + (x + 1) % kSide] - height[y * kSide + (x + kSide - 1) % kSide]) * 4.0f;
                const float dy = (height[((y + 1) % kSide) * kSide + x] - height[((y + kSide - 1) % kSide) * kSide + x]) * 4.0f;
                const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
                uint8_t* out = &normal[(size_t(y) * kSide + x) * 4];
                out[0] = Byte(-dx / length * 0.5f + 0.5f);
                out[1] = Byte(-dy / length * 0.5f + 0.5f);
                // On flat height both slopes are 0 and the length is 1, so the pixel becomes 128,
                // 128, 255.
                out[2] = Byte(1.0f / length * 0.5f + 0.5f);
                out[3] = 255;
            }
        benchmark::DoNotOptimize(diffuse.data());
        benchmark::DoNotOptimize(normal.data());
    }
}
BENCHMARK(BM_ScalarNoiseBlendNormal)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One computed 1024 × 1024 diffuse as a cache file.
struct CachedOutput
{
    CachedOutput()
    {
        LinkedGraph graph;
        const uint32_t uid = kittest::kDiffuseOutput;
        KitPushOutputs(graph.handle, 2, &uid, 1, 0);
        KitStart(graph.handle, 0);
        SubstanceTexture texture;
        KitGetOutputTexture(graph.handle, 2, uid, 1, &texture);
        KitFinishJob(graph.handle);
        // Encoding has to come before the buffer is freed; afterwards only the encoded file is
        // kept.
        EncodeSubstanceCacheFile(texture, kSide * kSide * 4, file);
        BenchFree(texture.buffer);
    }
    dynamic_array<uint8_t> file{kMemTempAlloc};
};

void BM_CacheHitDecode(benchmark::State& state)
{
    CachedOutput cached;
    SubstanceCacheExpectation expected;
    for (auto _ : state)
    {
        SubstanceTexture texture;
        // Every iteration also allocates and frees the decoded image, a cost BM_Lz4DecompressAlone
        // does not carry because it reuses one buffer.
        DecodeSubstanceCacheFile(cached.file.data(), cached.file.size(), expected, BenchAllocate, BenchFree, texture);
        benchmark::DoNotOptimize(texture.buffer);
        BenchFree(texture.buffer);
    }
}
BENCHMARK(BM_CacheHitDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Lz4DecompressAlone(benchmark::State& state)
{
    CachedOutput cached;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    Lz4Decompressor decompressor;
    for (auto _ : state)
    {
        // The compressed data starts right after the header, so the header's size is taken off the
        // length here and added to the pointer below. Both sizes are set anew in each iteration.
        uint64_t source = cached.file.size() - kSubstanceCacheHeaderBytes;
        uint64_t produced = pixels.size();
        decompressor.Decompress(cached.file.data() + kSubstanceCacheHeaderBytes, source, pixels.data(), produced);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Lz4DecompressAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each pair names the measured benchmark first and its peer second. The names must match the
// reported ones, including the "/real_time" that UseRealTime appends. The chain stops at the first
// registration that returns false.
const bool kRatios = BenchmarkTimesReporter::RegisterRatio("BM_KitNoiseBlendNormal/real_time", "BM_ScalarNoiseBlendNormal/real_time")
    && BenchmarkTimesReporter::RegisterRatio("BM_CacheHitDecode/real_time", "BM_Lz4DecompressAlone/real_time")
    && BenchmarkTimesReporter::RegisterRatio("BM_CacheHitDecode/real_time", "BM_KitNoiseBlendNormal/real_time");
}
