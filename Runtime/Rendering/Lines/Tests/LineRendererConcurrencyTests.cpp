// A line's batches under the job system, with 0 and 7 workers: every frame the camera's geometry
// jobs are scheduled on the null device and, while they may still be building, the main thread
// changes the line's points and settings (each change copying the blocks the jobs hold). Each
// frame's strip must be the one of the values it was scheduled with, and the jobs, which drop the
// last references to the replaced blocks, free them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
class LineRendererConcurrency : public RendererTest
{
};

std::vector<Vector3f> FramePoints(int frame)
{
    return {Vector3f(0, 0, -5), Vector3f(float(frame % 7) + 1.0f, 1, -5), Vector3f(9, float(frame % 3), -5)};
}
} // namespace

TEST_F(LineRendererConcurrency, JobsBuildTheValuesTheyWereScheduledWithWhileTheLineChangesEveryFrame)
{
    constexpr int kFrames = 60;
    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Line Test Jobs", "Line Worker", workers);
        {
            NullGfxDevice device;
            GfxDevice* previous = GetGfxDevice();
            SetGfxDevice(&device);
            GameObject* gameObject = MakeNode("Line");
            LineRenderer* line = Make<LineRenderer>();
            line->Reset();
            gameObject->AppendComponent(*line);
            const int64_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
            for (int frame = 0; frame < kFrames; ++frame)
            {
                AdvanceMainThreadFrame();
                const std::vector<Vector3f> points = FramePoints(frame);
                line->SetPositionCount(3);
                line->SetPositions(points.data(), 3);
                MakeLineParametersUnique(line->GetLineParametersSlot()).numCornerVertices = frame % 4;
                // The reference strip of the scheduled values, built here before they change.
                const LineParameters& scheduledWith = line->GetParameters();
                const int64_t vertices = ComputeLineVertexCount(3, false, scheduledWith);
                std::vector<uint8_t> expected(size_t(vertices) * sizeof(LineVertex));
                BuildLineGeometry(expected.data(), scheduledWith, Matrix4x4f::identity, Matrix4x4f::identity, points.data(), 3,
                    false);

                RendererInterface* visible[1] = {line};
                PrepareLineGeometryJobs(visible, 1, nullptr, Matrix4x4f::identity);
                // Changed while the jobs may be reading: the line copies what they hold.
                line->SetPosition(1, Vector3f(-100, -100, -5));
                MakeLineParametersUnique(line->GetLineParametersSlot()).numCornerVertices = 9;
                device.SyncAllGeometryJobs();

                const LineGeometryRecord& geometry = line->GetGeometry();
                ASSERT_NE(geometry.m_Chunk.m_Vertices, nullptr);
                EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(geometry.m_Chunk.m_Vertices) + geometry.m_VertexByteOffset,
                              expected.data(), expected.size()),
                    0)
                    << "frame " << frame;
            }
            EXPECT_EQ(line->GetPositionsBlock()->m_RefCount.load(), 1);
            EXPECT_EQ(line->GetLineParametersSlot()->m_RefCount.load(), 1);
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before) << "every batch block was freed";
            DestroyNow(line);
            SetGfxDevice(previous);
        }
        if (workers > 0)
            DestroyJobQueue();
    }
}
