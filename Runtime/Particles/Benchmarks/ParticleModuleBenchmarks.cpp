// The velocity, colour and custom-data module passes against their peers in the same program; each
// ratio the reporter prints after the table is the pass's processor time over its peer's:
// - the force pass (optimized curves, general curves), the velocity limit (magnitude and drag),
//   inherit velocity, external forces (a directional and a radial zone) and the custom data (four
//   optimized curves) over 1,000 particles against a plain scalar loop of the same formulas on the
//   same arrays (aim: at most 1/3 for the optimized paths, about 1 for the general one);
// - the force pass, the colour block, the custom data, the velocity limit, inherit velocity and
//   external forces over 1,000,000 particles against a STREAM-like triad over the bytes the pass
//   moves, 32, 16, 20, 44, 24 and 36 bytes a particle (aim: at most 1/0.6);
// - the colour blocks (over lifetime, by speed) through the breakpoint tables against the
//   current-colour evaluation of every particle from the keys;
// and the heap allocations of one module pass and one render-colour pass after warm-up
// ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/ParticleColorBlocks.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Simulation/ParticlePasses.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

// Its own namespace: the benchmark program's files share compilation batches.
namespace ParticleModuleBench
{
// Measures single particle module passes by calling them directly on generated particles, and
// beside them scalar loops or a memory triad that serve as peers. Inputs come from a fixed seed,
// so a pass and its peer start from equal arrays when their counts agree; constants such as limits
// and strengths are repeated in both and must be changed together. TimePasses drives the loops
// from thread processor time. Ratios are registered by benchmark name during static
// initialization. The last benchmark instead runs several modules together and counts heap
// allocations after a warm-up.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Runs the benchmark loop and returns the mean processor time of this thread per pass in
// nanoseconds. Passes that only need the registered ratio ignore the result.
template<typename Pass>
double TimePasses(benchmark::State& state, Pass&& pass)
{
    const double start = ThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (ThreadNanoseconds() - start) / double(state.iterations());
}


// Gives the storage back through Release, so the handle holds one reference and frees it on every
// way out of a benchmark.
struct ParticleDeleter
{
    void operator()(ParticleSystemParticles* p) const { p->Release(); }
};
using ParticlesHandle = std::unique_ptr<ParticleSystemParticles, ParticleDeleter>;

ParticlesHandle MakeParticles(size_t count)
{
    ParticlesHandle p(ParticleSystemParticles::Create(kMemParticles));
    p->ReserveForCount(count);
    p->Resize(count);
    // The seed is fixed and the draws are made in a fixed order, so two calls with the same count
    // give identical particles. Adding or reordering a draw changes every value after it, for
    // passes and peers alike.
    Rand random(2027);
    for (size_t i = 0; i < count; ++i)
    {
        // All three vectors have components from -10 to 10. The external forces benchmark sets its
        // bounds to that same range.
        for (ParticleFloat3Arrays* v : {&p->position, &p->velocity, &p->moduleVelocity})
        {
            v->x[i] = random.GetFloat() * 20.0f - 10.0f;
            v->y[i] = random.GetFloat() * 20.0f - 10.0f;
            v->z[i] = random.GetFloat() * 20.0f - 10.0f;
        }
        p->size.x[i] = 0.5f + random.GetFloat();
        // Age is a percentage from 0 to 100; the scalar loops multiply it by 0.01 to get curve
        // time.
        p->agePercent[i] = random.GetFloat() * 100.0f;
        p->inverseStartLifetime[i] = 1.0f;
        p->randomSeed[i] = random.Get();
        p->color[i] = ColorRGBA32::FromPacked(random.Get());
    }
    // Has to follow the last write to the arrays, since it works from the values present when it
    // is called.
    p->FillTail();
    return p;
}

// Three keys, two segments: from 0 up to 1 at time 0.4, then down to 0.2 at time 1. This is the
// curve for the optimized path, and the scalar peers read its optimized form directly, so it must
// stay simple enough to have one.
void SetShortCurve(MinMaxCurve& curve, float scalar)
{
    curve.Reset(kMinMaxCurveCurve, scalar);
    const AnimationCurveFloat::KeyframeType keys[3] = {{0.0f, 0.0f, 0.0f, 3.0f}, {0.4f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.2f, -1.0f, 0.0f}};
    curve.EditMaxCurve().SetKeys(keys, 3);
    // Needed after the keys change, because Reset ran before them and the optimized form has to
    // reflect the new keys.
    curve.RefreshOptimizedFlag();
}

// Five keys, four segments, swinging between -1 and 2. This is the curve for the general path,
// where the scalar peer evaluates the keys themselves; with fewer keys it could end up measuring
// the optimized path instead.
void SetLongCurve(MinMaxCurve& curve, float scalar)
{
    curve.Reset(kMinMaxCurveCurve, scalar);
    const AnimationCurveFloat::KeyframeType keys[5] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 1.0f, 0.0f, 0.0f}, {0.5f, -1.0f, 0.0f, 0.0f},
        {0.75f, 2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    curve.EditMaxCurve().SetKeys(keys, 5);
    curve.RefreshOptimizedFlag();
}

// One set of modules with the settings and state that their updates take. Each benchmark builds a
// fresh one and changes only what its pass needs, so no setting leaks from one benchmark to
// another.
struct ModuleBench
{
    std::unique_ptr<ParticleSystemModules> modules = std::make_unique<ParticleSystemModules>();
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
};

double g_Sink = 0.0;
// One frame at 60 frames a second, used by passes and peers alike.
constexpr float kStep = 1.0f / 60.0f;

// a[i] = b[i] + s × c[i] over `bytes` / 12 floats: the bytes the pass moves, in the same run.
void Triad(benchmark::State& state, size_t bytes)
{
    // Each element moves 12 bytes: two floats read and one written. For 32,000,000 bytes that is
    // 2,666,666 elements an array, the remainder of 8 bytes being dropped.
    const size_t n = bytes / 12;
    std::vector<float> a(n, 1.0f), b(n, 2.0f), c(n, 3.0f);
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < n; ++i)
            a[i] = b[i] + 0.5f * c[i];
        benchmark::DoNotOptimize(a.data());
    });
}

