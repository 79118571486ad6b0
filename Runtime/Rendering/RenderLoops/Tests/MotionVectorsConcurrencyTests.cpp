// The motion-vector objects of one camera sorted on a job and drawn by the device's render jobs,
// under no workers and under 7: 300 moving objects (three ranges of at least 128 entries with the
// workers) draw in the same order either way, and the list and job records shared by the sort and
// the jobs leave no "TempJobAlloc" memory behind once the camera has rendered.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Rendering/RenderLoops/Tests/RenderPathTestFixture.h"

namespace
{
constexpr int32_t kMotionVectorsConcurrencyObjects = 300;

class MotionVectorsConcurrency : public RenderPathTest
{
protected:
    /// The nodes the motion target received, in order, from a render with `workers` job workers.
    std::vector<int32_t> RenderWithWorkers(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("MotionVectors Test Jobs", "MotionVectors Worker", workers);
        PathDraws().clear();
        const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        Render(1);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << "with " << workers << " workers";
        if (workers > 0)
            DestroyJobQueue();
        std::vector<int32_t> nodes;
        for (const PathDraw& draw : DrawsInto("_CameraMotionVectorsTexture"))
            nodes.push_back(draw.node);
        return nodes;
    }
};
} // namespace

TEST_F(MotionVectorsConcurrency, TheSortedRangesDrawAlikeWithAndWithoutWorkersAndGiveTheirMemoryBack)
{
    SetBuiltinShader(kBuiltinShaderMotionVectors, &LoadShader(kShaderFixtureMotionVectors));
    GpuCapabilities caps = GetGpuCapabilities();
    caps.supportsRenderTextureFormat[kRTFormatColorHalf2] = true;
    m_Device->SetCaps(caps);
    m_Camera->SetDepthTextureMode(Camera::kDepthTextureMotionVectors | 1);
    for (int32_t i = 0; i < kMotionVectorsConcurrencyObjects; ++i)
    {
        // Every other object moved since the last frame; the rest stay out of the list.
        RenderNode& node = AddNode(1.0f + float((i * 37) % kMotionVectorsConcurrencyObjects), *m_Forward);
        node.m_RendererData.m_WorldMatrix.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
        node.m_RendererData.m_PreviousWorldMatrix.SetTranslate(Vector3f(0.0f, i % 2 == 0 ? 0.5f : 0.0f, 5.0f));
    }

    const std::vector<int32_t> alone = RenderWithWorkers(0);
    const std::vector<int32_t> shared = RenderWithWorkers(7);
    ASSERT_EQ(alone.size(), size_t(1 + kMotionVectorsConcurrencyObjects / 2)) << "the camera's quad and the moved objects";
    EXPECT_EQ(alone.front(), -1);
    EXPECT_EQ(shared, alone);
}
