// The UI benchmarks' program: the engine core and every class on a null device whose buffer writes
// land in memory, so that the canvas's geometry job writes every byte; the ratios follow.
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/UI/Benchmarks/CanvasBenchmarkCanvas.h"

namespace
{
class UIRatioReporter : public BenchmarkTimesReporter
{
    void PrintRatios() override {}
};

void RegisterBenchClasses()
{
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    FillNullGpuCapabilities(GetGpuCapabilities());
    GfxDevice* device = new MemoryBufferGfxDevice();
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<UIRatioReporter>(argc, argv, &RegisterBenchClasses);
}
