/*
 * Samples the noise field at each particle of a range and turns the result into velocity,
 * rotation, an optional running sum and an optional stored vector. SelectNoiseJobMember picks one
 * instantiation of the worker template; ScheduleNoiseJobs cuts the range into records that share
 * one module and one storage and runs that worker on them. A job writes at its own indices and
 * takes its random numbers from the particles' seeds, so the split does not alter the result.
 * ApplyNoiseSize reads the stored vector, so it has to run after the jobs and on storage that
 * keeps that vector.
 */
#include "Runtime/Particles/Modules/Noise/NoiseUpdateJob.h"

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/Noise/NoiseField.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Each key is combined with a particle's seed, so the amounts vary independently while staying the
// same from update to update. Changing a key changes the random values that existing seeds give.
constexpr uint32_t kStrengthProperty = 0x3EDCBA94u;
constexpr uint32_t kPositionAmountProperty = 0xB77CE39Au;
constexpr uint32_t kRotationAmountProperty = 0xA92BEDCBu;
constexpr uint32_t kSizeAmountProperty = 0x38683AAFu;
constexpr size_t kParticlesPerJob = 500;
// Scratch below this size lives on the stack.
constexpr size_t kStackScratchBytes = 2000;

template<int Dimensions, bool Octaves, bool SeparateAxes>
void UpdateNoiseJobMember(void* data)
{
    const NoiseJob& job = *static_cast<const NoiseJob*>(data);
    const NoiseModule& m = *job.module;
    ParticleSystemParticles& p = *job.particles;
    // The comparison is false for NaN too, so zero, negative and NaN frequencies all become
    // 0.000001 and the division below stays finite.
    const float f = m.frequency > 0.000001f ? m.frequency : 0.000001f;
    const float inverse = 1.0f / f;
    // The field's derivatives grow in proportion to the frequency; damping divides that factor out
    // again.
    const float damp = m.damping ? inverse : 1.0f;
    const float remapScale = inverse * 0.5f;
    const float offset[3] = {100.0f * job.fieldOffset[0], 100.0f * job.fieldOffset[1], 100.0f * job.fieldOffset[2]};
    const float scroll = m.runningValue;
    const float rotationScale = job.deltaTime * 0.008726646f;
    // A script may store any octave count; beyond the loaded range of 4 the extra octaves would
    // only cost (a huge count would hang the update), so they are not run.
    const int32_t octaves = m.octaves > 4 ? 4 : m.octaves;
    // The curve's scalar alone decides: two scalars with a maximum of 0 and a minimum of 5 turn
    // nothing.
    const bool rotate = m.rotationAmount.GetScalar() != 0.0f;
    const bool rotation3D = p.UsesRotation3D();
    const bool noiseSum = p.UsesNoiseSum();
    const bool noiseValue = p.UsesNoiseValue();
    const MinMaxCurve* remaps[3] = {&m.remapX, SeparateAxes ? &m.remapY : &m.remapX, SeparateAxes ? &m.remapZ : &m.remapX};

    // Adds the scroll to the last coordinate that the dimension count uses, and does so in the
    // caller's array, so an array must not be sampled twice.
    const auto sample = [&](float c[3]) {
        c[Dimensions - 1] += scroll;
        if constexpr (Octaves)
            return FractalNoiseDerivatives(Dimensions, c, f, octaves, m.octaveScale, m.octaveMultiplier);
        else if constexpr (Dimensions == 1)
            return NoiseDerivatives1D(c, f);
        else if constexpr (Dimensions == 2)
            return NoiseDerivatives2D(c, f);
        else
            return NoiseDerivatives3D(c, f);
    };

    for (size_t i = job.fromIndex; i < job.toIndex; ++i)
    {
        const float t = p.agePercent[i] * 0.01f;
        const uint32_t seed = p.randomSeed[i];
        ParticleRandomStream strengthDraws(seed, kStrengthProperty);
        const float r1 = strengthDraws.GetFloat();
        float strength[3];
        if constexpr (SeparateAxes)
        {
            // The draws go to the axes in reverse: x takes the third, y the second and z the
            // first, which is also the one the combined mode uses. Reordering them would give
            // existing seeds other strengths.
            const float r2 = strengthDraws.GetFloat();
            const float r3 = strengthDraws.GetFloat();
            strength[0] = m.strength.Evaluate(t, r3) * damp;
            strength[1] = m.strengthY.Evaluate(t, r2) * damp;
            strength[2] = m.strengthZ.Evaluate(t, r1) * damp;
        }
        else
            strength[0] = strength[1] = strength[2] = m.strength.Evaluate(t, r1) * damp;

        const float x = p.position.x[i] + offset[0];
        const float y = p.position.y[i] + offset[1];
        const float z = p.position.z[i] + offset[2];
        // Three potentials, each over the other coordinates, their curl the field.
        float ca[3] = {z, y, x};
        // Without the shift of 100, a particle whose offset x, y and z are equal would read the
        // same sample three times.
        float cb[3] = {x + 100.0f, z, y};
        float cc[3] = {y, x + 100.0f, z};
        const NoiseDerivatives a = sample(ca);
        const NoiseDerivatives b = sample(cb);
        const NoiseDerivatives c = sample(cc);
        // d0 and d1 are the slopes along the first and second coordinate passed in. With a over
        // (z, y, x), b over (x, z, y) and c over (y, x, z) this reads (dc/dy - db/dz, da/dz -
        // dc/dx, db/dx - da/dy), so changing a coordinate order above breaks the curl.
        float v[3] = {c.d0 - b.d1, a.d0 - c.d1, b.d0 - a.d1};
        if (m.remapEnabled)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                // Maps the vector to the curve's 0 to 1 range and back to field scale. At f = 0.5
                // a component of 1 gives u = 1 and one of 0 gives u = 0.5; a curve value of 0.25
                // then becomes 0.25 × 2 × 0.5 = 0.25. NaN fails the first test and becomes 0.
                float u = v[axis] * remapScale * 0.5f + 0.5f;
                u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
                v[axis] = remaps[axis]->Evaluate(u, 1.0f) * 2.0f * f;
            }
        }
        for (int axis = 0; axis < 3; ++axis)
            v[axis] *= strength[axis];

        const float positionAmount = m.positionAmount.Evaluate(t, GetParticleRandomValue(seed, kPositionAmountProperty));
        // Velocity, rotation and the sum accumulate, so the velocity must be cleared by the caller
        // between updates; the noise vector further down is overwritten.
        p.moduleVelocity.x[i] += v[0] * positionAmount;
        p.moduleVelocity.y[i] += v[1] * positionAmount;
        p.moduleVelocity.z[i] += v[2] * positionAmount;
        if (rotate)
        {
            const float turn = rotationScale * m.rotationAmount.Evaluate(t, GetParticleRandomValue(seed, kRotationAmountProperty));
            if (rotation3D)
            {
                p.rotation.x[i] += v[0] * turn;
                p.rotation.y[i] += v[1] * turn;
            }
            p.rotation.z[i] += v[2] * turn;
        }
        if (noiseSum)
        {
            p.noiseSum.x[i] += v[0] * job.deltaTime;
            p.noiseSum.y[i] += v[1] * job.deltaTime;
            p.noiseSum.z[i] += v[2] * job.deltaTime;
        }
        if (noiseValue)
        {
            p.noiseValue.x[i] = v[0];
            p.noiseValue.y[i] = v[1];
            p.noiseValue.z[i] = v[2];
        }
    }
}

