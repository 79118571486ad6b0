// Evaluation of a 16-key curve at 1,000,000 times through the segment cache (Evaluate) against the
// same times without it (EvaluateWithoutCache: wrap, search and interpolate every time), in one
// program so both see the same compiler flags, machine and times. Each cached run reports
// "x_uncached", its time over the uncached run's time of the same times.
//
// Two orders of the same times: random (the cache is rarely hit: a miss costs the three-neighbour
// check, usually a binary search, and the coefficients) and ascending (a sweep, as particles and
// animation advance, where most evaluations stay inside the cached segment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"

namespace
{
constexpr int kCurveKeyCount = 16;
constexpr size_t kEvaluationCount = 1000000;

struct CurveBenchmarkData
{
    AnimationCurveFloat curve;
    std::vector<float> randomTimes;
    std::vector<float> sortedTimes;

    CurveBenchmarkData()
    {
        std::mt19937 engine(20261217);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        std::vector<Keyframe<float>> keys;
        for (int i = 0; i < kCurveKeyCount; ++i)
            keys.push_back(Keyframe<float>(float(i), value(engine)));
        curve.SetKeys(keys.data(), kCurveKeyCount);
        for (int i = 0; i < kCurveKeyCount; ++i)
            curve.ComputeSmoothSlope(i, 0.0f);
        std::uniform_real_distribution<float> time(0.0f, float(kCurveKeyCount - 1));
        randomTimes.resize(kEvaluationCount);
        for (float& t : randomTimes)
            t = time(engine);
        sortedTimes = randomTimes;
        std::sort(sortedTimes.begin(), sortedTimes.end());
    }
};

const CurveBenchmarkData& GetCurveBenchmarkData()
{
    static const CurveBenchmarkData s_Data;
    return s_Data;
}

// The thread's processor time: on a shared machine, wall time also counts the time others ran.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Per-pass processor time of the uncached runs, by order (0 random, 1 sorted).
double g_UncachedNanosecondsPerPass[2] = {0, 0};

template<bool kCached>
void RunCurveEvaluation(benchmark::State& state, int order)
{
    const CurveBenchmarkData& data = GetCurveBenchmarkData();
    const std::vector<float>& times = order == 0 ? data.randomTimes : data.sortedTimes;
    // A copy per run, so every run starts from an invalid cache.
    const AnimationCurveFloat curve = data.curve;
    const double start = ThreadNanoseconds();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : times)
            sum += kCached ? curve.Evaluate(t) : curve.EvaluateWithoutCache(t);
        benchmark::DoNotOptimize(sum);
    }
    const double perPass = (ThreadNanoseconds() - start) / double(state.iterations());
    if (!kCached)
        g_UncachedNanosecondsPerPass[order] = perPass;
    else if (g_UncachedNanosecondsPerPass[order] > 0)
        state.counters["x_uncached"] = perPass / g_UncachedNanosecondsPerPass[order];
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(times.size()));
}

// Each uncached run is registered before its cached twin, so the ratio has its peer.
void BM_CurveRandomTimesWithoutCache(benchmark::State& state)
{
    RunCurveEvaluation<false>(state, 0);
}
BENCHMARK(BM_CurveRandomTimesWithoutCache)->Unit(benchmark::kMillisecond);

void BM_CurveRandomTimesWithCache(benchmark::State& state)
{
    RunCurveEvaluation<true>(state, 0);
}
BENCHMARK(BM_CurveRandomTimesWithCache)->Unit(benchmark::kMillisecond);

void BM_CurveSortedTimesWithoutCache(benchmark::State& state)
{
    RunCurveEvaluation<false>(state, 1);
}
BENCHMARK(BM_CurveSortedTimesWithoutCache)->Unit(benchmark::kMillisecond);

void BM_CurveSortedTimesWithCache(benchmark::State& state)
{
    RunCurveEvaluation<true>(state, 1);
}
BENCHMARK(BM_CurveSortedTimesWithCache)->Unit(benchmark::kMillisecond);
} // namespace
