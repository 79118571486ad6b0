// The generator cache over 1,000 labels a frame: every label a hit, and then 10 % of the labels
// changing their text each frame (those miss and are laid out anew), against the same generated
// labels kept behind a hash of the 13 settings (the peer of a hit) and against the raw layout of
// the changing labels alone (the peer of a miss). On the test bitmap font, so that no glyph is
// rendered. The all-hits benchmark also counts the engine heap allocations of one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Layout/TextLayout.h"
#include "Runtime/Text/Layout/UIVertex.h"

namespace
{
constexpr int32_t kCacheBenchLabels = 1000;
constexpr int32_t kCacheBenchChanging = kCacheBenchLabels / 10;

Font* MakeCacheBenchFont()
{
    Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
    font->SetFontSize(16);
    font->SetLineSpacing(20.0f);
    FontImpl& impl = font->GetImpl();
    impl.m_Ascent = 15.0f;
    impl.m_Descent = -5.0f;
    impl.m_PixelScale = 1.0f;
    for (uint32_t c = ' '; c <= 'z'; ++c)
        impl.AddCharacterRecord(Rectf(0, 0, 0.1f, 0.1f), Rectf(0, 15, 10, -20), c, false, 0, 0, 10.0f, 1.0f);
    return font;
}

std::vector<UTF16String> MakeLabels(int32_t count, int32_t generation)
{
    std::vector<UTF16String> labels;
    labels.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        labels.emplace_back(("Score " + std::to_string(i) + " of " + std::to_string(generation)).c_str());
    return labels;
}

uint64_t s_FrameAllocations = 0;

void CountFrameAllocation(size_t, MemLabelIdentifier)
{
    ++s_FrameAllocations;
}

TextMeshGenerator* Generate(const UTF16String& label, Font& font)
{
    return TextMeshGenerator::Get(label, &font.GetImpl(), 0, 0, true, true, 0.0f, 4.0f, 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255),
        0, 0);
}

void BM_GeneratorCacheAllHits(benchmark::State& state)
{
    Font* font = MakeCacheBenchFont();
    const std::vector<UTF16String> labels = MakeLabels(kCacheBenchLabels, 0);
    for (const UTF16String& label : labels)
        Generate(label, *font);
    // One all-hits frame after the warm-up, its engine heap allocations counted.
    s_FrameAllocations = 0;
    SetAllocationCountHook(&CountFrameAllocation);
    for (const UTF16String& label : labels)
        Generate(label, *font);
    SetAllocationCountHook(nullptr);
    state.counters["allocations a frame"] = double(s_FrameAllocations);
    for (auto _ : state)
        for (const UTF16String& label : labels)
            benchmark::DoNotOptimize(Generate(label, *font));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheBenchLabels);
    TextMeshGenerator::Flush();
    DestroyObjectInstance(font);
}
BENCHMARK(BM_GeneratorCacheAllHits)->Unit(benchmark::kMicrosecond);

// The peer of a hit: the generators already made, found again by a hash over the text and the
// other twelve settings.
struct CacheBenchKey
{
    std::u16string text;
    int32_t settings[12];
    bool operator==(const CacheBenchKey& other) const
    {
        return text == other.text && std::equal(std::begin(settings), std::end(settings), std::begin(other.settings));
    }
};
struct CacheBenchKeyHash
{
    size_t operator()(const CacheBenchKey& key) const
    {
        size_t hash = std::hash<std::u16string>()(key.text);
        for (int32_t value : key.settings)
            hash = hash * 31u + size_t(value);
        return hash;
    }
};

CacheBenchKey KeyOf(const UTF16String& label, const Font& font)
{
    CacheBenchKey key;
    key.text.assign(reinterpret_cast<const char16_t*>(label.GetText()), size_t(label.GetLength()));
    const int32_t settings[12] = {font.GetInstanceID(), 0, 0, 1, 1, 0, 4, 1, 1, int32_t(0xFFFFFFFFu), 0, 0};
    std::copy(std::begin(settings), std::end(settings), std::begin(key.settings));
    return key;
}

void BM_GeneratorCacheAllHitsHashPeer(benchmark::State& state)
{
    Font* font = MakeCacheBenchFont();
    const std::vector<UTF16String> labels = MakeLabels(kCacheBenchLabels, 0);
    std::unordered_map<CacheBenchKey, TextMeshGenerator*, CacheBenchKeyHash> kept;
    for (const UTF16String& label : labels)
        kept.emplace(KeyOf(label, *font), Generate(label, *font));
    for (auto _ : state)
        for (const UTF16String& label : labels)
            benchmark::DoNotOptimize(kept.find(KeyOf(label, *font))->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheBenchLabels);
    TextMeshGenerator::Flush();
    DestroyObjectInstance(font);
}
BENCHMARK(BM_GeneratorCacheAllHitsHashPeer)->Unit(benchmark::kMicrosecond);

// 900 hits and 100 labels whose text is new every frame.
void BM_GeneratorCacheTenPercentChanging(benchmark::State& state)
{
    Font* font = MakeCacheBenchFont();
    const std::vector<UTF16String> steady = MakeLabels(kCacheBenchLabels - kCacheBenchChanging, 0);
    std::vector<std::vector<UTF16String>> changing;
    for (int32_t frame = 1; frame <= 64; ++frame)
        changing.push_back(MakeLabels(kCacheBenchChanging, frame));
    for (const UTF16String& label : steady)
        Generate(label, *font);
    size_t frame = 0;
    for (auto _ : state)
    {
        for (const UTF16String& label : steady)
            benchmark::DoNotOptimize(Generate(label, *font));
        for (const UTF16String& label : changing[frame++ % changing.size()])
            benchmark::DoNotOptimize(Generate(label, *font));
        if (frame % changing.size() == 0)
        {
            state.PauseTiming();
            // The changed labels' generators would go at the garbage collection after five frames.
            TextMeshGenerator::Flush();
            for (const UTF16String& label : steady)
                Generate(label, *font);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheBenchLabels);
    TextMeshGenerator::Flush();
    DestroyObjectInstance(font);
}
BENCHMARK(BM_GeneratorCacheTenPercentChanging)->Unit(benchmark::kMicrosecond);

// The peer of the misses: the 100 changing labels laid out raw, without the cache or a mesh.
void BM_GeneratorCacheRawLayoutOfTheChanging(benchmark::State& state)
{
    Font* font = MakeCacheBenchFont();
    const std::vector<UTF16String> labels = MakeLabels(kCacheBenchChanging, 1);
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    TextLayoutSettings settings;
    settings.richText = true;
    settings.pixelCorrect = true;
    for (auto _ : state)
        for (const UTF16String& label : labels)
        {
            vertices.resize_uninitialized(4 * (size_t(label.GetLength()) + 1));
            TextLayout layout(label, font->GetImpl(), settings, vertices);
            layout.Prepare();
            benchmark::DoNotOptimize(layout.Run(nullptr));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheBenchChanging);
    DestroyObjectInstance(font);
}
BENCHMARK(BM_GeneratorCacheRawLayoutOfTheChanging)->Unit(benchmark::kMicrosecond);

const bool s_CacheRatios = BenchmarkTimesReporter::RegisterRatio("BM_GeneratorCacheAllHits", "BM_GeneratorCacheAllHitsHashPeer");
} // namespace