// The plain loop: per particle the curve's scalar form (the closed form or the keyed curve), the
// identity space, v += f × dt.
void BM_ForceScalarPeer(benchmark::State& state)
{
    // The benchmark argument picks the curve: 0 for the short one, 1 for the long one.
    const bool general = state.range(0) != 0;
    ParticlesHandle p = MakeParticles(1000);
    MinMaxCurve curves[3];
    for (MinMaxCurve& c : curves)
        general ? SetLongCurve(c, 2.0f) : SetShortCurve(c, 2.0f);
    ParticleSystemParticles& q = *p;
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < 1000; ++i)
        {
            const float t = q.agePercent[i] * 0.01f;
            float f[3];
            // The keyed curve gives the unscaled value, so the loop applies the scalar 2 itself;
            // the optimized form is used as it comes, without a further factor. The velocities are
            // not reset between iterations and go on accumulating.
            for (int c = 0; c < 3; ++c)
                f[c] = general ? curves[c].GetMaxCurve()->curve.EvaluateWithoutCache(t) * 2.0f : curves[c].GetMaxCurve()->optimized.Evaluate(t);
            q.velocity.x[i] += f[0] * kStep;
            q.velocity.y[i] += f[1] * kStep;
            q.velocity.z[i] += f[2] * kStep;
        }
        benchmark::DoNotOptimize(q.velocity.x.data());
    });
}
// The arguments become part of the benchmark names, as in BM_ForceScalarPeer/0, and the ratios
// below refer to those full names.
BENCHMARK(BM_ForceScalarPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ForcePass(benchmark::State& state)
{
    const bool general = state.range(0) != 0;
    ParticlesHandle p = MakeParticles(1000);
    ModuleBench bench;
    ForceModule& force = bench.modules->force;
    for (MinMaxCurve* c : {&force.x, &force.y, &force.z})
        general ? SetLongCurve(*c, 2.0f) : SetShortCurve(*c, 2.0f);
    // The update takes four steps; here they are all equal, as the scalar peer has one step for
    // every particle.
    const float steps[4] = {kStep, kStep, kStep, kStep};
    TimePasses(state, [&] {
        // Called on the module directly over the range from 0 to 1,000, so neither the other
        // modules nor the driver that runs them is in the time.
        force.Update(bench.settings, bench.state, *p, 0, 1000, steps);
        benchmark::DoNotOptimize(p->velocity.x.data());
    });
}
BENCHMARK(BM_ForcePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The limit's plain loop: the exact length, the dampened magnitude, drag by size and speed.
void BM_ClampScalarPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000);
    ParticleSystemParticles& q = *p;
    // Turns the dampening of 0.3 into a fraction for this step: 1 - 0.7^(30/60) is about 0.163.
    // The power makes the result depend on elapsed time, so two half steps dampen as much as one
    // whole step.
    const float d = 1.0f - std::pow(1.0f - 0.3f, 30.0f * kStep);
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < 1000; ++i)
        {
            // The limit applies to the total velocity, so the animated part is added here and
            // taken off again when the result is stored; otherwise it would be counted twice the
            // next time the two are summed.
            float vx = q.velocity.x[i] + q.moduleVelocity.x[i];
            float vy = q.velocity.y[i] + q.moduleVelocity.y[i];
            float vz = q.velocity.z[i] + q.moduleVelocity.z[i];
            float s = std::sqrt(vx * vx + vy * vy + vz * vz);
            // Only speeds above 5 are pulled toward it. A speed of 10 becomes 10 - 5 × 0.163,
            // about 9.18, while a speed of 4 stays 4.
            const float limited = 5.0f < s ? s + (5.0f - s) * d : s;
            // A particle at rest has no direction to scale, and the test avoids dividing by zero.
            float k = s > 0.0f ? limited / s : 0.0f;
            vx *= k;
            vy *= k;
            vz *= k;
            // Drag depends on the speed after limiting, so the length is taken again.
            s = std::sqrt(vx * vx + vy * vy + vz * vz);
            const float half = q.size.x[i] * 0.5f;
            // Drag grows with the disc area and the square of the speed. For size 1 and speed 9.18
            // it is 0.1 × 3.14 × 0.25 × 84.3 / 60, about 0.11, which leaves about 9.07.
            const float drag = 0.1f * 3.14159265f * half * half * s * s * kStep;
            // Clamping at zero keeps strong drag from turning the particle round; it can only stop
            // it.
            k = s > 1e-15f ? std::fmax(0.0f, s - drag) / s : 0.0f;
            q.velocity.x[i] = vx * k - q.moduleVelocity.x[i];
            q.velocity.y[i] = vy * k - q.moduleVelocity.y[i];
            q.velocity.z[i] = vz * k - q.moduleVelocity.z[i];
        }
        benchmark::DoNotOptimize(q.velocity.x.data());
    });
}
BENCHMARK(BM_ClampScalarPeer)->Unit(benchmark::kMicrosecond);

