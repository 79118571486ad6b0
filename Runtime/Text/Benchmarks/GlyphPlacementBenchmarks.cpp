// Glyph placement: 2,000 distinct characters of DejaVu Sans requested at 16 and 32 pixels into a
// new dynamic font's atlas (rendering, packing, growth and the re-placement it causes), against a
// bare loop of FT_Load_Char and FT_Render_Glyph over the same face and characters. A full-atlas
// rebuild, the re-placement of a filled atlas's characters after its reset, is timed apart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Text/Benchmarks/TextBenchmarkFont.h"
#include "Runtime/Text/Fonts/FontImpl.h"

namespace
{
constexpr size_t kGlyphBenchCharacters = 2000;

// The first 2,000 code points from '!' up that the face has a glyph for, as UTF-16 units (all in
// the basic plane).
const std::vector<uint16_t>& BenchCharacters()
{
    static const std::vector<uint16_t> characters = [] {
        std::vector<uint16_t> found;
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        const std::vector<char>& bytes = BenchFontBytes();
        if (FT_Init_FreeType(&library) == 0 &&
            FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) == 0)
        {
            for (uint32_t code = 0x21; code < 0xD800 && found.size() < kGlyphBenchCharacters; ++code)
                if (FT_Get_Char_Index(face, code) != 0)
                    found.push_back(uint16_t(code));
            FT_Done_Face(face);
        }
        if (library != nullptr)
            FT_Done_FreeType(library);
        return found;
    }();
    return characters;
}

bool RequestBenchCharacters(BenchFont& bench, int32_t size)
{
    const std::vector<uint16_t>& characters = BenchCharacters();
    return bench.font->GetImpl().RequestCharactersInTexture(characters.data(), characters.size(), size, 0, nullptr, 1.0f);
}

void BM_GlyphPlacementIntoFreshAtlas(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    if (BenchCharacters().size() != kGlyphBenchCharacters)
    {
        state.SkipWithError("DejaVuSans.ttf (fonts-dejavu-core) is not installed");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchFont bench;
        state.ResumeTiming();
        benchmark::DoNotOptimize(RequestBenchCharacters(bench, size));
        state.PauseTiming();
        state.counters["atlas side"] = double(bench.font->GetImpl().GetTextureWidth());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGlyphBenchCharacters));
}
BENCHMARK(BM_GlyphPlacementIntoFreshAtlas)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The peer: FreeType alone renders the same glyphs at the same size.
void BM_GlyphPlacementPlainFreeType(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const std::vector<char>& bytes = BenchFontBytes();
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) != 0)
    {
        state.SkipWithError("the face does not open");
        return;
    }
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    for (auto _ : state)
    {
        for (const uint16_t character : BenchCharacters())
        {
            if (FT_Load_Char(face, character, FT_LOAD_DEFAULT) == 0)
                benchmark::DoNotOptimize(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL));
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGlyphBenchCharacters));
}
BENCHMARK(BM_GlyphPlacementPlainFreeType)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// A full-atlas rebuild: the atlas already grown to hold the characters is reset and refilled.
void BM_FullAtlasRebuild(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    BenchFont bench;
    RequestBenchCharacters(bench, size);
    for (auto _ : state)
    {
        bench.font->GetImpl().ResetDynamicTexture();
        benchmark::DoNotOptimize(RequestBenchCharacters(bench, size));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGlyphBenchCharacters));
}
BENCHMARK(BM_FullAtlasRebuild)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);


} // namespace
