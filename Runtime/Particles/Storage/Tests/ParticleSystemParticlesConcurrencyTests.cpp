/*
 * Lets an owner and a reader drop their references to one particle storage in either order and
 * checks that exactly one of the two releases frees it. Each round builds a storage, gives the
 * reader its own reference, runs the reader as a job or inline when there are no workers, and
 * waits for it before looking at its results. The label's live bytes must return to their starting
 * value after each round.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// A reader that holds its own reference, as a geometry job does, and drops it when done.
struct CountedReader
{
    ParticleSystemParticles* particles = nullptr;
    float positionSum = 0.0f;
    std::atomic<int32_t>* freedBy = nullptr;

    static void Run(void* userData)
    {
        CountedReader& reader = *static_cast<CountedReader*>(userData);
        // Count and positions are read before the release, because the storage may be gone as soon
        // as this reference is dropped.
        for (size_t i = 0; i < reader.particles->GetParticleCount(); ++i)
            reader.positionSum += reader.particles->position.x[i];
        if (reader.particles->Release())
            reader.freedBy->fetch_add(1);
    }
};
} // namespace

TEST(ParticleStorageConcurrency, WhicheverHolderDropsLastFreesTheStorageOnAnyNumberOfWorkers)
{
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemParticles);
    for (const int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Test Job System", "Worker Thread", workers);
        // The owner drops its reference right after handing one over, or only after the reader is done.
        for (const bool ownerDropsFirst : {true, false})
        {
            SCOPED_TRACE(ownerDropsFirst);
            for (int round = 0; round < 50; ++round)
            {
                ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
                particles->EnableTrailRings();
                particles->ReserveForCount(100);
                particles->Resize(100);
                for (size_t i = 0; i < 100; ++i)
                    particles->position.x[i] = 1.0f;
                std::atomic<int32_t> freedByReader{0};
                CountedReader reader{particles, 0.0f, &freedByReader};
                // Taken before the job is scheduled: a reference taken inside the job could come
                // after the owner's Release had already freed the storage.
                particles->AddReference();
                ASSERT_EQ(particles->GetReferenceCount(), 2);

                JobFence fence;
                if (workers > 0)
                    ScheduleJob(fence, &CountedReader::Run, &reader);
                else
                    CountedReader::Run(&reader);
                bool freedByOwner = false;
                if (ownerDropsFirst)
                    freedByOwner = particles->Release();
                // The reader and its counter live in this scope and positionSum is not atomic, so
                // the job must be finished before they are read or destroyed.
                SyncFence(fence);
                if (!ownerDropsFirst)
                    freedByOwner = particles->Release();

                EXPECT_EQ(reader.positionSum, 100.0f);
                EXPECT_EQ((freedByOwner ? 1 : 0) + freedByReader.load(), 1) << "exactly one holder frees it";
                // Here the reader finished first, so the owner's reference must be the last. In
                // the other order either side may win.
                if (!ownerDropsFirst)
                {
                    EXPECT_TRUE(freedByOwner);
                }
                ASSERT_EQ(GetMemoryLabelLiveBytes(kMemParticles), liveBefore);
            }
        }
        if (workers > 0)
            DestroyJobQueue();
    }
}
