// The skin job against its peer, a plain loop of 4 × 4 multiplies of the same matrices (the
// root's inverse × node × bind pose): 64 renderers of 60 bones over a 96-node pose, inline and on
// 3 workers, bones per second, and the heap allocations a job makes outside "TempJobAlloc".
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "Runtime/Animation/Optimization/SkinMatricesFromPose.h"
#include "Runtime/Animation/Optimization/Tests/SkinPoseFixture.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
constexpr uint32_t kSkinRenderers = 64;
constexpr uint32_t kSkinBones = 60;
constexpr uint32_t kSkinNodes = 96;

// The requests hold raw pointers into indices, out and geometry, so none of these may be resized
// or replaced once the constructor has filled the requests.
struct SkinScene
{
    SkinPoseFixture pose{kSkinNodes};
    SharedMeshGeometry* geometry = nullptr;
    std::vector<std::vector<uint16_t>> indices;
    std::vector<AnimatorPoseRequest> requests;
    std::vector<float> out;
    // The peer's inputs: per renderer the root's inverse, and the node and bind-pose matrices.
    std::vector<Matrix4x4f> rootInverse;
    std::vector<Matrix4x4f> nodes;

    explicit SkinScene(Object* animator)
    {
        geometry = SharedMeshGeometry::Create(kMemTempAlloc);
        for (uint32_t b = 0; b < kSkinBones; ++b)
        {
            Matrix4x4f bind;
            // Elements 0, 5, 10 and 15 are 1, and the bottom row's 3, 7 and 11 are 0. The rest
            // vary by bone: element 4 of bone 2 is 0.06.
            for (int e = 0; e < 16; ++e)
                bind.GetPtr()[e] = e % 5 == 0 ? 1.0f : (e % 4 == 3 ? 0.0f : 0.01f * float(e + b));
            geometry->m_BindPoses.push_back(bind);
        }
        out.assign(size_t(kSkinRenderers) * kSkinBones * 16, 0.0f);
        // All rows exist before the first data() is taken, and each row is full by then, so no
        // later push_back moves a list that a request points to.
        indices.resize(kSkinRenderers);
        for (uint32_t r = 0; r < kSkinRenderers; ++r)
        {
            for (uint32_t b = 0; b < kSkinBones; ++b)
                indices[r].push_back(uint16_t((r * 5 + b) % kSkinNodes));
            AnimatorPoseRequest request;
            request.animator = animator;
            request.skeletonIndices = indices[r].data();
            // Each renderer below 96 gets its own root node, so the root inverses differ between
            // jobs.
            request.rootSkeletonIndex = int32_t(r % kSkinNodes);
            request.boneCount = int32_t(kSkinBones);
            request.sharedGeometry = geometry;
            request.outputMatrices = out.data() + size_t(r) * kSkinBones * 16;
            requests.push_back(request);
            double inverse[16];
            const SkinPoseFixture::Node& root = pose.nodes[r % kSkinNodes];
            SkinPoseFixture::Node rigid = root;
            // With the scale set to one the upper 3 × 3 part is a pure rotation, whose inverse is
            // its transpose.
            rigid.s[0] = rigid.s[1] = rigid.s[2] = 1.0;
            double m[16];
            SkinPoseFixture::Matrix(rigid, m);
            // The rigid inverse: transposed rotation, rotated negated translation.
            for (int c = 0; c < 3; ++c)
                for (int row = 0; row < 3; ++row)
                    inverse[4 * c + row] = m[4 * row + c];
            // Reads the transposed rotation written just above, so it has to come after that loop.
            for (int row = 0; row < 3; ++row)
                inverse[12 + row] = -(inverse[row] * m[12] + inverse[4 + row] * m[13] + inverse[8 + row] * m[14]);
            inverse[3] = inverse[7] = inverse[11] = 0.0;
            inverse[15] = 1.0;
            Matrix4x4f f;
            for (int e = 0; e < 16; ++e)
                f.GetPtr()[e] = float(inverse[e]);
            rootInverse.push_back(f);
        }
        for (const SkeletonMatrix& node : pose.matrices)
        {
            Matrix4x4f f;
            for (int c = 0; c < 4; ++c)
            {
                // Matrix4x4f is filled column by column: element 4 * c + row.
                f.GetPtr()[4 * c] = node.c[c].x;
                f.GetPtr()[4 * c + 1] = node.c[c].y;
                f.GetPtr()[4 * c + 2] = node.c[c].z;
                f.GetPtr()[4 * c + 3] = node.c[c].w;
            }
            nodes.push_back(f);
        }
    }
    ~SkinScene() { geometry->Release(); }
};

