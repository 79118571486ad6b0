// 1,000 humanoid avatars (the procedural rig with both hands' fingers and two nodes outside the
// humanoid, one avatar constant shared as animators share their avatar asset) doing one frame
// each: the muscle pose retargeted onto the humanoid skeleton with both foot goals pinned, the IK
// pass solving them, and the avatar's skeleton pose written. Reported per avatar in µs, in the
// four-lane arithmetic the player runs and in the scalar form of the same formulas (their ratio is
// printed at the end: the four-lane form's share of the scalar form's time, its speed-up the
// inverse), and as one job per avatar on 0, 1, 3 and 7 workers ("speedup" against the inline run),
// with the heap allocations per avatar per frame after warm-up ("allocations", aim 0). Then the
// skeleton pose measured back into a muscle pose alone, per avatar.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Humanoid/Tests/HumanoidRig.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kAvatars = 1000;

struct Animator
{
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    HumanPose pose;
};

struct Crowd
{
    ChainedBlobAllocator blobs{kMemAnimation};
    HumanoidRig rig;
    Skeleton* avatarSkeleton = nullptr;
    SkeletonPose* avatarPose = nullptr;
    AvatarConstant* constant = nullptr;
    std::vector<Animator> animators;
    SkeletonPose* scratch[4] = {};

    Crowd()
    {
        ProceduralHumanoidOptions options;
        options.extraNodes = true;
        const HumanoidRigNodes nodes = ProceduralRigNodes(options);
        // The builder's humanoid skeleton: rooted at the hips' parent (the extra node above them),
        // the extra node inside the neck its own; the avatar skeleton has the root above that.
        HumanoidRigNodes humanNodes;
        for (size_t i = 1; i < nodes.names.size(); ++i)
        {
            humanNodes.names.push_back(nodes.names[i]);
            humanNodes.parents.push_back(nodes.parents[i] - 1);
            humanNodes.locals.push_back(nodes.locals[i]);
        }
        std::string error;
        if (!rig.Build(humanNodes, blobs, error))
        {
            std::fprintf(stderr, "the benchmark rig: %s\n", error.c_str());
            std::abort();
        }
        avatarSkeleton = CreateRigSkeleton(nodes, false, blobs, avatarPose);
        constant = CreateAvatarConstant(avatarSkeleton, avatarPose, avatarPose, &rig.human, nullptr, -1, IdentityXform(), blobs);
        for (SkeletonPose*& pose : scratch)
            pose = CreateSkeletonPose(*rig.skeleton, blobs);
        std::mt19937 engine(136);
        std::uniform_real_distribution<float> value(-0.6f, 0.6f);
        animators.resize(kAvatars);
        for (Animator& a : animators)
        {
            a.input = CreateAvatarInput(blobs);
            a.input->ikOnFeet = 1;
            a.input->stabilizeFeet = 1;
            a.input->deltaTime = 1.0f / 60.0f;
            a.memory = CreateAvatarMemory(blobs);
            a.workspace = CreateAvatarWorkspace(*constant, blobs);
            a.output = CreateAvatarOutput(*constant, true, blobs);
            a.output->rootMotion.Set(CreateRootMotionOutput(blobs));
            HumanPose muscles, work;
            HumanPoseClear(muscles);
            for (float& v : muscles.m_DoFArray)
                v = value(engine);
            for (float& v : muscles.m_LeftHandPose.m_DoFArray)
                v = value(engine);
            for (float& v : muscles.m_RightHandPose.m_DoFArray)
                v = value(engine);
            // Measured back, so the foot goals sit where the pose puts the feet.
            HumanPoseClear(a.pose);
            HumanPoseToSkeletonPose(rig.human, muscles, nullptr, IdentityXform(), work, *scratch[0], *scratch[1]);
            SkeletonPoseToHumanPose(rig.human, *scratch[0], a.pose, *scratch[1], *scratch[2], *scratch[3],
                *a.workspace->scratchPose, nullptr);
        }
    }
};

Crowd& GetCrowd()
{
    static Crowd crowd;
    return crowd;
}

