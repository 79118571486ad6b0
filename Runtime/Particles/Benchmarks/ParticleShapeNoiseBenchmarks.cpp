// The shape, lifetime, speed and noise modules over 100,000 particles against their plain peers in
// the same run (the program's reporter prints each ratio of the pair's times after the run):
// - shape emission of a box, a sphere, a cone and a circle spread over a burst against a scalar
//   loop of the same formulas drawing from four scalar generators (aim: at most 1/3);
// - size over lifetime, size by speed, rotation over lifetime and rotation by speed against plain
//   scalar loops of their formulas (aim: at most 1/3);
// - the size chain (size over lifetime then by speed) and a constant velocity over lifetime
//   against STREAM-like passes over the same arrays (aim: at most 1 / 0.6);
// - the noise update of one core against the same field sampled by a plain loop without jobs
//   and on 1, 3 and 7 workers against one core, with samples a second;
// - the heap allocations of one pass after warm-up ("allocations", aim 0; the noise jobs' records
//   fit on the stack up to about 15,000 particles and come from the temporary label above).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/Noise/NoiseField.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// Times particle modules against hand-written loops over identical data. Each benchmark builds the
// same 100,000 particles with MakeStorage, hands its pass to TimeShapePasses, which runs the
// library's loop, then reports rates and releases the storage. Peers for the shape and lifetime
// groups are paired by the benchmark argument, so index 2 must mean the same case on both sides.
// Benchmarks that report allocations run one pass to warm up and one counted pass before the timed
// loop. Nothing resets the storage between passes, so a pass that adds to a field keeps adding to
// it.
constexpr size_t kParticles = 100000;

// Processor time of the calling thread alone: time spent descheduled or in other threads does not
// count. A double holds whole nanoseconds exactly up to 2^53, about 104 days.
double ShapeThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Wall time for the worker runs: the work leaves the calling thread.
double ShapeWallNanoseconds()
{
    timespec now;
    // The monotonic clock is not stepped when the system date is set, so a difference of two
    // readings stays meaningful.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Runs the pass once for each iteration the library asks for and returns the mean clock
// nanoseconds of one. The library lets a state be iterated only once, so a benchmark calls this a
// single time, with set-up and warm-up before it and everything that reads state.iterations()
// after it.
template<typename Pass>
double TimeShapePasses(benchmark::State& state, Pass&& pass, double (*clock)() = &ShapeThreadNanoseconds)
{
    const double start = clock();
    for (auto _ : state)
        pass();
    return (clock() - start) / double(state.iterations());
}

// Returns storage the caller owns and must Release. The contents depend only on the index, so
// peers start from equal data.
ParticleSystemParticles* MakeStorage()
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->EnableCurrentSize();
    p->EnableAngularVelocity();
    p->EnableNoiseValue();
    p->ReserveForCount(kParticles);
    p->Resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        // The three periods are primes whose product, 716,539, exceeds the particle count, so no
        // two particles start at the same position.
        p->position.x[i] = float(i % 97) * 0.3f;
        p->position.y[i] = float(i % 89) * -0.2f;
        p->position.z[i] = float(i % 83) * 0.1f;
        // With y and z at 0.5 the speed is about 0.71 when i % 7 is 0 and at least 1.22 otherwise,
        // so the by-speed size oracle sees values on both sides of its clamp at 1.
        p->velocity.x[i] = float(i % 7);
        p->velocity.y[i] = p->velocity.z[i] = 0.5f;
        p->moduleVelocity.x[i] = p->moduleVelocity.y[i] = p->moduleVelocity.z[i] = 0.0f;
        p->rotation.z[i] = p->angularVelocity.z[i] = 0.0f;
        p->size.x[i] = 1.0f;
        p->currentSize.x[i] = 1.0f;
        // The product is cut to its low 32 bits. The multiplier is odd, so different indices keep
        // different seeds: 1 gives 2654435761 and 2 wraps to 1013904226.
        p->randomSeed[i] = uint32_t(i * 2654435761u);
        // Ages are percentages from 0 to 99, so no particle has reached the end of its life.
        p->agePercent[i] = float(i % 100);
        p->inverseStartLifetime[i] = 0.5f;
    }
    return p;
}

