// Shader names and sheets against their standard peers in the same run: a float and a vector
// lookup on sheets of 8 and 32 entries against an indexed load from a plain array (the floor) and
// std::unordered_map::find, with a built-in id on both sheet sizes (it never scans a sheet, so the
// two times match); interning an existing name from 1 and 8 threads and keyword text to a set
// from 8 threads against a std::shared_mutex-guarded std::unordered_map; ComputeHash against XXH32
// over the same bytes called directly, and WriteFlat against memcpy. Ratios follow the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Parsed by both keyword benchmarks. Each word must also be a key in GetGuardedNames, because the
// guarded parse dereferences what find returns without checking for a miss.
constexpr const char* kKeywordText = "SHADOWS_SCREEN LIGHTMAP_ON FOG_EXP2 _EMISSION";

// The same ids and values held three ways: in the engine's sheet, in maps keyed by id, and in
// plain arrays in insertion order. The id vectors give the order in which the lookup loops visit
// them.
struct BenchSheet
{
    ShaderParameterSheet sheet;
    std::vector<int32_t> floatIds;
    std::vector<int32_t> vectorIds;
    std::unordered_map<int32_t, float> floatMap;
    std::unordered_map<int32_t, Vector4f> vectorMap;
    std::vector<float> floatArray;
    std::vector<Vector4f> vectorArray;
};

// Half floats, half vectors, as a material's sheet holds them.
BenchSheet& GetBenchSheet(int entries)
{
    // One slot for 8 entries and one for every other size, so the benchmarks may pass only one
    // size besides 8. A slot with float ids counts as filled. Filling takes no lock, so the
    // benchmarks that call this stay single-threaded.
    static BenchSheet sheets[2];
    BenchSheet& bench = sheets[entries == 8 ? 0 : 1];
    if (!bench.floatIds.empty())
        return bench;
    for (int i = 0; i < entries / 2; ++i)
    {
        // The size is part of the name, so the two sheets share no ids: 8 entries give
        // _BenchFloat8_0 to _BenchFloat8_3 and as many vectors, 32 entries give sixteen of each.
        const std::string floatName = "_BenchFloat" + std::to_string(entries) + "_" + std::to_string(i);
        const std::string vectorName = "_BenchVector" + std::to_string(entries) + "_" + std::to_string(i);
        const int32_t f = PropertyNameToId(floatName.c_str());
        const int32_t v = PropertyNameToId(vectorName.c_str());
        bench.sheet.SetFloat(f, float(i));
        bench.sheet.SetVector(v, Vector4f(float(i), 0, 0, 1));
        bench.floatIds.push_back(f);
        bench.vectorIds.push_back(v);
        bench.floatMap[f] = float(i);
        bench.vectorMap[v] = Vector4f(float(i), 0, 0, 1);
        bench.floatArray.push_back(float(i));
        bench.vectorArray.push_back(Vector4f(float(i), 0, 0, 1));
    }
    return bench;
}

BuiltinShaderParamValues& GetBenchBuiltins()
{
    static BuiltinShaderParamValues builtins;
    return builtins;
}

// Cycles through ids that are all in the sheet, so each lookup is for an entry that exists. The
// index wraps by comparison, which keeps a division out of the timed loop.
template <ShaderParamType Type>
void BM_SheetLookup(benchmark::State& state)
{
    BenchSheet& bench = GetBenchSheet(int(state.range(0)));
    const std::vector<int32_t>& ids = Type == kShaderParamFloat ? bench.floatIds : bench.vectorIds;
    // Fetched once, as a pass application holds its device's store: the map and array loops pay
    // no call per lookup either.
    const BuiltinShaderParamValues* builtins = &GetBenchBuiltins();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LookupShaderValue(ids[next], Type, &bench.sheet, nullptr, builtins).data);
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}

template <ShaderParamType Type>
void BM_ArrayIndexLoad(benchmark::State& state)
{
    BenchSheet& bench = GetBenchSheet(int(state.range(0)));
    size_t next = 0;
    // The float count serves the vector array too, since GetBenchSheet adds one of each per step.
    const size_t count = bench.floatArray.size();
    for (auto _ : state)
    {
        if constexpr (Type == kShaderParamFloat)
            benchmark::DoNotOptimize(bench.floatArray[next]);
        else
            benchmark::DoNotOptimize(bench.vectorArray[next]);
        next = next + 1 == count ? 0 : next + 1;
    }
}

