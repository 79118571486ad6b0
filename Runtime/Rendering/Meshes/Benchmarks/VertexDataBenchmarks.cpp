// Vertex channel copies and conversions and declaration lookups against their plain peers, in one
// program so both see the same compiler flags and machine: a same-format strided channel copy
// against memcpy of the same bytes, float to half against the processor's F16C instructions, and a
// declaration hit from 1 and 8 threads against a std::shared_mutex-guarded flat map.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
constexpr uint32_t kBenchVertexCount = 65535;
// All eight channel bits go to stream 0, so the channels of a vertex lie interleaved in one
// record.
constexpr uint32_t kBenchStreamZero[kMaxVertexStreams] = {0xFF, 0, 0, 0};

void FillBenchBytes(VertexData& data)
{
    // A repeating pattern of 7, 38, 69 and so on, cut to a byte.
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 31 + 7);
}

// Copies the Float2 texcoord of a 32-byte vertex into a record holding only that channel.
void BM_SameFormatChannelCopy(benchmark::State& state)
{
    VertexData source;
    source.Resize(kBenchVertexCount, 0x01 | 0x02 | 0x08, 0, kBenchStreamZero, kDefaultChannelFormats);
    FillBenchBytes(source);
    VertexData dest;
    // Resized with the same masks and formats as the source, so reads and writes both step over
    // the whole vertex and just the 0x08 channel is moved.
    dest.Resize(kBenchVertexCount, 0x01 | 0x02 | 0x08, 0, kBenchStreamZero, kDefaultChannelFormats);
    for (auto _ : state)
    {
        CopyVertexChannels(kBenchVertexCount, 0x08, source, dest);
        benchmark::DoNotOptimize(dest.GetDataPtr());
    }
    // Eight bytes for a two-float texcoord: 65,535 * 8 = 524,280 bytes an iteration, the same
    // count as the memcpy peer. The cast comes first so the product is formed in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchVertexCount * 8);
}
BENCHMARK(BM_SameFormatChannelCopy);

// The same number of bytes as one contiguous memcpy.
void BM_SameFormatChannelCopyMemcpyPeer(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kBenchVertexCount) * 8, 3);
    std::vector<uint8_t> dest(source.size());
    for (auto _ : state)
    {
        std::memcpy(dest.data(), source.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchVertexCount * 8);
}
BENCHMARK(BM_SameFormatChannelCopyMemcpyPeer);

void BM_FloatToHalfConversion(benchmark::State& state)
{
    VertexChannelFormats halves = kDefaultChannelFormats;
    // Four components of texcoord 0, as half here and as float below. It is the one channel the
    // two meshes hold, so the strides are 8 and 16 bytes with nothing in between.
    halves.channels[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 4};
    VertexChannelFormats floats = kDefaultChannelFormats;
    floats.channels[kVertexChannelTexCoord0] = {kVertexFormatFloat, 4};
    VertexData source;
    source.Resize(kBenchVertexCount, 0x08, 0, kBenchStreamZero, floats);
    // With a single channel in a single stream the vertex data is one flat array of 65,535 * 4 =
    // 262,140 floats.
    float* values = reinterpret_cast<float*>(source.GetDataPtr());
    // The values run from -100 to about 269.6 and repeat every 1,000, well inside the range of a
    // half, so no conversion overflows to infinity.
    for (uint32_t i = 0; i < kBenchVertexCount * 4; ++i)
        values[i] = float(i % 1000) * 0.37f - 100.0f;
    VertexData dest;
    dest.Resize(kBenchVertexCount, 0x08, 0, kBenchStreamZero, halves);
    for (auto _ : state)
    {
        CopyVertexChannels(kBenchVertexCount, 0x08, source, dest);
        benchmark::DoNotOptimize(dest.GetDataPtr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVertexCount * 4);
}
BENCHMARK(BM_FloatToHalfConversion);

// F16C rounds to nearest even where the engine rounds ties away from zero: the peer of speed only.
__attribute__((target("f16c"))) void ConvertWithF16C(const float* source, uint16_t* dest, size_t count)
{
    // Four floats a step; the four halves sit in the low 64 bits, which is what the store writes.
    // A tail of fewer than four would stay unconverted, so count should be a multiple of 4, as
    // 262,140 is.
    for (size_t i = 0; i + 4 <= count; i += 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + i), _mm_cvtps_ph(_mm_loadu_ps(source + i), 0));
}

