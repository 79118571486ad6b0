// Glyph placement and best fit. Placement: 2,000 distinct characters of DejaVu Sans requested at 16 and 32 pixels into a
// new dynamic font's atlas (rendering, packing, growth and the re-placement it causes, on the null
// device, whose uploads do nothing), against a bare loop of FT_Load_Char and FT_Render_Glyph over the same face
// and characters. A full-atlas rebuild, the re-placement of a filled atlas's characters after its
// reset, is timed apart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextGenerator.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr size_t kGlyphBenchCharacters = 2000;

const std::vector<char>& FontBytes()
{
    static const std::vector<char> bytes = [] {
        std::ifstream file(TestFontPath("DejaVuSans.ttf"), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The first 2,000 code points from '!' up that the face has a glyph for, as UTF-16 units (all in
// the basic plane).
const std::vector<uint16_t>& BenchCharacters()
{
    static const std::vector<uint16_t> characters = [] {
        std::vector<uint16_t> found;
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        const std::vector<char>& bytes = FontBytes();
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

struct BenchFont
{
    Font* font = nullptr;
    Texture2D* texture = nullptr;

    BenchFont()
    {
        font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        font->SetFontSize(16);
        font->SetTexture(texture->GetInstanceID());
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        for (char byte : FontBytes())
            impl.m_FontData.push_back(byte);
        impl.m_FontNames.push_back(core::string("Embedded"));
        font->ApplyLoadedState(1);
    }
    ~BenchFont()
    {
        DestroyObjectInstance(font);
        DestroyObjectInstance(texture);
    }
    bool Request(int32_t size)
    {
        const std::vector<uint16_t>& characters = BenchCharacters();
        return font->GetImpl().RequestCharactersInTexture(characters.data(), characters.size(), size, 0, nullptr, 1.0f);
    }
};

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
        benchmark::DoNotOptimize(bench.Request(size));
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
    const std::vector<char>& bytes = FontBytes();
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
    bench.Request(size);
    for (auto _ : state)
    {
        bench.font->GetImpl().ResetDynamicTexture();
        benchmark::DoNotOptimize(bench.Request(size));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGlyphBenchCharacters));
}
BENCHMARK(BM_FullAtlasRebuild)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);


// Best fit of a 500-character paragraph into 400 x 300 over sizes 10 to 60, against the log2(range)
// plain layouts of a binary search (6 for 51 sizes) at the sizes it visits, on a font whose glyphs
// at every size were rendered before the timing.
const std::string& BenchParagraph()
{
    static const std::string paragraph = [] {
        std::string text;
        const char* words[] = {"glyph", "atlas", "layout", "quad", "line", "text", "mesh", "font", "wrap", "size"};
        for (size_t i = 0; text.size() < 500; ++i)
            text += std::string(words[(i * 7) % 10]) + " ";
        text.resize(500);
        return text;
    }();
    return paragraph;
}

int32_t PopulateParagraph(TextGenerator& generator, Font& font, int32_t size, bool bestFit)
{
    int32_t error = 0;
    generator.Populate(core::string(BenchParagraph().c_str()), &font.GetImpl(), ColorRGBA32(255, 255, 255, 255), size, 0, 1.0f, 1.0f,
        false, bestFit, 10, 60, 0, 0, false, 0, Vector2f(400.0f, 300.0f), Vector2f(0.5f, 0.5f), false, false, false, &error);
    return generator.fontSizeUsedForBestFit;
}

void WarmParagraphSizes(BenchFont& bench)
{
    const UTF16String text(BenchParagraph().c_str());
    for (int32_t size = 10; size <= 60; ++size)
        bench.font->GetImpl().RequestCharactersInTexture(text.GetText(), size_t(text.GetLength()), size, 0, nullptr, 1.0f);
}

void BM_BestFitParagraph(benchmark::State& state)
{
    BenchFont bench;
    WarmParagraphSizes(bench);
    TextGenerator generator;
    for (auto _ : state)
        benchmark::DoNotOptimize(PopulateParagraph(generator, *bench.font, 60, true));
    state.counters["size"] = double(generator.fontSizeUsedForBestFit);
}
BENCHMARK(BM_BestFitParagraph)->Unit(benchmark::kMicrosecond);

void BM_BestFitParagraphPlainLayouts(benchmark::State& state)
{
    BenchFont bench;
    WarmParagraphSizes(bench);
    TextGenerator generator;
    // The sizes a binary search over 10..60 visits on its way to the fitting one.
    const int32_t sizes[] = {35, 22, 16, 19, 17, 18};
    for (auto _ : state)
        for (const int32_t size : sizes)
            benchmark::DoNotOptimize(PopulateParagraph(generator, *bench.font, size, false));
}
BENCHMARK(BM_BestFitParagraphPlainLayouts)->Unit(benchmark::kMicrosecond);

class TextRatioReporter : public BenchmarkTimesReporter
{
    void PrintRatios() override
    {
        for (const char* size : {"16", "32"})
            PrintRatio(std::string("BM_GlyphPlacementIntoFreshAtlas/") + size,
                RegisteredTime(std::string("BM_GlyphPlacementIntoFreshAtlas/") + size),
                std::string("BM_GlyphPlacementPlainFreeType/") + size,
                RegisteredTime(std::string("BM_GlyphPlacementPlainFreeType/") + size));
        PrintRatio("BM_BestFitParagraph", RegisteredTime("BM_BestFitParagraph"), "BM_BestFitParagraphPlainLayouts",
            RegisteredTime("BM_BestFitParagraphPlainLayouts"));
    }
};

void RegisterBenchClasses()
{
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    if (!IsFontEngineInitialized())
        InitializeFontEngine();
    // The null device's limits, so that the atlas may grow as on a real one; its uploads do nothing.
    FillNullGpuCapabilities(GetGpuCapabilities());
    NullGfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<TextRatioReporter>(argc, argv, &RegisterBenchClasses);
}