// ---------------------------------------------------------------- shape emission

struct ShapeCase
{
    int32_t type;
    int32_t arcMode;
};
// The position in this table is the benchmark argument. Both shape benchmarks register 0 to 3, so
// a new case needs both ranges extended. Only the circle uses arc mode 3, which the oracle answers
// by stepping the angle with the particle index instead of drawing it.
constexpr ShapeCase kShapeCases[] = {{ShapeModule::kShapeBox, 0}, {ShapeModule::kShapeSphere, 0}, {ShapeModule::kShapeCone, 0},
    {ShapeModule::kShapeCircle, 3}};

// Shared by the oracle and the module run so that both measure the same settings. A thickness of
// 0.5 makes the oracle fill a shell rather than the whole shape, and the number given to OnPlay is
// also the seed of the oracle's first generator.
void SetUpShape(ShapeModule& m, const ShapeCase& c)
{
    m.SetEnabled(true);
    m.type = c.type;
    m.arc.mode = c.arcMode;
    m.radiusThickness = 0.5f;
    m.OnPlay(1234);
}

// The same formulas one particle at a time, lane j's draws from a scalar generator of its own.
void OracleShapePass(const ShapeModule& m, ParticleSystemParticles& p, Rand lanes[4])
{
    // Everything that does not change from particle to particle is worked out once before the
    // loop, leaving only the draws, the shape formula and the finish to be timed per particle.
    Matrix4x4f shape;
    // The module's rotation is in degrees; the factor is pi / 180.
    shape.SetTRS(m.position, EulerToQuaternion(m.rotation * 0.017453292f, kOrderZXY), m.scale);
    const Matrix4x4f emitter = Matrix4x4f().SetIdentity();
    const float r = m.radius.value;
    // The inner bound as a fraction of the full volume or area, not of the radius. Thickness 0.5
    // gives 0.5, and thickness 1 gives 0.01 instead of 0.
    const float inner = std::fmax(1.0f - m.radiusThickness, 0.01f);
    const float angle = m.angle / 360.0f * 6.2831855f;
    const float sinA = ParticleFastSin(angle);
    const float cosA = ParticleFastCos(angle);
    const float arc = m.arc.value / 360.0f * 6.2831855f;
    for (size_t i = 0; i < kParticles; ++i)
    {
        // Particle i draws from generator i % 4, so generator 0 serves particles 0, 4, 8 and so
        // on, 25,000 in a pass. The generators belong to the caller and carry on between passes,
        // so each pass draws new numbers.
        Rand& g = lanes[i % 4];
        const auto draw = [&g] { return Rand::ToFloat(g.Get()); };
        // The direction defaults to +z. Only the box keeps it; the other shapes overwrite all
        // three components.
        float x = 0.0f, y = 0.0f, z = 0.0f, dx = 0.0f, dy = 0.0f, dz = 1.0f;
        if (m.type == ShapeModule::kShapeBox)
        {
            // The first draw goes to z and the last to x. Separate declarators are evaluated left
            // to right, which fixes that order; as arguments of one call the draws could happen in
            // any order.
            const float u1 = draw(), u2 = draw(), u3 = draw();
            // Centres the unit box on the origin: a draw of 0 lands at 0.5 and a draw near 1 at
            // about -0.5.
            x = 0.5f - u3;
            y = 0.5f - u2;
            z = 0.5f - u1;
        }
        else if (m.type == ShapeModule::kShapeSphere)
        {
            // A height spread evenly over -1 to 1, with an even angle around the axis, covers the
            // sphere's surface evenly.
            const float zz = 1.0f - 2.0f * draw();
            const float phi = (1.0f - draw()) * 6.2831855f;
            const float w = draw();
            // The radius of the unit sphere's ring at height zz.
            const float s = std::sqrt(1.0f - zz * zz);
            // Blends between the inner volume fraction and 1, then takes the cube root so that
            // points fill the shell evenly by volume. With inner at 0.5 the distance runs from
            // about 0.79 to 1 times the radius.
            const float c = ParticleFastCubeRoot(w * inner + (1.0f - w));
            // The position doubles as the outward direction; its length does not matter because
            // the finish normalises it.
            x = dx = ParticleFastCos(phi) * s * c * r;
            y = dy = ParticleFastSin(phi) * s * c * r;
            z = dz = zz * c * r;
        }
        else if (m.type == ShapeModule::kShapeCone)
        {
            const float theta = (1.0f - draw()) * arc;
            const float u = draw();
            // The square root spreads points evenly by area over the base disc. With inner at 0.5,
            // rho runs from about 0.71 to 1.
            const float rho = std::sqrt(u * inner + (1.0f - u));
            const float cx = rho * ParticleFastCos(theta), cy = rho * ParticleFastSin(theta);
            x = r * cx;
            y = r * cy;
            // The sideways part grows with the distance from the axis, so a particle at the rim
            // leaves at the full cone angle and one nearer the centre leaves closer to +z.
            dx = cx * sinA;
            dy = cy * sinA;
            dz = cosA;
        }
        else
        {
            // The angle comes from the index, so particle 25,000 sits about a quarter of the way
            // round the arc and the last one stops just short of its end.
            const float theta = float(i) * ParticleReciprocal(float(kParticles)) * arc;
            const float u = draw();
            // A straight blend of radii without a square root, so points are denser towards the
            // inner edge. The floor of 0.01 is a length here, not a fraction as in inner.
            const float rr = u * std::fmax(r - m.radiusThickness * r, 0.01f) + (1.0f - u) * r;
            x = dx = rr * ParticleFastCos(theta);
            y = dy = rr * ParticleFastSin(theta);
            z = dz = 0.0f;
        }
        // The finish: the direction normalised, both through the shape and emitter matrices.
        const float scale = ParticleReciprocalSqrt(dx * dx + dy * dy + dz * dz);
        // The shape matrix treats the sample as a point, the emitter matrix treats the result as a
        // vector, and the outcome is an offset added to the position already stored. Positions
        // therefore drift from pass to pass, while velocities are overwritten.
        const Vector3f offset = emitter.MultiplyVector3(shape.MultiplyPoint3(Vector3f(x, y, z)));
        Vector3f turned = shape.MultiplyVector3(Vector3f(dx * scale, dy * scale, dz * scale));
        // The shape's scale can change the vector's length, so it is normalised a second time.
        turned = turned * ParticleReciprocalSqrt(SqrMagnitude(turned));
        const Vector3f direction = emitter.MultiplyVector3(turned);
        p.position.x[i] += offset.x;
        p.position.y[i] += offset.y;
        p.position.z[i] += offset.z;
        p.velocity.x[i] = direction.x;
        p.velocity.y[i] = direction.y;
        p.velocity.z[i] = direction.z;
    }
}

