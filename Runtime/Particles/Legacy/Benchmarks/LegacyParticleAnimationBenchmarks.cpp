// The animator's frame over a full emitter (16,250 particles with forces, damping, rotation and
// the colour keys) against a plain scalar loop of the same arithmetic on the same data, in the
// same program so both see the same compiler flags, machine and particles. The ratio counter
// "x_scalar" is the animator's processor time per frame over its peer's (registered just before
// it; aim: at most 1.2), and "allocations" counts the heap allocations of one animator frame
// after warm-up (aim: 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Legacy/LegacyParticleAnimation.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
constexpr float kFrame = 0.016f;

// The thread's processor time: on a shared machine, wall time also counts the time others ran.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

double g_ScalarNanoseconds = 0.0;

LegacyAnimationSettings MakeSettings()
{
    LegacyAnimationSettings settings;
    settings.rotationAxis = Vector3f(0.0f, 0.5f, 0.0f);
    settings.rndForce = Vector3f(1.0f, 1.0f, 1.0f);
    settings.force = Vector3f(0.0f, -9.81f, 0.0f);
    settings.damping = 0.9f;
    settings.sizeGrow = 0.1f;
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        settings.colorKeys[i] = ColorRGBA32(255, uint8_t(50 * i), 255, alphas[i]);
    return settings;
}

// Particles whose energy outlasts any run, so both loops see the same count every frame.
void Fill(dynamic_array<LegacyParticle>& particles)
{
    particles.resize_initialized(kMaxLegacyParticleCount, LegacyParticle{});
    Rand random(7);
    for (LegacyParticle& p : particles)
    {
        p.position = Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat());
        p.velocity = Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat());
        p.size = 0.1f;
        p.angularVelocity = 1.0f;
        p.startEnergy = 1e9f;
        p.energy = 1e9f * random.GetFloat() + 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
}

template<typename Pass>
double TimePasses(benchmark::State& state, Pass&& pass)
{
    const double start = ThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (ThreadNanoseconds() - start) / double(state.iterations());
}

// The same arithmetic written out once, without removal (no particle dies here), on the same data.
void BM_LegacyAnimatorScalarPeer(benchmark::State& state)
{
    dynamic_array<LegacyParticle> particles(kMemParticles);
    Fill(particles);
    const LegacyAnimationSettings settings = MakeSettings();
    Rand random(kLegacyAnimatorRandomSeed);
    const Vector3f axis = settings.rotationAxis * kFrame;
    const float damping = std::pow(settings.damping, kFrame);
    const float growth = std::pow(1.0f + settings.sizeGrow, kFrame);
    const Vector3f force = settings.force * kFrame;
    const Vector3f rndForce = settings.rndForce * kFrame;
    uint32_t keys[5];
    for (int i = 0; i < 5; ++i)
        keys[i] = settings.colorKeys[4 - i].ToPacked();
    MinMaxAABB bounds;
    g_ScalarNanoseconds = TimePasses(state, [&] {
        bounds.Init();
        for (LegacyParticle& p : particles)
        {
            p.energy -= kFrame;
            p.color = LegacyAnimatedColor(keys, p.energy, p.startEnergy);
            const float r1 = random.GetFloat();
            const float r2 = random.GetFloat();
            const float r3 = random.GetFloat();
            Vector3f v;
            v.z = p.velocity.z * damping + force.z + rndForce.z * (1.0f - 2.0f * r1);
            v.y = p.velocity.y * damping + force.y + rndForce.y * (1.0f - 2.0f * r2);
            v.x = p.velocity.x * damping + force.x + rndForce.x * (1.0f - 2.0f * r3);
            p.velocity = v + Cross(axis, v);
            p.position += p.velocity * kFrame;
            p.size *= growth;
            bounds.Encapsulate(p.position);
            p.rotation += p.angularVelocity * kFrame;
        }
        benchmark::DoNotOptimize(bounds);
    });
}
BENCHMARK(BM_LegacyAnimatorScalarPeer);

void BM_LegacyAnimatorFrame(benchmark::State& state)
{
    dynamic_array<LegacyParticle> particles(kMemParticles);
    Fill(particles);
    const LegacyAnimationSettings settings = MakeSettings();
    Rand random(kLegacyAnimatorRandomSeed);
    MinMaxAABB bounds;
    AnimateLegacyParticles(particles, settings, kFrame, random, bounds); // warm-up
    const double nanoseconds = TimePasses(state, [&] {
        AnimateLegacyParticles(particles, settings, kFrame, random, bounds);
        benchmark::DoNotOptimize(bounds);
    });
    if (g_ScalarNanoseconds > 0.0)
        state.counters["x_scalar"] = nanoseconds / g_ScalarNanoseconds;
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    AnimateLegacyParticles(particles, settings, kFrame, random, bounds);
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    state.counters["particles"] = double(particles.size());
}
BENCHMARK(BM_LegacyAnimatorFrame);
} // namespace
