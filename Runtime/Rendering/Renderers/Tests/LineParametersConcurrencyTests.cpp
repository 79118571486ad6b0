// Copy on write under the job system, with 0 and 7 workers: every frame the main thread changes
// the parameters while the frame's geometry jobs still hold the record they were given, each job
// reads only its own record's values, and the record a job releases last is freed by that job.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// What a line's geometry job holds and what it saw.
struct LineParametersJob
{
    LineParameters* parameters = nullptr;
    float width = 0.0f;
    int64_t vertexCount = 0;
};

void RunLineParametersJob(void* userData)
{
    LineParametersJob& job = *static_cast<LineParametersJob*>(userData);
    job.width = job.parameters->widthMultiplier * job.parameters->widthCurve.GetKey(0).value;
    job.vertexCount = ComputeLineVertexCount(16, false, *job.parameters);
    job.parameters->Release();
}
} // namespace

TEST(LineParametersConcurrency, JobsKeepTheRecordTheyTookWhileTheOwnerChangesItEveryFrame)
{
    constexpr int kFrames = 200;
    constexpr int kJobsPerFrame = 4;
    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Line Test Jobs", "Line Worker", workers);
        const int64_t before = GetMemoryLabelLiveBytes(kMemRenderer);
        LineParameters* owner = LineParameters::Create(kMemRenderer);
        std::vector<LineParametersJob> jobs(kJobsPerFrame);
        std::vector<JobFence> fences(kJobsPerFrame);
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kJobsPerFrame; ++i)
            {
                owner->m_RefCount.fetch_add(1, std::memory_order_relaxed);
                jobs[i] = LineParametersJob{owner};
                ScheduleJob(fences[i], &RunLineParametersJob, &jobs[i]);
            }
            const float width = float(frame);
            const int32_t corners = frame % 5;
            // The frame's values, written while the jobs may be reading the previous ones.
            LineParameters& own = MakeLineParametersUnique(owner);
            own.widthMultiplier = float(frame + 1);
            own.numCornerVertices = (frame + 1) % 5;
            for (int i = 0; i < kJobsPerFrame; ++i)
            {
                SyncFence(fences[i]);
                EXPECT_EQ(jobs[i].width, frame == 0 ? 1.0f : width);
                EXPECT_EQ(jobs[i].vertexCount, 32 + 2 * corners * 14);
            }
        }
        EXPECT_EQ(owner->m_RefCount.load(), 1);
        owner->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), before) << "every replaced record was freed by its last holder";
        if (workers > 0)
            DestroyJobQueue();
    }
}
