// Sprite data against peers in the same run:
// - the tight outline of a 64 x 64 sprite on a 4096 x 4096 page, which reads the whole mip 0 per
//   call, against a window-only read of the same pixels traced the same way (both reported);
// - atlas placement lookups and atlas tag lookups against std::unordered_map over the same keys
//   and the same hashes;
// - quads for 100,000 sprites against a plain loop writing the same vertices and indices;
// - the generated render data of 1,000 and 20,000 renderers listed and unlisted in a shuffled
//   order (a scene's sprites made and destroyed) against a plain vector of pointers pushed and
//   swap-removed by known index: the ratio stays flat with the count while the list is linear.
// The sprite drawing's pairs (SpriteDrawingBenchmarks.cpp), the sprite nodes'
// (SpriteNodeBenchmarks.cpp) and the sorting group's (SortingGroupBenchmarks.cpp) print their
// ratios here too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/2D/Sprites/GeneratedSpriteRenderDataList.h"
#include "Runtime/2D/Sprites/SpriteAtlasRenderDataMap.h"
#include "Runtime/2D/Sprites/SpriteOutline.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteTagMap.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// A texel takes four bytes, so mip 0 of the page is 4096 * 4096 * 4 = 64 MiB, while the sprite's
// window is 64 * 64 * 4 = 16 KiB. That gap is what the two outline benchmarks measure.
constexpr int32_t kPageSide = 4096;
constexpr int32_t kSpriteSide = 64;
constexpr uint32_t kLookupKeys = 1024;
constexpr uint32_t kQuadSprites = 100000;

NullGfxDevice* g_Device = nullptr;

// A page with an opaque disc in the sprite's window at (1000, 2000).
Texture2D& Page()
{
    // Built on the first call and kept for the rest of the process. Both outline benchmarks call
    // Page() ahead of their timed loop, so making the texture costs neither of them anything.
    static Texture2D* page = [] {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->CreatePixelStorage(kPageSide, kPageSide, kTexFormatRGBA32, 0, 1, 1, 0);
        std::vector<ByteColorRGBA> window(size_t(kSpriteSide) * kSpriteSide);
        for (int32_t y = 0; y < kSpriteSide; ++y)
            for (int32_t x = 0; x < kSpriteSide; ++x)
            {
                // The disc is centred on texel (32, 32) and covers 6 to 58 on each axis, which
                // leaves a clear margin for the outline to follow. At y = 32, x = 58 gives 26 * 26
                // = 676 < 700 and alpha 255, while x = 59 gives 27 * 27 = 729 and alpha 0.
                const int32_t dx = x - 32, dy = y - 32;
                window[size_t(y) * kSpriteSide + x] = ByteColorRGBA{255, 255, 255, uint8_t(dx * dx + dy * dy < 700 ? 255 : 0)};
            }
        texture->SetPixelBlock32(1000, 2000, kSpriteSide, kSpriteSide, 0, window.data());
        return texture;
    }();
    return *page;
}

void BM_TightOutlineWholePageRead(benchmark::State& state)
{
    Texture2D& page = Page();
    for (auto _ : state)
    {
        // A new geometry is made and released every round, so its allocation counts towards the
        // measured time.
        SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemSprites);
        // The request starts from an empty sub-mesh list, whatever Create left in it.
        geometry->m_SubMeshes.clear();
        Rectf tight;
        SpriteOutlineRequest request;
        request.texture = page.GetInstanceID();
        request.rect = Rectf(1000, 2000, kSpriteSide, kSpriteSide);
        request.geometry = geometry;
        request.tightRect = &tight;
        GenerateSpriteOutline(request);
        // The result is handed over before Release, while this function still holds its reference
        // to the geometry.
        benchmark::DoNotOptimize(geometry->m_IndexBuffer.data());
        geometry->Release();
    }
}
BENCHMARK(BM_TightOutlineWholePageRead)->Unit(benchmark::kMillisecond);