void BM_FloatToHalfF16CPeer(benchmark::State& state)
{
    // The target attribute lets the compiler emit F16C in that one function whatever the build
    // flags, so the processor has to be asked first: without support the instruction would fault.
    if (!__builtin_cpu_supports("f16c"))
    {
        state.SkipWithError("no F16C on this processor");
        return;
    }
    std::vector<float> source(size_t(kBenchVertexCount) * 4);
    // The same values as the engine's side converts.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i % 1000) * 0.37f - 100.0f;
    std::vector<uint16_t> dest(source.size());
    for (auto _ : state)
    {
        ConvertWithF16C(source.data(), dest.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVertexCount * 4);
}
BENCHMARK(BM_FloatToHalfF16CPeer);

// A declaration cache that needs no graphics device: a declaration is a heap copy of its layout
// behind an opaque pointer, which leaves the lookup itself to be measured.
class BenchLayoutDeclarations : public VertexDeclarationCache
{
public:
    // Has to happen in this destructor: once the base destructor runs, virtual calls no longer
    // reach DestroyVertexDeclaration below.
    ~BenchLayoutDeclarations() override { DestroyAll(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        return reinterpret_cast<VertexDeclaration*>(new VertexChannelLayout(layout));
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        // Cast back to the type that was allocated, so that new and delete match.
        delete reinterpret_cast<VertexChannelLayout*>(declaration);
    }
};

struct BenchLayoutState
{
    // Members are initialized in the order they are declared: layout is built from channels, so it
    // has to stay below it.
    BenchLayoutDeclarations device;
    VertexChannelsInfo channels = [] {
        VertexChannelsInfo info = {};
        BuildVertexChannelLayout(0x0B, kDefaultChannelFormats, info);
        return info;
    }();
    VertexLayout layout{1, channels};
    // The peer: the same keys in a sorted vector behind a reader-writer mutex.
    std::vector<std::pair<uint64_t, VertexDeclaration*>> map;
    std::shared_mutex mutex;

    BenchLayoutState()
    {
        // Requests 1 to 15 once each, the same masks the benchmarks cycle through, so that the
        // timed lookups find declarations that exist already.
        for (uint32_t requested = 1; requested < 16; ++requested)
        {
            VertexDeclaration* declaration = layout.GetDeclaration(device, 0x86, requested);
            map.emplace_back(layout.GetDeclarationKey(0x86, requested, nullptr, false), declaration);
        }
        // Different requests may give the same key and declaration. Sorting puts equal pairs side
        // by side, which std::unique needs, and gives the order std::lower_bound relies on.
        std::sort(map.begin(), map.end());
        map.erase(std::unique(map.begin(), map.end()), map.end());
    }
};

BenchLayoutState& GetBenchLayoutState()
{
    // A function-local static is built once even when eight benchmark threads arrive together; the
    // others wait until it is ready.
    static BenchLayoutState state;
    return state;
}

void BM_DeclarationLookupHit(benchmark::State& state)
{
    BenchLayoutState& shared = GetBenchLayoutState();
    uint32_t requested = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(shared.layout.GetDeclaration(shared.device, 0x86, requested));
        // Steps through 1 to 15 and back to 1 (15 % 15 + 1 = 1), so 0 is never requested.
        requested = requested % 15 + 1;
    }
}
BENCHMARK(BM_DeclarationLookupHit)->Threads(1)->Threads(8);

void BM_DeclarationLookupSharedMutexPeer(benchmark::State& state)
{
    BenchLayoutState& shared = GetBenchLayoutState();
    uint32_t requested = 1;
    for (auto _ : state)
    {
        // The key is made before the lock is taken, so the lock covers the search and the step to
        // the next mask; it is released at the end of each iteration.
        const uint64_t key = shared.layout.GetDeclarationKey(0x86, requested, nullptr, false);
        std::shared_lock<std::shared_mutex> lock(shared.mutex);
        auto found = std::lower_bound(shared.map.begin(), shared.map.end(), std::make_pair(key, (VertexDeclaration*)nullptr));
        benchmark::DoNotOptimize(found);
        requested = requested % 15 + 1;
    }
}
BENCHMARK(BM_DeclarationLookupSharedMutexPeer)->Threads(1)->Threads(8);
}
