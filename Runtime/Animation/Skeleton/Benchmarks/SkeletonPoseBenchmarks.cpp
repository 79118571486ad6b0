// 1,000 skeletons of 60 bones taken from local to global transforms and then to matrices, by the
// engine's pose operations against a plain scalar loop written here doing the same arithmetic on
// flat float arrays; the engine run reports "x_plain", its processor time over the plain loop's.
// Then a 55-bone avatar cloned into one block against a memcpy of its bytes ("x_memcpy"), and the
// blob writer reserving its output once from a measuring pass against growing it at every record
// ("x_growing"), both giving the same bytes. The pose passes also run as jobs on 0, 1, 3 and 7
// workers. The program starts the memory manager itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarConstantTransfer.h"
#include "Runtime/Animation/Blobs/BlobClone.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// 60,000 bones in all, so the flat input holds 600,000 floats. PlainPoses also uses kBones to find
// where a skeleton starts, so every rig must have exactly this many.
constexpr uint32_t kSkeletons = 1000;
constexpr uint32_t kBones = 60;

// Processor time of the calling thread alone: work done on other threads does not show here, which
// is why the job benchmark reads a wall clock instead.
double PoseThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The input and output shared by all the pose benchmarks, held once as engine blobs and once as
// flat floats with the same values. The pose vectors hold plain pointers into `blobs`, so they are
// usable only as long as it lives.
struct Rigs
{
    ChainedBlobAllocator blobs{kMemAnimation};
    std::vector<Skeleton*> skeletons;
    std::vector<SkeletonPose*> locals;
    std::vector<SkeletonPose*> globals;
    std::vector<SkeletonMatrixPose*> matrices;
    // The same data flat: per bone parent, t (3), q (4), s (3).
    std::vector<int32_t> parents;
    std::vector<float> flatLocal;

    Rigs()
    {
        // The fixed seed gives the same hierarchies and poses on every run, so timings of
        // different runs compare like with like.
        std::mt19937 engine(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> scale(0.8f, 1.2f);
        for (uint32_t k = 0; k < kSkeletons; ++k)
        {
            Skeleton* skeleton = CreateSkeleton(kBones, 0, blobs);
            SkeletonPose* local = CreateSkeletonPose(*skeleton, blobs);
            for (uint32_t i = 0; i < kBones; ++i)
            {
                // The parent is drawn from the bones already made (bone 1 always gets 0, bone 5
                // gets 0 to 4), so one pass in index order finds each parent's global transform
                // ready.
                const int32_t parent = i == 0 ? -1 : int32_t(engine() % i);
                skeleton->m_Node[i].m_ParentId = parent;
                Xform& x = local->m_X[i];
                x.t = BlobFloat3{unit(engine), unit(engine), unit(engine), 0.0f};
                BlobFloat4 q{unit(engine), unit(engine), unit(engine), unit(engine)};
                // Brought to unit length because the rotation and matrix formulas in PlainPoses
                // hold only for unit quaternions.
                const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                x.q = BlobFloat4{q.x / l, q.y / l, q.z / l, q.w / l};
                x.s = BlobFloat3{scale(engine), scale(engine), scale(engine), 1.0f};
                parents.push_back(parent);
                // The fourth component of t and s is left out: ten floats a bone, in the order
                // PlainPoses indexes them.
                const float flat[10] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z};
                flatLocal.insert(flatLocal.end(), flat, flat + 10);
            }
            skeletons.push_back(skeleton);
            locals.push_back(local);
            globals.push_back(CreateSkeletonPose(*skeleton, blobs));
            matrices.push_back(CreateSkeletonMatrixPose(*skeleton, blobs));
        }
    }
};

// Built on the first call rather than at program start, because the constructor allocates and main
// has to start the memory manager before that. Later calls share the same rigs, so each benchmark
// overwrites the output poses of the one before.
Rigs& GetRigs()
{
    static Rigs s_Rigs;
    return s_Rigs;
}