// The ids come from the same fill as the maps, so find never misses and its result is dereferenced
// unchecked.
template <ShaderParamType Type>
void BM_UnorderedMapFind(benchmark::State& state)
{
    BenchSheet& bench = GetBenchSheet(int(state.range(0)));
    const std::vector<int32_t>& ids = Type == kShaderParamFloat ? bench.floatIds : bench.vectorIds;
    size_t next = 0;
    for (auto _ : state)
    {
        if constexpr (Type == kShaderParamFloat)
            benchmark::DoNotOptimize(bench.floatMap.find(ids[next])->second);
        else
            benchmark::DoNotOptimize(bench.vectorMap.find(ids[next])->second);
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}

void BM_BuiltinLookup(benchmark::State& state)
{
    BenchSheet& bench = GetBenchSheet(int(state.range(0)));
    // Resolved before the loop, so interning is not timed. The builtin store, however, is fetched
    // in each iteration, unlike in BM_SheetLookup; both sheet sizes pay for that call, so their
    // ratio stays fair.
    const int32_t time = PropertyNameToId("_Time");
    for (auto _ : state)
        benchmark::DoNotOptimize(LookupShaderValue(time, kShaderParamVector, &bench.sheet, nullptr, &GetBenchBuiltins()).data);
}

// Interning a name that exists: the table's read lock and ordered map.
void BM_InternExistingName(benchmark::State& state)
{
    static const char* names[] = {"_MainTex", "_Color", "_BumpMap", "_Glossiness", "_Metallic", "_EmissionColor", "_Cutoff", "_Parallax"};
    // One thread is enough to intern the names: the library holds all threads at the start of the
    // timed loop until each has arrived, so the names exist before the first timed call.
    if (state.thread_index() == 0)
        for (const char* name : names)
            PropertyNameToId(name);
    size_t next = 0;
    for (auto _ : state)
    {
        int32_t id = -1;
        InternPropertyName(id, names[next]);
        benchmark::DoNotOptimize(id);
        // Wraps after the eighth name: 7 + 1 is 8, and 8 & 7 is 0. The mask fits only while the
        // list holds exactly eight names.
        next = (next + 1) & 7u;
    }
}

// The standard peer of the name table and the keyword registry. The map is not written after
// GetGuardedNames has built it, so readers meet only other readers at the lock.
struct GuardedNames
{
    std::shared_mutex mutex;
    std::unordered_map<std::string, int32_t> ids;
};

GuardedNames& GetGuardedNames()
{
    // Initialisation of a function-local static runs once even when eight threads arrive together,
    // so the map needs no lock while it is filled. Ids follow list order: _MainTex gets 0,
    // SHADOWS_SCREEN 8 and _EMISSION 11.
    static GuardedNames* names = [] {
        GuardedNames* made = new GuardedNames();
        int32_t id = 0;
        for (const char* name : {"_MainTex", "_Color", "_BumpMap", "_Glossiness", "_Metallic", "_EmissionColor", "_Cutoff",
                 "_Parallax", "SHADOWS_SCREEN", "LIGHTMAP_ON", "FOG_EXP2", "_EMISSION"})
            made->ids.emplace(name, id++);
        return made;
    }();
    return *names;
}

void BM_SharedMutexMapFind(benchmark::State& state)
{
    static const char* names[] = {"_MainTex", "_Color", "_BumpMap", "_Glossiness", "_Metallic", "_EmissionColor", "_Cutoff", "_Parallax"};
    GuardedNames& guarded = GetGuardedNames();
    size_t next = 0;
    for (auto _ : state)
    {
        // The text arrives as a C string, as it does for the table.
        std::shared_lock<std::shared_mutex> lock(guarded.mutex);
        // The map is keyed by std::string, so each find first builds a temporary string from the C
        // string, and does so with the lock held. All eight names are in the map, so the result is
        // not checked.
        benchmark::DoNotOptimize(guarded.ids.find(names[next])->second);
        next = (next + 1) & 7u;
    }
}

void BM_ParseKeywords(benchmark::State& state)
{
    for (auto _ : state)
    {
        ShaderKeywordBits bits;
        ParseShaderKeywords(kKeywordText, bits);
        benchmark::DoNotOptimize(bits);
    }
}

// The same split, each piece looked up in the guarded map.
void BM_SharedMutexParseKeywords(benchmark::State& state)
{
    GuardedNames& guarded = GetGuardedNames();
    for (auto _ : state)
    {
        ShaderKeywordBits bits;
        const char* text = kKeywordText;
        std::string piece;
        // The loop has no end condition because the terminator must still pass through the body:
        // it closes the last piece, here _EMISSION, before the break.
        for (const char* at = text;; ++at)
        {
            if (*at != ' ' && *at != '\0')
            {
                piece.push_back(*at);
                continue;
            }
            // Skips the empty pieces that repeated or trailing spaces would give; looking one up
            // would dereference the map's end.
            if (!piece.empty())
            {
                // Taken once per piece and released at the end of this block, so the four keywords
                // cost four lock rounds per iteration and set bits 8 to 11.
                std::shared_lock<std::shared_mutex> lock(guarded.mutex);
                bits.Enable(guarded.ids.find(piece)->second);
                piece.clear();
            }
            if (*at == '\0')
                break;
        }
        benchmark::DoNotOptimize(bits);
    }
}

// One sheet of 32 entries, sixteen floats and sixteen vectors, shared by the hash and copy
// benchmarks so that each engine call and its peer work on the same amount of data.
ShaderParameterSheet& GetHashSheet()
{
    static ShaderParameterSheet* sheet = [] {
        ShaderParameterSheet* made = new ShaderParameterSheet();
        for (int i = 0; i < 16; ++i)
        {
            made->SetFloat(PropertyNameToId(("_HashFloat" + std::to_string(i)).c_str()), float(i));
            made->SetVector(PropertyNameToId(("_HashVector" + std::to_string(i)).c_str()), Vector4f(1, 2, 3, float(i)));
        }
        return made;
    }();
    return *sheet;
}

void BM_SheetComputeHash(benchmark::State& state)
{
    ShaderParameterSheet& sheet = GetHashSheet();
    for (auto _ : state)
    {
        // Called outright in each iteration, so the hash is worked out anew; GetHash then only
        // hands the result to the optimizer barrier.
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetHash());
    }
}

