// A ParticleSystem (its main settings) from untrusted bytes, then what a load and the first play
// compute from them: the consistency clamps, the prewarm start point, the capacity estimate and
// the reserve, and the bounds over a storage the target fills. Checked on every input:
// - every read is refused or yields settings inside their ranges after the clamps;
// - the capacity estimate and the reserve stay at most 50000 raised to a multiple of 32;
// - "Particles" memory is back where it was once the system is destroyed.
//
// Input: byte 0 bit 0 picks the read (type-checked under the current layout, else binary); the
// rest is the ParticleSystem record. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the
// class's own writer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleBounds.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticlePrewarm.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr size_t kMostReserved = 50016;  // 50000 raised to a multiple of 32
constexpr size_t kFilledParticles = 40;

struct ParticleSystemFuzzState
{
};

ParticleSystem& NewSystem()
{
    auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(system != nullptr, "a particle system could not be made");
    return *system;
}

bool Read(ParticleSystem& system, bool typeChecked, const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    if (typeChecked)
        return ReadTypeCheckedFuzzRoot(FuzzDefaultLayout<ParticleSystem>("ParticleSystem"), system, "ParticleSystem", data, size, 0);
    return ReadFuzzRoot(system, "ParticleSystem", data, size);
}

void CheckSettings(const ParticleSystemReadOnlyState& settings)
{
    QUELT_FUZZ_CHECK(settings.lengthInSec >= 0.1f && settings.lengthInSec <= 100000.0f, "the duration left its range");
    QUELT_FUZZ_CHECK(settings.simulationSpeed >= 0.0f && settings.simulationSpeed <= 100.0f, "the simulation speed left its range");
    QUELT_FUZZ_CHECK(settings.startDelay.GetScalar() >= 0.0f, "the start delay is negative or not a number");
    QUELT_FUZZ_CHECK(settings.looping || !settings.prewarm, "a system that does not loop prewarms");
    QUELT_FUZZ_CHECK(settings.startDelay.GetMode() >= kMinMaxCurveScalar && settings.startDelay.GetMode() <= kMinMaxCurveTwoScalars,
        "the start delay has an unknown mode");
}

void Exercise(ParticleSystem& system)
{
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const ParticleSystemModules& modules = system.GetModules();
    float span = 0.0f;
    ComputeSimulationStart(settings, state, modules, system.GetInstanceID(), 0.02f, 0.0f,
        modules.initial.startLifetime.GetScalar(), span);

    QUELT_FUZZ_CHECK(EstimateMaxParticles(modules) <= kMostReserved, "the capacity estimate passed the most reserved");
    ParticleSystemParticles& particles = system.GetParticles();
    ReserveExpectedParticles(particles, modules);
    QUELT_FUZZ_CHECK(particles.GetCapacity() <= kMostReserved, "the reserve passed the most reserved");

    particles.Resize(kFilledParticles);
    for (size_t i = 0; i < kFilledParticles; ++i)
    {
        particles.position.x[i] = float(i) * settings.lengthInSec;
        particles.position.y[i] = settings.simulationSpeed;
        particles.position.z[i] = -float(i);
        particles.size.x[i] = 0.5f;
    }
    UpdateParticleBounds(particles, state, settings, modules, nullptr, Vector3f(0.0f, -9.81f, 0.0f));
}

// The defaults; values past every clamp; a prewarming loop with a curve delay; each binary and
// type-checked.
void WriteSeeds(const char* folder)
{
    ParticleSystem& system = NewSystem();
    const auto write = [&](const char* name) {
        const std::vector<uint8_t> seed = WriteFuzzRoot(system, "ParticleSystem");
        WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 0, seed);
        WriteFuzzSeedFile(folder, (std::string(name) + "-typechecked").c_str(), 1, seed);
    };
    system.Reset();
    write("defaults");
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.lengthInSec = 0.05f;
    settings.simulationSpeed = 200.0f;
    settings.looping = false;
    settings.prewarm = true;
    settings.startDelay.Reset(kMinMaxCurveScalar, -3.0f);
    write("out-of-range");
    settings.lengthInSec = 100000.0f;
    settings.simulationSpeed = 1.0f;
    settings.looping = true;
    settings.startDelay.Reset(kMinMaxCurveCurve, 2.0f);
    AnimationCurveFloat& curve = settings.startDelay.EditMaxCurve();
    curve = AnimationCurveFloat();
    curve.AddKeyAt(0.0f, 1.0f);
    curve.AddKeyAt(0.5f, 0.0f);
    curve.AddKeyAt(1.0f, 1.0f);
    write("prewarm-curve");
    DestroyObjectInstance(&system);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzObjectState<ParticleSystemFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const int64_t particleBytes = GetMemoryLabelLiveBytes(kMemParticles);

    ParticleSystem& system = NewSystem();
    system.Reset();
    const bool read = Read(system, typeChecked, data + 1, size - 1);
    // A read reference may name any object: the system stays on no GameObject.
    system.SetGameObjectInternal(nullptr);
    if (read)
    {
        system.CheckConsistency();
        CheckSettings(system.GetReadOnlyState());
        Exercise(system);
    }
    DestroyObjectInstance(&system);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemParticles) == particleBytes, "particle memory outlived the system");
    return 0;
}
