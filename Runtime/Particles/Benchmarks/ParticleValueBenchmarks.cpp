// The particle values' hot lookups against their plain peers in the same run (ratios are this
// run's processor time over its peer's, registered just before it):
// - the four-lane 8-bit gradient evaluators over 100,000 particles against a per-particle
//   evaluation of the gradient's keys in floats ("x_keys", aim: at most 1);
// - the animated-property lookup of every name against a linear scan of the same hashes
//   ("x_scan", aim: well below 1);
// - the start-value pass of 100,000 births (constant settings, two random colours) against a
//   STREAM-like write of the same arrays ("x_stream", aim: at most 1 / 0.6), with the heap
//   allocations of one pass after warm-up ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"

namespace
{
// Must stay a multiple of 4, since BM_GradientEvaluate4 walks the arrays in steps of four with no
// tail loop: 100,000 gives 25,000 full groups, while 100,002 would let the last group write two
// colours past the end of out.
constexpr size_t kGradientParticles = 100000;

// Processor time of the calling thread only, so time spent descheduled or in other threads does
// not count. Only the difference of two readings means anything.
double ValueThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Returns the mean nanoseconds of one pass. Whatever the caller does before or after this call,
// such as building inputs or releasing storage, stays outside the two clock readings.
template<typename Pass>
double TimeValuePasses(benchmark::State& state, Pass&& pass)
{
    const double start = ValueThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (ValueThreadNanoseconds() - start) / double(state.iterations());
}

// A peer leaves its time here for the benchmark registered after it. 0 means that the peer has not
// run, for example because a filter left it out, and the ratio counter is then omitted instead of
// dividing by 0. When the library calls a peer several times to settle its iteration count, the
// last call's value stays.
double g_GradientKeysNanoseconds = 0.0;
double g_ScanNanoseconds = 0.0;

// Five colour keys and three alpha keys, blended or held.
void MakeGradient(Gradient& gradient, int32_t mode)
{
    // The colour and alpha keys sit at different times, so one evaluation has to find two separate
    // segments. Blended at time 0.1, the colour lies halfway from red to yellow (green 0.5); at
    // time 0.3, the alpha lies halfway from 1 to 0.5, which is 0.75.
    const GradientColorKey colors[5] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{1, 1, 0, 1}, 0.2f},
        {ColorRGBAf{0, 1, 0, 1}, 0.5f}, {ColorRGBAf{0, 1, 1, 1}, 0.8f}, {ColorRGBAf{0, 0, 1, 1}, 1.0f}};
    const GradientAlphaKey alphas[3] = {{1.0f, 0.0f}, {0.5f, 0.6f}, {0.0f, 1.0f}};
    gradient.SetKeys(colors, 5, alphas, 3);
    gradient.m_Mode = mode;
}

// The fixed seed and the fixed order of draws give each benchmark that builds this the same times
// and randoms, so a ratio compares equal work.
struct GradientInputs
{
    std::vector<float> times = std::vector<float>(kGradientParticles);
    std::vector<float> randoms = std::vector<float>(kGradientParticles);
    GradientInputs()
    {
        Rand random(99);
        for (size_t i = 0; i < kGradientParticles; ++i)
        {
            times[i] = random.GetFloat();
            randoms[i] = random.GetFloat();
        }
    }
};

