// The shadow caster sort against the standard sort and a radix sort of the same 64-bit keys. The
// keys are those of a cascade's casters as a scene gives them: 5,000 sub-meshes of 24 materials
// (a few two-sided) and 64 meshes over a range of depths, made by the engine's key function. Each
// iteration sorts a fresh copy; all three pay the copy. After the sort, the draws a cascade
// issues are the runs of equal material bits, which the counter "draws" reports: every
// material's sub-meshes must form one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
constexpr int32_t kShadowSortBenchMaterials = 24;

// `items` and `keys` run parallel: both hold the same key at the same index, so the item sort and
// the plain key sorts start from the same order.
struct ShadowSortBenchInput
{
    std::vector<ShadowCasterSortItem> items;
    std::vector<uint64_t> keys;
    // Number of different state values among the keys, and so the draw count a correct sort must
    // reach.
    size_t distinctStates = 0;
};

const ShadowSortBenchInput& MakeShadowSortBenchInput(size_t count)
{
    // One input is kept at a time. Repeated calls with the same count reuse it, while another
    // count destroys it and builds anew, which ends any reference returned earlier. Each benchmark
    // therefore fetches its input before its timed loop.
    static std::unique_ptr<ShadowSortBenchInput> input;
    if (input != nullptr && input->items.size() == count)
        return *input;
    input = std::make_unique<ShadowSortBenchInput>();
    // The fixed seed makes a rebuild for the same count draw the same random sequence.
    std::mt19937 random(25213);
    // The materials live only until this function returns. That suffices because the stored items
    // receive just the key and two indices, no pointer to a material.
    std::vector<std::unique_ptr<MaterialSharedState>> materials;
    for (int32_t m = 0; m < kShadowSortBenchMaterials; ++m)
    {
        materials.push_back(std::make_unique<MaterialSharedState>(kMemTempAlloc));
        materials.back()->SetShadowCasterKey(random());
    }
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(60.0f, 1.7f, 0.3f, 400.0f);
    std::set<uint64_t> states;
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode node;
        node.m_MeshBatchID = 1 + random() % 64;
        // About one node in ten gets shadow casting value 2, the others 1, packed into the same
        // byte as the renderer type.
        node.m_RendererData.m_TypeByte = uint8_t(kRendererTypeMesh | ((random() % 10 == 0 ? 2u : 1u) << kRendererShadowCastingShift));
        // The negated depth puts z between -0.3 and -400, matching the near and far distances
        // given to the projection above.
        const AABB bounds(Vector3f(0.0f, 0.0f, -std::uniform_real_distribution<float>(0.3f, 400.0f)(random)),
            Vector3f(1.0f, 1.0f, 1.0f));
        ShadowCasterPart part;
        part.m_WorldBounds = &bounds;
        ShadowCasterEntry entry;
        entry.m_SubsetIndex = int32_t(random() % 3);
        entry.m_Material = materials[random() % materials.size()].get();
        const uint64_t key = CalculateShadowCasterSortKey(node, part, entry, worldToClip);
        input->items.push_back(ShadowCasterSortItem {key, int32_t(i), int32_t(i)});
        input->keys.push_back(key);
        // The expected count comes from the finished keys, with the same shift as
        // CountShadowSortDraws, so the two numbers are comparable.
        states.insert(key >> kShadowCasterKeyStateShift);
    }
    input->distinctStates = states.size();
    return *input;
}

/// The draws a sorted run of keys issues: one per run of equal state bits.
size_t CountShadowSortDraws(const uint64_t* keys, size_t count, size_t stride)
{
    size_t draws = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // `stride` counts 64-bit words: 1 for plain keys, 2 for a 16-byte item, where i = 3 reads
        // word 6.
        const uint64_t state = keys[i * stride] >> kShadowCasterKeyStateShift;
        // The first key opens a run and has no predecessor to read. States 5, 5, 9, 5 give three
        // draws, so a state that is split up counts again.
        if (i == 0 || state != keys[(i - 1) * stride] >> kShadowCasterKeyStateShift)
            ++draws;
    }
    return draws;
}