// Copies just the window and runs OutlineBuilder on it directly, without a shared geometry. The
// window buffer is reused between rounds; the builder and its two output arrays are made anew in
// each, so their allocation is timed as well.
void BM_TightOutlineWindowReadPeer(benchmark::State& state)
{
    Texture2D& page = Page();
    std::vector<ByteColorRGBA> window(size_t(kSpriteSide) * kSpriteSide);
    for (auto _ : state)
    {
        page.GetPixelBlock32(1000, 2000, kSpriteSide, kSpriteSide, 0, window.data(), 0);
        OutlineBuilder builder;
        builder.Build(reinterpret_cast<const uint8_t*>(window.data()), kSpriteSide, kSpriteSide, 0, true, -1.0f, 1.0f, 1, 1);
        dynamic_array<Vector2f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        builder.Triangulate(vertices, indices, true);
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_TightOutlineWindowReadPeer)->Unit(benchmark::kMillisecond);

// Each word written depends on i alone, so the filling loop and the timed loop produce matching
// keys and the lookups hit. The product wraps modulo 2^32: i = 1 gives 2654435761 and i = 2 gives
// 5308871522 - 4294967296 = 1013904226. The multiplier is odd, so different i never share a first
// word.
SpriteRenderDataKey LookupKey(uint32_t i)
{
    SpriteRenderDataKey key;
    key.first.data[0] = i * 2654435761u;
    key.first.data[1] = i;
    key.second = int64_t(i) * 31;
    return key;
}

// Forwards to the engine map's static hash, so the pair compares the two table layouts and not two
// hash functions.
struct KeyHash
{
    size_t operator()(const SpriteRenderDataKey& key) const { return SpriteAtlasRenderDataMap::Hash(key); }
};

void BM_AtlasPlacementLookup(benchmark::State& state)
{
    // Filled ahead of the loop, so insertion and growth stay out of the time.
    SpriteAtlasRenderDataMap map;
    for (uint32_t i = 1; i <= kLookupKeys; ++i)
        map.Insert(LookupKey(i), SpriteAtlasData());
    for (auto _ : state)
        for (uint32_t i = 1; i <= kLookupKeys; ++i)
            benchmark::DoNotOptimize(map.Find(LookupKey(i)));
    // One iteration is a pass over all 1024 keys. The peer must cover the same number, because the
    // ratio sets the time of one pass against the other.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookupKeys);
}
BENCHMARK(BM_AtlasPlacementLookup);

void BM_AtlasPlacementUnorderedMapPeer(benchmark::State& state)
{
    std::unordered_map<SpriteRenderDataKey, SpriteAtlasData, KeyHash> map;
    for (uint32_t i = 1; i <= kLookupKeys; ++i)
        map.emplace(LookupKey(i), SpriteAtlasData());
    // The returned iterator is consumed without being followed, so the stored SpriteAtlasData is
    // not read here.
    for (auto _ : state)
        for (uint32_t i = 1; i <= kLookupKeys; ++i)
            benchmark::DoNotOptimize(map.find(LookupKey(i)));
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookupKeys);
}
BENCHMARK(BM_AtlasPlacementUnorderedMapPeer);

// Gives atlas-tag-0 to atlas-tag-1023, 11 to 14 characters long. Different tags share their first
// ten characters, so telling two of them apart means looking at the digits.
std::vector<core::string> Tags()
{
    std::vector<core::string> tags;
    for (uint32_t i = 0; i < kLookupKeys; ++i)
        tags.push_back(core::string(("atlas-tag-" + std::to_string(i)).c_str()));
    return tags;
}

// Uses the engine's tag hash in the standard map, for the same reason as KeyHash.
struct TagHash
{
    size_t operator()(const core::string& tag) const { return HashSpriteAtlasTag(tag); }
};

void BM_AtlasTagLookup(benchmark::State& state)
{
    // Building the strings is left out of the time, and the lookups use the very strings the map
    // was filled from, so every one of them is found.
    const std::vector<core::string> tags = Tags();
    SpriteTagMap<int32_t> map;
    for (const core::string& tag : tags)
        map.FindOrInsert(tag) = 1;
    for (auto _ : state)
        for (const core::string& tag : tags)
            benchmark::DoNotOptimize(map.Find(tag));
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookupKeys);
}
BENCHMARK(BM_AtlasTagLookup);

