// The billboard generators over 20,000 particles in the default layout (144 bytes per particle)
// against their peers in the same run; the reporter prints each ratio of processor times,
// generator over peer:
// - a STREAM-like copy of the same vertex bytes ("BM_BillboardStreamPeer", aim: at most 2);
// - a plain scalar loop that writes the same quads with the library's sine and cosine
//   ("BM_BillboardScalarPeer", aim: at most 1/3);
// for view-aligned, camera-facing, stretched and extended billboards; and a camera batch of 64 systems of
// 20,000 particles on 1, 3 and 7 workers (one job per system), in real time, with the main
// thread's allocation calls per frame after warm-up (aim 0 outside "TempJobAlloc"); and the
// scheduling of 1,000 small systems against the line renderers' preparation of 1,000 lines.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Sets both the particles in a storage and the passes of the scalar loop, so the peers and the
// generators work on equal amounts.
constexpr size_t kBillboardParticles = 20000;

// Reads the processor time of the calling thread alone: time spent waiting or descheduled does not
// count, and neither does work done by other threads.
double BillboardThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Joined in double to keep one number in nanoseconds: 2 s and 500 ns give 2000000500.
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Particles in a 20 m cube in front of the camera, sizes 0.5 to 1.5, turned and moving.
void FillBillboardParticles(ParticleSystemParticles& p)
{
    // The arrays are written by index below, so the storage must have its room and its count
    // before the loop starts.
    p.ReserveForCount(kBillboardParticles);
    p.Resize(kBillboardParticles);
    // The fixed seed gives the same particles on each call, which is what lets times of separate
    // benchmarks be divided by one another. Adding or reordering draws in the loop changes the
    // whole data set.
    Rand random(2027);
    for (size_t i = 0; i < kBillboardParticles; ++i)
    {
        p.position.x[i] = random.GetFloat() * 20.0f - 10.0f;
        p.position.y[i] = random.GetFloat() * 20.0f - 10.0f;
        p.position.z[i] = random.GetFloat() * 20.0f + 5.0f;
        p.velocity.x[i] = random.GetFloat() - 0.5f;
        p.velocity.y[i] = random.GetFloat() * 2.0f;
        p.velocity.z[i] = random.GetFloat() - 0.5f;
        p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
        p.rotation.z[i] = random.GetFloat() * 6.2831855f;
        p.size.x[i] = 0.5f + random.GetFloat();
        // The casts keep the low eight bits, so the channels cycle at different rates: particle
        // 300 gets red 44, green 37 and blue 4.
        p.color[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 3), uint8_t(i >> 6), 255);
        // Unsigned multiplication wraps, and an odd factor maps different indices to different
        // seeds.
        p.randomSeed[i] = uint32_t(i) * 2654435761u;
        p.agePercent[i] = random.GetFloat() * 99.0f;
        // The inverse of a start lifetime of 5.
        p.inverseStartLifetime[i] = 0.2f;
    }
}

// A storage of kBillboardParticles and a view-aligned job through a turned camera.
struct BillboardBenchData
{
    BillboardBenchData()
    {
        particles = ParticleSystemParticles::Create(kMemParticles);
        FillBillboardParticles(*particles);
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTR(Vector3f(0.5f, 1.0f, -2.0f), AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.2f));
        // The matrix goes from camera to world space: its first two columns are the camera's right
        // and up axes, which the scalar peer reads back from here. The position below comes from
        // the same matrix so that the two agree.
        job.alignment = cameraToWorld;
        job.cameraPosition = cameraToWorld.GetPosition();
        // The scalar peer scales its normals by the same factor; change both together.
        job.radialWeight = 0.70710677f;
        // Sized once, outside the timed passes. The scalar peer writes four vertices per particle
        // through a bare pointer, 80,000 in all, and relies on this size.
        vertices.resize(GetParticleBillboardVertexCount(uint32_t(kBillboardParticles)));
    }
    // Gives back the storage that the constructor created; the job and the vertices clean up after
    // themselves.
    ~BillboardBenchData() { particles->Release(); }

    ParticleSystemParticles* particles = nullptr;
    ParticleBillboardJob job;
    std::vector<ParticleBillboardVertex> vertices;
};