// The limit of 5, dampening of 0.3 and drag of 0.1 repeat the constants of the scalar peer. The
// count is a parameter so that the small run against that peer and the large run against the triad
// measure the same setup.
void RunClampPass(benchmark::State& state, size_t count)
{
    ParticlesHandle p = MakeParticles(count);
    ModuleBench bench;
    ClampVelocityModule& clamp = bench.modules->clampVelocity;
    clamp.magnitude.Reset(kMinMaxCurveScalar, 5.0f);
    clamp.dampen = 0.3f;
    clamp.drag.Reset(kMinMaxCurveScalar, 0.1f);
    const float steps[4] = {kStep, kStep, kStep, kStep};
    TimePasses(state, [&] {
        clamp.Update(bench.settings, bench.state, *p, 0, count, steps);
        benchmark::DoNotOptimize(p->velocity.x.data());
    });
}

void BM_ClampPass(benchmark::State& state)
{
    RunClampPass(state, 1000);
}
BENCHMARK(BM_ClampPass)->Unit(benchmark::kMicrosecond);

// Ages, velocity and the animated velocity read, size read for the drag, velocity written.
void BM_TriadClampBytes(benchmark::State& state)
{
    // In bytes a particle: 4 for the age, 12 and 12 for the two velocities, 4 for one size axis
    // and 12 for the velocity written, 44 in all.
    Triad(state, size_t(1000000) * 44);
}
BENCHMARK(BM_TriadClampBytes)->Unit(benchmark::kMillisecond);

void BM_ClampPassMillion(benchmark::State& state)
{
    RunClampPass(state, 1000000);
}
BENCHMARK(BM_ClampPassMillion)->Unit(benchmark::kMillisecond);


void BM_TriadForceBytes(benchmark::State& state)
{
    Triad(state, size_t(1000000) * 32);
}
BENCHMARK(BM_TriadForceBytes)->Unit(benchmark::kMillisecond);