/// Least significant byte first, eight passes, skipping a byte every key shares.
void RadixSortShadowKeys(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch)
{
    scratch.resize(keys.size());
    for (uint32_t shift = 0; shift < 64; shift += 8)
    {
        // Digit d is counted in slot d + 1, so that after the prefix sum slot d holds the first
        // output index for d. Digits 2, 0, 2 give starts 0 for digit 0 and 1 for digit 2.
        size_t counts[257] = {};
        for (const uint64_t key : keys)
            ++counts[((key >> shift) & 0xFFu) + 1];
        // This test needs the raw counts, hence its place before the prefix sum. It also reads the
        // front key, so `keys` must not be empty.
        if (counts[((keys.front() >> shift) & 0xFFu) + 1] == keys.size())
            continue;
        for (size_t d = 1; d < 257; ++d)
            counts[d] += counts[d - 1];
        // Walking forward and advancing the slot after each write keeps keys with equal digits in
        // order; without that, the work of the lower bytes would be lost.
        for (const uint64_t key : keys)
            scratch[counts[(key >> shift) & 0xFFu]++] = key;
        // Swapping after each pass that moved keys leaves the result in `keys`, however many
        // passes were skipped.
        keys.swap(scratch);
    }
}

void FinishShadowSortBench(benchmark::State& state, const ShadowSortBenchInput& input, size_t draws, bool sorted)
{
    // Order is checked first, and only one of the two errors is reported.
    if (!sorted)
        state.SkipWithError("the keys came out unsorted");
    else if (draws != input.distinctStates)
        state.SkipWithError("a material's sub-meshes are split over several draws");
    state.counters["draws"] = double(draws);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.keys.size()));
}

void BM_ShadowCasterSort(benchmark::State& state)
{
    const ShadowSortBenchInput& input = MakeShadowSortBenchInput(size_t(state.range(0)));
    std::vector<ShadowCasterSortItem> work(input.items.size());
    for (auto _ : state)
    {
        // Restoring the unsorted order each time keeps later iterations from timing input that is
        // already sorted.
        std::copy(input.items.begin(), input.items.end(), work.begin());
        SortShadowCasterItems(work.data(), work.size());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    // Only keys are compared, so items with equal keys may stand in any order. The check sees the
    // result of the last iteration.
    const bool sorted = std::is_sorted(work.begin(), work.end(),
        [](const ShadowCasterSortItem& a, const ShadowCasterSortItem& b) { return a.m_Key < b.m_Key; });
    FinishShadowSortBench(state, input, CountShadowSortDraws(&work[0].m_Key, work.size(), sizeof(ShadowCasterSortItem) / sizeof(uint64_t)), sorted);
}

void BM_StdSortShadowKeys(benchmark::State& state)
{
    const ShadowSortBenchInput& input = MakeShadowSortBenchInput(size_t(state.range(0)));
    std::vector<uint64_t> work(input.keys.size());
    for (auto _ : state)
    {
        std::copy(input.keys.begin(), input.keys.end(), work.begin());
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    FinishShadowSortBench(state, input, CountShadowSortDraws(work.data(), work.size(), 1), std::is_sorted(work.begin(), work.end()));
}

void BM_RadixSortShadowKeys(benchmark::State& state)
{
    const ShadowSortBenchInput& input = MakeShadowSortBenchInput(size_t(state.range(0)));
    std::vector<uint64_t> work(input.keys.size());
    // Declared outside the loop so that its storage is allocated on the first sort and reused
    // afterwards.
    std::vector<uint64_t> scratch;
    for (auto _ : state)
    {
        std::copy(input.keys.begin(), input.keys.end(), work.begin());
        RadixSortShadowKeys(work, scratch);
        // The pointer is read after the sort, since the swaps can leave `work` with the other
        // buffer.
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    FinishShadowSortBench(state, input, CountShadowSortDraws(work.data(), work.size(), 1), std::is_sorted(work.begin(), work.end()));
}

// The names must match the registrations below, function name plus argument. The constants exist
// so that registration runs during static initialization.
const bool g_ShadowSortStdRatio = BenchmarkTimesReporter::RegisterRatio("BM_ShadowCasterSort/5000", "BM_StdSortShadowKeys/5000");
const bool g_ShadowSortRadixRatio = BenchmarkTimesReporter::RegisterRatio("BM_ShadowCasterSort/5000", "BM_RadixSortShadowKeys/5000");
const bool g_ShadowSortSmallRatio = BenchmarkTimesReporter::RegisterRatio("BM_ShadowCasterSort/200", "BM_StdSortShadowKeys/200");
} // namespace

BENCHMARK(BM_ShadowCasterSort)->Arg(5000)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortShadowKeys)->Arg(5000)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadixSortShadowKeys)->Arg(5000)->Arg(200)->Unit(benchmark::kMicrosecond);