// Evaluates one blended gradient and ignores the random values. Every argument of
// BM_GradientEvaluate4 is divided by this one time, including the two-gradient case, which has
// twice as many gradients to read.
void BM_GradientKeysPerParticle(benchmark::State& state)
{
    const GradientInputs inputs;
    Gradient gradient;
    MakeGradient(gradient, kGradientModeBlend);
    std::vector<ColorRGBA32> out(kGradientParticles);
    g_GradientKeysNanoseconds = TimeValuePasses(state, [&] {
        for (size_t i = 0; i < kGradientParticles; ++i)
            out[i] = ParticleColorToBytes(gradient.Evaluate(inputs.times[i]));
        benchmark::DoNotOptimize(out.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGradientParticles));
}
BENCHMARK(BM_GradientKeysPerParticle)->Unit(benchmark::kMicrosecond);

// Arg: 1 gradient (blend), 2 gradient (fixed), 3 two gradients (blend), 4 two colours.
void BM_GradientEvaluate4(benchmark::State& state)
{
    const GradientInputs inputs;
    MinMaxGradient gradient;
    const int64_t which = state.range(0);
    // The mode comes first because it decides which gradients exist; the null checks below then
    // fill only those that do.
    gradient.SetMode(which == 3 ? kMinMaxGradientTwoGradients : (which == 4 ? kMinMaxGradientTwoColors : kMinMaxGradientGradient));
    // Two colours keep no gradient.
    if (gradient.GetMaxGradient() != nullptr)
        MakeGradient(*gradient.GetMaxGradient(), which == 2 ? kGradientModeFixed : kGradientModeBlend);
    if (gradient.GetMinGradient() != nullptr)
        MakeGradient(*gradient.GetMinGradient(), kGradientModeBlend);
    gradient.SetMinColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    std::vector<ColorRGBA32> out(kGradientParticles);
    // Each call reads four times and four randoms and writes four colours, so the three pointers
    // have to advance together.
    const double nanoseconds = TimeValuePasses(state, [&] {
        for (size_t i = 0; i < kGradientParticles; i += 4)
            gradient.Evaluate4(inputs.times.data() + i, inputs.randoms.data() + i, out.data() + i);
        benchmark::DoNotOptimize(out.data());
    });
    if (g_GradientKeysNanoseconds > 0.0)
        state.counters["x_keys"] = nanoseconds / g_GradientKeysNanoseconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGradientParticles));
}
BENCHMARK(BM_GradientEvaluate4)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// An animation module that takes the table and drops it.
class BenchmarkAnimationModule : public AnimationModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
};

