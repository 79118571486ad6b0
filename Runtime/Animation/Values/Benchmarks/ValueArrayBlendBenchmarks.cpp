// Four value arrays of 200 values (40 positions, 40 quaternions, 40 scales, 60 floats, 20 ints)
// accumulated into one and completed from defaults, against a STREAM-like pass over the same
// bytes: each input block read once and added into the destination block, the defaults read once.
// The ratio of their processor times is printed after the table; the blend reports the heap
// allocations a pass makes once warm.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Values/ValueArrayBlending.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"

namespace
{
constexpr uint32_t kInputs = 4;

// The arrays both benchmarks work on, built from one layout so that the same index means the same
// value in the inputs, defaults, destination, masks and weights.
struct BlendInputs
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* inputs[kInputs] = {};
    ValueArray* defaults = nullptr;
    ValueArray* destination = nullptr;
    ValueArrayMask* selection = nullptr;
    ValueArrayMask* written = nullptr;
    ValueArrayWeight* weights = nullptr;
    uint64_t blockBytes = 0;

    BlendInputs()
    {
        std::vector<uint32_t> types;
        const uint32_t kinds[][2] = {{kValueTypePosition, 40}, {kValueTypeQuaternion, 40}, {kValueTypeScale, 40},
            {kValueTypeFloat, 60}, {kValueTypeInt, 20}};
        // Appends each type as a run, 40 + 40 + 40 + 60 + 20 = 200 entries. The fill loops below
        // repeat these counts as literal bounds, so a change here has to be made there too.
        for (const auto& kind : kinds)
            types.insert(types.end(), kind[1], kind[0]);
        constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), blobs);
        // The fixed seed gives the same inputs on each run of a build, which keeps timings
        // comparable.
        std::mt19937 engine(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (ValueArray*& input : inputs)
        {
            input = CreateValueArray(*constant, blobs);
            for (uint32_t i = 0; i < 40; ++i)
            {
                input->m_Positions[i] = BlobFloat4{unit(engine), unit(engine), unit(engine), 0.0f};
                // The four lanes are drawn independently, so these quaternions are not of unit
                // length.
                input->m_Quaternions[i] = BlobFloat4{unit(engine), unit(engine), unit(engine), unit(engine)};
                // Only the x lane varies, between 0 and 2.
                input->m_Scales[i] = BlobFloat4{1.0f + unit(engine), 1.0f, 1.0f, 1.0f};
            }
            for (uint32_t i = 0; i < 60; ++i)
                input->m_Floats[i] = unit(engine);
            for (uint32_t i = 0; i < 20; ++i)
                input->m_Ints[i] = int32_t(engine() % 8);
        }
        defaults = CreateValueArray(*constant, blobs);
        destination = CreateValueArray(*constant, blobs);
        selection = CreateValueArrayMask(*constant, blobs);
        ValueArrayMaskFill(*selection, 1);
        written = CreateValueArrayMask(*constant, blobs);
        weights = CreateValueArrayWeight(*constant, blobs);
        blockBytes = GetValueArrayBlockSize(*constant);
    }
};

BlendInputs& GetInputs()
{
    // Built on the first call and then shared. Both benchmarks call this before their timed loop,
    // so the construction is not measured.
    static BlendInputs s_Inputs;
    return s_Inputs;
}

void BlendPass(BlendInputs& in)
{
    // Weights that leave a remainder, so the completion adds the defaults' share.
    const float weight[kInputs] = {0.1f, 0.2f, 0.25f, 0.3f};
    // The written mask and the weights carry state across the four accumulate calls, so they are
    // reset first; otherwise a pass would start from the sums of the one before.
    ValueArrayMaskClear(*in.written);
    ValueArrayWeightFill(*in.weights, 0.0f);
    for (uint32_t k = 0; k < kInputs; ++k)
        ValueArrayAccumulate(*in.inputs[k], *in.selection, *in.destination, *in.written, *in.weights, weight[k]);
    // The input weights sum to 0.1 + 0.2 + 0.25 + 0.3 = 0.85, which leaves about 0.15 for the
    // defaults.
    ValueArrayComplete(in.defaults, *in.selection, *in.weights, *in.destination);
}


void BM_ValueBlendStreamRead(benchmark::State& state)
{
    BlendInputs& in = GetInputs();
    // The pass treats each value array as one contiguous run of blockBytes starting at the
    // ValueArray itself, so the bytes covered include more than the float values. The contents do
    // not matter here, just the memory traffic.
    const size_t floats = size_t(in.blockBytes / sizeof(float));
    std::vector<float> destination(floats);
    for (auto _ : state)
    {
        const float* defaults = reinterpret_cast<const float*>(in.defaults);
        for (size_t i = 0; i < floats; ++i)
            destination[i] = 0.1f * defaults[i];
        for (uint32_t k = 0; k < kInputs; ++k)
        {
            const float* source = reinterpret_cast<const float*>(in.inputs[k]);
            for (size_t i = 0; i < floats; ++i)
                destination[i] += 0.25f * source[i];
        }
        // Together with the clobber below, this makes the stores observable, so the optimizer
        // cannot drop the loops.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Counts the bytes read from the four inputs and the defaults; traffic on the destination is
    // left out.
    state.counters["bytes"] = double(in.blockBytes * (kInputs + 1));
}
BENCHMARK(BM_ValueBlendStreamRead)->Unit(benchmark::kNanosecond);

void BM_ValueBlendAccumulateAndComplete(benchmark::State& state)
{
    BlendInputs& in = GetInputs();
    // A first pass outside the loop takes any one-time allocations, so the count taken next covers
    // warm passes.
    BlendPass(in);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    uint64_t passes = 0;
    for (auto _ : state)
    {
        BlendPass(in);
        benchmark::DoNotOptimize(in.destination);
        benchmark::ClobberMemory();
        ++passes;
    }
    // The guard avoids dividing by zero if the loop body never ran.
    state.counters["allocations/pass"] = passes == 0 ? 0.0 : double(GetThreadAllocationCount() - allocationsBefore) / double(passes);
}
BENCHMARK(BM_ValueBlendAccumulateAndComplete)->Unit(benchmark::kNanosecond);

// The ratios are printed after the table, from the CPU time of the benchmark's thread.
class ValueBlendReporter final : public BenchmarkTimesReporter
{
    void PrintRatios() override {}
};

// The initializer runs for its side effect, registering the pair before main starts. The strings
// have to match the names of the benchmark functions above, blend first and baseline second.
[[maybe_unused]] const bool kValueBlendAccumulateAndCompleteRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_ValueBlendAccumulateAndComplete", "BM_ValueBlendStreamRead");
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<ValueBlendReporter>(argc, argv);
}
