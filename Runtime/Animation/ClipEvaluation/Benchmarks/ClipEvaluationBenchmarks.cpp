// Clip evaluation against plain peers in the same run, as ratios of processor time:
// - streamed sampling of 300 curves at 1,000 rising times against a bare loop over flat arrays
//   (time, a, b, c, d per key) that walks each curve's keys forward and evaluates the same cubics,
//   and the cost of one sample earlier than the last (a restart from the first frame);
// - dense sampling of 300 curves against a stream pass over the same two rows;
// - HumanPoseBlendAccumulate of four poses and RootMotionOutputAccumulate of four outputs against a
//   stream pass over the same bytes;
// - EvaluateRootMotion of a looping humanoid clip 10,000 times, in the scalar and the four-lane form.
// The ratios are printed after the table; each engine run also reports the heap allocations of its
// passes once warm.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"

namespace
{
// One pass is 1,000 samples of 300 curves, so 300,000 curve evaluations.
constexpr uint32_t kCurves = 300;
constexpr uint32_t kKeysPerCurve = 12;
constexpr uint32_t kSamples = 1000;

// Holds the same curves twice: as the engine's streamed clip and as flat arrays for the plain
// loop. Both come from the keys of one builder, so the two benchmarks evaluate the same cubics.
struct StreamedBench
{
    // Must stay declared before `clip`, whose initializer already allocates from it; members are
    // initialized in declaration order.
    ChainedBlobAllocator blobs{kMemAnimation};
    Clip* clip = CreateClip(blobs);
    ClipSampleCache* cache = nullptr;
    std::vector<float> values = std::vector<float>(kCurves);
    // Per curve its keys: time, a, b, c, d (the held first and last values included).
    std::vector<std::vector<float>> flat = std::vector<std::vector<float>>(kCurves);

