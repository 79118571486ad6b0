// The GUI benchmarks' program: the engine core and every class, and the event pass's and the
// repaint's ratios.
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
class IMGUIRatioReporter : public BenchmarkTimesReporter
{
    void PrintRatios() override
    {
        PrintRatio("BM_GUIEventPass", RegisteredTime("BM_GUIEventPass"), "BM_GUIEventPassPlainCalls",
            RegisteredTime("BM_GUIEventPassPlainCalls"));
        PrintRatio("BM_GUIRepaint", RegisteredTime("BM_GUIRepaint"), "BM_GUIRepaintRawGL", RegisteredTime("BM_GUIRepaintRawGL"));
    }
};

void RegisterIMGUIBenchClasses()
{
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<IMGUIRatioReporter>(argc, argv, &RegisterIMGUIBenchClasses);
}