// Uses only the short curve, so the large run measures the optimized path against memory
// bandwidth; the general path is measured at 1,000 particles only.
void BM_ForcePassMillion(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000000);
    ModuleBench bench;
    ForceModule& force = bench.modules->force;
    for (MinMaxCurve* c : {&force.x, &force.y, &force.z})
        SetShortCurve(*c, 2.0f);
    const float steps[4] = {kStep, kStep, kStep, kStep};
    TimePasses(state, [&] {
        force.Update(bench.settings, bench.state, *p, 0, 1000000, steps);
        benchmark::DoNotOptimize(p->velocity.x.data());
    });
}
BENCHMARK(BM_ForcePassMillion)->Unit(benchmark::kMillisecond);

// The middle colour key at 0.4 divides the gradient into two uneven colour segments, while alpha
// runs over a single one from 1 to 0.2, so colour and alpha keys do not all fall at the same
// times.
void SetColorGradient(MinMaxGradient& gradient)
{
    gradient.Reset(kMinMaxGradientGradient);
    const GradientColorKey colors[3] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{0, 1, 0, 1}, 0.4f}, {ColorRGBAf{0, 0, 1, 1}, 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.2f, 1.0f}};
    gradient.GetMaxGradient()->SetKeys(colors, 3, alphas, 2);
}

void BM_TriadColorBytes(benchmark::State& state)
{
    Triad(state, size_t(1000000) * 16);
}


// Every particle's colour from the keys, one at a time, as the current colour computes it.
void BM_ColorKeysPerParticle(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    ParticlesHandle p = MakeParticles(count);
    ModuleBench bench;
    SetColorGradient(bench.modules->color.gradient);
    // Three entries beyond the count leave room for output rounded up to a multiple of four: 1,001
    // particles would need 1,004. The block benchmark uses the same size.
    std::vector<ColorRGBA32> colors(count + 3);
    const MinMaxGradient& gradient = bench.modules->color.gradient;
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < count; ++i)
        {
            // The value is derived from the particle's stored seed, so it is the same in every
            // pass and no random state is advanced inside the loop.
            const float r = GetParticleRandomValue(p->randomSeed[i], kParticleRandomColor);
            colors[i] = MultiplyColorBytes(p->color[i], EvaluateParticleColor(gradient, p->agePercent[i] * 0.01f, r));
        }
        benchmark::DoNotOptimize(colors.data());
    });
}


void BM_ColorBlock(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    ParticlesHandle p = MakeParticles(count);
    ModuleBench bench;
    // The fill is handed the whole module set instead of this one module, so the module is
    // switched on here; the peer reads the gradient directly and does not need it.
    bench.modules->color.SetEnabled(true);
    SetColorGradient(bench.modules->color.gradient);
    std::vector<ColorRGBA32> colors(count + 3);
    TimePasses(state, [&] {
        FillParticleRenderColors(*p, *bench.modules, colors.data());
        benchmark::DoNotOptimize(colors.data());
    });
}
// Registered together, and not after each function, because benchmarks run in registration order:
// the 1,000-particle pair runs first, then the triad next to the two runs over a million particles
// it is compared with.
BENCHMARK(BM_ColorKeysPerParticle)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorBlock)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriadColorBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorKeysPerParticle)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorBlock)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Measured name first, peer second, and benchmarks with arguments need the suffix. The block over
// a million particles appears twice, once against evaluation from the keys and once against the
// triad.
const bool kRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ForcePass/0", "BM_ForceScalarPeer/0"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ForcePass/1", "BM_ForceScalarPeer/1"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ClampPass", "BM_ClampScalarPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ForcePassMillion", "BM_TriadForceBytes"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ColorBlock/1000", "BM_ColorKeysPerParticle/1000"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ColorBlock/1000000", "BM_ColorKeysPerParticle/1000000"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ColorBlock/1000000", "BM_TriadColorBytes"),
};

// Inherit velocity, the current emitter velocity times a constant half.
void BM_InheritScalarPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000);
    ParticleSystemParticles& q = *p;
    const Vector3f e(3.0f, 0.5f, -1.0f);
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < 1000; ++i)
        {
            // Adds the same (1.5, 0.25, -0.5) to every particle. The animated velocity is not
            // cleared between passes, so it builds up, which leaves the cost of each addition
            // unchanged.
            q.moduleVelocity.x[i] += e.x * 0.5f;
            q.moduleVelocity.y[i] += e.y * 0.5f;
            q.moduleVelocity.z[i] += e.z * 0.5f;
        }
        benchmark::DoNotOptimize(q.moduleVelocity.x.data());
    });
}
BENCHMARK(BM_InheritScalarPeer)->Unit(benchmark::kMicrosecond);