void BM_DirectXXH32(benchmark::State& state)
{
    const ShaderParameterSheet& sheet = GetHashSheet();
    const size_t n = size_t(sheet.GetCount());
    for (auto _ : state)
    {
        // Three chained calls: each result is the seed of the next, so the order of names, packed
        // words and value bytes matters. With 32 entries the first two cover 4 * 32 = 128 bytes
        // each.
        uint32_t hash = XXH32(sheet.GetNames(), 4 * n, kShaderParameterSheetHashSeed);
        hash = XXH32(sheet.GetPackedWords(), 4 * n, hash);
        benchmark::DoNotOptimize(XXH32(sheet.GetValueBytes(), sheet.GetValueByteSize(), hash));
    }
}

void BM_SheetWriteFlat(benchmark::State& state)
{
    const ShaderParameterSheet& sheet = GetHashSheet();
    // Sized once, before timing, so the loop holds no allocation. This relies on the shared sheet
    // keeping its entries while the benchmark runs.
    std::vector<uint8_t> image(sheet.GetFlatSize());
    for (auto _ : state)
    {
        sheet.WriteFlat(image.data());
        benchmark::DoNotOptimize(image.data());
        // Makes the compiler treat the written bytes as read, so it cannot drop the stores of an
        // image nobody uses.
        benchmark::ClobberMemory();
    }
}

