// The cubemap seam fix-up and Texture2D pixel access against their peers in the same run:
//   - Cubemap::SmoothEdges (width 1: corners and edges) of a 512 x 512 RGBA32 cubemap with its
//     ten levels against a plain loop averaging the same corner and edge texel bytes, with the
//     texel pairs found beforehand;
//   - Texture2D::SetPixels32 and Texture2D::GetPixels32 of a 1024 x 1024 RGBA32 level against
//     memcpy of the same bytes;
//   - Texture2D::GetPixelBilinear at a million positions against a straightforward bilinear loop
//     over the same RGBA32 buffer.
// Ratios (engine time over peer time) follow the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Benchmarks/TextureBenchmarkDevices.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/Tests/CubeFaceGeometry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"

namespace
{
// Halving 512 down to 1 gives the ten levels that both seam benchmarks work on.
constexpr int32_t kKindsCubeSide = 512;
constexpr int32_t kKindsLevelSide = 1024;
constexpr int32_t kKindsBilinearSamples = 1000000;

// Starts the engine core first, because objects can be created by type only once the classes are
// registered. The caller owns the cubemap and ends it with DestroyObjectInstance.
Cubemap* MakeBenchmarkCubemap()
{
    StartUploadBenchmarks();
    Cubemap* cubemap = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
    cubemap->CreatePixelStorage(kKindsCubeSide, kKindsCubeSide, 4, kTexCreateMipMaps, 6, -1, 0);
    SharedPixelData& data = *cubemap->GetPixelData();
    // m_ImageSize is the bytes of one face with all its levels, and the six faces lie one after
    // another, so this fills the whole storage.
    for (uint64_t i = 0; i < data.m_ImageSize * 6; ++i)
        data.GetBytes()[i] = uint8_t(i * 31 + (i >> 11));
    return cubemap;
}

void BM_CubemapSmoothEdges(benchmark::State& state)
{
    Cubemap* cubemap = MakeBenchmarkCubemap();
    for (auto _ : state)
    {
        cubemap->SmoothEdges(1);
        benchmark::ClobberMemory();
    }
    DestroyObjectInstance(cubemap);
}

// Byte offsets of the texels one plain pass averages: the corner triples and the seam pairs of
// every level.
struct PlainSeamTexels
{
    std::vector<uint64_t> corners; // three offsets a corner
    std::vector<uint64_t> pairs;   // two offsets a seam position
};

// Works out every offset ahead of time, so BM_PlainSeamAveraging times only the averaging and not
// the search for neighbours across faces.
PlainSeamTexels FindPlainSeamTexels(const SharedPixelData& data)
{
    PlainSeamTexels texels;
    for (int32_t level = 0; level < data.m_MipCount; ++level)
    {
        const int32_t size = std::max(1, data.m_Width >> level);
        const uint64_t levelOffset = ComputeMipLevelOffset(data.m_Width, data.m_Height, data.m_Format, level);
        // Face, then level, then texel, at 4 bytes a texel. On level 1, 256 wide, the texel x 3, y
        // 5 lies (5 * 256 + 3) * 4 = 5132 bytes into its level.
        const auto offset = [&](const CubeTexelRef& t) {
            return uint64_t(t.face) * data.m_ImageSize + levelOffset + (uint64_t(t.y) * uint64_t(size) + uint64_t(t.x)) * 4;
        };
        // On a one-texel face the same texel is every corner and every edge, so the plain pass
        // leaves that level out.
        if (size == 1)
            continue;
        for (const std::vector<CubeTexelRef>& corner : CubeCornerTexels(size))
            for (const CubeTexelRef& t : corner)
                texels.corners.push_back(offset(t));
        // Texels are ordered by face, then y, then x, and a pair is kept only when a comes before
        // b. A pair between faces 0 and 4 is taken with face 0 first and skipped the other way
        // round.
        for (const auto& [a, b] : CubeSeamNeighbours(size))
        {
            // Each seam position once.
            if (a.face < b.face || (a.face == b.face && (a.y < b.y || (a.y == b.y && a.x < b.x))))
            {
                texels.pairs.push_back(offset(a));
                texels.pairs.push_back(offset(b));
            }
        }
    }
    return texels;
}

void BM_PlainSeamAveraging(benchmark::State& state)
{
    Cubemap* cubemap = MakeBenchmarkCubemap();
    SharedPixelData& data = *cubemap->GetPixelData();
    const PlainSeamTexels texels = FindPlainSeamTexels(data);
    uint8_t* bytes = data.GetBytes();
    for (auto _ : state)
    {
        // The bound is written as i + 2 < size because size() - 2 would wrap around to a huge
        // number for an empty list.
        for (size_t i = 0; i + 2 < texels.corners.size(); i += 3)
            for (int c = 0; c < 4; ++c)
            {
                // The same channel byte of the three texels that meet at a corner. They are summed
                // as int, so the total, up to 765, does not overflow a byte, and the division
                // truncates: 10, 11 and 13 give 34 / 3 = 11.
                uint8_t* t[3] = {bytes + texels.corners[i] + c, bytes + texels.corners[i + 1] + c, bytes + texels.corners[i + 2] + c};
                *t[0] = *t[1] = *t[2] = uint8_t((int(*t[0]) + *t[1] + *t[2]) / 3);
            }
        for (size_t i = 0; i + 1 < texels.pairs.size(); i += 2)
            for (int c = 0; c < 4; ++c)
            {
                // The two sides of a seam take their mean with halves rounded up: 10 and 13 give
                // (10 + 13 + 1) / 2 = 12. The averages are written in place, so later iterations
                // read texels that are already equal.
                uint8_t* a = bytes + texels.pairs[i] + c;
                uint8_t* b = bytes + texels.pairs[i + 1] + c;
                *a = *b = uint8_t((int(*a) + *b + 1) / 2);
            }
        benchmark::ClobberMemory();
    }
    DestroyObjectInstance(cubemap);
}

// A single level without mips, so m_ImageSize is just 1024 * 1024 * 4 bytes. As with the cubemap,
// the engine core starts first and the caller destroys the texture.
Texture2D* MakeBenchmarkLevel()
{
    StartUploadBenchmarks();
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->CreatePixelStorage(kKindsLevelSide, kKindsLevelSide, 4, 0, 1, -1, 0);
    SharedPixelData& data = *texture->GetPixelData();
    for (uint64_t i = 0; i < data.m_ImageSize; ++i)
        data.GetBytes()[i] = uint8_t(i * 13 + (i >> 10));
    return texture;
}

std::vector<ByteColorRGBA> BenchmarkColours()
{
    std::vector<ByteColorRGBA> colours(size_t(kKindsLevelSide) * kKindsLevelSide);
    // Spreads the index over red, green and blue, so no two pixels are alike: pixel 0x010203
    // becomes 3, 2, 1, 255.
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 255};
    return colours;
}

