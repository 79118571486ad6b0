/*
 * Runs the same particle simulation without a job queue and then with one, three and seven
 * workers, and demands bit-identical arrays. EveryModuleRun sets up the modules and the storage
 * from constants, advances them step by step and copies the results out. Positions feed the next
 * step's noise sample, so a difference in one update carries into the later ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Modules/Noise/NoiseUpdateJob.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// 501 particles (two noise jobs, the last not a whole group) placed by a sphere shape, then 300
// updates of every module of the shape, lifetime, speed and noise family.
struct EveryModuleRun
{
    ShapeModule shape;
    SizeModule size;
    SizeBySpeedModule sizeBySpeed;
    RotationModule rotation;
    RotationBySpeedModule rotationBySpeed;
    NoiseModule noise;
    ParticleSystemParticles* p = nullptr;

    // Builds the same start state each time; anything that varied between two constructions would
    // look like a threading difference.
    EveryModuleRun()
    {
        shape.SetEnabled(true);
        shape.type = ShapeModule::kShapeSphere;
        shape.randomDirectionAmount = 0.3f;
        shape.OnPlay(21);
        rotation.separateAxes = true;
        rotation.x.Reset(kMinMaxCurveTwoScalars, 2.0f);
        // Separate axes, remap, rotation, sum, vector and scroll are all switched on so that the
        // optional branches of the noise job run as well.
        noise.separateAxes = true;
        noise.sizeAmount.Reset(kMinMaxCurveScalar, 0.5f);
        noise.rotationAmount.Reset(kMinMaxCurveScalar, 1.0f);
        noise.scrollSpeed.Reset(kMinMaxCurveScalar, 0.5f);
        noise.remapEnabled = true;
        p = ParticleSystemParticles::Create(kMemParticles);
        p->EnableCurrentSize();
        p->EnableSize3D();
        p->EnableRotation3D();
        p->EnableAngularVelocity();
        p->EnableRotationAxis();
        p->EnableNoiseValue();
        p->EnableNoiseSum();
        const size_t count = 501;
        p->ReserveForCount(count);
        p->Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            p->position.x[i] = p->position.y[i] = p->position.z[i] = 0.0f;
            p->rotation.x[i] = p->rotation.y[i] = p->rotation.z[i] = 0.0f;
            p->noiseSum.x[i] = p->noiseSum.y[i] = p->noiseSum.z[i] = 0.0f;
            p->size.x[i] = p->size.y[i] = p->size.z[i] = 1.0f;
            // The multiplier is odd, so the 501 products stay distinct modulo 2^32 and no two
            // particles share a seed.
            p->randomSeed[i] = uint32_t(i * 2654435761u);
            // Ages run from 0 to 99 percent and then start over, so the curves are read over
            // almost the whole lifetime.
            p->agePercent[i] = float(i % 100);
            p->inverseStartLifetime[i] = 0.5f;
        }
        Matrix4x4f emitter;
        emitter.SetIdentity();
        // Comes last because it works on the arrays filled above.
        shape.PlaceNewParticles(*p, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmissionTiming(), emitter, 0, true, int32_t(count));
    }
    ~EveryModuleRun() { p->Release(); }

    void Run()
    {
        const size_t count = p->GetParticleCount();
        for (int update = 0; update < 300; ++update)
        {
            // The noise job adds to the module velocity, so without this reset the push of earlier
            // updates would pile up.
            for (size_t i = 0; i < count; ++i)
            {
                p->moduleVelocity.x[i] = p->moduleVelocity.y[i] = p->moduleVelocity.z[i] = 0.0f;
                p->angularVelocity.x[i] = p->angularVelocity.y[i] = p->angularVelocity.z[i] = 0.0f;
            }
            rotation.Update(*p, 0.5f, 0, count);
            noise.Update(5.0f, 99u, *p, 0, count, 1.0f / 60.0f, float(update) / 60.0f, true);
            rotationBySpeed.Update(*p, 0.5f, 0, count);
            for (size_t i = 0; i < count; ++i)
            {
                // Velocities are applied after the modules have run and before the next update
                // samples the field at the new positions.
                p->position.x[i] += (p->velocity.x[i] + p->moduleVelocity.x[i]) / 60.0f;
                p->position.y[i] += (p->velocity.y[i] + p->moduleVelocity.y[i]) / 60.0f;
                p->position.z[i] += (p->velocity.z[i] + p->moduleVelocity.z[i]) / 60.0f;
                p->rotation.x[i] += p->angularVelocity.x[i] / 60.0f;
                p->rotation.z[i] += p->angularVelocity.z[i] / 60.0f;
            }
            size.UpdateCurrentSizes(*p, 0, count);
            sizeBySpeed.UpdateCurrentSizes(*p, 0, count, true);
            // Has to follow noise.Update, whose vector it reads, and the other size stages, since
            // true makes it scale the current size in place.
            noise.UpdateSize(*p, true, 0, count);
        }
    }

    // Copies six arrays of three axes each, 18 × 501 = 9018 floats, so the result outlives the
    // storage.
    std::vector<float> Snapshot() const
    {
        std::vector<float> out;
        for (const ParticleFloat3Arrays* arrays : {&p->position, &p->moduleVelocity, &p->rotation, &p->currentSize, &p->noiseSum, &p->noiseValue})
            for (const dynamic_array<float>* axis : {&arrays->x, &arrays->y, &arrays->z})
                out.insert(out.end(), axis->begin(), axis->end());
        return out;
    }
};
} // namespace

TEST(NoiseJobsConcurrency, EveryModuleGivesTheSameArraysInlineAndOnOneThreeAndSevenWorkers)
{
    std::vector<float> inlineRun;
    // The 0 must stay first: that pass has no job queue and supplies the arrays the others are
    // compared with.
    for (const int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Particle Noise Test Jobs", "Particle Noise Worker", workers);
        std::vector<float> snapshot;
        {
            // The inner scope ends the run, and releases its storage, before the queue is
            // destroyed.
            EveryModuleRun run;
            run.Run();
            snapshot = run.Snapshot();
        }
        if (workers > 0)
            DestroyJobQueue();
        if (workers == 0)
        {
            inlineRun = snapshot;
            continue;
        }
        ASSERT_EQ(snapshot.size(), inlineRun.size());
        // Compares bytes, not values, so a difference in the last bit or between 0 and -0 counts
        // as a failure.
        const bool same = std::memcmp(snapshot.data(), inlineRun.data(), snapshot.size() * sizeof(float)) == 0;
        if (same)
            SUCCEED();
        else
            ADD_FAILURE() << "the arrays differ from the inline run";
    }
}
