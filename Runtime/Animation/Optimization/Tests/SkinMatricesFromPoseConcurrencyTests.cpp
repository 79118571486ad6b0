// The skin job of many renderers on 0, 1, 3 and 7 workers: every run writes the bits of the
// inline run, and each read of the pose is released once.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Optimization/SkinMatricesFromPose.h"
#include "Runtime/Animation/Optimization/Tests/SkinPoseFixture.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace SkinMatricesFromPoseConcurrencyTest
{
constexpr uint32_t kRenderers = 200;
constexpr uint32_t kBones = 40;

struct Renderers
{
    // Each request holds raw pointers into the two vectors below, so both get their final size
    // before the first request is filled and are not resized afterwards.
    std::vector<AnimatorPoseRequest> requests;
    std::vector<std::vector<uint16_t>> indices;
    std::vector<float> out;
};

// Each index touches its own request and its own slice of the output, so the jobs share the pose
// but no memory they write.
void SkinJob(void* data, unsigned index)
{
    ComputeSkinMatricesFromPose(&static_cast<Renderers*>(data)->requests[index]);
}

TEST(SkinMatricesFromPoseConcurrency, RenderersSkinnedOnWorkersGiveTheInlineBits)
{
    SetUpObjectModelForTest().Build();
    Object* animator = CreateObjectOfType(GameObject::GetClassTypeRecord());
    {
        // This scope ends the fixture, and with it the installed access, before the Animator
        // object and the object model go away.
        SkinPoseFixture pose(64);
        Renderers renderers;
        renderers.out.assign(size_t(kRenderers) * kBones * 16, 0.0f);
        renderers.indices.resize(kRenderers);
        for (uint32_t r = 0; r < kRenderers; ++r)
        {
            // Since 3 and 64 share no factor, the 40 bones of one renderer name 40 different
            // nodes. Renderer 1, bone 20 gets (7 + 60) % 64 = 3.
            for (uint32_t b = 0; b < kBones; ++b)
                renderers.indices[r].push_back(uint16_t((r * 7 + b * 3) % 64));
            AnimatorPoseRequest request;
            request.animator = animator;
            request.skeletonIndices = renderers.indices[r].data();
            request.rootSkeletonIndex = int32_t(r % 64);
            request.boneCount = int32_t(kBones);
            // One renderer takes 40 × 16 = 640 floats, so renderer 2 starts at float 1280.
            request.outputMatrices = renderers.out.data() + size_t(r) * kBones * 16;
            renderers.requests.push_back(request);
        }
        std::vector<float> inlineOut;
        // Zero must come first: that run creates no queue and supplies the bits the other three
        // are compared with.
        for (int32_t workers : {0, 1, 3, 7})
        {
            // Clears the previous run's results, so a matrix that a worker failed to write cannot
            // pass on old values.
            std::fill(renderers.out.begin(), renderers.out.end(), -1.0f);
            if (workers > 0)
                CreateJobQueue("Skin Test Jobs", "Skin Worker", workers);
            JobFence fence;
            ScheduleJobForEach(fence, SkinJob, &renderers, kRenderers);
            SyncFence(fence);
            if (workers > 0)
                DestroyJobQueue();
            if (workers == 0)
            {
                inlineOut = renderers.out;
                continue;
            }
            // Compares bytes and not values, so even 0.0 against -0.0 would count as a difference.
            const bool same = std::memcmp(renderers.out.data(), inlineOut.data(), inlineOut.size() * sizeof(float)) == 0;
            EXPECT_TRUE(same) << workers << " workers";
        }
        // Four runs of 200 requests make 800 reads, each with one acquire and one release.
        EXPECT_EQ(pose.acquired.load(), int(4 * kRenderers));
        EXPECT_EQ(pose.released.load(), int(4 * kRenderers));
    }
    DestroyObjectInstance(animator);
    TearDownObjectModelForTest();
}
} // namespace SkinMatricesFromPoseConcurrencyTest