void RunInheritPass(benchmark::State& state, size_t count)
{
    ParticlesHandle p = MakeParticles(count);
    ModuleBench bench;
    // The emitter velocity and the factor of 0.5 must match the scalar peer. World space is set
    // explicitly, so the pass does not depend on the default space of the settings.
    bench.settings.moveWithTransform = kParticleSimulationWorld;
    bench.state.emitterVelocity = Vector3f(3.0f, 0.5f, -1.0f);
    InheritVelocityModule& inherit = bench.modules->inheritVelocity;
    inherit.mode = 1;
    inherit.curve.Reset(kMinMaxCurveScalar, 0.5f);
    TimePasses(state, [&] {
        inherit.Update(bench.settings, bench.state, *p, 0, count);
        benchmark::DoNotOptimize(p->moduleVelocity.x.data());
    });
}

void BM_InheritPass(benchmark::State& state)
{
    RunInheritPass(state, 1000);
}
BENCHMARK(BM_InheritPass)->Unit(benchmark::kMicrosecond);

// The animated velocity read and written.
void BM_TriadInheritBytes(benchmark::State& state)
{
    // In bytes a particle: 12 read and 12 written.
    Triad(state, size_t(1000000) * 24);
}
BENCHMARK(BM_TriadInheritBytes)->Unit(benchmark::kMillisecond);

void BM_InheritPassMillion(benchmark::State& state)
{
    RunInheritPass(state, 1000000);
}
BENCHMARK(BM_InheritPassMillion)->Unit(benchmark::kMillisecond);

// A directional zone along z and a radial zone of radius 8 at the origin.
void BM_ExternalForcesScalarPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000);
    ParticleSystemParticles& q = *p;
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < 1000; ++i)
        {
            // The directional zone adds 2 / 60, about 0.033, to z whatever the position.
            q.velocity.z[i] += 2.0f * kStep;
            // Points from the particle to the centre, so the positive strength pulls inward.
            const float dx = -q.position.x[i], dy = -q.position.y[i], dz = -q.position.z[i];
            const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The falloff 1 - u² reaches zero at radius 8, and the clamp keeps it there beyond;
            // without it, far particles would be pushed outward.
            const float u = std::fmin(1.0f, r / 8.0f);
            // Dividing by r turns the offset into a unit direction, and the test covers a particle
            // exactly at the centre. At (3, 4, 0) r is 5 and u is 0.625, so the speed gained is
            // 0.609 × 3 / 60, about 0.030: -0.018 along x and -0.024 along y.
            const float push = r > 0.0f ? (1.0f - u * u) * 3.0f * kStep / r : 0.0f;
            q.velocity.x[i] += dx * push;
            q.velocity.y[i] += dy * push;
            q.velocity.z[i] += dz * push;
        }
        benchmark::DoNotOptimize(q.velocity.x.data());
    });
}
BENCHMARK(BM_ExternalForcesScalarPeer)->Unit(benchmark::kMicrosecond);

void RunExternalForcesPass(benchmark::State& state, size_t count)
{
    ParticlesHandle p = MakeParticles(count);
    ModuleBench bench;
    bench.settings.moveWithTransform = kParticleSimulationWorld;
    // These bounds enclose every position MakeParticles can produce. If its range changes, the
    // bounds have to follow so that they still describe the particles.
    bench.state.boundsMin = Vector3f(-10.0f, -10.0f, -10.0f);
    bench.state.boundsMax = Vector3f(10.0f, 10.0f, 10.0f);
    WindZoneSample zones[2];
    // Mode 0 is the directional zone and mode 1 the radial one, with the strengths and the radius
    // of the scalar peer.
    zones[0].mode = 0;
    zones[0].direction = Vector3f(0.0f, 0.0f, 1.0f);
    zones[0].strength = 2.0f;
    zones[1].mode = 1;
    zones[1].radius = 8.0f;
    zones[1].strength = 3.0f;
    ParticleSystemUpdateContext context;
    // The context keeps a pointer to this local array, which therefore has to live until the timed
    // loop has ended.
    context.windZones = zones;
    context.windZoneCount = 2;
    const float steps[4] = {kStep, kStep, kStep, kStep};
    TimePasses(state, [&] {
        bench.modules->externalForces.Update(context, bench.settings, bench.state, *p, 0, count, steps);
        benchmark::DoNotOptimize(p->velocity.x.data());
    });
}