void BM_AtlasTagUnorderedMapPeer(benchmark::State& state)
{
    const std::vector<core::string> tags = Tags();
    std::unordered_map<core::string, int32_t, TagHash> map;
    for (const core::string& tag : tags)
        map.emplace(tag, 1);
    for (auto _ : state)
        for (const core::string& tag : tags)
            benchmark::DoNotOptimize(map.find(tag));
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookupKeys);
}
BENCHMARK(BM_AtlasTagUnorderedMapPeer);

void BM_QuadGeneration(benchmark::State& state)
{
    // The render data is constructed once and reused, so construction is not timed and later
    // rounds write into objects that already went through GenerateQuad.
    std::vector<SpriteRenderData> sprites(kQuadSprites);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kQuadSprites; ++i)
            sprites[i].GenerateQuad(Rectf(float(i % 64), 0.0f, 100.0f, 50.0f), Vector2f(10.0f, 0.0f), 100.0f);
        // The peer has no such clean-up, so it is kept out of the time. Pausing has a cost of its
        // own, which is why it happens once per round and not once per sprite.
        state.PauseTiming();
        // GenerateQuad appends its sub-mesh: start every round from none.
        for (SpriteRenderData& sprite : sprites)
            sprite.GetGeometry().m_SubMeshes.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadSprites);
}
BENCHMARK(BM_QuadGeneration)->Unit(benchmark::kMillisecond);

// Twenty floats and six 16-bit indices: 80 + 12 = 92 bytes per quad, without padding.
struct PeerQuad
{
    float vertices[4][5];
    uint16_t indices[6];
};

void BM_QuadPlainLoopPeer(benchmark::State& state)
{
    std::vector<PeerQuad> quads(kQuadSprites);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kQuadSprites; ++i)
        {
            const Rectf rect(float(i % 64), 0.0f, 100.0f, 50.0f);
            const float hw = rect.width * 0.5f, hh = rect.height * 0.5f, ox = 10.0f, oy = 0.0f, ppu = 100.0f;
            // Corners are relative to the pivot in world units, in the order top left, top right,
            // bottom left, bottom right. With hw = 50, hh = 25 and ox = 10 the left edge is (-50 -
            // 10) / 100 = -0.6, the right edge 0.4, and top and bottom 0.25 and -0.25. The
            // rectangle's x plays no part.
            const float corners[4][2] = {{(-hw - ox) / ppu, (hh - oy) / ppu}, {(hw - ox) / ppu, (hh - oy) / ppu},
                {(-hw - ox) / ppu, (-hh - oy) / ppu}, {(hw - ox) / ppu, (-hh - oy) / ppu}};
            PeerQuad& quad = quads[i];
            for (int v = 0; v < 4; ++v)
            {
                quad.vertices[v][0] = corners[v][0];
                quad.vertices[v][1] = corners[v][1];
                // The constant zeros are stored too, so the peer writes all five floats of each
                // vertex.
                quad.vertices[v][2] = quad.vertices[v][3] = quad.vertices[v][4] = 0.0f;
            }
            // Both triangles share the edge from top right to bottom left and wind clockwise with
            // y pointing up.
            const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
            std::memcpy(quad.indices, indices, sizeof(indices));
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadSprites);
}
BENCHMARK(BM_QuadPlainLoopPeer)->Unit(benchmark::kMillisecond);

// The order renderers are destroyed in: a fixed shuffle, so both sides remove the same entries.
std::vector<uint32_t> ShuffledOrder(uint32_t count)
{
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // The standard fixes the output of mt19937 but not that of std::shuffle, so another standard
    // library may give a different order. Within one run the same count gives the same order on
    // every call.
    std::shuffle(order.begin(), order.end(), std::mt19937(1234u));
    return order;
}