// Written by the two peer benchmarks and read by those registered after them. They stay 0 when a
// filter leaves the peers out. The library may call a benchmark several times while it settles the
// iteration count, and the last call's value stands.
double g_BillboardStreamNanoseconds = 0.0;
double g_BillboardScalarNanoseconds = 0.0;

// Runs the pass once per iteration and returns the mean processor time of the calling thread in
// nanoseconds: 1,000 passes in 50 ms give 50,000. The clock is read just twice, outside the loop,
// so its cost is spread over the passes.
template<typename Pass>
double TimeBillboardPasses(benchmark::State& state, Pass&& pass)
{
    const double start = BillboardThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (BillboardThreadNanoseconds() - start) / double(state.iterations());
}

// Call it after the timing loop with the mean of one pass. A pass of 300,000 ns against a peer of
// 200,000 ns gives 1.5; below 1 the generator is the faster. A peer that has not run leaves its
// counter out instead of dividing by zero.
void SetBillboardRatios(benchmark::State& state, double nanoseconds)
{
    if (g_BillboardStreamNanoseconds > 0.0)
        state.counters["x_stream"] = nanoseconds / g_BillboardStreamNanoseconds;
    if (g_BillboardScalarNanoseconds > 0.0)
        state.counters["x_scalar"] = nanoseconds / g_BillboardScalarNanoseconds;
}

// Has to be registered before the generators, because its mean is the divisor of their "x_stream".
void BM_BillboardStreamPeer(benchmark::State& state)
{
    BillboardBenchData data;
    // A buffer of its own, since memcpy must not be given overlapping ranges.
    const std::vector<ParticleBillboardVertex> source(data.vertices.size());
    g_BillboardStreamNanoseconds = TimeBillboardPasses(state, [&] {
        std::memcpy(data.vertices.data(), source.data(), source.size() * sizeof(ParticleBillboardVertex));
        // Nothing reads the copied vertices, so without this the compiler could drop the work
        // being timed.
        benchmark::DoNotOptimize(data.vertices.data());
    });
    // Counts the copied bytes once, not once for the read and again for the write.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() * sizeof(ParticleBillboardVertex)));
}
BENCHMARK(BM_BillboardStreamPeer)->Unit(benchmark::kMicrosecond);