void BM_ShapeEmissionScalarOracle(benchmark::State& state)
{
    const size_t index = size_t(state.range(0));
    ParticleSystemParticles* p = MakeStorage();
    ShapeModule m;
    SetUpShape(m, kShapeCases[index]);
    // Four generators with seeds 367 apart, created outside the timed pass so that seeding is not
    // measured.
    Rand lanes[4] = {Rand(1234), Rand(1234 + 367), Rand(1234 + 734), Rand(1234 + 1101)};
    TimeShapePasses(state, [&] {
        OracleShapePass(m, *p, lanes);
        benchmark::DoNotOptimize(p->velocity.x.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    p->Release();
}
// DenseRange includes both ends: 0 to 3 are the four entries of kShapeCases, and a larger argument
// would read past the table.
BENCHMARK(BM_ShapeEmissionScalarOracle)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_ShapeEmission(benchmark::State& state)
{
    const size_t index = size_t(state.range(0));
    ParticleSystemParticles* p = MakeStorage();
    ShapeModule m;
    SetUpShape(m, kShapeCases[index]);
    const Matrix4x4f emitter = Matrix4x4f().SetIdentity();
    const auto pass = [&] {
        // Every particle in the storage is treated as newly emitted, from index 0 up to the full
        // count.
        m.PlaceNewParticles(*p, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmissionTiming(), emitter, 0, false, int32_t(kParticles));
    };
    // Warm-up: memory that only a first pass has to obtain is kept out of the count below.
    pass();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    pass();
    // A plain counter is reported as it stands, not divided by the iterations, so this is the
    // figure for the single pass between the two readings.
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    TimeShapePasses(state, [&] {
        pass();
        benchmark::DoNotOptimize(p->velocity.x.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    p->Release();
}
BENCHMARK(BM_ShapeEmission)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- lifetime and speed modules

enum LifetimeModule
{
    // The values are the benchmark arguments 0 to 3, so their order ties each oracle run to its
    // module run.
    kSizeOverLifetime = 0,
    kSizeBySpeed,
    kRotationOverLifetime,
    kRotationBySpeed,
};

// Each module's formula one particle at a time with the settings the measured run uses (the
// default ramp for the sizes, a rate between two constants for the rotations), through the scalar
// curve evaluation.
struct LifetimeSettings
{
    MinMaxCurve ramp;
    MinMaxCurve rate;
    // The rate varies per particle between 0.5 and 1. BM_LifetimeModule sets its two rotation
    // curves with the same calls; change both together or the pair stops comparing equal work.
    LifetimeSettings()
    {
        ramp.Reset(kMinMaxCurveCurve, 1.0f);
        rate.Reset(kMinMaxCurveTwoScalars, 1.0f);
        rate.SetMinScalar(0.5f);
    }
};

// The size cases rebuild currentSize from the unchanged start size, so repeating a pass gives the
// same result. The rotation cases add to angularVelocity, which keeps accumulating.
void OracleLifetimePass(int module, const LifetimeSettings& settings, ParticleSystemParticles& p)
{
    for (size_t i = 0; i < kParticles; ++i)
    {
        const uint32_t seed = p.randomSeed[i];
        if (module == kSizeOverLifetime || module == kSizeBySpeed)
        {
            // Percent to the curve's 0 to 1 range: age 50 is evaluated at 0.5.
            float t = p.agePercent[i] * 0.01f;
            if (module == kSizeBySpeed)
            {
                const float vx = p.velocity.x[i] + p.moduleVelocity.x[i];
                const float vy = p.velocity.y[i] + p.moduleVelocity.y[i];
                const float vz = p.velocity.z[i] + p.moduleVelocity.z[i];
                const float u = std::sqrt(vx * vx + vy * vy + vz * vz);
                // Speed is clamped to 0 to 1 and used directly as the curve time: particle 0 gives
                // about 0.71, particle 1 about 1.22 and so 1. A NaN fails the first comparison and
                // becomes 0.
                t = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
            }
            // Each module has its own random property, so the same seed is looked up under the
            // constant of the module being imitated.
            const float r = GetParticleRandomValue(seed, module == kSizeOverLifetime ? SizeModule::kRandomProperty : SizeBySpeedModule::kRandomProperty);
            const float factor = settings.ramp.Evaluate(t, r);
            // A negative or NaN factor becomes 0, so a size never turns negative through the
            // curve.
            p.currentSize.x[i] = p.size.x[i] * (factor > 0.0f ? factor : 0.0f);
        }
        else
        {
            const float direction = 0.0f < GetParticleRandomValue(seed, RotationModule::kRandomDirection) ? 1.0f : -1.0f;
            const float r = GetParticleRandomValue(seed, module == kRotationOverLifetime ? RotationModule::kRandomValue : RotationBySpeedModule::kRandomValue);
            // The by-speed case also passes the age, because a rate between two constants does not
            // depend on the curve time. With a real curve here the choice of time would matter.
            p.angularVelocity.z[i] += settings.rate.Evaluate(p.agePercent[i] * 0.01f, r) * direction;
        }
    }
}

void BM_LifetimeModuleScalarOracle(benchmark::State& state)
{
    const int module = int(state.range(0));
    ParticleSystemParticles* p = MakeStorage();
    const LifetimeSettings settings;
    TimeShapePasses(state, [&] {
        OracleLifetimePass(module, settings, *p);
        // The module index decides which array is written, so both are kept observable and the
        // optimiser cannot discard the stores.
        benchmark::DoNotOptimize(p->currentSize.x.data());
        benchmark::DoNotOptimize(p->angularVelocity.z.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    p->Release();
}
BENCHMARK(BM_LifetimeModuleScalarOracle)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_LifetimeModule(benchmark::State& state)
{
    const int module = int(state.range(0));
    ParticleSystemParticles* p = MakeStorage();
    SizeModule size;
    SizeBySpeedModule sizeBySpeed;
    RotationModule rotation;
    rotation.curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    rotation.curve.SetMinScalar(0.5f);
    RotationBySpeedModule rotationBySpeed;
    rotationBySpeed.curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    rotationBySpeed.curve.SetMinScalar(0.5f);
    // The modules are called directly on the whole range. The switch runs once per pass, not per
    // particle, so its cost is negligible beside the work.
    const auto pass = [&] {
        switch (module)
        {
            case kSizeOverLifetime: size.UpdateCurrentSizes(*p, 0, kParticles); break;
            case kSizeBySpeed: sizeBySpeed.UpdateCurrentSizes(*p, 0, kParticles, false); break;
            case kRotationOverLifetime: rotation.Update(*p, 0.0f, 0, kParticles); break;
            default: rotationBySpeed.Update(*p, 0.0f, 0, kParticles); break;
        }
    };
    pass();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    pass();
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    TimeShapePasses(state, [&] {
        pass();
        benchmark::DoNotOptimize(p->currentSize.x.data());
        benchmark::DoNotOptimize(p->angularVelocity.z.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    p->Release();
}
BENCHMARK(BM_LifetimeModule)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the size chain

// a = b + s × c over the bytes the chain touches: the age, the seed, the start and current sizes
// and the three velocity components.
void BM_SizeChainTriad(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    TimeShapePasses(state, [&] {
        // __restrict promises that the arrays do not overlap, which lets the compiler vectorise
        // the loop without overlap checks. It holds because each pointer is the start of a
        // different particle array.
        float* __restrict out = p->currentSize.x.data();
        const float* __restrict start = p->size.x.data();
        const float* __restrict age = p->agePercent.data();
        const float* __restrict vx = p->velocity.x.data();
        const float* __restrict vy = p->velocity.y.data();
        const float* __restrict vz = p->velocity.z.data();
        const uint32_t* __restrict seeds = p->randomSeed.data();
        for (size_t i = 0; i < kParticles; ++i)
            out[i] = start[i] + 0.5f * age[i] + vx[i] + vy[i] + vz[i] + float(seeds[i] & 1u);
        benchmark::DoNotOptimize(out);
    });
    // Six arrays read and one written, 4 bytes each: 28 bytes a particle, 2.8 MB a pass.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kParticles) * 7 * 4);
    p->Release();
}
BENCHMARK(BM_SizeChainTriad)->Unit(benchmark::kMicrosecond);

// The chain as a step runs it (both modules on, no noise).
void BM_SizeChain(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    ParticleSystemModules modules;
    // Both flags are set because UpdateParticleCurrentSizes receives the whole module set, unlike
    // BM_LifetimeModule, which calls one module's update itself.
    modules.size.SetEnabled(true);
    modules.sizeBySpeed.SetEnabled(true);
    TimeShapePasses(state, [&] {
        UpdateParticleCurrentSizes(*p, modules, 0, kParticles);
        benchmark::DoNotOptimize(p->currentSize.x.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    p->Release();
}
BENCHMARK(BM_SizeChain)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- velocity over lifetime

// The constant velocity's bytes: each module velocity component read, added to and written.
void BM_ConstantVelocityTriad(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    TimeShapePasses(state, [&] {
        float* axes[3] = {p->moduleVelocity.x.data(), p->moduleVelocity.y.data(), p->moduleVelocity.z.data()};
        // Halved in the loop, these become 0.125, -0.25 and 0.5, the same velocities
        // BM_ConstantVelocity gives its curves.
        const float add[3] = {0.25f, -0.5f, 1.0f};
        for (int axis = 0; axis < 3; ++axis)
        {
            float* __restrict v = axes[axis];
            for (size_t i = 0; i < kParticles; ++i)
                v[i] = v[i] + 0.5f * add[axis];
        }
        benchmark::DoNotOptimize(p->moduleVelocity.x.data());
    });
    // Three components, each read and written, 4 bytes each: 24 bytes a particle, 2.4 MB a pass.
    // BM_ConstantVelocity reports the same number of bytes, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kParticles) * 6 * 4);
    p->Release();
}
BENCHMARK(BM_ConstantVelocityTriad)->Unit(benchmark::kMicrosecond);

void BM_ConstantVelocity(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    p->FillTail();
    VelocityModule velocity;
    velocity.x.Reset(kMinMaxCurveScalar, 0.125f);
    velocity.y.Reset(kMinMaxCurveScalar, -0.25f);
    velocity.z.Reset(kMinMaxCurveScalar, 0.5f);
    const ParticleSystemReadOnlyState settings;
    const ParticleSystemState systemState;
    // The first update is the warm-up, the second is the counted one.
    velocity.Update(settings, systemState, *p, 0, kParticles);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    velocity.Update(settings, systemState, *p, 0, kParticles);
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    TimeShapePasses(state, [&] {
        velocity.Update(settings, systemState, *p, 0, kParticles);
        benchmark::DoNotOptimize(p->moduleVelocity.x.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kParticles) * 6 * 4);
    p->Release();
}
BENCHMARK(BM_ConstantVelocity)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- noise

// The same three potentials sampled at every particle by a plain loop: no jobs, no curves.
void BM_NoisePlainField(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    TimeShapePasses(state, [&] {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float x = p->position.x[i], y = p->position.y[i], z = p->position.z[i];
            // The coordinates are reordered so that the two slopes each potential must supply lie
            // along its first and second inputs. The shift of 100 moves the second and third
            // potentials to another part of the field.
            const float a[3] = {z, y, x}, b[3] = {x + 100.0f, z, y}, c[3] = {y, x + 100.0f, z};
            const NoiseDerivatives da = NoiseDerivatives3D(a, 0.5f);
            const NoiseDerivatives db = NoiseDerivatives3D(b, 0.5f);
            const NoiseDerivatives dc = NoiseDerivatives3D(c, 0.5f);
            // The three lines add the curl of the potentials A, B and C: x gets dC/dy - dB/dz, y
            // gets dA/dz - dC/dx and z gets dB/dx - dA/dy. A field built this way has no
            // divergence, so it swirls without sources or sinks. Swapping an input order above
            // without changing the matching d0 or d1 here would break that.
            p->moduleVelocity.x[i] += dc.d0 - db.d1;
            p->moduleVelocity.y[i] += da.d0 - dc.d1;
            p->moduleVelocity.z[i] += db.d0 - da.d1;
        }
        benchmark::DoNotOptimize(p->moduleVelocity.x.data());
    });
    // Three samples a particle, 300,000 a pass; kIsRate makes the library divide the total by the
    // measured time.
    state.counters["samples_per_second"] = benchmark::Counter(double(state.iterations()) * double(kParticles) * 3.0,
        benchmark::Counter::kIsRate);
    p->Release();
}
BENCHMARK(BM_NoisePlainField)->Unit(benchmark::kMicrosecond);

void BM_NoiseUpdate(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    // With argument 0 no queue is created here, which gives the single-core baseline. The queue is
    // started before the warm-up pass, so thread creation is neither counted nor timed.
    if (workers > 0)
        CreateJobQueue("Noise Benchmark Jobs", "Noise Benchmark Worker", workers);
    ParticleSystemParticles* p = MakeStorage();
    NoiseModule m;
    m.SetEnabled(true);
    const auto pass = [&] { m.Update(5.0f, 77u, *p, 0, kParticles, 1.0f / 60.0f, 1.0f, true); };
    pass();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    pass();
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    TimeShapePasses(state, [&] {
        pass();
        benchmark::DoNotOptimize(p->moduleVelocity.x.data());
    }, &ShapeWallNanoseconds);
    // The same three samples a particle as the plain field, but divided by elapsed time, since
    // this benchmark is registered with UseRealTime.
    state.counters["samples_per_second"] = benchmark::Counter(double(state.iterations()) * double(kParticles) * 3.0,
        benchmark::Counter::kIsRate);
    p->Release();
    // Mirrors the creation above, so the next worker count starts its own queue instead of meeting
    // this one.
    if (workers > 0)
        DestroyJobQueue();
}
// Real time is needed because the calling thread's processor time leaves out what the workers do,
// which would make more workers look faster than they are.
BENCHMARK(BM_NoiseUpdate)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