void BM_Memcpy(benchmark::State& state)
{
    const ShaderParameterSheet& sheet = GetHashSheet();
    // Only the length has to match the flat image; the bytes copied do not affect the comparison.
    std::vector<uint8_t> source(sheet.GetFlatSize(), 1);
    std::vector<uint8_t> image(sheet.GetFlatSize());
    for (auto _ : state)
    {
        std::memcpy(image.data(), source.data(), image.size());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}

// Finds the times by benchmark name, so each string built here must match a name registered at the
// end of the file, including the suffixes the library adds for arguments, real time and threads.
class ShaderNamesRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* size : {"/8", "/32"})
        {
            for (const char* kind : {"Float", "Vector"})
            {
                // Gives, for example, BM_SheetLookup<Float>/8, which is set against
                // BM_ArrayIndexLoad<Float>/8 and then BM_UnorderedMapFind<Float>/8; two sizes, two
                // kinds and two peers make eight ratios.
                const std::string engine = std::string("BM_SheetLookup<") + kind + ">" + size;
                for (const char* peer : {"BM_ArrayIndexLoad<", "BM_UnorderedMapFind<"})
                {
                    const std::string peerName = std::string(peer) + kind + ">" + size;
                    PrintRatio(engine, TimeByPrefix(engine), peerName, TimeByPrefix(peerName));
                }
            }
        }
        PrintRatio("BM_BuiltinLookup/32", Time("BM_BuiltinLookup/32"), "BM_BuiltinLookup/8", Time("BM_BuiltinLookup/8"));
        for (const char* threads : {"1", "8"})
        {
            // The library appends /real_time for UseRealTime and then /threads:N, so dropping
            // either call from the registrations would leave these names without a match.
            const std::string suffix = std::string("/real_time/threads:") + threads;
            PrintRatio("BM_InternExistingName" + suffix, Time("BM_InternExistingName" + suffix), "BM_SharedMutexMapFind" + suffix,
                Time("BM_SharedMutexMapFind" + suffix));
        }
        PrintRatio("BM_ParseKeywords/real_time/threads:8", Time("BM_ParseKeywords/real_time/threads:8"),
            "BM_SharedMutexParseKeywords/real_time/threads:8", Time("BM_SharedMutexParseKeywords/real_time/threads:8"));
        PrintRatio("BM_SheetComputeHash", Time("BM_SheetComputeHash"), "BM_DirectXXH32", Time("BM_DirectXXH32"));
        PrintRatio("BM_SheetWriteFlat", Time("BM_SheetWriteFlat"), "BM_Memcpy", Time("BM_Memcpy"));
        // StoredSubProgramBenchmarks.cpp.
        PrintRatio("BM_ReadStoredSubPrograms", Time("BM_ReadStoredSubPrograms"), "BM_MemcpyStoredSubPrograms",
            Time("BM_MemcpyStoredSubPrograms"));
    }
};
} // namespace

// Name replaces the default, which would spell out the enumerator as the template argument; the
// reporter looks for <Float> and <Vector>. Each Arg then adds /8 or /32.
BENCHMARK_TEMPLATE(BM_SheetLookup, kShaderParamFloat)->Arg(8)->Arg(32)->Name("BM_SheetLookup<Float>");
BENCHMARK_TEMPLATE(BM_SheetLookup, kShaderParamVector)->Arg(8)->Arg(32)->Name("BM_SheetLookup<Vector>");
BENCHMARK_TEMPLATE(BM_ArrayIndexLoad, kShaderParamFloat)->Arg(8)->Arg(32)->Name("BM_ArrayIndexLoad<Float>");
BENCHMARK_TEMPLATE(BM_ArrayIndexLoad, kShaderParamVector)->Arg(8)->Arg(32)->Name("BM_ArrayIndexLoad<Vector>");
BENCHMARK_TEMPLATE(BM_UnorderedMapFind, kShaderParamFloat)->Arg(8)->Arg(32)->Name("BM_UnorderedMapFind<Float>");
BENCHMARK_TEMPLATE(BM_UnorderedMapFind, kShaderParamVector)->Arg(8)->Arg(32)->Name("BM_UnorderedMapFind<Vector>");
BENCHMARK(BM_BuiltinLookup)->Arg(8)->Arg(32);
// Wall time is used because a thread blocked on a lock uses no processor time, so waiting would
// otherwise go uncounted.
BENCHMARK(BM_InternExistingName)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexMapFind)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ParseKeywords)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexParseKeywords)->Threads(8)->UseRealTime();
BENCHMARK(BM_SheetComputeHash);
BENCHMARK(BM_DirectXXH32);
BENCHMARK(BM_SheetWriteFlat);
BENCHMARK(BM_Memcpy);

int main(int argc, char** argv)
{
    // The name table and keyword registry start with the engine core.
    return RunEngineBenchmarks<ShaderNamesRatioReporter>(argc, argv);
}
