// The text benchmarks' program: the engine core, every class, the file system and the font engine,
// on the null device (its limits let an atlas grow as on a real one; its uploads do nothing), and
// the ratios.
#include <string>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Text/Fonts/FontEngine.h"

namespace
{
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
    // The installed fonts' scan lists folders through the file system.
    if (!FileSystemExists())
        CreateFileSystem();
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