void BM_Texture2DSetPixels32(benchmark::State& state)
{
    Texture2D* texture = MakeBenchmarkLevel();
    const std::vector<ByteColorRGBA> colours = BenchmarkColours();
    for (auto _ : state)
    {
        // Nothing calls Apply here, so the time is that of writing the texture's pixels without
        // asking for an upload.
        texture->SetPixels32(0, colours.data(), int64_t(colours.size()));
        benchmark::ClobberMemory();
    }
    DestroyObjectInstance(texture);
}

void BM_Texture2DGetPixels32(benchmark::State& state)
{
    Texture2D* texture = MakeBenchmarkLevel();
    std::vector<ByteColorRGBA> colours(size_t(kKindsLevelSide) * kKindsLevelSide);
    for (auto _ : state)
    {
        // Keeps the returned value in use, so that the compiler cannot treat the call's result as
        // dead.
        benchmark::DoNotOptimize(texture->GetPixels32(0, colours.data(), int64_t(colours.size())));
        benchmark::ClobberMemory();
    }
    DestroyObjectInstance(texture);
}

// The peer of both SetPixels32 and GetPixels32: one copy of 1,048,576 colours of 4 bytes, 4 MiB.
void BM_MemcpyLevel(benchmark::State& state)
{
    const std::vector<ByteColorRGBA> colours = BenchmarkColours();
    std::vector<ByteColorRGBA> level(colours.size());
    for (auto _ : state)
    {
        std::memcpy(level.data(), colours.data(), colours.size() * 4);
        benchmark::ClobberMemory();
    }
}