// The plain loop: the same composition and matrix columns, ten floats in, twelve out, per bone.
void PlainPoses(const std::vector<int32_t>& parents, const std::vector<float>& local, std::vector<float>& global,
    std::vector<float>& matrices)
{
    // Bones of all skeletons lie in one run, and a parent comes before its children, so a single
    // forward pass is enough. `global` needs 10 floats and `matrices` 12 per bone before the call.
    for (size_t b = 0; b < parents.size(); ++b)
    {
        const float* l = &local[10 * b];
        float* g = &global[10 * b];
        const int32_t p = parents[b];
        if (p < 0)
        {
            std::memcpy(g, l, 10 * sizeof(float));
        }
        else
        {
            // Parent indices are local to a skeleton, and b - b % 60 is that skeleton's first
            // bone: bone 125 with parent 3 reads bone 120 + 3 = 123, at float 1230.
            const float* pg = &global[10 * (b - (b % kBones) + size_t(p))];
            const float qx = pg[3], qy = pg[4], qz = pg[5], qw = pg[6];
            // The local translation is scaled by the parent first and rotated after. With c = 2(q
            // × v), the rotated vector is v + w·c + q × c, which spares building a matrix.
            const float vx = pg[7] * l[0], vy = pg[8] * l[1], vz = pg[9] * l[2];
            const float cx = 2.0f * (qy * vz - qz * vy), cy = 2.0f * (qz * vx - qx * vz), cz = 2.0f * (qx * vy - qy * vx);
            g[0] = pg[0] + (vx + qw * cx) + (qy * cz - qz * cy);
            g[1] = pg[1] + (vy + qw * cy) + (qz * cx - qx * cz);
            g[2] = pg[2] + (vz + qw * cz) + (qx * cy - qy * cx);
            // Quaternion product with the parent on the left; swapping the factors would apply the
            // rotations in the wrong order.
            g[3] = qw * l[3] + qx * l[6] + qy * l[5] - qz * l[4];
            g[4] = qw * l[4] + qy * l[6] + qz * l[3] - qx * l[5];
            g[5] = qw * l[5] + qz * l[6] + qx * l[4] - qy * l[3];
            g[6] = qw * l[6] - qx * l[3] - qy * l[4] - qz * l[5];
            // Scales multiply component by component, so the shear that a rotated child under a
            // non-uniform scale would have is not represented.
            g[7] = pg[7] * l[7];
            g[8] = pg[8] * l[8];
            g[9] = pg[9] * l[9];
        }
        const float x = g[3], y = g[4], z = g[5], w = g[6];
        float* m = &matrices[12 * b];
        // Three rotation columns, each multiplied by its own axis scale, then the translation as
        // the fourth. With no rotation and scale (2, 1, 1) the first column is (2, 0, 0).
        m[0] = (1 - 2 * (y * y + z * z)) * g[7];
        m[1] = 2 * (x * y + z * w) * g[7];
        m[2] = 2 * (x * z - y * w) * g[7];
        m[3] = 2 * (x * y - z * w) * g[8];
        m[4] = (1 - 2 * (x * x + z * z)) * g[8];
        m[5] = 2 * (y * z + x * w) * g[8];
        m[6] = 2 * (x * z + y * w) * g[9];
        m[7] = 2 * (y * z - x * w) * g[9];
        m[8] = (1 - 2 * (x * x + y * y)) * g[9];
        m[9] = g[0];
        m[10] = g[1];
        m[11] = g[2];
    }
}

// Left by the plain loop for the engine run to divide by. It stays 0 when a filter skips the plain
// loop, and the ratio is then not reported.
double g_PlainNanoseconds = 0;

void BM_PosesPlainLoop(benchmark::State& state)
{
    Rigs& rigs = GetRigs();
    // Both outputs are sized before the clock starts, so the measured passes allocate nothing.
    std::vector<float> global(rigs.flatLocal.size());
    std::vector<float> matrices(rigs.parents.size() * 12);
    const double start = PoseThreadNanoseconds();
    for (auto _ : state)
    {
        PlainPoses(rigs.parents, rigs.flatLocal, global, matrices);
        // Makes the result count as used, so the optimiser cannot drop the passes.
        benchmark::DoNotOptimize(matrices.data());
    }
    // Divided by the iteration count, which the library picks itself, to give the time of one pass
    // over all the skeletons.
    g_PlainNanoseconds = (PoseThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkeletons * kBones);
}
BENCHMARK(BM_PosesPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_PosesEngine(benchmark::State& state)
{
    Rigs& rigs = GetRigs();
    const double start = PoseThreadNanoseconds();
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kSkeletons; ++k)
        {
            // The global pose has to be computed first, as the matrices are made from it.
            SkeletonPoseComputeGlobal(*rigs.skeletons[k], *rigs.locals[k], *rigs.globals[k]);
            SkeletonPoseToMatrices(*rigs.globals[k], *rigs.matrices[k]);
        }
        benchmark::DoNotOptimize(rigs.matrices.back()->m_X.Get());
    }
    const double perPass = (PoseThreadNanoseconds() - start) / double(state.iterations());
    // Above 1 means the engine took longer than the plain loop: 3 ms against 2 ms reports 1.5.
    if (g_PlainNanoseconds > 0)
        state.counters["x_plain"] = perPass / g_PlainNanoseconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkeletons * kBones);
}
BENCHMARK(BM_PosesEngine)->Unit(benchmark::kMicrosecond);

