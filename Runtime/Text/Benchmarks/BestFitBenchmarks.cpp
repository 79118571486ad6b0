// Best fit of a 500-character paragraph into 400 x 300 over sizes 10 to 60, against the plain
// layouts a binary search over that range visits (6 for 51 sizes), on a dynamic font whose glyphs
// at every size were rendered before the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Text/Benchmarks/TextBenchmarkFont.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextGenerator.h"

namespace
{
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

} // namespace
