// The JSON benchmark program's main: the engine core started first (the script-object benchmarks
// make engine objects on the test runtime), and the ratios of every pair after the table, the
// engine's side first. Sums stand for a conversion in both directions.
#include <cstdio>
#include <string>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"

namespace
{
class JsonRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const double transfers = RegisteredTime("TransferWrite") + RegisteredTime("TransferRead");
        PrintRatio("TransferWrite+TransferRead", transfers, "RapidJsonParseAndWrite", RegisteredTime("RapidJsonParseAndWrite"));
        PrintRatio("TransferRead", RegisteredTime("TransferRead"), "SimdJsonParse", RegisteredTime("SimdJsonParse"));
        const double script = RegisteredTime("ScriptObjectToJson") + RegisteredTime("ScriptObjectFromJson");
        PrintRatio("ScriptObjectToJson+ScriptObjectFromJson", script, "ScriptTextRapidJsonParseAndWrite",
            RegisteredTime("ScriptTextRapidJsonParseAndWrite"));
        PrintRatio("ScriptObjectFromJson", RegisteredTime("ScriptObjectFromJson"), "ScriptTextSimdJsonParse",
            RegisteredTime("ScriptTextSimdJsonParse"));
        // The share of the two calls spent building their command lists.
        const double builds = RegisteredTime("ScriptCommandListBuilds");
        if (builds > 0.0 && script > 0.0)
            std::printf("share ScriptCommandListBuilds of ScriptObjectToJson+ScriptObjectFromJson: %.3f %%\n", 100.0 * builds / script);
        PrintRatio("StreamWrite", RegisteredTime("StreamWrite"), "PlainWrite", RegisteredTime("PlainWrite"));
        PrintRatio("StreamRead", RegisteredTime("StreamRead"), "PlainRead", RegisteredTime("PlainRead"));
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<JsonRatioReporter>(argc, argv);
}