    StreamedBench()
    {
        // The fixed seed gives the same curves in each run, which keeps results comparable.
        std::mt19937 engine(300);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(kCurves, 0);
        for (uint32_t c = 0; c < kCurves; ++c)
        {
            AnimationCurveFloat curve;
            // Shifts the keys of a curve by up to 0.006, so that the curves do not all change key
            // at the same time. Curve 8 has c % 7 = 1 and runs from 0.001 to 1.001.
            for (uint32_t k = 0; k < kKeysPerCurve; ++k)
                curve.GetKeys().push_back(Keyframe<float>(float(k) / float(kKeysPerCurve - 1) + 0.001f * float(c % 7),
                    unit(engine), unit(engine), unit(engine)));
            curve.InvalidateCache();
            AddStreamedFloatCurve(*builder, int32_t(c), curve);
        }
        // Copies the keys while the builder still exists. Keys are appended in builder order, and
        // the plain loop needs them in rising time within each curve, since its cursor only moves
        // forward.
        for (const StreamedClipBuilderKey& key : builder->m_Keys)
        {
            const float entry[5] = {key.time, key.c0, key.c1, key.c2, key.c3};
            flat[size_t(key.curve)].insert(flat[size_t(key.curve)].end(), entry, entry + 5);
        }
        WriteStreamedClip(*builder, clip->m_StreamedClip, blobs);
        DestroyStreamedClipBuilder(builder);
        // Comes after the streamed data is written, because the cache is created from the finished
        // clip.
        cache = CreateClipSampleCache(*clip, blobs);
    }
};

StreamedBench& GetStreamed()
{
    // Built on the first call, which the benchmarks make before their timed loop, so the setup is
    // not measured. The cache is shared too, so it keeps the position that the previous benchmark
    // left.
    static StreamedBench s_Bench;
    return s_Bench;
}

float SampleTime(uint32_t i)
{
    // Runs from 0 to 0.999 and never reaches 1.
    return float(i) / float(kSamples);
}


// The peer for BM_StreamedSampling: one cursor per curve, no clip structure and no shared key
// stream.
void BM_StreamedPlainLoop(benchmark::State& state)
{
    StreamedBench& bench = GetStreamed();
    std::vector<uint32_t> cursor(kCurves);
    std::vector<float> values(kCurves);
    for (auto _ : state)
    {
        // A pass starts again at time 0, and a cursor cannot step back, so the cursors return to
        // the first key.
        std::fill(cursor.begin(), cursor.end(), 0u);
        for (uint32_t i = 0; i < kSamples; ++i)
        {
            const float t = SampleTime(i);
            for (uint32_t c = 0; c < kCurves; ++c)
            {
                const std::vector<float>& keys = bench.flat[c];
                uint32_t k = cursor[c];
                // Moves on while a next key exists and has already begun; a key whose time equals
                // t counts as begun. With 60 floats, or 12 keys, k stops at 11 because 5 * 12 is
                // not below 60.
                while (5 * (k + 1) < keys.size() && keys[5 * (k + 1)] <= t)
                    ++k;
                cursor[c] = k;
                const float* key = &keys[5 * k];
                // The cubic is in time since its own key, not in clip time. With a, b, c, d = 1,
                // 2, 3, 4 and u = 0.5 the next line gives ((0.5 + 2) * 0.5 + 3) * 0.5 + 4 = 6.125.
                const float u = t - key[0];
                values[c] = ((key[1] * u + key[2]) * u + key[3]) * u + key[4];
            }
            // Makes the results count as used; otherwise the compiler could drop the evaluation.
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kCurves);
}
BENCHMARK(BM_StreamedPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_StreamedSampling(benchmark::State& state)
{
    StreamedBench& bench = GetStreamed();
    // One sample before the count is taken, so that work done only on first use stays out of the
    // allocation counter.
    SampleClip(*bench.clip, 0.5f, *bench.cache, bench.values.data());
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    for (auto _ : state)
    {
        // The times rise within a pass, but the next pass begins at 0 again, so a pass also
        // carries the cost of one restart.
        for (uint32_t i = 0; i < kSamples; ++i)
        {
            SampleClip(*bench.clip, SampleTime(i), *bench.cache, bench.values.data());
            benchmark::DoNotOptimize(bench.values.data());
        }
    }
    // A total over the iterations of the run, not a figure per pass.
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kCurves);
}
BENCHMARK(BM_StreamedSampling)->Unit(benchmark::kMicrosecond);

void BM_StreamedSeekBack(benchmark::State& state)
{
    StreamedBench& bench = GetStreamed();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Puts the cache ahead of 0.9 before each timed sample. Without it, the second iteration
        // would sample 0.9 after 0.9 and measure no step back.
        SampleClip(*bench.clip, 0.95f, *bench.cache, bench.values.data());
        state.ResumeTiming();
        // Earlier than the last: the walk starts again from the first frame.
        SampleClip(*bench.clip, 0.9f, *bench.cache, bench.values.data());
        benchmark::DoNotOptimize(bench.values.data());
    }
}
BENCHMARK(BM_StreamedSeekBack)->Unit(benchmark::kMicrosecond);

// A clip with dense data only, shared by the dense benchmark and its stream peer, which reads the
// sample array directly.
struct DenseBench
{
    ChainedBlobAllocator blobs{kMemAnimation};
    Clip* clip = CreateClip(blobs);
    ClipSampleCache* cache = nullptr;
    std::vector<float> values = std::vector<float>(kCurves);

    DenseBench()
    {
        // 31 frames at 30 per second span exactly one second. The last sample time, 0.999, falls
        // at frame 29.97, so a following row exists for every sample.
        clip->m_DenseClip.m_FrameCount = 31;
        clip->m_DenseClip.m_CurveCount = kCurves;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        AllocateBlobArray(clip->m_DenseClip.m_SampleArray, 31 * kCurves, blobs);
        // 97 does not divide the 300 values of a row, so neighbouring rows differ and
        // interpolation has something to do: curve 0 holds 0 in row 0 and 0.09 in row 1, since 300
        // % 97 = 9.
        for (uint32_t i = 0; i < 31 * kCurves; ++i)
            clip->m_DenseClip.m_SampleArray[i] = float(i % 97) * 0.01f;
        cache = CreateClipSampleCache(*clip, blobs);
    }
};

DenseBench& GetDense()
{
    static DenseBench s_Bench;
    return s_Bench;
}


void BM_DenseStreamRead(benchmark::State& state)
{
    DenseBench& bench = GetDense();
    const float* samples = bench.clip->m_DenseClip.m_SampleArray.data();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kSamples; ++i)
        {
            // Picks the row that the sample time falls in: i = 500 gives 15 and i = 999 gives 29.
            // Row 30 is thus the last one read, through r1.
            const uint32_t row = (i * 30 / kSamples) % 30;
            const float* r0 = samples + row * kCurves;
            const float* r1 = r0 + kCurves;
            // The weight is a constant, so this pass has the memory traffic and arithmetic of
            // interpolation without working out a fraction from the time.
            for (uint32_t c = 0; c < kCurves; ++c)
                bench.values[c] = r0[c] + (r1[c] - r0[c]) * 0.5f;
            benchmark::DoNotOptimize(bench.values.data());
        }
    }
}
BENCHMARK(BM_DenseStreamRead)->Unit(benchmark::kMicrosecond);

