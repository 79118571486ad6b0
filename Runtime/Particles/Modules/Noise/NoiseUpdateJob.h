#pragma once
// The noise module's work on the particles: the update jobs that sample the field at every
// particle and push, turn and record it, and the size stage that scales sizes by the vectors the
// jobs left. The update splits the particles into jobs of about 500, whole groups of four each,
// that give the same result however many there are and on whichever thread they run.
#include <cstddef>
#include <cstdint>

class MinMaxCurve;
class NoiseModule;
class ParticleSystemParticles;

/// One job's range and the update's shared values; read only by the job.
struct NoiseJob
{
    const NoiseModule* module = nullptr;
    ParticleSystemParticles* particles = nullptr;
    size_t fromIndex = 0;
    size_t toIndex = 0;
    float fieldOffset[3] = {};
    float deltaTime = 0.0f;
};

/// A member of the job family: one per number of dimensions, octave mode and axis mode, so that
/// no particle tests them.
using NoiseJobMember = void (*)(void* job);
/// The member for 1, 2 or 3 dimensions, several octaves or one, separate axes or combined.
NoiseJobMember SelectNoiseJobMember(int dimensions, bool octaves, bool separateAxes);

/// The jobs of one update: ceil(n / 500) of them over [fromIndex, toIndex), each a multiple of
/// four long, sharing the field offset the system's seed gives. One job runs on the calling
/// thread, more go to the job system as one group and are waited for.
void ScheduleNoiseJobs(NoiseJobMember member, const NoiseModule& module, ParticleSystemParticles& particles, uint32_t randomSeed,
    size_t fromIndex, size_t toIndex, float deltaTime);

/// Current sizes of [fromIndex, toIndex) times max(0, amount × 0.5 × noise vector + 1), per axis
/// the storage keeps; from the current size when `sizeAlreadySet`, else from the start size. The
/// amount is drawn once per particle and serves every axis.
void ApplyNoiseSize(const MinMaxCurve& amount, ParticleSystemParticles& particles, bool sizeAlreadySet, size_t fromIndex, size_t toIndex);
