// The binary read of script objects through their cached field commands, beside the binary read of
// a native class with the same eight fields (an int, a float, a bool, a string, a Vector3, a
// colour, an int array and a double) from the same stored bytes, in the same run: each iteration
// reads 10,000 objects. The reporter of this program prints the ratios (BM_ScriptFieldRead_Managed
// and BM_ScriptFieldRead_HeldState against BM_ScriptFieldRead_Native). Every iteration after the
// first reads unchanged bytes back into the same objects: the string field keeps its string and
// the array field its array (the stored count equals its length), so the timed reads allocate
// nothing; only the first read into fresh objects made the string and the array.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedThreadStateScope.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptSerialization/Tests/NativeBenchFields.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"

namespace
{
constexpr int kScriptFieldReadObjects = 10000;

struct ScriptFieldReadFixture
{
    dynamic_array<uint8_t> stored{kMemTempAlloc};
    ScriptingClassPtr klass = nullptr;
    MonoScriptCache* cache = nullptr;
    // Pinned handles: the collector neither frees nor moves the objects the benchmark reads into.
    std::vector<uint32_t> handles;
    std::vector<ScriptingObjectPtr> scripts;
    std::vector<NativeBenchFields> natives;
};

uint64_t ReadScriptObject(ScriptFieldReadFixture& fixture, MemoryCacheReader& source, ScriptingObjectPtr object)
{
    BinaryStreamReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemDefault);
    reader.Init(source, 0, fixture.stored.size());
    TransferScriptFields(transfer, object, fixture.klass, fixture.cache);
    return reader.End();
}

ScriptFieldReadFixture* StartScriptFieldRead()
{
    static MonoManagerTestScope* manager = new MonoManagerTestScope();
    if (!manager->Start())
        return nullptr;
    // The tables an assembly load builds (the scope loads none of its own).
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
    static ScriptFieldReadFixture fixture;
    fixture.klass = TestScriptClass("FieldReadBenchScript");
    if (fixture.klass == nullptr)
        return nullptr;
    fixture.cache = AcquireMonoScriptCache(fixture.klass, nullptr, 0);

    NativeBenchFields source;
    source.count = 42;
    source.speed = 3.5f;
    source.enabled = true;
    source.label = core::string("spawn-point-label");
    source.position = Vector3f(1, 2, 3);
    source.tint = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    for (int32_t i = 0; i < 4; ++i)
        source.values.push_back(i * 10);
    source.weight = 0.125;
    fixture.stored = WriteNativeBenchFields<BinaryStreamWriteTransfer>(source);

    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    MemoryCacheReader reader(fixture.stored);
    for (int i = 0; i < kScriptFieldReadObjects; ++i)
    {
        ScriptingObjectPtr object = NewScriptingObject(fixture.klass);
        if (object == nullptr)
            return nullptr;
        fixture.handles.push_back(api.mono_gchandle_new(object, 1));
        fixture.scripts.push_back(object);
        // Both reads must take the same bytes whole.
        if (ReadScriptObject(fixture, reader, object) != fixture.stored.size())
            return nullptr;
    }
    fixture.natives.resize(kScriptFieldReadObjects);
    return &fixture;
}

ScriptFieldReadFixture* ScriptFieldFixture()
{
    static ScriptFieldReadFixture* fixture = StartScriptFieldRead();
    return fixture;
}

void BM_ScriptFieldRead_Managed(benchmark::State& state)
{
    ScriptFieldReadFixture* fixture = ScriptFieldFixture();
    if (fixture == nullptr)
        return state.SkipWithError("the script objects could not be made or did not read their bytes");
    MemoryCacheReader source(fixture->stored);
    for (auto _ : state)
    {
        for (ScriptingObjectPtr object : fixture->scripts)
            benchmark::DoNotOptimize(ReadScriptObject(*fixture, source, object));
    }
    state.SetItemsProcessed(state.iterations() * kScriptFieldReadObjects);
}

// The same reads with the thread held in the runtime's managed state across the 10,000 objects,
// as a load of many objects may hold it: the runtime calls of the commands then change no state.
void BM_ScriptFieldRead_HeldState(benchmark::State& state)
{
    ScriptFieldReadFixture* fixture = ScriptFieldFixture();
    if (fixture == nullptr)
        return state.SkipWithError("the script objects could not be made or did not read their bytes");
    MemoryCacheReader source(fixture->stored);
    for (auto _ : state)
    {
        ManagedThreadStateScope managedState;
        for (ScriptingObjectPtr object : fixture->scripts)
            benchmark::DoNotOptimize(ReadScriptObject(*fixture, source, object));
    }
    state.SetItemsProcessed(state.iterations() * kScriptFieldReadObjects);
}

void BM_ScriptFieldRead_Native(benchmark::State& state)
{
    ScriptFieldReadFixture* fixture = ScriptFieldFixture();
    if (fixture == nullptr)
        return state.SkipWithError("the script objects could not be made or did not read their bytes");
    MemoryCacheReader source(fixture->stored);
    for (auto _ : state)
    {
        for (NativeBenchFields& object : fixture->natives)
        {
            BinaryStreamReadTransfer transfer;
            BlockCacheReader& reader = transfer.Init(0, kMemDefault);
            reader.Init(source, 0, fixture->stored.size());
            transfer.TransferRoot(object, NativeBenchFields::GetTypeString());
            benchmark::DoNotOptimize(reader.End());
        }
    }
    state.SetItemsProcessed(state.iterations() * kScriptFieldReadObjects);
}
} // namespace

BENCHMARK(BM_ScriptFieldRead_Managed)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScriptFieldRead_HeldState)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScriptFieldRead_Native)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
