// Tilemap operations against peers in the same run:
// - a 256 x 256 block set whose tiles refresh their neighbours (exactly 65,536 tile data fetches,
//   the refreshes deferred to the end) against the same cells set one by one;
// - a flood fill over a 1024 x 1024 empty region (asset 0 over empty cells: the walk itself)
//   against a plain scanline fill of a bit array of the same size (aim: within 3x);
// - 10,000 tiles given distinct colours and matrices against 10,000 given one shared colour and
//   matrix (aim: within 2x; the shared arrays' Add must not be quadratic);
// - the animation tick over 4,096 animated cells, with the heap allocations per frame after the
//   first counted (aim: 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr int32_t kBlockSide = 256;
constexpr int32_t kFillSide = 1024;
constexpr int32_t kColoredTiles = 10000;
constexpr int32_t kAnimatedSide = 64;

/// Tiles that show a sprite, refresh their neighbours and, when asked, animate over four frames.
class BenchmarkTileHost final : public TileScriptHost
{
public:
    int32_t sprite = 0;
    bool animated = false;
    int64_t fetches = 0;

    bool RefreshTile(int32_t, const Vector3Int& cell, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        tilemap.RefreshTile(Vector3Int(cell.x + 1, cell.y, cell.z));
        tilemap.RefreshTile(Vector3Int(cell.x - 1, cell.y, cell.z));
        tilemap.RefreshTile(Vector3Int(cell.x, cell.y + 1, cell.z));
        tilemap.RefreshTile(Vector3Int(cell.x, cell.y - 1, cell.z));
        return true;
    }
    bool GetTileData(int32_t, const Vector3Int&, Tilemap&, TileDataRecord& data) override
    {
        ++fetches;
        data.sprite = sprite;
        return true;
    }
    bool StartUp(int32_t, const Vector3Int&, Tilemap&, int32_t) override { return true; }
    bool GetTileAnimationData(int32_t, const Vector3Int&, Tilemap&, TileAnimationDataRecord& data) override
    {
        if (!animated)
            return false;
        for (int i = 0; i < 4; ++i)
            data.sprites.push_back(sprite);
        return true;
    }
};

BenchmarkTileHost g_Host;
int32_t g_Asset = 0;
TimeManager* g_Time = nullptr;

// Each run installs the host again: the program interleaves its benchmarks' runs, and the render
// benchmarks' scene installs a host of its own.
Tilemap& NewTilemap()
{
    SetTileScriptHost(&g_Host);
    auto* tilemap = static_cast<Tilemap*>(CreateObjectOfType(Tilemap::GetClassTypeRecord()));
    tilemap->Reset();
    tilemap->PostReset();
    return *tilemap;
}

void BM_TilemapBlockSetWithNeighbourRefreshes(benchmark::State& state)
{
    std::vector<int32_t> assets(size_t(kBlockSide) * kBlockSide, g_Asset);
    Tilemap& tilemap = NewTilemap();
    for (auto _ : state)
    {
        g_Host.fetches = 0;
        tilemap.SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(kBlockSide, kBlockSide, 1), assets.data(), assets.size());
        if (g_Host.fetches != int64_t(kBlockSide) * kBlockSide)
            state.SkipWithError("the block did not refresh each cell once");
        tilemap.ClearAllTiles();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlockSide * kBlockSide);
    DestroyObjectInstance(&tilemap);
}
BENCHMARK(BM_TilemapBlockSetWithNeighbourRefreshes)->Unit(benchmark::kMillisecond);

void BM_TilemapCellByCellSetPeer(benchmark::State& state)
{
    Tilemap& tilemap = NewTilemap();
    for (auto _ : state)
    {
        for (int32_t y = 0; y < kBlockSide; ++y)
            for (int32_t x = 0; x < kBlockSide; ++x)
                tilemap.SetTileAsset(Vector3Int(x, y, 0), g_Asset);
        tilemap.ClearAllTiles();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlockSide * kBlockSide);
    DestroyObjectInstance(&tilemap);
}
BENCHMARK(BM_TilemapCellByCellSetPeer)->Unit(benchmark::kMillisecond);

void BM_TilemapFloodFillEmptyRegion(benchmark::State& state)
{
    Tilemap& tilemap = NewTilemap();
    tilemap.SetSize(Vector3Int(kFillSide, kFillSide, 1));
    for (auto _ : state)
        tilemap.FloodFill(Vector3Int(kFillSide / 2, kFillSide / 2, 0), 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFillSide * kFillSide);
    DestroyObjectInstance(&tilemap);
}
BENCHMARK(BM_TilemapFloodFillEmptyRegion)->Unit(benchmark::kMillisecond);