void BM_DenseSampling(benchmark::State& state)
{
    DenseBench& bench = GetDense();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kSamples; ++i)
        {
            SampleClip(*bench.clip, SampleTime(i), *bench.cache, bench.values.data());
            benchmark::DoNotOptimize(bench.values.data());
        }
    }
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
}
BENCHMARK(BM_DenseSampling)->Unit(benchmark::kMicrosecond);

// Four poses and four root motion outputs, and a stream pass over the same bytes.
struct BlendBench
{
    HumanPose poses[4];
    HumanPose accumulator;
    RootMotionOutput outputs[4];
    RootMotionOutput motion;
    BlendBench()
    {
        std::mt19937 engine(4);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int k = 0; k < 4; ++k)
        {
            // Clearing first gives the fields that are not filled below a defined value, which
            // matters because StreamRecords reads the record from end to end.
            HumanPoseClear(poses[k]);
            for (float& v : poses[k].m_DoFArray)
                v = unit(engine);
            // Not of unit length, but with w at 1 the length lies between 1 and 2, so it can never
            // be zero.
            poses[k].m_RootX.q = BlobFloat4{unit(engine), unit(engine), unit(engine), 1.0f};
            RootMotionOutputClear(outputs[k]);
            outputs[k].velocity = BlobFloat4{unit(engine), unit(engine), unit(engine), 0.0f};
        }
    }
};

BlendBench& GetBlend()
{
    static BlendBench s_Bench;
    return s_Bench;
}

// Treats a record as a plain run of floats and sums a quarter of each of the four sources into the
// destination. It ignores what the fields mean, so it measures the memory and arithmetic cost of
// blending and not a valid pose.
template<typename Record>
void StreamRecords(benchmark::State& state, const Record (&records)[4], Record& destination)
{
    constexpr size_t kFloats = sizeof(Record) / sizeof(float);
    float* to = reinterpret_cast<float*>(&destination);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kFloats; ++i)
            to[i] = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const float* from = reinterpret_cast<const float*>(&records[k]);
            for (size_t i = 0; i < kFloats; ++i)
                to[i] += 0.25f * from[i];
        }
        benchmark::DoNotOptimize(to);
        // Together with the line above, forces the writes to memory in each iteration, although
        // nothing here reads the destination.
        benchmark::ClobberMemory();
    }
}


void BM_HumanPoseStreamRead(benchmark::State& state)
{
    BlendBench& bench = GetBlend();
    StreamRecords(state, bench.poses, bench.accumulator);
}
BENCHMARK(BM_HumanPoseStreamRead)->Unit(benchmark::kNanosecond);