// The same quads one particle at a time: the camera's axes, the size, the angle, four corners.
void BM_BillboardScalarPeer(benchmark::State& state)
{
    BillboardBenchData data;
    const ParticleSystemParticles& p = *data.particles;
    const Matrix4x4f& m = data.job.alignment;
    const Vector3f right(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    const Vector3f up(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    g_BillboardScalarNanoseconds = TimeBillboardPasses(state, [&] {
        ParticleBillboardVertex* out = data.vertices.data();
        for (size_t i = 0; i < kBillboardParticles; ++i)
        {
            const Vector3f centre(p.position.x[i], p.position.y[i], p.position.z[i]);
            // The corners are offsets from the centre, so half the size is what reaches them.
            const float h = p.size.x[i] * 0.5f;
            const float c = std::cos(p.rotation.z[i]), s = std::sin(p.rotation.z[i]);
            // This is the corner (-h, h) turned clockwise by the angle in the right/up plane. With
            // h = 0.5, angle 0 gives (-0.5, 0.5), the top left, and a quarter turn gives (0.5,
            // 0.5), the top right.
            const Vector3f o0 = right * (s * h - c * h) + up * (s * h + c * h);
            const Vector3f o1 = right * (s * h + c * h) + up * (c * h - s * h);
            // A quad is symmetric about its centre, so two offsets and their negatives give all
            // four corners. Unturned, the order is top left, top right, bottom right, bottom left,
            // and the uv rows below must keep that order.
            const Vector3f corners[4] = {centre + o0, centre + o1, centre - o0, centre - o1};
            const float uvs[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
            for (int k = 0; k < 4; ++k)
            {
                out->position = corners[k];
                // The normal points from the centre out through the corner. The sizes start at
                // 0.5, so the difference has a length to normalize.
                out->normal = Normalize(corners[k] - centre) * 0.70710677f;
                out->color = p.color[i].ToPacked();
                out->uv[0] = uvs[k][0];
                out->uv[1] = uvs[k][1];
                ++out;
            }
        }
        benchmark::DoNotOptimize(data.vertices.data());
    });
}
BENCHMARK(BM_BillboardScalarPeer)->Unit(benchmark::kMicrosecond);

// Uses the job as the constructor left it; the variants below change single settings from this
// base, so their times can be read against this one.
void BM_BillboardDefault(benchmark::State& state)
{
    BillboardBenchData data;
    SetBillboardRatios(state, TimeBillboardPasses(state, [&] {
        GenerateParticleBillboards(data.vertices.data(), data.job, *data.particles);
        benchmark::DoNotOptimize(data.vertices.data());
    }));
}
BENCHMARK(BM_BillboardDefault)->Unit(benchmark::kMicrosecond);

void BM_BillboardFacing(benchmark::State& state)
{
    BillboardBenchData data;
    // Set before the timing starts, so that the passes measure generation alone.
    data.job.alignmentMode = kParticleBillboardAlignFacing;
    SetBillboardRatios(state, TimeBillboardPasses(state, [&] {
        GenerateParticleBillboards(data.vertices.data(), data.job, *data.particles);
        benchmark::DoNotOptimize(data.vertices.data());
    }));
}
BENCHMARK(BM_BillboardFacing)->Unit(benchmark::kMicrosecond);

void BM_BillboardStretched(benchmark::State& state)
{
    BillboardBenchData data;
    // Stretching has its own entry point, and the filled velocities vary from particle to
    // particle, so the quads do not all get the same stretch.
    data.job.stretch.velocityScale = 0.2f;
    SetBillboardRatios(state, TimeBillboardPasses(state, [&] {
        GenerateParticleStretchedBillboards(data.vertices.data(), data.job, *data.particles);
        benchmark::DoNotOptimize(data.vertices.data());
    }));
}
BENCHMARK(BM_BillboardStretched)->Unit(benchmark::kMicrosecond);

// The extended path through a renderer pivot: the quads shifted off their particles.
void BM_BillboardExtended(benchmark::State& state)
{
    BillboardBenchData data;
    data.job.extended = true;
    data.job.pivot = Vector3f(0.25f, -0.5f, 0.1f);
    SetBillboardRatios(state, TimeBillboardPasses(state, [&] {
        GenerateParticleBillboards(data.vertices.data(), data.job, *data.particles);
        benchmark::DoNotOptimize(data.vertices.data());
    }));
}
BENCHMARK(BM_BillboardExtended)->Unit(benchmark::kMicrosecond);
} // namespace

// 64 systems of 20,000 particles in one camera batch on the null device: one job per system (and
// one for the shared quad list), so the workers share 65 jobs; real time, to see the scaling.
namespace
{
constexpr int kBatchSystems = 64;
// These frames run before the counting starts, so that buffers which grow on first use do not show
// up as allocations per frame.
constexpr int kBatchWarmUp = 3;

// The main thread's allocation calls of the jobs' temporary memory.
std::atomic<uint64_t> g_BatchJobAllocations{0};
// Passes over calls with other labels. Relaxed order is enough because just the total matters, and
// it is read after the frames have been synced.
void CountBatchAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempJobAlloc)
        g_BatchJobAllocations.fetch_add(1, std::memory_order_relaxed);
}

void BM_ParticleGeometryBatch(benchmark::State& state)
{
    // The argument is the number of workers. The queue outlives the inner block, so the device and
    // the objects that use it are gone before it is destroyed.
    CreateJobQueue("Particle Bench Jobs", "Particle Bench Worker", int(state.range(0)));
    {
        NullGfxDevice device;
        // The device is a local object, so the registry must get the previous one back before the
        // block ends.
        GfxDevice* previous = GetGfxDevice();
        SetGfxDevice(&device);
        std::vector<GameObject*> objects;
        std::vector<RendererInterface*> renderers;
        BillboardBenchData data;
        for (int s = 0; s < kBatchSystems; ++s)
        {
            GameObject& gameObject = CreateGameObject("BatchSystem", {"Transform", "ParticleSystem"});
            auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
            // The same seed fills all the systems alike, which keeps the jobs equal in size and
            // the load even between workers.
            FillBillboardParticles(system->GetParticles());
            objects.push_back(&gameObject);
            // The cast to the concrete class comes first so that the compiler can adjust the
            // pointer when it converts it to the interface. The object was created by naming the
            // system alone, so this relies on the renderer coming with it.
            renderers.push_back(static_cast<ParticleSystemRenderer*>(
                FindComponentOfType(gameObject, *ParticleSystemRenderer::GetClassTypeRecord())));
        }
        Matrix4x4f view;
        // Writes the inverse of the camera-to-world matrix into view, which gives the
        // world-to-camera matrix the scheduler is passed.
        data.job.alignment.InvertAffine(view);
        uint32_t drawn = 0;
        // One frame of the batch. Both syncs come before the transient frame advances, so this
        // frame's jobs are done before the next frame begins.
        const auto frame = [&] {
            ScheduleParticleGeometryJobs(renderers.data(), int32_t(renderers.size()), ParticleCameraParameters(), view);
            device.SyncAllGeometryJobs();
            SyncParticleGeometryJobs();
            // Taken from the last system as a check: a count of 0 would show that the timed frames
            // had nothing to draw.
            drawn = static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(renderers.back()))->GetRenderData().particleCount;
            device.BeginTransientGeometryFrame(AdvanceMainThreadFrame());
        };
        for (int i = 0; i < kBatchWarmUp; ++i)
            frame();
        // The benchmark runs again for other arguments and iteration counts, so the count of an
        // earlier run has to be cleared.
        g_BatchJobAllocations = 0;
        SetAllocationCountHook(&CountBatchAllocation);
        const uint64_t allocationsBefore = GetThreadAllocationCount();
        for (auto _ : state)
            frame();
        const double frames = double(state.iterations());
        const double allocations = double(GetThreadAllocationCount() - allocationsBefore);
        SetAllocationCountHook(nullptr);
        const double jobAllocations = double(g_BatchJobAllocations.load());
        state.counters["jobs"] = double(kBatchSystems + 1);
        state.counters["drawn"] = double(drawn);
        state.counters["job allocs/frame"] = jobAllocations / frames;
        // The thread's total includes the jobs' temporary memory, so that part is taken off: 640
        // calls in 10 frames, 600 of them temporary, report 60 and 4.
        state.counters["heap allocs/frame"] = (allocations - jobAllocations) / frames;
        for (GameObject* gameObject : objects)
            DestroyGameObject(*gameObject);
        SetGfxDevice(previous);
    }
    DestroyJobQueue();
}
// Processor time of the main thread would hide the gain from more workers, so real time is what is
// reported.
BENCHMARK(BM_ParticleGeometryBatch)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// The scheduling cost of a camera batch of 1,000 small systems (4 particles each) against the
// line renderers' batch preparation of 1,000 two-point lines, both on the null device with the
// jobs run and synced, in processor time of the main thread ("x_lines", per renderer alike).
namespace
{
constexpr int kSmallBatchRenderers = 1000;
// Stays 0 until the line benchmark has run, which is why that one is registered first.
double g_LineBatchNanoseconds = 0.0;

void BM_LineBatchPeer(benchmark::State& state)
{
    NullGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);
    std::vector<GameObject*> objects;
    std::vector<RendererInterface*> renderers;
    for (int i = 0; i < kSmallBatchRenderers; ++i)
    {
        GameObject& gameObject = CreateGameObject("BatchLine", {"Transform", "LineRenderer"});
        auto* line = static_cast<LineRenderer*>(FindComponentOfType(gameObject, *LineRenderer::GetClassTypeRecord()));
        line->SetPositionCount(2);
        // Upright lines of length 1, placed one unit apart; the small systems below use the same x
        // and depth.
        const Vector3f points[2] = {Vector3f(float(i), 0.0f, 5.0f), Vector3f(float(i), 1.0f, 5.0f)};
        line->SetPositions(points, 2);
        objects.push_back(&gameObject);
        renderers.push_back(line);
    }
    // Creating the objects stays outside the timing; a pass is preparation, sync and the step to
    // the next frame.
    g_LineBatchNanoseconds = TimeBillboardPasses(state, [&] {
        PrepareLineGeometryJobs(renderers.data(), int32_t(renderers.size()), nullptr, Matrix4x4f::identity);
        device.SyncAllGeometryJobs();
        device.BeginTransientGeometryFrame(AdvanceMainThreadFrame());
    });
    for (GameObject* gameObject : objects)
        DestroyGameObject(*gameObject);
    SetGfxDevice(previous);
}
BENCHMARK(BM_LineBatchPeer)->Unit(benchmark::kMicrosecond);