// Column-major a × b. The output must not overlap an input, since inputs are still read after the
// first elements are written.
void Multiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            out[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2] + a[12 + row] * b[4 * c + 3];
}

// The index picks the renderer. Each one writes its own 60 × 16 = 960 floats, so the jobs need no
// lock among themselves.
void SkinJob(void* data, unsigned index)
{
    ComputeSkinMatricesFromPose(&static_cast<SkinScene*>(data)->requests[index]);
}

void PeerJob(void* data, unsigned index)
{
    SkinScene& scene = *static_cast<SkinScene*>(data);
    float* out = scene.out.data() + size_t(index) * kSkinBones * 16;
    for (uint32_t b = 0; b < kSkinBones; ++b)
    {
        // A temporary is needed because Multiply cannot write over its own input.
        float rooted[16];
        Multiply(scene.rootInverse[index].GetPtr(), scene.nodes[scene.indices[index][b]].GetPtr(), rooted);
        Multiply(rooted, scene.geometry->m_BindPoses[b].GetPtr(), out + 16 * b);
    }
}

// Atomic, because the hook can run on several worker threads at once.
std::atomic<uint64_t> s_OutsideTempJob{0};
std::atomic<bool> s_Counting{false};

void CountAllocation(size_t, MemLabelIdentifier label)
{
    if (s_Counting.load(std::memory_order_relaxed) && label != kMemTempJobAlloc)
        s_OutsideTempJob.fetch_add(1, std::memory_order_relaxed);
}

void RunSkin(benchmark::State& state, JobForEachFunction job)
{
    SetUpObjectModelForTest().Build();
    Object* animator = CreateObjectOfType(GameObject::GetClassTypeRecord());
    {
        // The inner block destroys the scene, and with it the geometry, before the animator object
        // and the object model go.
        SkinScene scene(animator);
        const int32_t workers = int32_t(state.range(0));
        if (workers > 0)
            CreateJobQueue("Skin Benchmark Jobs", "Skin Worker", workers);
        // Installed after the queue is made and removed before it is destroyed; s_Counting narrows
        // the count further to the timed part.
        SetAllocationCountHook(&CountAllocation);
        s_OutsideTempJob.store(0);
        uint64_t jobs = 0;
        for (auto _ : state)
        {
            s_Counting.store(true);
            JobFence fence;
            ScheduleJobForEach(fence, job, &scene, kSkinRenderers);
            // Waits for all 64 jobs, so none is still writing or allocating when counting stops
            // and the output is used.
            SyncFence(fence);
            s_Counting.store(false);
            benchmark::DoNotOptimize(scene.out.data());
            jobs += kSkinRenderers;
        }
        SetAllocationCountHook(nullptr);
        if (workers > 0)
            DestroyJobQueue();
        // Ten iterations are 640 jobs, or 38,400 bones.
        state.SetItemsProcessed(int64_t(jobs) * kSkinBones);
        state.counters["bones_per_second"] = benchmark::Counter(double(jobs) * kSkinBones, benchmark::Counter::kIsRate);
        // Only the engine's job reports allocations. The test on jobs avoids dividing by zero when
        // the loop never ran.
        if (job == &SkinJob)
            state.counters["allocations_outside_TempJobAlloc_per_job"] = jobs ? double(s_OutsideTempJob.load()) / double(jobs) : 0.0;
    }
    DestroyObjectInstance(animator);
    TearDownObjectModelForTest();
}

void BM_SkinMatricesFromPose(benchmark::State& state)
{
    RunSkin(state, &SkinJob);
}
// Wall time is used because the calling thread's CPU time would miss what the workers do. It also
// adds the "/real_time" ending that the ratio names below rely on.
BENCHMARK(BM_SkinMatricesFromPose)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SkinMatricesPlainMultiply(benchmark::State& state)
{
    RunSkin(state, &PeerJob);
}
BENCHMARK(BM_SkinMatricesPlainMultiply)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The variable exists only so that its initializer registers the ratio at program start. The names
// must match the benchmark names exactly, argument and time suffix included.
[[maybe_unused]] const bool kSkinInlineRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinMatricesFromPose/0/real_time", "BM_SkinMatricesPlainMultiply/0/real_time");
[[maybe_unused]] const bool kSkinWorkersRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinMatricesFromPose/3/real_time", "BM_SkinMatricesPlainMultiply/3/real_time");
} // namespace