// Scratch for the job records and their descriptions: on the stack when small, else temporary.
class NoiseJobScratch
{
public:
    explicit NoiseJobScratch(size_t bytes)
    {
        // A request of exactly 2000 bytes still fits the stack array. Both places are aligned to
        // 16.
        if (bytes > sizeof(m_Stack))
            m_Heap = AllocateMemory(bytes, 16, kMemTempAlloc);
    }
    ~NoiseJobScratch()
    {
        if (m_Heap != nullptr)
            FreeMemory(m_Heap, kMemTempAlloc);
    }
    // A copy would free the same heap block a second time.
    NoiseJobScratch(const NoiseJobScratch&) = delete;
    NoiseJobScratch& operator=(const NoiseJobScratch&) = delete;
    void* Get() { return m_Heap != nullptr ? m_Heap : static_cast<void*>(m_Stack); }

private:
    alignas(16) unsigned char m_Stack[kStackScratchBytes];
    void* m_Heap = nullptr;
};
} // namespace

NoiseJobMember SelectNoiseJobMember(int dimensions, bool octaves, bool separateAxes)
{
    static const NoiseJobMember members[3][2][2] = {
        {{&UpdateNoiseJobMember<1, false, false>, &UpdateNoiseJobMember<1, false, true>},
            {&UpdateNoiseJobMember<1, true, false>, &UpdateNoiseJobMember<1, true, true>}},
        {{&UpdateNoiseJobMember<2, false, false>, &UpdateNoiseJobMember<2, false, true>},
            {&UpdateNoiseJobMember<2, true, false>, &UpdateNoiseJobMember<2, true, true>}},
        {{&UpdateNoiseJobMember<3, false, false>, &UpdateNoiseJobMember<3, false, true>},
            {&UpdateNoiseJobMember<3, true, false>, &UpdateNoiseJobMember<3, true, true>}},
    };
    // Out-of-range counts are clamped so that the table index stays within 0 to 2.
    const int d = dimensions < 1 ? 1 : (dimensions > 3 ? 3 : dimensions);
    return members[d - 1][octaves ? 1 : 0][separateAxes ? 1 : 0];
}