void BM_SmallParticleBatch(benchmark::State& state)
{
    NullGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);
    std::vector<GameObject*> objects;
    std::vector<RendererInterface*> renderers;
    for (int i = 0; i < kSmallBatchRenderers; ++i)
    {
        GameObject& gameObject = CreateGameObject("SmallSystem", {"Transform", "ParticleSystem"});
        auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
        ParticleSystemParticles& p = system->GetParticles();
        p.ReserveForCount(4);
        p.Resize(4);
        for (size_t k = 0; k < 4; ++k)
        {
            // System i stands at x = i with its four particles stacked at heights 0 to 3.
            p.position.x[k] = float(i);
            p.position.y[k] = float(k);
            p.position.z[k] = 5.0f;
            p.velocity.x[k] = p.velocity.y[k] = p.velocity.z[k] = 0.0f;
            p.moduleVelocity.x[k] = p.moduleVelocity.y[k] = p.moduleVelocity.z[k] = 0.0f;
            p.rotation.z[k] = 0.0f;
            p.size.x[k] = 1.0f;
            p.color[k] = ColorRGBA32(255, 255, 255, 255);
            p.randomSeed[k] = uint32_t(k);
            p.agePercent[k] = 0.0f;
        }
        objects.push_back(&gameObject);
        renderers.push_back(static_cast<ParticleSystemRenderer*>(
            FindComponentOfType(gameObject, *ParticleSystemRenderer::GetClassTypeRecord())));
    }
    // Follows the line peer's pass with the added particle sync, so the two means cover matching
    // work on the main thread.
    const double nanoseconds = TimeBillboardPasses(state, [&] {
        ScheduleParticleGeometryJobs(renderers.data(), int32_t(renderers.size()), ParticleCameraParameters(), Matrix4x4f::identity);
        device.SyncAllGeometryJobs();
        SyncParticleGeometryJobs();
        device.BeginTransientGeometryFrame(AdvanceMainThreadFrame());
    });
    // Both batches hold the same number of renderers, so the ratio of whole passes is also the
    // ratio per renderer: 600 µs against 400 µs gives 1.5.
    if (g_LineBatchNanoseconds > 0.0)
        state.counters["x_lines"] = nanoseconds / g_LineBatchNanoseconds;
    for (GameObject* gameObject : objects)
        DestroyGameObject(*gameObject);
    SetGfxDevice(previous);
}
BENCHMARK(BM_SmallParticleBatch)->Unit(benchmark::kMicrosecond);
} // namespace