// A round lists every entry and then unlists every entry, leaving the list as long as it was
// before. RemoveGeneratedSpriteRenderData gives the storage back once the list is empty, so a
// round that starts from an empty list also pays for growing it again; the peer's vector keeps its
// capacity.
void BM_GeneratedRenderDataAddRemove(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    // Sized once and never grown: the list keeps raw pointers to these elements, and a
    // reallocation would leave them dangling.
    std::vector<SpriteRenderData> data(count);
    const std::vector<uint32_t> order = ShuffledOrder(count);
    for (auto _ : state)
    {
        for (SpriteRenderData& entry : data)
            AddGeneratedSpriteRenderData(entry);
        for (uint32_t index : order)
            RemoveGeneratedSpriteRenderData(data[index]);
    }
    // An item is one add together with one remove.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
// Each Arg registers a run of its own and is appended to the name, giving the /1000 and /20000
// endings that PrintRatios asks for.
BENCHMARK(BM_GeneratedRenderDataAddRemove)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_PointerVectorAddRemovePeer(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    // The pointers are all null. The list only stores and moves them, so they are never followed.
    std::vector<SpriteRenderData*> pointers(count);
    std::vector<uint32_t> slots(count);
    const std::vector<uint32_t> order = ShuffledOrder(count);
    std::vector<SpriteRenderData*> list;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            slots[i] = uint32_t(list.size());
            list.push_back(pointers[i]);
        }
        for (uint32_t index : order)
        {
            const uint32_t slot = slots[index];
            list[slot] = list.back();
            list.pop_back();
            benchmark::DoNotOptimize(slot);
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_PointerVectorAddRemovePeer)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Finds results by benchmark name, written out as text. Renaming a benchmark or changing its Arg
// values therefore needs the same change here, and nothing at compile time points out a mismatch.
class SpriteRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // The engine's side comes first and its peer second. One peer may serve several rows, as
        // BM_SortingGroupKeysStdSortPeer does.
        const char* pairs[][2] = {{"BM_TightOutlineWholePageRead", "BM_TightOutlineWindowReadPeer"},
            {"BM_AtlasPlacementLookup", "BM_AtlasPlacementUnorderedMapPeer"},
            {"BM_AtlasTagLookup", "BM_AtlasTagUnorderedMapPeer"}, {"BM_QuadGeneration", "BM_QuadPlainLoopPeer"},
            {"BM_SpriteBatchVertexCopy", "BM_SpriteBatchMemcpyPeer"}, {"BM_SpriteTilingJob", "BM_SpriteTilingPlainLoopPeer"},
            {"BM_SortingGroupUpdate", "BM_SortingGroupKeysStdSortPeer"},
            {"BM_SortingGroupUpdateNothingMarked", "BM_SortingGroupKeysStdSortPeer"},
            {"BM_GeneratedRenderDataAddRemove/1000", "BM_PointerVectorAddRemovePeer/1000"},
            {"BM_GeneratedRenderDataAddRemove/20000", "BM_PointerVectorAddRemovePeer/20000"}};
        for (const auto& pair : pairs)
            PrintRatio(pair[0], Time(pair[0]), pair[1], Time(pair[1]));
        // Prepared and drawn on 0 and 8 workers against the hand-written batcher of as many sprites
        // on the same device.
        for (const char* device : {"", "GL", "Vulkan"})
            for (const char* sprites : {"10000", "100000"})
                for (const char* workers : {"0", "8"})
                {
                    // For Vulkan, 10000 sprites and 8 workers this makes
                    // BM_SpriteNodesPrepareAndDrawVulkan/10000/8, set against
                    // BM_SpriteNodesHandBatcherPeerVulkan/10000. The peer's name has no worker
                    // part, so one peer result serves both worker counts.
                    const std::string engine =
                        std::string("BM_SpriteNodesPrepareAndDraw") + device + "/" + sprites + "/" + workers;
                    const std::string peer = std::string("BM_SpriteNodesHandBatcherPeer") + device + "/" + sprites;
                    PrintRatio(engine.c_str(), TimeByPrefix(engine.c_str()), peer.c_str(), TimeByPrefix(peer.c_str()));
                }
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<SpriteRatioReporter>(argc, argv, [] {
        EnsureAllClassesRegistered();
        // Static because its address stays in the device registry and in g_Device after this
        // lambda has returned.
        static NullGfxDevice device;
        FillNullGpuCapabilities(GetGpuCapabilities());
        SetGfxDevice(&device);
        g_Device = &device;
    });
}