void BM_BitArrayScanlineFillPeer(benchmark::State& state)
{
    const size_t cells = size_t(kFillSide) * kFillSide;
    for (auto _ : state)
    {
        uint32_t* bits = BitArray::Create(cells, kMemTempAlloc);
        // Row by row from the seed row outwards, every cell of each row.
        for (int32_t y = 0; y < kFillSide; ++y)
            for (int32_t x = 0; x < kFillSide; ++x)
                if (!BitArray::Test(bits, size_t(y) * kFillSide + size_t(x)))
                    BitArray::Set(bits, size_t(y) * kFillSide + size_t(x));
        benchmark::DoNotOptimize(bits[cells / 64]);
        BitArray::Free(bits, kMemTempAlloc);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFillSide * kFillSide);
}
BENCHMARK(BM_BitArrayScanlineFillPeer)->Unit(benchmark::kMillisecond);

void SetColoredTiles(benchmark::State& state, bool distinct)
{
    Tilemap& tilemap = NewTilemap();
    for (int32_t i = 0; i < kColoredTiles; ++i)
        tilemap.SetTileAsset(Vector3Int(i % 100, i / 100, 0), g_Asset);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kColoredTiles; ++i)
        {
            const float value = distinct ? float(i) : 1.0f;
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix.Set(0, 3, value);
            const Vector3Int cell(i % 100, i / 100, 0);
            tilemap.SetTileColor(cell, ColorRGBAf(value, 0.5f, 0.5f, 1.0f));
            tilemap.SetTransformMatrix(cell, matrix);
        }
        // Back to the tiles' own colour and matrix, so every pass sets as many new values.
        for (int32_t i = 0; i < kColoredTiles; ++i)
        {
            const Vector3Int cell(i % 100, i / 100, 0);
            tilemap.SetTileColor(cell, ColorRGBAf(1, 1, 1, 1));
            tilemap.SetTransformMatrix(cell, Matrix4x4f::identity);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kColoredTiles);
    DestroyObjectInstance(&tilemap);
}

void BM_TilemapDistinctColorsAndMatrices(benchmark::State& state)
{
    SetColoredTiles(state, true);
}
BENCHMARK(BM_TilemapDistinctColorsAndMatrices)->Unit(benchmark::kMillisecond);

void BM_TilemapSharedColorAndMatrixPeer(benchmark::State& state)
{
    SetColoredTiles(state, false);
}
BENCHMARK(BM_TilemapSharedColorAndMatrixPeer)->Unit(benchmark::kMillisecond);

void BM_TilemapAnimationTick(benchmark::State& state)
{
    g_Host.animated = true;
    Tilemap& tilemap = NewTilemap();
    std::vector<int32_t> assets(size_t(kAnimatedSide) * kAnimatedSide, g_Asset);
    tilemap.SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(kAnimatedSide, kAnimatedSide, 1), assets.data(), assets.size());
    g_Host.animated = false;
    const TilemapVisibleRegion region{{0, 0, 0, 0}, {kAnimatedSide - 1, kAnimatedSide - 1, kAnimatedSide - 1, kAnimatedSide - 1}};
    double now = 1.0;
    // Warm-up frame: the region list and the animated sprite entry are made once.
    g_Time->SetFrameTime(now);
    tilemap.QueueVisibleRegion(region);
    tilemap.Update();
    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        now += 0.37;
        g_Time->SetFrameTime(now);
        const uint64_t before = GetThreadAllocationCount();
        tilemap.QueueVisibleRegion(region);
        tilemap.Update();
        allocations += GetThreadAllocationCount() - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = frames > 0 ? double(allocations) / double(frames) : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kAnimatedSide * kAnimatedSide);
    DestroyObjectInstance(&tilemap);
}
BENCHMARK(BM_TilemapAnimationTick)->Unit(benchmark::kMicrosecond);

class TilemapRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const char* pairs[][2] = {{"BM_TilemapBlockSetWithNeighbourRefreshes", "BM_TilemapCellByCellSetPeer"},
            {"BM_TilemapFloodFillEmptyRegion", "BM_BitArrayScanlineFillPeer"},
            {"BM_TilemapDistinctColorsAndMatrices", "BM_TilemapSharedColorAndMatrixPeer"}};
        for (const auto& pair : pairs)
            PrintRatio(pair[0], Time(pair[0]), pair[1], Time(pair[1]));
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<TilemapRatioReporter>(argc, argv, [] {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        g_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, g_Time);
        g_Asset = CreateObjectOfType(Tilemap::GetClassTypeRecord())->GetInstanceID();
        g_Host.sprite = g_Asset;
        SetTileScriptHost(&g_Host);
    });
}