void BM_ExternalForcesPass(benchmark::State& state)
{
    RunExternalForcesPass(state, 1000);
}
BENCHMARK(BM_ExternalForcesPass)->Unit(benchmark::kMicrosecond);

// Positions read, velocity read and written.
void BM_TriadExternalForcesBytes(benchmark::State& state)
{
    // In bytes a particle: 12 for the position, 12 for the velocity read and 12 for it written.
    Triad(state, size_t(1000000) * 36);
}
BENCHMARK(BM_TriadExternalForcesBytes)->Unit(benchmark::kMillisecond);

void BM_ExternalForcesPassMillion(benchmark::State& state)
{
    RunExternalForcesPass(state, 1000000);
}
BENCHMARK(BM_ExternalForcesPassMillion)->Unit(benchmark::kMillisecond);

// Four components of stream 0 from the closed forms of four short curves.
void BM_CustomDataScalarPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000);
    // Enabled before the component pointers are taken below, since the arrays of stream 0 must
    // exist by then.
    p->EnableCustomData(0);
    MinMaxCurve curves[4];
    for (MinMaxCurve& c : curves)
        SetShortCurve(c, 2.0f);
    ParticleSystemParticles& q = *p;
    float* out[4] = {q.customData[0].x.data(), q.customData[0].y.data(), q.customData[0].z.data(), q.customData[0].w.data()};
    g_Sink += TimePasses(state, [&] {
        // One component at a time over all the particles, so each inner loop writes a single
        // contiguous array and keeps to one curve.
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < 1000; ++i)
                out[c][i] = curves[c].GetMaxCurve()->optimized.Evaluate(q.agePercent[i] * 0.01f);
        benchmark::DoNotOptimize(out[0]);
    });
}
BENCHMARK(BM_CustomDataScalarPeer)->Unit(benchmark::kMicrosecond);

// Stream 0 from four short curves over `count` particles.
void RunCustomDataPass(benchmark::State& state, size_t count)
{
    ParticlesHandle p = MakeParticles(count);
    p->EnableCustomData(0);
    ModuleBench bench;
    CustomDataModule& custom = bench.modules->customData;
    // Vector mode makes the stream take its four components from curves; each gets the same short
    // curve as the scalar peer.
    custom.mode[0] = kCustomDataVector;
    for (int c = 0; c < 4; ++c)
        SetShortCurve(custom.EditVector(0, c), 2.0f);
    TimePasses(state, [&] {
        custom.Update(*p, 0, count);
        benchmark::DoNotOptimize(p->customData[0].x.data());
    });
}

void BM_CustomDataPass(benchmark::State& state)
{
    RunCustomDataPass(state, 1000);
}
BENCHMARK(BM_CustomDataPass)->Unit(benchmark::kMicrosecond);

void BM_TriadCustomDataBytes(benchmark::State& state)
{
    // In bytes a particle: 4 for the age read and 16 for the four components written.
    Triad(state, size_t(1000000) * 20);
}
BENCHMARK(BM_TriadCustomDataBytes)->Unit(benchmark::kMillisecond);

void BM_CustomDataPassMillion(benchmark::State& state)
{
    RunCustomDataPass(state, 1000000);
}
BENCHMARK(BM_CustomDataPassMillion)->Unit(benchmark::kMillisecond);

// Colour by speed: every particle's speed time and colour from the keys, one at a time.
void BM_ColorBySpeedKeysPerParticle(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000);
    ModuleBench bench;
    SetColorGradient(bench.modules->colorBySpeed.gradient);
    const MinMaxGradient& gradient = bench.modules->colorBySpeed.gradient;
    std::vector<ColorRGBA32> colors(1003);
    const ParticleSystemParticles& q = *p;
    g_Sink += TimePasses(state, [&] {
        for (size_t i = 0; i < 1000; ++i)
        {
            const float sx = q.velocity.x[i] + q.moduleVelocity.x[i];
            const float sy = q.velocity.y[i] + q.moduleVelocity.y[i];
            const float sz = q.velocity.z[i] + q.moduleVelocity.z[i];
            // Maps speeds from 0 to 10 onto gradient time from 0 to 1, clamped at both ends: a
            // speed of 4 gives 0.4, the time of the middle colour key, and anything from 10 upward
            // gives 1. The factor 0.1 is the counterpart of the range set in the block benchmark.
            const float t = std::fmin(1.0f, std::fmax(0.0f, std::sqrt(sx * sx + sy * sy + sz * sz) * 0.1f));
            // The random argument can be a constant because the gradient is a single one, with no
            // second gradient to mix in.
            colors[i] = MultiplyColorBytes(q.color[i], EvaluateParticleColor(gradient, t, 0.0f));
        }
        benchmark::DoNotOptimize(colors.data());
    });
}
BENCHMARK(BM_ColorBySpeedKeysPerParticle)->Unit(benchmark::kMicrosecond);