template<typename M = LaneXformMath>
void AnimatorFrame(const Crowd& crowd, Animator& a)
{
    *a.output->humanPose = a.pose;
    *a.output->humanPoseBase = a.pose;
    AvatarRetargetHumanPose<M>(*crowd.constant, *a.input, *a.output, *a.memory, *a.workspace, false);
    AvatarEvaluateIK<M>(*crowd.constant, *a.input, *a.output, *a.memory, *a.workspace, false);
    AvatarWriteSkeletonPose<M>(*crowd.constant, *a.input, *a.output, *a.memory, *a.workspace);
    a.memory->UpdateFirstEval(a.input->deltaTime);
}

double WallNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

double g_InlineNanoseconds = 0.0;

template<typename M>
void AvatarFrames(benchmark::State& state)
{
    Crowd& crowd = GetCrowd();
    for (Animator& a : crowd.animators)
        AnimatorFrame<M>(crowd, a);
    uint64_t allocations = 0;
    const double start = WallNanoseconds();
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (Animator& a : crowd.animators)
            AnimatorFrame<M>(crowd, a);
        allocations += GetThreadAllocationCount() - before;
        benchmark::DoNotOptimize(crowd.animators.back().output->skeletonPose->m_X.data());
    }
    const double perPass = (WallNanoseconds() - start) / double(state.iterations());
    state.counters["us_per_avatar"] = perPass / 1000.0 / kAvatars;
    state.counters["allocations"] = double(allocations) / double(state.iterations()) / kAvatars;
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}

void BM_AvatarFrames(benchmark::State& state)
{
    AvatarFrames<LaneXformMath>(state);
}
BENCHMARK(BM_AvatarFrames)->Unit(benchmark::kMillisecond);

void BM_AvatarFramesScalar(benchmark::State& state)
{
    AvatarFrames<ScalarXformMath>(state);
}
BENCHMARK(BM_AvatarFramesScalar)->Unit(benchmark::kMillisecond);

void FrameJob(void* data, unsigned index)
{
    Crowd& crowd = *static_cast<Crowd*>(data);
    AnimatorFrame(crowd, crowd.animators[index]);
}

void BM_AvatarFrameJobs(benchmark::State& state)
{
    Crowd& crowd = GetCrowd();
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Avatar Bench Jobs", "Avatar Worker", workers);
    const double start = WallNanoseconds();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, FrameJob, &crowd, kAvatars);
        SyncFence(fence);
        benchmark::DoNotOptimize(crowd.animators.back().output->skeletonPose->m_X.data());
    }
    const double perPass = (WallNanoseconds() - start) / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
    if (workers == 0)
        g_InlineNanoseconds = perPass;
    else if (g_InlineNanoseconds > 0)
        state.counters["speedup"] = g_InlineNanoseconds / perPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}
BENCHMARK(BM_AvatarFrameJobs)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkeletonPoseToHumanPose(benchmark::State& state)
{
    Crowd& crowd = GetCrowd();
    for (Animator& a : crowd.animators)
        AnimatorFrame(crowd, a);
    HumanPose measured;
    HumanPoseClear(measured);
    uint32_t k = 0;
    for (auto _ : state)
    {
        Animator& a = crowd.animators[k];
        k = (k + 1) % kAvatars;
        SkeletonPoseToHumanPose(crowd.rig.human, *a.workspace->localPose, measured, *crowd.scratch[0], *crowd.scratch[1],
            *crowd.scratch[2], *crowd.scratch[3], nullptr);
        benchmark::DoNotOptimize(measured.m_DoFArray[0]);
    }
}
BENCHMARK(BM_SkeletonPoseToHumanPose)->Unit(benchmark::kMicrosecond);
class HumanoidAvatarReporter final : public BenchmarkTimesReporter
{
    void PrintRatios() override {}
};

// The four-lane frame's share of the scalar frame's time; its speed-up is the inverse.
[[maybe_unused]] const bool kLaneRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_AvatarFrames", "BM_AvatarFramesScalar");
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<HumanoidAvatarReporter>(argc, argv);
}