void ScheduleNoiseJobs(NoiseJobMember member, const NoiseModule& module, ParticleSystemParticles& particles, uint32_t randomSeed,
    size_t fromIndex, size_t toIndex, float deltaTime)
{
    if (toIndex <= fromIndex)
        return;
    const size_t n = toIndex - fromIndex;
    const size_t jobCount = (n + kParticlesPerJob - 1) / kParticlesPerJob;
    // Splits evenly, then rounds up to whole groups of four: 501 particles give 2 jobs and (251 +
    // 3) / 4 × 4 = 252, so the ranges hold 252 and 249. Because 500 is itself a multiple of four,
    // a chunk never exceeds it, and n is above 500 × (jobCount - 1), so the last job is never
    // empty.
    const size_t chunk = ((n + jobCount - 1) / jobCount + 3) / 4 * 4;
    NoiseJob shared;
    shared.module = &module;
    shared.particles = &particles;
    shared.deltaTime = deltaTime;
    RandomOffsets3(randomSeed, shared.fieldOffset);
    if (jobCount == 1)
    {
        shared.fromIndex = fromIndex;
        shared.toIndex = toIndex;
        member(&shared);
        return;
    }
    // Rounded up to 16 so that the descriptions, which follow the records in the same block, start
    // aligned.
    const size_t recordBytes = (jobCount * sizeof(NoiseJob) + 15) / 16 * 16;
    NoiseJobScratch scratch(recordBytes + jobCount * sizeof(JobDescription));
    NoiseJob* jobs = static_cast<NoiseJob*>(scratch.Get());
    JobDescription* descriptions = reinterpret_cast<JobDescription*>(static_cast<unsigned char*>(scratch.Get()) + recordBytes);
    for (size_t k = 0; k < jobCount; ++k)
    {
        NoiseJob* job = new (&jobs[k]) NoiseJob(shared);
        job->fromIndex = fromIndex + k * chunk;
        const size_t end = fromIndex + (k + 1) * chunk;
        job->toIndex = end < toIndex ? end : toIndex;
        new (&descriptions[k]) JobDescription{member, job};
    }
    JobFence fence;
    ScheduleMultipleJobs(fence, descriptions, uint32_t(jobCount));
    // The records live in the scratch block, so the wait must end before this function returns and
    // releases it.
    SyncFence(fence);
}

void ApplyNoiseSize(const MinMaxCurve& amount, ParticleSystemParticles& p, bool sizeAlreadySet, size_t fromIndex, size_t toIndex)
{
    const int axes = p.UsesSize3D() ? 3 : 1;
    // Reading the start size makes a repeated call give the same result; reading the current size
    // scales in place, so repeated calls compound.
    const ParticleFloat3Arrays& source = sizeAlreadySet ? p.currentSize : p.size;
    const dynamic_array<float>* sources[3] = {&source.x, &source.y, &source.z};
    dynamic_array<float>* currents[3] = {&p.currentSize.x, &p.currentSize.y, &p.currentSize.z};
    const dynamic_array<float>* vectors[3] = {&p.noiseValue.x, &p.noiseValue.y, &p.noiseValue.z};
    for (int axis = 0; axis < axes; ++axis)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float a = amount.Evaluate(p.agePercent[i] * 0.01f, GetParticleRandomValue(p.randomSeed[i], kSizeAmountProperty));
            // An amount of 2 with a vector of -1.5 gives -0.5, which the clamp below turns into
            // size 0 instead of a negative one.
            const float factor = a * 0.5f * (*vectors[axis])[i] + 1.0f;
            (*currents[axis])[i] = (factor > 0.0f ? factor : 0.0f) * (*sources[axis])[i];
        }
    }
}