void BM_ColorBySpeedBlock(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(1000);
    ModuleBench bench;
    SetColorGradient(bench.modules->colorBySpeed.gradient);
    // Must stay in step with the factor 0.1 in the peer; another range would make the two look up
    // different parts of the gradient.
    bench.modules->colorBySpeed.range = Vector2f(0.0f, 10.0f);
    std::vector<ColorRGBA32> colors(1003);
    TimePasses(state, [&] {
        bench.modules->colorBySpeed.UpdateBlock(*p, colors.data());
        benchmark::DoNotOptimize(colors.data());
    });
}
BENCHMARK(BM_ColorBySpeedBlock)->Unit(benchmark::kMicrosecond);

// Runs over 1,000 particles are divided by a per-particle loop, and runs over a million by the
// triad sized for the same pass.
const bool kMoreRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_InheritPass", "BM_InheritScalarPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ExternalForcesPass", "BM_ExternalForcesScalarPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_CustomDataPass", "BM_CustomDataScalarPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_CustomDataPassMillion", "BM_TriadCustomDataBytes"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ClampPassMillion", "BM_TriadClampBytes"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_InheritPassMillion", "BM_TriadInheritBytes"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ExternalForcesPassMillion", "BM_TriadExternalForcesBytes"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ColorBySpeedBlock", "BM_ColorBySpeedKeysPerParticle"),
};

// Reset before each counted pass and read straight after it; the hook only counts calls and
// ignores their size and label.
uint64_t g_Allocations = 0;
void CountAllocation(size_t, MemLabelIdentifier)
{
    ++g_Allocations;
}

// Every module of this set on, one pass and one render-colour pass after a warm-up pass.
void BM_ModuleAllocations(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(4000);
    // Done during setup, so that creating the arrays of the stream is not counted as an allocation
    // of the pass.
    p->EnableCustomData(0);
    ModuleBench bench;
    ParticleSystemModules& m = *bench.modules;
    for (ParticleSystemModule* module : std::initializer_list<ParticleSystemModule*>{&m.force, &m.clampVelocity, &m.inheritVelocity,
             &m.color, &m.colorBySpeed, &m.customData})
        module->SetEnabled(true);
    // All three axes on curves: the force pass takes its optimized-curve lanes.
    SetShortCurve(m.force.x, 1.0f);
    SetShortCurve(m.force.y, -2.0f);
    SetShortCurve(m.force.z, 0.5f);
    m.clampVelocity.dampen = 0.5f;
    m.customData.mode[0] = kCustomDataVector;
    SetColorGradient(m.color.gradient);
    std::vector<ColorRGBA32> colors(4004);
    // The module passes come first, so the render colours are computed from the velocities those
    // passes leave behind.
    const auto once = [&] {
        UpdateParticleModulePasses(m, bench.settings, bench.state, *p, 0, p->GetParticleCount(), kStep);
        FillParticleRenderColors(*p, m, colors.data());
    };
    // Uncounted run that lets buffers made on first use come into being; without it their
    // allocations would be averaged into the result.
    once();
    uint64_t total = 0;
    for (auto _ : state)
    {
        g_Allocations = 0;
        // The hook is in place only around the pass itself, so allocations made by the benchmark
        // loop between iterations are not counted.
        SetAllocationCountHook(&CountAllocation);
        once();
        SetAllocationCountHook(nullptr);
        total += g_Allocations;
    }
    // Averaged over iterations, so even a single allocation in one of many passes gives a value
    // above zero.
    state.counters["allocations"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_ModuleAllocations)->Unit(benchmark::kMicrosecond);
} // namespace ParticleModuleBench