// The sample positions: a fixed scatter over [0, 1) in both directions.
std::vector<float> BilinearPositions()
{
    std::vector<float> uv(size_t(kKindsBilinearSamples) * 2);
    uint32_t state = 12345;
    for (float& value : uv)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the upper 24 bits, as the low bits of such a generator repeat after short periods.
        // A float holds 24 bits exactly, so the largest value is 16777215 / 16777216 and 1 is
        // never reached.
        value = float(state >> 8) / float(1 << 24);
    }
    return uv;
}

void BM_Texture2DGetPixelBilinear(benchmark::State& state)
{
    Texture2D* texture = MakeBenchmarkLevel();
    const std::vector<float> uv = BilinearPositions();
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Adding up one channel gives each sample a use. BM_PlainBilinearLoop sums green over the
        // same positions.
        for (int32_t i = 0; i < kKindsBilinearSamples; ++i)
            sum += texture->GetPixelBilinear(0, uv[size_t(i) * 2], uv[size_t(i) * 2 + 1]).g;
        benchmark::DoNotOptimize(sum);
    }
    DestroyObjectInstance(texture);
}

void BM_PlainBilinearLoop(benchmark::State& state)
{
    Texture2D* texture = MakeBenchmarkLevel();
    const uint8_t* bytes = texture->GetPixelData()->GetBytes();
    const std::vector<float> uv = BilinearPositions();
    constexpr int32_t n = kKindsLevelSide;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kKindsBilinearSamples; ++i)
        {
            // Scales straight to texels with no half-texel shift: u = 0.5 lands on texel 512 with
            // weight 0. As u stays below 1, x0 is at most 1023 and needs no wrapping.
            const float fx = uv[size_t(i) * 2] * n;
            const float fy = uv[size_t(i) * 2 + 1] * n;
            const int32_t x0 = int32_t(std::floor(fx));
            const int32_t y0 = int32_t(std::floor(fy));
            const float tx = fx - float(x0);
            const float ty = fy - float(y0);
            // The right and upper neighbours wrap round, so texel 1023 blends with texel 0 instead
            // of reading past the row or the buffer.
            const int32_t x1 = (x0 + 1) % n;
            const int32_t y1 = (y0 + 1) % n;
            const auto g = [&](int32_t x, int32_t y) { return float(bytes[(size_t(y) * n + size_t(x)) * 4 + 1]) / 255.0f; };
            // Blends along x on both rows, then between the rows by ty. With tx = ty = 0.5 each of
            // the four texels weighs a quarter.
            sum += (g(x0, y0) * (1 - tx) + g(x1, y0) * tx) * (1 - ty) + (g(x0, y1) * (1 - tx) + g(x1, y1) * tx) * ty;
        }
        benchmark::DoNotOptimize(sum);
    }
    DestroyObjectInstance(texture);
}

// Set while the program starts, so the pairs are registered before main runs; the variable exists
// for that effect. The && chain goes from left to right and would stop at the first registration
// that returned false.
const bool kKindsRatios = BenchmarkTimesReporter::RegisterRatio("BM_CubemapSmoothEdges", "BM_PlainSeamAveraging") &&
    BenchmarkTimesReporter::RegisterRatio("BM_Texture2DSetPixels32", "BM_MemcpyLevel") &&
    BenchmarkTimesReporter::RegisterRatio("BM_Texture2DGetPixels32", "BM_MemcpyLevel") &&
    BenchmarkTimesReporter::RegisterRatio("BM_Texture2DGetPixelBilinear", "BM_PlainBilinearLoop");
} // namespace

// The seam and bilinear benchmarks report in milliseconds and the level copies in microseconds;
// each has the same unit as its peer, so the rows of the table can be read side by side.
BENCHMARK(BM_CubemapSmoothEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSeamAveraging)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Texture2DSetPixels32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Texture2DGetPixels32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyLevel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Texture2DGetPixelBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBilinearLoop)->Unit(benchmark::kMillisecond);