// The same passes split into jobs of 25 skeletons on 0 (no queue: inline), 1, 3 and 7 workers;
// "speedup" is the inline run's wall time over this one's. Each job writes its own skeletons only.
constexpr uint32_t kSkeletonsPerJob = 25;
// Set by the run with 0 workers, which has to come first, as the Arg order below ensures.
double g_InlineJobsNanoseconds = 0;

// Index 3 covers skeletons 75 to 99. The 40 jobs of 25 make exactly 1,000; kSkeletons must stay a
// multiple of kSkeletonsPerJob, or the division at scheduling would leave the last skeletons out.
void PoseJob(void* userData, uint32_t index)
{
    Rigs& rigs = *static_cast<Rigs*>(userData);
    for (uint32_t k = index * kSkeletonsPerJob; k < (index + 1) * kSkeletonsPerJob; ++k)
    {
        SkeletonPoseComputeGlobal(*rigs.skeletons[k], *rigs.locals[k], *rigs.globals[k]);
        SkeletonPoseToMatrices(*rigs.globals[k], *rigs.matrices[k]);
    }
}

double PoseWallNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

void BM_PosesJobs(benchmark::State& state)
{
    Rigs& rigs = GetRigs();
    const int32_t workers = int32_t(state.range(0));
    // The queue is created and destroyed outside the timed span, so thread start-up does not count
    // against the speedup.
    if (workers > 0)
        CreateJobQueue("Pose Bench Jobs", "Pose Worker", workers);
    const double start = PoseWallNanoseconds();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, PoseJob, &rigs, kSkeletons / kSkeletonsPerJob);
        // All jobs must be finished before the next iteration, whose jobs write the same poses,
        // and before the clock is read.
        SyncFence(fence);
        benchmark::DoNotOptimize(rigs.matrices.back()->m_X.Get());
    }
    const double perPass = (PoseWallNanoseconds() - start) / double(state.iterations());
    // Each worker count needs a queue of its own, so this one goes before the next run creates
    // another.
    if (workers > 0)
        DestroyJobQueue();
    if (workers == 0)
        g_InlineJobsNanoseconds = perPass;
    else if (g_InlineJobsNanoseconds > 0)
        state.counters["speedup"] = g_InlineJobsNanoseconds / perPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkeletons * kBones);
}
// UseRealTime has the library judge by wall time too, since the calling thread's processor time
// would miss the workers' share.
BENCHMARK(BM_PosesJobs)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 55-bone humanoid avatar in scattered form.
struct ScatteredAvatar
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarConstant avatar;
    ScatteredAvatar()
    {
        Skeleton* skeleton = CreateSkeleton(55, 0, blobs);
        for (uint32_t i = 1; i < 55; ++i)
        {
            // A binary tree: nodes 1 and 2 hang from 0, and node 54 from 53 / 2 = 26. The loop
            // starts at 1, so node 0 stays the root with ID 0.
            skeleton->m_Node[i].m_ParentId = int32_t(i - 1) / 2;
            skeleton->m_ID[i] = 1000 + i;
        }
        avatar.m_AvatarSkeleton = skeleton;
        avatar.m_AvatarSkeletonPose = CreateSkeletonPose(*skeleton, blobs);
        avatar.m_DefaultPose = CreateSkeletonPose(*skeleton, blobs);
        AllocateBlobArray(avatar.m_SkeletonNameIDArray, 55, blobs);
        Human* human = new (blobs.Allocate(sizeof(Human), alignof(Human))) Human();
        human->m_Skeleton = CreateSkeleton(55, 55, blobs);
        SkeletonCopy(*skeleton, *human->m_Skeleton);
        human->m_SkeletonPose = CreateSkeletonPose(*skeleton, blobs);
        human->m_LeftHand = new (blobs.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        human->m_RightHand = new (blobs.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        avatar.m_Human = human;
        AllocateBlobArray(avatar.m_HumanSkeletonIndexArray, 55, blobs);
        AllocateBlobArray(avatar.m_HumanSkeletonReverseIndexArray, 55, blobs);
    }
};

// Built on first use, after main has started the memory manager, and then read by the clone,
// memcpy and writer benchmarks alike, so their times refer to the same data.
ScatteredAvatar& GetAvatar()
{
    static ScatteredAvatar s_Avatar;
    return s_Avatar;
}

double g_MemcpyNanoseconds = 0;

void BM_AvatarMemcpy(benchmark::State& state)
{
    ChainedBlobAllocator owner(kMemAnimation);
    uint64_t size = 0;
    // Cloned once before timing, to get the avatar as one contiguous block and its size in bytes.
    AvatarConstant* block = CloneBlob(GetAvatar().avatar, owner, size, 16);
    std::vector<uint8_t> target(static_cast<size_t>(size));
    const double start = PoseThreadNanoseconds();
    for (auto _ : state)
    {
        std::memcpy(target.data(), block, size_t(size));
        benchmark::DoNotOptimize(target.data());
    }
    g_MemcpyNanoseconds = (PoseThreadNanoseconds() - start) / double(state.iterations());
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_AvatarMemcpy)->Unit(benchmark::kMicrosecond);

// The release is inside the loop, so x_memcpy covers allocating, cloning and freeing, while the
// memcpy run writes to a buffer it already has.
void BM_AvatarClone(benchmark::State& state)
{
    AvatarConstant& avatar = GetAvatar().avatar;
    ChainedBlobAllocator owner(kMemAnimation);
    const double start = PoseThreadNanoseconds();
    for (auto _ : state)
    {
        uint64_t size = 0;
        benchmark::DoNotOptimize(CloneBlob(avatar, owner, size, 16));
        owner.Release();
    }
    const double perPass = (PoseThreadNanoseconds() - start) / double(state.iterations());
    if (g_MemcpyNanoseconds > 0)
        state.counters["x_memcpy"] = perPass / g_MemcpyNanoseconds;
}
BENCHMARK(BM_AvatarClone)->Unit(benchmark::kMicrosecond);

double g_GrowingNanoseconds = 0;
// Output of the growing writer, against which the reserving writer checks its own; the growing
// benchmark therefore has to run first.
std::vector<uint8_t> g_GrownBytes;

void BM_WriterGrowingAtEveryRecord(benchmark::State& state)
{
    AvatarConstant& avatar = GetAvatar().avatar;
    const double start = PoseThreadNanoseconds();
    for (auto _ : state)
    {
        // A new array for each iteration, so growth starts from nothing every time instead of
        // reusing earlier capacity.
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        BlobWriteTransfer writer;
        writer.Init(bytes, 0, -2);
        writer.WriteRoot(avatar, 16);
        benchmark::DoNotOptimize(bytes.data());
        // Copied only while empty, so at most one iteration pays for it.
        if (g_GrownBytes.empty())
            g_GrownBytes.assign(bytes.begin(), bytes.end());
    }
    g_GrowingNanoseconds = (PoseThreadNanoseconds() - start) / double(state.iterations());
}
BENCHMARK(BM_WriterGrowingAtEveryRecord)->Unit(benchmark::kMicrosecond);

void BM_WriterReservingOnce(benchmark::State& state)
{
    AvatarConstant& avatar = GetAvatar().avatar;
    bool same = true;
    const double start = PoseThreadNanoseconds();
    for (auto _ : state)
    {
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        BlobWriteTransfer writer;
        writer.Init(bytes, 0, -2);
        // The first pass only finds the output size. Nothing here turns measuring off again, so
        // the second Init has to, and the byte comparison below would show if it did not.
        writer.SetMeasureOnly(true);
        writer.WriteRoot(avatar, 16);
        bytes.reserve(size_t(writer.GetOutputSize()));
        writer.Init(bytes, 0, -2);
        writer.WriteRoot(avatar, 16);
        benchmark::DoNotOptimize(bytes.data());
        // Sizes are compared first, so memcmp never reads past the shorter output. One mismatch
        // keeps `same` false for the rest of the run.
        same = same && bytes.size() == g_GrownBytes.size() && std::memcmp(bytes.data(), g_GrownBytes.data(), bytes.size()) == 0;
    }
    const double perPass = (PoseThreadNanoseconds() - start) / double(state.iterations());
    if (!same)
        state.SkipWithError("the two writers disagree");
    if (g_GrowingNanoseconds > 0)
        state.counters["x_growing"] = perPass / g_GrowingNanoseconds;
}
BENCHMARK(BM_WriterReservingOnce)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The command line is stored before benchmark::Initialize, which removes the flags it
    // recognises from argv. The allocators and initialisations must come before the benchmarks
    // run, because the rigs and the avatar allocate on first use.
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