// The order of setup and teardown matters. The module is installed before the table is created and
// removed after the table is destroyed, and because it is a local, the global pointer to it has to
// be cleared before this function returns.
void BM_PropertyLinearScan(benchmark::State& state)
{
    BenchmarkAnimationModule module;
    SetAnimationModuleInterface(&module);
    ParticleSystemAnimationBinding::Create();
    // A reference into the table itself, so it may be used only until Destroy below.
    const std::vector<AnimatedPropertyEntry>& entries = ParticleSystemAnimationBinding::Get()->GetEntries();
    std::vector<uint32_t> keys;
    for (const AnimatedPropertyEntry& entry : entries)
        keys.push_back(entry.nameHash);
    // The keys come in table order, so with distinct hashes the key at position k costs k + 1
    // comparisons. A table of 100 entries takes 5,050 comparisons per pass, and the cost grows
    // with the square of the table's size.
    g_ScanNanoseconds = TimeValuePasses(state, [&] {
        int32_t found = 0;
        for (uint32_t key : keys)
        {
            for (const AnimatedPropertyEntry& entry : entries)
            {
                if (entry.nameHash == key)
                {
                    // Summing the indices makes each result count; together with DoNotOptimize it
                    // keeps the compiler from dropping the search.
                    found += entry.propertyIndex;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    });
    ParticleSystemAnimationBinding::Destroy();
    SetAnimationModuleInterface(nullptr);
}
BENCHMARK(BM_PropertyLinearScan)->Unit(benchmark::kMicrosecond);

void BM_PropertyLookup(benchmark::State& state)
{
    BenchmarkAnimationModule module;
    SetAnimationModuleInterface(&module);
    ParticleSystemAnimationBinding::Create();
    const ParticleSystemAnimationBinding& table = *ParticleSystemAnimationBinding::Get();
    std::vector<uint32_t> keys;
    for (const AnimatedPropertyEntry& entry : table.GetEntries())
        keys.push_back(entry.nameHash);
    const double nanoseconds = TimeValuePasses(state, [&] {
        int32_t found = 0;
        // The result of Find is dereferenced unchecked, which relies on each key having been taken
        // from this same table.
        for (uint32_t key : keys)
            found += table.Find(key)->propertyIndex;
        benchmark::DoNotOptimize(found);
    });
    if (g_ScanNanoseconds > 0.0)
        state.counters["x_scan"] = nanoseconds / g_ScanNanoseconds;
    ParticleSystemAnimationBinding::Destroy();
    SetAnimationModuleInterface(nullptr);
}
BENCHMARK(BM_PropertyLookup)->Unit(benchmark::kMicrosecond);
constexpr size_t kBirths = 100000;
double g_StreamWriteNanoseconds = 0.0;

// Storage already resized to kBirths, so the passes can write every slot directly. The caller owns
// it and has to call Release.
ParticleSystemParticles* MakeBirthStorage()
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->ReserveForCount(kBirths);
    p->Resize(kBirths);
    return p;
}

// The arrays the start-value pass writes, each written once in a plain loop.
void BM_StartValuesStreamWrite(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeBirthStorage();
    // Thirteen float arrays plus the seeds and colours, at 4 bytes each, make 60 bytes per birth,
    // or 6,000,000 bytes per pass. If the start-value pass comes to write another array, it
    // belongs in this list too, or x_stream compares unequal work.
    g_StreamWriteNanoseconds = TimeValuePasses(state, [&] {
        for (dynamic_array<float>* array : {&p->position.x, &p->position.y, &p->position.z, &p->velocity.x, &p->velocity.y,
                 &p->velocity.z, &p->moduleVelocity.x, &p->moduleVelocity.y, &p->moduleVelocity.z, &p->agePercent,
                 &p->inverseStartLifetime, &p->size.x, &p->rotation.z})
        {
            float* out = array->data();
            for (size_t i = 0; i < kBirths; ++i)
                out[i] = 1.0f;
        }
        // Seeds and colours have other element types than the list above, so they get a loop of
        // their own.
        uint32_t* seeds = p->randomSeed.data();
        ColorRGBA32* colors = p->color.data();
        for (size_t i = 0; i < kBirths; ++i)
        {
            seeds[i] = uint32_t(i);
            colors[i] = ColorRGBA32(255, 255, 255, 255);
        }
        benchmark::DoNotOptimize(p->color.data());
    });
    p->Release();
}
BENCHMARK(BM_StartValuesStreamWrite)->Unit(benchmark::kMicrosecond);

void BM_StartValues(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeBirthStorage();
    InitialModule module;
    module.startColor.Reset(kMinMaxGradientTwoColors);
    module.startColor.SetMinColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    SeedRandom4(module.random, 1234);
    ParticleSystemReadOnlyState settings;
    ParticleEmissionBatch batch;
    // One batch fills the whole storage: its count equals the size set by MakeBirthStorage, and it
    // starts at index 0.
    batch.particleCount = int32_t(kBirths);
    const Matrix4x4f emitter = Matrix4x4f().SetIdentity();
    size_t next = 0;
    // Warm-up: whatever the first pass allocates once falls before the counter is read, so the
    // counter shows only what a repeated pass allocates.
    module.InitializeEmittedParticles(settings, *p, emitter, Vector3f(), batch, next);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    next = 0;
    module.InitializeEmittedParticles(settings, *p, emitter, Vector3f(), batch, next);
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    // The index starts at 0 in each pass, so every pass rewrites the same slots.
    const double nanoseconds = TimeValuePasses(state, [&] {
        size_t index = 0;
        module.InitializeEmittedParticles(settings, *p, emitter, Vector3f(), batch, index);
        benchmark::DoNotOptimize(p->color.data());
    });
    // A pass of 3 ms against a stream write of 2 ms gives 1.5, within the aim of 1 / 0.6, about
    // 1.67.
    if (g_StreamWriteNanoseconds > 0.0)
        state.counters["x_stream"] = nanoseconds / g_StreamWriteNanoseconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBirths));
    p->Release();
}
BENCHMARK(BM_StartValues)->Unit(benchmark::kMicrosecond);
} // namespace