void BM_HumanPoseBlendAccumulate(benchmark::State& state)
{
    BlendBench& bench = GetBlend();
    for (auto _ : state)
    {
        // Begin, four accumulations and End form one blend and must keep this order. The weights
        // of 0.25 add up to the 1.0 handed to End.
        HumanPoseBlendBegin(bench.accumulator);
        for (int k = 0; k < 4; ++k)
            HumanPoseBlendAccumulate(bench.accumulator, bench.poses[k], 0.25f);
        HumanPoseBlendEnd(bench.accumulator, 1.0f);
        benchmark::DoNotOptimize(&bench.accumulator);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HumanPoseBlendAccumulate)->Unit(benchmark::kNanosecond);

void BM_RootMotionStreamRead(benchmark::State& state)
{
    BlendBench& bench = GetBlend();
    StreamRecords(state, bench.outputs, bench.motion);
}
BENCHMARK(BM_RootMotionStreamRead)->Unit(benchmark::kNanosecond);

void BM_RootMotionOutputAccumulate(benchmark::State& state)
{
    BlendBench& bench = GetBlend();
    // Built once outside the timed loop, so the mask's construction is not part of the measured
    // blend.
    const HumanPoseMask full = HumanPoseMaskFull();
    for (auto _ : state)
    {
        RootMotionOutputBlendBegin(bench.motion);
        for (int k = 0; k < 4; ++k)
            RootMotionOutputAccumulate(bench.motion, bench.outputs[k], true, true, full, 0.25f);
        RootMotionOutputBlendEnd(bench.motion, true, true, full, 1.0f);
        benchmark::DoNotOptimize(&bench.motion);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootMotionOutputAccumulate)->Unit(benchmark::kNanosecond);

using EvaluateRootMotionForm = void (*)(const ClipMuscleConstant&, const ClipEvaluationInput&, const float*, const float*,
    RootMotionOutput&, bool);

// Runs either form on identical data through a function pointer, so both pay for the same indirect
// call and their ratio compares only the evaluation.
void EvaluateLoopingClip(benchmark::State& state, EvaluateRootMotionForm evaluate)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    ClipMuscleConstant constant;
    // Maps the first 14 slots straight to values 0 to 13: two transforms of seven values each,
    // with the quaternion's w at 6 and 13.
    for (uint32_t i = 0; i < 14; ++i)
        constant.m_IndexArray[i] = int32_t(i);
    AllocateBlobArray(constant.m_ValueArrayDelta, 14, blobs);
    for (uint32_t i = 0; i < 14; ++i)
        constant.m_ValueArrayDelta[i] = ValueDelta{i == 6 || i == 13 ? 1.0f : 0.0f, i == 6 || i == 13 ? 1.0f : 0.5f};
    // With both flags on, the evaluation takes its looping and loop-blending paths.
    constant.m_LoopTime = true;
    constant.m_LoopBlend = true;
    // The sampled values stay the same for all 10,000 evaluations and only the times move, so
    // curve sampling does not enter the measurement.
    float previous[14], current[14];
    for (uint32_t i = 0; i < 14; ++i)
    {
        previous[i] = i == 6 || i == 13 ? 1.0f : 0.1f;
        current[i] = i == 6 || i == 13 ? 1.0f : 0.2f;
    }
    ClipEvaluationInput input;
    RootMotionOutput output;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (int i = 0; i < 10000; ++i)
        {
            // Derived from i and not summed up, so rounding errors do not pile up. The steps are
            // 0.01 long and end near 100.
            input.previousTime = float(i) * 0.01f;
            input.time = input.previousTime + 0.01f;
            evaluate(constant, input, previous, current, output, true);
            benchmark::DoNotOptimize(&output);
        }
        // Adds up only what the inner loop allocated; the setup above is left out.
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocations"] = double(allocations);
}

void BM_RootMotionOfALoopingClip(benchmark::State& state)
{
    EvaluateLoopingClip(state, &EvaluateRootMotion);
}
BENCHMARK(BM_RootMotionOfALoopingClip)->Unit(benchmark::kMillisecond);

void BM_RootMotionOfALoopingClip4(benchmark::State& state)
{
    EvaluateLoopingClip(state, &EvaluateRootMotion4);
}
BENCHMARK(BM_RootMotionOfALoopingClip4)->Unit(benchmark::kMillisecond);

// The ratios are printed after the table, from the CPU time of the benchmark's thread.
class ClipEvaluationReporter final : public BenchmarkTimesReporter
{
    // Adds no output of its own; the pairs to compare are registered below.
    void PrintRatios() override {}
};

// Registration happens while globals are initialized, before main runs. The names are plain
// strings and must match the benchmark functions. The first is divided by the second, so 2 means
// the engine takes twice its peer's time.
[[maybe_unused]] const bool kStreamedSamplingRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_StreamedSampling", "BM_StreamedPlainLoop");
[[maybe_unused]] const bool kDenseSamplingRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_DenseSampling", "BM_DenseStreamRead");
[[maybe_unused]] const bool kHumanPoseBlendAccumulateRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_HumanPoseBlendAccumulate", "BM_HumanPoseStreamRead");
[[maybe_unused]] const bool kRootMotionOutputAccumulateRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_RootMotionOutputAccumulate", "BM_RootMotionStreamRead");
// The four-lane form's share of the scalar form's time; its speed-up is the inverse.
[[maybe_unused]] const bool kRootMotionLaneRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_RootMotionOfALoopingClip4", "BM_RootMotionOfALoopingClip");
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<ClipEvaluationReporter>(argc, argv);
}
