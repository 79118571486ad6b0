/*
 * Checks that avatars evaluated by jobs on worker threads end with the same bits as avatars
 * evaluated without workers. One crowd is built from a fixed seed and put back to its starting
 * state before each run. The run with 0 workers has to come first, since its poses and memory are
 * what the later runs are compared with.
 */
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"

namespace AvatarEvaluationConcurrencyTest
{
constexpr uint32_t kAvatars = 1000;

struct Crowd
{
    std::vector<std::unique_ptr<HumanoidAvatar>> avatars;
    std::vector<HumanPose> poses;
    std::vector<AvatarMemory> startMemory;
    std::vector<RootMotionOutput> startMotion;
};

// Frames change an avatar's memory and motion, and the next frame continues from them; without
// this a run would begin where the previous one ended.
void Reset(Crowd& crowd)
{
    for (uint32_t i = 0; i < kAvatars; ++i)
    {
        *crowd.avatars[i]->memory = crowd.startMemory[i];
        crowd.avatars[i]->Motion() = crowd.startMotion[i];
    }
}

void EvaluateJob(void* data, unsigned index)
{
    Crowd& crowd = *static_cast<Crowd*>(data);
    // The second frame starts from what the first left in memory, so carried state is compared
    // too. Both run in order within one job, which uses only the crowd entries at its own index.
    for (int frame = 0; frame < 2; ++frame)
        crowd.avatars[index]->Frame(1.0f / 30.0f, crowd.poses[index]);
}

TEST(AvatarEvaluationConcurrency, AvatarsEvaluatedOnWorkersGiveTheInlineBits)
{
    Crowd crowd;
    std::mt19937 engine(17);
    std::uniform_real_distribution<float> speed(-1.5f, 1.5f);
    // The avatars share the rig shape; each gets its own records, pose and motion.
    for (uint32_t i = 0; i < kAvatars; ++i)
    {
        crowd.avatars.push_back(std::make_unique<HumanoidAvatar>());
        HumanoidAvatar& a = *crowd.avatars.back();
        a.input->stabilizeFeet = 1;
        a.input->ikOnFeet = 1;
        a.Motion().velocity = BlobFloat4{speed(engine), 0.0f, speed(engine), 0.0f};
        a.Motion().angularVelocity = BlobFloat4{0.0f, speed(engine), 0.0f, 0.0f};
        a.Motion().horizontalWeight = 1.0f;
        // Shifted from [-1.5, 1.5) to [0, 3), so the speed is not negative.
        a.Motion().leftFootSpeed = speed(engine) + 1.5f;
        crowd.poses.push_back(RandomMusclePose(engine));
        crowd.startMemory.push_back(*a.memory);
        crowd.startMotion.push_back(a.Motion());
    }
    std::vector<Xform> inlinePoses;
    std::vector<AvatarMemory> inlineMemory;
    for (int32_t workers : {0, 1, 3, 7})
    {
        Reset(crowd);
        if (workers > 0)
            CreateJobQueue("Avatar Test Jobs", "Avatar Worker", workers);
        JobFence fence;
        ScheduleJobForEach(fence, EvaluateJob, &crowd, kAvatars);
        // The jobs write through a pointer to the local crowd, so they have to finish before the
        // queue is destroyed and the results are read.
        SyncFence(fence);
        if (workers > 0)
            DestroyJobQueue();
        std::vector<Xform> poses;
        std::vector<AvatarMemory> memory;
        for (const auto& a : crowd.avatars)
        {
            poses.insert(poses.end(), a->output->skeletonPose->m_X.begin(), a->output->skeletonPose->m_X.end());
            memory.push_back(*a->memory);
        }
        if (workers == 0)
        {
            inlinePoses = poses;
            inlineMemory = memory;
            continue;
        }
        // Compares bits rather than values, so 0.0 and -0.0 count as different.
        const bool samePoses = std::memcmp(poses.data(), inlinePoses.data(), poses.size() * sizeof(Xform)) == 0;
        const bool sameMemory = std::memcmp(memory.data(), inlineMemory.data(), memory.size() * sizeof(AvatarMemory)) == 0;
        if (!samePoses || !sameMemory)
        {
            EXPECT_TRUE(samePoses) << workers << " workers";
            EXPECT_TRUE(sameMemory) << workers << " workers";
        }
    }
}
} // namespace AvatarEvaluationConcurrencyTest
